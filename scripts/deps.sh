#!/usr/bin/env bash
# Installs what the build and the tests need from Debian's packages, if anything is missing.
set -euo pipefail
packages=(
    cmake ninja-build g++ make
    googletest libgtest-dev libbenchmark-dev
    g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
    wine64 xvfb xauth x11-apps imagemagick
    mscompress zip unzip libpng-dev locales libpixman-1-dev
    fonts-ipafont-gothic
    # The simulation's pictures: text through FreeType and HarfBuzz, fonts found by fontconfig;
    # Liberation Sans stands in for the dialogs' sans serif, IPA's gothic for the Japanese fonts.
    libfreetype-dev libharfbuzz-dev libfontconfig-dev fonts-liberation2
    clang libfuzzer-14-dev libclang-rt-14-dev
    # The shipped x86 modules run in the tests under wine's 32-bit loader in user-mode emulation
    # (scripts/wine32-run.sh). Without recommends: qemu-user would register its emulators for
    # the whole machine (qemu-user-binfmt), and wine32 would change what /usr/bin/wine runs.
    qemu-user wine32:i386 wine32-preloader:i386
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
# The 32-bit packages need their architecture known to dpkg first. Their libraries must match the
# 64-bit ones, so apt may upgrade some installed 64-bit packages on the way.
if printf '%s\n' "${missing[@]}" | grep -q ':i386$' &&
    ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
fi
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
