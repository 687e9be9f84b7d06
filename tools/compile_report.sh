#!/usr/bin/env bash
# Builds a target from scratch with the compile cache off, timing every
# compile, and prints what each unit cost: its CPU seconds and preprocessed
# lines (slowest first), the lines by origin (ours, std, boost, Ogre, ...),
# the headers that bring the most lines in and the totals.
#
#   tools/compile_report.sh [--preset dev] [--target zentaph] [--top 20]
#                           [--units 40] [--build-dir DIR] [--no-build]
#                           [--jobs N] [-- CMAKE_ARGS...]
#
#   --build-dir  where to build (default: build/report-<preset>); it is
#                emptied of objects first
#   --no-build   only print the report of the last build in that folder
#   --units N    list the N slowest units (0: all)
#   --jobs N     compile (and preprocess for the report) N units at once
#                (default: ninja's and the machine's own choice)
#   CMAKE_ARGS   passed to the configure, e.g. -DVARN_UNITY_BUILD=OFF to time
#                every source compiled alone
#
# A unit that fails to compile does not stop the build: the report covers
# the units that compiled, the failures are listed after it and the script
# exits with 1.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
PRESET=dev
TARGET=zentaph
TOP=20
UNITS=40
BUILD_DIR=""
BUILD=1
JOBS=()
REPORT_JOBS=()
while [ $# -gt 0 ]; do
  case "$1" in
    --preset) PRESET="$2"; shift ;;
    --target) TARGET="$2"; shift ;;
    --top) TOP="$2"; shift ;;
    --units) UNITS="$2"; shift ;;
    --build-dir) BUILD_DIR="$2"; shift ;;
    --no-build) BUILD="" ;;
    --jobs) JOBS=(-j "$2"); REPORT_JOBS=(--jobs "$2"); shift ;;
    --) shift; break ;;
    -h|--help) sed -n '2,23p' "$0"; exit 0 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
  shift
done
BUILD_DIR="$(realpath -m "${BUILD_DIR:-$ROOT/build/report-$PRESET}")"
LOG="$BUILD_DIR/compile_cpu.log"

if [ -n "$BUILD" ]; then
  source "$ROOT/cmake/deps.sh"
  varn_install_missing
  cmake --preset "$PRESET" -S "$ROOT" -B "$BUILD_DIR" \
    -DVARN_COMPILE_LAUNCHER="$ROOT/tools/compile_report/time_unit.sh" "$@" >/dev/null
  # Everything the target needs is compiled again (dependencies built by
  # their own projects, such as luabind, too).
  ninja -C "$BUILD_DIR" -t clean >/dev/null
  rm -f "$LOG"
  start="$(date +%s)"
  build_rc=0
  VARN_COMPILE_REPORT_LOG="$LOG" CCACHE_DISABLE=1 ninja -C "$BUILD_DIR" -k 0 "${JOBS[@]}" "$TARGET" \
    >"$BUILD_DIR/compile_report_build.log" || build_rc=$?
  echo "built $TARGET in $(( $(date +%s) - start )) s (wall, $(nproc) cores)"
fi
FAILED="$BUILD_DIR/compile_report_failed.txt"
if [ -n "$BUILD" ]; then
  grep '^FAILED: ' "$BUILD_DIR/compile_report_build.log" | sed 's/^FAILED: //' >"$FAILED" || true
  if [ "$build_rc" -ne 0 ] && [ ! -s "$FAILED" ]; then
    echo "the build failed (exit $build_rc) before compiling: see $BUILD_DIR/compile_report_build.log" >&2
    exit 1
  fi
fi
if [ ! -s "$LOG" ]; then
  echo "no compile was recorded in $LOG" >&2
  exit 1
fi
python3 "$ROOT/tools/compile_report/report.py" --build-dir "$BUILD_DIR" --log "$LOG" --root "$ROOT" \
  --top "$TOP" --units "$UNITS" "${REPORT_JOBS[@]}"
if [ -s "$FAILED" ]; then
  echo
  echo "== failed build steps (not in the figures above; messages in $BUILD_DIR/compile_report_build.log)"
  cat "$FAILED"
  exit 1
fi
