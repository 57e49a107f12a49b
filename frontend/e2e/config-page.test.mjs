// The configuration page in the real window against the real back end.
import { assert, assertEqual, test } from "./harness.mjs";
import { readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { codexModelList, json, openToolPage, panelIdle } from "./lumivane.mjs";
import { answerDialog, waitForWindow } from "./native-dialogs.mjs";

const KEY = "sk-e2eTestKey0123456789";

async function fillKey(session) {
  const key = await session.waitFor("#key");
  await key.type(KEY);
}

async function apply(session) {
  const button = await session.waitFor("#apply", { timeout: 60000 });
  await button.click();
  return session.waitFor("#success", { enabled: false, timeout: 60000 });
}

test("Claude Code: fill the page, apply, settings.json on disk and the success view", async ({ launch, shot }) => {
  const user = { permissions: { allow: ["Bash(ls:*)"] }, env: { KEEP_ME: "1" }, theme: "dark" };
  const app = await launch({ files: { ".claude/settings.json": JSON.stringify(user, null, 2) + "\n" } });
  const { session } = app;
  const idle = (panel) => panelIdle(session, panel);
  // Tabs are disabled while the start applies a pending link: wait for the page to be idle.
  await idle("#codex-panel");
  await (await session.waitFor("#claude-tab")).click();
  await idle("#claude-panel");
  await fillKey(session);
  const success = await apply(session);
  assertEqual(await (await session.find("#success p")).text(), "Claude Code 配置已保存，新会话生效。", "success text");
  assertEqual(await session.execute("return document.activeElement.id;"), "success-title", "the heading has the focus");
  await shot(app, "claude-success");
  void success;

  const written = JSON.parse(app.read(".claude/settings.json"));
  assertEqual(written.permissions, user.permissions, "the user's settings kept");
  assertEqual(written.theme, "dark", "and their order of keys");
  assertEqual(Object.keys(written), ["permissions", "env", "theme"], "key order");
  assertEqual(written.env.KEEP_ME, "1", "other env entries kept");
  assertEqual(written.env.ANTHROPIC_BASE_URL, app.relay.origins[0], "address written");
  assertEqual(written.env.ANTHROPIC_AUTH_TOKEN, KEY, "key written");
});

const USER_TOML = [
  "# my settings\r\n",
  'approval_policy = "never" # keep this\r\n',
  "\r\n",
  "[mcp_servers.docs]\r\n",
  'command = "npx" # keep\r\n',
  'args = ["-y", "docs"]\r\n',
  "\r\n",
  "[profiles.fast]\r\n",
  'model = "o4-mini"\r\n',
].join("");

test("Codex: fill the page, watch the preview, apply; config.toml holds what the preview showed and keeps the user's bytes", async ({ launch, shot }) => {
  const models = codexModelList("gpt-6-astra");
  const app = await launch({ files: { ".codex/config.toml": USER_TOML }, relayRoutes: { "/v1/models": json(models) } });
  const { session } = app;
  await session.waitFor("#codex-tab");
  await fillKey(session);
  await (await session.waitFor("#toggle-settings")).click();
  const code = await session.waitFor("#preview-code", { enabled: false });
  const [first, second] = app.relay.origins.map((origin) => `${origin}/v1`);
  await session.until(async () => (await code.text()).includes(first), "the preview shows the default relay");

  // A new address: the preview follows it.
  const address = await session.waitFor("#base-url");
  await address.clear();
  await address.type(second);
  await session.until(async () => (await code.text()).includes(second), "the preview follows the address");
  const preview = await session.until(async () => {
    const text = await code.text();
    const pending = await (await session.find("#preview")).attribute("aria-busy");
    return pending === "false" && text.includes(second) ? text : null;
  }, "the preview settled");
  assert(!preview.includes(KEY), "the key is never shown in the preview");
  await shot(app, "codex-preview");

  await apply(session);
  assertEqual(await (await session.find("#success p")).text(), "Codex CLI 配置已保存，新会话生效。", "success text");
  const written = app.read(".codex/config.toml");
  assert(written.includes(KEY), "the key is written");
  // Every line the preview showed was written (the key masked there)...
  for (const line of preview.split("\n").filter(Boolean)) {
    assert(written.includes(line.replace("（已隐藏）", KEY)), `previewed line written: ${line}`);
  }
  // ...and outside the plan's keys the file is the user's, byte for byte.
  const [root, ...tables] = written.split(/(?=^\[)/m);
  const planKeys = ["model_provider", "model", "model_reasoning_effort", "service_tier", "model_catalog_json"];
  const userRoot = root.split(/(?<=\r\n)/).filter((line) => !planKeys.some((key) => line.startsWith(`${key} = `))).join("");
  const userTables = tables.filter((table) => !table.startsWith("[model_providers.custom]")).join("");
  assertEqual(userRoot + userTables, USER_TOML + "\r\n", "the user's bytes (the new table comes after a blank line)");
  assert(written.includes(`base_url = "${second}"`), "the chosen address written");
});

test("the address picker shows the latencies of the relay origins", async ({ launch, shot }) => {
  const app = await launch({ relayRoutes: { "https3:/api/status": json({ error: "down" }, 503) } });
  const { session } = app;
  await session.waitFor("#key");
  await (await session.waitFor("#toggle-settings")).click();
  await (await session.waitFor("#base-url-toggle")).click();
  const details = await session.until(async () => {
    const texts = await session.execute("return [...document.querySelectorAll('.picker-option-detail')].map((n) => n.textContent);");
    return texts.length === 3 && !texts.includes("测速中…") ? texts : null;
  }, "latencies measured");
  const [first, second, third] = app.relay.origins.map((origin) => `${origin}/v1`);
  const labels = await session.execute("return [...document.querySelectorAll('.picker-option')].map((n) => n.getAttribute('aria-label'));");
  assertEqual(labels, [first, second, third], "ranked: the maker's relay first, the unreachable one last");
  assert(/^\d+ ms$/.test(details[0]) && /^\d+ ms$/.test(details[1]), `reachable origins show ms: ${details}`);
  assertEqual(details[2], "不可达", "the failing origin is unreachable");
  await shot(app, "address-picker");
});

test("Codex switches: after an apply, Fast and HTTP are written in place and the user's lines stay", async ({ launch }) => {
  const app = await launch({ files: { ".codex/config.toml": USER_TOML }, relayRoutes: { "/v1/models": json(codexModelList("gpt-6-astra")) } });
  const { session } = app;
  await session.waitFor("#codex-tab");
  await fillKey(session);
  await apply(session);
  await (await session.waitFor("#done")).click();
  const configured = app.read(".codex/config.toml");

  // The radios are drawn as segments: wait until one is enabled, press its label.
  const pressSecond = async (group, value) => {
    const enabled = `return !document.querySelector('#${group} input[value="${value}"]').disabled;`;
    await session.until(async () => (await session.execute(enabled)) || null, `${group} ${value} enabled`);
    await (await session.waitFor(`#${group} label:nth-of-type(2)`)).click();
  };
  await pressSecond("speed", "fast");
  const fast = await session.until(() => {
    const text = app.read(".codex/config.toml");
    return text.includes('service_tier = "fast"') ? text : null;
  }, "Fast written");
  assert(/\[features\][^[]*fast_mode = true/.test(fast), "the fast mode feature is on");
  await pressSecond("transport-protocol", "http");
  const http = await session.until(() => {
    const text = app.read(".codex/config.toml");
    return text.includes("supports_websockets = false") ? text : null;
  }, "HTTP written");
  assert(http.includes(KEY), "the key stays");
  for (const line of USER_TOML.split(/(?<=\r\n)/).filter((line) => line !== "\r\n")) {
    assert(http.includes(line), `the user's line stays: ${JSON.stringify(line)}`);
  }
  assertEqual(configured.includes('service_tier = "fast"'), false, "the apply itself did not turn Fast on");
});

test("Codex file: another config.toml chosen in the native chooser becomes the page's file", async ({ launch }) => {
  const app = await launch({
    files: { ".codex/config.toml": 'model = "home"\n', "work/config.toml": 'model = "chosen"\n', "work/next.config.toml": "" },
  });
  const { session } = app;
  await (await session.waitFor("#toggle-settings")).click();
  await (await session.waitFor("#choose")).click();
  // The chooser has the system's open-dialog title. Its location field drops
  // keys typed while it opens: pause after each step.
  const pause = () => new Promise((resolve) => setTimeout(resolve, 700));
  await waitForWindow("打开");
  await pause();
  await answerDialog("打开", { keys: ["ctrl+l"] });
  await pause();
  await answerDialog("打开", { text: join(app.home, "work/config.toml") });
  await pause();
  await answerDialog("打开", { keys: ["Return"] });
  const target = await session.waitFor("#target", { enabled: false });
  await session.until(async () => (await target.attribute("value")).endsWith("/work/config.toml") || null, "the chosen file shown");
  assertEqual(app.read("work/config.toml"), 'model = "chosen"\n', "choosing writes nothing");

  // The chooser opens again in the chosen file's folder: a bare name is taken from there.
  await (await session.waitFor("#choose")).click();
  await waitForWindow("打开");
  await pause();
  await answerDialog("打开", { keys: ["ctrl+l"] });
  await pause();
  await answerDialog("打开", { text: "next.config.toml" });
  await pause();
  await answerDialog("打开", { keys: ["Return"] });
  await session.until(async () => (await target.attribute("value")).endsWith("/work/next.config.toml") || null, "the file named in that folder shown");
});

test("Claude Code: a stored key with another address asks for the key in sight, with the focus, and writes nothing", async ({ launch, relay, shot }) => {
  const [own, other] = relay.origins;
  const stored = JSON.stringify({ env: { ANTHROPIC_BASE_URL: own, ANTHROPIC_AUTH_TOKEN: KEY } }, null, 2) + "\n";
  const app = await launch({ files: { ".claude/settings.json": stored } });
  const { session } = app;
  const idle = (panel) => panelIdle(session, panel);
  await idle("#codex-panel");
  await (await session.waitFor("#claude-tab")).click();
  await idle("#claude-panel");
  const key = await session.waitFor("#key");
  await session.until(async () => (await key.property("value")) === KEY, "the stored key shown");
  await (await session.waitFor("#toggle-settings")).click();
  // The field's own clear button empties it through the page.
  await (await session.waitFor("#clear-base-url")).click();
  const address = await session.waitFor("#base-url");
  await address.type(other);
  await session.until(async () => (await address.property("value")) === other, "the new address typed");
  const applyButton = await session.waitFor("#apply", { timeout: 60000 });
  const keyInView = `const view = document.querySelector(".content").getBoundingClientRect();
    return ["label[for=key]", "#key", "#key-help"].every((s) => {
      const box = document.querySelector(s).getBoundingClientRect();
      return box.top >= view.top && box.bottom <= view.bottom;
    });`;
  await session.execute("const c = document.querySelector('.content'); c.scrollTop = c.scrollHeight;");
  assertEqual(await session.execute(keyInView), false, "the key field starts out of sight");
  await applyButton.click();
  const help = () => session.execute("return document.querySelector('#key-help').textContent;");
  await session.until(async () => (await help()) === "请输入此地址对应的密钥。", "the answer under the key field", 20000);
  await session.until(async () => (await session.execute("return document.activeElement.id;")) === "key", "the key field has the focus");
  assertEqual(await session.execute(keyInView), true, "label, field and answer in view");
  await shot(app, "claude-key-for-this-address");
  assertEqual(app.read(".claude/settings.json"), stored, "nothing written");
});

test("Codex: the stored key shown with another address is refused and nothing is written; the same key typed again writes the new address", async ({ launch, relay }) => {
  const [own, other] = relay.origins.map((origin) => `${origin}/v1`);
  const stored = ['model_provider = "custom"', 'model = "gpt-6-astra"', "", "[model_providers.custom]", 'name = "custom"', `base_url = "${own}"`, `experimental_bearer_token = "${KEY}"`, ""].join("\n");
  const app = await launch({ files: { ".codex/config.toml": stored }, relayRoutes: { "/v1/models": json(codexModelList("gpt-6-astra")) } });
  const { session } = app;
  const key = await session.waitFor("#key");
  await session.until(async () => (await key.property("value")) === KEY, "the stored key shown");
  await (await session.waitFor("#toggle-settings")).click();
  const address = await session.waitFor("#base-url");
  await address.clear();
  await address.type(other);
  await (await session.waitFor("#apply", { timeout: 60000 })).click();
  const help = () => session.execute("return document.querySelector('#key-help').textContent;");
  await session.until(async () => (await help()) === "请输入此地址对应的密钥。", "the answer under the key field", 20000);
  assertEqual(app.read(".codex/config.toml"), stored, "nothing written");

  await (await session.waitFor("#clear-key")).click();
  await key.type(KEY);
  await apply(session);
  const written = app.read(".codex/config.toml");
  assert(written.includes(`base_url = "${other}"`), "the new address written");
  assert(written.includes(`experimental_bearer_token = "${KEY}"`), "with the key typed again");
});

// A key for the old address beside the one written would go to the new
// address too: a write of the connection leaves only its own; the backup
// keeps the file as it was.
test("Claude Code: a write of the connection removes ANTHROPIC_API_KEY; the backup keeps it", async ({ launch, relay }) => {
  const [own, other] = relay.origins;
  const OLD_KEY = "sk-e2eApiKeyOfOldAddress012";
  const before = JSON.stringify({ env: { ANTHROPIC_BASE_URL: own, ANTHROPIC_API_KEY: OLD_KEY, KEEP_ME: "1" } }, null, 2) + "\n";
  const app = await launch({ files: { ".claude/settings.json": before } });
  const { session } = app;
  await openToolPage(session, "claude");
  assertEqual(await (await session.waitFor("#key")).property("value"), "", "no token: the key field is empty");
  await (await session.waitFor("#toggle-settings")).click();
  await (await session.waitFor("#clear-base-url")).click();
  await (await session.waitFor("#base-url")).type(other);
  await fillKey(session);
  await apply(session);

  const { env } = JSON.parse(app.read(".claude/settings.json"));
  assertEqual([env.ANTHROPIC_BASE_URL, env.ANTHROPIC_AUTH_TOKEN, env.KEEP_ME], [other, KEY, "1"], "the new connection, the user's own key kept");
  assert(!("ANTHROPIC_API_KEY" in env), `the old address's key is gone: ${JSON.stringify(Object.keys(env))}`);
  const folder = join(app.home, ".local/share/Lumivane/claude-backups");
  const kept = readdirSync(folder).map((id) => readFileSync(join(folder, id, "settings.json"), "utf8"));
  assertEqual(kept, [before], "the backup keeps the file as it was");
});
