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
HOME_DIR="$(mktemp -d)"
cleanup() {
  rm -rf "$HOME_DIR"
  if [ "$added_probe" = 1 ]; then perf probe -q -d "$EVENT" || true; fi
}
trap cleanup EXIT
mkdir -p "$HOME_DIR/Documents"
pid_file="$HOME_DIR/pid"
pin=()
[ -n "$CORES" ] && pin=(taskset -c "$CORES")
(
  cd data/bin
  HOME="$HOME_DIR" XDG_CONFIG_HOME="$HOME_DIR/.config" "${pin[@]}" xvfb-run -a \
    -s "-screen 0 1280x720x24 -nolisten tcp" \
    timeout -s TERM "$SECONDS_TO_RUN" sh -c 'echo $$ > "$1"; shift; exec "$@"' sh "$pid_file" "$EXE" map=sample \
    >/dev/null 2>&1
) &
runner=$!
window=$((SECONDS_TO_RUN / 3))
sleep "$window"
pid="$(cat "$pid_file" 2>/dev/null || true)"
if [ -z "$pid" ] || [ ! -d "/proc/$pid" ]; then
  wait "$runner" || true
  echo "The game did not run" >&2
  exit 1
fi
stat_before="$(head -1 /proc/stat)"
perf stat -x, -e "instructions:u,cycles:u,$EVENT" -p "$pid" -o "$HOME_DIR/counts" -- sleep "$window" \
  >/dev/null 2>&1 || true
stat_after="$(head -1 /proc/stat)"
wait "$runner" || true
awk -F, -v before="$stat_before" -v after="$stat_after" '
  $3 ~ /^instructions/ { instructions = $1 }
  $3 ~ /^cycles/ { cycles = $1 }
  $3 ~ /glXSwapBuffers/ { frames = $1 }
  END {
    if (frames + 0 == 0) { print "No frame was presented during the count"; exit 1 }
    split(before, b, " "); split(after, a, " ")
    total = 0; for (i = 2; i <= 9; i++) total += a[i] - b[i]
    printf "%d frames counted\n", frames
    printf "%.1f M instructions a frame (user space, all threads)\n", instructions / frames / 1e6
    printf "%.1f M cycles a frame\n", cycles / frames / 1e6
    if (total > 0) printf "Host steal during the count: %.1f%% of the CPU time\n", (a[9] - b[9]) * 100 / total
  }' "$HOME_DIR/counts"
