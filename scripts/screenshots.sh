#!/usr/bin/env bash
# Saves a picture of every window of the program into docs/screenshots/ (or the folder given),
# drawn on a virtual X server, for reviewing the program's looks.
set -euo pipefail
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/setup.sh"

out="${1:-$TW_ROOT/docs/screenshots}"
cmake --build "$TW_BUILD" --target screenshots >/dev/null
xvfb-run -a -s "-screen 0 1280x800x24" \
    "$TW_BUILD/tools/screenshots" "$TW_BUILD/tonewright" "$out"
echo "Saved to $out"
