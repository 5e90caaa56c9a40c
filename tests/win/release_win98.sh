#!/usr/bin/env bash
# The release on Windows 98, as its guide says: a fresh wine prefix told that it is Windows 98
# (HKCU\Software\Wine, Version = win98), the archive unpacked, and the commands of WIN95-98.TXT
# that install it run in order from the unpacked folder (the files copied into the system
# folder, TV output switched on, the panel opened, here closed again by a second process). Then a
# host runs TV output at 640x480 and the settings panel, opened in another process, changes the
# brightness: on Windows 98 the panel's own process sends the encoder the change at once, which
# its trace shows; the stored brightness reads back through the installed vextctl.
#   release_win98.sh WINE_RUN CMAKE ROLES_EXE ZIP NAME WORK_DIR
set -euo pipefail
run=$1
cmake=$2
roles=$3
zip=$4
name=$5
work=$6
# Under qemu-i386 (7.2) wine cannot have the board window at a fixed address: qemu keeps the whole
# span of wine's preloader, 0x08048000 to 0x7d404000, reserved. With the preloader's first segment
# moved out of the way the window maps, and the panel's process then dies inside wine's own
# signal handling (the handler finds no thread block from its stack). The native way and the host
# build keep testing the Windows 98 path.
way=$("$run" --way)
if [ "${way%% *}" = emulated ]; then
    echo "skipped on the emulated x86 way: under qemu-i386 wine gets no fixed address between 0x08048000 and 0x7d404000 for the board window, nor survives the panel's process there"
    exit 77
fi
rm -rf "$work"
mkdir -p "$work/unpacked" "$work/roles" "$work/panel"
work=$(cd "$work" && pwd)
export WINEPREFIX=$work/prefix
# The prefix's server goes with the test.
trap '/usr/lib/wine/wineserver -k 2>/dev/null || true' EXIT
(cd "$work/unpacked" && "$cmake" -E tar xf "$zip")
# The roles run from a folder of their own, without the DLLs beside them.
cp "$roles" "$work/roles/roles.exe"
status=0
fail() { echo "FAIL: $*"; status=1; }

"$run" reg add 'HKCU\Software\Wine' /v Version /d win98 /f >/dev/null
# One wineserver for the whole test: a program that starts while the server of the one before is
# shutting down (it lingers a few seconds after the last program) can lose it before it runs.
/usr/lib/wine/wineserver -w
/usr/lib/wine/wineserver -p
version=$("$run" reg query 'HKCU\Software\Wine' /v Version | tr -d '\r' | awk '/Version/ {print $NF}')
[ "$version" = win98 ] || { echo "FAIL: the prefix is not set to Windows 98"; exit 1; }

guide=$work/unpacked/$name/WIN95-98.TXT
# The installation's commands: the guide's command lines that copy or start something in the
# system folder (its later pages show commands in examples, which need a running 3D program).
mapfile -t commands < <(tr -d '\r' <"$guide" | sed -n 's/^    \(copy .*\|C:\\WINDOWS\\SYSTEM\\.*\)$/\1/p')
[ "${#commands[@]}" -gt 0 ] || { echo "FAIL: no commands in WIN95-98.TXT"; exit 1; }
cd "$work/unpacked/$name"
for command in "${commands[@]}"; do
    echo "guide: $command"
    case $command in
    copy* | *vextctl*)
        "$run" cmd /c "$command" || fail "'$command' ended with status $?"
        ;;
    *vextpanel*)
        # The panel stays open until someone closes it.
        "$run" cmd /c "$command" &
        panel=$!
        (cd "$work/roles" && "$run" roles.exe close-panel) || fail "the panel did not open"
        wait "$panel" || fail "'$command' ended with status $?"
        ;;
    *) fail "a command of the guide that this test does not know: $command" ;;
    esac
done
for file in vextlink.dll vexttune.dll vextpanel.exe vextctl.exe; do
    cmp -s "$file" "$WINEPREFIX/drive_c/windows/system/$file" ||
        fail "$file is not in the system folder as the archive holds it"
done

brightness=200
(cd "$work/roles" && "$run" roles.exe host) &
host=$!
(cd "$work/panel" && "$run" ../roles/roles.exe panel $brightness) || fail "the panel's live change"
wait "$host" || fail "the host ended with status $?"
stored=$("$run" cmd /c 'C:\WINDOWS\SYSTEM\vextctl get 640x480' | tr -d '\r')
[ "$(awk '$1 == "brightness" {print $2}' <<<"$stored")" = $brightness ] ||
    fail "vextctl reads back:"$'\n'"$stored"
echo "panel's trace:"
tr -d '\r' <"$work/panel/oemdll.txt" | grep '^[a-zA-Z]' | grep -v '^vdoSetDac' || true
[ $status -eq 0 ] && echo "release on Windows 98: ok"
exit $status
