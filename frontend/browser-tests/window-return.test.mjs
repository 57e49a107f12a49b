// A return to the window reads the files again, as a tab return does: the
// untouched fields show what another program wrote meanwhile, the user's
// edits stay, the focus stays where it was and nothing turns busy.
import { assertEqual, eventually, test } from "./harness.mjs";
import { matchingCodexCheck, storedCodexSummary } from "./page-helpers.mjs";

const TYPED = "sk-typed-key-7777777777";
const INSTALLED = { ok: { installed: true, platform: "linux", runtimeMissing: false } };
const check = { ok: { ...matchingCodexCheck, modelClientVersion: "0.150.0" } };
const claudeSummary = { ...storedCodexSummary, file: "/h/.claude/settings.json", baseUrl: "https://r1.example", model: "claude-x", revision: "c1" };
const desktopStatus = { hasKey: true, apiKey: storedCodexSummary.apiKey, baseUrl: "https://r1.example", model: "claude-opus-4-1", models: [], context1m: true, revision: "d1" };
const boxes = (page) => page.locator(".desktop-options input").evaluateAll((inputs) => inputs.map((input) => input.checked));

// Notes every busy spell and every disabled key field from now on.
const watchBusy = (page) =>
  page.evaluate(() => {
    window.__spells = [];
    new MutationObserver((records) => {
      for (const { target } of records) {
        if (target.matches?.(".page[data-busy]")) window.__spells.push("busy");
        if (target.id === "key" && target.disabled) window.__spells.push("key disabled");
      }
    }).observe(document.body, { subtree: true, attributes: true, attributeFilter: ["data-busy", "disabled"] });
  });

for (const { name, tab, scenario, change, shown, expected } of [
  {
    name: "Codex",
    tab: "#codex-tab",
    scenario: { inspect: { ok: { ...storedCodexSummary, revision: "r1" } }, check, preview: { ok: 'model = "m"' } },
    change: (fake) => fake.respond("inspect", { ok: { ...storedCodexSummary, model: "gpt-other", revision: "r2" } }),
    shown: (page) => page.inputValue("#model"),
    expected: "gpt-other",
  },
  {
    name: "Claude Code",
    tab: "#claude-tab",
    scenario: { inspect: { ok: claudeSummary }, check, preview: { ok: "{}" } },
    change: (fake) => fake.respond("inspect", { ok: { ...claudeSummary, model: "claude-other", revision: "c2" } }),
    shown: (page) => page.inputValue("#model"),
    expected: "claude-other",
  },
  {
    name: "Claude desktop",
    tab: "#claude-desktop-tab",
    scenario: { claude_desktop_installation: INSTALLED, claude_desktop_status: { ok: desktopStatus } },
    change: (fake) => fake.respond("claude_desktop_status", { ok: { ...desktopStatus, context1m: false, revision: "d2" } }),
    shown: async (page) => JSON.stringify(await boxes(page)),
    expected: JSON.stringify([true, false, false]),
  },
]) {
  test(`window return: ${name}: the files are read again under the user's edits, quietly`, async ({ page, open, fake }) => {
    await open();
    await eventually(async () => !(await page.isDisabled("#codex-tab")), "the first page started");
    if (tab !== "#codex-tab") await page.click(tab);
    await eventually(async () => !(await page.isDisabled("#key")) && (await page.inputValue("#key")) !== "", "the page read its files");
    await page.fill("#key", TYPED);
    await change(fake);
    await watchBusy(page);
    // Another program had the focus; the user comes back.
    await page.evaluate(() => {
      window.dispatchEvent(new FocusEvent("blur"));
      window.dispatchEvent(new FocusEvent("focus"));
    });
    await eventually(async () => (await shown(page)) === expected, "the untouched field shows what the files hold now");
    assertEqual(await page.inputValue("#key"), TYPED, "the typed key stays");
    assertEqual(await page.evaluate(() => document.activeElement?.id), "key", "the focus stays");
    assertEqual(await page.evaluate(() => window.__spells), [], "no busy spell");
  }, { scenario: { responses: scenario } });
}
