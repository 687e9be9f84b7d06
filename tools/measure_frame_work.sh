#!/usr/bin/env bash
# The work of one frame of the sample level, in counts that a busy or shared
# host hardly moves: runs the game straight into the level "sample" under
# Xvfb (as tools/measure_fps.sh does) and, over the middle third of the run,
# counts with perf the whole process's user-space instructions and cycles and
# the frames it presents (a probe on glXSwapBuffers). Instructions a frame
# change by about 1 % from run to run whatever the host does, so a pair of
# runs shows a change of a few per cent that the drawing time, which the
# host's steal can double, hides; cycles a frame move with the host's load.
# Needs perf and the right to add a user probe (root).
#
#   tools/measure_frame_work.sh [seconds] [cores] [preset]
#
# cores: a taskset list (default: all).
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_TO_RUN="${1:-21}"
CORES="${2:-}"
PRESET="${3:-dev}"
if ! command -v perf >/dev/null 2>&1; then
  echo "perf is not installed (Debian: linux-perf)" >&2
  exit 2
fi
GLX_LIBRARY="$(ldconfig -p | awk '/libGLX\.so\.0 / { print $NF; exit }')"
if [ -z "$GLX_LIBRARY" ]; then
  echo "libGLX.so.0 not found" >&2
  exit 2
fi
cmake --preset "$PRESET" >/dev/null
cmake --build --preset "$PRESET" --target zentaph >/dev/null
EXE="$PWD/build/$PRESET/tarvik/zentaph"

EVENT="probe_libGLX:glXSwapBuffers"
added_probe=0
if ! perf list 2>/dev/null | grep -q "$EVENT"; then
  perf probe -q -x "$GLX_LIBRARY" glXSwapBuffers
  added_probe=1
fi
# shellcheck source=tools/sample_level_run.sh
. tools/sample_level_run.sh
SAMPLE_HOME=""
cleanup() {
  [ -n "$SAMPLE_HOME" ] && rm -rf "$SAMPLE_HOME"
  if [ "$added_probe" = 1 ]; then perf probe -q -d "$EVENT" || true; fi
}
trap cleanup EXIT
start_sample_level "$EXE" "$SECONDS_TO_RUN" "$CORES"
window=$((SECONDS_TO_RUN / 3))
sleep "$window"
pid="$(cat "$SAMPLE_PID_FILE" 2>/dev/null || true)"
if [ -z "$pid" ] || [ ! -d "/proc/$pid" ]; then
  wait "$SAMPLE_RUNNER" || true
  echo "The game did not run" >&2
  exit 1
fi
stat_before="$(head -1 /proc/stat)"
perf stat -x, -e "instructions:u,cycles:u,$EVENT" -p "$pid" -o "$SAMPLE_HOME/counts" -- sleep "$window" \
  >/dev/null 2>&1 || true
stat_after="$(head -1 /proc/stat)"
wait "$SAMPLE_RUNNER" || true
steal="$(steal_share "$stat_before" "$stat_after")"
awk -F, -v steal="$steal" '
  $3 ~ /^instructions/ { instructions = $1 }
  $3 ~ /^cycles/ { cycles = $1 }
  $3 ~ /glXSwapBuffers/ { frames = $1 }
  END {
    if (frames + 0 == 0) { print "No frame was presented during the count"; exit 1 }
    printf "%d frames counted\n", frames
    printf "%.1f M instructions a frame (user space, all threads)\n", instructions / frames / 1e6
    printf "%.1f M cycles a frame\n", cycles / frames / 1e6
    printf "Host steal during the count: %s%% of the CPU time\n", steal
  }' "$SAMPLE_HOME/counts"
