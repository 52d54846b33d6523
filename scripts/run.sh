#!/usr/bin/env bash
# Sets up, builds and starts Talvex. The data folder ($TALVEX_HOME, else the
# user's application data folder) is laid out on first start.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh program
exec ./build/src/talvex
