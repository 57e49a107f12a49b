// Keyboard focus in the real window (WebKitGTK's focus rules, not Chromium's):
// the tab list, a dialog whose opener was disabled while it ran, the focus
// ring through a theme change, a code block that scrolls, and the floating
// status message, which must cover no focused control.
import { existsSync, rmSync } from "node:fs";
import { join } from "node:path";
import { assertEqual, test } from "./harness.mjs";
import { codexModelList, desktopTree, json, openDesktopTab, panelIdle } from "./lumivane.mjs";
import { invoke } from "./shell.test.mjs";
import { Keys } from "./webdriver.mjs";

// What has the focus: its id, else its tag with its value or label.
const focusProbe = (session) => {
  const focused = () =>
    session.execute(
      "const a = document.activeElement; return a === document.body ? 'body' : a.id || `${a.tagName.toLowerCase()}:${a.value || a.getAttribute('aria-label')}`;",
    );
  const focusOn = (expected) =>
    session.until(async () => (await focused()) === expected, `the focus on ${expected}`).catch(async (error) => {
      throw new Error(`${error.message}; it is on ${await focused()}`);
    });
  return { focused, focusOn };
};
// The outline drawn around the focused element, or around the element of `around` it belongs to.
const ringOf = (session, around = null) =>
  session.execute("const a = document.activeElement; return getComputedStyle(arguments[0] ? a.closest(arguments[0]) : a).outlineStyle;", [around]);

test("keyboard: the tab list is one Tab stop, its keys carry the focus onto each new page; Escape on 切换到官方 gives it to the checked segment", async ({ launch }) => {
  const app = await launch();
  const { session } = app;
  const { focusOn } = focusProbe(session);
  await panelIdle(session, "#codex-panel");

  await (await session.waitFor("#codex-tab")).click();
  for (const [key, tab] of [
    [Keys.Right, "claude"],
    [Keys.Right, "claude-desktop"],
    [Keys.Left, "claude"],
    [Keys.Home, "codex"],
    [Keys.End, "claude-desktop"],
    [Keys.Right, "codex"],
  ]) {
    await session.keys(key);
    await session.waitFor(`#${tab}-panel`, { enabled: false });
    await focusOn(`${tab}-tab`);
    assertEqual(await ringOf(session), "solid", `the ring on ${tab}-tab`);
  }
  // Tab leaves the list from the active tab; Shift+Tab comes back to it.
  await session.keys(Keys.Tab);
  await focusOn("button:设置");
  await session.chord(Keys.Shift, Keys.Tab);
  await focusOn("codex-tab");

  // The provider segments: the channel check disables them while it runs.
  await panelIdle(session, "#codex-panel");
  await (await session.find("#model-channel label")).click();
  await focusOn("input:api");
  await session.keys(Keys.Right);
  await session.until(() => session.execute("return document.getElementById('official-channel-confirm').open;"), "切换到官方 open");
  await focusOn("official-channel-confirm");
  await session.keys(Keys.Escape);
  await session.until(async () => !(await session.execute("return document.getElementById('official-channel-confirm').open;")), "切换到官方 closed");
  // 官方 was not chosen: the focus is on the checked segment, as in any radio group.
  await focusOn("input:api");
  await session.keys(Keys.Tab);
  assertEqual(await session.execute("return document.activeElement.closest('#action-options') !== null;"), true, "Tab goes on from the options, not from the top");
});

test("keyboard: the theme switch's ring stays on the cell an arrow key chose, through the theme change", async ({ launch }) => {
  const app = await launch();
  const { session } = app;
  const { focused, focusOn } = focusProbe(session);
  await panelIdle(session, "#codex-panel");
  await (await session.waitFor("button[aria-label='设置']")).click();
  await session.until(() => session.execute("return document.getElementById('settings-dialog').open;"), "设置 open");
  for (let presses = 0; !(await focused()).startsWith("input:") && presses < 4; presses += 1) await session.keys(Keys.Tab);
  await focusOn("input:system");
  assertEqual(await ringOf(session, ".theme-switch-cell"), "solid", "the ring on 跟随系统 reached by Tab");
  for (const [choice, theme] of [
    ["dark", "dark"],
    ["light", "light"],
  ]) {
    await session.keys(Keys.Right);
    await focusOn(`input:${choice}`);
    await session.until(async () => (await session.execute("return document.documentElement.dataset.theme;")) === theme, `the ${theme} theme`);
    await session.executeAsync("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));");
    assertEqual(await ringOf(session, ".theme-switch-cell"), "solid", `the ring on ${choice} after the arrow key`);
  }
});

test("keyboard: 配置预览, taller than its block, is a Tab stop and its last lines come into view by keys", async ({ launch }) => {
  const app = await launch();
  const { session } = app;
  const { focusOn } = focusProbe(session);
  await panelIdle(session, "#codex-panel");
  await (await session.waitFor("#toggle-settings")).click();
  const sizes = () => session.execute("const c = document.getElementById('preview-code'); return { top: c.scrollTop, height: c.scrollHeight, shown: c.clientHeight };");
  await session.until(async () => {
    const { height, shown } = await sizes();
    return shown > 0 && height > shown;
  }, "a preview taller than its block");
  await session.execute("document.getElementById('change-version').focus();");
  await session.keys(Keys.Tab);
  await focusOn("preview-code");
  assertEqual(await ringOf(session), "solid", "the ring on the preview");
  await session.keys(Keys.End);
  await session.until(async () => {
    const { top, height, shown } = await sizes();
    return top > 0 && top + shown >= height - 1;
  }, "End shows its last line");
});

test("keyboard: a heading the program focuses shows the ring after a key press, not after a click", async ({ launch }) => {
  const app = await launch();
  const { session } = app;
  const headingRing = () =>
    session.execute("const a = document.activeElement; return a.id === 'history-title' ? getComputedStyle(a).outlineStyle : `not on the heading: ${a.id}`;");
  const openHistory = async (how) => {
    await (await session.waitFor("button[aria-label='设置']")).click();
    const entry = await session.waitFor("#open-history");
    if (how === "keyboard") {
      await session.execute("document.getElementById('open-history').focus();");
      await session.keys(Keys.Enter);
    } else {
      await entry.click();
    }
    await session.until(async () => (await session.execute("return document.activeElement.id;")) === "history-title", "the history heading focused");
  };

  await openHistory("keyboard");
  assertEqual(await headingRing(), "solid", "the ring after Enter");
  await (await session.waitFor("button[aria-label='返回配置']")).click();
  await openHistory("pointer");
  assertEqual(await headingRing(), "none", "no ring after a click");
});

// The Claude Code page without the program, its install hint in the status
// message and 更多设置 open.
async function claudeWithInstallHint(launch) {
  const app = await launch();
  const { session } = app;
  const probe = focusProbe(session);
  await panelIdle(session, "#codex-panel");
  await (await session.waitFor("#claude-tab")).click();
  await panelIdle(session, "#claude-panel");
  await session.until(
    () => session.execute("const s = document.getElementById('status'); return !s.hidden && s.textContent.startsWith('未检测到 Claude Code');"),
    "the install hint",
  );
  await (await session.waitFor("#toggle-settings")).click();
  return { session, ...probe };
}

test("keyboard: on Claude Code without the program, no control Tab reaches is under the status message; its ✕ hands the focus to the control before it, where the view is", async ({ launch }) => {
  const { session, focused, focusOn } = await claudeWithInstallHint(launch);
  await focusOn("toggle-settings");
  // Where the focus is: in the message, or a control shown clear of it (else hidden).
  const place = () =>
    session.execute(`
      const active = document.activeElement, status = document.getElementById('status');
      if (status.contains(active)) return 'status';
      const box = active.getBoundingClientRect(), cover = status.getBoundingClientRect();
      const view = document.querySelector('.content').getBoundingClientRect();
      const under = box.bottom > cover.top && box.top < cover.bottom && box.right > cover.left && box.left < cover.right;
      return under || box.top < view.top || box.bottom > view.bottom ? 'hidden' : 'shown';`);
  const covered = [];
  let before = "toggle-settings";
  for (let step = 0; step < 40 && (await place()) !== "status"; step += 1) {
    before = await focused();
    await session.keys(Keys.Tab);
    await session.executeAsync("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));");
    if ((await place()) === "hidden") covered.push(await focused());
  }
  assertEqual(covered, [], "controls out of view or under the message");
  while ((await focused()) !== "button:关闭提示" && (await place()) === "status") await session.keys(Keys.Tab);
  await focusOn("button:关闭提示");
  const scrolled = () => session.execute("return document.querySelector('.content').scrollTop;");
  const top = await scrolled();
  await session.keys(Keys.Enter);
  await focusOn(before);
  assertEqual(await scrolled(), top, "the view stays where it was");
});

test("keyboard: Enter on an option of either form applies nothing, Space still chooses it; Enter in a text field applies", async ({ launch, relay }) => {
  const { local } = desktopTree();
  try {
    const key = "sk-e2eTestKey0123456789";
    const own = `${relay.origins[0]}/v1`;
    const stored = ['model_provider = "custom"', 'model = "gpt-6-astra"', "", "[model_providers.custom]", 'name = "custom"', `base_url = "${own}"`, `experimental_bearer_token = "${key}"`, ""].join("\n");
    const app = await launch({ files: { ".codex/config.toml": stored }, env: { LOCALAPPDATA: local }, relayRoutes: { "/v1/models": json(codexModelList("gpt-6-astra")) } });
    const { session } = app;
    const frames = () => session.executeAsync("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));");
    // Every form submission the page sees, from the first press on.
    await session.execute("window.__submits = 0; document.addEventListener('submit', () => { window.__submits += 1; }, true);");
    const submits = () => session.execute("return window.__submits;");
    // The segments' radio buttons are drawn by their labels: the driver sees them as hidden.
    const enterOn = async (option) => {
      await session.until(() => session.execute("const o = document.querySelector(arguments[0]); return o !== null && !o.disabled;", [option]), `${option} enabled`);
      await session.execute("document.querySelector(arguments[0]).focus();", [option]);
      await session.keys(Keys.Enter);
      await frames();
      assertEqual(await submits(), 0, `Enter on ${option} submits nothing`);
    };

    await session.waitFor("#apply", { timeout: 60000 });
    for (const option of ["#speed input[value='standard']", "#transport-protocol input[value='ws']", "#model-channel input[value='api']", "#keep-official-login"]) {
      await enterOn(option);
    }
    assertEqual(app.read(".codex/config.toml"), stored, "config.toml untouched");
    assertEqual((await invoke(session, "backups", { tool: "codex" })).ok, [], "no backup made");

    await openDesktopTab(session);
    await (await session.waitFor("#key", { timeout: 20000 })).type(key);
    await (await session.waitFor(".desktop-more-toggle")).click();
    const boxes = await session.execute("return document.querySelectorAll('.desktop-options input').length;");
    assertEqual(boxes, 3, "the desktop options");
    for (let n = 1; n <= boxes; n += 1) {
      const option = `.desktop-options label:nth-child(${n}) input`;
      await enterOn(option);
      const before = await (await session.find(option)).property("checked");
      await session.keys(Keys.Space);
      await session.until(async () => (await (await session.find(option)).property("checked")) !== before, `Space toggles ${option}`);
    }
    assertEqual(existsSync(join(local, "Claude-3p")), false, "no desktop profile written");

    // The same probe sees Enter in a text field submit the form.
    await session.execute("document.getElementById('key').focus();");
    await session.keys(Keys.Enter);
    await session.until(async () => (await submits()) === 1, "Enter in the key field submits");
  } finally {
    rmSync(local, { recursive: true, force: true });
  }
});

test("keyboard: Enter on the status message's ✕ with the view at the top hands the focus to a control it brings into view, with the ring", async ({ launch }) => {
  const { session, focused, focusOn } = await claudeWithInstallHint(launch);
  await session.until(() => session.execute("return document.getAnimations().length === 0;"), "the settings open");
  await session.execute("document.querySelector('.content').scrollTop = 0;");
  assertEqual(await session.execute("const c = document.querySelector('.content'); return c.scrollHeight > c.clientHeight;"), true, "a content taller than its view");
  // The ✕ by a key (Shift+Tab from the top wraps to it in the real window; a
  // driven view does not wrap), then the view back at the top.
  await session.execute("document.querySelector('#status .status-close').focus();");
  await session.chord(Keys.Shift, Keys.Tab);
  await session.keys(Keys.Tab);
  await focusOn("button:关闭提示");
  await session.execute("document.querySelector('.content').scrollTop = 0;");
  await session.keys(Keys.Enter);
  await session.until(() => session.execute("return document.getElementById('status').hidden;"), "the message closed");
  await session.executeAsync("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));");
  const seen = await session.execute(`
    const active = document.activeElement, view = document.querySelector('.content').getBoundingClientRect();
    const box = active.getBoundingClientRect();
    return { inside: active.closest('.content') !== null, shown: box.top >= view.top && box.bottom <= view.bottom };`);
  assertEqual(seen, { inside: true, shown: true }, `the focus (on ${await focused()}) in the content and in view`);
  assertEqual(await ringOf(session), "solid", "the ring on it");
});
