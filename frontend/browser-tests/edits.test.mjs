// A write changes only what the user edited: every other field is the file's
// own, also when another program wrote it after the page read it.
import { assertEqual, eventually, test } from "./harness.mjs";
import { matchingCodexCheck, storedCodexSummary } from "./page-helpers.mjs";

const CHANGED = "配置文件已发生变化，请重新操作。";
const TYPED = "sk-typed-key-5555555555";
const [A, B] = ["https://r1.example", "https://r2.example"];
const callsOf = async (fake, cmd) => (await fake.calls()).filter((call) => call.cmd === cmd);
const idle = (page, which) => eventually(async () => !(await page.isDisabled(which)) && !(await page.isDisabled("#key")), `${which} idle`);
const started = (page) => eventually(async () => !(await page.isDisabled("#codex-tab")), "the first page started");
const show = async (page, which) => {
  await page.click(which);
  await idle(page, which);
};
const claudeSummary = { ...storedCodexSummary, file: "/h/.claude/settings.json", baseUrl: A, model: "claude-x", revision: "r1" };
const toolResponses = (summary) => ({
  inspect: { ok: summary },
  check: { ok: { ...matchingCodexCheck, modelClientVersion: "0.150.0" } },
  preview: { ok: 'model = "m"' },
  models: { ok: ["m"] },
});
const installed = { ok: { installed: true, platform: "linux", runtimeMissing: false } };
const desktopStatus = (fields) => ({ hasKey: true, apiKey: storedCodexSummary.apiKey, models: [], model: null, baseUrl: null, ...fields });

// The key and address of every request that carried the typed key.
const typedKeyTargets = async (fake) =>
  (await fake.calls())
    .map((call) => call.args?.connection ?? call.args)
    .filter((args) => args?.apiKey === TYPED)
    .map((args) => args.baseUrl);

// Typing the key is consent for the address shown then: after the file moved
// to another address behind the tab, the key comes back with its own.
for (const { name, tab, away, settings, command, scenario, moveFile } of [
  {
    name: "Claude Code",
    tab: "#claude-tab",
    away: "#codex-tab",
    settings: "#toggle-settings",
    command: "configure",
    scenario: { responses: { ...toolResponses(claudeSummary), configure: { ok: { file: "/f" } } } },
    moveFile: (fake) => fake.respond("inspect", { ok: { ...claudeSummary, baseUrl: B, apiKey: "sk-other-0000000000", revision: "r2" } }),
  },
  {
    name: "Claude desktop",
    tab: "#claude-desktop-tab",
    away: "#claude-tab",
    settings: ".desktop-more-toggle",
    command: "configure_claude_desktop",
    scenario: {
      responses: {
        claude_desktop_installation: installed,
        claude_desktop_status: { ok: desktopStatus({ baseUrl: A, revision: "d1" }) },
        models: { ok: ["claude-opus-4-1"] },
        configure_claude_desktop: { ok: desktopStatus({ baseUrl: A, revision: "d3" }) },
      },
    },
    moveFile: (fake) => fake.respond("claude_desktop_status", { ok: desktopStatus({ baseUrl: B, apiKey: "sk-other-0000000000", revision: "d2" }) }),
  },
]) {
  test(`${name}: a typed key comes back with the address it was typed for, and reaches no other`, async ({ page, open, fake }) => {
    await open();
    await started(page);
    await show(page, tab);
    await page.click(settings);
    await page.fill("#key", TYPED);
    await show(page, away);
    await moveFile(fake);
    await show(page, tab);
    assertEqual([await page.inputValue("#key"), await page.inputValue("#base-url")], [TYPED, A], "the typed key with its own address");
    await eventually(async () => (await typedKeyTargets(fake)).length > 0, "the model list asked with the typed key");
    await eventually(async () => !(await page.isDisabled("#apply")), "apply enabled");
    await page.click("#apply");
    await eventually(async () => (await callsOf(fake, command)).length === 1, "configured");
    assertEqual([...new Set(await typedKeyTargets(fake))], [A], "the typed key went to its own address only");
  }, { scenario });
}

// The page's summary is new after a switch, its form must be too: a model
// another program wrote before the switch is the file's, not the user's edit.
test("Codex: a speed switch, then a tab return: the model another program wrote is shown and written", async ({ page, open, fake }) => {
  await open();
  await idle(page, "#codex-tab");
  assertEqual(await page.inputValue("#model"), "gpt-x", "the model read first");
  await fake.respond("inspect", { ok: { ...storedCodexSummary, model: "gpt-other", serviceTier: "fast", revision: "r2" } });
  await page.click("#speed input[value=fast]");
  await eventually(async () => (await callsOf(fake, "switch_speed")).length === 1, "switched");
  await idle(page, "#codex-tab");
  assertEqual(await page.inputValue("#model"), "gpt-other", "the form follows the read after the switch");
  await show(page, "#claude-tab");
  await show(page, "#codex-tab");
  assertEqual(await page.inputValue("#model"), "gpt-other", "and after a tab return");
  await eventually(async () => !(await page.isDisabled("#apply")), "apply enabled");
  await page.click("#apply");
  const configure = await eventually(async () => (await callsOf(fake, "configure"))[0], "configured");
  assertEqual([configure.args.connection.model, configure.args.speed, configure.args.revision], ["gpt-other", "fast", "r2"], "the file's model and speed, with the read's revision");
}, { scenario: { responses: { ...toolResponses({ ...storedCodexSummary, revision: "r1" }), configure: { ok: { file: "/f" } } } } });

// The back end refuses a write over a file changed since the read: the page
// reads it again, keeps the user's edits on top, and the next press writes.
test("Claude Code: a refused write reads the file again under the user's edits; the next press writes", async ({ page, open, fake }) => {
  await open();
  await idle(page, "#codex-tab");
  await show(page, "#claude-tab");
  await page.fill("#key", TYPED);
  await fake.respond("inspect", { ok: { ...claudeSummary, model: "claude-newer", revision: "r2" } });
  await eventually(async () => !(await page.isDisabled("#apply")), "apply enabled");
  await page.click("#apply");
  await eventually(async () => (await page.textContent("#status .status-message")) === CHANGED, "the message shown");
  assertEqual([await page.inputValue("#key"), await page.inputValue("#model")], [TYPED, "claude-newer"], "the typed key over the new read");
  await eventually(async () => !(await page.isDisabled("#apply")), "apply enabled again");
  await page.click("#apply");
  await eventually(async () => (await callsOf(fake, "configure")).length === 2, "configured again");
  const sent = (await callsOf(fake, "configure")).map((call) => [call.args.revision, call.args.connection.apiKey, call.args.connection.model]);
  assertEqual(sent, [["r1", TYPED, "claude-x"], ["r2", TYPED, "claude-newer"]], "each write names the read it was made over");
}, { scenario: { responses: { ...toolResponses(claudeSummary), configure: [{ err: CHANGED }, { ok: { file: "/f" } }] } } });

// Files without an address or model: what the user typed is theirs, not
// what the files held, and stays when the files gain values of their own.
test("Claude desktop: typed address and model stay after the files gain their own", async ({ page, open, fake }) => {
  await open();
  await started(page);
  await show(page, "#claude-desktop-tab");
  await page.click(".desktop-more-toggle");
  await page.fill("#base-url", "https://typed.example");
  await page.keyboard.press("Escape");
  await page.fill("#model", "claude-typed");
  await page.keyboard.press("Escape");
  // Back once while the files are still empty, then after they gained values.
  await show(page, "#claude-tab");
  await show(page, "#claude-desktop-tab");
  await show(page, "#claude-tab");
  await fake.respond("claude_desktop_status", { ok: desktopStatus({ baseUrl: B, model: "claude-files", revision: "d2" }) });
  await show(page, "#claude-desktop-tab");
  assertEqual([await page.inputValue("#base-url"), await page.inputValue("#model")], ["https://typed.example", "claude-typed"], "the typed values");
}, {
  scenario: {
    responses: {
      claude_desktop_installation: installed,
      claude_desktop_status: { ok: desktopStatus({ revision: "d1" }) },
    },
  },
});

// A stored address off the built-in relays shows while the page already shows
// it and the file still holds it; once the file moved on, it is the file's
// turn, and the page shows the default in its place as for any such read.
test("Codex: an address off the built-in relays, just written, shows while the file holds it", async ({ page, open, fake }) => {
  const OWN = "https://own-relay.example/v1";
  await open();
  await idle(page, "#codex-tab");
  await page.click("#toggle-settings");
  await page.fill("#base-url", OWN);
  await page.keyboard.press("Escape");
  await page.fill("#key", TYPED);
  await fake.respond("inspect", { ok: { ...storedCodexSummary, baseUrl: OWN, revision: "r2" } });
  await eventually(async () => !(await page.isDisabled("#apply")), "apply enabled");
  await page.click("#apply");
  await eventually(() => page.locator("#done").isVisible(), "the success view");
  await page.click("#done");
  await idle(page, "#codex-tab");
  assertEqual(await page.inputValue("#base-url"), OWN, "the address just written");
  await show(page, "#claude-tab");
  await show(page, "#codex-tab");
  assertEqual(await page.inputValue("#base-url"), OWN, "still the file's after a tab return");
  await show(page, "#claude-tab");
  await fake.respond("inspect", { ok: { ...storedCodexSummary, baseUrl: "https://moved.example/v1", revision: "r3" } });
  await show(page, "#codex-tab");
  assertEqual(await page.inputValue("#base-url"), "https://r1.example/v1", "the file moved on: the default, not the old address");
}, { scenario: { responses: { ...toolResponses({ ...storedCodexSummary, revision: "r1" }), configure: { ok: { file: "/f" } } } } });
