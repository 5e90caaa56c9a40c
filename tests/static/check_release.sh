#!/usr/bin/env bash
# Unpacks the release archive into OUT (where the other static checks then read the modules) and
# checks what it holds: exactly the shipped modules, the NT 4.0 medium and the two guides, nothing
# of the build tree; the guides show the release's name, are ASCII and end their lines in CR LF;
# and each shipped module, the medium's setup included, has its symbol file beside the archive,
# which its debug link names.
#   check_release.sh CMAKE OBJDUMP ZIP NAME OUT
set -euo pipefail
cmake=$1
objdump=$2
zip=$3
name=$4
out=$5
status=0
fail() { echo "FAIL: $*"; status=1; }
[ -f "$zip" ] || { echo "FAIL: no archive $zip"; exit 1; }
rm -rf "$out"
mkdir -p "$out"
(cd "$out" && "$cmake" -E tar xf "$zip")

want="$name/NT4SETUP/README.txt
$name/NT4SETUP/vextlink.dl_
$name/NT4SETUP/vextsetup.exe
$name/NT4SETUP/vexttune.dl_
$name/WIN95-98.TXT
$name/WINNT4.TXT
$name/vextctl.exe
$name/vextlink.dll
$name/vextpanel.exe
$name/vexttune.dll"
got=$(cd "$out" && find . -mindepth 1 -not -type d | sed 's|^\./||' | LC_ALL=C sort)
[ "$got" = "$want" ] || fail "the archive holds:"$'\n'"$(diff <(echo "$want") <(echo "$got") || true)"

for guide in WIN95-98.TXT WINNT4.TXT; do
    file=$out/$name/$guide
    [ -f "$file" ] || continue
    [ "$(head -n 1 "$file" | tr -d '\r')" = "$name" ] || fail "$guide does not start with $name"
    bare=$(grep -c $'[^\r]$' "$file" || true)
    [ "$bare" = 0 ] || fail "$guide has $bare lines without CR LF"
    # Plain ASCII, so that every Windows of the users shows it alike, whatever its code page.
    other=$(LC_ALL=C grep -c $'[^\t\r -~]' "$file" || true)
    [ "$other" = 0 ] || fail "$guide has $other lines with characters outside ASCII"
done

symbols=$(dirname "$zip")/$name-symbols
for module in vextlink.dll vexttune.dll vextpanel.exe vextctl.exe NT4SETUP/vextsetup.exe; do
    file=$out/$name/$module
    [ -f "$file" ] || continue
    base=$(basename "$module")
    link=$("$objdump" -s -j .gnu_debuglink "$file" | awk '/^ [0-9a-f]+ / {s = s $NF} END {print s}')
    [[ $link == "$base.debug"* ]] || fail "$base links to the symbol file '$link', not $base.debug"
    [ -f "$symbols/$base.debug" ] || { fail "no symbol file $symbols/$base.debug"; continue; }
    "$objdump" -h "$symbols/$base.debug" | grep -q ' \.debug_info ' ||
        fail "$base.debug holds no debugging information"
done
[ $status -eq 0 ] && echo "$name.zip: ok"
exit $status
