#!/usr/bin/env bash
# Runs a 32-bit (x86) Windows program under wine's 32-bit loader, served by the 64-bit wineserver
# and a 64-bit prefix.
#   wine32-run.sh PROGRAM.exe [ARGUMENTS...]
#   wine32-run.sh --way        prints the way x86 code runs here, and why
#
# Two ways, chosen at each start:
#   native    where the kernel runs i386 programs itself: Debian's 32-bit loader as it is;
#   emulated  elsewhere: the same loader under qemu-i386 (user-mode emulation).
# VEXT_X86_RUN=native or VEXT_X86_RUN=emulated forces one; native where the kernel cannot run
# i386 programs fails at once with the reason.
#
# Each way has a prefix of its own in the build tree that holds the program, "wineprefix-native"
# or "wineprefix-emulated" (a prefix made through one way does not serve the other), unless
# WINEPREFIX is set; a new prefix is a copy of the way's "wineprefix-WAY-template".
#
# Emulated, wine starts every new process by executing the loader's directory's "wine-preloader"
# (else, when that cannot run, "wine") again, which would give the kernel 32-bit code. So the
# programs start through a private loader directory, "wine32-loader/lib/wine" in the build tree,
# laid out as /usr/lib/wine is: a copy of the 64-bit loader, a "wine" script that runs the
# preloader under qemu-i386, and links to wine's libraries and data where wine looks for them,
# beside it. An x86 process takes the directory of the file qemu runs (/proc/self/exe as qemu
# shows it, links resolved) as its loader directory, and starts its own x86 children from there:
# so the preloader that qemu runs is a copy in the private directory too, under its system name
# "wine-preloader.static", which wine never executes itself. There is no "wine-preloader": on a
# kernel that runs i386 programs, wine would start that one natively and hand it the script.
set -euo pipefail

. "$(dirname "$0")/wine-prefix.sh"

why=""
choose_way() {
    case ${VEXT_X86_RUN:-} in
    "")
        if kernel_runs_i386; then
            way=native why="the kernel runs i386 programs"
        else
            way=emulated
        fi
        ;;
    native)
        if ! kernel_runs_i386; then
            echo "wine32-run.sh: VEXT_X86_RUN=native, but $why; unset VEXT_X86_RUN or set it to emulated" >&2
            exit 1
        fi
        way=native why="forced by VEXT_X86_RUN"
        ;;
    emulated) way=emulated why="forced by VEXT_X86_RUN" ;;
    *)
        echo "wine32-run.sh: VEXT_X86_RUN is \"$VEXT_X86_RUN\"; it is native, emulated or unset" >&2
        exit 1
        ;;
    esac
}

needs=(/usr/lib/wine/wine /usr/lib/wine/wine64 /usr/lib/wine/wineserver)
for need in "${needs[@]}"; do
    [ -x "$need" ] || { echo "wine32-run.sh: $need is missing (scripts/deps.sh installs it)" >&2; exit 1; }
done
choose_way
if [ "${1:-}" = --way ]; then
    echo "$way ($why)"
    exit 0
fi
if [ "$way" = emulated ]; then
    for need in /usr/lib/wine/wine-preloader.static /usr/bin/qemu-i386; do
        [ -x "$need" ] || { echo "wine32-run.sh: $need is missing (scripts/deps.sh installs it)" >&2; exit 1; }
    done
fi

[ $# -gt 0 ] || { echo "usage: wine32-run.sh PROGRAM.exe [ARGUMENTS...] | --way" >&2; exit 2; }
exe=$1
shift
# The build tree that holds the program (or the current directory); else, for a program named
# without a path (reg, regedit), the win32 build of this source tree.
build_dir=$(cd "$(dirname "$exe")" && while [ ! -f CMakeCache.txt ] && [ "$PWD" != / ]; do cd ..; done; pwd)
if [ "$build_dir" = / ]; then
    build_dir=$(cd "$(dirname "$0")/.." && pwd)/build/win32
    mkdir -p "$build_dir"
fi
export WINEPREFIX=${WINEPREFIX:-$build_dir/wineprefix-$way}
# New prefixes of this way are copies of one made once (wine-prefix.sh).
template=$build_dir/wineprefix-$way-template
# The way is told to the program, for a test that the emulation cannot carry.
export VEXT_X86_WAY=$way
export WINEDEBUG=${WINEDEBUG:--all}
# No debugger on a crash: winedbg may hang instead of ending the program. (A new prefix has one: a
# 32-bit DLL's registration calls a function that wine lacks.)
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml=;winedbg.exe=d"}

if [ "$way" = native ]; then
    bin=/usr/lib/wine
    lock=$WINEPREFIX.lock
else
    loader_root=$build_dir/wine32-loader
    bin=$loader_root/lib/wine
    lock=$loader_root.lock
fi
mkdir -p "$WINEPREFIX"
(
    flock 9
    # Laid anew when missing or when the system's wine changed.
    if [ "$way" = emulated ] && { ! cmp -s /usr/lib/wine/wine64 "$bin/wine64" ||
        ! cmp -s /usr/lib/wine/wine-preloader.static "$bin/wine-preloader.static" ||
        [ -e "$bin/wine-preloader" ] || [ ! -x "$bin/wine" ]; }; then
        rm -rf "$loader_root"
        mkdir -p "$bin"
        cp /usr/lib/wine/wine64 "$bin/wine64"
        cp /usr/lib/wine/wine-preloader.static "$bin/wine-preloader.static"
        ln -s /usr/lib/wine/wineserver "$bin/wineserver"
        ln -s /usr/lib/i386-linux-gnu "$loader_root/lib/i386-linux-gnu"
        ln -s /usr/lib/x86_64-linux-gnu "$loader_root/lib/x86_64-linux-gnu"
        ln -s /usr/share "$loader_root/share"
        # WINELOADERNOEXEC: the loader must not execute itself again (as a 32-bit program).
        cat >"$bin/wine.new" <<'EOF'
#!/bin/sh
WINELOADERNOEXEC=1 exec qemu-i386 -L / "$(dirname "$0")/wine-preloader.static" /usr/lib/wine/wine "$@"
EOF
        chmod +x "$bin/wine.new"
        mv "$bin/wine.new" "$bin/wine"
    fi
    # The first start makes the prefix, a 64-bit one: a 32-bit-only prefix's services do not
    # survive the emulation. Serialised, so that parallel tests do not race on it.
    make_prefix "$bin" "$template" x86
    check_prefix "$WINEPREFIX" x86
) 9>"$lock"
# Through the 64-bit loader: it hands a 32-bit program to "wine" beside it, and runs wine's
# 64-bit helpers (reg, regedit) natively.
exec "$bin/wine64" "$exe" "$@"
