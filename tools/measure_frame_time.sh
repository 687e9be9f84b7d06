#!/usr/bin/env bash
# The render thread's frame time at 1280x720 under Xvfb (llvmpipe when there
# is no GPU): builds the game, runs it for some seconds and prints the mean
# and 95th-percentile frame time that the last render loop logs when it ends
# (a 60 Hz frame is 16.6 ms; without vertical sync the thread paces itself to
# 60 frames a second), and the same for the time it took to draw each frame.
# Without a level the game goes its whole way (intro, menu, the sample level);
# with map=<level> it plays that level from the start.
#
#   tools/measure_frame_time.sh [seconds] [preset] [map=<level>]
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_TO_RUN="${1:-10}"
PRESET="${2:-dev}"
LEVEL="${3:-}"
cmake --preset "$PRESET" >/dev/null
cmake --build --preset "$PRESET" --target zentaph >/dev/null
# play.sh runs the game on a virtual X server when there is no display, and
# shows the end of its log.
OUT="$(mktemp)"
trap 'rm -f "$OUT"' EXIT
if ! env -u DISPLAY VARN_PRESET="$PRESET" ZENTAPH_RUN_SECONDS="$SECONDS_TO_RUN" ./play.sh ${LEVEL:+"$LEVEL"} >"$OUT" 2>&1; then
  tail -40 "$OUT"
  exit 1
fi
docs=""
if command -v xdg-user-dir >/dev/null; then docs="$(xdg-user-dir DOCUMENTS 2>/dev/null || true)"; fi
if [ -z "$docs" ] || [ "$docs" = "$HOME" ]; then docs="$HOME/Documents"; fi
lines="$(grep -E "Render thread (frame|drawing) time" "$docs/Zentaph/varn_logs.txt" | tail -n 2 || true)"
if [ -z "$lines" ]; then
  echo "The render thread logged no frame times"
  exit 1
fi
# The log's own prefix (time, source) goes.
echo "$lines" | sed 's/.*Render thread /render thread /'

