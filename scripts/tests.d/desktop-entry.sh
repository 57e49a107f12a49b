#!/usr/bin/env bash
# The desktop entry that makes the program the lumivane:// handler: written
# into the user's applications folder with the scheme, a quoted program path,
# its categories and the program's icon (installed in the user's hicolor
# theme), and never an error when the desktop tools are missing.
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
grep -qx 'Icon=lumivane' "$entry" || report "Icon line: $(grep Icon "$entry")"
grep -qx 'Categories=Development;Utility;' "$entry" || report "Categories line: $(grep Categories "$entry")"
hicolor="$work/data/icons/hicolor"
for icon in scalable/apps/lumivane.svg 256x256/apps/lumivane.png; do
  cmp -s "$root/build/icons/${icon##*/}" "$hicolor/$icon" || report "icon not installed as built: $icon"
  ls "$hicolor/${icon%/*}" | grep -qv "^${icon##*/}\$" && report "a temporary file was left beside $icon"
done

# The PNG is the SVG drawn at its size, with transparent corners.
size="$(identify -format '%wx%h %[channels]' "$root/build/icons/lumivane.png" 2>&1)"
[ "$size" = "256x256 srgba" ] || report "the PNG icon is '$size', not 256x256 with alpha"
gdk-pixbuf-thumbnailer -s 256 "$root/build/icons/lumivane.svg" "$work/drawn.png" || report "the SVG icon does not draw"
differing="$(compare -metric AE -fuzz 2% "$work/drawn.png" "$root/build/icons/lumivane.png" null: 2>&1 || true)"
[ "$differing" = "0" ] || report "the PNG icon is not the SVG drawn at 256 px ($differing pixels differ)"

# A second run replaces the files in place.
printf 'stale' > "$hicolor/256x256/apps/lumivane.png"
HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" PATH="$work/bin" \
  /bin/bash "$root/scripts/install-desktop-entry.sh" "$exe" || report "the second run failed"
cmp -s "$root/build/icons/lumivane.png" "$hicolor/256x256/apps/lumivane.png" || report "a second run left the old icon"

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
