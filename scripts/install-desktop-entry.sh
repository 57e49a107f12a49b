#!/usr/bin/env bash
# Registers the built program for the current user as the handler of
# lumivane:// links: a desktop entry in the user's applications folder, made
# the default for the scheme when xdg-mime is there. Never fails the caller.
# Usage: install-desktop-entry.sh /absolute/path/to/lumivane
set -u
exe="${1:-}"
case "$exe" in
  /*) ;;
  *) echo "install-desktop-entry: an absolute program path is needed" >&2; exit 0 ;;
esac
apps="${XDG_DATA_HOME:-${HOME:-}/.local/share}/applications"
case "$apps" in
  /*) ;;
  *) exit 0 ;;
esac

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
Terminal=false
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
