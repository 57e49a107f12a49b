// End-to-end tests of the real window: the test build of `lumivane` driven by
// Debian's WebKitWebDriver (package webkit2gtk-driver).
//
// How to use (scripts/tests.d/e2e.sh runs all of this):
//   xvfb-run -a node frontend/e2e/run.mjs [name filter]
// needs out/test/lumivane (or LUMIVANE_E2E_BINARY), WebKitWebDriver, python3
// (the loopback relay) and xdotool (native dialogs).
//
// Writing a test: put `test(name, async ({ launch }) => …)` in an
// e2e/*.test.mjs file and import it below. `launch(options)` (lumivane.mjs)
// makes a scratch home (HOME, CODEX_HOME, CLAUDE_CONFIG_DIR, XDG_* and a
// private runtime folder), writes `files` into it, puts a fake `codex` on
// PATH, points the program at the run's one tests/mock_relay (its three HTTPS
// listeners are the built-in relay origins; its answers are reset to
// `relayRoutes` for each launch, `app.relay.route` adds more), then
// starts the program with `--automation` under WebKitWebDriver and gives
// `app` with `app.session` (webdriver.mjs: find, waitFor, click, type, text,
// attribute, execute, keys, screenshot, until), `app.read(path)` for files
// under the home and `app.close()`; the runner closes what a test left open.
// The page is the real one: commands reach the real back end. Native GTK
// dialogs are answered with native-dialogs.mjs (`confirmDialog(title)`,
// `cancelDialog(title)`, `answerDialog(title, {keys, text})`).
// Screenshots: `shot(app, name)` keeps out/artifacts/e2e-<name>.png.
import { fileURLToPath } from "node:url";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launchLumivane, startRelay } from "./lumivane.mjs";
import { tests } from "./harness.mjs";
import "./shell.test.mjs";
import "./update.test.mjs";
import "./desktop.test.mjs";
import "./config-page.test.mjs";
import "./backup-history.test.mjs";
import "./keyboard.test.mjs";
import "./tab-drafts.test.mjs";
import "./files-behind.test.mjs";

const artifacts = fileURLToPath(new URL("../../out/artifacts/", import.meta.url));
mkdirSync(artifacts, { recursive: true });

const filter = process.argv[2] ?? "";
// One loopback relay for the whole run (making its certificates takes seconds).
const relayDir = mkdtempSync(join(tmpdir(), "lumivane-e2e-relay-"));
const relay = await startRelay(relayDir);
let passed = 0;
let failed = 0;
for (const { name, body } of tests) {
  if (!name.includes(filter)) continue;
  const opened = [];
  const launch = async (options) => {
    const app = await launchLumivane({ ...options, relay });
    opened.push(app);
    return app;
  };
  const shot = async (app, label) => writeFileSync(`${artifacts}e2e-${label}.png`, await app.session.screenshot());
  const started = Date.now();
  try {
    await body({ launch, shot, relay });
    passed += 1;
    console.log(`  ok    ${name} (${Date.now() - started} ms)`);
  } catch (error) {
    failed += 1;
    console.log(`  FAIL  ${name}\n    ${error.stack ?? error}`);
    for (const app of opened) console.log(`--- program log ---\n${app.log()}`);
  } finally {
    for (const app of opened) await app.close().catch(() => undefined);
  }
}
relay.stop();
rmSync(relayDir, { recursive: true, force: true });
console.log(`e2e: ${passed} passed, ${failed} failed`);
process.exit(failed === 0 && passed > 0 ? 0 : 1);
