// Browser tests: the built page and the controls page, each served under the
// shell's policy, in Debian's Chromium.
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { runAll } from "./harness.mjs";
import { startServer } from "./server.mjs";
import "./build-output.test.mjs";
import "./app.test.mjs";
import "./controls.test.mjs";
import "./focus-ring.test.mjs";
import "./desktop.test.mjs";
import "./quota.test.mjs";
import "./settings.test.mjs";
import "./tool-dialogs.test.mjs";
import "./config-page.test.mjs";
import "./tool-layout.test.mjs";
import "./key-field.test.mjs";
import "./focus.test.mjs";
import "./edits.test.mjs";
import "./stored-key.test.mjs";
import "./window-return.test.mjs";

const here = fileURLToPath(new URL(".", import.meta.url));
const dist = `${here}../dist`;
const fixtureDist = `${here}../test-results/fixture-dist`;
mkdirSync(`${here}../test-results`, { recursive: true });

if (!existsSync(`${dist}/index.html`)) {
  console.error("browser: dist/ is missing; run `npm run build` first");
  process.exit(1);
}
execFileSync(process.execPath, [`${here}../node_modules/vite/bin/vite.js`, "build", "--config", `${here}vite.fixture.config.ts`], {
  stdio: ["ignore", "ignore", "inherit"],
});

const servers = { app: await startServer(dist), fixture: await startServer(fixtureDist) };
let result;
try {
  result = await runAll({ servers });
} finally {
  await Promise.all(Object.values(servers).map((server) => server.close()));
}
writeFileSync(`${here}../test-results/browser.json`, JSON.stringify(result));
console.log(`browser: ${result.passed} passed, ${result.failed} failed`);
process.exit(result.failed === 0 && result.passed > 0 ? 0 : 1);
