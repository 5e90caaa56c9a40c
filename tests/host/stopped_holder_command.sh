#!/usr/bin/env bash
# Processes stopped (SIGSTOP, as a debugger or Ctrl+Z does) while they hold a lock of the root: the
# commands of other processes wait for each lock once, never touch the bus without its lock, and
# say what kept them from doing what they were asked.
set -euo pipefail
vextsim=$1
vextctl=$2
vextpanel=$3
export VEXT_SIM_ROOT=$(mktemp -d)
host=
holder=
release() {
    if [ -n "$holder" ]; then
        pkill -CONT -P "$holder" 2>/dev/null || true
        wait "$holder" 2>/dev/null || true
        holder=
    fi
}
trap 'release; [ -n "$host" ] && kill "$host" 2>/dev/null; rm -rf "$VEXT_SIM_ROOT"' EXIT
cd "$VEXT_SIM_ROOT"
fail() { echo "FAIL: $*"; exit 1; }

# A process that takes the lock file and stops itself there: flock holds it for the stopped shell.
hold() {
    mkdir -p "$(dirname "$1")"
    flock "$1" sh -c 'kill -STOP $$' &
    holder=$!
    for _ in $(seq 100); do
        flock -n "$1" true || return 0
        sleep 0.05
    done
    fail "no holder of $1"
}
# Runs a command (a hang would end it after 60 s), keeping its code and output.
run() {
    code=0
    timeout 60 "$@" >out 2>err || code=$?
}
# Runs a command that meets one stopped holder: it may wait for it once, about 2 s, and no more.
# The limit leaves room for a loaded machine (three times the wait); waits for the same lock
# again and again go past it.
# A wait that runs out says so on the debugger output, once.
runBounded() {
    local waitsBefore
    waitsBefore=$(grep -c 'held by .* for over' debug-output.log 2>/dev/null || true)
    local start=${EPOCHREALTIME//[.,]/}
    run "$@"
    local ms=$(((${EPOCHREALTIME//[.,]/} - start) / 1000))
    [ "$ms" -le 6000 ] || fail "$* took $ms ms with one stopped holder, where one wait is 2000 ms"
    waits=$(($(grep -c 'held by .* for over' debug-output.log 2>/dev/null || true) - ${waitsBefore:-0}))
    [ "$waits" -le 1 ] ||
        { cat debug-output.log; fail "$* waited $waits times for one stopped holder"; }
}

"$vextsim" system set version win98
"$vextsim" board create 0 >/dev/null
"$vextsim" tvout set 640x480 enable=1 brightness=120 >/dev/null
"$vextsim" board program 640x480 --hold 120 >/dev/null &
host=$!
for _ in $(seq 100); do
    "$vextctl" status >out 2>&1 && grep -q '^TV output: on$' out && break
    sleep 0.1
done
grep -q '^TV output: on$' out || { cat out; fail "no host"; }

# The encoder bus.
hold locks/TVOutBusLock
runBounded "$vextctl" set 640x480 brightness=150
[ "$code" -eq 1 ] || fail "vextctl set: exit $code"
grep -q "stored, but not applied live: the encoder bus (lock TVOutBusLock) is held by process $holder" err ||
    { cat err; fail "vextctl set: no reason"; }
"$vextctl" status | grep -qE '^  brightness +120$' || fail "the live record does not hold what the encoder holds"
runBounded "$vextsim" tvout set 640x480 brightness=151
[ "$code" -eq 1 ] && grep -q "not applied live" err || { cat err; fail "vextsim tvout set: exit $code"; }
runBounded "$vextpanel" "slide brightness 200" ok
[ "$code" -eq 1 ] && grep -q "settings of 640x480 were stored, but not applied live: the encoder bus" err ||
    { cat out err; fail "the panel's OK: exit $code"; }
runBounded "$vextctl" verify
[ "$code" -eq 3 ] || { cat out; fail "verify: exit $code"; }
[ "$(wc -l <out)" -eq 1 ] && grep -q "^cannot verify: the encoder bus (lock TVOutBusLock) is held by process $holder" out ||
    { cat out; fail "verify: not one line that says why"; }
"$vextsim" board show 0 | grep -q ' 9:120 ' || fail "register 9 changed without the bus lock"
release
"$vextctl" set 640x480 brightness=150 >/dev/null
run "$vextctl" verify
[ "$code" -eq 0 ] || { cat out; fail "verify after the holder went: exit $code"; }
"$vextsim" board show 0 | grep -q ' 9:150 ' || fail "brightness 150 did not arrive"

# The registry's writers' lock: one wait for the whole command, and its holder named.
hold registry.lock
runBounded "$vextctl" set 640x480 brightness=1 contrast=2 outputDevice=1 dotCrawl=1 flickerFilter=0 \
    tvOnly=1 overH=1 overV=2 underH=3 underV=4
[ "$code" -eq 1 ] || fail "vextctl set under a held registry lock: exit $code"
grep -q "registry.lock held by process $holder for over 2 s" err || { cat err; fail "no holder named"; }
[ "$(grep -c 'registry.lock held by .* for over' debug-output.log)" -eq 1 ] || { cat debug-output.log; fail "more than one wait"; }
runBounded "$vextpanel" "slide contrast 6" ok
[ "$code" -eq 1 ] && grep -q "settings of 512x384 were not stored (.*registry.lock held by process $holder" err ||
    { cat out err; fail "the panel's OK: exit $code"; }
# The live change reached the host's TV though the registry kept the old values: both are said.
runBounded "$vextpanel" "slide resolution 2" "slide contrast 4" ok
lasts="; the TV shows them now, but only until the host's next mode set, which takes it back to the stored settings"
grep -qF "settings of 640x480 were not stored (" err && grep -F "settings of 640x480 were not stored" err | grep -qF "$lasts" ||
    { cat err; fail "the panel: not stored while the TV changed, not both said"; }
runBounded "$vextctl" set 640x480 brightness=77
[ "$code" -eq 1 ] && grep -qF "$lasts" err || { cat err; fail "vextctl: not stored while the TV changed, not both said"; }
release

# A root lock file: the answers' and the machine facts'.
for lock in answers.lock machine.lock; do
    hold "$lock"
    if [ "$lock" = answers.lock ]; then runBounded "$vextsim" ui answer ok; else runBounded "$vextsim" system set language ja; fi
    [ "$code" -eq 1 ] || fail "$lock held: exit $code"
    grep -q "$lock held by process $holder" err || { cat err; fail "$lock: no holder named"; }
    release
done

# The sections' lock: a running host is not taken for an absent one.
hold sections.lock
runBounded "$vextctl" status
[ "$code" -eq 1 ] || fail "status: exit $code"
grep -q "sections.lock held by process $holder" out || { cat out; fail "status: no reason"; }
grep -q "no host is running" out && fail "status: a stopped lock holder taken for no host"
runBounded "$vextctl" verify
[ "$code" -eq 3 ] && grep -q "sections.lock held by process $holder" out || { cat out; fail "verify: exit $code"; }
runBounded "$vextctl" set 640x480 brightness=99
[ "$code" -eq 1 ] && grep -q "sections.lock held by process $holder" err || { cat err; fail "set: exit $code"; }
# One wait, though both the panel's program and the driver library it loads open the section.
runBounded "$vextpanel" "slide contrast 5" ok
[ "$code" -eq 1 ] && grep -q "not applied live: .*sections.lock held by process $holder" err ||
    { cat out err; fail "the panel's OK: exit $code"; }
release
echo "stopped holders: ok"
