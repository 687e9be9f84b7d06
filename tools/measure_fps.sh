#!/usr/bin/env bash
# Frame rate of the sample level drawn by the deferred renderer (G-buffer,
# shadowed sun, point lights, GUI) at 1280x720 under Xvfb (llvmpipe when there
# is no GPU): builds the game, runs it straight into the level "sample" for
# the given seconds with a home directory of its own, and reads the render
# thread's frame statistics from the game's log. The render loop paces
# itself to 60 frames a second, so the frame time tops out at 16.7 ms; the
# drawing time says how long a frame takes to draw, and what rate the
# drawing alone would allow. Over the middle of the run it also samples each
# thread's CPU time: the render thread's share of a core and that of the
# rasteriser's threads (llvmpipe shades on threads of its own, its vertex
# work and binning run on the render thread), and both as CPU milliseconds
# per frame, which say whether the drawing waits on one thread or on fill.
# On a virtual machine it also gives the host's steal over the sample (the
# share of the machine's CPU time the host gave to others): the drawing time
# means little once that is more than a few per cent, the CPU figures less so.
#
#   tools/measure_fps.sh [seconds] [preset]
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_TO_RUN="${1:-20}"
PRESET="${2:-dev}"
cmake --preset "$PRESET" >/dev/null
cmake --build --preset "$PRESET" --target zentaph >/dev/null
EXE="$PWD/build/$PRESET/tarvik/zentaph"
# shellcheck source=tools/sample_level_run.sh
. tools/sample_level_run.sh
start_sample_level "$EXE" "$SECONDS_TO_RUN"
trap 'rm -rf "$SAMPLE_HOME"' EXIT
log="$SAMPLE_LOG"
# Thread CPU ticks (user + system) by thread name, summed over threads of one name.
thread_ticks() {
  local task
  for task in /proc/"$1"/task/*; do
    printf '%s\t%s\n' "$(cat "$task/comm" 2>/dev/null)" \
      "$(sed 's/^.*) //' "$task/stat" 2>/dev/null | awk '{ print $12 + $13 }')"
  done
}
sample_start=$((SECONDS_TO_RUN / 3))
sample_length=$((SECONDS_TO_RUN / 2))
thread_report=""
steal_share=0
if [ "$sample_length" -ge 2 ]; then
  sleep "$sample_start"
  pid="$(cat "$SAMPLE_PID_FILE" 2>/dev/null || true)"
  if [ -n "$pid" ] && [ -d "/proc/$pid" ]; then
    before="$(thread_ticks "$pid")"
    stat_before="$(head -1 /proc/stat)"
    sleep "$sample_length"
    after="$(thread_ticks "$pid")"
    stat_after="$(head -1 /proc/stat)"
    steal_share="$(steal_share "$stat_before" "$stat_after")"
    thread_report="$(awk -F'\t' -v hz="$(getconf CLK_TCK)" -v secs="$sample_length" '
      NR == FNR { start[$1] += $2; next }
      { end[$1] += $2 }
      END {
        for (name in end) {
          share = (end[name] - start[name]) / hz / secs * 100
          if (name ~ /^llvmpipe/) { raster += share; threads++ }
          else if (name == "RenderingThread") render = share
        }
        printf "%.0f %.0f %d\n", render, raster, threads
      }' <(printf '%s\n' "$before") <(printf '%s\n' "$after"))"
  fi
fi
wait "$SAMPLE_RUNNER" || true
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
if [ -n "$thread_report" ]; then
  read -r render raster threads <<<"$thread_report"
  frame="$(awk '/Render thread frame time: mean/ { for (i = 1; i <= NF; i++) if ($i == "mean") f = $(i + 1) } END { print f + 0 }' "$log")"
  awk -v render="$render" -v raster="$raster" -v threads="$threads" -v frame="$frame" 'BEGIN {
    printf "Render thread: %.0f%% of a core, %.1f ms CPU a frame\n", render, render * frame / 100
    printf "Rasteriser: %d threads, %.0f%% of a core together, %.1f ms CPU a frame\n", threads, raster, raster * frame / 100
  }'
  echo "Host steal during the sample: ${steal_share}% of the CPU time"
fi
