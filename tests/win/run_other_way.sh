#!/usr/bin/env bash
# Runs an x86 test program the other way than the one this machine's tests take
# (scripts/wine32-run.sh), so that neither way goes stale: where the kernel runs i386 programs,
# under the emulation too; elsewhere the native way cannot run, and the test is skipped (77).
#   run_other_way.sh WINE32_RUN TEST_EXE [ARGUMENTS...]
set -euo pipefail
wine32_run=$1
shift
way=$("$wine32_run" --way)
if [ "${way%% *}" = native ]; then
    other=emulated
else
    other=native
    if ! reason=$(VEXT_X86_RUN=native "$wine32_run" --way 2>&1); then
        reason=${reason#*VEXT_X86_RUN=native, but }
        echo "native x86 way skipped: ${reason%%; unset*}"
        exit 77
    fi
fi
echo "x86 programs run $other here (forced; the tests' own way is $way)"
VEXT_X86_RUN=$other exec "$wine32_run" "$@"
