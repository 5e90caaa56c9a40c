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
for res in 320x200 512x384 640x400 640x480 800x600 1024x768 1600x1200 400x300; do
    ctl get "$res" >"first-$res.txt"
done
"$wineserver" -w

# A clean machine: the registry editor imports the file, and the driver reads the same there.
export WINEPREFIX=$work/second
wine "$regedit" /s saved.reg
for res in 320x200 512x384 640x400 640x480 800x600 1024x768 1600x1200 400x300; do
    ctl get "$res" >"second-$res.txt"
    diff "first-$res.txt" "second-$res.txt" || fail "$res reads otherwise after regedit"
done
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

echo "$((failed == 0 ? 1 : 0)) passed, $failed failed"
[ "$failed" -eq 0 ]
