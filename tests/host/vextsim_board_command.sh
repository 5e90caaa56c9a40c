#!/usr/bin/env bash
# The board commands as a person uses them: create a board, have the driver program it, read the
# encoder registers, write the capture, and change a setting live from a second process.
set -euo pipefail
vextsim=$1
export VEXT_SIM_ROOT=$(mktemp -d)
holder=
trap '[ -z "$holder" ] || kill "$holder" 2>/dev/null; rm -rf "$VEXT_SIM_ROOT"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$vextsim" board create 0 >/dev/null
"$vextsim" tvout set 640x480 enable=1 brightness=150 >/dev/null
"$vextsim" board program 640x480 | grep -q "encoder programmed, TV output on" || fail "program"
shown=$("$vextsim" board show 0)
grep -qE ' 9:150 ' <<<"$shown" || fail "register 9: $shown"
grep -qE '14: 11 ' <<<"$shown" || fail "register 14: $shown"
grep -q 'protocol errors: 0;' <<<"$shown" || fail "errors: $shown"

"$vextsim" board vcd 0 "$VEXT_SIM_ROOT/bus.vcd" >/dev/null
grep -q '^\$var wire 1 ! scl \$end$' "$VEXT_SIM_ROOT/bus.vcd" || fail "vcd scl"
grep -q '^\$var wire 1 " sda \$end$' "$VEXT_SIM_ROOT/bus.vcd" || fail "vcd sda"

# The host process gone, the section is gone too: a set only stores the settings.
"$vextsim" tvout set 640x480 brightness=180 >/dev/null
"$vextsim" board show 0 | grep -qE ' 9:150 ' || fail "changed without a host"

# With a host holding the section, the change reaches the encoder while the mode stays up: on
# Windows 98 from the setting process at once, on Windows NT (the default) at the host's next
# status poll.
arrives() {
    for _ in $(seq 50); do
        "$vextsim" board show 0 | grep -qE " 9:$1 " && return 0
        sleep 0.1
    done
    return 1
}
for version in win98 nt4; do
    "$vextsim" system set version $version >/dev/null
    value=$([ $version = win98 ] && echo 200 || echo 210)
    "$vextsim" board program 640x480 --hold 30 >"$VEXT_SIM_ROOT/host.out" &
    holder=$!
    for _ in $(seq 100); do grep -q holding "$VEXT_SIM_ROOT/host.out" && break; sleep 0.1; done
    "$vextsim" tvout set 640x480 brightness=$value >/dev/null
    arrives $value || fail "$version: live change did not arrive"
    # The last write (on Windows 98 the tool then reads the encoder back, to tell what it took).
    "$vextsim" board log 0 60 | grep ' write ' | tail -n 1 | grep -qF 'reg 14 = 0x0B (11)' ||
        fail "$version: output mode not last"
    kill "$holder"
    wait "$holder" 2>/dev/null || true
    holder=
done

# A second board whose probe reads 14 on the first is chosen.
"$vextsim" board create 0 --probe 14 >/dev/null
"$vextsim" board create 1 >/dev/null
"$vextsim" board program 640x480 | grep -q "regBase 0xE1000000, otherRegBase 0xE0000000" ||
    fail "second board not chosen"

# No television on board 0, one on board 1: the encoder senses it, and the set-up moves there.
"$vextsim" board create 0 --tv none >/dev/null
"$vextsim" board create 1 --tv composite >/dev/null
"$vextsim" board show 0 | grep -q "television on none" || fail "--tv none not shown"
"$vextsim" board program 640x480 | grep -q "regBase 0xE1000000, otherRegBase 0xE0000000" ||
    fail "the board with the television not chosen"
"$vextsim" board log 0 | grep -qF 'reg 16 rd 0xED -> 0x0E (14)' || fail "board 0 sensed a television"
# Plugged in on board 0, it is found there at the next set-up.
"$vextsim" tv connect 0 svideo | grep -q "board 0: television on svideo" || fail "tv connect"
"$vextsim" board program 640x480 | grep -q "regBase 0xE0000000, otherRegBase 0xE1000000" ||
    fail "board 0 not chosen once its television is connected"
"$vextsim" board remove 1 >/dev/null

# A fault that holds the data line low: shown, and nothing reaches the encoder.
"$vextsim" board create 0 --hold-data-low >/dev/null
"$vextsim" board program 640x480 >/dev/null
shown=$("$vextsim" board show 0)
grep -q 'data line held low' <<<"$shown" || fail "held low not shown: $shown"
grep -qE ' 9:  0\*( |$)' <<<"$shown" || fail "register 9 written on a held bus: $shown"
grep -q ' 0 transactions' <<<"$shown" || fail "transactions on a held bus: $shown"

# A boards file that is none (damaged, or of another build): board create makes it anew, saying so.
printf 'junk' >"$VEXT_SIM_ROOT/boards"
"$vextsim" board create 0 >/dev/null 2>"$VEXT_SIM_ROOT/err" || fail "create over a damaged file"
grep -q "boards was 4 bytes, not [0-9]*: made anew" "$VEXT_SIM_ROOT/err" || fail "not said: $(cat "$VEXT_SIM_ROOT/err")"
"$vextsim" board create 0 2>&1 >/dev/null | grep -q . && fail "a sound file made anew"

# A bus lock that cannot be opened: the driver leaves the bus alone and the command fails.
rm -f "$VEXT_SIM_ROOT/locks/TVOutBusLock"
mkdir -p "$VEXT_SIM_ROOT/locks/TVOutBusLock"
if "$vextsim" board program 640x480 >/dev/null 2>"$VEXT_SIM_ROOT/err"; then
    fail "program without its bus lock exited 0"
fi
grep -q "bus lock .*TVOutBusLock cannot be opened" "$VEXT_SIM_ROOT/err" || fail "no reason given"
grep -q "TVOutBusLock cannot be opened" "$VEXT_SIM_ROOT/debug-output.log" || fail "no debug output"
rmdir "$VEXT_SIM_ROOT/locks/TVOutBusLock"

if "$vextsim" board create 2 2>/dev/null; then fail "board 2 accepted"; fi
if "$vextsim" board create 0 --reg0 12 2>/dev/null; then fail "bad pattern accepted"; fi
echo "board command: ok"
