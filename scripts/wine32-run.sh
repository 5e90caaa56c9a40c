#!/usr/bin/env bash
# Runs a 32-bit (x86) Windows program here, where the kernel runs no 32-bit code: Debian's 32-bit
# wine loader runs under qemu-i386, while the 64-bit wineserver and a 64-bit prefix serve it.
#   wine32-run.sh PROGRAM.exe [ARGUMENTS...]
# The prefix is "wineprefix" in the build tree that holds the program, unless WINEPREFIX is set.
#
# Wine starts every new process by executing the loader's directory's "wine-preloader" and
# "wine" again; here that would give the kernel 32-bit code. So the programs start through a
# private loader directory, "wine32-loader/lib/wine" in the build tree, laid out as
# /usr/lib/wine is: copies of the 64-bit loader and of the preloader (copies, as wine resolves
# links to find its directory), a "wine" script that runs the preloader under qemu-i386, and links
# to wine's libraries and data where wine looks for them, beside it.
set -euo pipefail
exe=$1
shift
# The build tree that holds the program (or the current directory); else, for a program named
# without a path (reg, regedit), the win32 build of this source tree.
build_dir=$(cd "$(dirname "$exe")" && while [ ! -f CMakeCache.txt ] && [ "$PWD" != / ]; do cd ..; done; pwd)
if [ "$build_dir" = / ]; then
    build_dir=$(cd "$(dirname "$0")/.." && pwd)/build/win32
    mkdir -p "$build_dir"
fi
export WINEPREFIX=${WINEPREFIX:-$build_dir/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
# No debugger on a crash: under the emulation winedbg may hang instead of ending the program. (A
# new prefix has one: a 32-bit DLL's registration calls a function that wine lacks.)
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml=;winedbg.exe=d"}

for need in /usr/lib/wine/wine /usr/lib/wine/wine-preloader.static /usr/lib/wine/wine64 \
    /usr/bin/qemu-i386; do
    [ -x "$need" ] || { echo "wine32-run.sh: $need is missing (scripts/deps.sh installs it)" >&2; exit 1; }
done

loader_root=$build_dir/wine32-loader
bin=$loader_root/lib/wine
mkdir -p "$WINEPREFIX"
(
    flock 9
    # Laid anew when missing or when the system's wine changed.
    if ! cmp -s /usr/lib/wine/wine64 "$bin/wine64" ||
        ! cmp -s /usr/lib/wine/wine-preloader.static "$bin/wine-preloader" ||
        [ ! -x "$bin/wine" ]; then
        rm -rf "$loader_root"
        mkdir -p "$bin"
        cp /usr/lib/wine/wine64 "$bin/wine64"
        cp /usr/lib/wine/wine-preloader.static "$bin/wine-preloader"
        ln -s /usr/lib/wine/wineserver "$bin/wineserver"
        ln -s /usr/lib/i386-linux-gnu "$loader_root/lib/i386-linux-gnu"
        ln -s /usr/lib/x86_64-linux-gnu "$loader_root/lib/x86_64-linux-gnu"
        ln -s /usr/share "$loader_root/share"
        # WINELOADERNOEXEC: the loader must not execute itself again (as a 32-bit program).
        cat >"$bin/wine.new" <<'EOF'
#!/bin/sh
WINELOADERNOEXEC=1 exec qemu-i386 -L / "$(dirname "$0")/wine-preloader" /usr/lib/wine/wine "$@"
EOF
        chmod +x "$bin/wine.new"
        mv "$bin/wine.new" "$bin/wine"
    fi
    # The first start makes the prefix, a 64-bit one: a 32-bit-only prefix's services do not
    # survive the emulation. Serialised, so that parallel tests do not race on it.
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        "$bin/wine64" wineboot -i >/dev/null 2>&1 || true
        "$bin/wineserver" -w 2>/dev/null || true
    fi
) 9>"$loader_root.lock"
# Through the 64-bit loader: it hands a 32-bit program to "wine" beside it, and runs wine's
# 64-bit helpers (reg, regedit) natively.
exec "$bin/wine64" "$exe" "$@"
