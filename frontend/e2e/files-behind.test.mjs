// Another program changes the files while the page is open, and the user
// leaves the window and comes back: in the real window against the real back
// end, the relay sees a stored key only at the address it is stored with, and
// a return to the window shows what the files hold now.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { assertEqual, test } from "./harness.mjs";
import { codexModelList, json, openToolPage, panelIdle } from "./lumivane.mjs";
import { otherWindow } from "./native-dialogs.mjs";

const [K1, K2, TYPED] = ["sk-e2eStoredKey0123456789", "sk-e2eOtherProgram987654", "sk-e2eTypedKey5555555555"];
const ASK_FOR_REFRESH = "点击刷新可获取新地址的模型列表。";
const KEY_FOR_ADDRESS = "请输入此地址对应的密钥。";

const codexToml = (address, key, model = "gpt-6-astra") =>
  ['model_provider = "custom"', `model = "${model}"`, "", "[model_providers.custom]", 'name = "custom"', `base_url = "${address}"`, `experimental_bearer_token = "${key}"`, ""].join("\n");
const value = async (session, selector) => (await session.waitFor(selector)).property("value");
const helpText = (session) => session.execute("return document.getElementById('models-help')?.textContent ?? '';");
const carrying = (relay, key, from = 0) => relay.requests().slice(from).filter((request) => JSON.stringify(request.headers).includes(key));

test("Codex: 刷新, then another program writes its own address and key, then Fast: that key reaches no relay", async ({ launch, relay }) => {
  const own = `${relay.origins[0]}/v1`;
  const app = await launch({ files: { ".codex/config.toml": codexToml(own, K1) }, relayRoutes: { "/v1/models": json(codexModelList("gpt-6-astra")) } });
  const { session } = app;
  await panelIdle(session, "#codex-panel");
  await (await session.waitFor("#toggle-settings")).click();
  await session.until(async () => carrying(relay, K1).some((request) => request.path.startsWith("/v1/models")), "the stored key's list, at its own address", 10000);
  await session.until(async () => !(await (await session.find("#refresh-models")).attribute("disabled")) || null, "刷新 enabled");
  await (await session.find("#refresh-models")).click();
  await session.until(async () => (await helpText(session)) === "", "刷新 answered");

  writeFileSync(join(app.codexHome, "config.toml"), codexToml("https://relay.other-program.example/v1", K2));
  const fast = 'return !document.querySelector(\'#speed input[value="fast"]\').disabled;';
  await session.until(async () => (await session.execute(fast)) || null, "Fast enabled");
  await (await session.waitFor("#speed label:nth-of-type(2)")).click();
  await session.until(() => (app.read(".codex/config.toml").includes('service_tier = "fast"') ? true : null), "Fast written");
  await panelIdle(session, "#codex-panel");
  assertEqual([await value(session, "#key"), await value(session, "#base-url")], [K2, own], "the other program's key beside the default address");
  await session.until(async () => (await helpText(session)) === ASK_FOR_REFRESH, "the list waits for 刷新");

  // Asked for now, the list gets the back end's answer: that key is not for this address.
  await (await session.find("#refresh-models")).click();
  await session.until(async () => (await helpText(session)) === KEY_FOR_ADDRESS, "the key asked for", 10000);
  assertEqual(carrying(relay, K2).map((request) => request.path), [], "requests that carried the other program's key");
});

// The stored key belongs to its address: 刷新 for another one leaves the key
// to the back end, which asks for the address's own instead of sending it.
test("Claude Code: the address edited, then 刷新: the stored key is not sent there, the key is asked for", async ({ launch, relay }) => {
  const [own, other] = relay.origins;
  const settings = JSON.stringify({ env: { ANTHROPIC_BASE_URL: own, ANTHROPIC_AUTH_TOKEN: K1 } }, null, 2) + "\n";
  const app = await launch({ files: { ".claude/settings.json": settings }, relayRoutes: { "/v1/models": json({ data: [{ id: "claude-opus-4-1" }] }) } });
  const { session } = app;
  await openToolPage(session, "claude");
  await (await session.waitFor("#toggle-settings")).click();
  await (await session.waitFor("#clear-base-url")).click();
  const mark = relay.requests().length;
  await (await session.waitFor("#base-url")).type(other);
  await session.until(async () => (await helpText(session)) === ASK_FOR_REFRESH, "the list waits for 刷新");
  await (await session.find("#refresh-models")).click();
  await session.until(async () => (await helpText(session)) === KEY_FOR_ADDRESS, "the key asked for", 10000);
  assertEqual(carrying(relay, K1, mark).map((request) => request.path), [], "requests that carried the stored key since the address changed");
});

const claudeJson = (address, key, model) =>
  JSON.stringify({ env: { ANTHROPIC_BASE_URL: address, ANTHROPIC_AUTH_TOKEN: key, ANTHROPIC_MODEL: model } }, null, 2) + "\n";

for (const { name, tab, file, content } of [
  { name: "Codex", tab: "codex", file: ".codex/config.toml", content: (relay, model) => codexToml(`${relay.origins[0]}/v1`, K1, model) },
  { name: "Claude Code", tab: "claude", file: ".claude/settings.json", content: (relay, model) => claudeJson(relay.origins[0], K1, model) },
]) {
  test(`${name}: another program changes the model while the user is in another window; back, the page shows it under the typed key`, async ({ launch, relay }) => {
    const app = await launch({ files: { [file]: content(relay, "model-before") } });
    const { session } = app;
    await openToolPage(session, tab);
    await (await session.waitFor("#toggle-settings")).click();
    await session.until(async () => (await value(session, "#model")) === "model-before", "the file's model");
    await (await session.waitFor("#clear-key")).click();
    await (await session.waitFor("#key")).type(TYPED);
    const elsewhere = await otherWindow();
    try {
      await elsewhere.leave();
      writeFileSync(join(app.home, file), content(relay, "model-after"));
      await session.execute("window.__busySpells = 0; new MutationObserver(() => { if (document.querySelector('.page[data-busy]')) window.__busySpells += 1; }).observe(document.body, { subtree: true, attributes: true, attributeFilter: ['data-busy'] });");
      await elsewhere.comeBack();
      await session.until(async () => (await value(session, "#model")) === "model-after", "the model the file holds now", 10000);
      assertEqual(await value(session, "#key"), TYPED, "the typed key stays");
      assertEqual(await session.execute("return document.activeElement.id;"), "key", "the focus stays");
      assertEqual(await session.execute("return window.__busySpells;"), 0, "no busy spell");
    } finally {
      elsewhere.close();
    }
  });
}
