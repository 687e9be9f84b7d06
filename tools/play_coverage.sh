#!/usr/bin/env bash
# What a real run of the game reaches: tools/play_coverage.sh builds the game
# alone in the preset "coverage" (g++ --coverage at -Og, in
# build/coverage-build), plays every scripted run the project has against
# that binary, one after another, each on a virtual X server of its own, and
# writes what they reached into build/coverage/:
#
#   index.html      gcovr's report of tarvik/ and brenmoor/, line by line
#   unreached.txt   per source file of tarvik/ and brenmoor/engine/, the
#                   functions no run executed, and at its top the functions
#                   reached of all, per folder
#   script-api.txt  every method the Lua bridge binds with the calls the
#                   runs' scripts made to it, the uncalled ones first
#   runs.txt        each run, its exit status and its seconds; runs/ holds
#                   each run's output and game log
#
# The runs: tools/play_sample_mission.sh with each level's steps
# (tools/sample_missions/*.steps) and with each show
# (tools/sample_missions/shows/<level>-<show>.steps), tools/menu_tour.sh with
# each of its scripts, and ./play.sh the whole way a new player goes. They
# take about half an hour, gcovr a few minutes more. A run that fails still adds
# its counts and is named at the top of the reports; the tool then exits 1.
# Not part of ./test.sh.
set -uo pipefail
cd "$(dirname "$0")/.."

export VARN_PRESET=coverage
PRESET=coverage
TOOLS_DIR="$PWD/tools"
XVFB_SCREEN="1280x720x24"
REPORT_DIR="$PWD/build/coverage"
source tools/play_common.sh
BUILD_DIR="$(preset_build_dir)"

play_build || exit 1

# Counts start at nothing: the counters of an earlier run (or binary) go.
find "$BUILD_DIR" -name '*.gcda' -delete
rm -rf "$REPORT_DIR"
mkdir -p "$REPORT_DIR/runs" "$REPORT_DIR/calls"
# The game writes its script calls' counts there as it ends.
export ZENTAPH_SCRIPT_CALLS_DIR="$REPORT_DIR/calls"
# The runs use the binary built above, each on a screen of its own.
export VARN_PLAY_RUN_ONLY=1 VARN_PLAY_OWN_SCREEN=1
: >"$REPORT_DIR/runs.txt"
failed=0

# run <name> <command...>: runs it, keeps its output and the game's log.
run() {
  local name="$1" started=$SECONDS status=0
  shift
  echo "== $name: $*"
  "$@" >"$REPORT_DIR/runs/$name.txt" 2>&1 || status=$?
  echo "$name $status $((SECONDS - started))" >>"$REPORT_DIR/runs.txt"
  echo "   status $status after $((SECONDS - started)) s (output: $REPORT_DIR/runs/$name.txt)"
  if [ "$status" != 0 ]; then
    failed=1
    tail -n 5 "$REPORT_DIR/runs/$name.txt" | sed 's/^/   | /'
  fi
}

# A level's or a show's run keeps its game log beside its output.
mission_run() {
  local name="$1" level="$2"
  shift 2
  rm -f "$BUILD_DIR/mission_$level.log.txt"
  run "$name" env "$@" tools/play_sample_mission.sh "$level"
  if [ -f "$BUILD_DIR/mission_$level.log.txt" ]; then
    cp "$BUILD_DIR/mission_$level.log.txt" "$REPORT_DIR/runs/$name.log.txt"
  fi
}

for steps in tools/sample_missions/*.steps; do
  level="$(basename "$steps" .steps)"
  mission_run "mission.$level" "$level" ZENTAPH_RUN_SECONDS=1100
done
for steps in tools/sample_missions/shows/*.steps; do
  show="$(basename "$steps" .steps)"
  mission_run "show.$show" "${show%%-*}" VARN_MISSION_STEPS="$PWD/$steps"
done
for script in tools/menu_tour/*.steps; do
  run "menu_tour.$(basename "$script" .steps)" tools/menu_tour.sh "$PWD/$script"
done

# play.sh the whole way, as it plays on a virtual screen: in a fresh home,
# on an X server of this run's own.
play_whole_way() (
  home="$(mktemp -d "${TMPDIR:-/tmp}/zentaph-coverage.XXXXXX")"
  trap 'end_own_screen; rm -rf "$home"' EXIT
  use_game_home "$home"
  start_own_screen
  VARN_PLAY_SCREENSHOT=1 ./play.sh
)
run play play_whole_way

python3 tools/coverage_report.py --build "$BUILD_DIR" --report "$REPORT_DIR" || failed=1
echo "Reports: $REPORT_DIR/index.html, $REPORT_DIR/unreached.txt, $REPORT_DIR/script-api.txt"
exit "$failed"
