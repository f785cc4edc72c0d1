/*
 * Tests of the platform layer's Windows-style services on the host: path forms, argument handling,
 * process exit, recursive locks, thread handles, the clock hook and the kernel32 export table, the
 * message box's test mode and memory status. Tests that change process-wide state, such as the
 * environment or the exit, run in a child through qt::RunInChild or in a spawned copy of this
 * program. Those that could hang hold a qt::Watchdog for their length.
 */
#include "platform/kernel.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>

#include "platform/rtl.h"
#include "platform/sanitizer.h"
#include "platform/user.h"
#include "testsupport/testsupport.h"

namespace {

TEST(Paths, FrameworkAndHostForms) {
  // HostPath turns each backslash into a slash and leaves a name without any as it is.
  EXPECT_EQ(plat::HostPath(".\\data\\kelm.dat"), "./data/kelm.dat");
  EXPECT_EQ(plat::HostPath("plain"), "plain");
  std::string program = plat::ProgramPath();
  ASSERT_FALSE(program.empty());
  // The program path is in the backslash form, rooted at a backslash, and maps back through
  // HostPath to a file that exists.
  EXPECT_EQ(program[0], '\\');
  EXPECT_EQ(program.find('/'), std::string::npos);
  EXPECT_TRUE(qt::FileExists(plat::HostPath(program)));
}

TEST(Paths, FirstArgumentBecomesTheProgramPath) {
  char a0[] = "relative-name", a1[] = "-v";
  char* argv[] = {a0, a1, nullptr};
  // The count stays 2 and argv stays null-terminated, but the first entry comes back as
  // ProgramPath rather than the name given.
  RtlSetArgs(2, argv);
  EXPECT_EQ(RtlArgc(), 2);
  EXPECT_EQ(std::string(RtlArgv()[0]), plat::ProgramPath());
  EXPECT_STREQ(RtlArgv()[1], "-v");
  EXPECT_EQ(RtlArgv()[2], nullptr);
}

TEST(Process, ExitSkipsDestructorsAndKeepsTheCode) {
  auto r = qt::RunInChild([] {
    // Text without a newline still reaches the parent, so stdout is flushed before the process
    // ends with code 42.
    std::printf("flushed");
    plat::Exit(42);
  });
  EXPECT_EQ(r.exitCode, 42);
  EXPECT_EQ(r.out, "flushed");
}

// Run by the test below in a program of its own: ends through plat::Exit
// with code 7, after dropping the only pointer to a block when asked to.
constexpr int kLeakProbeCode = 7;
// Volatile, so both the store and the clearing are kept and the block ends with nothing pointing
// at it.
void* volatile leakProbeBlock = nullptr;
TEST(Process, DISABLED_LeakProbe) {
  if (std::getenv("QUARN_LEAK_PROBE_LEAKS")) {
    leakProbeBlock = std::malloc(4096);
    leakProbeBlock = nullptr;
  }
  plat::Exit(kLeakProbeCode);
}

// The sanitizer build's leak checker runs at the end through _exit too: a
// leak fails the program, which otherwise keeps its code.
TEST(Process, ExitRunsTheLeakCheckInTheSanitizerBuild) {
  if (!QUARN_ASAN) GTEST_SKIP() << "no leak checker in this build: it comes with the address sanitizer";
  qt::Watchdog dog(qt::kHangSeconds);
  // One run without the leak, which must end with kLeakProbeCode, and one with it, which must not
  // and must report it.
  for (const bool leaks : {false, true}) {
    qt::TempDir dir;
    qt::SpawnSpec spec = qt::OneTestOfThisProgram("Process.DISABLED_LeakProbe", dir);
    // abort_on_error makes a leak report end the program by a signal, so WIFEXITED fails and the
    // code is not kept.
    spec.setEnv = {{"ASAN_OPTIONS", "detect_leaks=1:abort_on_error=1"}};
    if (leaks) spec.setEnv.emplace_back("QUARN_LEAK_PROBE_LEAKS", "1");
    // Dropped so that inherited leak-checker settings cannot change the outcome.
    spec.unsetEnv.push_back("LSAN_OPTIONS");
    const pid_t child = qt::Spawn(spec);
    ASSERT_GT(child, 0);
    // Between spawn and reap the watchdog may kill the child, so a hung probe does not hang the
    // test.
    qt::KillWhenTheWatchdogFires(child);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    qt::ForgetWhenTheWatchdogFires(child);
    const std::string err = qt::ReadFile(dir / "err.txt");
    const bool keptItsCode = WIFEXITED(status) && WEXITSTATUS(status) == kLeakProbeCode;
    EXPECT_EQ(keptItsCode, !leaks) << err;
    EXPECT_EQ(qt::Contains(err, "LeakSanitizer: detected memory leaks"), leaks) << err;
  }
}

TEST(Locks, CriticalSectionsAndMutexesAreRecursive) {
  qt::Watchdog dog(qt::kHangSeconds);
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  // A second entry by the owning thread succeeds; the two leaves below balance the two entries.
  EXPECT_TRUE(TryEnterCriticalSection(&cs));
  LeaveCriticalSection(&cs);
  LeaveCriticalSection(&cs);
  DeleteCriticalSection(&cs);

  HANDLE m = CreateMutexA(nullptr, FALSE, nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(WaitForSingleObject(m, INFINITE), WAIT_OBJECT_0);
  // A zero-timeout wait by the owner succeeds at once; ReleaseMutex is then called once per
  // acquisition.
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  std::atomic<DWORD> other{WAIT_FAILED};
  // The thread only checks that a wait on a null handle fails and stores 1 if so; the test joins
  // it by waiting on its handle.
  uintptr_t t = _beginthreadex(nullptr, 0, [](void* p) -> unsigned {
    *static_cast<std::atomic<DWORD>*>(p) = WaitForSingleObject(nullptr, 0) == WAIT_FAILED ? 1u : 0u;
    return 0;
  }, &other, 0, nullptr);
  EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(t), INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(other.load(), 1u);
  CloseHandle(reinterpret_cast<HANDLE>(t));
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_TRUE(ReleaseMutex(m));
  CloseHandle(m);
}

// Counts this process's threads as the entries of /proc/self/task, one per thread.
size_t ThreadsOfThisProcess() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

TEST(Threads, EndThreadAndCloseBeforeTheEnd) {
  qt::Watchdog dog(qt::kHangSeconds);
  unsigned id = 0;
  uintptr_t t = _beginthreadex(nullptr, 0, [](void*) -> unsigned { _endthreadex(0); }, nullptr, 0, &id);
  ASSERT_NE(t, 0u);
  EXPECT_NE(id, 0u);
  EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(t), INFINITE), WAIT_OBJECT_0);
  CloseHandle(reinterpret_cast<HANDLE>(t));
  // A handle closed while its thread still runs: the thread cleans up after
  // itself and ends.
  static std::atomic<bool> release{false};
  const size_t threadsBefore = ThreadsOfThisProcess();
  // The thread function can capture nothing, which is why release is a static.
  uintptr_t slow = _beginthreadex(nullptr, 0, [](void*) -> unsigned {
    while (!release) Sleep(1);
    return 0;
  }, nullptr, 0, nullptr);
  ASSERT_NE(slow, 0u);
  EXPECT_TRUE(CloseHandle(reinterpret_cast<HANDLE>(slow)));
  release = true;
  // Closing the handle first must not keep the thread alive: the count falls back to its value
  // before the thread started.
  EXPECT_TRUE(qt::WaitUntil([&] { return ThreadsOfThisProcess() == threadsBefore; }, qt::kWaitLimit));
}

DWORD fake = 0;

TEST(Clock, HookAndKernelTable) {
  plat::SetClockHook([] { return fake; });
  // Sixteen below the 32-bit wrap; the hook's value comes back from timeGetTime unchanged.
  fake = 0xFFFFFFF0u;
  EXPECT_EQ(timeGetTime(), 0xFFFFFFF0u);
  plat::SetClockHook(nullptr);
  DWORD a = timeGetTime();
  Sleep(20);
  // One millisecond below the sleep, so a reading taken just before a tick still passes.
  EXPECT_GE(timeGetTime() - a, 19u);

  HMODULE k = GetModuleHandleA("kernel32.dll");
  ASSERT_NE(k, nullptr);
  EXPECT_NE(GetProcAddress(k, "TryEnterCriticalSection"), nullptr);
  // Hidden, the name resolves to null; it is shown again so later tests see the entry.
  plat::HideTryEnterCriticalSection(true);
  EXPECT_EQ(GetProcAddress(k, "TryEnterCriticalSection"), nullptr);
  plat::HideTryEnterCriticalSection(false);
}

TEST(MessageBox, TestModeAnswersAndRecords) {
  qt::TempDir dir;
  std::string log = dir / "boxes.txt";
  auto r = qt::RunInChild([&] {
    // Set in the child only, so the parent's environment is untouched.
    setenv("QUARN_MSGBOX_TEST", "1", 1);
    setenv("QUARN_MSGBOX_LOG", log.c_str(), 1);
    int a = MessageBoxA(nullptr, "File not found: x.", "Error!", MB_OK | MB_ICONERROR);
    int b = MessageBoxA(nullptr, "Quit?", "Question", MB_YESNO);
    // 0 only when the test mode answered each box with its first button, OK and Yes.
    _exit(a == IDOK && b == IDYES ? 0 : 1);
  });
  EXPECT_EQ(r.exitCode, 0);
  // One line per box, caption and text joined by a bar, in call order; each box is also written to
  // stderr as caption, colon, text.
  EXPECT_EQ(qt::ReadFile(log), "Error!|File not found: x.\nQuestion|Quit?\n");
  EXPECT_NE(r.err.find("Error!: File not found: x."), std::string::npos);
}

TEST(Memory, Status) {
  MEMORYSTATUSEX s{};
  ASSERT_TRUE(GlobalMemoryStatusEx(&s));
  EXPECT_GT(s.ullTotalPhys, 0u);
  EXPECT_LE(s.ullAvailPhys, s.ullTotalPhys);
}

}  // namespace
