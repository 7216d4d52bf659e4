#!/usr/bin/env bash
# Installs every system package the project needs to build, run and test.
# The one list of packages; Debian/Ubuntu names.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  # style and static checks (scripts/check-style.sh)
  clang-format-14 clang-tidy-14
  # libraries
  libgtk-3-dev libcairo2-dev libglib2.0-dev libgsl-dev libjson-c-dev libsimdjson-dev zlib1g-dev libpng-dev
  libsecret-1-dev libfontconfig-dev libsqlite3-dev sqlite3
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth dbus dbus-x11 gnome-keyring fonts-dejavu-core
  librsvg2-bin imagemagick xdotool socat x11-apps
  # installation, launchers, metadata, file types, the Debian package
  desktop-file-utils appstream libxml2-utils shared-mime-info libglib2.0-bin man-db dpkg-dev
  lintian
  # screen reader checks over AT-SPI (the system python3)
  python3-pyatspi at-spi2-core
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#PACKAGES[@]} packages present"
  exit 0
fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get -o DPkg::Lock::Timeout=600 update
$SUDO apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "${missing[@]}"
