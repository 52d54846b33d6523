#!/usr/bin/env bash
# Sets up, builds and starts Talvex. The data folder ($TALVEX_HOME, else the
# user's application data folder) is laid out on first start.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh program
# Started through sudo, the program runs as the user who asked: its data
# folder is then that user's, not root's.
if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
  exec runuser -u "$SUDO_USER" -- ./build/src/talvex
fi
exec ./build/src/talvex
