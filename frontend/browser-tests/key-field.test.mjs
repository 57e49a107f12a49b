// The stored key and the address on the three configuration pages: what the
// user did to the key field decides what apply sends, not the field's text.
import { assertEqual, eventually, test } from "./harness.mjs";
import { storedCodexSummary } from "./page-helpers.mjs";

const STORED = storedCodexSummary.apiKey;
const [OWN, OTHER, THIRD] = ["https://r1.example", "https://r2.example", "https://r3.example"];
const WRITTEN = { ok: { file: "/f", backupId: "b" } };
const toolScenario = (summary, refusal) => ({
  responses: {
    inspect: { ok: summary },
    check: { ok: { installations: [{ id: "cli", kind: "cli", runtimeVersion: "0.150.0" }], needsSelection: false, offline: false, modelClientVersion: "0.150.0", template: { version: "3", digest: "d1" } } },
    preview: { ok: 'model = "m"' },
    configure: [{ err: refusal }, WRITTEN, { err: refusal }, WRITTEN],
  },
});
const desktopStatus = (baseUrl) => ({ hasKey: true, apiKey: STORED, baseUrl, model: "claude-opus-4-1", models: ["claude-opus-4-1"] });
const desktopRefusal = { err: "请输入此地址对应的密钥。" };

const toolPage = (tab, summary, refusal) => ({
  tab,
  away: tab === "#codex-tab" ? "#claude-tab" : "#codex-tab",
  command: "configure",
  refusalAt: "#key-help",
  settings: "#toggle-settings",
  // The summary read after a write names the address just written.
  beforeWrite: (fake, address) => fake.respond("inspect", { ok: { ...summary, baseUrl: address } }),
  afterWrite: async (page) => {
    await eventually(() => page.locator("#done").isVisible(), "the success view");
    await page.click("#done");
  },
  refusal,
  scenario: toolScenario(summary, refusal),
});
const claudeSummary = { ...storedCodexSummary, file: "/h/.claude/settings.json", baseUrl: OWN, model: "claude-x" };

for (const { name, address, tab, away, command, refusal, refusalAt, settings, beforeWrite, afterWrite, scenario } of [
  { name: "Codex", address: (origin) => `${origin}/v1`, ...toolPage("#codex-tab", storedCodexSummary, "API 地址已更改或没有可复用密钥，请填写对应密钥。") },
  { name: "Claude Code", address: (origin) => origin, ...toolPage("#claude-tab", claudeSummary, "请输入此地址对应的密钥。") },
  {
    name: "Claude desktop",
    address: (origin) => origin,
    tab: "#claude-desktop-tab",
    // The ChatGPT page shows its install card here: no key field to wait for.
    away: "#claude-tab",
    command: "configure_claude_desktop",
    refusal: desktopRefusal.err,
    refusalAt: "#status .status-message",
    settings: ".desktop-more-toggle",
    // The configure answer itself names the address just written.
    beforeWrite: () => undefined,
    afterWrite: (page) => eventually(() => page.locator("#status.success").isVisible(), "saved"),
    scenario: {
      responses: {
        claude_desktop_installation: { ok: { installed: true, platform: "linux", runtimeMissing: false } },
        claude_desktop_status: { ok: desktopStatus(OWN) },
        configure_claude_desktop: [desktopRefusal, { ok: desktopStatus(OTHER) }, desktopRefusal, { ok: desktopStatus(OTHER) }],
      },
    },
  },
]) {
  test(`${name}: the stored key goes only to its own address until the user types it again, then to the new one`, async ({ page, open, fake }) => {
    const show = async (which) => {
      await page.click(which);
      await eventually(async () => !(await page.isDisabled(which)) && !(await page.isDisabled("#key")), `${which} idle`);
    };
    const setAddress = async (origin) => {
      await page.fill("#base-url", address(origin));
      await page.keyboard.press("Escape");
    };
    // Presses 一键配置 and answers the key and address it sent.
    const apply = async () => {
      const count = (await fake.calls()).filter((call) => call.cmd === command).length;
      await eventually(async () => !(await page.isDisabled("#apply")), "apply enabled");
      await page.click("#apply");
      const sent = await eventually(async () => (await fake.calls()).filter((call) => call.cmd === command)[count], "configure called");
      return [sent.args.connection.apiKey, sent.args.connection.baseUrl];
    };
    const refused = () => eventually(async () => (await page.textContent(refusalAt)) === refusal, "the key-field refusal");

    await open();
    await eventually(async () => !(await page.isDisabled("#codex-tab")), "the first page started");
    await show(tab);
    await eventually(async () => (await page.inputValue("#key")) === STORED, "the stored key shown");
    await page.click(settings);

    await setAddress(OTHER);
    assertEqual(await apply(), ["", address(OTHER)], "an untouched stored key is left to the back end for another address");
    await refused();

    // The same text, typed by the user: it is theirs now, also after a tab change.
    await page.fill("#key", STORED);
    await show(away);
    await show(tab);
    assertEqual([await page.inputValue("#key"), await page.inputValue("#base-url")], [STORED, address(OTHER)], "the draft came back");
    await beforeWrite(fake, address(OTHER));
    assertEqual(await apply(), [STORED, address(OTHER)], "the typed key goes to the new address");
    await afterWrite(page);
    await eventually(async () => (await page.inputValue("#key")) === STORED, "the stored key laid on the field again");

    // Laid by the program again, the key is the stored one: for its own address only.
    await setAddress(THIRD);
    assertEqual(await apply(), ["", address(THIRD)], "untouched again: kept back from a third address");
    await refused();
    await setAddress(OTHER);
    // Untouched, the key is left to the back end on every page: it takes the
    // key the file holds at the moment of the write, for its own address only.
    assertEqual(await apply(), ["", address(OTHER)], "untouched at its own address: the file's key, taken by the back end");
  }, { scenario });
}

// Claude Code keeps a key whose address is missing or refused: the page shows
// the default address, and the key belongs to no address at all.
test("Claude Code: a stored key without a usable stored address goes nowhere by itself", async ({ page, open, fake }) => {
  await open();
  await eventually(async () => !(await page.isDisabled("#claude-tab")), "the first page started");
  await page.click("#claude-tab");
  await eventually(async () => (await page.inputValue("#key")) === STORED, "the stored key shown");
  await page.click("#toggle-settings");
  await eventually(async () => (await page.textContent("#models-help"))?.includes("刷新"), "the list waits for 刷新");
  await eventually(async () => !(await page.isDisabled("#apply")), "apply enabled");
  await page.click("#apply");
  const sent = await eventually(async () => (await fake.calls()).find((call) => call.cmd === "configure"), "configure called");
  assertEqual(sent.args.connection.apiKey, "", "the untouched key is left to the back end");
  assertEqual((await fake.calls()).filter((call) => call.cmd === "models"), [], "no model list asked with the stored key");
}, { scenario: toolScenario({ ...claudeSummary, baseUrl: null }, "请输入此地址对应的密钥。") });

// A tab left and opened again: the file may have changed meanwhile. Until the
// fresh summary answers, the draft's untouched key goes nowhere but the address
// it belongs to; then it is the file's key that shows.
for (const { name, tab, away, summary, address, refusal } of [
  { name: "Codex", tab: "#codex-tab", away: "#claude-tab", summary: storedCodexSummary, address: (origin) => `${origin}/v1`, refusal: "API 地址已更改或没有可复用密钥，请填写对应密钥。" },
  { name: "Claude Code", tab: "#claude-tab", away: "#codex-tab", summary: claudeSummary, address: (origin) => origin, refusal: "请输入此地址对应的密钥。" },
]) {
  test(`${name}: a draft's untouched key is held to its own address while inspect fails or answers late`, async ({ page, open, fake }) => {
    const FRESH = "sk-fresh-key-9876543210";
    const stray = async () => (await fake.calls()).filter((call) => (call.cmd === "models" || call.cmd === "configure") && (call.args.apiKey ?? call.args.connection?.apiKey) === STORED && (call.args.baseUrl ?? call.args.connection?.baseUrl) !== summary.baseUrl);
    const keyEnabled = (which) => eventually(async () => !(await page.isDisabled(which)) && !(await page.isDisabled("#key")), `${which} idle`);
    await open();
    await keyEnabled("#codex-tab");
    await page.click(tab);
    await eventually(async () => (await page.inputValue("#key")) === STORED, "the stored key shown");
    await page.click("#toggle-settings");
    await page.fill("#base-url", address(OTHER));
    await page.keyboard.press("Escape");
    await page.click(away);
    await keyEnabled(away);

    // inspect fails: the page keeps its draft, and apply holds the key back.
    await fake.respond("inspect", { err: "读取失败" });
    await page.click(tab);
    await keyEnabled(tab);
    assertEqual([await page.inputValue("#key"), await page.inputValue("#base-url")], [STORED, address(OTHER)], "the draft came back");
    await eventually(async () => !(await page.isDisabled("#apply")), "apply enabled");
    await page.click("#apply");
    await eventually(async () => (await page.textContent("#key-help")) === refusal, "the key-field refusal");
    const configured = (await fake.calls()).filter((call) => call.cmd === "configure");
    assertEqual(configured.map((call) => call.args.connection.apiKey), [""], "the untouched key was held back");

    // inspect answers late, with a new key for the new address.
    await page.click(away);
    await keyEnabled(away);
    await fake.hold("inspect");
    await page.click(tab);
    await eventually(async () => (await fake.pending()).includes("inspect"), "inspect asked");
    await page.waitForTimeout(800);
    await fake.release("inspect", { ok: { ...summary, apiKey: FRESH, baseUrl: address(OTHER) } });
    await keyEnabled(tab);
    assertEqual(await page.inputValue("#key"), FRESH, "the key the file holds now");
    await eventually(async () => (await fake.calls()).some((call) => call.cmd === "models" && call.args.apiKey === "" && call.args.baseUrl === address(OTHER)), "the list asked for the file's key");
    assertEqual(await stray(), [], "the old key never left for the new address");
  }, { scenario: { responses: { ...toolScenario(summary, refusal).responses, models: { ok: ["m"] } } } });
}
