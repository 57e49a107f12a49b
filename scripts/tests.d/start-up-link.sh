#!/usr/bin/env bash
# The real window started with a configuration link: once the program has
# copied its arguments, /proc/<pid>/cmdline (readable by every local user)
# must no longer carry the link or its key; a restart through process control
# starts the program alone, so the link is neither back on a command line nor
# offered again. Temporary home and runtime folder.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${LUMIVANE_BUILD_DIR:-$root/out/test}"
exe="$build/lumivane_bridge_probe"
scratch="$root/scripts/tests.d/scratch-home.bash"
. "$scratch"
scratch_work
if [ ! -x "$exe" ]; then echo "start-up-link: not built: $exe" >&2; exit 1; fi

cat > "$work/run.sh" <<'INNER'
set -u
exe="$1"; run="$2"
. "$3"
scratch_home "$run/home" "$run/runtime"
link='lumivane://configure/claude?preset=claude-v1&base_url=https://relay.example&model=claude-sonnet-4-6&api_key=sk-command-line-0123456789'
"$exe" "$link" > "$run/out.log" 2> "$run/err.log" &
pid=$!
wait_for() {
  for _ in $(seq 1 300); do
    grep -q "$1" "$run/err.log" && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
# The set-up of the first image runs after the arguments were copied.
if wait_for 'start-up with 1 link'; then cp "/proc/$pid/cmdline" "$run/cmdline-first"; fi
if wait_for 'bridge probe restarted'; then cp "/proc/$pid/cmdline" "$run/cmdline-restarted"; fi
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
printf '%s' "$link" > "$run/link"
INNER

in_xvfb 120 bash "$work/run.sh" "$exe" "$work" "$scratch" || true
status=0
report() { echo "start-up-link: $*" >&2; status=1; }
link="$(cat "$work/link" 2>/dev/null || true)"
for image in first restarted; do
  file="$work/cmdline-$image"
  if [ ! -f "$file" ]; then report "no command line read of the $image image"; continue; fi
  if grep -aq 'sk-command-line' "$file" || grep -aq 'lumivane://' "$file"; then
    report "the $image image's command line carries the link"
  fi
  # Only the program's path is left, NUL bytes aside.
  [ "$(tr -d '\0' < "$file")" = "$exe" ] || report "the $image image's command line is not the program alone"
done
# The first image still holds the blanked space of its argument.
[ "$(wc -c < "$work/cmdline-first" 2>/dev/null || echo 0)" = "$(( ${#exe} + ${#link} + 2 ))" ] ||
  report "the first read was not of the first image"
[ "$(wc -c < "$work/cmdline-restarted" 2>/dev/null || echo 0)" = "$(( ${#exe} + 1 ))" ] ||
  report "the restarted image was started with arguments"
starts="$(grep -o 'start-up with [0-9]* link' "$work/err.log" | tr '\n' ',' || true)"
[ "$starts" = "start-up with 1 link,start-up with 0 link," ] || report "links taken in at start: $starts"
if grep -q 'sk-command-line' "$work/out.log" "$work/err.log"; then report "the key was printed"; fi
[ "$status" = 0 ] && echo "start-up-link: passed"
exit $status
