#!/usr/bin/env bash
# Tab and Shift+Tab as real key presses (xdotool under Xvfb) in the real
# window, without WebDriver: a page driven by WebDriver never hands its focus
# to the window, so only the plain program shows where a press past the last
# Tab stop goes. Every press must land on a control, on the page and inside an
# open modal dialog, and no press may make the page busy (a wrap is no return
# to the window, which re-checks the sign-in of 切换到官方). A busy spell (the
# sign-in check of 切换到官方 opening, and its re-check on a real return to
# the window, with a key pressed meanwhile) never leaves the focus on the
# page body. What has the focus is read after each press through a GTK module
# loaded into the program (tests/shell/gtk/focus_probe_module.cpp).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${LUMIVANE_BUILD_DIR:-$root/out/test}"
scratch="$root/scripts/tests.d/scratch-home.bash"
. "$scratch"
scratch_work
for built in "$build/lumivane" "$build/liblumivane_focus_probe.so"; do
  if [ ! -e "$built" ]; then echo "keyboard-wrap: not built: $built" >&2; exit 1; fi
done

cat > "$work/run.sh" <<'INNER'
set -u
exe="$1"; module="$2"; run="$3"
. "$4"
scratch_home "$run/home" "$run/runtime"
# A `codex` on PATH: 切换到官方 offers the sign-in. Its sign-in status is
# slow, so that the checks keep the page busy while keys are pressed.
mkdir -p "$run/bin"
cat > "$run/bin/codex" <<'CODEX'
#!/bin/sh
case "$*" in
  "login --help") echo "Usage: codex login [status]" ;;
  "login status") sleep 3; echo "Not logged in" >&2; exit 1 ;;
  *) echo codex-cli 0.150.0 ;;
esac
CODEX
chmod +x "$run/bin/codex"
export PATH="$run/bin:$PATH"
GSETTINGS_BACKEND=memory GTK_MODULES="$module" "$exe" > "$run/stdout.log" 2> "$run/stderr.log" &
pid=$!
window=""
for _ in $(seq 1 150); do
  sleep 0.1
  kill -0 "$pid" 2>/dev/null || { echo "the program ended early" >> "$run/focus"; exit 0; }
  window="$(xdotool search --onlyvisible --name '^Lumivane$' 2>/dev/null | tail -1 || true)"
  [ -n "$window" ] && break
done
[ -n "$window" ] || { echo "the window never appeared" >> "$run/focus"; kill "$pid"; exit 0; }
# The page's first answers arrive after the window shows.
sleep 2
xdotool windowfocus --sync "$window"
sleep 0.3

# focus_now: asks the module, waits for its line and prints it.
focus_now() {
  local before after
  before="$(grep -c '^focus-probe: ' "$run/stderr.log" || true)"
  kill -USR2 "$pid" 2>/dev/null || return 0
  for _ in $(seq 1 50); do
    after="$(grep -c '^focus-probe: ' "$run/stderr.log" || true)"
    [ "$after" -gt "$before" ] && break
    sleep 0.05
  done
  grep '^focus-probe: ' "$run/stderr.log" | tail -1 | sed 's/^focus-probe: //'
}
# press <label> <key> <count>: presses the key and records the focus after each press.
press() {
  for _ in $(seq 1 "$3"); do
    xdotool key "$2"
    # Let the page (and the window, at a wrap) settle before asking.
    sleep 0.3
    echo "$1 $(focus_now)" >> "$run/focus"
  done
}
press page-tab Tab 8
press page-back shift+Tab 8
# Presses Tab (at most $2 times) until the focus is on $1.
tab_to() {
  for _ in $(seq 1 "$2"); do
    [ "$(focus_now)" = "- $1" ] && break
    xdotool key Tab
    sleep 0.3
  done
}
# Open 设置 from the keyboard.
tab_to "button:设置" 8
xdotool key Return
sleep 0.8
press dialog-tab Tab 14
press dialog-back shift+Tab 14
# The provider's API segment, then Right: 切换到官方 opens (no key, no sign-in).
xdotool key Escape
sleep 0.5
tab_to "input:api" 30
xdotool key Right
sleep 0.8
# watch <label>: records the focus until the page has been idle for two answers in a row.
watch() {
  local idle=0 now
  for _ in $(seq 1 60); do
    now="$(focus_now)"
    echo "$1 $now" >> "$run/focus"
    case "$now" in busy:*) idle=0 ;; *) idle=$((idle + 1)) ;; esac
    [ "$idle" -ge 2 ] && break
    sleep 0.2
  done
}
# The opening's own check keeps the page busy: the focus is watched through it.
watch official-open
# Away to another window and back: the return re-checks the sign-in. A Tab
# pressed during the re-check, with every control of the dialog disabled.
xmessage -title elsewhere elsewhere > /dev/null 2>&1 &
other_pid=$!
other=""
for _ in $(seq 1 50); do
  other="$(xdotool search --onlyvisible --name '^elsewhere$' 2>/dev/null | head -1 || true)"
  [ -n "$other" ] && break
  sleep 0.1
done
xdotool windowfocus --sync "$other"
sleep 0.5
xdotool windowfocus --sync "$window"
for _ in $(seq 1 20); do
  case "$(focus_now)" in busy:*) break ;; *) sleep 0.1 ;; esac
done
xdotool key Tab
watch official-return
kill "$other_pid" 2>/dev/null
press official-tab Tab 8
press official-back shift+Tab 8
kill "$pid"
wait "$pid" 2>/dev/null
INNER

run="$work/run"
mkdir -p "$run"
in_xvfb 180 bash "$work/run.sh" "$build/lumivane" "$build/liblumivane_focus_probe.so" "$run" "$scratch" || true
touch "$run/focus"

status=0
report() { echo "keyboard-wrap: $*" >&2; status=1; }
# Each press moves the focus to a control: never to nothing (body), never stays.
for part in page-tab page-back dialog-tab dialog-back official-tab official-back; do
  lines="$(grep "^$part " "$run/focus" || true)"
  [ -n "$lines" ] || { report "$part: no presses recorded"; continue; }
  if grep -q "^$part busy:" <<< "$lines"; then report "$part: a press made the page busy"; fi
  if grep -q ' body$' <<< "$lines"; then report "$part: a press left nothing focused"; fi
  if [ "$(cut -d' ' -f3- <<< "$lines" | uniq | wc -l)" != "$(wc -l <<< "$lines")" ]; then
    report "$part: a press left the focus where it was"
  fi
  stops="$(cut -d' ' -f3- <<< "$lines" | sort -u | wc -l)"
  if [ "$stops" -lt 2 ]; then report "$part: the focus did not go round"; fi
  # Round and round in one order: the press after the last stop lands on the first.
  if ! cut -d' ' -f3- <<< "$lines" | awk -v n="$stops" '{ seen[NR] = $0 } NR > n && seen[NR - n] != $0 { bad = 1 } END { exit bad }'; then
    report "$part: the wrap skipped or repeated a stop"
  fi
done
# Inside the open dialog the focus stays in it.
if grep -E '^dialog-' "$run/focus" | grep -qv '^dialog-[a-z]* \(busy:\)\?settings-dialog '; then
  report "the focus left the open 设置 dialog"
fi
if grep -E '^official-(tab|back) ' "$run/focus" | grep -qv '^official-[a-z]* \(busy:\)\?official-channel-confirm '; then
  report "the focus left the open 切换到官方 dialog"
fi
# Through a busy spell the focus stays on something, and ends in the dialog.
for part in official-open official-return; do
  lines="$(grep "^$part " "$run/focus" || true)"
  [ -n "$lines" ] || { report "$part: nothing recorded"; continue; }
  if grep -q ' body$' <<< "$lines"; then report "$part: the focus was on the page body"; fi
  if ! tail -1 <<< "$lines" | grep -q "^$part official-channel-confirm "; then report "$part: the focus did not end in the 切换到官方 dialog"; fi
done
for part in official-open official-return; do
  grep -q "^$part busy:" "$run/focus" || report "$part: the page was never seen busy"
done
if [ "$status" != 0 ]; then
  cat "$run/focus" >&2
  grep -v '^focus-probe: ' "$run/stderr.log" | tail -20 >&2 || true
else
  echo "keyboard-wrap: passed"
fi
exit $status
