#!/usr/bin/env bash
# Starts the real window under Xvfb in a temporary home: the window must stay
# hidden until the page asks for it, then show; keeps a screenshot.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
exe="${LUMIVANE_EXE:-$root/out/test/lumivane}"
artifacts="$root/out/artifacts"
if [ ! -x "$exe" ]; then
  echo "shell-smoke: $exe is not built" >&2
  exit 1
fi
mkdir -p "$artifacts"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"

cat > "$work/run.sh" <<'INNER'
set -u
exe="$1"; work="$2"; artifacts="$3"
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config"
export XDG_CACHE_HOME="$work/home/.cache" CODEX_HOME="$work/home/.codex" CLAUDE_CONFIG_DIR="$work/home/.claude"
unset LOCALAPPDATA
"$exe" > "$work/stdout.log" 2> "$work/stderr.log" &
pid=$!
shown=""
for _ in $(seq 1 150); do
  sleep 0.1
  if ! kill -0 "$pid" 2>/dev/null; then echo "the program ended early" > "$work/verdict"; exit 0; fi
  state="$(xwininfo -name Lumivane 2>/dev/null | sed -n 's/.*Map State: //p')"
  # The log is read after the window state: a window seen viewable must
  # already have its request logged.
  requested="$(grep -c 'window main shown on request' "$work/stderr.log" || true)"
  if [ "$state" = "IsViewable" ]; then
    if [ "$requested" = "0" ]; then echo "the window appeared before the page asked for it" > "$work/verdict"; kill "$pid"; exit 0; fi
    shown=1
    break
  fi
done
if [ -z "$shown" ]; then echo "the window never appeared" > "$work/verdict"; kill "$pid"; exit 0; fi
sleep 1
geometry="$(xwininfo -name Lumivane | sed -n 's/.*-geometry //p')"
import -window root "$artifacts/shell-smoke.png"
kill -0 "$pid" 2>/dev/null || { echo "the program ended after showing its window" > "$work/verdict"; exit 0; }
kill "$pid"
wait "$pid" 2>/dev/null
echo "ok $geometry" > "$work/verdict"
INNER

timeout 120 xvfb-run -a -s "-screen 0 1280x800x24" bash "$work/run.sh" "$exe" "$work" "$artifacts" || true
verdict="$(cat "$work/verdict" 2>/dev/null || echo "no verdict")"
cp "$work/stderr.log" "$artifacts/shell-smoke.stderr.log" 2>/dev/null || true
cp "$work/stdout.log" "$artifacts/shell-smoke.stdout.log" 2>/dev/null || true
status=0
case "$verdict" in
  "ok 600x570"*) ;;
  *) echo "shell-smoke: $verdict" >&2; status=1 ;;
esac
# The page's console: a policy violation or an uncaught error fails the test.
if grep -E "CONSOLE [A-Z ]*ERROR|Content Security Policy|Refused to|Unhandled" "$work/stdout.log" "$work/stderr.log" >&2; then
  echo "shell-smoke: the page reported errors" >&2
  status=1
fi
if [ "$status" = 0 ]; then echo "shell-smoke: passed ($verdict)"; fi
exit $status
