#!/usr/bin/env bash
# Builds the benchmark programs in the release preset and runs them, each
# writing its report as JSON to build/release/bench-results/<name>.json
# (checked to parse); what the benches log, and the ratios of the pairs they
# measure side by side, go to the terminal. Benches that draw through OpenGL
# (their main is VARN_BENCHMARK_MAIN_WITH_DISPLAY) run under Xvfb when there
# is no display. The load average is printed with every bench: the machines
# are shared, so read the ratios rather than the absolute times.
#
#   tools/run_benches.sh [bench ...] [-- benchmark flags]
#   e.g. tools/run_benches.sh RouterBench RenderThreadBench -- --benchmark_repetitions=5
set -euo pipefail
cd "$(dirname "$0")/.."
names=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  names+=("${1%.cpp}")
  shift
done
[ "${1:-}" = "--" ] && shift
if [ ${#names[@]} -eq 0 ]; then
  for src in bench/*Bench.cpp; do
    names+=("$(basename "$src" .cpp)")
  done
fi
targets=()
for name in "${names[@]}"; do
  if [ ! -f "bench/$name.cpp" ]; then
    echo "No bench named $name (bench/$name.cpp)" >&2
    exit 1
  fi
  targets+=("bench_$name")
done
cmake --preset release >/dev/null
cmake --build --preset release --target "${targets[@]}" >/dev/null
results="build/release/bench-results"
mkdir -p "$results"
status=0
for name in "${names[@]}"; do
  exe="build/release/bench/bench_$name"
  out="$results/$name.json"
  run=("$exe" --benchmark_format=json "$@")
  if grep -q 'VARN_BENCHMARK_MAIN_WITH_DISPLAY' "bench/$name.cpp" && [ -z "${DISPLAY:-}" ]; then
    run=(xvfb-run -a -s "-screen 0 1280x720x24 -nolisten tcp" "${run[@]}")
  fi
  echo "== $name ($(uptime | sed 's/.*load average/load average/'))" >&2
  if ! "${run[@]}" >"$out"; then
    echo "$name failed" >&2
    status=1
    continue
  fi
  if ! python3 -c 'import json, sys; json.load(open(sys.argv[1]))' "$out"; then
    echo "$name: the report in $out is not valid JSON" >&2
    status=1
  fi
done
exit $status
