#!/bin/sh
# Removes what `make install PREFIX=...` (or `cmake --install build --prefix ...`) put under PREFIX,
# as listed in PREFIX/share/chain-puzzle/installed-files.txt; the game's own folders go too when
# they are left empty, the shared ones (bin, share/applications, ...) stay.
set -eu
prefix=${1:?usage: uninstall.sh PREFIX}
list="$prefix/share/chain-puzzle/installed-files.txt"
if [ ! -f "$list" ]; then
    echo "uninstall.sh: nothing installed under $prefix (no $list)" >&2
    exit 1
fi
# The list names files relative to the prefix; nothing outside it is touched.
grep -v -e '^/' -e '\.\.' "$list" | while IFS= read -r file; do
    if [ -n "$file" ]; then rm -f "$prefix/$file"; fi
done
rm -f "$list"
if [ -d "$prefix/share/chain-puzzle" ]; then
    find "$prefix/share/chain-puzzle" -depth -type d -empty -delete
fi
echo "uninstalled from $prefix"
