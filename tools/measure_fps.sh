#!/usr/bin/env bash
# Frame rate of the sample level drawn by the deferred renderer (G-buffer,
# shadowed sun, point lights, GUI) at 1280x720 under Xvfb (llvmpipe when there
# is no GPU): builds the game, runs it straight into the level "sample" for
# the given seconds with a home directory of its own, and reads the render
# thread's frame statistics from the game's log. The render loop paces
# itself to 60 frames a second, so the frame time tops out at 16.7 ms; the
# drawing time says how long a frame takes to draw, and what rate the
# drawing alone would allow.
#
#   tools/measure_fps.sh [seconds] [preset]
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_TO_RUN="${1:-20}"
PRESET="${2:-dev}"
cmake --preset "$PRESET" >/dev/null
cmake --build --preset "$PRESET" --target zentaph >/dev/null
EXE="$PWD/build/$PRESET/tarvik/zentaph"
HOME_DIR="$(mktemp -d)"
trap 'rm -rf "$HOME_DIR"' EXIT
mkdir -p "$HOME_DIR/Documents"
log="$HOME_DIR/Documents/Zentaph/varn_logs.txt"
(
  cd data/bin
  HOME="$HOME_DIR" XDG_CONFIG_HOME="$HOME_DIR/.config" xvfb-run -a -s "-screen 0 1280x720x24 -nolisten tcp" \
    timeout -s TERM "$SECONDS_TO_RUN" "$EXE" map=sample >/dev/null 2>&1
) || true
if ! grep -q 'Render thread drawing time' "$log" 2>/dev/null; then
  echo "No frame statistics in the game's log"
  [ -f "$log" ] && tail -20 "$log"
  exit 1
fi
grep 'Render thread' "$log" | sed 's/^.*Render thread/Render thread/'
awk '/Render thread frame time: mean/ { for (i = 1; i <= NF; i++) if ($i == "mean") frame = $(i + 1) }
     /Render thread drawing time: mean/ { for (i = 1; i <= NF; i++) if ($i == "mean") draw = $(i + 1) }
     END {
       if (frame > 0) printf "%.1f frames per second (paced to at most 60)\n", 1000 / frame
       if (draw > 0) printf "%.1f frames per second of drawing alone\n", 1000 / draw
     }' "$log"
