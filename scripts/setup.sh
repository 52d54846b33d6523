#!/usr/bin/env bash
# Installs whatever Debian packages the build, the program and the tests need,
# then configures and builds Talvex in ./build.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libgl-dev
  libicu-dev libzip-dev libjpeg62-turbo-dev zlib1g-dev libseccomp-dev mdbtools-dev mdbtools libbenchmark-dev libreoffice-calc-nogui
  fonts-noto-core fonts-farsiweb fonts-dejavu-core qt6-translations-l10n
  python3 python3-openpyxl python3-xlwt python3-docx python3-msoffcrypto-tool poppler-utils unzip sqlite3 clang curl
  libreoffice-writer-nogui xvfb
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --parallel "$(nproc)"
