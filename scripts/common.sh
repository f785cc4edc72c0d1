# Shared by the scripts: paths, the build, and an X server for tests.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="$(nproc 2>/dev/null || echo 4)"

# Seconds each phase of a run took: phase_start, then phase_end NAME adds a
# line to PHASE_LOG (when set; scripts/test.sh prints it at the end).
PHASE_STARTED=0
phase_start() { PHASE_STARTED=$SECONDS; }
phase_end() {
  [ -n "${PHASE_LOG:-}" ] && printf '%-24s %5d s\n' "$1" $((SECONDS - PHASE_STARTED)) >>"$PHASE_LOG"
  return 0
}

# Every build is RelWithDebInfo with line tables only (-g1): backtraces and
# sanitizer reports keep their files, lines and functions, and a compile
# takes about a quarter less time than with full debug information.
# OPT_LEVEL changes the optimisation (the sanitizer build uses -O1, as its
# runtime's authors advise: a third less compile time, its tests no slower).
build_type_options() {
  local flags="${OPT_LEVEL:--O2} -g1 -DNDEBUG"
  BUILD_TYPE_OPTIONS=(-DCMAKE_BUILD_TYPE=RelWithDebInfo
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$flags" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$flags")
}
build_type_options

# Ninja builds many targets at once (make runs the targets of one command
# line one after another) and starts faster. A build folder made by another
# generator is configured afresh.
GENERATOR_OPTIONS=()
command -v ninja >/dev/null 2>&1 && GENERATOR_OPTIONS=(-G Ninja)
use_generator() {
  local dir="$1"
  [ ${#GENERATOR_OPTIONS[@]} -gt 0 ] && [ -f "$dir/CMakeCache.txt" ] &&
    ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$dir/CMakeCache.txt" &&
    rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
  return 0
}

# interruptible CMD...: runs CMD as a phase: a job in a process group of
# its own, which this shell waits for. Bash runs a trap only once the
# command in the foreground has ended, so a signal sent to the shell alone
# (kill, timeout, a CI runner's cancel, a closed terminal) would wait for
# the end of a phase; a wait for a job in the background is cut short by it.
# The group is what an interruption ends whole (stop_jobs), with whatever
# the phase started meanwhile: ctest's tests and their children, a test's
# X server, the build's tools. Ctrl-C reaches only this shell's group: the
# trap ends the phase. A kill that no trap sees (SIGKILL) ends the phase
# through its guard (see start_job). What a phase runs finds QUARN_IN_PHASE
# set.
interruptible() {
  local rc=0
  start_job run_guarded "$@"
  wait $! || rc=$?
  return $rc
}

# start_job HOW CMD...: CMD as a job in a process group of its own, which
# its first process leads ($! names it), with a guard beside it in that
# group: HOW is run_guarded (CMD runs in a shell of its own below the job's,
# which ends the guard after it: a function that waits for its own jobs, or
# counts them, must not find the guard among them) or exec_guarded (the
# job's shell becomes CMD, a program, whose group is ended whole when it is
# done with). The job reads no terminal: its input is /dev/null (a job of a
# group of its own that read the terminal would be stopped by it, for good).
start_job() {
  local how="$1" owner=$BASHPID
  shift
  set -m
  QUARN_IN_PHASE=1 "$how" "$owner" "$@" </dev/null &
  set +m
}
run_guarded() {
  local owner="$1" guard rc=0
  shift
  start_guard "$owner"
  guard=$!
  ("$@") || rc=$?
  # Reaped before the job ends: a guard that a busy machine has not yet
  # ended would outlive its phase.
  kill -KILL "$guard" 2>/dev/null || true
  wait "$guard" 2>/dev/null || true
  return $rc
}
exec_guarded() {
  local owner="$1"
  shift
  start_guard "$owner"
  exec "$@"
}
# start_guard OWNER: the guard (guard_group) of the job that this shell
# leads, in the background ($! names it). It sleeps on a pipe that never
# has data, opened here (read -t on it sleeps in the shell itself), whose
# writer, gone at once, is reaped here: nothing that the guard started can
# outlive it, however soon it is ended.
start_guard() {
  local leader=$BASHPID never
  exec {never}<> <(:)
  wait $! || true
  guard_group "$leader" "$1" "$never" >/dev/null 2>&1 &
  exec {never}<&-
}

# guard_group LEADER OWNER NEVER: a job's guard, which sleeps on the
# descriptor NEVER. It waits while OWNER, the shell that started the job,
# lives: while it is the parent of LEADER, the job's first process. A process that ends, however it ends (SIGKILL included),
# gives its children to another parent at once, before it is reaped. Then
# it ends the job's whole group, itself among them, as stop_jobs would:
# SIGTERM (a test's X server removes its socket), and SIGKILL for what
# still lives a few seconds later. The group also ends when its leader
# ends first (a program that exec_guarded started, done with).
guard_group() {
  local leader="$1" owner="$2" never="$3" guard=$BASHPID stat tenths=30
  while read -r stat <"/proc/$leader/stat"; do
    stat="${stat##*) }"  # the fields after the command's name: state, parent, ...
    stat="${stat#* }"
    [ "${stat%% *}" = "$owner" ] || break
    read -r -t 0.5 -u "$never" stat || true
  done
  trap '' TERM
  kill -TERM 0 || true
  while [ -n "$(others_in_group "$leader" "$guard")" ] && [ $((tenths -= 1)) -gt 0 ]; do
    read -r -t 0.1 -u "$never" stat || true
  done
  kill -KILL 0
}
# others_in_group GROUP GUARD: the live processes of the group but the guard
# and this listing's own (run it in $(...): its shell's children).
others_in_group() {
  local lister=$BASHPID
  ps -e -o pid=,ppid=,pgid=,stat= 2>/dev/null | awk -v group="$1" -v guard="$2" -v lister="$lister" '
    $3 == group && $4 !~ /^Z/ && $1 != guard && $1 != lister && $2 != lister { print $1 }' || true
}

# install_packages: scripts/deps.sh as a phase. Not run as root, it
# installs what is missing through sudo: a password that sudo needs is asked
# for first, by a job in this shell's own group, which may read the
# terminal (a phase's group of its own may not; sudo takes the answer for
# the session).
install_packages() {
  if [ "$(id -u)" -ne 0 ] && ! "$ROOT/scripts/deps.sh" --check && ! sudo -n true 2>/dev/null; then
    sudo -v &
    wait $!
  fi
  interruptible "$ROOT/scripts/deps.sh"
}

# configure_and_build DIR [cmake options...]: the whole project, or only the
# targets named by BUILD_TARGET. The build runs under TEST_WRAP (a command
# prefix), since it starts the test programs to list their tests. Its output
# goes to DIR.log, and each step's line is shown as well, with the share of
# the build done, so that a long build shows how far it is.
configure_and_build() {
  local dir="$1"; shift
  build_type_options
  use_generator "$dir"
  echo "building in $dir (the full log is $dir.log)"
  build_phase "$dir" cmake -S "$ROOT" -B "$dir" "${GENERATOR_OPTIONS[@]}" "${BUILD_TYPE_OPTIONS[@]}" "$@" >"$dir.log" 2>&1 ||
    { tail -n 60 "$dir.log"; echo "configuring failed: $dir (see $dir.log)"; return 1; }
  build_targets "$dir"
}

# build_targets DIR: builds a configured folder as configure_and_build does,
# its output added to DIR.log.
build_targets() {
  local dir="$1"
  if ! build_phase "$dir" build_and_show_steps "$dir"; then
    tail -n 60 "$dir.log"; echo "build failed: $dir (see $dir.log)"; return 1
  fi
}

# build_phase DIR CMD...: CMD as a phase whose temporary files (the
# compilers', and those of the test programs that the build runs to list
# their tests) go to DIR/build-tmp, removed after it and, when it is
# interrupted, by on_interrupt: a compiler ended in the middle of its work
# can leave its files behind.
BUILD_TMP=""
build_phase() {
  local rc=0
  BUILD_TMP="$1/build-tmp"
  shift
  rm -rf "$BUILD_TMP"
  mkdir -p "$BUILD_TMP"
  TMPDIR="$BUILD_TMP" interruptible "$@" || rc=$?
  rm -rf "$BUILD_TMP"
  BUILD_TMP=""
  return $rc
}
build_and_show_steps() {
  local -
  set -o pipefail
  NINJA_STATUS="[%p %f/%t] " ${TEST_WRAP:-} cmake --build "$1" -j "$JOBS" ${BUILD_TARGET:+--target $BUILD_TARGET} 2>&1 |
    tee -a "$1.log" | show_steps
}

# The bracketed lines of a build's output: Ninja's step lines and the demo
# data generator's progress. A step that has the terminal to itself (the
# generator, so that its progress shows as it runs) is announced by Ninja
# when it starts, with the count of the steps finished before it, and not
# again when it ends: it is shown with the number it ends as, so that no
# number shows twice and none is left out. (Ninja keeps only the last of the
# lines of other steps that end while such a step runs.) The check of the
# build files' globs, which opens every run of Ninja, is left to the log.
# Written in the shell, whose read takes one line at a time from a pipe:
# awk may read a pipe in blocks (Debian's mawk does), holding back the lines
# it has already been given.
show_steps() {
  local line finished count rest total=0 last=0
  local step='^\[ *[0-9]+% ([0-9]+)/([0-9]+)\] (.*)$'
  while IFS= read -r line || [ -n "$line" ]; do
    if [[ $line =~ $step ]]; then
      finished=$((10#${BASH_REMATCH[1]}))
      count=$((10#${BASH_REMATCH[2]}))
      rest="${BASH_REMATCH[3]}"
      [ "$rest" = "Re-checking globbed directories..." ] && continue
      # A count that changes or goes back is a new run of Ninja (another
      # stage, or the build after CMake re-ran).
      if ((count != total || finished < last)); then total=$count; last=0; fi
      if ((finished == last && total > 0)); then
        finished=$((last + 1))
        printf -v line '[%3d%% %d/%d] %s' $((100 * finished / total)) "$finished" "$total" "$rest"
      fi
      last=$finished
    fi
    [[ $line == "["* ]] && printf '%s\n' "$line"
  done
  return 0
}

# The result lines of a ctest run ("  12/345 Test  #67: Name ...   Passed"),
# each as ctest prints it.
show_results() {
  grep --line-buffered -E '^ *[0-9]+/[0-9]+ Test +#' || true
}

# Starts an Xvfb of our own and exports DISPLAY: on the first display
# number from XVFB_FIRST to XVFB_LAST that it gets. Xvfb itself makes sure
# one server only gets a number (it refuses one that a live server holds
# and takes over the socket file that a server killed before its clean-up
# left: the files are no sign of a server), and reports the number on a
# descriptor when it is ready; the server found there must be the one we
# started (it holds the socket). A number that a live server holds is not
# tried. The server runs as a job with a guard (see start_job), so that it
# ends, removing its socket, also when this shell is killed. The file it
# reports on is XVFB_REPORT while it waits (for a clean-up after an
# interruption). Says so when no number could be had.
XVFB_FIRST="${XVFB_FIRST:-90}"
XVFB_LAST="${XVFB_LAST:-140}"
XVFB_PID=""
XVFB_REPORT=""
start_xvfb() {
  local n
  for n in $(seq "$XVFB_FIRST" "$XVFB_LAST"); do
    display_held "$n" && continue
    try_xvfb "$n" && return 0
  done
  echo "could not start Xvfb: no display from :$XVFB_FIRST to :$XVFB_LAST could be had (held by other servers, or Xvfb failed on each)" >&2
  return 1
}
# try_xvfb N: an Xvfb on display N, waited for until it reports (a loaded
# machine may take long to start it; only a hang ends the wait).
try_xvfb() {
  local n="$1" reported tenths=1200
  XVFB_REPORT="$(mktemp)"
  start_job exec_guarded Xvfb ":$n" -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$XVFB_REPORT" >/dev/null 2>&1
  XVFB_PID=$!
  while [ ! -s "$XVFB_REPORT" ] && kill -0 "$XVFB_PID" 2>/dev/null && [ $((tenths -= 1)) -gt 0 ]; do
    sleep 0.1
  done
  reported="$(head -n 1 "$XVFB_REPORT")"
  if [ "$reported" = "$n" ] && xvfb_serves "$XVFB_PID" "$n"; then
    rm -f "$XVFB_REPORT"
    XVFB_REPORT=""
    export DISPLAY=":$n"
    return 0
  fi
  stop_xvfb
  return 1
}
# display_held N: a live server listens on display N: it holds the socket
# in the abstract namespace, which ends with it.
display_held() {
  grep -q " @/tmp/.X11-unix/X$1\$" /proc/net/unix
}
# xvfb_serves PID N: the process holds a listening socket of display N.
xvfb_serves() {
  local inode
  for inode in $(awk -v s="/tmp/.X11-unix/X$2" '$8 == s || $8 == "@" s { print $7 }' /proc/net/unix); do
    ls -l "/proc/$1/fd" 2>/dev/null | grep -q "socket:\[$inode\]" && return 0
  done
  return 1
}
# stop_xvfb: ends the server and its guard (its group).
stop_xvfb() {
  if [ -n "$XVFB_PID" ]; then
    kill -- "-$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
  fi
  XVFB_PID=""
  if [ -n "$XVFB_REPORT" ]; then rm -f "$XVFB_REPORT"; fi
  XVFB_REPORT=""
}

# stop_jobs: ends every job of this shell at once, for a run that is
# interrupted. A job that leads a process group of its own (a phase) ends
# with its whole group, whatever it started meanwhile; any other job ends
# alone. Each is sent SIGTERM, and what still lives after a few seconds
# SIGKILL. A script that runs in a phase of another (fuzz.sh in test.sh)
# ends its own phases so, when the outer stop sends it SIGTERM with the
# rest of that phase: it gives them less time than the outer script gives
# it, so that its clean-up ends before the outer SIGKILL.
stop_jobs() {
  local pid pgid groups="" singles="" grace=50
  [ -n "${QUARN_IN_PHASE:-}" ] && grace=20
  while read -r pid pgid; do
    if [ "$pid" = "$pgid" ]; then groups+=" $pgid"; else singles+=" $pid"; fi
  done <<<"$(own_jobs)"
  signal_jobs TERM "$groups" "$singles"
  await_jobs $grace "$groups" "$singles" && return 0
  signal_jobs KILL "$groups" "$singles"
  await_jobs 20 "$groups" "$singles" || true
}
# The children of this shell, "pid pgid" each, but the subshell that lists
# them (run it in $(...)).
own_jobs() {
  local lister=$BASHPID  # read here: each part of a pipeline has its own
  ps -o pid=,pgid= --ppid $$ 2>/dev/null | awk -v lister="$lister" '$1 != lister' || true
}
# signal_jobs SIGNAL GROUPS PIDS: the groups whole, the processes alone.
signal_jobs() {
  local id
  for id in $2; do kill -"$1" -- "-$id" 2>/dev/null || true; done
  for id in $3; do kill -"$1" "$id" 2>/dev/null || true; done
}
# await_jobs TENTHS GROUPS PIDS: waits up to TENTHS tenths of a second until
# nothing of them lives (zombies do not count); false when something still
# does.
await_jobs() {
  local tenths="$1"
  while [ -n "$(live_processes "$2" "$3")" ]; do
    tenths=$((tenths - 1))
    [ $tenths -gt 0 ] || return 1
    sleep 0.1
  done
}
live_processes() {
  ps -e -o pid=,pgid=,stat= 2>/dev/null | awk -v groups=" $1 " -v pids=" $2 " '
    $3 !~ /^Z/ && (index(groups, " " $2 " ") || index(pids, " " $1 " ")) { print $1 }' || true
}

# on_interrupt COMMAND: runs COMMAND (an interrupted run's clean-up) on
# SIGINT, SIGTERM or SIGHUP, removes the temporary folder of a build that
# was running (build_phase), then ends with 130. A second signal, such as
# the one an outer script sends the whole group while it cleans up as well,
# does not cut the clean-up short. What the clean-up says (say_interrupted)
# goes to where this shell's output went when on_interrupt was called, even
# when the signal comes while a phase's output goes to a log.
on_interrupt() {
  exec {INTERRUPT_OUTPUT}>&1
  trap "trap '' INT TERM HUP; $1; remove_build_tmp; exit 130" INT TERM HUP
}
remove_build_tmp() {
  if [ -n "$BUILD_TMP" ]; then rm -rf "$BUILD_TMP"; fi
}
say_interrupted() {
  printf '%s\n' "$@" >&"$INTERRUPT_OUTPUT" 2>/dev/null || true
}
