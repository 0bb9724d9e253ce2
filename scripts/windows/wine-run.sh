#!/usr/bin/env bash
# Runs a program of the Windows build under Wine, with the DLLs of Qt, of MinGW's runtime and of
# FFmpeg (and ffmpeg.exe) found the way they are beside the installed program. The tests run
# through it (CMAKE_CROSSCOMPILING_EMULATOR). Usage: wine-run.sh PROGRAM.exe [ARGUMENTS...]
set -euo pipefail
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/common.sh"

export WINEPREFIX="${WINEPREFIX:-$TW_WIN_CACHE/wine}"
export WINEDEBUG="${WINEDEBUG:--all}"
# No prompts to install Mono or Gecko: nothing here needs them.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
qt=$(tw_win_find_qt) || { echo "wine-run.sh: no Qt for Windows" >&2; exit 1; }
folders=("$qt/bin" "$TW_WIN_CACHE/ffmpeg/bin" "$(tw_win_runtime_folder)"
    /usr/$TW_WIN_TRIPLE/lib)
path=""
for folder in "${folders[@]}"; do
    path+="${path:+;}Z:${folder//\//\\}"
done
export WINEPATH="$path${WINEPATH:+;$WINEPATH}"
export QT_PLUGIN_PATH="Z:${qt//\//\\}\\plugins"
# Messages and QtTest's report go to stderr and stdout even without a console window; otherwise
# Qt on Windows sends them to the debugger, where no one reads them.
export QT_FORCE_STDERR_LOGGING="${QT_FORCE_STDERR_LOGGING:-1}"
# Wine keeps the host's QT_ variables from Windows programs, so that a Linux Qt setting does not
# reach them, and hands on WINEQT_ ones under the QT_ name: every QT_ variable set here is meant
# for the Windows program.
while IFS= read -r name; do
    export "WINE$name=${!name}"
done < <(compgen -e | grep '^QT_')
exec wine "$@"
