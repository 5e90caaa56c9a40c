#!/bin/bash
# The live brightness change from the command line beside a plain read of the same settings:
# `vextsim tvout set 640x480 brightness=N` and `vextsim tvout get 640x480`, taken in turn, on a
# Windows 98 root of their own where another process holds 640x480 on the TV (`vextsim board
# program 640x480 --hold`). Prints each command's median wall time over PAIRS alternating pairs,
# the median of set minus get, and, with --callgrind, the instructions of each command.
#
#   bench/live_change.sh [--callgrind] [VEXTSIM [PAIRS]]
#
# VEXTSIM defaults to build/host/tools/vextsim, PAIRS to 15.
set -euo pipefail

callgrind=0
if [ "${1:-}" = "--callgrind" ]; then
    callgrind=1
    shift
fi
here=$(cd "$(dirname "$0")/.." && pwd)
vextsim=$(realpath "${1:-$here/build/host/tools/vextsim}")
pairs=${2:-15}

root=$(mktemp -d /tmp/vext-live-change-XXXXXX)
holder=
cleanup() {
    if [ -n "$holder" ]; then
        kill "$holder" 2>/dev/null || true
        wait "$holder" 2>/dev/null || true
    fi
    rm -rf "$root"
}
trap cleanup EXIT
export VEXT_SIM_ROOT=$root

"$vextsim" system set version win98 >/dev/null
"$vextsim" board create 0 >/dev/null
"$vextsim" tvout set 640x480 enable=1 >/dev/null
"$vextsim" board program 640x480 --hold 600 >/dev/null 2>&1 &
holder=$!
# The host holds the mode once the encoder is programmed (its transactions counted).
for _ in $(seq 100); do
    if "$vextsim" board show 0 2>/dev/null | grep -qE ", [1-9][0-9]* transactions"; then
        break
    fi
    sleep 0.05
done
sleep 0.3

# Wall milliseconds of one run of the command.
wall_ms() {
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    echo $(((end - start) / 1000))
}

median() {
    sort -n | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.2f", m / 1000 }'
}

sets=()
gets=()
diffs=()
for i in $(seq "$pairs"); do
    g=$(wall_ms "$vextsim" tvout get 640x480)
    s=$(wall_ms "$vextsim" tvout set 640x480 "brightness=$((100 + i % 2))")
    gets+=("$g")
    sets+=("$s")
    diffs+=($((s - g)))
done
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "get median ms: $(printf '%s\n' "${gets[@]}" | median)"
echo "set median ms: $(printf '%s\n' "${sets[@]}" | median)"
echo "set beyond get, median of $pairs pairs, ms: $(printf '%s\n' "${diffs[@]}" | median)"

if [ "$callgrind" = 1 ]; then
    instructions() {
        valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
            sed -n 's/.*refs: *//p' | tr -d ,
    }
    g=$(instructions "$vextsim" tvout get 640x480)
    s=$(instructions "$vextsim" tvout set 640x480 brightness=77)
    echo "instructions: get $g, set $s, set beyond get $((s - g))"
fi
