#!/usr/bin/env bash
# Runs every fuzz target for a long time: the brief runs of ./test.sh catch
# what a seed is close to, these find what takes hours of mutation.
#
#     tools/fuzz_long.sh [-c CPU_LIST] [-j JOBS] [-t TARGETS] [SECONDS_PER_TARGET]
#
# SECONDS_PER_TARGET defaults to 600. The targets share the CPUs: up to JOBS
# of them run at once (default: one per CPU of the list, or of the machine),
# and when there are more CPUs than targets each target runs several
# libFuzzer workers. -c pins the whole run to a CPU list as taskset takes it
# (for example 3-5 or 0,2,4). The targets come from tests/fuzz/CMakeLists.txt;
# -t keeps those of a comma-separated list (for example skeleton,mesh);
# each runs on a copy of its seed corpus (the repository is never written)
# with the dictionary it names itself. Inputs that crash are kept under
# build/fuzz/artifacts-long/<target>/, the logs under build/fuzz/long/.
# Exits 1 when any target failed.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"

CPUS=""
JOBS=""
ONLY=""
while getopts "c:j:t:" option; do
  case "$option" in
    c) CPUS="$OPTARG" ;;
    j) JOBS="$OPTARG" ;;
    t) ONLY="$OPTARG" ;;
    *)
      echo "usage: $0 [-c CPU_LIST] [-j JOBS] [-t TARGETS] [SECONDS_PER_TARGET]" >&2
      exit 2
      ;;
  esac
done
shift $((OPTIND - 1))
SECONDS_PER_TARGET="${1:-600}"
if ! [[ "$SECONDS_PER_TARGET" =~ ^[0-9]+$ ]] || [ "$SECONDS_PER_TARGET" -lt 1 ]; then
  echo "seconds per target must be a positive number: $SECONDS_PER_TARGET" >&2
  exit 2
fi

PIN=()
if [ -n "$CPUS" ]; then
  PIN=(taskset -c "$CPUS")
  CPU_COUNT="$(taskset -c "$CPUS" nproc)"
else
  CPU_COUNT="$(nproc)"
fi
JOBS="${JOBS:-$CPU_COUNT}"
if ! [[ "$JOBS" =~ ^[0-9]+$ ]] || [ "$JOBS" -lt 1 ]; then
  echo "jobs must be a positive number: $JOBS" >&2
  exit 2
fi

mapfile -t TARGETS < <(sed -n 's/^ *\([a-z_0-9]*\):[A-Za-z0-9]*)\{0,1\}$/\1/p' tests/fuzz/CMakeLists.txt)
if [ "${#TARGETS[@]}" -eq 0 ]; then
  echo "no fuzz targets found in tests/fuzz/CMakeLists.txt" >&2
  exit 2
fi
if [ -n "$ONLY" ]; then
  KEPT=()
  IFS=, read -r -a WANTED <<<"$ONLY"
  for wanted in "${WANTED[@]}"; do
    found=0
    for target in "${TARGETS[@]}"; do
      [ "$target" = "$wanted" ] && found=1
    done
    if [ "$found" -eq 0 ]; then
      echo "no fuzz target $wanted in tests/fuzz/CMakeLists.txt" >&2
      exit 2
    fi
    KEPT+=("$wanted")
  done
  TARGETS=("${KEPT[@]}")
fi
# More CPUs than targets: the spare ones become workers of the targets.
WORKERS=$((JOBS / ${#TARGETS[@]}))
[ "$WORKERS" -ge 1 ] || WORKERS=1
AT_ONCE=$((JOBS / WORKERS))

echo "fuzz_long: ${#TARGETS[@]} targets, ${SECONDS_PER_TARGET} s each, $AT_ONCE at a time," \
  "$WORKERS worker(s) each${CPUS:+, on CPUs $CPUS}"
"${PIN[@]}" cmake --preset fuzz -DVARN_WERROR=ON >/dev/null
"${PIN[@]}" cmake --build --preset fuzz

FUZZ_BIN="$ROOT/build/fuzz/tests/fuzz"
LOG_DIR="$ROOT/build/fuzz/long"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
rm -rf "$LOG_DIR"
mkdir -p "$LOG_DIR" "$WORK/home"

# One target; its result lands in $WORK/<target>.result.
run_target() {
  local target="$1"
  local dir="$WORK/$target"
  mkdir -p "$dir/artifacts"
  cp -r "tests/fuzz/corpus/$target" "$dir/corpus"
  local flags=(-max_total_time="$SECONDS_PER_TARGET" -rss_limit_mb=2048 -timeout=10
    -artifact_prefix=artifacts/ -print_final_stats=1)
  if [ "$WORKERS" -gt 1 ]; then
    flags+=(-fork="$WORKERS")
  fi
  local status=0
  (cd "$dir" &&
    env -u DISPLAY -u WAYLAND_DISPLAY HOME="$WORK/home" \
      ASAN_OPTIONS=handle_sigtrap=1 UBSAN_OPTIONS=print_stacktrace=1 \
      "${PIN[@]}" "$FUZZ_BIN/fuzz_$target" "${flags[@]}" corpus >"$LOG_DIR/$target.log" 2>&1) ||
    status=$?
  local runs
  runs="$(grep -a -o 'stat::number_of_executed_units: *[0-9]*' "$LOG_DIR/$target.log" | tail -1 |
    grep -o '[0-9]*$' || true)"
  if [ "$status" -eq 0 ]; then
    echo "fuzz_$target: clean, ${runs:-?} runs in ${SECONDS_PER_TARGET} s" | tee "$WORK/$target.result"
  else
    echo "fuzz_$target FAILED (exit $status), log $LOG_DIR/$target.log:" | tee "$WORK/$target.result"
    grep -a -v -E '^(#[0-9]|INFO:|MERGE|\s*$)' "$LOG_DIR/$target.log" | tail -40 || true
    mkdir -p "build/fuzz/artifacts-long/$target"
    cp "$dir/artifacts/"* "build/fuzz/artifacts-long/$target/" 2>/dev/null || true
  fi
}

running=0
for target in "${TARGETS[@]}"; do
  if [ "$running" -ge "$AT_ONCE" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_target "$target" &
  running=$((running + 1))
done
wait

echo "fuzz_long summary:"
failed=0
for target in "${TARGETS[@]}"; do
  if [ -f "$WORK/$target.result" ]; then
    cat "$WORK/$target.result"
    grep -q FAILED "$WORK/$target.result" && failed=1
  else
    echo "fuzz_$target: no result"
    failed=1
  fi
done
exit "$failed"
