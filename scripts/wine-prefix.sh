# Sourced by wine-run.sh and wine32-run.sh: makes the prefix $WINEPREFIX when it has none, and
# tells whether the kernel runs i386 programs.
#   make_prefix BIN TEMPLATE [x86]
# BIN is the loader directory (wine64 and wineserver in it); x86: the prefix serves x86 programs.
# A new prefix is a copy of TEMPLATE, a prefix made once by "wineboot -i" and never run in: a copy
# takes seconds where wineboot takes half a minute or more, and the tests that want a fresh
# machine make several. Without TEMPLATE ("") the prefix is made in place. Callers serialise calls
# on one prefix.
make_prefix() {
    local bin=$1 template=$2 serves=${3:-}
    [ -f "$WINEPREFIX/system.reg" ] && return 0
    if [ -z "$template" ]; then
        "$bin/wine64" wineboot -i >/dev/null 2>&1 || true
        "$bin/wineserver" -w 2>/dev/null || true
        check_prefix "$WINEPREFIX" "$serves"
        return
    fi
    (
        flock 8
        if [ ! -f "$template.made" ]; then
            rm -rf "$template"
            mkdir -p "$template"
            WINEPREFIX=$template "$bin/wine64" wineboot -i >/dev/null 2>&1 || true
            WINEPREFIX=$template "$bin/wineserver" -w 2>/dev/null || true
            check_prefix "$template" "$serves"
            touch "$template.made"
        fi
    ) 8>"$template.lock"
    mkdir -p "$WINEPREFIX"
    cp -a "$template/." "$WINEPREFIX/"
}

# A making that broke off leaves a prefix without its system, which no later start mends. Its
# 32-bit half (syswow64) is made by running x86 programs: a prefix that serves them needs it, and
# any prefix has it where the kernel runs i386 programs. Where it cannot, "wineboot" makes the
# 64-bit half alone, which is whole for 64-bit programs.
#   check_prefix PREFIX [x86]
check_prefix() {
    local wow=$1/drive_c/windows/syswow64 whole=yes
    if [ ! -f "$1/system.reg" ] || [ ! -f "$1/drive_c/windows/system32/kernel32.dll" ]; then
        whole=no
    elif [ -d "$wow" ] && [ ! -f "$wow/kernel32.dll" ] &&
        { [ "${2:-}" = x86 ] || kernel_runs_i386; }; then
        whole=no
    fi
    if [ $whole = no ]; then
        echo "wine: making the prefix $1 broke off; remove it, and the next start makes it anew" >&2
        exit 1
    fi
}

# Whether the kernel itself runs i386 programs; if not, says why in $why. An i386 program that a
# binfmt_misc entry hands to an interpreter (qemu-user-binfmt, say) does not count: the kernel
# gives that entry the program before it would run it itself, and wine's loader does not survive
# such an interpreter.
kernel_runs_i386() {
    local out entry magic
    if ! out=$(timeout 20 /usr/lib/wine/wine --version 2>&1 </dev/null) || [[ $out != wine-* ]]; then
        why="the kernel runs no i386 programs (/usr/lib/wine/wine --version: ${out:-no answer})"
        return 1
    fi
    if [ -r /proc/sys/fs/binfmt_misc/status ] &&
        [ "$(cat /proc/sys/fs/binfmt_misc/status)" = enabled ]; then
        for entry in /proc/sys/fs/binfmt_misc/*; do
            case ${entry##*/} in status | register) continue ;; esac
            grep -qx enabled "$entry" 2>/dev/null || continue
            magic=$(sed -n 's/^magic //p' "$entry" 2>/dev/null)
            # ELF, 32-bit class, machine 3 (i386) at byte 18.
            if [[ $magic == 7f454c4601* && ${magic:36:4} == 0300 ]]; then
                why="i386 programs go to the binfmt_misc entry $entry ($(sed -n 's/^interpreter //p' "$entry")), not to the kernel"
                return 1
            fi
        done
    fi
}
