#!/usr/bin/env bash
# Frame rate of the sample level drawn by the deferred renderer (G-buffer,
# shadowed sun, point lights, GUI) at 1280x720 under Xvfb (llvmpipe when there
# is no GPU): builds the game, runs it straight into the level "sample" for
# the given seconds (and ten more) with a home directory of its own, and
# reads the render thread's frame statistics from the game's log. The render
# loop paces itself to 60 frames a second, so the frame time tops out at
# 16.7 ms; the drawing time says how long a frame takes to draw, and what
# rate the drawing alone would allow. The statistics cover a window over the
# middle of the run (the game keeps them for the frames drawn while the file
# ZENTAPH_FRAME_STATS_FILE names exists), over which the script also samples
# each thread's CPU time: the render thread's share of a core and that of the
# rasteriser's threads (llvmpipe shades on threads of its own, its vertex
# work and binning run on the render thread), and both as CPU milliseconds
# per frame, which say whether the drawing waits on one thread or on fill.
# On a virtual machine it also gives the host's steal over the sample (the
# share of the machine's CPU time the host gave to others): the drawing time
# means little once that is more than a few per cent, the CPU figures less so.
#
# With --fight the frames measured are those of a fight in view: the
# mission runner (tools/play_sample_mission.sh) plays the level by keys and
# the pointer (tools/sample_missions/shows/sample-fight-frame.steps): it
# builds two towers, waits until the first wave's buggies fire at them, and
# only then opens the window of the given seconds over which the game keeps
# its frame statistics and this script samples the threads' CPU time.
#
#   tools/measure_fps.sh [--fight] [seconds] [preset]
#
# The rasteriser runs LP_NUM_THREADS threads (8 unless set); FPS_CORES (a
# taskset list) pins the run, its virtual screen with it.
#
# FPS_DRAW_PROFILE=draw also says which passes the time goes to: the game
# runs with tools/draw_profile/draw_profile.c preloaded, which finishes the
# drawing after every draw and books the render thread's CPU time to the
# target and program drawn with; the rasteriser then runs on the render
# thread (LP_NUM_THREADS=0 unless set), so the frame rate falls far and the
# frame figures above the table mean little. FPS_DRAW_PROFILE=target books
# per target only, with the whole process's CPU time, which keeps the
# rasteriser's threads and the frame rate (the fight's steps need it).
set -euo pipefail
cd "$(dirname "$0")/.."
FIGHT=""
if [ "${1:-}" = "--fight" ]; then
  FIGHT=1
  shift
fi
SECONDS_TO_RUN="${1:-20}"
PRESET="${2:-dev}"
DRAW_PROFILE="${FPS_DRAW_PROFILE:-}"
if [ "$DRAW_PROFILE" = draw ]; then
  export LP_NUM_THREADS="${LP_NUM_THREADS:-0}"
elif [ -n "$DRAW_PROFILE" ] && [ "$DRAW_PROFILE" != target ]; then
  echo "FPS_DRAW_PROFILE is draw or target, not \"$DRAW_PROFILE\"" >&2
  exit 2
fi
export LP_NUM_THREADS="${LP_NUM_THREADS:-8}"
CORES="${FPS_CORES:-}"
cmake --preset "$PRESET" >/dev/null
cmake --build --preset "$PRESET" --target zentaph >/dev/null
EXE="$PWD/build/$PRESET/tarvik/zentaph"
# shellcheck source=tools/sample_level_run.sh
. tools/sample_level_run.sh
# Thread CPU ticks (user + system) by thread name, summed over threads of one name.
thread_ticks() {
  local task
  for task in /proc/"$1"/task/*; do
    printf '%s\t%s\n' "$(cat "$task/comm" 2>/dev/null)" \
      "$(sed 's/^.*) //' "$task/stat" 2>/dev/null | awk '{ print $12 + $13 }')"
  done
}
now_seconds() { date +%s.%N; }
# sample_begin PID, then sample_end: the threads' CPU over the time between,
# as thread_report ("render% raster% threads") and steal_share.
sample_begin() {
  sample_pid="$1"
  ticks_before="$(thread_ticks "$sample_pid")"
  stat_before="$(head -1 /proc/stat)"
  time_before="$(now_seconds)"
}
sample_end() {
  local after stat_after secs
  after="$(thread_ticks "$sample_pid")"
  stat_after="$(head -1 /proc/stat)"
  secs="$(awk -v a="$time_before" -v b="$(now_seconds)" 'BEGIN { print b - a }')"
  sample_seconds="$secs"
  steal_share="$(steal_share "$stat_before" "$stat_after")"
  thread_report="$(awk -F'\t' -v hz="$(getconf CLK_TCK)" -v secs="$secs" '
    NR == FNR { start[$1] += $2; next }
    { end[$1] += $2 }
    END {
      for (name in end) {
        share = (end[name] - start[name]) / hz / secs * 100
        if (name ~ /^llvmpipe/) { raster += share; threads++ }
        else if (name == "RenderingThread") render = share
      }
      printf "%.0f %.0f %d\n", render, raster, threads
    }' <(printf '%s\n' "$ticks_before") <(printf '%s\n' "$after"))"
}
thread_report=""
steal_share=0
work="$(mktemp -d)"
window="$work/window"
preload=()
if [ -n "$DRAW_PROFILE" ]; then
  cc -O2 -shared -fPIC -o "$work/draw_profile.so" tools/draw_profile/draw_profile.c -ldl
  export DRAW_PROFILE_OUT="$work/draw_profile.txt" DRAW_PROFILE_BY="$DRAW_PROFILE"
  if [ "$DRAW_PROFILE" = target ]; then export DRAW_PROFILE_CLOCK=process; fi
  # The library counts from the window's start too.
  export ZENTAPH_FRAME_STATS_FILE="$window"
  preload=(env LD_PRELOAD="$work/draw_profile.so")
fi
if [ -z "$FIGHT" ]; then
  # The game's statistics and the threads' CPU cover the same frames; the
  # game runs on for a while after the window, which closes well before a
  # loaded machine's overdue sleeps could reach the run's end.
  export ZENTAPH_FRAME_STATS_FILE="$window"
  run_seconds=$((SECONDS_TO_RUN + 10))
  if [ -n "$DRAW_PROFILE" ]; then
    printf '#!/bin/sh\nexec %s "$@"\n' "${preload[*]} $EXE" >"$work/game"
    chmod +x "$work/game"
    start_sample_level "$work/game" "$run_seconds" "$CORES"
  else
    start_sample_level "$EXE" "$run_seconds" "$CORES"
  fi
  trap 'rm -rf "$SAMPLE_HOME" "$work"' EXIT
  log="$SAMPLE_LOG"
  sample_start=$((SECONDS_TO_RUN / 3))
  sample_length=$((SECONDS_TO_RUN / 2))
  if [ "$sample_length" -ge 2 ]; then
    sleep "$sample_start"
    pid="$(cat "$SAMPLE_PID_FILE" 2>/dev/null || true)"
    if [ -n "$pid" ] && [ -d "/proc/$pid" ]; then
      : >"$window"
      sample_begin "$pid"
      sleep "$sample_length"
      sample_end
      rm -f "$window"
    fi
  fi
  wait "$SAMPLE_RUNNER" || true
else
  trap 'rm -rf "$work"' EXIT
  sed "s/^window .*/window $SECONDS_TO_RUN/" tools/sample_missions/shows/sample-fight-frame.steps >"$work/fight.steps"
  pin=()
  [ -n "$CORES" ] && pin=(taskset -c "$CORES")
  ZENTAPH_FRAME_STATS_FILE="$window" VARN_PLAY_RUN_ONLY=1 VARN_PLAY_OWN_SCREEN=1 VARN_PRESET="$PRESET" \
    VARN_MISSION_STEPS="$work/fight.steps" "${pin[@]}" "${preload[@]}" tools/play_sample_mission.sh sample \
    >"$work/run.txt" 2>&1 &
  runner=$!
  while [ ! -e "$window" ] && kill -0 "$runner" 2>/dev/null; do sleep 0.2; done
  # The game is the process of the executable with the window's name in
  # its environment.
  pid=""
  for environ in /proc/[0-9]*/environ; do
    candidate="${environ#/proc/}"
    candidate="${candidate%/environ}"
    if [ "$(readlink "/proc/$candidate/exe" 2>/dev/null)" = "$EXE" ] &&
      tr '\0' '\n' <"$environ" 2>/dev/null | grep -qxF "ZENTAPH_FRAME_STATS_FILE=$window"; then
      pid="$candidate"
      break
    fi
  done
  if [ -n "$pid" ]; then
    sample_begin "$pid"
    while [ -e "$window" ] && kill -0 "$runner" 2>/dev/null; do sleep 0.2; done
    sample_end
  fi
  status=0
  wait "$runner" || status=$?
  log="$PWD/build/$PRESET/mission_sample.log.txt"
  if [ "$status" != 0 ] || ! grep -q "the measurement's window closes" "$log" 2>/dev/null; then
    echo "The fight's run did not measure a window (its steps failed or the game ended first):"
    tail -20 "$work/run.txt"
    exit 1
  fi
  grep -h 'OnTurretOnAim\|OnDamage: the tower' "$log" | awk 'END { printf "Fight lines in the log: %d\n", NR }'
fi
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
  # The window's frames (the game's count) share its CPU time.
  frames="$(awk '/Render thread frame time: mean/ { for (i = 1; i <= NF; i++) if ($i == "over") f = $(i + 1) } END { print f + 0 }' "$log")"
  draw="$(awk '/Render thread drawing time: mean/ { for (i = 1; i <= NF; i++) if ($i == "mean") d = $(i + 1) } END { print d + 0 }' "$log")"
  awk -v render="$render" -v raster="$raster" -v threads="$threads" -v frames="$frames" -v secs="$sample_seconds" \
    -v draw="$draw" -v cores="${CORES:-all}" -v load="$(cut -d' ' -f1-3 /proc/loadavg)" 'BEGIN {
    per_frame = frames > 0 ? secs * 1000 / frames / 100 : 0
    printf "Render thread: %.0f%% of a core, %.1f ms CPU a frame beside its %.1f ms of drawing\n", render, render * per_frame, draw
    printf "Rasteriser: %d threads (LP_NUM_THREADS %s), %.0f%% of a core together, %.1f ms CPU a frame\n", threads, ENVIRON["LP_NUM_THREADS"], raster, raster * per_frame
    printf "Sampled %.1f s, %d frames; cores %s; load %s\n", secs, frames, cores, load
  }'
  echo "Host steal during the sample: ${steal_share}% of the CPU time"
fi
if [ -n "$DRAW_PROFILE" ]; then
  echo "Where the drawing's CPU time goes (FPS_DRAW_PROFILE=$DRAW_PROFILE, LP_NUM_THREADS $LP_NUM_THREADS):"
  cat "$work/draw_profile.txt" 2>/dev/null || echo "(no profile: fewer than 50 frames in the window)"
fi
