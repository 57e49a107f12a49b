import { assert, assertEqual, eventually, test } from "./harness.mjs";

const INSTALLED = { ok: { installed: true, platform: "linux", runtimeMissing: false } };

test("settings on the desktop page: appearance and the update row, no history or diagnostics entry", async ({ page, open }) => {
  await open();
  await eventually(async () => !(await page.isDisabled("#claude-desktop-tab")), "tabs usable");
  await page.click("#claude-desktop-tab");
  await eventually(() => page.locator("#claude-desktop-panel").count(), "desktop page shown");
  await page.click("button[aria-label='设置']");
  const dialog = page.locator("#settings-dialog");
  await eventually(() => dialog.evaluate((d) => d.open), "settings open");
  assertEqual(await page.textContent("#settings-dialog h2"), "设置", "title");
  assert(await page.locator("#settings-dialog .theme-switch").isVisible(), "appearance control");
  assertEqual(await page.locator("#open-history").count(), 0, "no history entry");
  assertEqual(await page.locator("#open-diagnostics").count(), 0, "no diagnostics entry");
  assertEqual(await page.getAttribute("#settings-dialog .modal-close", "aria-label"), "关闭", "close label");
  await page.keyboard.press("Escape");
  await eventually(async () => !(await dialog.evaluate((d) => d.open)), "closed by Escape");
}, { scenario: { responses: { claude_desktop_installation: [INSTALLED] } } });
