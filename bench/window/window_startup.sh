#!/usr/bin/env bash
# The window's start beside a bare GTK + WebKitGTK program, in one run under
# Xvfb: time from start to the mapped window, and total PSS of the program's
# process tree (WebKit's processes included) once it has settled. The two
# programs alternate, each start in a fresh temporary home.
#
#   bench/window/window_startup.sh [ROUNDS]      (default 7; SETTLE=4 seconds)
#
# Needs the released program (out/app/lumivane: the build step of
# scripts/run-app.sh, or LUMIVANE_APP=path) and the test build's
# out/test/bench/{bare_webview,window_probe}. Runs on demand only.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
rounds="${1:-7}"
settle="${SETTLE:-4}"
app="${LUMIVANE_APP:-$root/out/app/lumivane}"
bare="${BARE_WEBVIEW:-$root/out/test/bench/bare_webview}"
probe="${WINDOW_PROBE:-$root/out/test/bench/window_probe}"
for program in "$app" "$bare" "$probe"; do
  [ -x "$program" ] || { echo "missing: $program" >&2; exit 2; }
done
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

results="$(mktemp)"
trap 'rm -f "$results"' EXIT
run_one() {
  local name="$1" program="$2" home
  home="$(mktemp -d)"
  mkdir -m 700 "$home/run"
  local line
  line="$(env -u CODEX_HOME -u CLAUDE_CONFIG_DIR HOME="$home" XDG_RUNTIME_DIR="$home/run" \
    XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" \
    "$probe" "$settle" "$program" 2>/dev/null || true)"
  rm -rf "$home"
  if [ -z "$line" ]; then
    echo "$name: no window" >&2
    return
  fi
  echo "$name $line" | tee -a "$results"
}
for ((i = 1; i <= rounds; i++)); do
  run_one bare "$bare"
  run_one lumivane "$app"
done

python3 - "$results" <<'PY'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    name, *fields = line.split()
    values = dict(f.split("=") for f in fields)
    rows.setdefault(name, []).append((float(values["map_ms"]), int(values["pss_kb"]), int(values["processes"])))
if set(rows) != {"bare", "lumivane"}:
    sys.exit("both programs must have shown a window")
med = {n: (statistics.median(r[0] for r in v), statistics.median(r[1] for r in v)) for n, v in rows.items()}
b, a = med["bare"], med["lumivane"]
print(f"runs: bare {len(rows['bare'])}, lumivane {len(rows['lumivane'])} (medians)")
print(f"window shown: bare {b[0]:.0f} ms, lumivane {a[0]:.0f} ms, difference {a[0] - b[0]:+.0f} ms (goal <= +100 ms)")
print(f"total PSS:    bare {b[1] / 1024:.1f} MiB, lumivane {a[1] / 1024:.1f} MiB, ratio {a[1] / b[1]:.2f}x (goal <= 1.10x)")
PY
