#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each one briefly on its seeds,
# as many at a time as there are cores (each run is one process on one core).
# A run fails on a crash, a leak, a hang, and on any report of the
# sanitizers, undefined behaviour included: the build lets none of them
# recover, and a report in a run's log fails it whatever its exit code. The
# input that failed a run is kept in build-fuzz/found/. First two planted
# targets, whose every input overflows a signed int or reads past a heap
# block, must fail so, with the place named, or the runs could not be
# trusted. Each target's line is shown as its run ends, with what failed it
# and where; the report itself (its first line to its summary) follows once
# all have ended. Interrupted, it ends the runs.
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
# The planted targets (fuzz/planted/), and the words their runs' lines must
# hold: the kind of report and its place.
CHECKS=(overflow_check heap_overflow_check)
declare -A CHECK_VERDICT=(
  [overflow_check]="undefined behaviour at fuzz/planted/overflow_check.cpp:"
  [heap_overflow_check]="heap-buffer-overflow at fuzz/planted/heap_overflow_check.cpp:")
echo "=== fuzz: build"
phase_start
names=()
for src in "${targets[@]}"; do names+=("$(basename "$src" .cpp)"); done
CC=clang CXX=clang++ BUILD_TARGET="${names[*]} ${CHECKS[*]}" configure_and_build "$dir" -DQUARN_FUZZ=ON -DQUARN_TESTS=OFF ||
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

# what_failed LOG: the report's first line, shortened, with its place in
# our sources, and the input kept. Undefined behaviour names its place
# itself; for the others (the address sanitizer's, a leak, libFuzzer's
# deadly signal, hang or memory) it is the first frame of the report's
# stacks in our sources: the bad access, or our call into the library where
# it happened.
what_failed() {
  local report place input
  report="$(grep -m 1 -E "$REPORT" "$1" || echo "no report in the log")"
  if [[ $report == *"runtime error: "* ]]; then
    report="undefined behaviour at ${report%%: runtime error: *}: ${report#*: runtime error: }"
  else
    report="$(sed -E 's/^==[0-9]+== ?//; s/^ERROR: //; s/ on (unknown )?address.*//' <<<"$report")"
    place="$(first_place "$1")"
    report+=" at ${place:-no place in our sources}"
  fi
  report="${report//$ROOT\//}"
  input="$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$1" | head -n 1)"
  if [ -n "$input" ]; then echo "$report; its input: ${input#$ROOT/}"; else echo "$report; no input kept"; fi
}
# first_place LOG: "file:line:column in function" of the first stack frame
# in our sources ("#3 0x... in function /root/file:line:column").
first_place() {
  local frame='^ *#[0-9]+ 0x[0-9a-f]+ in (.+) '"$ROOT"'/([^ ]+:[0-9]+(:[0-9]+)?)$' line
  while IFS= read -r line; do
    if [[ $line =~ $frame ]]; then
      echo "${BASH_REMATCH[2]} in ${BASH_REMATCH[1]}"
      return 0
    fi
  done <"$1"
}
# report_of LOG: the report, from its first line to its summary (the
# sanitizer's map of the memory around a bad access and libFuzzer's lines
# after it left out), at most 60 lines.
report_of() {
  awk -v report="$REPORT" '
    !started && $0 ~ report { started = 1 }
    started { print; if (++n == 60 || /^SUMMARY: /) exit }' "$1"
}

# The planted targets must fail their runs so, with their inputs kept; their
# statuses say whether they did, and the inputs go.
check_halting() {
  local check verdict
  for check in "${CHECKS[@]}"; do
    verdict="$(fuzz_one "$check" 60)"
    if [ "$(cat "$dir/$check.status")" != 0 ] && [[ $verdict == *"${CHECK_VERDICT[$check]}"[0-9]*"its input: "* ]]; then
      echo 0 >"$dir/$check.status"
      echo "=== fuzz: the planted $check fails its run, naming its place, as it must"
      rm -f "$found/$check"-*
    else
      echo 1 >"$dir/$check.status"
      echo "=== fuzz: FAILED: the planted $check did not fail its run naming its place (${verdict#"fuzz $check: "})"
    fi
  done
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
for name in "${CHECKS[@]}" "${names[@]}"; do
  if [ "$(cat "$dir/$name.status" 2>/dev/null)" != "0" ]; then
    if grep -qE "$REPORT" "$dir/$name.log"; then
      echo "=== fuzz $name failed: its report (the whole log: $dir/$name.log)"
      report_of "$dir/$name.log"
    else
      echo "=== fuzz $name failed: the end of $dir/$name.log"
      tail -n 30 "$dir/$name.log"
    fi
    status=1
  fi
done
phase_end "fuzz runs"
exit $status
