import { assert, assertEqual, eventually, test } from "./harness.mjs";

const shots = new URL("../test-results/", import.meta.url).pathname;
const fixture = { server: "fixture" };
const log = (page) => page.evaluate(() => window.__log.slice());

test("a dialog takes the focus, and Escape closes it through its owner", async ({ page, open }) => {
  await open();
  await page.click("#open-dialog");
  const dialog = page.locator("#test-dialog");
  await eventually(() => dialog.evaluate((d) => d.open), "dialog open");
  assertEqual(await page.evaluate(() => document.activeElement?.id), "test-dialog", "the dialog itself has the focus");
  assertEqual(await dialog.getAttribute("aria-describedby"), "test-dialog-description", "described");
  const labelledBy = await dialog.getAttribute("aria-labelledby");
  assertEqual(await page.textContent(`#${labelledBy}`), "测试对话框", "labelled by its heading");
  assertEqual(await page.getAttribute(".modal-close", "aria-label"), "关闭测试对话框", "default close label");
  await page.keyboard.press("Escape");
  await eventually(async () => !(await dialog.evaluate((d) => d.open)), "closed");
  assertEqual(await log(page), ["dialog-close"], "owner told once");
}, fixture);

test("Escape on a dialog that may not close leaves it open, even pressed repeatedly", async ({ page, open }) => {
  await open();
  await page.click("#open-locked");
  const dialog = page.locator("#test-dialog");
  await eventually(() => dialog.evaluate((d) => d.open), "dialog open");
  assert(await page.isDisabled(".modal-close"), "close button disabled");
  for (let i = 0; i < 4; i += 1) {
    await page.keyboard.press("Escape");
    await page.waitForTimeout(30);
  }
  assert(await dialog.evaluate((d) => d.open), "still open");
  assertEqual(await log(page), [], "owner's state unchanged");
  await page.click("#unlock");
  await page.keyboard.press("Escape");
  await eventually(async () => !(await dialog.evaluate((d) => d.open)), "closes once allowed");
}, fixture);

test("the owner's handle closes the dialog and reports it", async ({ page, open }) => {
  await open();
  await page.click("#open-dialog");
  await page.click("#handle-close");
  await eventually(async () => !(await page.locator("#test-dialog").evaluate((d) => d.open)), "closed");
  assertEqual(await log(page), ["dialog-close"], "onClose called");
  await page.click("#open-dialog");
  await eventually(() => page.locator("#test-dialog").evaluate((d) => d.open), "reopens");
}, fixture);

test("select inside a dialog: its menu lives in the dialog, Escape closes only the menu", async ({ page, open }) => {
  await open();
  await page.click("#open-dialog");
  await page.click("#inner-select");
  const menu = page.locator(".select-menu");
  await eventually(() => menu.isVisible(), "menu open");
  assert(await menu.evaluate((m) => !!m.closest("dialog")), "menu inside the dialog element");
  await page.screenshot({ path: `${shots}controls-dialog-select.png` });
  await page.keyboard.press("Escape");
  await eventually(async () => !(await menu.isVisible()), "menu closed");
  assert(await page.locator("#test-dialog").evaluate((d) => d.open), "dialog still open");
}, fixture);

test("select: keyboard opens, moves past disabled choices, chooses; same value sends nothing", async ({ page, open }) => {
  await open();
  const trigger = page.locator("#select");
  assertEqual(await trigger.getAttribute("data-value"), "alpha", "data-value");
  assertEqual(await trigger.getAttribute("aria-label"), "选择", "accessible label");
  await trigger.focus();
  await page.keyboard.press("Enter");
  await eventually(() => page.locator(".select-menu").isVisible(), "menu open");
  assert(await page.locator(".select-menu").evaluate((m) => !m.closest("dialog")), "menu outside dialogs lives in the body");
  await page.keyboard.press("ArrowDown"); // beta is disabled: gamma
  await page.keyboard.press("Enter");
  await eventually(async () => (await log(page)).includes("select:gamma"), "chose gamma");
  assertEqual(await trigger.textContent(), "gamma", "trigger shows the label");
  await page.keyboard.press("Space");
  await eventually(() => page.locator(".select-menu").isVisible(), "reopened");
  await page.keyboard.press("Enter");
  await page.waitForTimeout(50);
  assertEqual(await log(page), ["select:gamma"], "choosing the current value again sends nothing");
  await page.keyboard.press("ArrowDown");
  await eventually(() => page.locator(".select-menu").isVisible(), "Down opens");
  await page.keyboard.press("d");
  await page.keyboard.press("Enter");
  await eventually(async () => (await log(page)).includes("select:delta"), "typing a letter jumps to a match");
}, fixture);

test("select whose value matches no choice shows the first label and keeps the value", async ({ page, open }) => {
  await open();
  assertEqual(await page.textContent("#select-odd"), "跟随所选模型", "first choice's label");
  assertEqual(await page.getAttribute("#select-odd", "data-value"), "missing", "value kept");
  assertEqual(await page.getAttribute("#select-odd", "aria-label"), "select-odd", "label falls back to the id");
  await page.waitForTimeout(50);
  assertEqual(await log(page), [], "no change event");
}, fixture);

test("address picker: filter ignores case, no match keeps the typed text, detail line, clear", async ({ page, open }) => {
  await open();
  const input = page.locator("#base-url");
  assertEqual(await input.getAttribute("placeholder"), "输入或选择API 地址", "placeholder");
  assertEqual(await input.getAttribute("type"), "url", "input type");
  assert(await page.isDisabled("#clear-base-url"), "clear disabled while empty");
  await input.focus();
  await page.keyboard.type("HTTPS://T");
  await eventually(() => page.locator(".picker-menu").isVisible(), "typing opens the list");
  assertEqual(await page.locator(".picker-option").allTextContents(), ["https://two.example", "HTTPS://Three.example"], "filtered ignoring case");
  await page.keyboard.type("zzz");
  assertEqual(await page.locator(".picker-option").allTextContents(), ["没有匹配的预设地址"], "no match entry");
  assertEqual(await input.inputValue(), "HTTPS://Tzzz", "typed text kept");
  await page.keyboard.press("Escape");
  await eventually(async () => !(await page.locator(".picker-menu").isVisible()), "Escape closes");
  await page.click("#base-url-toggle");
  await eventually(() => page.locator(".picker-menu").isVisible(), "toggle opens");
  assertEqual(await page.locator(".picker-option").count(), 3, "query forgotten when the list closed");
  const first = page.locator(".picker-option").first();
  assertEqual(await first.getAttribute("aria-label"), "https://one.example", "option label");
  assertEqual(await page.locator(".picker-option-detail").textContent(), "42 ms", "detail shown");
  await page.screenshot({ path: `${shots}controls-picker.png` });
  await page.keyboard.press("End");
  await page.keyboard.press("Home");
  await page.keyboard.press("Enter");
  await eventually(async () => (await input.inputValue()) === "https://one.example", "option taken");
  assertEqual((await log(page)).filter((e) => e === "address-open").length, 2, "onOpen once per opening");
  await page.click("#clear-base-url");
  assertEqual(await input.inputValue(), "", "cleared");
  assertEqual(await page.evaluate(() => document.activeElement?.id), "base-url", "focus back in the input");
  assertEqual(await page.getAttribute("#clear-base-url", "aria-label"), "清空 API 地址", "clear label");
}, fixture);

test("model picker: typed model listed first, blanks and repeats removed, Tab takes the active option", async ({ page, open }) => {
  await open();
  await page.click("#model-toggle");
  await eventually(() => page.locator(".picker-menu").isVisible(), "open");
  assertEqual(await page.locator(".picker-option").allTextContents(), ["m-typed", "m1", "m2"], "options");
  await page.keyboard.press("End");
  await page.keyboard.press("Tab");
  await eventually(async () => (await page.locator("#model").inputValue()) === "m2", "Tab took the last option");
  await eventually(async () => !(await page.locator(".picker-menu").isVisible()), "and closed the list");
}, fixture);

test("installer banner: trailing link apart with a copy button; trailing space means no link", async ({ page, open }) => {
  await open("/?banner=" + encodeURIComponent("下载失败，请手动下载：https://dl.example/setup.exe。"));
  assertEqual(await page.textContent(".installer-error-url"), "https://dl.example/setup.exe。", "punctuation belongs to the link");
  assertEqual(await page.getAttribute("#status", "role"), "alert", "error banner");
  await page.click(".status-actions button");
  await eventually(() => page.locator(".installer-error-feedback").count(), "feedback shown");
  const feedback = await page.textContent(".installer-error-feedback");
  assert(["已复制", "复制失败，可手动选中链接复制。"].includes(feedback), `feedback: ${feedback}`);
  await page.click(".status-close");
  assertEqual(await page.locator("#status").count(), 0, "closed");
  await open("/?banner=" + encodeURIComponent("下载失败：https://dl.example/x "));
  assertEqual(await page.locator(".installer-error-url").count(), 0, "no link");
  assertEqual(await page.locator(".status-actions").count(), 0, "no copy button");
}, { ...fixture, permissions: ["clipboard-read", "clipboard-write"] });

test("theme switch: radio group, applies and stores the choice, follows the system only for 跟随系统", async ({ page, open }) => {
  await open();
  assertEqual(await page.getAttribute(".theme-switch", "aria-label"), "外观主题", "group label");
  const names = await page.locator(".theme-switch input").evaluateAll((inputs) => inputs.map((i) => i.getAttribute("aria-label")));
  assertEqual(names, ["跟随系统", "石墨灰", "雾白"], "cells in order");
  await page.check("input[aria-label=雾白]");
  // The choice is applied by an effect, in the task after the click.
  await eventually(async () => (await page.getAttribute("html", "data-theme")) === "light", "light applied");
  assertEqual(await page.evaluate(() => localStorage.getItem("lumivane.appearance")), "light", "stored");
  await page.emulateMedia({ colorScheme: "dark" });
  await page.waitForTimeout(50);
  assertEqual(await page.getAttribute("html", "data-theme"), "light", "fixed choice ignores the system");
  await page.check("input[aria-label=跟随系统]");
  await eventually(async () => (await page.getAttribute("html", "data-theme")) === "dark", "system choice follows the system");
  await page.emulateMedia({ colorScheme: "light" });
  await eventually(async () => (await page.getAttribute("html", "data-theme")) === "light", "system change applied at once");
  assertEqual(await page.evaluate(() => localStorage.getItem("lumivane.appearance")), "system", "stored system");
}, fixture);

for (const motion of ["reduce", "no-preference"]) {
  test(`motion follows the system (${motion})`, async ({ page, open }) => {
    await open();
    const duration = await page.evaluate(() => getComputedStyle(document.querySelector(".theme-switch-highlight")).transitionDuration);
    assertEqual(duration, motion === "reduce" ? "0s" : "0.18s", "highlight transition");
  }, { ...fixture, reducedMotion: motion });
}

test("screenshot of the controls in the light theme", async ({ page, open }) => {
  await open("/?banner=" + encodeURIComponent("下载失败，请手动下载：https://dl.example/setup.exe"));
  await page.click("#open-dialog");
  await page.click("#inner-select");
  await eventually(() => page.locator(".select-menu").isVisible(), "menu open");
  await page.screenshot({ path: `${shots}controls-light.png` });
  assertEqual(await page.getAttribute("html", "data-theme"), "light", "light theme");
}, { ...fixture, scenario: { storage: { "lumivane.appearance": "light" } } });
