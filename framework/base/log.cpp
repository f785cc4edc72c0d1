// The debug log.
#include "framework/base/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "framework/base/cfg.h"
#include "framework/base/err.h"
#include "framework/base/info.h"
#include "framework/base/mem.h"
#include "framework/base/thread.h"
#include "framework/base/time.h"
#include "platform/files.h"
#include "platform/kernel.h"

SYS_DbgSwitches_t SYS_DbgSwitches;

namespace {

constexpr size_t kLine = 4096;
// Indexed by the message level 0 to 3; only levels 1 and 3 get a visible tag.
const char* const kPrefix[4] = {"", "[wrn]", "", "[err]"};

int flags = 0;
char* fileName = nullptr;
// One buffer for every writer, so each writer fills and emits it while holding logLock.
char line[kLine];
SYS_Thread_Mutex_p logLock = nullptr;

char* CopyName(const char* name) {
  size_t n = std::strlen(name) + 1;
  auto* copy = static_cast<char*>(SYS_MemGet(n));
  if (copy) std::memcpy(copy, name, n);
  return copy;
}

// Writes the formatted line (already in the buffer) to the console and the
// file, with the timestamp when asked for.
void Emit(bool stamp) {
  // The stamp is formatted in place: the writer allocates nothing, so the
  // allocation report of "debug-memalloc" cannot recurse through it.
  char stampText[64];
  const char* ts = nullptr;
  if (stamp && (flags & SYS_DBG_TIMESTAMP)) ts = SYS_TimeStampTo(stampText, sizeof stampText);
  if (flags & SYS_DBG_ECHO) {
    if (ts) std::printf("%s ", ts);
    std::fputs(line, stdout);
    std::fflush(stdout);
  }
  if (fileName) {
    // The file is opened in append mode for each line and closed again, so nothing stays open
    // between messages.
    if (FILE* f = std::fopen(plat::HostPath(fileName).c_str(), "a+")) {
      if (ts) std::fprintf(f, "%s ", ts);
      std::fputs(line, f);
      std::fflush(f);
      std::fclose(f);
    }
  }
}

void Format(size_t offset, const char* format, va_list ap) {
  // A message longer than the room left is cut by vsnprintf and still terminated.
  std::vsnprintf(line + offset, kLine - offset, format, ap);
}

}  // namespace

void SYS_DbgMessage(int level, const char* format, ...) {
  if (!(flags & SYS_DBG_ON) || level < 0 || level > 3 || !format) return;
  if (level == SYS_DBG_ALL && !SYS_DbgSwitches.all) return;
  // Read once into a local, so the unlock below pairs with the same handle the lock used.
  SYS_Thread_Mutex_p held = logLock;
  SYS_MutexLock(held);
  size_t offset = std::strlen(kPrefix[level]);
  // The prefix is copied with its terminator and the message is formatted right after it, so a
  // level-0 message starts at the buffer's start.
  std::memcpy(line, kPrefix[level], offset + 1);
  va_list ap;
  va_start(ap, format);
  Format(offset, format, ap);
  va_end(ap);
  Emit(true);
  SYS_MutexUnlock(held);
}

void SYS_DbgPrintf(int stamp, const char* format, ...) {
  if (!(flags & SYS_DBG_ON) || !format) return;
  // The plain writer shares the line buffer, so it takes the log lock too.
  SYS_Thread_Mutex_p held = logLock;
  SYS_MutexLock(held);
  va_list ap;
  va_start(ap, format);
  Format(0, format, ap);
  va_end(ap);
  Emit(stamp != 0);
  SYS_MutexUnlock(held);
}

void SYS_DbgLog(const char* text) { SYS_DbgPrintf(1, "%s", text ? text : ""); }

int SYS_DbgSetFlag(int newFlags) {
  errClear();
  flags = newFlags;
  return 0;
}

int SYS_DbgGetFlag(void) { return flags; }

int SYS_DbgLogFile(const char* name) {
  errClear();
  if (!name) {
    errSetLastError(ERR_BADARG);
    return -1;
  }
  SYS_MemFree(fileName);
  fileName = CopyName(name);
  return 0;
}

int SYS_DbgInit(void) {
  errClear();
  SYS_DbgSwitches.all = SYS_CfgHas("debug-all");
  SYS_DbgSwitches.file = SYS_CfgHas("debug-file");
  SYS_DbgSwitches.dl = SYS_CfgHas("debug-dl");
  SYS_DbgSwitches.z = SYS_CfgHas("debug-z");
  SYS_DbgSwitches.info = SYS_CfgHas("debug-info");
  SYS_DbgSwitches.cpu = SYS_CfgHas("debug-cpu");
  SYS_DbgSwitches.base = SYS_CfgHas("debug-base");
  SYS_DbgSwitches.xml = SYS_CfgHas("debug-xml");
  // c assigns after v, so it wins; the timestamp bit is ORed in afterwards and stays with either;
  // with neither, the flags keep whatever was set before.
  if (SYS_CfgHas("v")) flags = SYS_DBG_ON;
  if (SYS_CfgHas("c")) flags = SYS_DBG_ON | SYS_DBG_ECHO;
  if (SYS_CfgHas("debug-ts")) flags |= SYS_DBG_TIMESTAMP;
  // A name set earlier through SYS_DbgLogFile is kept; otherwise the debug-log text or debug.log
  // is used.
  if (!fileName) {
    const char* named = SYS_CfgText("debug-log");
    fileName = CopyName(named ? named : "debug.log");
  }
  errClear();
  // Without debug-append each start empties the log by removing the file.
  if (!SYS_CfgHas("debug-append") && fileName) plat::RemoveFile(fileName);
  if (!logLock) logLock = SYS_MutexCreate();
  SYS_DbgSwitches.dlsymbols = SYS_CfgHas("debug-dlsymbols");
  SYS_DbgSwitches.dlerrors = SYS_CfgHas("debug-dlerrors");

  char* ts = SYS_TimeStamp();
  SYS_DbgPrintf(0, "\n\n");
  SYS_DbgPrintf(1, "--- Quarnel application framework 0.90\n");
  SYS_DbgPrintf(1, "--- started : %s\n", ts ? ts : "");
  SYS_DbgPrintf(1, "--- application : %s\n\n", SYS_CfgCount() > 0 && SYS_CfgArg(0) ? SYS_CfgArg(0) : "");
  SYS_MemFree(ts);
  // Detection runs last, once the log is set up, so its OS and memory lines land in this log.
  SYS_DetectSystem();
  return 0;
}

int SYS_DbgDone(void) {
  errClear();
  SYS_DbgPrintf(1, "\n--- End of log.\n\n");
  SYS_MemFree(fileName);
  if (logLock) {
    // logLock is cleared before the mutex is destroyed, so later writers find no lock to take
    // rather than the destroyed one.
    SYS_Thread_Mutex_p lock = logLock;
    logLock = nullptr;
    SYS_MutexDestroy(lock);
  }
  return 0;
}
