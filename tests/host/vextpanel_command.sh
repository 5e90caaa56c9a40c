#!/usr/bin/env bash
# vextpanel as a person uses it on the simulation: the library is loaded and attached, the
# scripted user edits the dialog, OK stores through the driver, and the picture is written.
set -euo pipefail
vextpanel=$1
vextsim=$2
export VEXT_SIM_ROOT=$(mktemp -d)
trap 'rm -rf "$VEXT_SIM_ROOT"' EXIT
unset VEXT_SIM_USER_LANGUAGE VEXT_SIM_SYSTEM_LANGUAGE

out=$("$vextpanel" "slide contrast 6" "slide resolution 3" "click underscan" "help brightness" \
    "help reso" "png $VEXT_SIM_ROOT/panel.png" show ok)
expect() {
    grep -qF -- "$1" <<<"$out" || { echo "missing: $1"; echo "$out"; exit 1; }
}
expect 'help: VEXTPAGE.HLP, topic 100003'
expect 'no help for control -1'
expect '1012 text "800 x 600"'
expect '1010 (o) "&Underscan"'
expect '1000 button "&Test" (greyed)'
[ "$(head -c 8 "$VEXT_SIM_ROOT/panel.png" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] ||
    { echo "no PNG written"; exit 1; }
"$vextsim" tvout get 800x600 | grep -qE 'underscan +1$'
"$vextsim" tvout get 512x384 | grep -qE 'contrast +6$'

# Japanese user and system: the Japanese dialog and help file.
out=$(VEXT_SIM_USER_LANGUAGE=0x0411 VEXT_SIM_SYSTEM_LANGUAGE=1041 "$vextpanel" show "help ok" esc)
expect 'dialog 101 "TVOUTの設定" (language 0x411)'
expect '2 button "ｷｬﾝｾﾙ"'
expect 'help: VEXTPAGJ.HLP, topic 100013'

# A root set to Japanese: its users and the system both Japanese, the picture of the Japanese
# dialog (wider, for the Japanese font's base units); one process can still be English.
"$vextsim" system set language ja
out=$("$vextpanel" show "help ok" "png $VEXT_SIM_ROOT/ja.png" esc)
expect 'dialog 101 "TVOUTの設定" (language 0x411)'
expect 'help: VEXTPAGJ.HLP, topic 100013'
out=$(VEXT_SIM_USER_LANGUAGE=0x0409 "$vextpanel" show "help ok" esc)
expect 'dialog 101 "TVOUT" (language 0x409)'
expect 'help: VEXTPAGJ.HLP, topic 100013'
"$vextsim" system set language en
width() { od -An -tu1 -j16 -N4 "$1" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }'; }
[ "$(width "$VEXT_SIM_ROOT/ja.png")" -gt "$(width "$VEXT_SIM_ROOT/panel.png")" ] ||
    { echo "the Japanese picture is not the wider one"; exit 1; }

# The test mode: the board's driver named in the registry enables Test; the scripted keys raise
# brightness by its step and keep it with Enter on "OK"; the frames are written.
"$vextsim" reg set 'HKLM\hardware\DirectDrawDrivers\472BEA00-40DF-11D1-A9-DF-00-60-97-C2-ED-B2' \
    DriverName VEXTA >/dev/null
out=$("$vextpanel" "testkeys frames 20 up up right frames 10 png $VEXT_SIM_ROOT/test.png down down enter" \
    "click test" show ok)
expect "test frame: $VEXT_SIM_ROOT/test.png"
expect '1008 trackbar 138 in 90..208 ticks 11'
[ "$(head -c 8 "$VEXT_SIM_ROOT/test.png" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] ||
    { echo "no frame written"; exit 1; }
"$vextsim" tvout get 640x480 | grep -qE 'brightness +138$'

# Without a DirectDraw driver named VEXTA the test cannot start.
printf 'display "Primary display driver"\n' >"$VEXT_SIM_ROOT/display-devices.txt"
out=$("$vextpanel" "click test" cancel)
expect 'message box "ERROR": ERROR'

# Every control, the hidden ones too.
out=$("$vextpanel" show)
expect '1004 [ ] "FreezeDotCrawl" (hidden)'
expect '1017 frame (hidden)'

# --help is no error.
out=$("$vextpanel" --help) || { echo "--help exits $?"; exit 1; }
expect 'usage: vextpanel [COMMAND]...'

# An error stops the run before anything more is done, and the exit status tells. A command
# that is not understood stops it before the dialog opens; the OK after it stores nothing.
"$vextsim" tvout set 640x480 contrast=2 >/dev/null
stored() { "$vextsim" tvout get 640x480 | grep -qE "contrast +$1\$"; }
fails() {  # fails STATUS COMMAND...: runs vextpanel, which must exit with STATUS
    local want=$1 status=0
    shift
    out=$("$vextpanel" "$@" 2>&1) || status=$?
    [ "$status" -eq "$want" ] || { echo "vextpanel $* exits $status, not $want"; echo "$out"; exit 1; }
}
fails 2 "slide contrast 6" "frobnicate 3" ok
expect 'not understood: "frobnicate 3"'
[[ "$out" != *"closing the dialog"* ]] || { echo "the dialog opened"; exit 1; }
fails 2 "slide contrast" ok
fails 2 "click nothing" ok
fails 2 "testkeys bogus" ok
expect 'not a key or script word: bogus'
stored 2 || { echo "a script not understood stored"; exit 1; }
# A picture that cannot be written ends the script there: the dialog closes, cancelled.
fails 1 "slide contrast 6" "png $VEXT_SIM_ROOT/no/such/dir/panel.png" ok
expect "cannot write $VEXT_SIM_ROOT/no/such/dir/panel.png"
expect 'closing the dialog'
stored 2 || { echo "the OK after a failed picture stored"; exit 1; }
# So do a control that the dialog does not have, and a command after the dialog has closed.
fails 1 "slide contrast 6" "click 4242" ok
expect 'the dialog has no control 4242'
stored 2 || { echo "the OK after a missing control stored"; exit 1; }
fails 1 "slide contrast 6" ok show
expect '"show" and what follows are not run'
stored 6 || { echo "the OK before the error did not store"; exit 1; }
# The debugger output that a store's reason is looked for in is no regular file (a FIFO without a
# writer, a link to a device without end): the store is still watched, and the panel ends.
for kind in fifo zero; do
    rm -f "$VEXT_SIM_ROOT/debug-output.log"
    if [ $kind = fifo ]; then mkfifo "$VEXT_SIM_ROOT/debug-output.log"
    else ln -s /dev/zero "$VEXT_SIM_ROOT/debug-output.log"; fi
    code=0
    timeout 30 "$vextpanel" "slide contrast 5" ok >/dev/null 2>&1 || code=$?
    [ "$code" -eq 0 ] || { echo "debug-output.log as a $kind: exit $code"; exit 1; }
    "$vextsim" tvout get 512x384 | grep -qE 'contrast +5$' || { echo "$kind: not stored"; exit 1; }
    "$vextsim" tvout set 512x384 contrast=6 >/dev/null
done
rm -f "$VEXT_SIM_ROOT/debug-output.log"
echo "vextpanel: ok"
