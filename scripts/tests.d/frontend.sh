#!/usr/bin/env bash
# Front end: unit tests (Vitest), then the browser tests against the built page.
set -uo pipefail
cd "$(dirname "$0")/../../frontend"
mkdir -p test-results
rm -f test-results/vitest.json test-results/browser.json
status=0
npm test --silent -- --reporter=default --reporter=json --outputFile.json=test-results/vitest.json || status=1
if [ ! -f dist/index.html ]; then npm run build --silent || status=1; fi
npm run test:browser --silent || status=1

# One closing line over both runs.
node -e '
const fs = require("fs");
const read = (f) => { try { return JSON.parse(fs.readFileSync(f, "utf8")); } catch { return null; } };
const unit = read("test-results/vitest.json");
const browser = read("test-results/browser.json");
const passed = (unit ? unit.numPassedTests : 0) + (browser ? browser.passed : 0);
const failed = (unit ? unit.numFailedTests : 1) + (browser ? browser.failed : 1);
console.log(`frontend: ${passed} passed, ${failed} failed`);
'
exit $status
