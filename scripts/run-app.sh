#!/usr/bin/env bash
# Builds the application and starts it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash scripts/deps.sh
. scripts/node-path.sh
if [ -f frontend/package.json ]; then
  (cd frontend && npm run build)
fi
cmake -S . -B out/app -G Ninja -DLUMIVANE_TEST_BUILD=OFF
cmake --build out/app -j "$(nproc)"
if [ -x out/app/lumivane ]; then
  # lumivane:// links from the browser start (or reach) this build.
  bash scripts/install-desktop-entry.sh "$root/out/app/lumivane" || true
  exec out/app/lumivane "$@"
fi
echo "The window is not built yet; nothing to start." >&2
exit 1
