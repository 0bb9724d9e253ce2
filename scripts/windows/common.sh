#!/usr/bin/env bash
# Shared by the Windows scripts: where the cross-built Qt, FFmpeg and LAME live, and the
# packages every Windows step needs. Sourced, never run.

TW_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
# Built once per machine and kept between runs: Qt takes about an hour on 2 cores.
TW_WIN_CACHE="${TONEWRIGHT_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tonewright/windows}"
TW_WIN_QT_VERSION=6.4.2
TW_WIN_TRIPLE=x86_64-w64-mingw32

# Besides the Linux build's (scripts/setup.sh).
TW_WIN_PACKAGES=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    mingw-w64-x86-64-dev mingw-w64-tools nasm xz-utils wine wine64 nsis zip unzip librsvg2-bin
    icoutils libz-mingw-w64-dev)

# The Linux build's packages (Qt's host tools among them) and the Windows build's, by the same
# installer as ./run.sh and ./test.sh.
tw_win_install_missing() {
    TW_EXTRA_PACKAGES="${TW_WIN_PACKAGES[*]} $*" TW_SKIP_BUILD=1 source "$TW_ROOT/scripts/setup.sh"
}

# Debian's source packages come from the same archive apt takes binary packages from: a
# deb-src entry beside the deb entry, added once.
tw_win_enable_sources() {
    local list=/etc/apt/sources.list.d/tonewright-src.sources
    apt-cache showsrc "$1" 2>/dev/null | grep -q '^Package:' && return 0
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
         /Types: deb/ && !/security/ { sub(/Types: deb/, "Types: deb-src"); print }' \
        /etc/apt/sources.list.d/debian.sources | "${sudo[@]}" tee "$list" >/dev/null
    "${sudo[@]}" apt-get update -qq
}

# The Qt to build with: a prebuilt copy handed over beside the project, else the cache.
tw_win_find_qt() {
    local shared
    for shared in "$TW_ROOT/../shared/windows" "$TW_ROOT/shared/windows"; do
        local tarball
        tarball=$(ls "$shared"/qt*mingw*.tar.* 2>/dev/null | head -n 1 || true)
        if [ -n "$tarball" ]; then
            local unpacked="$TW_WIN_CACHE/qt-prebuilt"
            if [ ! -f "$unpacked/.from" ] || [ "$(cat "$unpacked/.from")" != "$tarball" ]; then
                rm -rf "$unpacked" && mkdir -p "$unpacked"
                tar -xf "$tarball" -C "$unpacked"
                echo "$tarball" >"$unpacked/.from"
            fi
            local config
            config=$(find "$unpacked" -path '*/lib/cmake/Qt6/Qt6Config.cmake' | head -n 1)
            [ -n "$config" ] && { dirname "$(dirname "$(dirname "$(dirname "$config")")")"; return 0; }
        fi
    done
    if [ -f "$TW_WIN_CACHE/qt/lib/cmake/Qt6/Qt6Config.cmake" ]; then
        echo "$TW_WIN_CACHE/qt"
        return 0
    fi
    return 1
}

# The build in the cache counts only if it was made by today's build-ffmpeg.sh: a change to what
# it enables makes it again.
tw_win_ffmpeg_recipe() {
    sha256sum "$TW_ROOT/scripts/windows/build-ffmpeg.sh" | cut -d' ' -f1
}

tw_win_have_ffmpeg() {
    [ -f "$TW_WIN_CACHE/ffmpeg/bin/ffmpeg.exe" ] &&
        [ "$(cat "$TW_WIN_CACHE/ffmpeg/.complete" 2>/dev/null)" = "$(tw_win_ffmpeg_recipe)" ]
}

# MinGW's C++ runtime DLLs (libstdc++, libgcc) for the POSIX thread model.
tw_win_runtime_folder() {
    dirname "$($TW_WIN_TRIPLE-g++-posix -print-file-name=libstdc++-6.dll)"
}

# A Wine prefix of the project's own, made once: its first start takes half a minute, which
# tests started together must not each pay.
tw_win_wine_prefix() {
    export WINEPREFIX="${WINEPREFIX:-$TW_WIN_CACHE/wine}"
    export WINEDEBUG="${WINEDEBUG:--all}"
    export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        mkdir -p "$WINEPREFIX"
        wine wineboot --init >/dev/null 2>&1
        wineserver -w
    fi
}
