#!/usr/bin/env bash
# End-to-end tests of the real window: the test build driven by WebKitWebDriver
# under Xvfb, each run in a scratch home with a loopback relay
# (frontend/e2e/run.mjs says how to write one).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
. "$root/scripts/node-path.sh"
export LUMIVANE_E2E_BINARY="${LUMIVANE_BUILD_DIR:-$root/out/test}/lumivane"
if [ ! -x "$LUMIVANE_E2E_BINARY" ]; then
  echo "e2e: not built: $LUMIVANE_E2E_BINARY" >&2
  exit 1
fi
timeout 600 xvfb-run -a -s "-screen 0 1280x800x24" node "$root/frontend/e2e/run.mjs" "$@"
