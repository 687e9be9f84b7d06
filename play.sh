#!/usr/bin/env bash
# Installs what is missing, builds the game and runs it on data/.
#
# The game has no window yet: it runs for ZENTAPH_RUN_SECONDS seconds (5 by
# default; 0 runs until Ctrl-C), is asked to quit with SIGTERM as a closed
# window would ask it, and the end of its log is shown.
set -euo pipefail
cd "$(dirname "$0")"
source cmake/deps.sh
varn_install_missing

PRESET="${VARN_PRESET:-dev}"
cmake --preset "$PRESET" >/dev/null
cmake --build --preset "$PRESET" --target zentaph

EXE="$PWD/build/$PRESET/tarvik/zentaph"
RUN_SECONDS="${ZENTAPH_RUN_SECONDS:-5}"
status=0
# The working directory is data/bin: the application directory above it holds
# conf/ and the game's data.
(
  cd data/bin
  if [ "$RUN_SECONDS" = "0" ]; then
    exec "$EXE" "$@"
  fi
  "$EXE" "$@" &
  pid=$!
  sleep "$RUN_SECONDS"
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid"
) || status=$?

# The log lives in the home directory: the application's folder under the
# user's documents folder.
docs=""
if command -v xdg-user-dir >/dev/null; then docs="$(xdg-user-dir DOCUMENTS 2>/dev/null || true)"; fi
if [ -z "$docs" ] || [ "$docs" = "$HOME" ]; then docs="$HOME/Documents"; fi
log="$docs/Zentaph/varn_logs.txt"
echo "zentaph exited with status $status"
echo "Log: $log"
if [ -f "$log" ]; then
  echo "--- last lines of the log ---"
  tail -n 20 "$log"
fi
exit $status
