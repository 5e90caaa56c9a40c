#!/usr/bin/env bash
# Runs a Windows x86_64 program under wine64 with a prefix inside the build tree, so that tests
# never touch the user's own prefix. WINEPREFIX may be set by the caller to use another one. A new
# prefix is a copy of "wineprefix-template" in the build tree, made once (wine-prefix.sh): the
# tree that holds the program, or for a program named without a path (regedit) the tree that
# holds the current directory.
set -euo pipefail
exe=$1
shift
build_tree() { (cd "$1" && while [ ! -f CMakeCache.txt ] && [ "$PWD" != / ]; do cd ..; done; pwd); }
build_dir=$(build_tree "$(dirname "$exe")")
[ "$build_dir" != / ] || [[ $exe == */* ]] || build_dir=$(build_tree .)
template=""
[ "$build_dir" = / ] || template=$build_dir/wineprefix-template
if [ -z "${WINEPREFIX:-}" ]; then
    export WINEPREFIX="$build_dir/wineprefix"
fi
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml="}
bin=/usr/lib/wine
for need in "$bin/wine64" "$bin/wineserver"; do
    [ -x "$need" ] || { echo "wine-run.sh: $need is missing (scripts/deps.sh installs it)" >&2; exit 1; }
done
. "$(dirname "$0")/wine-prefix.sh"
# The first start makes the prefix; serialise it so parallel tests do not race on it.
mkdir -p "$WINEPREFIX"
(
    flock 9
    make_prefix "$bin" "$template"
) 9>"$WINEPREFIX.lock"
exec "$bin/wine64" "$exe" "$@"
