# Sourced by the suites that start the real window: every folder the program
# uses comes from the environment, pointed here into a scratch folder.
#   scratch_home <home> <runtime>
scratch_home() {
  export HOME="$1" XDG_DATA_HOME="$1/.local/share" XDG_CONFIG_HOME="$1/.config"
  export XDG_CACHE_HOME="$1/.cache" CODEX_HOME="$1/.codex" CLAUDE_CONFIG_DIR="$1/.claude"
  # Its own runtime folder: another test's window must not take this start over.
  export XDG_RUNTIME_DIR="$2"
  unset LOCALAPPDATA
  mkdir -p "$HOME" && mkdir -p -m 700 "$XDG_RUNTIME_DIR"
}
