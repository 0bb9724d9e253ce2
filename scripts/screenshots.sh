#!/usr/bin/env bash
# Saves a picture of every window of the program into docs/screenshots/ (or the folder given),
# drawn on a virtual X server, for reviewing the program's looks. With --dark the windows are
# drawn under the dark colour scheme, into NAME-dark.png beside the light pictures.
#
#   scripts/screenshots.sh [--dark] [FOLDER]
set -euo pipefail
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/setup.sh"

scheme=()
if [ "${1:-}" = "--dark" ]; then
    scheme=(--dark)
    shift
fi
out="${1:-$TW_ROOT/docs/screenshots}"
cmake --build "$TW_BUILD" --target screenshots >/dev/null
xvfb-run -a -s "-screen 0 1280x800x24" \
    "$TW_BUILD/tools/screenshots" "${scheme[@]}" "$TW_BUILD/tonewright" "$out"
echo "Saved to $out"
