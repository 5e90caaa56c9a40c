# Sourced by wine-run.sh and wine32-run.sh: makes the prefix $WINEPREFIX when it has none.
#   make_prefix BIN TEMPLATE
# BIN is the loader directory (wine64 and wineserver in it). A new prefix is a copy of TEMPLATE,
# a prefix made once by "wineboot -i" and never run in: a copy takes seconds where wineboot takes
# half a minute or more, and the tests that want a fresh machine make several. Without TEMPLATE
# ("") the prefix is made in place. Callers serialise calls on one prefix.
make_prefix() {
    local bin=$1 template=$2
    [ -f "$WINEPREFIX/system.reg" ] && return 0
    if [ -z "$template" ]; then
        "$bin/wine64" wineboot -i >/dev/null 2>&1 || true
        "$bin/wineserver" -w 2>/dev/null || true
        check_prefix "$WINEPREFIX"
        return
    fi
    (
        flock 8
        if [ ! -f "$template.made" ]; then
            rm -rf "$template"
            mkdir -p "$template"
            WINEPREFIX=$template "$bin/wine64" wineboot -i >/dev/null 2>&1 || true
            WINEPREFIX=$template "$bin/wineserver" -w 2>/dev/null || true
            check_prefix "$template"
            touch "$template.made"
        fi
    ) 8>"$template.lock"
    mkdir -p "$WINEPREFIX"
    cp -a "$template/." "$WINEPREFIX/"
}

# A making that broke off (wine's 32-bit half could not run, say) leaves a prefix without its
# 32-bit system, which no later start mends.
check_prefix() {
    local wow=$1/drive_c/windows/syswow64
    if [ ! -f "$1/system.reg" ] || { [ -d "$wow" ] && [ ! -f "$wow/kernel32.dll" ]; }; then
        echo "wine: making the prefix $1 broke off; remove it, and the next start makes it anew" >&2
        exit 1
    fi
}
