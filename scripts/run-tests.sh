#!/usr/bin/env bash
# The tests of `make test`: every preset's ctest. All presets start at once: the tests mostly
# wait (on wine, on processes, on the bounds of held locks), so each one's waits are filled by
# the others' work. host-asan, which `make` leaves out, is built here first, in the foreground,
# its tests (the longest chain) after it; the others run beside it, their output coming whole
# when each ends (kept in build/test-logs/PRESET.log), each with the time it took. The fuzz
# targets' kept inputs are replayed in host-asan; the fuzz preset (clang, libFuzzer) runs only
# when named.
#   run-tests.sh [PRESET...]   (default: host-asan host win32 win64)
set -uo pipefail
cd "$(dirname "$0")/.."
presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(host-asan host win32 win64)
logs=build/test-logs
mkdir -p "$logs"

build() {  # build PRESET, then its time when there was something to build
    local start status=0 log
    start=$(date +%s)
    log=$(cmake --preset "$1" 2>&1 && cmake --build --preset "$1" 2>&1) || status=$?
    if [ "$status" -ne 0 ]; then
        echo "$log"
        echo "cmake --build --preset $1: FAILED"
    elif ! grep -q '^ninja: no work to do' <<<"$log"; then
        echo "cmake --build --preset $1: $(($(date +%s) - start)) s"
    fi
    return "$status"
}

run() {  # run PRESET: its ctest, then its time
    local start status=0
    case $1 in
    win*) ;;
    *) build "$1" || return ;;
    esac
    start=$(date +%s)
    ctest --preset "$1" || status=$?
    echo "ctest --preset $1: $(($(date +%s) - start)) s$([ "$status" -eq 0 ] || echo ", FAILED")"
    return "$status"
}

# The Windows tests hold what wine 8.0 (Debian 12) does: its prefix layout, its registry files.
if printf '%s\n' "${presets[@]}" | grep -q '^win'; then
    wine_version=$(/usr/lib/wine/wine64 --version 2>/dev/null || echo "no /usr/lib/wine/wine64")
    case $wine_version in
    wine-8.0*) ;;
    *) echo "note: the Windows tests were made on wine 8.0, and this machine has $wine_version" ;;
    esac
fi

failed=()
declare -A background=()
trap 'kill "${background[@]}" 2>/dev/null; exit 130' INT TERM
# The first preset named runs in the foreground; the others beside it.
for preset in "${presets[@]:1}"; do
    [ "$preset" != win32 ] || echo "win32 tests: x86 programs run $(scripts/wine32-run.sh --way)"
    run "$preset" >"$logs/$preset.log" 2>&1 &
    background[$preset]=$!
    echo "ctest --preset $preset: started beside the others (build/test-logs/$preset.log)"
done
for preset in "${presets[@]}"; do
    [ -z "${background[$preset]:-}" ] || continue
    run "$preset" || failed+=("$preset")
done
for preset in "${presets[@]}"; do
    [ -n "${background[$preset]:-}" ] || continue
    wait "${background[$preset]}" || failed+=("$preset")
    cat "$logs/$preset.log"
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "failed: ${failed[*]}"
    exit 1
fi
