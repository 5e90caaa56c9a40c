#!/usr/bin/env bash
# vextctl.exe and the system's own registry editor: the settings that vextctl exports in one
# machine, imported with "regedit /s" into a clean one, read back the same through the driver
# there, every value of every resolution. Each machine is a wine prefix of its own.
# REGEDIT is the registry editor of the program's own kind: a 32-bit program's HKLM\Software
# is the 64-bit prefix's Wow6432Node, which the 32-bit editor (syswow64) writes.
#   run_vextctl_regedit.sh WINE_RUN VEXTCTL_EXE REGEDIT EXPECTED_EXPORT WORK_DIR
set -euo pipefail
wine_run=$1
vextctl=$2
regedit=$3
expected=$4
work=$5
rm -rf "$work"
mkdir -p "$work"
cd "$work"
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }
failed=0
wineserver=/usr/lib/wine/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)
# A wine program that starts while its prefix's wineserver is shutting down after the last one
# (it lingers a few seconds) can lose its connection before it runs: that start is made again.
wine() {
    local err=$work/wine-stderr.txt status
    for attempt in 1 2 3; do
        status=0
        "$wine_run" "$@" 2>"$err" || status=$?
        if [ "$status" -eq 0 ] || ! grep -q "wine client error" "$err"; then
            cat "$err" >&2
            return "$status"
        fi
        sleep 1
    done
    cat "$err" >&2
    return "$status"
}
ctl() { wine "$vextctl" "$@"; }

# The first machine: the settings of the host test's storeSomeSettings.
export WINEPREFIX=$work/first
ctl set 640x480 enable=1 brightness=200 contrast=5 overH=40 underV=7 >/dev/null
ctl set 800x600 underscan=1 underH=60 >/dev/null
ctl set 512x384 outputDevice=1 dotCrawl=1 flickerFilter=1 tvOnly=1 >/dev/null
ctl set 1600x1200 overH=65535 >/dev/null
ctl export saved.reg
cmp saved.reg "$expected" || fail "the export differs from $expected (the host build's)"
# Every resolution read in one start of the program (each costs about a second under emulation).
resolutions=(320x200 512x384 640x400 640x480 800x600 1024x768 1600x1200 400x300)
ctl get "${resolutions[@]}" >first.txt
printed=$(grep -c '^resolution ' first.txt || true)
[ "$printed" -eq 8 ] || fail "get printed $printed resolutions, not 8"
"$wineserver" -w

# A clean machine: the registry editor imports the file, and the driver reads the same there.
export WINEPREFIX=$work/second
wine "$regedit" /s saved.reg
ctl get "${resolutions[@]}" >second.txt
diff first.txt second.txt || fail "the settings read otherwise after regedit"
ctl export again.reg
cmp saved.reg again.reg || fail "the clean machine exports another file"
"$wineserver" -w
# The values keep their 50 bytes, zeros included, as wine's own registry files show them:
# brightness is "200" and 47 zeros, the last of which the file leaves out as a string's end.
values() {
    awk '/^\[/ {on = index($0, "Dudezi2\\\\TVOut") > 0; next} on && /^"DIZA2/' "$1/system.reg" | sort
}
values first >first-values.txt
values second >second-values.txt
# The first machine holds the values that were set; the second every value of the file.
[ "$(wc -l <second-values.txt)" -eq 87 ] ||
    fail "the clean machine holds $(wc -l <second-values.txt) values, not 87"
[ -z "$(comm -23 first-values.txt second-values.txt)" ] || fail "regedit stored other values"
zeros=$(printf '\\0%.0s' $(seq 46))
grep -qxF "\"DIZA2_TVOUT_BRIGHTNESS\"=\"200$zeros\"" second-values.txt ||
    fail "brightness is not 200 padded to 50 characters"

# vextctl.exe import reads as the host build does: a comment is one line, whatever it ends with
# (as the registry editor reads it too); a file cut short, a UTF-16 file or a line that no
# REGEDIT4 file holds stores nothing; the registry editor's export of the whole key imports.
key='[HKEY_LOCAL_MACHINE\Software\3Vav Interactive\Dudezi2\TVOut'
overH() { ctl get "$@" | tr -d '\r' | awk '$1 == "overH" {printf "%s ", $2}'; }
printf 'REGEDIT4\r\n\r\n%s\\640x480\\OverScan]\r\n"DIZA2_TVOUT_HORIZONTAL"="40"\r\n; next one, see C:\\\r\n%s\\800x600\\OverScan]\r\n"DIZA2_TVOUT_HORIZONTAL"="50"\r\n' \
    "$key" "$key" >comment.reg
for importer in vextctl regedit; do
    ctl set 640x480 overH=1 >/dev/null
    ctl set 800x600 overH=1 >/dev/null
    if [ "$importer" = vextctl ]; then
        ctl import comment.reg >import.txt || fail "vextctl import of comment.reg failed"
        grep -q '^2 resolutions stored' import.txt || fail "comment.reg: $(cat import.txt)"
    else
        wine "$regedit" /s comment.reg
    fi
    got=$(overH 640x480 800x600)
    [ "$got" = "40 50 " ] || fail "$importer: comment.reg gives overH $got, not 40 and 50"
done
refused() {  # FILE TEXT: import stores nothing, exits 2 and says TEXT
    local before status=0
    before=$(ctl get 640x480)
    ctl import "$1" 2>err.txt >/dev/null || status=$?
    [ "$status" -eq 2 ] && grep -qF "$2" err.txt || fail "$1: exit $status, $(cat err.txt)"
    [ "$(ctl get 640x480)" = "$before" ] || fail "$1 stored something"
}
printf 'REGEDIT4\r\n\r\n%s]\r\n"DIZA2_TVOUT_CONTRAST"="6"\r\n"DIZA2_TVOUT_BRIGHTNESS"=hex(1):32,30\r\n' \
    "$key" >cut.reg
refused cut.reg "line 5: DIZA2_TVOUT_BRIGHTNESS: the data ends without the NUL"
printf 'REGEDIT4\r\n\r\n%s]\r\n"DIZA2_TVOUT_CONTRAST"="6"' "$key" >noend.reg
refused noend.reg "line 4: the file ends inside this line"
printf '\xff\xfeR\0E\0G\0' >utf16.reg
refused utf16.reg "line 1: a UTF-16 (Unicode) file, which vextctl does not read: export the key again in the REGEDIT4 format"
{ printf 'REGEDIT4\r\n; '; head -c 8192 /dev/zero | tr '\0' x; printf '\r\n'; } >long.reg
refused long.reg "line 2: longer than 4096 characters"
{ cat saved.reg
  printf '\r\n%s]\r\n"DIZA2_TVOUT_IGNORE_CH7003"="1"\r\n\r\n%s\\Unknown]\r\n"DIZA2_TVOUT_UNDERSCAN"="1"\r\n' \
      "$key" "$key"; } >whole.reg
ctl import whole.reg >import.txt || fail "whole.reg: $(cat import.txt)"
grep -q '^16 resolutions stored' import.txt && grep -q 'DIZA2_TVOUT_IGNORE_CH7003 stored as 1' import.txt &&
    grep -q 'the subkey Unknown and its values left out' import.txt || fail "whole.reg: $(cat import.txt)"
"$wineserver" -w

echo "$((failed == 0 ? 1 : 0)) passed, $failed failed"
[ "$failed" -eq 0 ]
