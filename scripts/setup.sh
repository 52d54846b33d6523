#!/usr/bin/env bash
# Installs whatever Debian packages are missing, then configures and builds
# Talvex in ./build.
#   setup.sh program   what the program needs to build and run: the program,
#                      its reader and its run-time libraries, nothing else
#   setup.sh all       that, and every test and benchmark with their judges
set -euo pipefail
cd "$(dirname "$0")/.."
what="${1:-all}"

PACKAGES=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libgl-dev
  libicu-dev libzip-dev libjpeg62-turbo-dev libpng-dev libgif-dev zlib1g-dev libseccomp-dev mdbtools-dev mdbtools libreoffice-calc-nogui
  libcurl4-openssl-dev
  fonts-noto-core fonts-farsiweb fonts-dejavu-core qt6-translations-l10n qt6-wayland
)
TEST_PACKAGES=(
  libbenchmark-dev
  python3 python3-openpyxl python3-xlwt python3-docx python3-msoffcrypto-tool poppler-utils unzip sqlite3 clang curl
  libreoffice-writer-nogui xvfb bubblewrap openssl
)
if [ "$what" = all ]; then
  PACKAGES+=("${TEST_PACKAGES[@]}")
  tests=ON
  targets=()
else
  tests=OFF
  targets=(--target talvex)
fi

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

# Run by root (through sudo or in a root login) on a checkout that belongs to
# someone else: the build is made as the checkout's owner, so that the owner's
# later runs, without root, can rebuild and start it.
as_user=()
owner=$(getent passwd "$(stat -c %u .)" | cut -d: -f1 || true)
if [ "$(id -u)" -eq 0 ] && [ -n "$owner" ] && [ "$owner" != root ]; then
  [ -d build ] && chown -R "$owner": build
  as_user=(runuser -u "$owner" --)
fi
"${as_user[@]}" cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVEX_TESTS=$tests
"${as_user[@]}" cmake --build build --parallel "$(nproc)" "${targets[@]}"
