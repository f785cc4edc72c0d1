// Named threads with a cooperative stop request, and mutexes.
//
// Mutexes are critical sections when the kernel offers a working
// TryEnterCriticalSection, kernel mutexes otherwise; the choice is made once.
#include "framework/base/thread.h"

#include <atomic>
#include <mutex>
#include <new>
#include <type_traits>
#include <vector>

#include "framework/base/err.h"
#include "framework/base/list.h"
#include "framework/base/log.h"
#include "framework/base/mem.h"
#include "framework/base/nodestroy.h"
#include "framework/base/str.h"
#include "framework/base/time.h"
#include "platform/kernel.h"

#define THREAD_LOG(level, ...) SYS_LOG_TAGGED(level, "[thread]", __VA_ARGS__)

struct SYS_Thread_t {
  HANDLE handle = nullptr;
  std::atomic<int32_t> stop{0};
  std::atomic<int32_t> state{SYS_THREAD_NEW};
  SYS_Thread_proc procedure = nullptr;
  void* argument = nullptr;
  char* name = nullptr;
  std::atomic<uint32_t> id{0};
};
// Records are released as plain tracked blocks, without a destructor call.
static_assert(std::is_trivially_destructible_v<SYS_Thread_t>);

namespace {

bool useCriticalSections = true;
CRITICAL_SECTION probe;
bool probeLive = false;

// The thread list (newest first) and its lock outlive the framework's
// release: a thread that was never killed keeps running after it and still
// looks itself up. Its record and name are tracked blocks, kept by the
// allocator's release for the same reason.
SYS_NoDestroy<std::recursive_mutex> listLock;
SYS_NoDestroy<std::vector<SYS_Thread_p>> threads;

SYS_Thread_p FindById(uint32_t id) {
  for (SYS_Thread_p t : *threads)
    if (t->id.load() == id) return t;
  return nullptr;
}

void FreeRecord(SYS_Thread_p t) {
  SYS_MemFree(t->name);
  SYS_MemFree(t);
}

// A zero-filled record and a copy of the name, both tracked; null when
// either cannot be had.
SYS_Thread_p NewRecord(const char* name) {
  void* block = SYS_MemGet(sizeof(SYS_Thread_t));
  if (!block) return nullptr;
  auto* t = new (block) SYS_Thread_t{};
  t->name = SYS_StrDup(name);
  if (!t->name) {
    FreeRecord(t);
    return nullptr;
  }
  SYS_MemKeepPastDone(t);
  SYS_MemKeepPastDone(t->name);
  return t;
}

void Unlist(SYS_Thread_p t) {
  std::lock_guard<std::recursive_mutex> guard(*listLock);
  for (auto it = threads->begin(); it != threads->end(); ++it)
    if (*it == t) {
      threads->erase(it);
      FreeRecord(t);
      return;
    }
}

unsigned SYS_ThreadEntry(void* parameter) {
  auto* t = static_cast<SYS_Thread_p>(parameter);
  t->id.store(GetCurrentThreadId());
  t->procedure(t->argument);
  return 0;
}


}  // namespace

int SYS_ThreadInit(void) {
  InitializeCriticalSection(&probe);
  probeLive = true;
  using TryEnter = BOOL (*)(CRITICAL_SECTION*);
  auto tryEnter = reinterpret_cast<TryEnter>(GetProcAddress(GetModuleHandleA("KERNEL32.DLL"), "TryEnterCriticalSection"));
  useCriticalSections = false;
  if (tryEnter && tryEnter(&probe)) {
    LeaveCriticalSection(&probe);
    useCriticalSections = true;
  }
  return 0;
}

int SYS_ThreadDone(void) {
  if (probeLive) {
    DeleteCriticalSection(&probe);
    probeLive = false;
  }
  std::lock_guard<std::recursive_mutex> guard(*listLock);
  for (SYS_Thread_p t : *threads) THREAD_LOG(SYS_DBG_MSG, " !!! Unterminated thread: \"%s\"\n", t->name);
  return 0;
}

int SYS_ThreadMutexKind(void) { return useCriticalSections ? 1 : 0; }

SYS_Thread_Mutex_p SYS_MutexCreate(void) {
  if (useCriticalSections) {
    auto* cs = static_cast<CRITICAL_SECTION*>(SYS_MemGet(sizeof(CRITICAL_SECTION)));
    if (cs) InitializeCriticalSection(cs);
    return cs;
  }
  auto* cell = static_cast<HANDLE*>(SYS_MemGet(sizeof(HANDLE)));
  if (cell) *cell = CreateMutexA(nullptr, FALSE, nullptr);
  return cell;
}

void SYS_MutexDestroy(SYS_Thread_Mutex_p mutex) {
  if (!mutex) return;
  if (useCriticalSections) DeleteCriticalSection(static_cast<CRITICAL_SECTION*>(mutex));
  else CloseHandle(*static_cast<HANDLE*>(mutex));
  SYS_MemFree(mutex);
}

int SYS_MutexLock(SYS_Thread_Mutex_p mutex) {
  if (!mutex) return 0;
  if (useCriticalSections) EnterCriticalSection(static_cast<CRITICAL_SECTION*>(mutex));
  else WaitForSingleObject(*static_cast<HANDLE*>(mutex), INFINITE);
  return 0;
}

int SYS_MutexUnlock(SYS_Thread_Mutex_p mutex) {
  if (!mutex) return 0;
  if (useCriticalSections) LeaveCriticalSection(static_cast<CRITICAL_SECTION*>(mutex));
  else ReleaseMutex(*static_cast<HANDLE*>(mutex));
  return 0;
}

SYS_Thread_p SYS_ThreadCreate(SYS_Thread_proc procedure, void* argument, int priority, const char* name) {
  errClear();
  if (!procedure) {
    errSetLastError(ERR_BADARG);
    return nullptr;
  }
  if (!name) name = "";
  SYS_Thread_p t = NewRecord(name);
  if (!t) {
    errSetLastError(ERR_NOMEM);
    return nullptr;
  }
  t->procedure = procedure;
  t->argument = argument;
  {
    std::lock_guard<std::recursive_mutex> guard(*listLock);
    threads->insert(threads->begin(), t);
  }
  THREAD_LOG(SYS_DBG_MSG, " create thread: \"%s\"\n", t->name);
  // Running before the thread starts: a fast thread's "finished" must not be
  // overwritten afterwards.
  t->state.store(SYS_THREAD_RUNNING);
  unsigned id = 0;
  t->handle = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, SYS_ThreadEntry, t, 0, &id));
  if (!t->handle) {
    Unlist(t);
    errSetLastError(ERR_NOMEM);
    return nullptr;
  }
  if (priority >= -1 && priority <= 2) SetThreadPriority(t->handle, priority);
  THREAD_LOG(SYS_DBG_MSG, " thread created: \"%s\" (priority: %d)\n", t->name, priority);
  return t;
}

SYS_Thread_p SYS_ThreadSelf(void) {
  SYS_Thread_p self;
  // The look-up costs 25 ms, which paces every poll of a stop request. The
  // wait comes before the lock, not under it: a polling thread would
  // otherwise hold the lock almost all the time and starve everyone else.
  SYS_Sleep(25);
  {
    std::lock_guard<std::recursive_mutex> guard(*listLock);
    self = FindById(GetCurrentThreadId());
  }
  if (!self) {
    SYS_DbgPrintf(0, "[thread] (%s:%d) !!! list is NULL\n", SYS_LOG_MODULE, __LINE__);
    plat::Exit(1);
  }
  return self;
}

int SYS_ThreadExit(SYS_Thread_p thread) {
  if (thread) {
    // The poll costs one look-up of the caller's own record (25 ms), as the
    // sound system's player threads rely on; a caller that is not one of our
    // threads still gets its answer.
    SYS_Sleep(25);
    errClear();
    return (thread->stop.load() || thread->state.load() == SYS_THREAD_STOPPING) ? 1 : 0;
  }
  SYS_Thread_p self = SYS_ThreadSelf();
  errClear();
  self->stop.store(0);
  self->state.store(SYS_THREAD_FINISHED);
  THREAD_LOG(SYS_DBG_MSG, " [SYS_ThreadExit] thread: '%s' state: %d\n", self->name, self->state.load());
  _endthreadex(0);
}

int SYS_ThreadKill(SYS_Thread_p thread) {
  errClear();
  if (!thread) {
    errSetLastError(ERR_BADARG);
    return -1;
  }
  if (thread->id.load() == GetCurrentThreadId()) {
    // A thread cannot wait for its own end.
    errSetLastError(ERR_BADARG);
    return -1;
  }
  THREAD_LOG(SYS_DBG_MSG, " [SYS_ThreadKill] terminate thread: \"%s\"\n", thread->name);
  int32_t running = SYS_THREAD_RUNNING;
  thread->state.compare_exchange_strong(running, SYS_THREAD_STOPPING);
  thread->stop.store(1);
  WaitForSingleObject(thread->handle, INFINITE);
  CloseHandle(thread->handle);
  thread->handle = nullptr;
  // The OS thread has ended, so it is finished whether or not it said so.
  thread->state.store(SYS_THREAD_FINISHED);
  THREAD_LOG(SYS_DBG_MSG, " [SYS_ThreadKill] thread: '%s' state: %d\n", thread->name, thread->state.load());
  Unlist(thread);
  return 0;
}

int SYS_ThreadStopRequested(SYS_Thread_p thread) { return thread ? thread->stop.load() : 0; }
int SYS_ThreadState(SYS_Thread_p thread) { return thread ? thread->state.load() : -1; }
const char* SYS_ThreadName(SYS_Thread_p thread) { return thread ? thread->name : nullptr; }
