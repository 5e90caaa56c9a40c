#!/usr/bin/env bash
# Runs a command on a virtual X display of its own, which ends with it.
#   with-display.sh [-s "SERVER ARGUMENTS"] COMMAND [ARGUMENTS...]
# The server is given no display number: Xvfb takes the first free one itself (a display's lock
# file is made or not in one step) and names it once it listens, so commands started at the same
# moment, from any worktree, never share a display. SERVER ARGUMENTS default to a screen of
# 1024 x 768 at 24 bits.
set -euo pipefail
server_args=(-screen 0 1024x768x24)
if [ "${1:-}" = -s ]; then
    read -ra server_args <<<"$2"
    shift 2
fi
[ $# -gt 0 ] || { echo "usage: with-display.sh [-s \"SERVER ARGUMENTS\"] COMMAND [ARGUMENTS...]" >&2; exit 2; }
command -v Xvfb >/dev/null ||
    { echo "with-display.sh: Xvfb is missing (scripts/deps.sh installs it)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/vext-display.XXXXXX")
server=""
end_server() {
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap end_server EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
Xvfb -displayfd 3 -nolisten tcp "${server_args[@]}" 3>"$work/display" 2>"$work/server.log" &
server=$!
# The number comes when the server listens; on a loaded machine that may take seconds.
for _ in $(seq 600); do
    [ -s "$work/display" ] && break
    if ! kill -0 "$server" 2>/dev/null; then
        echo "with-display.sh: Xvfb ended before it listened:" >&2
        cat "$work/server.log" >&2
        exit 1
    fi
    sleep 0.1
done
[ -s "$work/display" ] || { echo "with-display.sh: Xvfb did not listen within 60 s" >&2; exit 1; }
export DISPLAY=:$(head -n 1 "$work/display")
status=0
"$@" || status=$?
exit "$status"
