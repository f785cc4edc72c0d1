// Named threads with a cooperative stop request, and recursive mutexes.
//
// Kept differences, and the fault each mends:
//   - thread records and names, tracked blocks, stay allocated after the framework's release, where the release freed the record of a thread never killed while it still ran (crash);
//   - a thread that cannot be started makes SYS_ThreadCreate fail with ERR_NOMEM, where its record came back running with no thread behind it (failure reported as success) and a kill waited for it for ever (hang);
//   - SYS_ThreadCreate without a procedure fails with ERR_BADARG, where the new thread called a null procedure (crash);
//   - SYS_ThreadKill of the calling thread's own record fails with ERR_BADARG, where the thread waited for its own end for ever (hang);
//   - SYS_ThreadExit with a record answers a caller that is no thread of this module, where looking up the caller's record ended the process (crash);
//   - the thread list and its lock are no tracked blocks and outlive the framework's release (SYS_ThreadDone leaves the lock alone), where the release destroyed the lock and freed the list while a thread never killed still took the one and searched the other for its record (crash);
//   - SYS_ThreadSelf takes its 25 ms pause before the thread-list lock, not while holding it, where a thread polling its stop request held the lock almost all the time and a kill, a new thread or the release waited for it without end (hang).
#pragma once
#include <cstdint>

typedef void* SYS_Thread_Mutex_p;
typedef int (*SYS_Thread_proc)(void* argument);

#define SYS_THREAD_NEW 0
#define SYS_THREAD_RUNNING 1
#define SYS_THREAD_FINISHED 2
#define SYS_THREAD_STOPPING 3

struct SYS_Thread_t;
typedef SYS_Thread_t* SYS_Thread_p;
typedef SYS_Thread_p* SYS_Thread_pp;

int SYS_ThreadInit(void);
int SYS_ThreadDone(void);
SYS_Thread_Mutex_p SYS_MutexCreate(void);
void SYS_MutexDestroy(SYS_Thread_Mutex_p mutex);
int SYS_MutexLock(SYS_Thread_Mutex_p mutex);
int SYS_MutexUnlock(SYS_Thread_Mutex_p mutex);
SYS_Thread_p SYS_ThreadCreate(SYS_Thread_proc procedure, void* argument, int priority, const char* name);
int SYS_ThreadKill(SYS_Thread_p thread);
int SYS_ThreadExit(SYS_Thread_p thread);
SYS_Thread_p SYS_ThreadSelf(void);
// Read-outs of a record (its stop request, state and name).
int SYS_ThreadStopRequested(SYS_Thread_p thread);
int SYS_ThreadState(SYS_Thread_p thread);
const char* SYS_ThreadName(SYS_Thread_p thread);
// Test seam: whether mutexes are critical sections (1) or kernel mutexes (0).
int SYS_ThreadMutexKind(void);
