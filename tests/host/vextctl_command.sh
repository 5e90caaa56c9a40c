#!/usr/bin/env bash
# vextctl as a person uses it on the simulation: settings in and out, and a host's live state.
set -euo pipefail
vextctl=$1
vextsim=$2
export VEXT_SIM_ROOT=$(mktemp -d)
host=
trap '[ -n "$host" ] && kill "$host" 2>/dev/null; rm -rf "$VEXT_SIM_ROOT"' EXIT
cd "$VEXT_SIM_ROOT"

"$vextctl" set 640x480 enable=1 brightness=120 >/dev/null
"$vextctl" get 640x480 | grep -qE '^  brightness +120$'
if "$vextctl" set 640x480 brightness=1 tvonly=1 2>err; then echo "a bad field accepted"; exit 1; fi
grep -q "unknown field 'tvonly'" err
"$vextctl" get 640x480 | grep -qE '^  brightness +120$'

"$vextctl" export saved.reg
"$vextctl" set 640x480 brightness=10 >/dev/null
"$vextctl" import saved.reg | grep -q '16 resolutions stored from saved.reg'
"$vextctl" get 640x480 | grep -qE '^  brightness +120$'

status=0
"$vextctl" status >out || status=$?
[ "$status" -eq 1 ] && grep -q 'no host is running' out

# A host that keeps TV output on; on Windows NT (the default) a change from here waits for it.
"$vextsim" board create 0 >/dev/null
"$vextsim" board program 640x480 --hold 20 >/dev/null &
host=$!
# Until the host has set the mode (the section comes first).
for _ in $(seq 100); do
    "$vextctl" status >out 2>&1 && grep -q '^TV output: on$' out && break
    sleep 0.1
done
grep -q '^TV output: on$' out || { cat out; exit 1; }
grep -q '^reachable from this process: no: on Windows NT' out
"$vextctl" set 640x480 brightness=140 >/dev/null
# The host's next status poll brings it to the encoder's register 9.
for _ in $(seq 50); do
    "$vextsim" board show 0 | grep -q ' 9:140 ' && break
    sleep 0.1
done
"$vextsim" board show 0 | grep -q ' 9:140 ' || { echo "brightness 140 did not arrive"; exit 1; }
"$vextctl" status | grep -qE '^  brightness +140$'
echo "vextctl: ok"
