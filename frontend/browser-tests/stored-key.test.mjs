// The page never sends a key the user did not type: a stored key is the back
// end's to send, to the address it is stored with. Whatever the page's holds
// and permissions say, no request carries the text of a stored key.
import { assert, assertEqual, eventually, test } from "./harness.mjs";
import { matchingCodexCheck, storedCodexSummary } from "./page-helpers.mjs";

const K1 = storedCodexSummary.apiKey;
const K2 = "sk-other-program-key-4242";
const INSTALLED = { ok: { installed: true, platform: "linux", runtimeMissing: false } };
const check = { ok: { ...matchingCodexCheck, modelClientVersion: "0.150.0" } };
const claudeSummary = { ...storedCodexSummary, file: "/h/.claude/settings.json", baseUrl: "https://r1.example", model: "claude-x" };
const desktopStatus = (fields = {}) => ({ hasKey: true, apiKey: K1, baseUrl: "https://r1.example", model: "claude-opus-4-1", models: ["claude-opus-4-1"], revision: "d1", ...fields });

// Every string anywhere in a call's arguments.
const textsOf = (value) =>
  typeof value === "string" ? [value] : value && typeof value === "object" ? Object.values(value).flatMap(textsOf) : [];
const modelCalls = async (fake) => (await fake.calls()).filter((call) => call.cmd === "models");
const idle = (page, which) => eventually(async () => !(await page.isDisabled(which)) && !(await page.isDisabled("#key")), `${which} idle`);

async function openTab(page, open, tab) {
  await open();
  await eventually(async () => !(await page.isDisabled("#codex-tab")), "the first page started");
  if (tab !== "#codex-tab") {
    await page.click(tab);
    await eventually(async () => !(await page.isDisabled("#key")) && (await page.inputValue("#key")) === K1, "the stored key shown");
  }
}

async function refreshFor(page, address) {
  await page.fill("#base-url", address);
  await page.keyboard.press("Escape");
  await eventually(async () => !(await page.isDisabled("#refresh-models")), "刷新 enabled");
  await page.click("#refresh-models");
}

for (const { name, tab, scenario, act, asked } of [
  {
    // 刷新's permission outlived the read it was pressed for: a switch laid
    // another program's key beside the built-in address.
    name: "Codex: 刷新, then another program writes its own address and key, then Fast",
    tab: "#codex-tab",
    scenario: { inspect: { ok: { ...storedCodexSummary, revision: "r1" } }, check, preview: { ok: 'model = "m"' }, models: { ok: ["m"] } },
    act: async (page, fake) => {
      await page.click("#toggle-settings");
      await eventually(async () => !(await page.isDisabled("#refresh-models")), "刷新 enabled");
      await page.click("#refresh-models");
      await eventually(async () => (await modelCalls(fake)).length >= 1, "刷新 asked");
      await fake.respond("inspect", { ok: { ...storedCodexSummary, baseUrl: "https://c.example/v1", apiKey: K2, revision: "r2" } });
      await page.click("#speed input[value=fast]");
      await eventually(async () => (await fake.names()).includes("switch_speed"), "switched");
      await idle(page, "#codex-tab");
      assertEqual(await page.inputValue("#key"), K2, "the other program's key shows");
      await page.waitForTimeout(600);
    },
    asked: 1,
  },
  {
    name: "Claude Code: the address edited, then 刷新",
    tab: "#claude-tab",
    scenario: { inspect: { ok: claudeSummary }, check, preview: { ok: "{}" }, models: { ok: ["m"] } },
    act: async (page, fake) => {
      await page.click("#toggle-settings");
      await refreshFor(page, "https://elsewhere.example");
      await eventually(async () => (await modelCalls(fake)).some((call) => call.args.baseUrl === "https://elsewhere.example"), "刷新 asked");
    },
    asked: 1,
  },
  {
    name: "Claude desktop: the list for the stored address, then the address edited and 刷新",
    tab: "#claude-desktop-tab",
    scenario: { claude_desktop_installation: INSTALLED, claude_desktop_status: { ok: desktopStatus() }, models: { ok: ["claude-sonnet-4-6"] } },
    act: async (page, fake) => {
      await page.click(".desktop-more-toggle");
      await eventually(async () => (await modelCalls(fake)).length === 1, "the list for the stored address");
      await refreshFor(page, "https://elsewhere.example");
      await eventually(async () => (await modelCalls(fake)).length === 2, "刷新 asked");
    },
    asked: 2,
  },
  {
    name: "Claude desktop: apply fetches the list it lacks",
    tab: "#claude-desktop-tab",
    scenario: {
      claude_desktop_installation: INSTALLED,
      claude_desktop_status: { ok: desktopStatus({ models: [], model: null }) },
      models: { ok: ["claude-sonnet-4-6"] },
      configure_claude_desktop: { ok: desktopStatus({ model: "claude-sonnet-4-6", revision: "d2" }) },
    },
    act: async (page, fake) => {
      await eventually(async () => !(await page.isDisabled("#apply")), "apply enabled");
      await page.click("#apply");
      await eventually(async () => (await fake.names()).includes("configure_claude_desktop"), "configured");
    },
    asked: 1,
  },
]) {
  test(`stored key: ${name}: no request carries a key the user did not type`, async ({ page, open, fake }) => {
    await openTab(page, open, tab);
    if (tab === "#codex-tab") await idle(page, tab);
    await act(page, fake);
    const asks = await modelCalls(fake);
    assert(asks.length >= asked, `the model list was asked ${asked} time(s) at least, got ${asks.length}`);
    if (tab === "#claude-desktop-tab") assert(asks.every((call) => call.args.desktop === true), "the desktop's lists name the desktop profile");
    const carrying = (await fake.calls()).filter((call) => textsOf(call.args).some((text) => text === K1 || text === K2));
    assertEqual(carrying.map((call) => call.cmd), [], "requests that carried a stored key");
  }, { scenario: { responses: scenario } });
}
