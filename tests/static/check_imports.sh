#!/usr/bin/env bash
# The import check: every function that each module imports, listed, and each checked against
# the allow-list of what Windows 95, 98 and NT 4.0 provide (windows-imports.txt). Fails on a
# function that is not on the list, one that the list allows only to other modules, an import by
# ordinal, and a list line for a wide (...W) function or a 95/98 stub without its reason.
#   check_imports.sh OBJDUMP LIST MODULE...
set -euo pipefail
objdump=$1
list=$2
shift 2
status=0
fail() { echo "FAIL: $*"; status=1; }

# The list: "dll function modules [note]" per line, the DLL's name in upper case.
allowed=$(awk '!/^[ \t]*(#|$)/ {
    note = ""
    for (i = 4; i <= NF; i++) note = note (i > 4 ? " " : "") $i
    printf "%s %s %s\t%s\n", toupper($1), $2, $3, note
}' "$list")
# Each listed function's modules, looked up by "DLL function" (the first line of one wins).
declare -A modules_of=()
while IFS=$'\t' read -r entry note; do
    read -r dll function modules <<<"$entry"
    [ -n "${modules_of["$dll $function"]+listed}" ] || modules_of["$dll $function"]=$modules
    case $note in
    "95/98 stub:"* | "NT only:"*)
        reason=${note#*:}
        [ -n "${reason// /}" ] || fail "$list: $function is marked '${note%%:*}' without a reason" ;;
    esac
    # A wide function needs a word on why it is safe where Windows 95/98 may not carry it.
    if [[ $function =~ [a-z0-9]W$ ]] && [ -z "$note" ]; then
        fail "$list: the wide function $function carries no note"
    fi
done <<<"$allowed"

for module in "$@"; do
    name=$(basename "$module")
    imports=$("$objdump" -p "$module" | awk '
        /^\tDLL Name:/ {dll = toupper($3); next}
        /^\tvma:/ {next}
        dll && /^\t[0-9a-f]+\t/ {print dll, $NF}
        /^$/ {dll = dll}')
    count=0
    while read -r dll function; do
        [ -n "$dll" ] || continue
        count=$((count + 1))
        echo "  $name: $dll $function"
        if [[ $function =~ ^\<none\>$|^[0-9]+$ ]]; then
            fail "$name imports by ordinal from $dll"
            continue
        fi
        if [ -z "${modules_of["$dll $function"]+listed}" ]; then
            fail "$name imports $dll $function, which is not on the list"
            continue
        fi
        modules=${modules_of["$dll $function"]}
        if [ "$modules" != "*" ] && [[ ",${modules,,}," != *",${name,,},"* ]]; then
            fail "$name imports $dll $function, which the list allows only to $modules"
        fi
    done <<<"$imports"
    [ "$count" -gt 0 ] || fail "$name: no imports read"
    echo "$name: $count imports"
done
[ $status -eq 0 ] && echo "imports: ok"
exit $status
