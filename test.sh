#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs the whole
# test suite through CTest. Ends non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
source cmake/deps.sh
varn_install_missing

PRESET="${VARN_PRESET:-dev}"
cmake --preset "$PRESET" -DVARN_WERROR=ON >/dev/null
cmake --build --preset "$PRESET"

# Tests labelled "display" need an X server: start one when there is none.
XVFB_PID=""
cleanup() { if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; fi; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 90 120); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
      Xvfb ":$n" -screen 0 1280x720x24 -nolisten tcp >/dev/null 2>&1 &
      XVFB_PID=$!
      export DISPLAY=":$n"
      sleep 1
      break
    fi
  done
fi

JOBS="$(nproc)"
ctest --test-dir "build/$PRESET" --output-on-failure -j "$JOBS" --timeout 600
