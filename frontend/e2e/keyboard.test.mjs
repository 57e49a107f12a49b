// Keyboard focus in the real window (WebKitGTK's focus rules, not Chromium's):
// the tab arrows and a dialog whose opener was disabled while it ran.
import { assertEqual, test } from "./harness.mjs";
import { Keys } from "./webdriver.mjs";

test("keyboard: the focus follows the tab arrows onto each new page; Escape on 切换到官方 gives it back to its segment", async ({ launch }) => {
  const app = await launch();
  const { session } = app;
  const focused = () =>
    session.execute("const a = document.activeElement; return a === document.body ? 'body' : a.id || `${a.tagName.toLowerCase()}:${a.value}`;");
  const focusOn = (expected) =>
    session.until(async () => (await focused()) === expected, `the focus on ${expected}`).catch(async (error) => {
      throw new Error(`${error.message}; it is on ${await focused()}`);
    });
  const idle = (panel) => session.until(async () => (await (await session.find(panel)).attribute("aria-busy")) === "false", `${panel} idle`);
  await idle("#codex-panel");

  await (await session.waitFor("#codex-tab")).click();
  for (const [key, tab] of [
    [Keys.Right, "claude"],
    [Keys.Right, "claude-desktop"],
    [Keys.Left, "claude"],
    [Keys.Left, "codex"],
  ]) {
    await session.keys(key);
    await session.waitFor(`#${tab}-panel`, { enabled: false });
    await focusOn(`${tab}-tab`);
  }

  // The provider segments: the channel check disables them while it runs.
  await idle("#codex-panel");
  await (await session.find("#model-channel label")).click();
  await focusOn("input:api");
  await session.keys(Keys.Right);
  await session.until(() => session.execute("return document.getElementById('official-channel-confirm').open;"), "切换到官方 open");
  await focusOn("official-channel-confirm");
  await session.keys(Keys.Escape);
  await session.until(async () => !(await session.execute("return document.getElementById('official-channel-confirm').open;")), "切换到官方 closed");
  await focusOn("input:official");
  await session.keys(Keys.Tab);
  assertEqual(await session.execute("return document.activeElement.closest('#action-options') !== null;"), true, "Tab goes on from the options, not from the top");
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
