#!/usr/bin/env bash
# Builds everything in test mode and runs every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash scripts/deps.sh
. scripts/node-path.sh

jobs="$(nproc)"
if [ -f frontend/package.json ]; then
  (cd frontend && npm run build)
fi
cmake -S . -B out/test -G Ninja -DLUMIVANE_TEST_BUILD=ON
cmake --build out/test -j "$jobs"

status=0
ctest --test-dir out/test -j "$jobs" --output-on-failure || status=1
for extra in scripts/tests.d/*.sh; do
  [ -e "$extra" ] || continue
  echo "== $extra"
  bash "$extra" || status=1
done
exit $status
