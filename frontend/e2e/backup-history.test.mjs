// Backup history in the real window: two configures, the older backup shown
// masked, restored after the user confirms the native dialog by keyboard.
import { assert, assertEqual, test } from "./harness.mjs";
import { codexModelList, json } from "./lumivane.mjs";
import { confirmDialog } from "./native-dialogs.mjs";

const KEY = "sk-e2eHistoryKey0123456789";
const OLD_SECRET = "sk-originalSecret0123456789";
const ORIGINAL = [
  "# mine\n",
  'approval_policy = "never"\n',
  "\n",
  "[model_providers.legacy]\n",
  'name = "legacy"\n',
  `experimental_bearer_token = "${OLD_SECRET}"\n`,
].join("");

async function configure(session) {
  await (await session.waitFor("#key")).type(KEY);
  await (await session.waitFor("#apply", { timeout: 20000 })).click();
  await session.waitFor("#success", { enabled: false, timeout: 20000 });
}

test("history: configure twice, preview the older backup masked, restore it after the native confirmation", async ({ launch, shot }) => {
  const models = codexModelList("gpt-6-astra");
  const app = await launch({ files: { ".codex/config.toml": ORIGINAL }, relayRoutes: { "/v1/models": json(models) } });
  const { session } = app;
  await configure(session);
  await (await session.waitFor("#done")).click();
  // The field shows the stored key again; clear it and type it as a user would.
  await session.waitFor("#key");
  await session.until(async () => (await session.execute("return document.getElementById('key').value;")) !== "", "stored key shown");
  await (await session.waitFor("#clear-key")).click();
  await configure(session);
  await (await session.waitFor("#done")).click();

  await (await session.waitFor("button[aria-label='设置']")).click();
  await (await session.waitFor("#open-history")).click();
  await session.waitFor("#history", { enabled: false });
  const rows = await session.until(async () => {
    const ids = await session.execute("return [...document.querySelectorAll('.history-row')].map((r) => r.dataset.id);");
    return ids.length === 2 ? ids : null;
  }, "two backups listed");
  await (await session.waitFor(`.history-row[data-id='${rows[1]}'] .history-actions button`)).click();
  const content = await session.waitFor(".backup-content", { enabled: false });
  const masked = await content.text();
  assert(masked.includes("（已隐藏）"), "the old secret is masked");
  assert(!masked.includes(OLD_SECRET) && !masked.includes(KEY), "no key in the preview");
  assert(masked.includes('approval_policy = "never"'), "the rest as it was");
  await shot(app, "backup-preview");

  await (await session.waitFor("#backup-preview .backup-footer .primary")).click();
  await confirmDialog("还原配置");
  await session.until(async () => !(await session.execute("return document.getElementById('backup-preview').open;")), "preview closed after the restore");
  await session.until(async () => app.read(".codex/config.toml") === ORIGINAL, "the original bytes are back");
  assertEqual(app.read(".codex/config.toml"), ORIGINAL, "byte for byte");
  await session.until(async () => (await session.execute("return document.querySelectorAll('.history-row').length;")) === 3, "the restore's own backup is listed");
});
