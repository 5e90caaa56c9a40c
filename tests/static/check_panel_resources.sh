#!/usr/bin/env bash
# Static check of vexttune.dll's resources: dialog 101 in English (1033) and Japanese (1041) with
# their captions and every control's place and size, the icon groups 116 and 117 that both use,
# and the test mode's bitmaps 106, 107, 110 and 115 at their sizes, 8 bits per pixel.
#   check_panel_resources.sh WINDRES FILE
set -euo pipefail
windres=$1
file=$2
rc=$("$windres" -i "$file" -O rc)
status=0
expect() {
    grep -qF -- "$1" <<<"$rc" || { echo "FAIL: no '$1' in the resources"; status=1; }
}
# The dialog of each language follows its LANGUAGE line.
dialogs=$(awk '/^LANGUAGE/ {lang=$2 $3} /^101 DIALOG/ {print lang}' <<<"$rc" | sort | tr '\n' ' ')
[ "$dialogs" = "17,1 9,1 " ] || { echo "FAIL: dialog 101 in languages '$dialogs'"; status=1; }
expect 'CAPTION "TVOUT"'
expect 'CAPTION L"TVOUT\x306e\x8a2d\x5b9a"'
expect 'FONT 8, "MS Sans Serif"'
expect 'FONT 10, L"\xff2d\xff33 \xff30\x30b4\x30b7\x30c3\x30af"'
expect '116 14 /* RT_GROUP_ICON */'
expect '117 14 /* RT_GROUP_ICON */'
# Every control's id and rectangle (x, y, width, height in dialog units), in template order, as the
# dialog of each language must carry them. The Japanese one places five controls apart.
english='1022 18 18 20 20
1023 17 34 20 20
1 185 123 60 10
2 185 138 60 10
1007 33 15 122 13
1008 33 31 122 13
1011 33 88 45 23
1009 17 120 57 8
1010 17 132 55 8
1015 83 92 8 50
1016 90 83 63 9
1001 170 15 61 15
1002 170 27 61 15
1003 170 39 73 15
1006 170 56 70 12
1004 169 84 68 13
1005 170 74 68 13
1014 185 93 60 10
1000 185 108 60 10
1020 80 75 75 70
1021 165 5 80 65
1019 15 110 62 35
1018 9 5 150 51
65535 9 66 150 85
1012 38 78 36 10
1017 94 95 55 45
65535 165 50 80 20
65535 11 78 27 8'
japanese=$(sed -e 's/^1022 18 18 /1022 17 18 /' -e 's/^1023 17 34 /1023 16 35 /' \
    -e 's/^1007 33 15 /1007 33 16 /' -e 's/^1008 33 31 /1008 33 34 /' \
    -e 's/^1011 33 88 45 23$/1011 33 88 45 20/' <<<"$english")
# windres writes "ICON text, id, x, y, cx, cy, style" and "CONTROL text, id, class, style, x, y,
# cx, cy"; no text of this dialog holds a comma.
controls() {
    awk -v lang="$1" '/^LANGUAGE/ {l = $2 $3} /^101 DIALOG/ {d = (l == lang)} /^END/ {d = 0}
        d && /^  (ICON|CONTROL) / {
            n = split($0, f, /, */)
            if ($1 == "ICON") print f[2], f[3], f[4], f[5], f[6]
            else print f[2], f[n - 3], f[n - 2], f[n - 1], f[n]
        }' <<<"$rc"
}
for pair in "9,1 english" "17,1 japanese"; do
    read -r lang name <<<"$pair"
    got=$(controls "$lang")
    if [ "$got" != "${!name}" ]; then
        echo "FAIL: the $name dialog's controls differ (id x y width height):"
        diff <(echo "${!name}") <(echo "$got") || true
        status=1
    fi
done
# A bitmap resource starts with its BITMAPINFOHEADER: size 40, width, height, planes 1 and 8 bits.
bitmap() {
    local header size w h planesBits
    header=$(awk -v id="$1" '$0 ~ "^" id " 2 /\\* RT_BITMAP" {getline; getline; print; exit}' <<<"$rc")
    read -r size w h planesBits _ <<<"$(tr -d ',L' <<<"$header")"
    if [ -z "$header" ] || [ $((size)) -ne 40 ] || [ $((w)) -ne "$2" ] || [ $((h)) -ne "$3" ] ||
        [ $((planesBits)) -ne $((0x80001)) ]; then
        echo "FAIL: bitmap $1 is not $2 x $3 at 8 bits per pixel: '$header'"
        status=1
    fi
}
bitmap 106 180 288
bitmap 107 32 32
bitmap 110 93 26
bitmap 115 64 64
[ $status -eq 0 ] && echo "$(basename "$file") resources: ok"
exit $status
