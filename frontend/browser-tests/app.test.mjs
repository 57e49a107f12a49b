import { assert, assertEqual, eventually, test } from "./harness.mjs";

const shots = new URL("../test-results/", import.meta.url).pathname;

// Records the theme in force when the page first puts something into #root.
function recordFirstRenderTheme() {
  window.__firstTheme = null;
  new MutationObserver((_, observer) => {
    const root = document.getElementById("root");
    if (root && root.childElementCount > 0 && window.__firstTheme === null) {
      window.__firstTheme = document.documentElement.dataset.theme ?? "";
      observer.disconnect();
    }
  }).observe(document, { childList: true, subtree: true });
}

const appearanceCases = [
  // stored value, system scheme, expected theme
  ["light", "dark", "light"],
  ["dark", "light", "dark"],
  ["bogus", "light", "light"],
  ["bogus", "dark", "dark"],
  [null, "light", "light"],
  ["broken", "dark", "dark"],
];
for (const [stored, scheme, expected] of appearanceCases) {
  const scenario = stored === "broken" ? { brokenStorage: true } : stored === null ? {} : { storage: { "lumivane.appearance": stored } };
  test(`stored appearance ${stored} with a ${scheme} system starts ${expected} before the first render`, async ({ page, open }) => {
    await page.addInitScript(recordFirstRenderTheme);
    await open();
    const first = await eventually(() => page.evaluate(() => window.__firstTheme), "the app rendered");
    assertEqual(first, expected, "theme at first render");
  }, { scenario, colorScheme: scheme });
}

test("start order: subscribe, inspect, show, check, incoming link, show again", async ({ page, open, fake }) => {
  await open();
  await eventually(async () => (await fake.names()).filter((n) => n === "plugin:window|show").length === 2, "window shown twice");
  // The update controller reads the program's version on its own.
  const names = (await fake.names()).filter((n) => !["incoming_tool", "listen", "preview", "plugin:app|version"].includes(n));
  assertEqual(names, ["inspect", "plugin:window|show", "check", "incoming", "plugin:window|show"], "page calls in order");
  const calls = await fake.calls();
  const pageListen = calls.findIndex((c) => c.cmd === "listen");
  assert(pageListen >= 0 && pageListen < calls.findIndex((c) => c.cmd === "inspect"), "subscribed before inspect");
  assertEqual(calls.find((c) => c.cmd === "check").args, { selection: null, force: false, tool: "codex" }, "check arguments");
  // A keep the user did not change is the file's at the write, not the one read here.
  assertEqual(calls.find((c) => c.cmd === "incoming").args, { tool: "codex" }, "incoming sends the tool, no keep the user did not change");
  assertEqual(await page.getAttribute("body", "data-platform"), "linux", "platform from the summary");
}, { scenario: { responses: { inspect: { ok: { file: "/h/.codex/config.toml", platform: "linux", keepOfficialLogin: true } } } } });

test("the window is shown only after the first inspect answered, and also when it fails", async ({ page, open, fake }) => {
  await open();
  await eventually(async () => (await fake.pending()).includes("inspect"), "inspect asked");
  await page.waitForTimeout(100);
  assert(!(await fake.names()).includes("plugin:window|show"), "not shown before inspect answered");
  await fake.release("inspect", { err: "无法读取配置文件。" });
  await eventually(async () => (await fake.names()).includes("plugin:window|show"), "shown after the failure");
  await eventually(() => page.locator("#status").isVisible(), "error shown");
  assertEqual(await page.textContent("#status .status-message"), "无法读取配置文件。", "status line text");
  assertEqual(await page.getAttribute("#status", "role"), "alert", "errors are alerts");
}, { scenario: { hold: ["inspect"] } });

test("a page left mid-start still shows the window and applies nothing late", async ({ page, open, fake }) => {
  await open();
  await eventually(async () => (await fake.pending()).includes("inspect"), "codex inspect asked");
  assert(!(await page.isDisabled("#claude-tab")), "tabs stay usable while the page starts");
  await page.click("#claude-tab");
  await eventually(() => page.locator("#claude-panel").count(), "Claude Code page shown");
  // The Claude Code page starts too; its inspect is held as well.
  await eventually(async () => (await fake.pending()).filter((n) => n === "inspect").length === 2, "claude inspect asked");
  await fake.release("inspect", { err: "late failure of the page that was left" });
  await eventually(async () => (await fake.names()).filter((n) => n === "plugin:window|show").length >= 1, "left page still shows the window");
  await eventually(async () => (await fake.names()).filter((n) => n === "check").length === 1, "left page still checks");
  await page.waitForTimeout(100);
  assert(!(await page.locator("#status").isVisible()), "left page's failure is not shown");
  const codexIncoming = (await fake.calls()).filter((c) => c.cmd === "incoming" && c.args.tool === "codex");
  assertEqual(codexIncoming.length, 0, "left page applies no link");
  await fake.unhold("inspect");
  await fake.release("inspect", { ok: { file: "/c/settings.json", platform: "linux" } });
  await eventually(async () => (await fake.calls()).some((c) => c.cmd === "incoming" && c.args.tool === "claude"), "new page applies the link");
  const unlistens = (await fake.calls()).filter((c) => c.cmd === "unlisten");
  assertEqual(unlistens.length, 1, "the left page's subscription ended");
}, { scenario: { hold: ["inspect"] } });

test("links arriving while an action runs are applied once after it", async ({ page, open, fake }) => {
  await open();
  await eventually(async () => (await fake.pending()).includes("incoming"), "start applies the pending link");
  assert(await page.isDisabled("#codex-tab"), "tabs disabled while an action runs");
  await fake.emit("incoming-changed");
  await fake.emit("incoming-changed");
  await page.waitForTimeout(50);
  assertEqual((await fake.names()).filter((n) => n === "incoming").length, 1, "no second incoming while busy");
  await fake.unhold("incoming");
  await fake.release("incoming", { ok: { warning: "已写入，但有提醒。" } });
  await eventually(async () => (await fake.names()).filter((n) => n === "incoming").length === 2, "waiting link applied");
  await page.waitForTimeout(100);
  assertEqual((await fake.names()).filter((n) => n === "incoming").length, 2, "applied once, not per event");
  // The configured answer re-inspects, re-checks and shows its warning.
  const names = await fake.names();
  assertEqual(names.filter((n) => n === "inspect").length, 2, "re-inspected after the link");
  assertEqual(await page.textContent("#status .status-message"), "已写入，但有提醒。", "warning in the status line");
  assert(!(await page.isDisabled("#codex-tab")), "tabs enabled again");
}, { scenario: { hold: ["incoming"] } });

test("a link for another tool switches the tab at once, even while the page starts", async ({ page, open, fake }) => {
  await open();
  await eventually(async () => (await fake.pending()).includes("inspect"), "codex page starting");
  await fake.emit("incoming-changed");
  await eventually(() => page.locator("#claude-panel").count(), "switched to Claude Code");
  assertEqual(await page.getAttribute("#claude-tab", "aria-selected"), "true", "Claude Code selected");
}, { scenario: { hold: ["inspect"], responses: { incoming_tool: [{ ok: null }, { ok: "claude" }] } } });

test("a link for the desktop app opens its tab; a failed or null lookup changes nothing", async ({ page, open, fake }) => {
  await open();
  await eventually(async () => (await fake.names()).includes("incoming_tool"), "looked up at start");
  await page.waitForTimeout(50);
  assertEqual(await page.getAttribute("#codex-tab", "aria-selected"), "true", "failed lookup keeps ChatGPT");
  await fake.emit("incoming-changed");
  await page.waitForTimeout(50);
  assertEqual(await page.getAttribute("#codex-tab", "aria-selected"), "true", "null keeps ChatGPT");
  await fake.emit("incoming-changed");
  await eventually(() => page.locator("#claude-desktop-panel").count(), "desktop tab shown");
}, { scenario: { responses: { incoming_tool: [{ err: "boom" }, { ok: null }, { ok: "claude-desktop" }] } } });

test("tab order, clicks and Left/Right wrapping", async ({ page, open }) => {
  await open();
  const labels = await page.locator("[role=tab]").allTextContents();
  assertEqual(labels, ["ChatGPT", "Claude Code", "Claude 桌面版"], "tabs in order");
  assertEqual(await page.getAttribute("[role=tablist]", "aria-label"), "选择工具", "tab list label");
  assertEqual(await page.getAttribute("#codex-tab", "aria-controls"), "codex-panel", "active tab points at its panel");
  assertEqual(await page.getAttribute("#claude-tab", "aria-controls"), null, "inactive tab points nowhere");
  await eventually(async () => !(await page.isDisabled("#codex-tab")), "start over");
  await page.focus("#codex-tab");
  await page.keyboard.press("ArrowLeft");
  await eventually(() => page.locator("#claude-desktop-panel").count(), "Left on ChatGPT wraps to Claude 桌面版");
  await page.focus("#claude-desktop-tab");
  await page.keyboard.press("ArrowRight");
  await eventually(() => page.locator("#codex-panel").count(), "Right on Claude 桌面版 wraps to ChatGPT");
  await eventually(async () => !(await page.isDisabled("#codex-tab")), "start over");
  await page.focus("#codex-tab");
  await page.keyboard.press("ArrowRight");
  await eventually(() => page.locator("#claude-panel").count(), "Right on ChatGPT goes to Claude Code");
  assertEqual(await page.evaluate(() => window.scrollY), 0, "arrow keys do not scroll");
});

test("the title row drags the window, its tabs do not; a double press is refused by the shell", async ({ page, open, fake }) => {
  await open();
  await eventually(async () => !(await page.isDisabled("#codex-tab")), "start over");
  const row = await page.locator(".title-row").boundingBox();
  const brand = await page.locator(".brand").boundingBox();
  const toolbar = await page.locator(".toolbar").boundingBox();
  await page.mouse.move((brand.x + brand.width + toolbar.x) / 2, row.y + row.height / 2);
  await page.mouse.down();
  await page.mouse.up();
  await page.click("#codex-tab");
  await page.dblclick(".brand");
  const names = await fake.names();
  assertEqual(names.filter((n) => n === "plugin:window|start_dragging").length, 2, "drag started by the row, not the tab");
  assert(names.includes("plugin:window|internal_toggle_maximize"), "double press asks for the maximize toggle");
});

for (const theme of ["dark", "light"]) {
  test(`screenshots of the three tabs in the ${theme} theme`, async ({ page, open, fake }) => {
    await open();
    for (const [tab, panel] of [["#codex-tab", "#codex-panel"], ["#claude-tab", "#claude-panel"], ["#claude-desktop-tab", "#claude-desktop-panel"]]) {
      await eventually(async () => !(await page.isDisabled(tab)), "tabs enabled");
      await page.click(tab);
      await eventually(() => page.locator(panel).count(), `${panel} shown`);
      await page.waitForTimeout(50);
      await page.screenshot({ path: `${shots}app-${theme}-${panel.slice(1, -6)}.png` });
    }
    assertEqual(await page.getAttribute("html", "data-theme"), theme, "theme in force");
    void fake;
  }, { scenario: { storage: { "lumivane.appearance": theme } } });
}

test("narrow window hides the brand name", async ({ page, open }) => {
  await open();
  await eventually(() => page.locator("#codex-panel").count(), "page shown");
  assert(!(await page.locator(".brand-name").isVisible()), "brand name hidden at 460 px");
  await page.screenshot({ path: `${shots}app-narrow.png` });
}, { viewport: { width: 460, height: 460 } });

test("a rejected link shows its message in the status line; the tab stays", async ({ page, open, fake }) => {
  await open();
  await eventually(() => page.locator("#status").isVisible(), "message shown");
  assertEqual(await page.textContent("#status .status-message"), "链接无效。", "the link's message");
  assertEqual(await page.getAttribute("#codex-tab", "aria-selected"), "true", "tab unchanged");
  await page.click(".status-close");
  assert(!(await page.locator("#status").isVisible()), "closed");
  void fake;
}, { scenario: { responses: { incoming: { err: "链接无效。" } } } });

const TOKENS = {
  "--bg": ["#151515", "#f5f5f3"],
  "--surface": ["#1d1d1d", "#ffffff"],
  "--input": ["#171717", "#fafaf9"],
  "--hover": ["#292929", "#efefec"],
  "--border": ["#343434", "#d9d9d5"],
  "--border-strong": ["#636360", "#81837c"],
  "--control-border": ["#454543", "#c6c8c1"],
  "--text": ["#eeeeec", "#252624"],
  "--label": ["#cdcdca", "#464843"],
  "--muted": ["#a3a3a0", "#696b65"],
  "--subtle": ["#969693", "#73756e"],
  "--accent": ["#e5e5e2", "#292c28"],
  "--accent-hover": ["#fafaf7", "#41453e"],
  "--accent-pressed": ["#c8c8c4", "#171a16"],
  "--on-accent": ["#202020", "#ffffff"],
  "--focus": ["#c2c2bc", "#52574e"],
  "--success": ["#94c9ac", "#34704e"],
  "--success-bg": ["#1b2b22", "#edf5ef"],
  "--success-border": ["#3d5949", "#b6d2bf"],
  "--danger": ["#ffb3ba", "#a33343"],
  "--danger-bg": ["#2c1d22", "#fff0f1"],
  "--danger-border": ["#65363e", "#e2b2b9"],
  "--title-row-height": ["32px", "32px"],
  "--feedback-height": ["18px", "18px"],
  "--config-inline-padding": ["32px", "32px"],
  "--desktop-form-width": ["720px", "720px"],
  "--radius-small": ["6px", "6px"],
  "--radius-control": ["10px", "10px"],
  "--radius-surface": ["14px", "14px"],
};

for (const [index, theme] of ["dark", "light"].entries()) {
  test(`the ${theme} theme's tokens are the design's values`, async ({ page, open }) => {
    await open();
    await eventually(() => page.locator("#codex-panel").count(), "page shown");
    const values = await page.evaluate((names) => {
      const style = getComputedStyle(document.body);
      return Object.fromEntries(names.map((name) => [name, style.getPropertyValue(name).trim()]));
    }, Object.keys(TOKENS));
    const expected = Object.fromEntries(Object.entries(TOKENS).map(([name, pair]) => [name, pair[index]]));
    assertEqual(values, expected, "tokens");
    const scheme = await page.evaluate(() => getComputedStyle(document.documentElement).colorScheme);
    assertEqual(scheme, theme, "colour scheme declared");
    const strip = await page.evaluate(() => getComputedStyle(document.body).getPropertyValue("--window-controls-height").trim());
    assertEqual(strip, "0px", "no window-controls strip off macOS");
  }, { scenario: { storage: { "lumivane.appearance": theme } } });
}

test("macOS leaves room for the window buttons", async ({ page, open }) => {
  await open();
  await eventually(() => page.locator("#codex-panel").count(), "page shown");
  await eventually(async () => (await page.getAttribute("body", "data-platform")) === "darwin", "platform from the summary");
  const [strip, padding] = await page.evaluate(() => [
    getComputedStyle(document.body).getPropertyValue("--window-controls-height").trim(),
    getComputedStyle(document.querySelector(".title-row")).paddingLeft,
  ]);
  assertEqual([strip, padding], ["32px", "84px"], "strip and header padding");
}, { scenario: { responses: { inspect: { ok: { file: "/Users/u/.codex/config.toml", platform: "macos" } } } } });
