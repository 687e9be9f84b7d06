#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs the whole
# test suite through CTest. Ends non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"

# Each phase prints its wall time as "[time] <phase>: <seconds> s" when the
# next one starts (tools/ci_timing.sh reads these lines).
PHASE_NAME=""
PHASE_START=""
phase() {
  local now
  now="$(date +%s.%N)"
  if [ -n "$PHASE_NAME" ]; then
    awk -v n="$PHASE_NAME" -v a="$PHASE_START" -v b="$now" 'BEGIN { printf "[time] %s: %.1f s\n", n, b - a }'
  fi
  PHASE_NAME="${1:-}"
  PHASE_START="$now"
}

phase set-up
source cmake/deps.sh
varn_install_missing

PRESET="${VARN_PRESET:-dev}"
phase "configure $PRESET"
cmake --preset "$PRESET" -DVARN_WERROR=ON >/dev/null
phase "build $PRESET"
cmake --build --preset "$PRESET"
phase

# Tests labelled "display" need an X server: start one when there is none.
# It must not reset when its last client leaves, or a test that brings Ogre up
# right after another shut down may find no display.
XVFB_PID=""
cleanup() { if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; fi; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 90 120); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
      Xvfb ":$n" -screen 0 1280x720x24 -nolisten tcp -noreset >/dev/null 2>&1 &
      XVFB_PID=$!
      export DISPLAY=":$n"
      sleep 1
      break
    fi
  done
fi

JOBS="$(nproc)"
phase ctest
ctest --test-dir "build/$PRESET" --output-on-failure -j "$JOBS" --timeout 600
phase

# Fuzzing: every reader of outside text runs briefly under libFuzzer with
# AddressSanitizer and UBSan, each on a copy of its seed corpus in a
# temporary directory, so the repository is never written. A crash, a
# sanitizer report or a failed check (no display: it crashes) fails the run;
# the input that caused it is kept under build/fuzz/artifacts/.
if command -v clang++ >/dev/null 2>&1 &&
  dpkg-query -W -f='${Status}' libclang-rt-14-dev 2>/dev/null | grep -q 'install ok installed'; then
  phase "configure fuzz"
  cmake --preset fuzz -DVARN_WERROR=ON >/dev/null
  phase "build fuzz"
  cmake --build --preset fuzz
  phase fuzzing
  FUZZ_BIN="$PWD/build/fuzz/tests/fuzz"
  FUZZ_DIR="$(mktemp -d)"
  FUZZ_TARGETS=(kvp ini xml compressed_stream binary_serializer config entity zip video microcode save lua
    ps4pad store graph wav ogg audio_metadata gui_file gui_styles material gui_meta_cache gui_scene nxs
    physics_scene localization_csv gui_text microcode_hash gui_nav gui_script compositor scene_files
    sound_scripts material_scripts skeleton_att node_animation particle_templates level lua_api difficulty
    txpk game_packets vfs_paths server_cmds player_info skeleton mesh mission_flow mission_save definitions
    collision_matrix physics_materials ammo_limits binder console spline_nav formation tower_restore
    path_display water_file gameplay_limits campaign mission_list building settings_values menu_data
    subtitles user_names hud workshop_preview)
  # A target the fuzz build declares but this list lacks would be built and
  # never run: refuse that.
  for declared in $(sed -n 's/^ *\([a-z_0-9]*\):[A-Za-z0-9]*)\{0,1\}$/\1/p' tests/fuzz/CMakeLists.txt); do
    if [[ " ${FUZZ_TARGETS[*]} " != *" $declared "* ]]; then
      echo "fuzz_$declared is declared in tests/fuzz/CMakeLists.txt but not run by test.sh" >&2
      exit 1
    fi
  done
  # Each target runs on one core with its own home; as many run at once as
  # there are cores. In these short runs the targets that build a world or a
  # scene per input spent most of their time in the fuzzer's own bookkeeping:
  # the entropic scheduler's per-feature counts, and running again under the
  # leak checker every input whose allocations outlived it (pools and caches
  # that grow). Both are off here; the leak checker still runs when each
  # target ends and fails it on any unreachable block. tools/fuzz_long.sh
  # keeps the per-input leak checks.
  # Each target mutates its corpus for VARN_FUZZ_SECONDS (10 by default):
  # long enough to run every seed and the near mutations that catch a
  # reader broken by a change; tools/fuzz_long.sh is the long search.
  FUZZ_SECONDS="${VARN_FUZZ_SECONDS:-10}"
  if ! [[ "$FUZZ_SECONDS" =~ ^[1-9][0-9]*$ ]]; then
    echo "VARN_FUZZ_SECONDS must be a positive number of seconds: $FUZZ_SECONDS" >&2
    exit 2
  fi
  fuzz_one() {
    local target="$1" dir="$FUZZ_DIR/$1"
    mkdir -p "$dir/artifacts" "$dir/home"
    cp -r "tests/fuzz/corpus/$target" "$dir/corpus"
    if (cd "$dir" &&
      env -u DISPLAY -u WAYLAND_DISPLAY HOME="$dir/home" \
        ASAN_OPTIONS=handle_sigtrap=1 UBSAN_OPTIONS=print_stacktrace=1 \
        "$FUZZ_BIN/fuzz_$target" -max_total_time="$FUZZ_SECONDS" -rss_limit_mb=2048 -timeout=10 \
        -entropic=0 -detect_leaks=0 -artifact_prefix=artifacts/ corpus >fuzz.log 2>&1); then
      echo ok >"$dir/status"
    else
      echo failed >"$dir/status"
    fi
  }
  # Wait for the fuzz jobs by their ids: a plain wait would also wait for
  # the X server started above.
  running=0
  fuzz_pids=()
  for target in "${FUZZ_TARGETS[@]}"; do
    fuzz_one "$target" &
    fuzz_pids+=("$!")
    running=$((running + 1))
    if [ "$running" -ge "$JOBS" ]; then
      wait -n "${fuzz_pids[@]}" 2>/dev/null || true
      running=$((running - 1))
    fi
  done
  wait "${fuzz_pids[@]}" 2>/dev/null || true
  FUZZ_FAILED=""
  for target in "${FUZZ_TARGETS[@]}"; do
    if [ "$(cat "$FUZZ_DIR/$target/status" 2>/dev/null)" = ok ]; then
      echo "fuzz_$target: $(grep -a '^Done' "$FUZZ_DIR/$target/fuzz.log" | tail -1)"
    else
      echo "fuzz_$target FAILED:"
      grep -a -v -E '^(#[0-9]|INFO:|MERGE|\s*$)' "$FUZZ_DIR/$target/fuzz.log" | tail -60 || true
      mkdir -p build/fuzz/artifacts
      cp "$FUZZ_DIR/$target/artifacts/"* build/fuzz/artifacts/ 2>/dev/null || true
      FUZZ_FAILED="$FUZZ_FAILED $target"
    fi
  done
  rm -rf "$FUZZ_DIR"
  phase
  if [ -n "$FUZZ_FAILED" ]; then
    echo "Fuzzing found a crash in:$FUZZ_FAILED (inputs in build/fuzz/artifacts/)"
    exit 1
  fi
fi
