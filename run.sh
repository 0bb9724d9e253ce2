#!/usr/bin/env bash
# Installs what is missing, builds, and starts Tonewright with the given arguments.
set -euo pipefail
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/scripts/setup.sh"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: running Tonewright on Qt's offscreen platform."
    export QT_QPA_PLATFORM=offscreen
fi
exec "$TW_BUILD/tonewright" "$@"
