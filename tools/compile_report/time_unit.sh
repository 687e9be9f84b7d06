#!/usr/bin/env bash
# Compiler launcher of tools/compile_report.sh: runs one compile and appends
# "<cpu seconds> <object>" to the log named by VARN_COMPILE_REPORT_LOG.
# The CPU seconds are the compiler's user and system time (its children's,
# as the shell's "times" reports them).
set -uo pipefail
obj=""
prev=""
for a in "$@"; do
  if [ "$prev" = "-o" ]; then obj="$a"; fi
  prev="$a"
done
"$@"
rc=$?
# "times" prints the shell's own times, then its children's; it runs in this
# shell (in a pipe it would report the subshell's).
tmp="$(mktemp)"
times >"$tmp"
child="$(sed -n 2p "$tmp")"
rm -f "$tmp"
if [ $rc -eq 0 ] && [ -n "${VARN_COMPILE_REPORT_LOG:-}" ] && [ -n "$obj" ]; then
  awk -v t="$child" -v o="$obj" 'BEGIN {
    n = split(t, p, " ")
    s = 0
    for (i = 1; i <= n; i++) {
      v = p[i]; m = v; sub(/m.*/, "", m); sec = v; sub(/^[0-9]+m/, "", sec); sub(/s$/, "", sec)
      s += m * 60 + sec
    }
    printf "%.2f %s\n", s, o
  }' >>"$VARN_COMPILE_REPORT_LOG"
fi
exit $rc
