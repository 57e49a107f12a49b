#!/usr/bin/env bash
# Registers the built program for the current user as the handler of
# lumivane:// links: a desktop entry in the user's applications folder, made
# the default for the scheme when xdg-mime is there, and the program's icon
# in the user's hicolor theme for launchers. Never fails the caller.
# Usage: install-desktop-entry.sh /absolute/path/to/lumivane
set -u
exe="${1:-}"
case "$exe" in
  /*) ;;
  *) echo "install-desktop-entry: an absolute program path is needed" >&2; exit 0 ;;
esac
data="${XDG_DATA_HOME:-${HOME:-}/.local/share}"
case "$data" in
  /*) ;;
  *) exit 0 ;;
esac
apps="$data/applications"
here="${0%/*}"
[ "$here" != "$0" ] || here=.
icons="$here/../build/icons"

# install_file <source> <target>: replaced whole or left as it was.
install_file() {
  local tmp="$2.tmp.$$"
  mkdir -p "${2%/*}" 2>/dev/null || return 0
  if cat "$1" > "$tmp" 2>/dev/null; then
    mv -f "$tmp" "$2" 2>/dev/null || rm -f "$tmp"
  else
    rm -f "$tmp"
  fi
}
# The icon goes in before the entry that names it.
install_file "$icons/lumivane.svg" "$data/icons/hicolor/scalable/apps/lumivane.svg"
install_file "$icons/lumivane.png" "$data/icons/hicolor/256x256/apps/lumivane.png"

# Exec quoting of desktop entries: the path in double quotes with ", `, $ and
# \ escaped, then every \ doubled again for the string level of the file;
# a literal % is written %%.
quoted="$(printf '%s' "$exe" | sed -e 's/[\\"`$]/\\&/g' -e 's/\\/\\\\/g' -e 's/%/%%/g')"

mkdir -p "$apps" 2>/dev/null || exit 0
entry="$apps/lumivane.desktop"
tmp="$entry.tmp.$$"
if ! cat > "$tmp" 2>/dev/null <<ENTRY
[Desktop Entry]
Type=Application
Name=Lumivane
Exec="$quoted" %u
Icon=lumivane
Terminal=false
Categories=Development;Utility;
MimeType=x-scheme-handler/lumivane;
ENTRY
then
  rm -f "$tmp"
  exit 0
fi
mv -f "$tmp" "$entry" 2>/dev/null || { rm -f "$tmp"; exit 0; }

if command -v update-desktop-database >/dev/null 2>&1; then
  update-desktop-database "$apps" >/dev/null 2>&1 || true
fi
if command -v xdg-mime >/dev/null 2>&1; then
  xdg-mime default lumivane.desktop x-scheme-handler/lumivane >/dev/null 2>&1 || true
fi
exit 0
