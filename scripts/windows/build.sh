#!/usr/bin/env bash
# Builds Tonewright for Windows on this Linux machine: the program with everything it needs
# beside it (Qt, MinGW's runtime, FFmpeg), the installer tonewright-<version>-setup.exe and the
# portable zip tonewright-<version>-portable.zip, in build-windows/ (or TONEWRIGHT_WINDOWS_BUILD). Qt and FFmpeg for Windows
# are built once into the cache when missing (about an hour and twenty minutes on 2 cores).
# Options: --with-tests also builds the test programs (scripts/windows/test.sh runs them).
set -euo pipefail
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/common.sh"

tests=OFF
[ "${1:-}" = --with-tests ] && tests=ON

tw_win_install_missing
qt=$(tw_win_find_qt) || { "$TW_ROOT/scripts/windows/build-qt.sh"; qt=$(tw_win_find_qt); }
tw_win_have_ffmpeg || "$TW_ROOT/scripts/windows/build-ffmpeg.sh"
ffmpeg="$TW_WIN_CACHE/ffmpeg"

build="${TONEWRIGHT_WINDOWS_BUILD:-$TW_ROOT/build-windows}"
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    # Paths below the checkout count relative to it, so that another clone of the project finds
    # what this one compiled.
    export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$TW_ROOT}"
fi
# The preset, with the paths of this machine's Qt and FFmpeg for Windows.
(cd "$TW_ROOT" && cmake --preset windows -B "$build" -DTW_WINDOWS_PREFIXES="$qt;$ffmpeg" \
    -DCMAKE_PREFIX_PATH="$qt" -DTW_WINDOWS_FFMPEG="$ffmpeg" -DTW_BUILD_TESTS=$tests \
    "${launcher[@]}" >/dev/null)
cmake --build "$build" --parallel "$(nproc)"

# The program's folder as it is installed: the program, the licence, and every DLL it loads.
stage="$build/stage"
rm -rf "$stage"
mkdir -p "$stage"
cp "$build/tonewright.exe" "$build/tonewright.com" "$TW_ROOT/resources/license.txt" "$stage/"
for dll in Qt6Core Qt6Gui Qt6Widgets Qt6Network; do
    cp "$qt/bin/$dll.dll" "$stage/"
done
for plugin in platforms/qwindows styles/qwindowsvistastyle tls/qschannelbackend \
    imageformats/qico imageformats/qjpeg imageformats/qgif; do
    if [ -f "$qt/plugins/$plugin.dll" ]; then
        mkdir -p "$stage/$(dirname "$plugin")"
        cp "$qt/plugins/$plugin.dll" "$stage/$plugin.dll"
    fi
done
runtime=$(tw_win_runtime_folder)
cp "$runtime/libstdc++-6.dll" "$runtime/libgcc_s_seh-1.dll" \
    "/usr/$TW_WIN_TRIPLE/lib/libwinpthread-1.dll" "$stage/"
cp "$ffmpeg/bin/ffmpeg.exe" "$ffmpeg/bin/"*.dll "$stage/"
$TW_WIN_TRIPLE-strip --strip-unneeded "$stage"/*.exe "$stage"/*.com "$stage"/*.dll "$stage"/*/*.dll

version=$(sed -n 's/^set(TW_VERSION \([0-9.]*\))$/\1/p' "$TW_ROOT/CMakeLists.txt")
short=${version%.0}

# The installer.
makensis -V2 -DVERSION="$version" -DSHORT_VERSION="$short" -DSTAGE="$stage" \
    -DOUTFILE="$build/tonewright-$short-setup.exe" -DROOT="$TW_ROOT" \
    -DICON="$build/src/app/tonewright.ico" \
    "$TW_ROOT/resources/windows/installer.nsi"

# The portable zip: the same folder, unpacked anywhere writable; settings stay beside the program.
portable="$build/Tonewright-$short"
rm -rf "$portable" "$build/tonewright-$short-portable.zip"
cp -r "$stage" "$portable"
(cd "$build" && zip -qr9 "tonewright-$short-portable.zip" "$(basename "$portable")")
rm -rf "$portable"

echo "Built in $build: tonewright.exe, tonewright-$short-setup.exe, tonewright-$short-portable.zip"
