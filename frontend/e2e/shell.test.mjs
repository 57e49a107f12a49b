// The harness itself against the real program: start under automation, the
// relay origins handed to the page, native confirmations answered by keys,
// and a clean end when the session is deleted.
import { existsSync } from "node:fs";
import { join } from "node:path";
import { assert, assertEqual, programPids, test, until } from "./harness.mjs";
import { binary } from "./lumivane.mjs";
import { cancelDialog, confirmDialog } from "./native-dialogs.mjs";

// Calls a command through the page's own bridge, as the front end does.
export function invoke(session, cmd, args = {}) {
  return session.executeAsync(
    "const [cmd, args, done] = arguments; window.__LUMIVANE__.invoke(cmd, args).then((ok) => done({ ok }), (err) => done({ err }));",
    [cmd, args],
  );
}

test("the window starts under automation with the relay origins and ends with the session", async ({ launch, shot }) => {
  const app = await launch();
  const { session } = app;
  await session.waitFor("#codex-tab");
  assertEqual(await (await session.find("#claude-tab")).text(), "Claude Code", "the real page is shown");
  const relay = await session.execute("return window.__LUMIVANE__.relay;");
  assertEqual(relay.origins, app.relay.origins, "the page knows the origins the back end measures");
  await shot(app, "start");
  const pids = programPids(binary, app.home);
  assertEqual(pids.length, 1, "one program runs for this home");
  await app.session.delete();
  await until(() => programPids(binary, app.home).length === 0, "the program to end after the session", 15000);
});

test("native confirmations are answered with key presses", async ({ launch }) => {
  const app = await launch();
  const { session } = app;
  await session.waitFor("#codex-tab");
  const settings = join(app.claudeDir, "settings.json");
  const connection = { apiKey: "sk-e2etestkey0123456789", baseUrl: app.relay.origins[0], model: "claude-sonnet-4-6" };
  const configured = await invoke(session, "configure", { tool: "claude", connection, keepOfficialLogin: false });
  assert(configured.ok, `configured: ${JSON.stringify(configured)}`);
  assert(existsSync(settings), "settings.json written");
  const backups = await invoke(session, "backups", { tool: "claude" });
  assertEqual(backups.ok?.length, 1, "one backup of the missing file");
  const id = backups.ok[0].id;

  const cancelled = invoke(session, "restore", { tool: "claude", id });
  await cancelDialog("还原配置");
  assertEqual((await cancelled).ok, { canceled: true }, "Escape cancels");
  assert(existsSync(settings), "nothing restored");

  const restored = invoke(session, "restore", { tool: "claude", id });
  await confirmDialog("还原配置");
  const answer = await restored;
  assert(answer.ok && answer.ok.backupId, `restored: ${JSON.stringify(answer)}`);
  assert(!existsSync(settings), "the file that did not exist before is gone again");
});
