#!/usr/bin/env bash
# The Windows part of CI: builds the program, its installer and zip, runs the test suite under
# Wine and tests the installer, when Qt for Windows is at hand (prebuilt beside the project in
# shared/windows/, or in this machine's cache). Building Qt takes about an hour, more than CI
# has, so without it this says so and leaves the decision to the Linux suite.
set -euo pipefail
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/common.sh"

if ! tw_win_find_qt >/dev/null; then
    echo "Windows part skipped: no Qt for MinGW-w64 here; scripts/windows/build-qt.sh makes it (about an hour) in $TW_WIN_CACHE/qt"
    exit 0
fi
"$TW_ROOT/scripts/windows/test.sh"
