#!/usr/bin/env bash
# Installs what is missing, builds the game and runs it on data/.
set -euo pipefail
cd "$(dirname "$0")"
source cmake/deps.sh
varn_install_missing

PRESET="${VARN_PRESET:-dev}"
cmake --preset "$PRESET" >/dev/null
cmake --build --preset "$PRESET" --target zentaph

EXE="build/$PRESET/tarvik/zentaph"
status=0
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  xvfb-run -a "$EXE" "$@" || status=$?
else
  "$EXE" "$@" || status=$?
fi

# The log lives in the home directory: the application's folder under the
# user's documents folder.
docs=""
if command -v xdg-user-dir >/dev/null; then docs="$(xdg-user-dir DOCUMENTS 2>/dev/null || true)"; fi
if [ -z "$docs" ] || [ "$docs" = "$HOME" ]; then docs="$HOME/Documents"; fi
echo "zentaph exited with status $status"
echo "Log: $docs/Zentaph/varn_logs.txt"
exit $status
