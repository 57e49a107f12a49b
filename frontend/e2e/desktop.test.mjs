// The Claude desktop page in the real window against the real back end: a
// LOCALAPPDATA-style tree with the desktop app, the loopback relay's model
// list, one-click configure, and the four files on disk.
import { mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { assertEqual, test } from "./harness.mjs";
import { desktopTree, json, openDesktopTab } from "./lumivane.mjs";
import { otherWindow } from "./native-dialogs.mjs";

const KEY = "sk-e2eDesktopKey0123456789";

test("Claude desktop: the page finds the app, configures it with one click, and the four files hold the change", async ({ launch, shot }) => {
  const { local, main } = desktopTree();
  try {
    const models = { data: [{ id: "gpt-5" }, { id: "claude-opus-4-1" }, { id: "claude-sonnet-4-6" }, { id: "claude-sonnet-4-5" }] };
    const app = await launch({ env: { LOCALAPPDATA: local }, relayRoutes: { "/v1/models": json(models) } });
    const { session } = app;
    await openDesktopTab(session);
    const key = await session.waitFor("#key", { timeout: 20000 });
    await key.type(KEY);
    await (await session.waitFor(".desktop-more-toggle")).click();
    // The relay's list arrives 350 ms after the key: filtered, the newest Sonnet chosen.
    await session.until(async () => (await (await session.find("#model")).property("value")) === "claude-sonnet-4-6", "the default model");
    await (await session.waitFor("#apply")).click();
    await session.until(async () => {
      const status = await session.findAll("#status.success");
      return status.length === 1 && (await status[0].text()) === "桌面配置已保存，重新打开 Claude 后生效。";
    }, "the success text", 20000);
    await shot(app, "desktop-configured");

    const library = join(local, "Claude-3p", "configLibrary");
    const index = JSON.parse(readFileSync(join(library, "_meta.json"), "utf8"));
    const entry = index.entries.find((item) => item.id === index.appliedId);
    assertEqual(entry?.name, "Lumivane", "the program's entry is applied");
    assertEqual(readdirSync(library).sort(), ["_meta.json", `${index.appliedId}.json`].sort(), "one profile beside the index");
    const profile = JSON.parse(readFileSync(join(library, `${index.appliedId}.json`), "utf8"));
    assertEqual(profile.inferenceProvider, "gateway", "gateway profile");
    assertEqual(profile.inferenceGatewayBaseUrl, app.relay.origins[0], "the relay's address");
    assertEqual(profile.inferenceGatewayApiKey, KEY, "the key");
    assertEqual(profile.inferenceModels.map((model) => model.name), ["claude-opus-4-1", "claude-sonnet-4-6", "claude-sonnet-4-5"], "the models, sorted");
    assertEqual([profile.modelDiscoveryEnabled, profile.modelPrefer1mContext, profile.builtinBrowserDefaultDomainPolicy], [true, true, "block"], "the options");
    const third = JSON.parse(readFileSync(join(local, "Claude-3p", "claude_desktop_config.json"), "utf8"));
    assertEqual(third, { deploymentMode: "3p" }, "the 3p configuration");
    const written = JSON.parse(readFileSync(join(local, "Claude", "claude_desktop_config.json"), "utf8"));
    assertEqual(written, { ...main, deploymentMode: "3p" }, "the main configuration keeps the user's keys in place");
  } finally {
    rmSync(local, { recursive: true, force: true });
  }
});

// The profile's file name, as the program names it.
const ENTRY_ID = readFileSync(new URL("../../src/claude/desktop_paths.h", import.meta.url), "utf8").match(/kLibraryEntryId = "([^"]+)"/)[1];

test("Claude desktop: with the key field left empty, a key Claude stored encrypted is kept as it is", async ({ launch, relay }) => {
  const { local } = desktopTree();
  const encrypted = "v10:QWxhZGRpbjpvcGVuIHNlc2FtZQ==";
  const library = join(local, "Claude-3p", "configLibrary");
  mkdirSync(library, { recursive: true });
  const stored = { inferenceGatewayBaseUrl: relay.origins[0], inferenceGatewayApiKey: encrypted, inferenceModels: [{ name: "claude-sonnet-4-6" }], theme: "dark" };
  writeFileSync(join(library, `${ENTRY_ID}.json`), JSON.stringify(stored, null, 2) + "\n");
  writeFileSync(join(library, "_meta.json"), JSON.stringify({ entries: [{ id: ENTRY_ID, name: "Lumivane" }], appliedId: ENTRY_ID }) + "\n");
  try {
    const app = await launch({ env: { LOCALAPPDATA: local } });
    const { session } = app;
    await openDesktopTab(session);
    const key = await session.waitFor("#key", { timeout: 20000 });
    await session.until(async () => (await key.attribute("placeholder")) === "密钥已由 Claude 加密，留空继续使用", "the status read");
    assertEqual(await key.property("value"), "", "the key field is empty");
    await (await session.waitFor("#apply")).click();
    await session.until(async () => {
      const status = await session.findAll("#status");
      return status.length === 1 && (await status[0].text()) !== "" ? status[0] : null;
    }, "an answer", 20000);
    assertEqual(await (await session.find("#status")).text(), "桌面配置已保存，重新打开 Claude 后生效。", "saved");
    const profile = JSON.parse(readFileSync(join(library, `${ENTRY_ID}.json`), "utf8"));
    assertEqual(profile.inferenceGatewayApiKey, encrypted, "the stored key, unchanged");
    assertEqual([profile.inferenceGatewayBaseUrl, profile.inferenceProvider, profile.theme], [relay.origins[0], "gateway", "dark"], "the rest of the profile");
  } finally {
    rmSync(local, { recursive: true, force: true });
  }
});

// The profile holds a key for its address and Claude Code another for the
// same one: the desktop page's list goes out with the profile's, sent by the
// back end. The model field is the user's once edited (emptied, then typed),
// and a return from another window shows an option another program changed.
test("Claude desktop: the profile's key for the list; the model field emptied and typed; a window return reads the files", async ({ launch, relay }) => {
  const { local } = desktopTree();
  const [stored, claudeCode] = ["sk-e2eProfileKey0123456789", "sk-e2eClaudeCodeKey987654"];
  const library = join(local, "Claude-3p", "configLibrary");
  const profileFile = join(library, `${ENTRY_ID}.json`);
  mkdirSync(library, { recursive: true });
  const profile = { inferenceProvider: "gateway", inferenceGatewayBaseUrl: relay.origins[0], inferenceGatewayApiKey: stored, inferenceModels: [{ name: "claude-opus-4-1" }], modelPrefer1mContext: true };
  writeFileSync(profileFile, JSON.stringify(profile, null, 2) + "\n");
  writeFileSync(join(library, "_meta.json"), JSON.stringify({ entries: [{ id: ENTRY_ID, name: "Lumivane" }], appliedId: ENTRY_ID }) + "\n");
  const settings = JSON.stringify({ env: { ANTHROPIC_BASE_URL: relay.origins[0], ANTHROPIC_AUTH_TOKEN: claudeCode } }) + "\n";
  const models = { data: [{ id: "claude-opus-4-1" }, { id: "claude-sonnet-4-6" }] };
  try {
    const app = await launch({ env: { LOCALAPPDATA: local }, files: { ".claude/settings.json": settings }, relayRoutes: { "/v1/models": json(models) } });
    const { session } = app;
    await openDesktopTab(session);
    const key = await session.waitFor("#key", { timeout: 20000 });
    await session.until(async () => (await key.property("value")) === stored, "the stored key shown");
    await (await session.waitFor(".desktop-more-toggle")).click();
    const carrying = (text) => relay.requests().filter((request) => request.path === "/v1/models" && JSON.stringify(request.headers).includes(text));
    await session.until(async () => carrying(stored).length > 0 || null, "the list asked with the profile's key", 10000);
    assertEqual(carrying(claudeCode), [], "Claude Code's key never asked for the desktop's list");

    const model = await session.waitFor("#model");
    await model.click();
    await model.type("\uE009a\uE000");
    await model.type("\uE003");
    assertEqual(await model.property("value"), "", "the emptied field stays empty");
    await model.type("claude-haiku-4-5");
    await model.type("\uE00C");
    assertEqual(await model.property("value"), "claude-haiku-4-5", "the typed name alone");

    const elsewhere = await otherWindow();
    try {
      await elsewhere.leave();
      writeFileSync(profileFile, JSON.stringify({ ...profile, modelPrefer1mContext: false }, null, 2) + "\n");
      await elsewhere.comeBack();
      const context1m = "return document.querySelectorAll('.desktop-options input')[1].checked;";
      await session.until(async () => (await session.execute(context1m)) === false || null, "the option the file holds now", 10000);
      assertEqual(await model.property("value"), "claude-haiku-4-5", "the typed model stays");
    } finally {
      elsewhere.close();
    }

    await (await session.waitFor("#apply")).click();
    await session.until(async () => ((await session.findAll("#status.success")).length === 1) || null, "saved", 20000);
    const written = JSON.parse(readFileSync(profileFile, "utf8"));
    assertEqual(written.inferenceModels.map((entry) => entry.name).includes("claude-haiku-4-5"), true, `the typed model written: ${JSON.stringify(written.inferenceModels)}`);
    assertEqual([written.inferenceGatewayApiKey, written.modelPrefer1mContext], [stored, false], "the stored key and the other program's option kept");
  } finally {
    rmSync(local, { recursive: true, force: true });
  }
});
