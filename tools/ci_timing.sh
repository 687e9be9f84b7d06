#!/usr/bin/env bash
# Times a CI run: clones the repository into a temporary folder, runs .ci/run
# there as CI does and prints the wall time of each phase, the ccache hits of
# the run and what ninja spent compiling and linking.
#
#   tools/ci_timing.sh [--cold] [--cores N] [--rev REV] [--keep]
#
#   --cold     start from an empty private ccache (a machine that never built)
#   --cores N  run under taskset on N cores (the last N of this machine)
#   --rev REV  the commit to run (default: HEAD; uncommitted changes are not
#              part of a clone)
#   --keep     keep the temporary folder (its path is printed)
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"

COLD=""
CORES=""
REV="HEAD"
KEEP=""
while [ $# -gt 0 ]; do
  case "$1" in
    --cold) COLD=1 ;;
    --cores) CORES="$2"; shift ;;
    --rev) REV="$2"; shift ;;
    --keep) KEEP=1 ;;
    -h|--help) sed -n '2,13p' "$0"; exit 0 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
  shift
done

WORK="$(mktemp -d /tmp/ci_timing.XXXXXX)"
if [ -z "$KEEP" ]; then
  trap 'rm -rf "$WORK"' EXIT
fi
COMMIT="$(git -C "$ROOT" rev-parse "$REV")"
git clone -q "$ROOT" "$WORK/zentaph"
git -C "$WORK/zentaph" checkout -q "$COMMIT"

if [ -n "$COLD" ]; then
  export CCACHE_DIR="$WORK/ccache"
  mkdir -p "$CCACHE_DIR"
fi

RUN=("$WORK/zentaph/.ci/run")
TOTAL_CORES="$(nproc)"
if [ -n "$CORES" ]; then
  if [ "$CORES" -lt 1 ] || [ "$CORES" -gt "$TOTAL_CORES" ]; then
    echo "--cores must be between 1 and $TOTAL_CORES" >&2
    exit 2
  fi
  CPU_LIST="$((TOTAL_CORES - CORES))-$((TOTAL_CORES - 1))"
  RUN=(taskset -c "$CPU_LIST" "${RUN[@]}")
else
  CPU_LIST="all ($TOTAL_CORES)"
fi

ccache_counts() {
  if command -v ccache >/dev/null 2>&1; then
    ccache --print-stats 2>/dev/null |
      awk -F'\t' '$1=="direct_cache_hit"||$1=="preprocessed_cache_hit"{h+=$2} $1=="cache_miss"{m+=$2}
                  END{printf "%d %d\n", h, m}'
  else
    echo "0 0"
  fi
}

read -r HITS_BEFORE MISSES_BEFORE < <(ccache_counts)
echo "ci_timing: commit ${COMMIT:0:12} in $WORK/zentaph, cores: $CPU_LIST${COLD:+, cold ccache}"
START="$(date +%s.%N)"
STATUS=0
"${RUN[@]}" >"$WORK/ci.log" 2>&1 || STATUS=$?
END="$(date +%s.%N)"
read -r HITS_AFTER MISSES_AFTER < <(ccache_counts)

echo
printf '%-22s %9s\n' phase seconds
grep -a '^\[time\] ' "$WORK/ci.log" | sed 's/^\[time\] //' |
  awk -F': ' '{ sub(/ s$/, "", $2); printf "%-22s %9.1f\n", $1, $2 }'
awk -v a="$START" -v b="$END" 'BEGIN { printf "%-22s %9.1f  (%.1f min)\n", "whole .ci/run", b - a, (b - a) / 60 }'

HITS=$((HITS_AFTER - HITS_BEFORE))
MISSES=$((MISSES_AFTER - MISSES_BEFORE))
if [ $((HITS + MISSES)) -gt 0 ]; then
  awk -v h="$HITS" -v m="$MISSES" 'BEGIN { printf "ccache: %d hits, %d misses (%.0f%% hits)\n", h, m, 100 * h / (h + m) }'
fi

# What ninja spent, from each build's log: compiles (objects and precompiled
# headers), links of test executables and other links. The log's times are
# milliseconds from the start of the build.
for log in "$WORK"/zentaph/build/*/.ninja_log; do
  [ -f "$log" ] || continue
  preset="$(basename "$(dirname "$log")")"
  awk -v preset="$preset" -F'\t' '
    NR > 1 {
      t = ($2 - $1) / 1000
      if ($4 ~ /\.(o|gch|pch)$/) { c += t; nc++ }
      else if ($4 ~ /(^|\/)(test|fuzz)_[^\/.]*$/) { lt += t; nlt++; if (t > maxlt) maxlt = t }
      else if ($4 ~ /(\.so[.0-9]*|\.a|\/[^\/.]+)$/) { lo += t; nlo++ }
    }
    END {
      printf "%s: %d compiles %.0f CPU-s; %d test/fuzz links %.0f s (%.2f s each, at most %.2f); %d other links and steps %.0f s\n",
        preset, nc, c, nlt, lt, nlt ? lt / nlt : 0, maxlt, nlo, lo
    }' "$log"
done

if [ "$STATUS" -ne 0 ]; then
  echo ".ci/run FAILED (exit $STATUS); the end of its output:"
  tail -40 "$WORK/ci.log"
fi
if [ -n "$KEEP" ]; then
  echo "kept: $WORK (log: $WORK/ci.log)"
fi
exit "$STATUS"
