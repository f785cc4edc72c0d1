#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: a normal build, a
# build with AddressSanitizer and UndefinedBehaviorSanitizer, a build with
# ThreadSanitizer, and a short run of each fuzz target. QUARN_QUICK=1 runs the
# normal build's tests only. First it checks that the includes keep to the
# folder table of docs/architecture.md.
#
# The ThreadSanitizer build (build-tsan) makes and runs only the programs
# that start threads or take locks (TSAN_PROGRAMS: the kernel's threads and
# locks, the framework's threads, memory tracker, log, last error and sockets, the sound system
# and the music disk's audio library), so that it costs CI little. A report stops the program (halt_on_error) and
# fails its test; scripts/tsan.supp holds the few reports that lie wholly
# inside uninstrumented system libraries. Its programs run without address
# space randomisation where setarch can switch it off: ThreadSanitizer fails
# at start ("unexpected memory mapping") on kernels that randomise more
# address bits than it knows.
#
# Each build shows its steps as they go (the full output is in the build's
# log beside its folder), then each test's result line as ctest prints it
# when the test ends (the longest tests start first: see quarn_test_cost),
# and each fuzz target's line as it ends. At the end it prints the seconds of
# each phase, the tests skipped in each build with their own reasons, the
# tests that failed in each build and, last, the tests that ran and passed,
# failed, and were skipped over all builds. Interrupted (Ctrl-C, or SIGINT,
# SIGTERM or SIGHUP sent to it alone), it ends at once the phase that runs,
# with all that the phase started, removes its temporary files and says so.
# Each long phase runs in a process group of its own (see interruptible).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
PHASE_LOG="$(mktemp)"
export PHASE_LOG
status=0
# The tests' temporary files go to a folder of the run's own (TMPDIR),
# removed after them: a test ended by an interruption leaves its files there.
TEST_TMP=""
cleanup() {
  stop_xvfb
  rm -f "$PHASE_LOG"
  if [ -n "$TEST_TMP" ]; then rm -rf "$TEST_TMP"; fi
}
interrupted() {
  stop_jobs
  cleanup
  say_interrupted "" "=== interrupted: the run was stopped before its end (what it started is ended, its temporary files removed)"
}
trap cleanup EXIT
on_interrupt interrupted
echo "=== includes against docs/architecture.md"
includes_ok=1
interruptible "$ROOT/scripts/check-includes.sh" || { status=1; includes_ok=0; }
phase_start
install_packages
phase_end "packages"

start_xvfb
# Sound tests write through OpenAL Soft's null/file backends, never a card.
export ALSOFT_DRIVERS="${ALSOFT_DRIVERS:-null}"

ctest_logs=()
# What failed besides tests (a build, a fuzz target), for the summary.
problems=()
run_tests() {
  local dir="$1" name="$2"
  echo "=== $name: build"
  phase_start
  configure_and_build "$dir" "${@:3}" ||
    { status=1; problems+=("build failed: $dir (see $dir.log)"); phase_end "$name"; return; }
  phase_end "$name"
  echo "=== $name: tests"
  phase_start
  ctest_logs+=("$dir/ctest.log")
  rm -f "$dir/ctest-junit.xml"
  TEST_TMP="$dir/test-tmp"
  rm -rf "$TEST_TMP"
  mkdir -p "$TEST_TMP"
  if ! interruptible run_ctest "$dir"; then
    status=1
    grep -B2 -A25 -E '\*\*\*Failed|\*\*\*Exception|\*\*\*Timeout' "$dir/ctest.log" | head -n 300 || true
  fi
  # ctest's own summary, below the result lines that were shown already.
  sed -n '/^[0-9]\+% tests passed/,$p' "$dir/ctest.log"
  rm -rf "$TEST_TMP"
  TEST_TMP=""
  phase_end "$name: tests"
}

# run_ctest DIR: the tests of the build in DIR. The whole output goes to the
# log; the terminal gets each result line.
run_ctest() {
  TMPDIR="$TEST_TMP" ${TEST_WRAP:-} ctest --test-dir "$1" -j "$JOBS" --output-on-failure --timeout 600 \
    --output-junit "$1/ctest-junit.xml" 2>&1 | tee "$1/ctest.log" | show_results
}

# The fuzz targets whose run failed (fuzz.sh leaves each one's exit code
# beside its log), or the build when none ran.
fuzz_failures() {
  local file names=""
  for file in "$ROOT"/build-fuzz/*.status; do
    [ -f "$file" ] && [ "$(cat "$file")" != 0 ] && names+=" $(basename "$file" .status)"
  done
  echo "${names:- the build (see $ROOT/build-fuzz.log)}"
}

# skip_reasons JUNIT: a line "name<TAB>reason" for each test that skipped
# itself, the reason being its own message: the lines between GoogleTest's
# "file:line: Skipped" and its "[  SKIPPED ]", joined.
skip_reasons() {
  [ -f "$1" ] || return 0
  awk '
    function unescape(s) {
      gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s); gsub(/&apos;/, "\047", s)
      gsub(/&amp;/, "\\&", s)
      return s
    }
    /<testcase / { match($0, /name="[^"]*"/); name = substr($0, RSTART + 6, RLENGTH - 7); skipped = 0; reading = 0 }
    /<skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/ { skipped = 1; reason = "" }
    skipped && /\[  SKIPPED \] / { print unescape(name) "\t" unescape(reason); skipped = 0; reading = 0 }
    skipped && reading { reason = reason (reason == "" ? "" : " ") $0 }
    skipped && /: Skipped$/ { reading = 1 }
  ' "$1"
}

# The phases' seconds, then the tests of every build together: those that
# ran and passed, those that failed, and those that were skipped; the skipped
# ones are named with their reasons and the failed ones named again, just
# above the last line (ctest's "N tests failed out of M" counts the skipped
# ones in M, and leaves out those disabled, which are run only by other
# tests).
summary() {
  local log build failed total skipped name reason all_failed=0 all_passed=0 all_skipped=0
  local -a failures=("${problems[@]}")
  echo "=== seconds per phase"
  cat "$PHASE_LOG"
  printf '%-24s %5d s\n' "whole run" "$SECONDS"
  for log in "${ctest_logs[@]}"; do
    build="$(basename "$(dirname "$log")")"
    read -r failed total < <(sed -n 's/.* \([0-9]\+\) tests\? failed out of \([0-9]\+\).*/\1 \2/p' "$log" 2>/dev/null | tail -n 1) ||
      { status=1; failures+=("no test count in $log"); continue; }
    skipped=$(grep -c ' (Skipped)$' "$log" || true)
    while IFS=$'\t' read -r name reason; do
      echo "skipped in $build: $name (${reason:-no reason given})"
    done < <(skip_reasons "$(dirname "$log")/ctest-junit.xml")
    mapfile -t -O "${#failures[@]}" failures < <(sed -n "/^The following tests FAILED:/,\$ s|^\s*[0-9]\+ - \(.*\)$|failed in $build: \1|p" "$log")
    all_failed=$((all_failed + failed))
    all_skipped=$((all_skipped + skipped))
    all_passed=$((all_passed + total - failed - skipped))
  done
  [ ${#failures[@]} -gt 0 ] && printf '%s\n' "${failures[@]}"
  [ $includes_ok = 1 ] || echo "includes: they do not match the folder table of docs/architecture.md (listed first)"
  echo "tests: $all_passed passed, $all_failed failed, $all_skipped skipped"
}

run_tests "$ROOT/build" "normal build"
if [ "${QUARN_QUICK:-0}" != "1" ]; then
  OPT_LEVEL=-O1 ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    run_tests "$ROOT/build-asan" "sanitizer build" -DQUARN_SANITIZE=ON
  TSAN_PROGRAMS='^(platform_kernel_test|base_(thread|mem|log|err|netzwerk)_test|fss_.*|bass_.*)$'
  norandom=""
  setarch "$(uname -m)" -R true 2>/dev/null && norandom="setarch $(uname -m) -R"
  TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$ROOT/scripts/tsan.supp" \
    TEST_WRAP="$norandom" BUILD_TARGET=quarn_test_programs \
    run_tests "$ROOT/build-tsan" "thread sanitizer build" -DQUARN_TSAN=ON "-DQUARN_TEST_PROGRAMS=$TSAN_PROGRAMS"
  if ! interruptible "$ROOT/scripts/fuzz.sh"; then
    status=1
    problems+=("fuzzing failed: $(fuzz_failures)")
  fi
fi
summary
exit $status
