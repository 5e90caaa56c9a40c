#!/usr/bin/env bash
# Fuzzes each target of a fuzz build in turn: run.sh BUILD_DIR SECONDS [TARGET...]
# Seeds come from fuzz/corpus/NAME and fuzz/regressions/NAME; what the fuzzer finds goes to
# BUILD_DIR/corpus/NAME (new inputs) and BUILD_DIR/crashes/NAME (failures, to be kept in
# fuzz/regressions/NAME once the fault is fixed). Exits non-zero when any target failed.
set -uo pipefail
build=${1:?build dir}
seconds=${2:?seconds}
shift 2
here=$(cd "$(dirname "$0")" && pwd)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || mapfile -t targets < "$build/fuzz/targets.txt"
failed=()
for name in "${targets[@]}"; do
    [ -n "$name" ] || continue
    work="$build/corpus/$name"
    crashes="$build/crashes/$name"
    mkdir -p "$work" "$crashes"
    args=(-max_total_time="$seconds" -timeout=30 -print_final_stats=1
          -artifact_prefix="$crashes/")
    [ -f "$here/dict/$name.dict" ] && args+=(-dict="$here/dict/$name.dict")
    dirs=("$work" "$here/corpus/$name")
    [ -d "$here/regressions/$name" ] && dirs+=("$here/regressions/$name")
    log="$build/fuzz-$name.log"
    echo "== fuzz_$name for ${seconds}s (log: $log)"
    "$build/fuzz/fuzz_$name" "${args[@]}" "${dirs[@]}" >"$log" 2>&1
    status=$?
    grep -E '^(stat::number_of_executed_units|stat::new_units_added|==[0-9]+==ERROR|SUMMARY|Test unit written|.*Done [0-9]+ runs)' "$log"
    [ $status -eq 0 ] || failed+=("$name")
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz: failures in: ${failed[*]} (inputs in $build/crashes, logs in $build/fuzz-NAME.log)"
    exit 1
fi
echo "fuzz: every target ran clean"
