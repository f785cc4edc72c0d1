#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each one briefly on its seeds,
# as many at a time as there are cores (each run is one process on one core).
# A run fails on a crash, a leak, a hang, and on any report of the
# sanitizers, undefined behaviour included: the build lets none of them
# recover, and a report in a run's log fails it whatever its exit code. The
# input that failed a run is kept in build-fuzz/found/. First a planted
# target whose every input overflows a signed int must fail so, or the runs
# could not be trusted. Each target's line is shown as its run ends, with
# what failed it; the last lines of a failed run's log follow once all have
# ended. Interrupted, it ends the runs.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
SECONDS_EACH="${QUARN_FUZZ_SECONDS:-20}"
dir="$ROOT/build-fuzz"
found="$dir/found"
shopt -s nullglob
# The runs' temporary folders go to a place of the run's own, removed after
# them: a run ended by an interruption leaves its folder there.
runs_tmp="$dir/tmp"
on_interrupt 'stop_jobs; rm -rf "$runs_tmp"'
# Exit codes of an earlier run must not speak for this one.
rm -f "$dir"/*.status
targets=("$ROOT"/fuzz/*_fuzz.cpp)
[ ${#targets[@]} -eq 0 ] && { echo "=== fuzz: no targets"; exit 0; }
# The planted target (fuzz/planted/overflow_check.cpp).
CHECK=overflow_check
echo "=== fuzz: build"
phase_start
names=()
for src in "${targets[@]}"; do names+=("$(basename "$src" .cpp)"); done
CC=clang CXX=clang++ BUILD_TARGET="${names[*]} $CHECK" configure_and_build "$dir" -DQUARN_FUZZ=ON -DQUARN_TESTS=OFF ||
  { echo "fuzz build failed"; exit 1; }
phase_end "fuzz build"

# What libFuzzer ends with when it is told to stop (SIGINT, SIGTERM).
INTERRUPTED=72
# The first line of a report: undefined behaviour, the address sanitizer's
# and the leak checker's, and libFuzzer's own (a deadly signal, a hang, too
# much memory).
REPORT='runtime error:|ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)'

# fuzz_one NAME SECONDS: one target on a copy of its seeds; leaves its
# output in NAME.log and its exit code in NAME.status beside it (1 when a
# report shows in the log of a run that ended with 0), and says how it went.
fuzz_one() {
  local name="$1" corpus="$ROOT/fuzz/corpus/${1%_fuzz}" work="$dir/corpus-$1" log="$dir/$1.log" rc=0
  mkdir -p "$work" "$found"
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/ 2>/dev/null || true
  TMPDIR="$runs_tmp" UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" "$dir/fuzz/$name" \
    -max_total_time="$2" -rss_limit_mb=2048 -print_final_stats=0 -artifact_prefix="$found/$name-" \
    "$work" >"$log" 2>&1 || rc=$?
  [ "$rc" = 0 ] && grep -qE "$REPORT" "$log" && rc=1
  echo "$rc" >"$dir/$name.status"
  case "$rc" in
    0) echo "fuzz $name: ok" ;;
    "$INTERRUPTED") echo "fuzz $name: interrupted" ;;
    *) echo "fuzz $name: FAILED (exit code $rc): $(what_failed "$log")" ;;
  esac
}

# what_failed LOG: the report's first line, shortened (undefined behaviour
# with its place in the sources), and the input kept.
what_failed() {
  local report input
  report="$(grep -m 1 -E "$REPORT" "$1" || echo "no report in the log")"
  if [[ $report == *"runtime error: "* ]]; then
    report="undefined behaviour at ${report%%: runtime error: *}: ${report#*: runtime error: }"
  else
    report="$(sed -E 's/^==[0-9]+== ?//; s/ on (unknown )?address.*//' <<<"$report")"
  fi
  report="${report//$ROOT\//}"
  input="$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$1" | head -n 1)"
  if [ -n "$input" ]; then echo "$report; its input: ${input#$ROOT/}"; else echo "$report; no input kept"; fi
}

# The planted target must fail its run as undefined behaviour with its input
# kept; its status says whether it did, and the input goes.
check_halting() {
  local verdict
  verdict="$(fuzz_one "$CHECK" 60)"
  if [ "$(cat "$dir/$CHECK.status")" != 0 ] && [[ $verdict == *"undefined behaviour at "*"its input: "* ]]; then
    echo 0 >"$dir/$CHECK.status"
    echo "=== fuzz: a planted overflow fails its run, as undefined behaviour must"
    rm -f "$found/$CHECK"-*
  else
    echo 1 >"$dir/$CHECK.status"
    echo "=== fuzz: FAILED: a planted overflow did not fail its run as undefined behaviour ($verdict)"
  fi
}

# Every target, JOBS at a time.
run_targets() {
  local name
  check_halting
  for name in "${names[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$JOBS" ]; do wait -n || true; done
    fuzz_one "$name" "$SECONDS_EACH" &
  done
  wait
}

echo "=== fuzz: ${#names[@]} targets, $SECONDS_EACH s each, $JOBS at a time"
phase_start
rm -rf "$runs_tmp"
mkdir -p "$runs_tmp"
interruptible run_targets
rm -rf "$runs_tmp"
status=0
for name in "$CHECK" "${names[@]}"; do
  if [ "$(cat "$dir/$name.status" 2>/dev/null)" != "0" ]; then
    echo "=== fuzz $name failed: the end of $dir/$name.log"
    tail -n 30 "$dir/$name.log"
    status=1
  fi
done
phase_end "fuzz runs"
exit $status
