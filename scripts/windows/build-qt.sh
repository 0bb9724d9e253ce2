#!/usr/bin/env bash
# Builds Qt (qtbase: Core, Gui, Widgets, Network with Schannel, Test) for Windows with Debian's
# MinGW-w64 cross compiler, from Debian's own qt6-base source package, into the cache
# (scripts/windows/common.sh). About an hour on 2 cores; run once per machine.
# OpenGL is off (the program paints with the raster engine) and so are tablet events (Debian's
# source leaves out the Wintab header). Host tools (moc, rcc, uic) are Debian's Qt of the same
# version.
set -euo pipefail
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/common.sh"

prefix="$TW_WIN_CACHE/qt"
if [ -f "$prefix/lib/cmake/Qt6/Qt6Config.cmake" ]; then
    echo "Qt for Windows is already in $prefix"
    exit 0
fi
tw_win_install_missing
tw_win_enable_sources qt6-base

work="$TW_WIN_CACHE/work/qt"
mkdir -p "$work"
cd "$work"
src="qtbase-everywhere-src-$TW_WIN_QT_VERSION"
if [ ! -d "$src" ]; then
    apt-get source --download-only "qt6-base=$TW_WIN_QT_VERSION+dfsg-10" >/dev/null
    tar -xJf "qt6-base_$TW_WIN_QT_VERSION+dfsg.orig.tar.xz"
    # The Windows platform plugin reaches for its dynamic-OpenGL code even with OpenGL
    # configured out; later Qt versions guard it like this.
    sed -i 's/^#if QT_CONFIG(dynamicgl)$/#if QT_CONFIG(dynamicgl) \&\& QT_CONFIG(opengl)/' \
        "$src/src/plugins/platforms/windows/qwindowswindow.cpp"
fi

cmake -S "$src" -B build -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$TW_ROOT/cmake/mingw-w64.cmake" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
    -DFEATURE_sql=OFF -DFEATURE_opengl=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF \
    -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DQT_FEATURE_vulkan=OFF \
    -DINPUT_openssl=no -DFEATURE_schannel=ON -DFEATURE_tabletevent=OFF
cmake --build build --parallel "$(nproc)"
cmake --install build
rm -rf "$work"
echo "Qt for Windows installed in $prefix"
