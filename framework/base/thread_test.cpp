#include "framework/base/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "framework/base/cfg.h"
#include "framework/base/err.h"
#include "framework/base/main.h"
#include "framework/base/mem.h"
#include "framework/base/time.h"
#include "platform/kernel.h"
#include "testsupport/testsupport.h"

namespace {

class Threads : public ::testing::Test {
 protected:
  void SetUp() override { SYS_ThreadInit(); }
  qt::Watchdog dog{qt::kHangSeconds};
};

std::atomic<int> polls{0};
std::atomic<int> sawStop{0};

int Poller(void*) {
  SYS_Thread_p self = SYS_ThreadSelf();
  while (!SYS_ThreadExit(self)) polls.fetch_add(1);
  sawStop = 1;
  SYS_ThreadExit(nullptr);
  return 0;
}

TEST_F(Threads, PollSeesTheKill) {
  polls = 0;
  sawStop = 0;
  SYS_Thread_p t = SYS_ThreadCreate(Poller, nullptr, 0, "poller");
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(SYS_ThreadName(t), "poller");
  while (polls.load() < 2) SYS_Sleep(5);
  EXPECT_EQ(SYS_ThreadStopRequested(t), 0);
  EXPECT_EQ(SYS_ThreadKill(t), 0);
  EXPECT_EQ(sawStop.load(), 1);
  EXPECT_EQ(SYS_ThreadKill(nullptr), -1);
  EXPECT_EQ(errGetLastError(), 10);
}

int Quick(void*) {
  SYS_ThreadExit(nullptr);
  return 0;
}
int ReturnsWithoutExit(void*) { return 0; }

// A finished thread leaves the kill nothing to wait for. A kill that waited
// for the finished state alone would wait for ever on a procedure that
// returned without saying so (or on one that finished before its creator
// marked it running): the fixture's watchdog ends that hang, which is the
// fault here. A kill that is merely slow on a busy machine is none, so no
// time limit is set.
TEST_F(Threads, KillOfAFinishedThreadReturns) {
  for (auto proc : {Quick, ReturnsWithoutExit}) {
    for (int priority : {0, 3, -2}) {
      SYS_Thread_p t = SYS_ThreadCreate(proc, nullptr, priority, "quick");
      ASSERT_NE(t, nullptr);
      SYS_Sleep(20);
      EXPECT_EQ(SYS_ThreadKill(t), 0);
    }
  }
}

struct Counter {
  SYS_Thread_Mutex_p lock;
  long value;
};

int AddMany(void* p) {
  auto* c = static_cast<Counter*>(p);
  for (int i = 0; i < 100000; ++i) {
    SYS_MutexLock(c->lock);
    SYS_MutexLock(c->lock);  // recursive
    ++c->value;
    SYS_MutexUnlock(c->lock);
    SYS_MutexUnlock(c->lock);
  }
  SYS_ThreadExit(nullptr);
  return 0;
}

void CountWithTwoThreads() {
  Counter c{SYS_MutexCreate(), 0};
  SYS_Thread_p a = SYS_ThreadCreate(AddMany, &c, 0, "a");
  SYS_Thread_p b = SYS_ThreadCreate(AddMany, &c, 0, "b");
  SYS_ThreadKill(a);
  SYS_ThreadKill(b);
  EXPECT_EQ(c.value, 200000);
  SYS_MutexDestroy(c.lock);
}

TEST_F(Threads, MutexesOfBothKinds) {
  EXPECT_EQ(SYS_ThreadMutexKind(), 1);  // critical sections where they work
  CountWithTwoThreads();
  EXPECT_EQ(SYS_MutexLock(nullptr), 0);
  EXPECT_EQ(SYS_MutexUnlock(nullptr), 0);
  SYS_MutexDestroy(nullptr);

  auto r = qt::RunInChild([] {
    plat::HideTryEnterCriticalSection(true);
    SYS_ThreadInit();
    if (SYS_ThreadMutexKind() != 0) _exit(2);
    Counter c{SYS_MutexCreate(), 0};
    SYS_Thread_p a = SYS_ThreadCreate(AddMany, &c, 0, "a");
    SYS_Thread_p b = SYS_ThreadCreate(AddMany, &c, 0, "b");
    SYS_ThreadKill(a);
    SYS_ThreadKill(b);
    _exit(c.value == 200000 ? 0 : 3);
  });
  EXPECT_EQ(r.exitCode, 0);
}

int Sleeper(void*) {
  while (!SYS_ThreadExit(SYS_ThreadSelf())) {
  }
  SYS_ThreadExit(nullptr);
  return 0;
}

// Release names the threads that were never killed, and only those: a
// killed thread has left the list.
TEST_F(Threads, ReleaseNamesUnterminatedThreads) {
  qt::TempDir dir;
  auto r = qt::RunInChild([&] {
    qt::ChangeDir cd(dir.path());
    qt::Args args{"\\bin\\prog", "-v"};
    SYS_BaseInit(nullptr, args.argc(), args.argv(), nullptr);
    SYS_ThreadCreate(Sleeper, nullptr, 0, "player thread");
    SYS_Thread_p killed = SYS_ThreadCreate(Quick, nullptr, 0, "killed thread");
    if (!killed || SYS_ThreadKill(killed) != 0) _exit(2);
    SYS_BaseDone();
    _exit(0);
  });
  EXPECT_EQ(r.exitCode, 0);
  std::string log = qt::ReadFile(dir / "debug.log");
  EXPECT_NE(log.find("create thread: \"player thread\"\n"), std::string::npos);
  EXPECT_NE(log.find("!!! Unterminated thread: \"player thread\"\n"), std::string::npos);
  EXPECT_NE(log.find("create thread: \"killed thread\"\n"), std::string::npos);
  EXPECT_EQ(log.find("!!! Unterminated thread: \"killed thread\"\n"), std::string::npos);
}

// A thread never killed runs on after the framework's release, and its
// record and name, tracked blocks, stay allocated for it (the release freed
// them under the running thread: a crash); a kill afterwards still stops it
// and releases them.
TEST_F(Threads, RecordOfAThreadNeverKilledOutlivesTheRelease) {
  qt::TempDir dir;
  auto r = qt::RunInChild([&] {
    qt::ChangeDir cd(dir.path());
    qt::Args args{"\\bin\\prog"};
    SYS_BaseInit(nullptr, args.argc(), args.argv(), nullptr);
    static const char kName[] = "player thread";
    SYS_Thread_p t = SYS_ThreadCreate(Sleeper, nullptr, 0, kName);
    if (!t) _exit(2);
    SYS_BaseDone();
    if (SYS_MemSize(t) <= 0 || SYS_MemSize(SYS_ThreadName(t)) != sizeof kName) _exit(3);
    if (std::string(SYS_ThreadName(t)) != kName) _exit(4);
    if (SYS_ThreadKill(t) != 0) _exit(5);
    _exit(SYS_MemSize(t) == -1 ? 0 : 6);
  });
  EXPECT_EQ(r.exitCode, 0);
}

TEST_F(Threads, SelfOfAStrangerEndsTheProcess) {
  auto r = qt::RunInChild([] { SYS_ThreadSelf(); });
  EXPECT_EQ(r.exitCode, 1);
}

}  // namespace
