#!/usr/bin/env bash
# The desktop entry that makes the program the lumivane:// handler: written
# into the user's applications folder with the scheme and a quoted program
# path, and never an error when the desktop tools are missing.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
status=0
report() { echo "desktop-entry: $*" >&2; status=1; }

# A PATH with the basic tools only.
mkdir -p "$work/bin"
for tool in sed mkdir cat mv rm; do ln -s "$(command -v "$tool")" "$work/bin/$tool"; done
exe="$work/my \$dir \"x\"/lumivane"
HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" PATH="$work/bin" \
  /bin/bash "$root/scripts/install-desktop-entry.sh" "$exe" || report "the script failed without xdg tools"
entry="$work/data/applications/lumivane.desktop"
[ -f "$entry" ] || report "no entry written"
grep -qx 'MimeType=x-scheme-handler/lumivane;' "$entry" || report "scheme missing"
grep -qx 'Exec="'"$work"'/my \\\\$dir \\\\"x\\\\"/lumivane" %u' "$entry" || report "Exec line: $(grep Exec "$entry")"
ls "$work/data/applications" | grep -qv '^lumivane.desktop$' && report "a temporary file was left"

# With the tools present it still succeeds, and the scheme points at the entry.
if command -v xdg-mime >/dev/null 2>&1; then
  HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" \
    bash "$root/scripts/install-desktop-entry.sh" "/opt/lumivane" || report "the script failed with xdg tools"
  answer="$(HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" \
    xdg-mime query default x-scheme-handler/lumivane 2>/dev/null || true)"
  [ "$answer" = "lumivane.desktop" ] || report "xdg-mime answers '$answer'"
fi
# A relative path is refused without writing anything.
rm -rf "$work/data"
HOME="$work/home" XDG_DATA_HOME="$work/data" bash "$root/scripts/install-desktop-entry.sh" "out/lumivane" 2>/dev/null ||
  report "a relative path failed the caller"
[ ! -e "$work/data/applications/lumivane.desktop" ] || report "an entry was written for a relative path"

if [ "$status" = 0 ]; then echo "desktop-entry: passed"; fi
exit $status
