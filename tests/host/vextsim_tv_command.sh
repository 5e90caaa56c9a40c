#!/usr/bin/env bash
# vextsim tv show as a person uses it: the still picture on a programmed board, both inputs, an
# animation, what a running test presents, and the errors.
set -euo pipefail
vextsim=$1
vextpanel=$2
export VEXT_SIM_ROOT=$(mktemp -d)
panel=
trap '[ -z "$panel" ] || kill "$panel" 2>/dev/null; rm -rf "$VEXT_SIM_ROOT"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
out=$VEXT_SIM_ROOT/out
mkdir "$out"

"$vextsim" tv show 0 "$out/none.png" 2>/dev/null && fail "no board"
"$vextsim" board create 0 >/dev/null
# A board that was never programmed: every register 0, the encoder held in reset.
"$vextsim" tv show 0 "$out/reset.png" | grep -q "no signal on this input" || fail "reset"

"$vextsim" tvout set 640x480 enable=1 outputDevice=2 >/dev/null
"$vextsim" board program 640x480 >/dev/null
shown=$("$vextsim" tv show 0 "$out/tv.png")
grep -q "composite input" <<<"$shown" || fail "composite only: $shown"
grep -q "640x480 NTSC-J, ratio 1/1" <<<"$shown" || fail "mode: $shown"
grep -q "the still picture" <<<"$shown" || fail "still: $shown"
"$vextsim" tv show 0 "$out/sv.png" --input svideo | grep -q "no signal" || fail "S-video off"
[ "$(head -c 8 "$out/tv.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "png"

"$vextsim" tv show 0 "$out/tv.png" --frames 3 "$out/tv.gif" | grep -q "(3 frames)" || fail "gif"
[ "$(head -c 6 "$out/tv.gif")" = GIF89a ] || fail "gif header"
"$vextsim" tv show 0 "$out/tv.png" --frames 2 "$out/tv.apng" >/dev/null
grep -q acTL "$out/tv.apng" || fail "apng"

for bad in "--input rgb" "--frames 0 $out/x.gif" "--frames 2 $out/x.bmp" "--frames 301 $out/x.gif"; do
    rc=0
    "$vextsim" tv show 0 "$out/x.png" $bad 2>/dev/null || rc=$?
    [ "$rc" = 2 ] || fail "'$bad' gave $rc"
done
rc=0
"$vextsim" tv show 0 "$out/no/such/dir.png" >/dev/null 2>&1 || rc=$?
[ "$rc" = 1 ] || fail "unwritable gave $rc"

# The television on one jack only: on composite while the driver drives S-video alone, the TV
# shows no signal; the screen given with --frame must be the mode's input size.
"$vextsim" tv connect 0 composite >/dev/null
"$vextsim" tvout set 640x480 outputDevice=1 >/dev/null
"$vextsim" board program 640x480 >/dev/null
shown=$("$vextsim" tv show 0 "$out/dark.png")
grep -q "composite input" <<<"$shown" || fail "composite cable: $shown"
grep -q "no signal on this input" <<<"$shown" || fail "S-video only: $shown"
shown=$("$vextsim" tv show 0 "$out/sv.png" --input svideo)
grep -q "no cable in its jack" <<<"$shown" || fail "no S-video cable: $shown"
rc=0
"$vextsim" tv show 0 "$out/x.png" --frame "$out/tv.png" 2>"$out/err" || rc=$?
[ "$rc" = 1 ] && grep -q "is 593x446; the display mode takes 640x480" "$out/err" || fail "frame size"
rc=0
"$vextsim" tv show 0 "$out/x.png" --frame "$out/none.png" 2>/dev/null || rc=$?
[ "$rc" = 1 ] || fail "missing frame gave $rc"
"$vextsim" tv connect 0 none >/dev/null
rc=0
"$vextsim" tv show 0 "$out/x.png" 2>"$out/err" || rc=$?
[ "$rc" = 1 ] && grep -q "has no television" "$out/err" || fail "no television"
for bad in "0 hdmi" "2 svideo" "0"; do
    rc=0
    "$vextsim" tv connect $bad 2>/dev/null || rc=$?
    [ "$rc" = 2 ] || fail "tv connect $bad gave $rc"
done
"$vextsim" tv connect 0 both >/dev/null
"$vextsim" tvout set 640x480 outputDevice=2 >/dev/null
"$vextsim" board program 640x480 >/dev/null

# While a test runs on the board's display, the TV shows its screen.
"$vextsim" reg set 'HKLM\hardware\DirectDrawDrivers\472BEA00-40DF-11D1-A9-DF-00-60-97-C2-ED-B2' \
    DriverName VEXTA >/dev/null
"$vextpanel" "testkeys frames 1000000" "click test" ok >/dev/null 2>&1 &
panel=$!
seen=
for _ in $(seq 100); do
    if "$vextsim" tv show 0 "$out/test.png" | grep -q "the test run's screen, 640x480"; then
        seen=1
        break
    fi
    sleep 0.1
done
[ -n "$seen" ] || fail "the test run's screen"
kill "$panel"
wait "$panel" 2>/dev/null || true
panel=
"$vextsim" tv show 0 "$out/after.png" | grep -q "the still picture" || fail "after the test"
echo "vextsim tv: ok"
