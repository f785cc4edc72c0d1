#!/usr/bin/env bash
# The filters that stand between the build or the tests and the terminal:
# each line is passed on as it comes (a filter that reads its input in
# blocks holds lines back, and a long step then looks like a hang), and the
# build's step lines keep their numbers in order. And a script interrupted
# by a signal to its own process ends at once, with its clean-up.
set -euo pipefail
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/common.sh"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# passes_each_line FILTER LINE...: writes the lines into FILTER one at a
# time, each only once the one before it has come out; the filter must pass
# every line on without waiting for more input (a minute is allowed for
# each, so that only a filter holding lines back fails).
passes_each_line() {
  local filter="$1" line seen waited
  shift
  local out="$WORK/$filter.out" fifo="$WORK/$filter.fifo"
  rm -f "$out" "$fifo"
  mkfifo "$fifo"
  "$filter" <"$fifo" >"$out" &
  local reader=$!
  exec 3>"$fifo"
  for line in "$@"; do
    printf '%s\n' "$line" >&3
    waited=0
    seen="$(tail -n 1 "$out" 2>/dev/null || true)"
    while [ "$seen" != "$line" ] && [ $waited -lt 600 ]; do
      sleep 0.1
      waited=$((waited + 1))
      seen="$(tail -n 1 "$out" 2>/dev/null || true)"
    done
    if [ "$seen" != "$line" ]; then
      fail "$filter held back \"$line\" (its output: \"$seen\")"
      break
    fi
  done
  exec 3>&-
  wait "$reader" || fail "$filter ended with an error"
}

passes_each_line show_steps "[ 10% 1/10] Building a" "[ 20% 2/10] Building b" \
  "[mkdemo] music 1 of 30: 03.ogg" "[mkdemo] music 2 of 30: 05.ogg" "[100% 10/10] Linking c"
passes_each_line show_results "  1/3 Test  #2: A.One ......   Passed    0.01 sec" \
  "  2/3 Test  #1: A.Two ......   Passed    0.02 sec" "  3/3 Test  #3: A.Three ....***Failed    1.00 sec"

# steps INPUT EXPECTED: show_steps turns the lines of INPUT into those of
# EXPECTED.
steps() {
  local got
  got="$(printf '%s' "$1" | show_steps)"
  [ "$got" = "$2" ] || fail "show_steps on
$1
gave
$got
instead of
$2"
}
# Lines of other tools, and the check of the globs, are left out.
steps $'warning: x\n[ 25% 1/4] Re-checking globbed directories...\n[ 50% 2/4] Building a\nnote: y' \
  '[ 50% 2/4] Building a'
# The generator's step is announced with the count finished before it: it is
# shown as the step it ends as, and the numbers go on from there.
steps $'[ 25% 1/4] Building a\n[ 25% 1/4] Generating data\n[mkdemo] music 1 of 2\n[ 75% 3/4] Building b\n[100% 4/4] Linking c' \
  $'[ 25% 1/4] Building a\n[ 50% 2/4] Generating data\n[mkdemo] music 1 of 2\n[ 75% 3/4] Building b\n[100% 4/4] Linking c'
# A new run of Ninja (another total, or a count that goes back) starts afresh;
# its first step may be one that Ninja announces with nothing finished.
steps $'[ 50% 1/2] Building a\n[100% 2/2] Linking a\n[  0% 0/3] Generating data\n[ 66% 2/3] Building b\n[ 50% 1/2] Building c' \
  $'[ 50% 1/2] Building a\n[100% 2/2] Linking a\n[ 33% 1/3] Generating data\n[ 66% 2/3] Building b\n[ 50% 1/2] Building c'
# The last line is shown even without its line end.
steps '[100% 1/1] Linking a' '[100% 1/1] Linking a'

# Gone, or a zombie nobody has reaped yet.
ended() {
  local state
  state="$(cut -d ')' -f 2 "/proc/$1/stat" 2>/dev/null | cut -d ' ' -f 2)"
  [ -z "$state" ] || [ "$state" = Z ]
}

# interrupted_by SIGNAL...: a script whose job never ends on its own (run
# through interruptible, with a clean-up set by on_interrupt) is sent the
# signals, to its process alone, the second while it cleans up. It must end
# at once with 130, its job ended and its clean-up done whole: bash runs a
# trap only after the command in the foreground ends, so a job run in the
# foreground would keep the script waiting for ever.
interrupted_by() {
  local dir="$WORK/interrupted-by-${*// /-}" script pid job signal rc=0
  mkdir -p "$dir"
  script="$dir/script.sh"
  cat >"$script" <<SCRIPT
source "$ROOT/scripts/common.sh"
on_interrupt 'stop_descendants; sleep 0.5; echo done >"$dir/cleaned"'
interruptible bash -c 'echo \$\$ >"$dir/job.tmp"; mv "$dir/job.tmp" "$dir/job"; exec sleep infinity'
SCRIPT
  # A job started in the background here ignores SIGINT, as would the
  # script: it is given the default back, as a terminal's command has it.
  env --default-signal=INT,TERM bash "$script" &
  pid=$!
  for _ in $(seq 1 600); do [ -f "$dir/job" ] && break; sleep 0.1; done
  job="$(cat "$dir/job" 2>/dev/null || true)"
  for signal in "$@"; do
    kill -"$signal" "$pid" 2>/dev/null || true
    sleep 0.1
  done
  # Only a hang is cut short here, after a minute.
  for _ in $(seq 1 600); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" || rc=$?
  [ "$rc" = 130 ] || fail "interrupted by $*: the script ended with $rc, not 130"
  [ -f "$dir/cleaned" ] || fail "interrupted by $*: the clean-up was cut short"
  [ -n "$job" ] && ended "$job" || fail "interrupted by $*: its job ($job) is still running"
  [ -z "$job" ] || kill -KILL "$job" 2>/dev/null || true
}
interrupted_by TERM
interrupted_by INT
interrupted_by TERM TERM

[ $failures -eq 0 ] || exit 1
echo "the filters pass each line as it comes and number the steps in order; an interrupted script ends at once"
