#!/usr/bin/env bash
# Installs everything Varnock needs on Debian 12. Safe to run again.
set -euo pipefail

packages=(
    cmake g++ make pkg-config
    juce-modules-source juce-tools
    libasound2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev
    libxi-dev libxtst-dev zlib1g-dev libpng-dev libjpeg-dev libexpat1-dev
    fonts-inter
    libgtest-dev libbenchmark-dev
    xvfb xauth lilv-utils openbox x11-utils
    libasan8 liblsan0 libubsan1 libtsan2 util-linux
    clang libclang-rt-14-dev
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done

if [ "${#missing[@]}" -gt 0 ]; then
    sudo_cmd=()
    [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update
    "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
