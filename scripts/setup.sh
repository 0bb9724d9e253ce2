#!/usr/bin/env bash
# Shared by run.sh and test.sh: install what is missing, then configure and build into build/.
# A script that needs more sets TW_EXTRA_PACKAGES (names separated by blanks) before sourcing this,
# and TW_SKIP_BUILD=1 when it builds elsewhere (scripts/fuzz.sh).
set -euo pipefail

TW_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
TW_BUILD="$TW_ROOT/build"

TW_PACKAGES=(cmake ninja-build g++ make pkg-config clang-format qt6-base-dev qt6-base-dev-tools qt6-svg-dev
    libcurl4-openssl-dev libavformat-dev libavcodec-dev libavutil-dev openssl ffmpeg xvfb xauth fonts-dejavu-core
    desktop-file-utils appstream dpkg-dev dbus ${TW_EXTRA_PACKAGES:-})

tw_install_missing() {
    local missing=()
    local pkg
    for pkg in "${TW_PACKAGES[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}"
}

tw_build() {
    if [ ! -f "$TW_BUILD/build.ninja" ]; then
        cmake -S "$TW_ROOT" -B "$TW_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
    fi
    cmake --build "$TW_BUILD" --parallel "$(nproc)"
}

tw_install_missing
[ "${TW_SKIP_BUILD:-0}" = 1 ] || tw_build
