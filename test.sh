#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite.
set -euo pipefail
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/scripts/setup.sh"

cd "$TW_BUILD"
ctest --output-on-failure --parallel "$(nproc)" "$@"
