// The process-wide last-error state.
#include "framework/base/err.h"

#include <mutex>

#include "framework/base/nodestroy.h"

namespace {

// The error state lives outside the tracked allocator: it must keep working
// after the allocator has released every block.
struct ErrorState {
  std::mutex lock;
  int code = 0;
  errCallback_t callback = nullptr;
};
SYS_NoDestroy<ErrorState> err;

}  // namespace

void errClear(void) {
  std::lock_guard<std::mutex> guard(err->lock);
  err->code = 0;
}

void errSetLastError(int code) {
  std::lock_guard<std::mutex> guard(err->lock);
  err->code = code;
}

void errSetLastErrorEx(int code, const char* text) {
  errCallback_t callback;
  {
    std::lock_guard<std::mutex> guard(err->lock);
    err->code = code;
    callback = err->callback;
  }
  // The callback may end the program; the lock is free by then.
  if (text && callback) callback(code, text);
}

int errGetLastError(void) {
  std::lock_guard<std::mutex> guard(err->lock);
  int code = err->code;
  err->code = 0;
  return code;
}

int errPeekLastError(void) {
  std::lock_guard<std::mutex> guard(err->lock);
  return err->code;
}

void errSetCallback(errCallback_t callback) {
  std::lock_guard<std::mutex> guard(err->lock);
  err->callback = callback;
}
