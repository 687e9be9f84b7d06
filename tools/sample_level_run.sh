# Sourced by the frame measurements: runs the game straight into the level
# "sample" at 1280x720 under Xvfb, with a home directory of its own, and
# reads the host's steal.

# start_sample_level EXE SECONDS [CORES]: starts the run in the background
# (pinned to a taskset list when CORES is given) and sets SAMPLE_HOME (the
# run's home, removed by the caller), SAMPLE_LOG (the game's log),
# SAMPLE_PID_FILE (the game's process id, once it runs) and SAMPLE_RUNNER
# (the background job to wait for).
start_sample_level() {
  local exe="$1" seconds="$2" cores="${3:-}"
  local pin=()
  [ -n "$cores" ] && pin=(taskset -c "$cores")
  SAMPLE_HOME="$(mktemp -d)"
  mkdir -p "$SAMPLE_HOME/Documents"
  SAMPLE_LOG="$SAMPLE_HOME/Documents/Zentaph/varn_logs.txt"
  SAMPLE_PID_FILE="$SAMPLE_HOME/pid"
  (
    cd data/bin
    HOME="$SAMPLE_HOME" XDG_CONFIG_HOME="$SAMPLE_HOME/.config" "${pin[@]}" xvfb-run -a \
      -s "-screen 0 1280x720x24 -nolisten tcp" \
      timeout -s TERM "$seconds" sh -c 'echo $$ > "$1"; shift; exec "$@"' sh "$SAMPLE_PID_FILE" "$exe" map=sample \
      >/dev/null 2>&1
  ) &
  SAMPLE_RUNNER=$!
}

# steal_share BEFORE AFTER: the host's steal as a per cent of the machine's
# CPU time between two readings of /proc/stat's first line (user nice system
# idle iowait irq softirq steal).
steal_share() {
  printf '%s\n%s\n' "$1" "$2" | awk '
    { total = 0; for (i = 2; i <= 9; i++) total += $i; t[NR] = total; s[NR] = $9 }
    END { if (t[2] > t[1]) printf "%.1f", (s[2] - s[1]) * 100 / (t[2] - t[1]); else print 0 }'
}
