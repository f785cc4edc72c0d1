#include "testsupport/testsupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

extern char** environ;

namespace qt {

std::string TempBase() {
  const char* t = std::getenv("TMPDIR");
  return t && *t ? t : "/tmp";
}

SpawnSpec OneTestOfThisProgram(const std::string& test) {
  SpawnSpec spec;
  spec.argv = {"/proc/self/exe", "--gtest_filter=" + test, "--gtest_also_run_disabled_tests", "--gtest_repeat=1"};
  spec.unsetEnv = {"GTEST_OUTPUT", "GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE"};
  return spec;
}

SpawnSpec OneTestOfThisProgram(const std::string& test, const TempDir& outputs) {
  SpawnSpec spec = OneTestOfThisProgram(test);
  spec.stdoutPath = outputs / "out.txt";
  spec.stderrPath = outputs / "err.txt";
  return spec;
}

namespace {

// --- what the running test has done so far, so that a re-executed child can
// replay it ---------------------------------------------------------------

struct TestTrack {
  std::mutex lock;
  unsigned test = 0;                 // bumped when a test starts
  int calls = 0;                     // RunInChild calls of the running test
  std::vector<ChildResult> results;  // what they gave back
  std::vector<std::string> dirs;     // its TempDirs in order, empty once removed
};
TestTrack track;

class TestStartListener : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override {
    std::lock_guard<std::mutex> guard(track.lock);
    ++track.test;
    track.calls = 0;
    track.results.clear();
    track.dirs.clear();
  }
};

// In a re-executed child: the call to run, and what the parent had seen up
// to it.
constexpr char kPlanVariable[] = "QT_RUN_IN_CHILD_PLAN";
struct ChildPlan {
  bool active = false;
  bool reached = false;
  int call = 0;
  int timeoutSeconds = kHangSeconds;
  std::string test, outPath, errPath;
  std::vector<ChildResult> earlier;
  std::vector<std::string> dirs;
};
ChildPlan plan;

bool BeforeThePlannedCall() { return plan.active && !plan.reached; }

// The plan travels as a file of fields, each its length in decimal, a line
// break and its bytes.
void Put(std::string& to, const std::string& field) {
  to += std::to_string(field.size());
  to += '\n';
  to += field;
}

class Fields {
 public:
  explicit Fields(const std::string& text) : text_(text) {}
  bool Next(std::string& field) {
    const size_t end = text_.find('\n', pos_);
    if (end == std::string::npos) return false;
    const unsigned long long size = std::strtoull(text_.c_str() + pos_, nullptr, 10);
    if (size > text_.size() - end - 1) return false;
    field.assign(text_, end + 1, size);
    pos_ = end + 1 + size;
    return true;
  }
  bool Next(int& number) {
    std::string field;
    if (!Next(field)) return false;
    number = std::atoi(field.c_str());
    return true;
  }

 private:
  const std::string& text_;
  size_t pos_ = 0;
};

std::string PlanText(int call, int timeoutSeconds, const std::string& test, const std::string& outPath,
                     const std::string& errPath) {
  std::string text;
  for (const std::string& field : {std::to_string(call), std::to_string(timeoutSeconds), test, outPath, errPath})
    Put(text, field);
  Put(text, std::to_string(track.results.size()));
  for (const ChildResult& r : track.results) {
    Put(text, std::to_string(r.exitCode));
    Put(text, r.out);
    Put(text, r.err);
  }
  Put(text, std::to_string(track.dirs.size()));
  for (const std::string& dir : track.dirs) Put(text, dir);
  return text;
}

bool ParsePlan(const std::string& text, ChildPlan& p) {
  Fields f(text);
  int results = 0, dirs = 0;
  if (!f.Next(p.call) || !f.Next(p.timeoutSeconds) || !f.Next(p.test) || !f.Next(p.outPath) || !f.Next(p.errPath) ||
      !f.Next(results))
    return false;
  for (int i = 0; i < results; ++i) {
    ChildResult r;
    if (!f.Next(r.exitCode) || !f.Next(r.out) || !f.Next(r.err)) return false;
    p.earlier.push_back(std::move(r));
  }
  if (!f.Next(dirs)) return false;
  for (int i = 0; i < dirs; ++i) {
    std::string dir;
    if (!f.Next(dir)) return false;
    p.dirs.push_back(std::move(dir));
  }
  return true;
}

// A descriptor that replaces 1 or 2; only system calls, so a forked child
// may use it.
bool Redirect(const char* path, int target, int extraFlags) {
  const int fd = open(path, O_WRONLY | O_CREAT | extraFlags, 0600);
  if (fd < 0) return false;
  if (fd != target) {
    dup2(fd, target);
    close(fd);
  }
  return true;
}

// At exit of a re-executed child that did not come to its call.
void ReportMissedCall() {
  if (!BeforeThePlannedCall()) return;
  std::fflush(nullptr);
  const int fd = open(plan.errPath.c_str(), O_WRONLY | O_APPEND);
  if (fd >= 0) {
    dprintf(fd, "RunInChild: the re-executed test %s ended before its call number %d\n", plan.test.c_str(),
            plan.call + 1);
    close(fd);
  }
  _exit(kChildMissedItsCall);
}

void LoadPlan() {
  const char* path = std::getenv(kPlanVariable);
  if (!path) return;
  if (!ParsePlan(ReadFile(path), plan)) {
    std::fprintf(stderr, "RunInChild: unreadable plan %s\n", path);
    _exit(kChildMissedItsCall);
  }
  plan.active = true;
  std::atexit(ReportMissedCall);
  // The way to the call is timed as the body is.
  alarm(static_cast<unsigned>(plan.timeoutSeconds));
}

[[maybe_unused]] const bool initialised = [] {
  // Google Test owns its listeners.
  testing::UnitTest::GetInstance()->listeners().Append(new TestStartListener);
  LoadPlan();
  return true;
}();

[[noreturn]] void RunBody(const std::function<void()>& body, int timeoutSeconds) {
  alarm(static_cast<unsigned>(timeoutSeconds));
  body();
  std::fflush(nullptr);
  _exit(0);
}

[[noreturn]] void RunThePlannedCall(const std::function<void()>& body) {
  plan.reached = true;
  std::fflush(nullptr);  // what the test wrote on its way belongs to no capture
  Redirect(plan.outPath.c_str(), 1, O_TRUNC);
  Redirect(plan.errPath.c_str(), 2, O_TRUNC);
  unsetenv(kPlanVariable);
  RunBody(body, plan.timeoutSeconds);
}

int ThreadCount() {
  std::error_code ec;
  int n = 0;
  for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec)) ++n;
  return n;
}

bool MustReexecute() { return std::getenv(kForceReexecVariable) != nullptr || ThreadCount() != 1; }

std::string RunningTestName() {
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  return info ? std::string(info->test_suite_name()) + "." + info->name() : std::string();
}

pid_t Reexecute(const std::string& test, int call, int timeoutSeconds, const std::string& outPath,
                const std::string& errPath, std::string& planPath) {
  planPath = TempBase() + "/qt-plan-XXXXXX";
  const int planFd = mkstemp(planPath.data());
  if (planFd < 0) return -1;
  close(planFd);
  if (!WriteFile(planPath, PlanText(call, timeoutSeconds, test, outPath, errPath))) return -1;
  SpawnSpec spec = OneTestOfThisProgram(test);
  spec.setEnv = {{kPlanVariable, planPath}};
  // Until the call, Google Test's own report goes where a failure of the
  // child is looked for.
  spec.stdoutPath = spec.stderrPath = errPath;
  return Spawn(spec);
}

int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// --- Spawn ----------------------------------------------------------------

std::string FindProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return name;
}

std::vector<std::string> EnvironmentFor(const SpawnSpec& spec) {
  auto overridden = [&](const std::string& entry) {
    const std::string name = entry.substr(0, entry.find('='));
    for (const auto& unset : spec.unsetEnv)
      if (unset == name) return true;
    for (const auto& set : spec.setEnv)
      if (set.first == name) return true;
    return false;
  };
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (!overridden(*e)) env.emplace_back(*e);
  for (const auto& set : spec.setEnv) env.push_back(set.first + "=" + set.second);
  return env;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (auto& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

constexpr int kPassedFd = 3;

// The forked child: system calls only, then exec.
[[noreturn]] void ExecSpawned(pid_t parent, const SpawnSpec& spec, const std::string& program, char** argv,
                              char** envp) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (!spec.detached) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);  // the parent is gone already
  }
  if (spec.passFd == kPassedFd)
    fcntl(kPassedFd, F_SETFD, 0);
  else if (spec.passFd >= 0)
    dup2(spec.passFd, kPassedFd);
  // Append: two descriptors on one file must not write over each other.
  if (!spec.stdoutPath.empty() && !Redirect(spec.stdoutPath.c_str(), 1, O_TRUNC | O_APPEND)) _exit(126);
  if (!spec.stderrPath.empty()) {
    if (spec.stderrPath == spec.stdoutPath)
      dup2(1, 2);
    else if (!Redirect(spec.stderrPath.c_str(), 2, O_TRUNC | O_APPEND))
      _exit(126);
  }
  execve(program.c_str(), argv, envp);
  _exit(127);
}

// The program from a child that hands its id over a pipe and ends at once:
// the program's parent is then the system's reaper, not this process.
pid_t SpawnDetached(const SpawnSpec& spec, const std::string& program, char** argv, char** envp) {
  int handOver[2];
  if (pipe2(handOver, O_CLOEXEC) != 0) return -1;
  const pid_t between = fork();
  if (between == 0) {
    const pid_t pid = fork();
    if (pid == 0) ExecSpawned(0, spec, program, argv, envp);
    [[maybe_unused]] const ssize_t n = write(handOver[1], &pid, sizeof pid);
    _exit(0);
  }
  close(handOver[1]);
  pid_t pid = -1;
  if (between > 0) {
    ssize_t n = 0;
    while ((n = read(handOver[0], &pid, sizeof pid)) < 0 && errno == EINTR) {
    }
    if (n != static_cast<ssize_t>(sizeof pid)) pid = -1;
    while (waitpid(between, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  close(handOver[0]);
  return pid;
}

// --- the watchdog -----------------------------------------------------------

std::array<std::atomic<pid_t>, 8> watched{};
constexpr char kHangMessage[] = "watchdog: the test hangs, aborting\n";

int WatchdogSignal() { return SIGRTMIN + 4; }

void OnWatchdogTimer(int) {
  for (auto& slot : watched) {
    const pid_t pid = slot.load();
    if (pid > 0) kill(pid, SIGKILL);
  }
  [[maybe_unused]] const ssize_t n = write(2, kHangMessage, sizeof kHangMessage - 1);
  std::abort();
}

// --- the X server -----------------------------------------------------------

// The numbers tried: a hundred from the first one asked for.
constexpr int kDisplaysTried = 100;
// Only ends the wait for a server that never reports: one started beside a
// loaded machine's tests may take seconds.
constexpr int kXvfbReportMs = kWaitSeconds * 1000;

// size bytes from fd, up to the time limit of a reply.
bool ReadExactly(int fd, unsigned char* into, size_t size) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kXvfbReportMs);
  size_t got = 0;
  while (got < size && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    const ssize_t n = read(fd, into + got, size - got);
    if (n == 0 || (n < 0 && errno != EINTR)) return false;
    if (n > 0) got += static_cast<size_t>(n);
  }
  return got == size;
}

// The line a program writes to fd, up to the time limit; empty on EOF.
std::string ReadLine(int fd, int timeoutMs) {
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char c = 0;
    const ssize_t n = read(fd, &c, 1);
    if (n == 0) return {};
    if (n < 0) {
      if (errno == EINTR) continue;
      return {};
    }
    if (c == '\n') return line;
    line += c;
  }
  return {};
}

// The name of display's socket, and whether a server listens on it: the
// socket in the abstract namespace, which only a live server holds.
std::string SocketName(int number) { return "/tmp/.X11-unix/X" + std::to_string(number); }
bool HeldByALiveServer(int number) {
  return Contains(ReadFile("/proc/net/unix"), " @" + SocketName(number) + "\n");
}

// Whether the process holds a listening socket of the display: proof that
// the server a client reaches there is that process.
bool ServesDisplay(pid_t pid, int number) {
  const std::string suffix = SocketName(number);
  std::vector<std::string> inodes;
  std::istringstream table(ReadFile("/proc/net/unix"));
  for (std::string line; std::getline(table, line);) {
    std::istringstream fields(line);
    std::string num, refs, protocol, flags, type, state, inode, path;
    if (!(fields >> num >> refs >> protocol >> flags >> type >> state >> inode >> path)) continue;
    if (path == suffix || path == "@" + suffix) inodes.push_back("socket:[" + inode + "]");
  }
  std::error_code ec;
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  for (std::filesystem::directory_iterator it(fds, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code linkError;
    const std::string target = std::filesystem::read_symlink(it->path(), linkError).string();
    for (const auto& inode : inodes)
      if (target == inode) return true;
  }
  return false;
}

// A connection to the display that the server counts as a client: the
// connection set-up (no authorisation, as Xvfb started so asks none) and its
// reply read whole. -1 when the server refuses it or does not answer.
int ConnectAsClient(int number) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", SocketName(number).c_str());
  // Byte order 'l' (least significant first), protocol 11.0, no
  // authorisation name or data.
  const unsigned char setup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  unsigned char head[8] = {};
  constexpr unsigned char kSuccess = 1;
  const bool accepted = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                        write(fd, setup, sizeof setup) == static_cast<ssize_t>(sizeof setup) &&
                        ReadExactly(fd, head, sizeof head) && head[0] == kSuccess;
  // What follows: a length in 4-byte units.
  std::vector<unsigned char> rest(4u * (head[6] | head[7] << 8));
  if (!accepted || !ReadExactly(fd, rest.data(), rest.size())) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

pid_t Spawn(const SpawnSpec& spec) {
  if (spec.argv.empty()) return -1;
  const std::string program = FindProgram(spec.argv[0]);
  std::vector<std::string> args = spec.argv;
  std::vector<std::string> env = EnvironmentFor(spec);
  std::vector<char*> argv = Pointers(args), envp = Pointers(env);
  const pid_t parent = getpid();
  if (spec.detached) return SpawnDetached(spec, program, argv.data(), envp.data());
  const pid_t pid = fork();
  if (pid == 0) ExecSpawned(parent, spec, program, argv.data(), envp.data());
  return pid;
}

ChildResult RunInChild(const std::function<void()>& body, int timeoutSeconds) {
  int call = 0;
  {
    std::lock_guard<std::mutex> guard(track.lock);
    call = track.calls++;
  }
  if (BeforeThePlannedCall()) {
    if (call == plan.call) RunThePlannedCall(body);
    return call < static_cast<int>(plan.earlier.size()) ? plan.earlier[static_cast<size_t>(call)] : ChildResult{};
  }
  ChildResult result;
  std::string outName = TempBase() + "/qt-out-XXXXXX";
  std::string errName = TempBase() + "/qt-err-XXXXXX";
  std::string planName;
  const int outFd = mkstemp(outName.data());
  const int errFd = mkstemp(errName.data());
  std::fflush(nullptr);
  const std::string test = RunningTestName();
  pid_t pid = -1;
  if (!test.empty() && MustReexecute()) {
    std::lock_guard<std::mutex> guard(track.lock);
    pid = Reexecute(test, call, timeoutSeconds, outName, errName, planName);
  } else {
    pid = fork();
    if (pid == 0) {
      dup2(outFd, 1);
      dup2(errFd, 2);
      RunBody(body, timeoutSeconds);
    }
  }
  int status = 0;
  if (pid > 0) {
    KillWhenTheWatchdogFires(pid);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ForgetWhenTheWatchdogFires(pid);
    result.exitCode = ExitCodeOf(status);
  }
  close(outFd);
  close(errFd);
  result.out = ReadFile(outName);
  result.err = ReadFile(errName);
  unlink(outName.c_str());
  unlink(errName.c_str());
  if (!planName.empty()) unlink(planName.c_str());
  std::lock_guard<std::mutex> guard(track.lock);
  track.results.push_back(result);
  return result;
}

void ExpectPassesInChild(const std::function<void()>& body) {
  ChildResult r = RunInChild([&] {
    body();
    std::fflush(nullptr);
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  });
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

TempDir::TempDir() {
  std::lock_guard<std::mutex> guard(track.lock);
  slot_ = static_cast<int>(track.dirs.size());
  test_ = track.test;
  const size_t slot = static_cast<size_t>(slot_);
  if (BeforeThePlannedCall() && slot < plan.dirs.size() && !plan.dirs[slot].empty()) {
    path_ = plan.dirs[slot];
    borrowed_ = true;
  } else {
    std::string tmpl = TempBase() + "/qt-dir-XXXXXX";
    if (mkdtemp(tmpl.data())) path_ = tmpl;
  }
  track.dirs.push_back(path_);
}

TempDir::~TempDir() {
  {
    std::lock_guard<std::mutex> guard(track.lock);
    if (test_ == track.test && static_cast<size_t>(slot_) < track.dirs.size())
      track.dirs[static_cast<size_t>(slot_)].clear();
  }
  std::error_code ec;
  if (!path_.empty() && !borrowed_) std::filesystem::remove_all(path_, ec);
}

ChangeDir::ChangeDir(const std::string& path) {
  old_ = std::filesystem::current_path().string();
  std::filesystem::current_path(path);
}

ChangeDir::~ChangeDir() {
  std::error_code ec;
  std::filesystem::current_path(old_, ec);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool WriteFile(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << contents;
  return static_cast<bool>(out);
}

bool FileExists(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0;
}

size_t OpenDescriptors() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

void KillWhenTheWatchdogFires(pid_t pid) {
  for (auto& slot : watched) {
    pid_t empty = 0;
    if (slot.compare_exchange_strong(empty, pid)) return;
  }
}

void ForgetWhenTheWatchdogFires(pid_t pid) {
  for (auto& slot : watched) {
    pid_t expected = pid;
    slot.compare_exchange_strong(expected, 0);
  }
}

struct Watchdog::Impl {
  timer_t timer{};
  bool armed = false;
};

Watchdog::Watchdog(int seconds) : impl_(std::make_unique<Impl>()) {
  struct sigaction action{};
  action.sa_handler = OnWatchdogTimer;
  sigemptyset(&action.sa_mask);
  sigaction(WatchdogSignal(), &action, nullptr);
  sigevent event{};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = WatchdogSignal();
  if (timer_create(CLOCK_MONOTONIC, &event, &impl_->timer) != 0) {
    std::fprintf(stderr, "watchdog: no timer: %s\n", std::strerror(errno));
    return;
  }
  itimerspec when{};
  when.it_value.tv_sec = seconds;
  timer_settime(impl_->timer, 0, &when, nullptr);
  impl_->armed = true;
}

Watchdog::~Watchdog() {
  if (impl_->armed) timer_delete(impl_->timer);
}

OwnXServer::OwnXServer(int firstDisplay) {
  if (const char* d = std::getenv("DISPLAY")) previous_ = d;
  if (BeforeThePlannedCall()) {
    // The parent's server, which DISPLAY names.
    borrowed_ = !previous_.empty();
    return;
  }
  for (int n = firstDisplay; n < firstDisplay + kDisplaysTried && !running(); ++n) Start(n);
}

OwnXServer::~OwnXServer() {
  Stop();
  if (!previous_.empty()) setenv("DISPLAY", previous_.c_str(), 1);
}

// Xvfb itself makes sure that one server only gets the number: it refuses a
// number that a live server holds and takes over the socket file that a
// server killed before its clean-up left, which must not use the number up
// (the files are no sign of a server). It tells on the descriptor when it
// is ready; the server found there must be ours.
bool OwnXServer::Start(int number) {
  const std::string name = std::to_string(number);
  if (HeldByALiveServer(number)) return false;  // spares a start that Xvfb would refuse
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return false;
  SpawnSpec spec;
  // -terminate: the server ends, removing its socket, when its last client
  // leaves. The test's own connection is a client for as long as the test
  // lives, so that the server neither ends nor resets meanwhile (a reset
  // would refuse a client connecting then, and a test's short-lived xdotool
  // calls come and go); when that connection closes, however the test
  // ended, the server ends once the test's programs are gone too.
  spec.argv = {"Xvfb",     ":" + name, "-displayfd", std::to_string(kPassedFd), "-screen", "0", "1920x1080x24",
               "-nolisten", "tcp",      "-terminate"};
  spec.stdoutPath = spec.stderrPath = "/dev/null";
  spec.passFd = report[1];
  spec.detached = true;
  pid_ = Spawn(spec);
  close(report[1]);
  if (pid_ > 0) pidFd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  const std::string reported = pidFd_ >= 0 ? ReadLine(report[0], kXvfbReportMs) : std::string();
  close(report[0]);
  if (pidFd_ >= 0 && reported == name && ServesDisplay(pid_, number)) keepAlive_ = ConnectAsClient(number);
  if (keepAlive_ >= 0) {
    setenv("DISPLAY", (":" + name).c_str(), 1);
    return true;
  }
  Stop();
  return false;
}

// SIGTERM: the server removes its socket as it ends. It is no child of
// ours: its end shows on its process descriptor.
void OwnXServer::Stop() {
  if (pidFd_ >= 0) {
    syscall(SYS_pidfd_send_signal, pidFd_, SIGTERM, nullptr, 0);
    pollfd ended{pidFd_, POLLIN, 0};
    while (poll(&ended, 1, -1) < 0 && errno == EINTR) {
    }
    close(pidFd_);
  }
  if (keepAlive_ >= 0) close(keepAlive_);
  pidFd_ = keepAlive_ = -1;
  pid_ = 0;
}

Args::Args(std::initializer_list<std::string> args) : store_(args) {
  for (auto& s : store_) ptrs_.push_back(s.data());
  ptrs_.push_back(nullptr);
}

}  // namespace qt
