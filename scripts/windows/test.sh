#!/usr/bin/env bash
# Builds the Windows program with its tests (scripts/windows/build.sh --with-tests) and runs the
# test suite under Wine through ctest. Arguments go to ctest.
set -euo pipefail
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/common.sh"

"$TW_ROOT/scripts/windows/build.sh" --with-tests
tw_win_wine_prefix
cd "${TONEWRIGHT_WINDOWS_BUILD:-$TW_ROOT/build-windows}"
# Window tests need a display only where Qt's offscreen platform cannot stand in; one virtual
# display serves them all.
xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --output-on-failure --parallel "$(nproc)" "$@"
"$TW_ROOT/scripts/windows/test-installer.sh"
