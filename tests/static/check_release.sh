#!/usr/bin/env bash
# Unpacks the release archive into OUT (where the other static checks then read the modules) and
# checks what the release holds:
# - the archive: exactly README.TXT, LICENSE.TXT, CHANGES.TXT, the two guides, the shipped
#   modules and the NT 4.0 medium, nothing of the build tree; beside it the symbol archive with
#   each module's symbol file (the medium's setup included), and SHA256SUMS that match both;
# - the texts a Windows user reads: ASCII, CR LF, no line wider than 79 columns; the guides start
#   with the release's name, speak of no path that the archive does not hold, carry no Markdown
#   and no words of the developers' side; the NT 4.0 guide says how to take away each thing that
#   setup wrote;
# - what makes two builds of one commit alike: every entry of both archives dated alike; no PE
#   or export-table time stamp; no path of this source tree or build folder in a symbol file;
#   each module's debug link naming its symbol file with that file's CRC.
#   check_release.sh CMAKE OBJDUMP RELEASE_DIR NAME OUT SOURCE_DIR BINARY_DIR
set -euo pipefail
cmake=$1
objdump=$2
release=$3
name=$4
out=$5
source_dir=$6
binary_dir=$7
objcopy=${objdump%objdump}objcopy
zip=$release/$name.zip
symbols_zip=$release/$name-symbols.zip
status=0
fail() { echo "FAIL: $*"; status=1; }
[ -f "$zip" ] || { echo "FAIL: no archive $zip"; exit 1; }
[ -f "$symbols_zip" ] || { echo "FAIL: no symbol archive $symbols_zip"; exit 1; }
rm -rf "$out"
mkdir -p "$out/symbols"
(cd "$out" && "$cmake" -E tar xf "$zip")
(cd "$out/symbols" && "$cmake" -E tar xf "$symbols_zip")
# The time stamp in a PE file's header.
pe_stamp() {
    local pe
    pe=$(od -An -tu4 -j 60 -N 4 "$1" | tr -d ' ')
    od -An -tu4 -j $((pe + 8)) -N 4 "$1" | tr -d ' '
}
files() { (cd "$1" && find . -mindepth 1 -not -type d | sed 's|^\./||' | LC_ALL=C sort); }

want="$name/CHANGES.TXT
$name/LICENSE.TXT
$name/NT4SETUP/README.txt
$name/NT4SETUP/vextlink.dl_
$name/NT4SETUP/vextsetup.exe
$name/NT4SETUP/vexttune.dl_
$name/README.TXT
$name/WIN95-98.TXT
$name/WINNT4.TXT
$name/vextctl.exe
$name/vextlink.dll
$name/vextpanel.exe
$name/vexttune.dll"
got=$(files "$out" | grep -v '^symbols/')
[ "$got" = "$want" ] || fail "the archive holds:"$'\n'"$(diff <(echo "$want") <(echo "$got") || true)"
want_symbols=$(for m in vextctl.exe vextlink.dll vextpanel.exe vextsetup.exe vexttune.dll; do
    echo "$name-symbols/$m.debug"
done)
got=$(files "$out/symbols")
[ "$got" = "$want_symbols" ] ||
    fail "the symbol archive holds:"$'\n'"$(diff <(echo "$want_symbols") <(echo "$got") || true)"

handed=$(cd "$release" && ls -A | LC_ALL=C sort)
[ "$handed" = "$(printf '%s\n' SHA256SUMS "$name-symbols.zip" "$name.zip")" ] ||
    fail "the release folder holds:"$'\n'"$handed"
sums=$(cd "$release" && sha256sum "$name.zip" "$name-symbols.zip")
[ "$sums" = "$(cat "$release/SHA256SUMS")" ] || fail "SHA256SUMS does not hold the archives' sums"

# Entries in byte order, each dated with the one source date, with no owner or time fields of
# the builder (zip -X).
for archive in "$zip" "$symbols_zip"; do
    listing=$(unzip -Z -T "$archive" | grep '^-')
    names=$(awk '{print $NF}' <<<"$listing")
    [ "$names" = "$(LC_ALL=C sort <<<"$names")" ] || fail "$(basename "$archive"): entries unsorted"
    dates=$(awk '{print $(NF-1)}' <<<"$listing" | sort -u)
    [ "$(wc -l <<<"$dates")" = 1 ] || fail "$(basename "$archive"): entries dated"$'\n'"$dates"
    modes=$(awk '{print $1}' <<<"$listing" | sort -u)
    [ "$modes" = "-rw-r--r--" ] || fail "$(basename "$archive"): entries with modes $modes"
    extra=$(unzip -Z -v "$archive" | grep 'length of extra field:' | grep -vc ' 0 bytes$' || true)
    [ "$extra" = 0 ] || fail "$(basename "$archive"): $extra entries with extra fields"
done

# The texts as Windows users read them.
for text in README.TXT LICENSE.TXT CHANGES.TXT WIN95-98.TXT WINNT4.TXT NT4SETUP/README.txt; do
    file=$out/$name/$text
    [ -f "$file" ] || continue
    bare=$(grep -c $'[^\r]$' "$file" || true)
    [ "$bare" = 0 ] || fail "$text has $bare lines without CR LF"
    # Plain ASCII, so that every Windows of the users shows it alike, whatever its code page.
    other=$(LC_ALL=C grep -c $'[^\t\r -~]' "$file" || true)
    [ "$other" = 0 ] || fail "$text has $other lines with characters outside ASCII"
    wide=$(tr -d '\r' <"$file" | awk 'length($0) > 79 {print NR ": " $0}')
    [ -z "$wide" ] || fail "$text has lines wider than 79 columns:"$'\n'"$wide"
done
grep -q 'Copyright (C) 2026 The vext project' "$out/$name/LICENSE.TXT" ||
    fail "LICENSE.TXT without the project's copyright line"
grep -q 'MIT' "$out/$name/LICENSE.TXT" || fail "LICENSE.TXT is not the MIT licence"

for guide in WIN95-98.TXT WINNT4.TXT; do
    file=$out/$name/$guide
    [ -f "$file" ] || continue
    text=$(tr -d '\r' <"$file")
    [ "$(head -n 1 <<<"$text")" = "$name" ] || fail "$guide does not start with $name"
    # Every folder or file of the release that the guide names, the archive holds.
    while read -r path; do
        relative=${path#?:\\}
        relative=${relative//\\//}
        [ -e "$out/$relative" ] || fail "$guide names $path, which the archive does not hold"
    done < <(grep -oi '[a-z]:\\vext[^ ,;:)]*' <<<"$text" | sed 's/[.]$//' | sort -u)
    grep -q "^    unzip $name.zip\$" <<<"$text" || fail "$guide does not say how to unpack $name.zip"
    grep -q "^    cd C:\\\\$name\$" <<<"$text" || [ "$guide" != WIN95-98.TXT ] ||
        fail "$guide does not change to C:\\$name"
    # What only a developer says, and Markdown that plain text shows as it is.
    for words in '/dev/' 'on both builds' 'on every build' '```' '|---' '](' '`' 'wine' 'Linux' \
        'simulation'; do
        found=$(grep -nF -- "$words" <<<"$text" || true)
        [ -z "$found" ] || fail "$guide says '$words':"$'\n'"$found"
    done
done

# The NT 4.0 guide takes away what setup wrote, and says what setup's Japanese texts mean.
if [ -f "$out/$name/WINNT4.TXT" ]; then
    nt=$(tr -d '\r' <"$out/$name/WINNT4.TXT" | tr '\n' ' ' | tr -s ' ')
    grep -q "Taking it away again" <<<"$nt" || fail "WINNT4.TXT has no removal section"
    for thing in viziza dudiz RUVurez '{00BD7141-4A41-11d1-89EA-0020AFC43773}' \
        PropertySheetHandlers 'SOFTWARE\3Vav Interactive' 'Dudezi2\TVOut' \
        vextpage.hlp vextpagj.hlp rerez2u.dll vuvad3o.dll vextlink.dll vextpage.dll vexttune.dll \
        vextaux.dll riched20.dll viziza.sys dudiz.sys ruvurez.sys Restart \
        'Vextaro Setup' 'Restart now?' boxes; do
        grep -qF -- "$thing" <<<"$nt" || fail "WINNT4.TXT does not name $thing"
    done
fi

# Two builds of one commit give the same modules: no time in them, no folder of the builder in
# their symbol files, whose CRC their debug links carry.
for module in vextlink.dll vexttune.dll vextpanel.exe vextctl.exe NT4SETUP/vextsetup.exe; do
    file=$out/$name/$module
    [ -f "$file" ] || continue
    base=$(basename "$module")
    headers=$("$objdump" -p "$file")
    [ "$(pe_stamp "$file")" = 0 ] || fail "$base has the time $(pe_stamp "$file") in its header"
    if grep -q '^The Export Tables' <<<"$headers"; then
        export_stamp=$(awk '/^Time\/Date stamp/ {print $NF; exit}' <<<"$headers")
        [ "$export_stamp" = 0 ] || fail "$base has the time $export_stamp in its export table"
    fi
    "$objcopy" --dump-section ".gnu_debuglink=$out/debuglink" "$file" "$out/module" || {
        fail "$base has no debug link"
        continue
    }
    # The section: the file name, zeros to a 4-byte boundary, the file's CRC.
    link=$(head -c $(($(stat -c %s "$out/debuglink") - 4)) "$out/debuglink" | tr -d '\0')
    [ "$link" = "$base.debug" ] || fail "$base links to the symbol file '$link', not $base.debug"
    debug=$out/symbols/$name-symbols/$base.debug
    [ -f "$debug" ] || { fail "no symbol file $base.debug"; continue; }
    "$objdump" -h "$debug" | grep -q ' \.debug_info ' ||
        fail "$base.debug holds no debugging information"
    [ "$(pe_stamp "$debug")" = 0 ] ||
        fail "$base.debug has the time $(pe_stamp "$debug") in its header"
    want_crc=$(tail -c 4 "$out/debuglink" | od -An -tx1 | tr -d ' \n')
    crc=$(gzip -c <"$debug" | tail -c 8 | head -c 4 | od -An -tx1 | tr -d ' \n')
    [ "$crc" = "$want_crc" ] || fail "$base's debug link has the CRC $want_crc, $base.debug $crc"
    # (also as a symbol name made of a path, as dlltool makes them).
    for folder in "$source_dir" "$binary_dir" "${source_dir//[^A-Za-z0-9]/_}"; do
        if LC_ALL=C grep -qaF "$folder" "$debug"; then
            fail "$base.debug names the builder's folder $folder"
        fi
    done
    # Nor the way from the build folder to the sources, which a compiler launcher may use.
    if LC_ALL=C grep -qaE '\.\./(driver|hardware|panel|platform|setup|tools)(/|$)' "$debug"; then
        fail "$base.debug names sources by their way from the build folder"
    fi
done
rm -f "$out/debuglink" "$out/module"
[ $status -eq 0 ] && echo "$name.zip: ok"
exit $status
