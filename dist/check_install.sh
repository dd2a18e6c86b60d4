#!/bin/sh
# ctest install_as_a_desktop_program: installs the build into a temporary prefix, checks the menu
# entry and the metadata with their validators, runs the installed game away from the build (its
# resources found from its own folder), and uninstalls it again.
set -eu
build=$1 source=$2 id=$3 validate_desktop=$4 validate_appstream=$5
prefix=$(mktemp -d /tmp/game-install-XXXXXX)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "check_install: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/game bin/game-save share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
         share/icons/hicolor/scalable/apps/$id.svg share/chain-puzzle/resources/Art/UI/DialogFrame.svg \
         share/chain-puzzle/resources/Tables share/chain-puzzle/resources/Audio \
         share/chain-puzzle/installed-files.txt; do
    [ -e "$prefix/$f" ] || fail "$f was not installed"
done
case "$validate_desktop" in *NOTFOUND*|'') fail "desktop-file-validate is missing (package desktop-file-utils)";; esac
case "$validate_appstream" in *NOTFOUND*|'') fail "appstreamcli is missing (package appstream)";; esac
"$validate_desktop" "$prefix/share/applications/$id.desktop" || fail "the .desktop entry is not valid"
"$validate_appstream" validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" ||
    fail "the AppStream metadata is not valid"

# The installed game, run from elsewhere with the build and the sources out of its reach: a play
# scene headless, its screenshot drawn from the installed art, and no resource missing in its log.
data="$prefix/data"
mkdir -p "$data"
(cd / && SDL_AUDIODRIVER=dummy "$prefix/bin/game" --headless --data-dir "$data" --scene puzzle --frames 120 \
    --screenshot "$prefix/shot.png") || fail "the installed game did not run"
[ -s "$prefix/shot.png" ] || fail "no screenshot"
if grep -E "cannot be drawn|not found|no such file|No resource" "$data/game.log"; then
    fail "the installed game misses resources"
fi
grep -q "Resources from $prefix/share/chain-puzzle/resources" "$data/game.log" ||
    fail "the installed game did not read its own resources"

"$source/scripts/uninstall.sh" "$prefix" >/dev/null
left=$(find "$prefix" -type f ! -path "$data/*" ! -name shot.png)
[ -z "$left" ] || fail "left after uninstalling: $left"
echo "check_install: installed, validated, ran and uninstalled under $prefix"
