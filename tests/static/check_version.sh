#!/usr/bin/env bash
# Static check of a Windows module's version resource: the numbers and the texts that Explorer's
# properties show must be the project's version, product name and copyright line, and name the
# file itself.
#   check_version.sh WINDRES FILE VERSION PRODUCT COPYRIGHT
set -euo pipefail
windres=$1
file=$2
version=$3
product=$4
copyright=$5
rc=$("$windres" -i "$file" -O rc)
status=0
fail() { echo "FAIL: $(basename "$file"): $*"; status=1; }
IFS=. read -r major minor patch <<<"$version"
words="$major, $minor, ${patch:-0}, 0"
block=$(awk '/VERSIONINFO/ {on=1} on {print} on && /^END/ {exit}' <<<"$rc")
[ -n "$block" ] || { fail "no version resource"; exit 1; }
expect() { grep -qF -- "$1" <<<"$block" || fail "no '$1' in the version resource"; }
expect "FILEVERSION $words"
expect "PRODUCTVERSION $words"
expect "VALUE \"FileVersion\", \"$version\""
expect "VALUE \"ProductVersion\", \"$version\""
expect "VALUE \"ProductName\", \"$product\""
expect "VALUE \"LegalCopyright\", \"$copyright\""
expect "VALUE \"OriginalFilename\", \"$(basename "$file")\""
# A DLL says it is one (VFT_DLL, 2); a program VFT_APP (1).
case $file in
*.dll) expect "FILETYPE 0x2" ;;
*) expect "FILETYPE 0x1" ;;
esac
[ $status -eq 0 ] && echo "$(basename "$file"): version $version ok"
exit $status
