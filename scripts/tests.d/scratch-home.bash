# Sourced by the suites that start the real window, and by the scripts they run
# under Xvfb: every folder the program uses comes from the environment, pointed
# here into a scratch folder.
#   scratch_home <home> <runtime>
scratch_home() {
  export HOME="$1" XDG_DATA_HOME="$1/.local/share" XDG_CONFIG_HOME="$1/.config"
  export XDG_CACHE_HOME="$1/.cache" CODEX_HOME="$1/.codex" CLAUDE_CONFIG_DIR="$1/.claude"
  # Its own runtime folder: another test's window must not take this start over.
  export XDG_RUNTIME_DIR="$2"
  unset LOCALAPPDATA
  mkdir -p "$HOME" && mkdir -p -m 700 "$XDG_RUNTIME_DIR"
}

#   scratch_work: sets $work to a new temporary folder, removed at exit.
scratch_work() {
  work="$(mktemp -d)"
  # WebKit's helpers may still write their caches for a moment.
  trap 'sleep 0.5; rm -rf "$work" 2>/dev/null || true' EXIT
}

#   in_xvfb <seconds> <command> [args...]: runs the command under an X server of its own.
in_xvfb() {
  local seconds="$1"
  shift
  # Other test runs may start X servers meanwhile: start far from the usual :99.
  # The server can be slow to take connections after it says it is ready (a
  # start once failed with "cannot open the display"): wait until it does.
  timeout "$seconds" xvfb-run -a -n "$((200 + RANDOM % 4000))" -s "-screen 0 1280x800x24" \
    bash -c 'for _ in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done; exec "$@"' in_xvfb "$@"
}
