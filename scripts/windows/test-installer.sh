#!/usr/bin/env bash
# Installs the built setup program under Wine, per user and for all users, converts a real clip
# with the installed program, and uninstalls again; fails on the first thing that is not as it
# should be. Run after scripts/windows/build.sh. Usage: test-installer.sh [SETUP.exe]
set -euo pipefail
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/common.sh"

build="${TONEWRIGHT_WINDOWS_BUILD:-$TW_ROOT/build-windows}"
setup=${1:-$(ls "$build"/tonewright-*-setup.exe | head -n 1)}
scratch=$(mktemp -d)
trap 'WINEPREFIX="$scratch/wine" wineserver -k >/dev/null 2>&1 || true; rm -rf "$scratch"' EXIT

# A prefix of its own, copied from the project's ready one, so nothing installed here stays.
tw_win_wine_prefix
cp -a "$WINEPREFIX" "$scratch/wine"
export WINEPREFIX="$scratch/wine"

fail() {
    echo "test-installer: $*" >&2
    exit 1
}
windows_path() { echo "Z:${1//\//\\}"; }
# Wine's view of a Windows path as a Linux one.
linux_path() { wine winepath -u "$1" 2>/dev/null | tr -d '\r'; }
registry_has() { wine reg query "$1" /v "$2" >/dev/null 2>&1; }

# A clip to convert: 3 s of video with a tone, made by the Linux FFmpeg.
clip="$scratch/A clip ü.mp4"
ffmpeg -nostdin -v error -f lavfi -i "testsrc=size=160x120:rate=25:duration=3" \
    -f lavfi -i "sine=frequency=440:duration=3" -c:v mpeg4 -c:a aac -shortest "$clip"

check_mode() {
    local mode=$1 root=$2 folder=$3
    wine "$(windows_path "$setup")" /S "/$mode"
    wineserver -w
    local installed
    installed=$(linux_path "$folder")
    for file in tonewright.exe ffmpeg.exe Uninstall.exe license.txt Qt6Core.dll \
        platforms/qwindows.dll; do
        [ -f "$installed/$file" ] || fail "$mode: $folder\\$file is missing"
    done
    local uninstall="$root\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tonewright"
    registry_has "$uninstall" DisplayName || fail "$mode: not listed in Apps & Features"
    registry_has "$uninstall" UninstallString || fail "$mode: no uninstall command"
    registry_has "$root\\Software\\Classes\\.mp4\\OpenWithProgids" ORVANTE.Tonewright.Video ||
        fail "$mode: not offered in Open with for .mp4"
    local menu
    if [ "$mode" = AllUsers ]; then
        menu=$(linux_path 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs')
    else
        menu=$(linux_path "$(wine cmd /c echo %APPDATA% | tr -d '\r')\\Microsoft\\Windows\\Start Menu\\Programs")
    fi
    [ -f "$menu/Tonewright.lnk" ] || fail "$mode: no Start menu entry in $menu"

    # The installed program converts a real clip, headless, into a whole file.
    local out="$scratch/out-$mode"
    mkdir -p "$out"
    wine "$folder\\tonewright.exe" --convert --profile MP3 --destination "$(windows_path "$out")" \
        "$(windows_path "$clip")" >"$scratch/convert.log" 2>&1 ||
        { cat "$scratch/convert.log"; fail "$mode: the conversion failed"; }
    local made="$out/A clip ü.mp3"
    [ -f "$made" ] || { cat "$scratch/convert.log"; fail "$mode: no output"; }
    local seconds
    seconds=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$made")
    awk -v s="$seconds" 'BEGIN { exit !(s > 2.9 && s < 3.2) }' ||
        fail "$mode: the output lasts $seconds s, not 3"
    ffmpeg -nostdin -v error -xerror -i "$made" -f null - || fail "$mode: the output does not decode"
    # Settings of an installed program go to the user's profile, not beside it.
    [ ! -e "$installed/settings.ini" ] || fail "$mode: settings.ini was written beside the program"

    wine "$folder\\Uninstall.exe" /S "/$mode"
    wineserver -w
    # The uninstaller runs a copy of itself from the temporary folder and may end a moment later.
    for _ in $(seq 50); do [ -e "$installed/tonewright.exe" ] || break; sleep 0.2; done
    [ ! -e "$installed" ] || fail "$mode: the program's folder is still there: $(ls "$installed")"
    ! registry_has "$uninstall" DisplayName || fail "$mode: still listed in Apps & Features"
    ! registry_has "$root\\Software\\Classes\\.mp4\\OpenWithProgids" ORVANTE.Tonewright.Video ||
        fail "$mode: still offered in Open with"
    [ ! -e "$menu/Tonewright.lnk" ] || fail "$mode: the Start menu entry is still there"
    echo "test-installer: $mode install, conversion and uninstall passed"
}

# The portable zip, unpacked anywhere, converts as it is.
zip=$(ls "$build"/tonewright-*-portable.zip | head -n 1)
unzip -q "$zip" -d "$scratch/portable"
portable=$(ls -d "$scratch"/portable/*/)
mkdir -p "$scratch/out-portable"
wine "$(windows_path "$portable")tonewright.exe" --convert --profile OGG \
    --destination "$(windows_path "$scratch/out-portable")" "$(windows_path "$clip")" \
    >"$scratch/convert.log" 2>&1 || { cat "$scratch/convert.log"; fail "portable: the conversion failed"; }
ffmpeg -nostdin -v error -xerror -i "$scratch/out-portable/A clip ü.ogg" -f null - ||
    fail "portable: the output does not decode"
echo "test-installer: the portable zip converts"

local_programs=$(wine cmd /c echo %LOCALAPPDATA% | tr -d '\r')\\Programs\\Tonewright
check_mode CurrentUser HKCU "$local_programs"
check_mode AllUsers HKLM 'C:\Program Files\Tonewright'
