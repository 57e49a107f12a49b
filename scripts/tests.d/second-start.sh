#!/usr/bin/env bash
# A second start of the real program, with a link, while the first runs:
# the second must end with 0 without a window, and the first must take the
# link in and come forward. Temporary home and runtime folder.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${LUMIVANE_BUILD_DIR:-$root/out/test}"
scratch="$root/scripts/tests.d/scratch-home.bash"
. "$scratch"
scratch_work
if [ ! -x "$build/lumivane" ]; then echo "second-start: not built: $build/lumivane" >&2; exit 1; fi

cat > "$work/run.sh" <<'INNER'
set -u
exe="$1"; run="$2"
. "$3"
scratch_home "$run/home" "$run/runtime"
"$exe" > "$run/first.out" 2> "$run/first.err" &
pid=$!
for _ in $(seq 1 150); do
  sleep 0.1
  kill -0 "$pid" 2>/dev/null || { echo "the first start ended early" > "$run/verdict"; exit 0; }
  grep -q 'window main shown on request' "$run/first.err" && break
done
shows_before="$(grep -c 'window main shown on request' "$run/first.err" || true)"
link='lumivane://configure/claude?preset=claude-v1&base_url=https://relay.example&model=claude-sonnet-4-6&api_key=sk-second-start-0123456789'
timeout 20 "$exe" "$link" > "$run/second.out" 2> "$run/second.err"
second=$?
for _ in $(seq 1 50); do
  grep -q 'hand-over with 1 link' "$run/first.err" && break
  sleep 0.1
done
sleep 0.5
shows_after="$(grep -c 'window main shown on request' "$run/first.err" || true)"
kill -0 "$pid" 2>/dev/null && alive=1 || alive=0
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
handed="$(grep -c 'hand-over with 1 link' "$run/first.err" || true)"
echo "second=$second alive=$alive handed=$handed shows=$shows_before->$shows_after" > "$run/verdict"

# Both at once: the later one waits for the first to be ready, then ends.
scratch_home "$run/home2" "$run/runtime2"
"$exe" > "$run/early-first.out" 2> "$run/early-first.err" &
pid=$!
# The first listens before it builds anything; the second comes right then.
for _ in $(seq 1 200); do
  [ -S "$XDG_RUNTIME_DIR/lumivane.sock" ] && break
  sleep 0.01
done
timeout 90 "$exe" "$link" > "$run/early-second.out" 2> "$run/early-second.err"
second=$?
for _ in $(seq 1 50); do
  grep -q 'hand-over with 1 link' "$run/early-first.err" && break
  sleep 0.1
done
handed="$(grep -c 'hand-over with 1 link' "$run/early-first.err" || true)"
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
echo "second=$second handed=$handed" > "$run/early-verdict"
INNER

in_xvfb 120 bash "$work/run.sh" "$build/lumivane" "$work" "$scratch" || true
verdict="$(cat "$work/verdict" 2>/dev/null || echo "no verdict")"
status=0
report() { echo "second-start: $*" >&2; status=1; }
case "$verdict" in
  "second=0 alive=1 handed=1 "*) ;;
  *) report "$verdict"; cat "$work/first.err" "$work/second.err" >&2 2>/dev/null || true ;;
esac
early="$(cat "$work/early-verdict" 2>/dev/null || echo "no verdict")"
[ "$early" = "second=0 handed=1" ] || report "started together: $early"
shows="${verdict##*shows=}"
[ "${shows%->*}" -lt "${shows#*->}" ] 2>/dev/null || report "the window was not brought forward ($shows)"
# The second start says nothing, and neither start prints the key.
for f in second.out second.err early-second.out early-second.err; do
  [ ! -s "$work/$f" ] || report "the second start printed something ($f)"
done
if grep -q 'sk-second-start' "$work"/*.out "$work"/*.err; then report "a key was printed"; fi
if [ "$status" = 0 ]; then echo "second-start: passed ($verdict)"; fi
exit $status
