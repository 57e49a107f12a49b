#!/usr/bin/env bash
# Front end: unit tests (Vitest), then the browser tests against the built page.
set -uo pipefail
cd "$(dirname "$0")/../../frontend"
status=0
npm test --silent || status=1
if [ -d browser-tests ]; then
  [ -f dist/index.html ] || npm run build --silent || status=1
  npm run test:browser --silent || status=1
fi
if [ "$status" -eq 0 ]; then echo "frontend: all passed"; else echo "frontend: FAILED"; fi
exit $status
