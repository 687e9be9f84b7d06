#!/usr/bin/env bash
# Builds a target from scratch with the compile cache off, timing every
# compile, and prints what each unit cost: its CPU seconds and preprocessed
# lines (slowest first), the lines by origin (ours, std, boost, Ogre, ...),
# the headers that bring the most lines in and the totals.
#
#   tools/compile_report.sh [--preset dev] [--target zentaph] [--top 20]
#                           [--units 40] [--build-dir DIR] [--no-build]
#                           [-- CMAKE_ARGS...]
#
#   --build-dir  where to build (default: build/report-<preset>); it is
#                emptied of objects first
#   --no-build   only print the report of the last build in that folder
#   --units N    list the N slowest units (0: all)
#   CMAKE_ARGS   passed to the configure, e.g. -DVARN_UNITY_BUILD=OFF to time
#                every source compiled alone
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
PRESET=dev
TARGET=zentaph
TOP=20
UNITS=40
BUILD_DIR=""
BUILD=1
while [ $# -gt 0 ]; do
  case "$1" in
    --preset) PRESET="$2"; shift ;;
    --target) TARGET="$2"; shift ;;
    --top) TOP="$2"; shift ;;
    --units) UNITS="$2"; shift ;;
    --build-dir) BUILD_DIR="$2"; shift ;;
    --no-build) BUILD="" ;;
    --) shift; break ;;
    -h|--help) sed -n '2,17p' "$0"; exit 0 ;;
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
  VARN_COMPILE_REPORT_LOG="$LOG" CCACHE_DISABLE=1 ninja -C "$BUILD_DIR" "$TARGET" >"$BUILD_DIR/compile_report_build.log"
  echo "built $TARGET in $(( $(date +%s) - start )) s (wall, $(nproc) cores)"
fi
python3 "$ROOT/tools/compile_report/report.py" --build-dir "$BUILD_DIR" --log "$LOG" --root "$ROOT" \
  --top "$TOP" --units "$UNITS"
