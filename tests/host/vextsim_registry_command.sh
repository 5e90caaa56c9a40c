#!/usr/bin/env bash
# The registry command as a person uses it: a Set for 800x600 underscan shows up in the listing.
set -euo pipefail
vextsim=$1
export VEXT_SIM_ROOT=$(mktemp -d)
trap 'rm -rf "$VEXT_SIM_ROOT"' EXIT

"$vextsim" tvout set 800x600 underscan=1 underH=60 >/dev/null
listing=$("$vextsim" reg show 'HKLM\Software\3Vav Interactive\Dudezi2\TVOut\800x600')
expect() {
    grep -qF -- "$1" <<<"$listing" || { echo "missing: $1"; echo "$listing"; exit 1; }
}
expect '[HKEY_LOCAL_MACHINE\Software\3Vav Interactive\Dudezi2\TVOut\800x600]'
expect '"DIZA2_TVOUT_UNDERSCAN"=str(50):"1"'
expect '[HKEY_LOCAL_MACHINE\Software\3Vav Interactive\Dudezi2\TVOut\800x600\OverScan]'
expect '"DIZA2_TVOUT_HORIZONTAL"=str(50):"36"'
expect '[HKEY_LOCAL_MACHINE\Software\3Vav Interactive\Dudezi2\TVOut\800x600\UnderScan]'
expect '"DIZA2_TVOUT_HORIZONTAL"=str(50):"60"'
expect '"DIZA2_TVOUT_VERTICAL"=str(50):"2"'

# Hand edits go through the same store the driver reads.
"$vextsim" reg set 'HKLM\Software\3Vav Interactive\Dudezi2\TVOut' DIZA2_TVOUT_BRIGHTNESS abc
"$vextsim" tvout get 640x480 | grep -qE 'brightness +0$'
"$vextsim" reg delete 'HKLM\Software\3Vav Interactive\Dudezi2\TVOut' DIZA2_TVOUT_BRIGHTNESS
"$vextsim" tvout get 640x480 | grep -qE 'brightness +127$'

# Bad input is refused with a message and a non-zero status.
if "$vextsim" reg set 'HKXX\Foo' a b 2>/dev/null; then echo "bad root accepted"; exit 1; fi
if "$vextsim" tvout set 640x480 brightness=70000 2>/dev/null; then echo "70000 accepted"; exit 1; fi
# Names the file could not carry are refused before anything is written.
if "$vextsim" reg set 'HKLM\Software\X' $'a\nb' 1 2>"$VEXT_SIM_ROOT/err"; then
    echo "a newline in a name accepted"; exit 1
fi
grep -q 'control character in value name' "$VEXT_SIM_ROOT/err"

# Runs vextsim with the arguments, which must fail and say what is in $reason.
fails_saying() {
    if "$vextsim" "$@" >/dev/null 2>"$VEXT_SIM_ROOT/err"; then
        echo "'$*' succeeded"; exit 1
    fi
    grep -qF -- "$reason" "$VEXT_SIM_ROOT/err" ||
        { echo "'$*' did not say '$reason':"; cat "$VEXT_SIM_ROOT/err"; exit 1; }
}
tvout='HKLM\Software\3Vav Interactive\Dudezi2\TVOut'

# Both sides of each limit that a command line can reach: a padded string's byte count (at
# least its text and NUL, at most 1 MiB) and a dword's 32 bits.
reason='--padded needs a byte count'
"$vextsim" reg set 'HKLM\Software\X' p --padded 1048576 a
fails_saying reg set 'HKLM\Software\X' p --padded 1048577 a
"$vextsim" reg set 'HKLM\Software\X' q --padded 2 a
fails_saying reg set 'HKLM\Software\X' q --padded 1 a
reason='--dword needs one number'
"$vextsim" reg set 'HKLM\Software\X' d --dword 0xffffffff
fails_saying reg set 'HKLM\Software\X' d --dword 0x100000000
listing=$("$vextsim" reg show 'HKLM\Software\X')
expect '"p"=str(1048576):"a"'
expect '"q"="a"'
expect '"d"=dword:ffffffff'

# A file that does not parse: every command says which line and fails; nothing is overwritten.
good=$(cat "$VEXT_SIM_ROOT/registry.reg")
printf 'REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software]\n"a"=what\n' >"$VEXT_SIM_ROOT/registry.reg"
cp "$VEXT_SIM_ROOT/registry.reg" "$VEXT_SIM_ROOT/broken"
reason='registry.reg: line 3: bad value data'
fails_saying tvout get 640x480
fails_saying tvout set 640x480 brightness=90
fails_saying reg show
fails_saying reg set "$tvout" DIZA2_TVOUT 1
cmp -s "$VEXT_SIM_ROOT/registry.reg" "$VEXT_SIM_ROOT/broken" || { echo "broken file overwritten"; exit 1; }
printf '%s\n' "$good" >"$VEXT_SIM_ROOT/registry.reg"

# A root whose writers' lock cannot be opened (a directory, which not even root can open for
# writing): reading goes on, and every command that stores fails with the reason.
rm "$VEXT_SIM_ROOT/registry.lock"
mkdir "$VEXT_SIM_ROOT/registry.lock"
reason='registry.lock: Is a directory'
fails_saying tvout set 640x480 brightness=90
fails_saying reg set "$tvout" DIZA2_TVOUT_BRIGHTNESS 90
fails_saying reg delete "$tvout\800x600"
"$vextsim" tvout get 640x480 | grep -qE 'brightness +127$'
echo "registry command: ok"
