#!/usr/bin/env bash
# Frames per second of the sample scene at 1280x720 under Xvfb (llvmpipe when
# there is no GPU): builds the scene_fps tool and runs it for 10 seconds.
#
#   tools/measure_fps.sh [seconds] [preset]
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_TO_RUN="${1:-10}"
PRESET="${2:-dev}"
cmake --preset "$PRESET" >/dev/null
cmake --build --preset "$PRESET" --target scene_fps >/dev/null
# The engine log goes to standard output too: keep it aside, show it only
# when the run fails.
LOG="$(mktemp)"
trap 'rm -f "$LOG"' EXIT
if xvfb-run -a -s "-screen 0 1280x720x24" \
  "build/$PRESET/tests/scene_fps" "$PWD/data" "$SECONDS_TO_RUN" 1280 720 >"$LOG" 2>&1; then
  grep 'frames per second' "$LOG"
else
  tail -40 "$LOG"
  exit 1
fi
