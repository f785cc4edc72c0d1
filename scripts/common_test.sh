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
# Stopped itself (the test command interrupted), the test ends the scripts
# it runs and their phases, which have process groups of their own: at once,
# before the scripts' slower clean-up, and again after it.
on_interrupt 'end_phases "$WORK"; stop_jobs; end_phases "$WORK"'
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

# A phase that keeps starting processes until it is stopped, each one's pid
# in DIR/pids; with IGNORER set, the first ignores SIGTERM. DIR/ready shows
# once it runs. Its output goes to a log: what the script says when it is
# interrupted must not.
cat >"$WORK/phase.sh" <<'PHASE'
dir="$1"
echo $$ >>"$dir/pids"
if [ -n "${IGNORER:-}" ]; then
  bash -c "trap '' TERM; echo \$\$ >>'$dir/pids'; exec sleep infinity" &
fi
echo "the phase runs"
while :; do
  sleep infinity &
  echo $! >>"$dir/pids"
  [ -f "$dir/ready" ] || touch "$dir/ready"
  sleep 0.02
done
PHASE

# script_in DIR CLEANUP COMMAND: a script in DIR that runs COMMAND as a
# phase (through interruptible, its output to a log), with CLEANUP, and then
# DIR/cleaned, set by on_interrupt.
script_in() {
  mkdir -p "$1"
  cat >"$1/script.sh" <<SCRIPT
source "$ROOT/scripts/common.sh"
on_interrupt '$2; sleep 0.5; echo done >"$1/cleaned"; say_interrupted "the script was interrupted"'
interruptible $3 >"$1/phase.log" 2>&1
SCRIPT
}

# end_phases DIR: ends what the phases below DIR started and a failed stop
# left, or what runs when this test is itself stopped: each phase's whole
# group (the phase leads it; its pid is its file's first), and what it
# started on its own.
end_phases() {
  local pids
  for pids in $(find "$1" -name pids 2>/dev/null); do
    kill -KILL -- "-$(head -n 1 "$pids")" $(cat "$pids") 2>/dev/null || true
  done
}

# in_scripts DIR NAME: the files NAME that exist in DIR and the folders in it.
in_scripts() {
  local file
  for file in "$1/$2" "$1"/*/"$2"; do [ -f "$file" ] && echo "$file"; done
  return 0
}

# interrupted HOW DIR SIGNAL...: starts DIR/script.sh, waits until its phase
# runs, and sends it the signals (HOW: "alone" to its process, the second
# while it cleans up; "group" to its process group, as Ctrl-C does). It must
# end at once with 130, its clean-up whole, its message on its own output
# (not in the phase's log), and nothing that its phase started may run on.
interrupted() {
  local how="$1" dir="$2" pid signal rc=0 what pids script
  shift 2
  what="$how $*"
  # A job started in the background here ignores SIGINT, as would the
  # script: it is given the default back, as a terminal's command has it.
  # It runs as the test command would, not as a phase of it (this test may
  # run in one).
  if [ "$how" = group ]; then set -m; fi
  env -u QUARN_IN_PHASE --default-signal=INT,TERM,HUP bash "$dir/script.sh" >"$dir/out" 2>&1 &
  pid=$!
  set +m
  for _ in $(seq 1 600); do [ -n "$(in_scripts "$dir" ready)" ] && break; sleep 0.1; done
  for signal in "$@"; do
    if [ "$how" = group ]; then kill -"$signal" -- "-$pid" 2>/dev/null || true
    else kill -"$signal" "$pid" 2>/dev/null || true; fi
    sleep 0.1
  done
  # Only a hang is cut short here, after a minute.
  for _ in $(seq 1 600); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" || rc=$?
  [ "$rc" = 130 ] || fail "interrupted ($what): the script ended with $rc, not 130"
  for script in "$dir"/script.sh "$dir"/*/script.sh; do
    [ ! -f "$script" ] || [ -f "$(dirname "$script")/cleaned" ] || fail "interrupted ($what): the clean-up of $script was cut short"
  done
  grep -q "the script was interrupted" "$dir/out" || fail "interrupted ($what): no message on its output"
  for pids in $(in_scripts "$dir" pids); do
    ! grep -q "interrupted" "$(dirname "$pids")/phase.log" || fail "interrupted ($what): the message went to the phase's log"
  done
  pids="$(cat $(in_scripts "$dir" pids) 2>/dev/null || true)"
  [ -n "$pids" ] || fail "interrupted ($what): the phase never ran"
  for pid in $pids; do
    ended "$pid" || fail "interrupted ($what): $pid, started by its phase, runs on"
  done
  end_phases "$dir"
}

for how in "alone TERM" "alone INT" "alone HUP" "alone TERM TERM" "group INT"; do
  dir="$WORK/${how// /-}"
  script_in "$dir" stop_jobs "bash '$WORK/phase.sh' '$dir'"
  interrupted "${how%% *}" "$dir" ${how#* }
done
# A process of the phase that ignores SIGTERM is killed.
dir="$WORK/ignorer"
script_in "$dir" stop_jobs "env IGNORER=1 bash '$WORK/phase.sh' '$dir'"
interrupted alone "$dir" TERM
# A script run as a phase of another (fuzz.sh under test.sh): the outer stop
# ends all that the inner one started, and both clean-ups run whole.
dir="$WORK/nested"
script_in "$dir/inner" stop_jobs "bash '$WORK/phase.sh' '$dir/inner'"
script_in "$dir" stop_jobs "bash '$dir/inner/script.sh'"
interrupted alone "$dir" TERM

[ $failures -eq 0 ] || exit 1
echo "the filters pass each line as it comes and number the steps in order; an interrupted script ends at once, its phase whole"
