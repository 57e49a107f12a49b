#!/usr/bin/env bash
# Starts the real window under Xvfb in a temporary home: the window must stay
# hidden until the page asks for it, then show at its size; keeps a
# screenshot. Then runs the same window around a probe page that exercises
# the bridge from inside the web view.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${LUMIVANE_BUILD_DIR:-$root/out/test}"
artifacts="$root/out/artifacts"
mkdir -p "$artifacts"
scratch="$root/scripts/tests.d/scratch-home.bash"
. "$scratch"
scratch_work

cat > "$work/run.sh" <<'INNER'
set -u
exe="$1"; run="$2"; shot="$3"
. "$4"
scratch_home "$run/home" "$run/runtime"
"$exe" > "$run/stdout.log" 2> "$run/stderr.log" &
pid=$!
shown=""
for _ in $(seq 1 150); do
  sleep 0.1
  if ! kill -0 "$pid" 2>/dev/null; then echo "the program ended early" > "$run/verdict"; exit 0; fi
  state="$(xwininfo -name Lumivane 2>/dev/null | sed -n 's/.*Map State: //p')"
  # The log is read after the window state: a window seen viewable must
  # already have its request logged.
  requested="$(grep -c 'window main shown on request' "$run/stderr.log" || true)"
  if [ "$state" = "IsViewable" ]; then
    if [ "$requested" = "0" ]; then echo "the window appeared before the page asked for it" > "$run/verdict"; kill "$pid"; exit 0; fi
    shown=1
    break
  fi
done
if [ -z "$shown" ]; then echo "the window never appeared" > "$run/verdict"; kill "$pid"; exit 0; fi
sleep 1
geometry="$(xwininfo -name Lumivane | sed -n 's/.*-geometry //p')"
xprop -name Lumivane -notype -f _NET_WM_ICON 32c '=$0+\n' _NET_WM_ICON > "$run/icon" 2>&1 || true
import -window root "$shot"
kill -0 "$pid" 2>/dev/null || { echo "the program ended after showing its window" > "$run/verdict"; exit 0; }
kill "$pid"
wait "$pid" 2>/dev/null
echo "ok $geometry" > "$run/verdict"
INNER

# run_window <name> <executable>: leaves the verdict and logs in $work/<name>.
run_window() {
  local name="$1" exe="$2" run="$work/$1"
  mkdir -p "$run"
  if [ ! -x "$exe" ]; then echo "not built: $exe" > "$run/verdict"; return; fi
  in_xvfb 120 bash "$work/run.sh" "$exe" "$run" "$artifacts/$name.png" "$scratch" || true
  cp "$run/stderr.log" "$artifacts/$name.stderr.log" 2>/dev/null || true
}

status=0
report() { echo "shell-smoke: $*" >&2; status=1; }

run_window shell-smoke "$build/lumivane"
verdict="$(cat "$work/shell-smoke/verdict" 2>/dev/null || echo "no verdict")"
case "$verdict" in
  "ok 600x570"*) ;;
  *) report "window: $verdict" ;;
esac
# The window carries the program's icon (the first one it lists): its size
# and a pixel of the logo's tile.
icon="$(python3 - "$work/shell-smoke/icon" <<'PY'
import sys
text = open(sys.argv[1]).read()
try:
    values = [int(v) for v in text.split("=", 1)[1].split(",")]
    width, height = values[0], values[1]
    print(f"{width}x{height} {values[2 + 60 * width + 60]:08x}")
except (OSError, IndexError, ValueError):
    print("none: " + text.strip()[:200])
PY
)"
[ "$icon" = "256x256 ff292c28" ] || report "window icon: $icon"
# The page's console: a policy violation or an uncaught error fails the test.
if grep -E "CONSOLE [A-Z ]*ERROR|Content Security Policy|Refused to|Unhandled" \
    "$work/shell-smoke/stdout.log" "$work/shell-smoke/stderr.log" >&2; then
  report "the page reported errors"
fi

run_window shell-bridge "$build/lumivane_bridge_probe"
verdict="$(cat "$work/shell-bridge/verdict" 2>/dev/null || echo "no verdict")"
case "$verdict" in
  ok*) ;;
  *) report "bridge probe window: $verdict" ;;
esac
grep -q "CONSOLE LOG bridge probe passed" "$work/shell-bridge/stderr.log" ||
  report "bridge probe: $(grep -o 'bridge probe failed.*' "$work/shell-bridge/stderr.log" || echo 'no result')"
grep -q "CONSOLE LOG bridge probe restarted" "$work/shell-bridge/stderr.log" ||
  report "bridge probe: the restart did not start the program anew with its local storage"
grep -q "CONSOLE SECURITY ERROR Refused to execute a script" "$work/shell-bridge/stderr.log" ||
  report "bridge probe: the inline script was not refused by the policy"

# A set-up failure: the process ends abnormally with the message on stderr,
# no window is ever shown and nothing is written to the data folder.
failing="$work/setup-failure"
mkdir -p "$failing/home"
cat > "$failing/run.sh" <<'INNER'
set -u
exe="$1"; run="$2"
export HOME="$run/home" XDG_DATA_HOME="$run/home/.local/share" CODEX_HOME="relative/codex"
export XDG_RUNTIME_DIR="$run/runtime"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
unset LOCALAPPDATA CLAUDE_CONFIG_DIR
"$exe" > "$run/stdout.log" 2> "$run/stderr.log" &
pid=$!
seen=""
for _ in $(seq 1 100); do
  sleep 0.1
  kill -0 "$pid" 2>/dev/null || break
  if xwininfo -name Lumivane 2>/dev/null | grep -q IsViewable; then seen=1; fi
done
kill "$pid" 2>/dev/null
wait "$pid"
echo "$? ${seen:-hidden}" > "$run/verdict"
INNER
in_xvfb 60 bash "$failing/run.sh" "$build/lumivane" "$failing" || true
echo "set-up failure run: exit and window $(cat "$failing/verdict" 2>/dev/null); $(cat "$failing/stderr.log")"
verdict="$(cat "$failing/verdict" 2>/dev/null || echo "no verdict")"
case "$verdict" in
  "0 "* | *" 1" | "no verdict") report "set-up failure: exit and window were $verdict" ;;
esac
grep -q "CODEX_HOME 必须使用绝对路径。" "$failing/stderr.log" || report "set-up failure: message missing"
[ ! -e "$failing/home/.local/share/Lumivane" ] || report "set-up failure: the data folder was written"

# The core's dialogs shown with GTK, answered as a user would.
mkdir -p "$work/dialogs/home"
if ! HOME="$work/dialogs/home" XDG_CONFIG_HOME="$work/dialogs/home/.config" GSETTINGS_BACKEND=memory \
    in_xvfb 120 "$build/lumivane_gtk_dialogs_check" \
    > "$work/dialogs/log" 2>&1; then
  cat "$work/dialogs/log" >&2
  report "GTK dialogs failed"
fi

if [ "$status" = 0 ]; then echo "shell-smoke: passed"; fi
exit $status
