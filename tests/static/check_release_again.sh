#!/usr/bin/env bash
# Writes the release a second time from the same files, in another folder, by another umask, in
# another time zone, and checks that both archives and SHA256SUMS come out byte for byte as the
# build wrote them.
#   check_release_again.sh RELEASE_DIR NAME WORK_DIR CMAKE MAKE_RELEASE ARGS...
set -euo pipefail
release=$1
name=$2
work=$3
cmake=$4
script=$5
shift 5
rm -rf "$work"
mkdir -p "$work/again"
status=0
(
    umask 077
    export TZ=Asia/Tokyo
    "$cmake" -DOUT="$work/again" "$@" -P "$script"
) || { echo "FAIL: the release could not be written again"; exit 1; }
for file in "$name.zip" "$name-symbols.zip" SHA256SUMS; do
    if ! cmp "$release/$file" "$work/again/$file"; then
        echo "FAIL: $file differs when written again"
        status=1
    fi
done
[ $status -eq 0 ] && echo "$name: the same bytes again"
exit $status
