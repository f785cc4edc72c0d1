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
# The limit of one wait for another process, as the C++ tests have it
# (qt::kWaitSeconds): only a hang reaches it, however loaded the machine.
WAIT_SECONDS=120

# passes_each_line FILTER LINE...: writes the lines into FILTER one at a
# time, each only once the one before it has come out; the filter must pass
# every line on without waiting for more input (each is given the wait
# limit, so that only a filter holding lines back fails).
passes_each_line() {
  local filter="$1" line seen deadline
  shift
  local out="$WORK/$filter.out" fifo="$WORK/$filter.fifo"
  rm -f "$out" "$fifo"
  mkfifo "$fifo"
  "$filter" <"$fifo" >"$out" &
  local reader=$!
  exec 3>"$fifo"
  for line in "$@"; do
    printf '%s\n' "$line" >&3
    deadline=$((SECONDS + WAIT_SECONDS))
    seen="$(tail -n 1 "$out" 2>/dev/null || true)"
    while [ "$seen" != "$line" ] && [ $SECONDS -lt $deadline ]; do
      sleep 0.1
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

# A phase that keeps starting processes until it is stopped (two hundred at
# the most, so that one that is not stopped stays small), each one's pid in
# DIR/pids; with IGNORER set, the first ignores SIGTERM. DIR/ready shows
# once it runs. Its output goes to a log: what the script says when it is
# interrupted must not.
cat >"$WORK/phase.sh" <<'PHASE'
dir="$1"
echo $$ >>"$dir/pids"
if [ -n "${IGNORER:-}" ]; then
  bash -c "trap '' TERM; echo \$\$ >>'$dir/pids'; exec sleep infinity" &
fi
echo "the phase runs"
for _ in $(seq 1 200); do
  sleep infinity &
  echo $! >>"$dir/pids"
  [ -f "$dir/ready" ] || touch "$dir/ready"
  sleep 0.02
done
wait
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

# A script started here (start_script) carries its folder in its
# environment, and so does all that it starts: its jobs, their guards, its
# phases and what they start. What runs with the mark is what the test
# started, whatever the ids it had (a process that has ended leaves its id
# to another, soon on a busy machine).
MARK=QUARN_TEST_SCRIPT
# start_script DIR [env options...]: DIR/script.sh as a job, its output in
# DIR/out; as the test command would run, not as a phase of it (this test
# may run in one).
start_script() {
  local dir="$1"
  shift
  env -u QUARN_IN_PHASE "$@" "$MARK=$dir" bash "$dir/script.sh" >"$dir/out" 2>&1 &
}
# marked DIR: the processes that run with the mark of DIR or a folder in it
# (a zombie's environment is empty).
marked() {
  grep -lzsE "^$MARK=$1(/|\$)" /proc/[0-9]*/environ | sed 's|^/proc/||; s|/environ$||' | tr '\n' ' ' || true
}
# described PID...: how many, and the first few with their command lines.
described() {
  local pid
  printf '%d processes' $#
  for pid in "${@:1:5}"; do printf '\n  %s %s' "$pid" "$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)"; done
}
# end_phases DIR: ends what the scripts below DIR started and a failed stop
# left, or what runs when this test is itself stopped.
end_phases() {
  local left
  for _ in $(seq 1 20); do
    left="$(marked "$1")"
    [ -n "${left// /}" ] || return 0
    kill -KILL $left 2>/dev/null || true
  done
}

# in_scripts DIR NAME: the files NAME that exist in DIR and the folders in it.
in_scripts() {
  local file
  for file in "$1/$2" "$1"/*/"$2"; do [ -f "$file" ] && echo "$file"; done
  return 0
}
# await_phase DIR: waits until a phase below DIR runs (only a hang is cut
# short, after the wait limit).
await_phase() {
  local deadline=$((SECONDS + WAIT_SECONDS))
  while [ -z "$(in_scripts "$1" ready)" ] && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
}

# interrupted HOW DIR SIGNAL...: starts DIR/script.sh, waits until its phase
# runs, and sends it the signals (HOW: "alone" to its process, the second
# while it cleans up; "group" to its process group, as Ctrl-C does). It must
# end at once with 130, its clean-up whole, its message on its own output
# (not in the phase's log), and nothing that its phase started may run on.
interrupted() {
  local how="$1" dir="$2" pid signal rc=0 what pids script left deadline
  shift 2
  what="$how $*"
  # A job started in the background here ignores SIGINT, as would the
  # script: it is given the default back, as a terminal's command has it.
  if [ "$how" = group ]; then set -m; fi
  start_script "$dir" --default-signal=INT,TERM,HUP
  pid=$!
  set +m
  await_phase "$dir"
  for signal in "$@"; do
    if [ "$how" = group ]; then kill -"$signal" -- "-$pid" 2>/dev/null || true
    else kill -"$signal" "$pid" 2>/dev/null || true; fi
    sleep 0.1
  done
  # Only a hang is cut short here.
  deadline=$((SECONDS + WAIT_SECONDS))
  while kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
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
  [ -n "$(cat $(in_scripts "$dir" pids) 2>/dev/null)" ] || fail "interrupted ($what): the phase never ran"
  left="$(marked "$dir")"
  [ -z "${left// /}" ] || fail "interrupted ($what): what the script started runs on: $(described $left)"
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

# killed HOW DIR: starts DIR/script.sh, waits until its phase runs, and
# kills it with SIGKILL, which no trap sees ("alone": its process, "group":
# its process group, as a CI runner's last resort or timeout -k sends it).
# Everything it started must end all the same (only a hang is cut short
# here, after the wait limit).
killed() {
  local how="$1" dir="$2" pid left deadline
  set -m
  start_script "$dir"
  pid=$!
  set +m
  await_phase "$dir"
  if [ "$how" = group ]; then kill -KILL -- "-$pid"; else kill -KILL "$pid"; fi
  wait "$pid" 2>/dev/null || true
  deadline=$((SECONDS + WAIT_SECONDS))
  while left="$(marked "$dir")"; [ -n "${left// /}" ] && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
  [ -n "$(cat $(in_scripts "$dir" pids) 2>/dev/null)" ] || fail "killed ($how): the phase never ran"
  [ -z "${left// /}" ] || fail "killed ($how): what the script started runs on: $(described $left)"
  end_phases "$dir"
}
for how in alone group; do
  dir="$WORK/killed-$how"
  script_in "$dir" stop_jobs "bash '$WORK/phase.sh' '$dir'"
  killed "$how" "$dir"
done
# A script run as a phase of another: the inner one's phases end too.
dir="$WORK/killed-nested"
script_in "$dir/inner" stop_jobs "bash '$WORK/phase.sh' '$dir/inner'"
script_in "$dir" stop_jobs "bash '$dir/inner/script.sh'"
killed group "$dir"

# A phase that ends by itself leaves nothing behind (its guard ends with
# it).
dir="$WORK/ended-itself"
mkdir -p "$dir"
printf 'source "%s/scripts/common.sh"\ninterruptible true\n' "$ROOT" >"$dir/script.sh"
start_script "$dir"
wait $! || fail "a script whose phase ended by itself failed: $(cat "$dir/out")"
left="$(marked "$dir")"
[ -z "${left// /}" ] || fail "a phase that ended by itself left $(described $left)"

# A phase that waits for the jobs it starts, and counts them, finds only its
# own (the fuzz runs' phase waits for all of its runs).
dir="$WORK/own-jobs"
mkdir -p "$dir"
cat >"$dir/script.sh" <<SCRIPT
source "$ROOT/scripts/common.sh"
own_jobs_only() { sleep 0.1 & jobs -rp | wc -l; wait; echo "all waited for"; }
interruptible own_jobs_only
SCRIPT
got="$(timeout -k 5 "$WAIT_SECONDS" bash "$dir/script.sh" 2>&1 || true)"
[ "$got" = $'1\nall waited for' ] || fail "a phase that waits for its jobs: \"$got\""

# Run from a terminal, a phase reads no input from it: its read gets the end
# of the file, where a read from the terminal would stop the phase for good
# (its group is not the terminal's).
cat >"$WORK/reads.sh" <<READS
source "$ROOT/scripts/common.sh"
interruptible bash -c 'read -r line; echo "the read ended with \$?"'
echo "the script goes on"
READS
if command -v script >/dev/null; then
  got="$(timeout -k 5 "$WAIT_SECONDS" script -qec "bash '$WORK/reads.sh'" /dev/null </dev/null | tr -d '\r' || true)"
  [ "$got" = $'the read ended with 1\nthe script goes on' ] ||
    fail "a phase run from a terminal did not get the end of its input: \"$got\""
else
  fail "no script command (util-linux) to run a terminal with"
fi

# The X server of a script: a stale socket file (a server killed before its
# clean-up) does not use up its number, a failed start goes on to the next
# number, and when none can be had the script says so. Numbers of this
# test's own, above those of the other tests.
socket_of() { echo "/tmp/.X11-unix/X$1"; }
n=400
while [ -e "$(socket_of $n)" ] || [ -e "$(socket_of $((n + 1)))" ] || grep -q "@$(socket_of $n)$" /proc/net/unix; do
  n=$((n + 2))
done
Xvfb ":$n" -displayfd 3 -nolisten tcp 3>"$WORK/killed-xvfb" >/dev/null 2>&1 &
deadline=$((SECONDS + WAIT_SECONDS))
while [ ! -s "$WORK/killed-xvfb" ] && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
kill -KILL $! && wait $! 2>/dev/null || true
[ -S "$(socket_of $n)" ] || fail "a killed Xvfb left no socket file to test with"
mkdir -p "$WORK/bin" "$WORK/xtmp"
# xvfb_in FIRST LAST FAKE: start_xvfb on the numbers FIRST to LAST, with an
# Xvfb that fails its first FAKE starts; prints the display it got, then
# whether its socket is gone after stop_xvfb.
cat >"$WORK/bin/Xvfb" <<FAKE
#!/usr/bin/env bash
count="\$(cat '$WORK/starts' 2>/dev/null || echo 0)"
echo \$((count + 1)) >'$WORK/starts'
[ "\$count" -ge "\$FAILED_STARTS" ] || exit 1
exec "$(command -v Xvfb)" "\$@"
FAKE
chmod +x "$WORK/bin/Xvfb"
xvfb_in() {
  rm -f "$WORK/starts"
  (
    export PATH="$WORK/bin:$PATH" TMPDIR="$WORK/xtmp" XVFB_FIRST="$1" XVFB_LAST="$2" FAILED_STARTS="$3"
    start_xvfb 2>"$WORK/xvfb-err" || { echo "none: $(cat "$WORK/xvfb-err")"; exit 0; }
    echo "$DISPLAY"
    xvfb_serves "$XVFB_PID" "${DISPLAY#:}" || echo "not served"
    stop_xvfb
    [ -e "$(socket_of "${DISPLAY#:}")" ] && echo "socket left"
    exit 0
  )
}
got="$(xvfb_in $n $((n + 1)) 0)"
[ "$got" = ":$n" ] || fail "start_xvfb beside a stale socket of :$n: \"$got\""
got="$(xvfb_in $n $((n + 1)) 1)"
[ "$got" = ":$((n + 1))" ] || fail "start_xvfb after a failed first start: \"$got\""
got="$(xvfb_in $n $((n + 1)) 2)"
[ "$got" = "none: could not start Xvfb: no display from :$n to :$((n + 1)) could be had (held by other servers, or Xvfb failed on each)" ] ||
  fail "start_xvfb with no display to be had: \"$got\""
[ -z "$(ls -A "$WORK/xtmp")" ] || fail "start_xvfb left files: $(ls -A "$WORK/xtmp")"

[ $failures -eq 0 ] || exit 1
echo "the filters pass each line as it comes and number the steps in order; an interrupted or killed script ends at once, its phase whole; phases read no terminal; a script's X server goes on past stale sockets and failed starts"
