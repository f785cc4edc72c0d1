// The process-wide last-error state: one code for the whole process, set
// with a code alone or with a code and a text; setting it with a text also
// calls the registered error callback. Most framework functions clear it on
// entry and set it when they fail. It depends on nothing else of the base
// library, so every module can report through it, the log included.
//
// Where it differs from the plain steps, and the fault it mends:
//   - its lock is a mutex of its own that exists from the start and is never a tracked block, where a framework mutex made at the log's start would be freed with every other tracked block by the allocator's release while error calls made after it (a player thread still running, a base library started again) still take the lock (a crash on freed memory).
#pragma once

// Last-error codes shared across the system.
#define ERR_NONE 0
#define ERR_NOTFOUND 1
#define ERR_CANTOPEN 2
#define ERR_READ 3
#define ERR_NOMEM 5
#define ERR_ZLEVEL 6
#define ERR_ZLIB 8
#define ERR_CANTCREATE 9
#define ERR_BADARG 10
#define ERR_UNSUPPORTED 11
#define ERR_NOTARCHIVE 12
#define ERR_FONTENGINE 13
#define ERR_NOTLISTED 14
#define ERR_NOTIMPL 16
#define ERR_NOCPUID 100

typedef void (*errCallback_t)(int code, const char* text);

void errClear(void);
void errSetLastError(int code);
void errSetLastErrorEx(int code, const char* text);
int errGetLastError(void);
void errSetCallback(errCallback_t callback);

// Inside the framework: the code without clearing it (errGetLastError is
// the public read, and it clears).
int errPeekLastError(void);

// Keeps the last-error code across a cleanup: what the cleanup's calls do to
// the code is undone when the keeper goes out of scope.
//   SYS_ErrKeeper keep;   // the failure's code
//   SYS_MemFree(part);    // may clear it
//                         // restored here
class SYS_ErrKeeper {
 public:
  SYS_ErrKeeper() : code_(errPeekLastError()) {}
  ~SYS_ErrKeeper() { errSetLastError(code_); }
  SYS_ErrKeeper(const SYS_ErrKeeper&) = delete;
  SYS_ErrKeeper& operator=(const SYS_ErrKeeper&) = delete;
  int code() const { return code_; }

 private:
  int code_;
};
