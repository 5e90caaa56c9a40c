#!/usr/bin/env bash
# Runs x86 test programs, one after the other, the other way than the one this machine's tests
# take (scripts/wine32-run.sh), so that neither way goes stale: where the kernel runs i386
# programs, under the emulation too; elsewhere the native way cannot run, and the test is skipped
# (77). Give it at least one program that starts x86 processes of its own: a way that runs the
# first process but not its children has failed before.
#   run_other_way.sh WINE32_RUN TEST_EXE...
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
status=0
for program in "$@"; do
    echo "${program##*/}:"
    VEXT_X86_RUN=$other "$wine32_run" "$program" || status=$?
done
exit "$status"
