#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the game need, but only
# the ones that are missing: apt-get update runs at most once per call.
set -euo pipefail

VARN_PACKAGES=(
  build-essential cmake ninja-build ccache mold pkg-config git
  libboost-dev libboost-container-dev libboost-thread-dev libboost-system-dev
  libboost-chrono-dev
  libgtest-dev libgmock-dev libbenchmark-dev libmimalloc-dev
  libsdl2-dev zlib1g-dev libpugixml-dev libhidapi-dev
  xvfb xauth x11-apps xdotool gcovr
  clang libclang-rt-14-dev
  libluajit-5.1-dev dpkg-dev
  libogre-1.12-dev ogre-1.12-tools libx11-dev
  zip libminizip-dev
  libtheora-dev libogg-dev libvorbis-dev
  libbullet-dev
  fonts-dejavu-core fonts-droid-fallback libfreetype-dev
)

varn_install_missing() {
  local missing=()
  local p
  for p in "${VARN_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  echo "Installing missing packages: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  varn_install_missing
fi
