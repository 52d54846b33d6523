#!/usr/bin/env bash
# Sets up, builds and runs every test (offscreen, no window shown).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh all
export QT_QPA_PLATFORM=offscreen
cd build
ctest --output-on-failure --parallel "$(nproc)"
