#include "framework/base/err.h"

#include <gtest/gtest.h>

#include <string>

#include "testsupport/testsupport.h"

namespace {

int seenCode;
std::string seenText;
void Remember(int code, const char* text) {
  seenCode = code;
  seenText = text;
}

TEST(LastError, GetClearsAndCallbackOnlyWithText) {
  errClear();
  errSetLastError(5);
  EXPECT_EQ(errGetLastError(), 5);
  EXPECT_EQ(errGetLastError(), 0);

  seenCode = 0;
  errSetLastErrorEx(1, "kelm.dat");  // no callback yet: only the code
  EXPECT_EQ(seenCode, 0);
  EXPECT_EQ(errGetLastError(), 1);

  errSetCallback(Remember);
  errSetLastErrorEx(11, nullptr);
  EXPECT_EQ(seenCode, 0);
  EXPECT_EQ(errGetLastError(), 11);
  errSetLastErrorEx(1, "tracks.dat");
  EXPECT_EQ(seenCode, 1);
  EXPECT_EQ(seenText, "tracks.dat");
  errSetCallback(nullptr);
}

void SetCodeAgain(int, const char*) { errSetLastError(42); }

TEST(LastError, CallbackRunsWithTheLockFree) {
  qt::Watchdog dog(qt::kHangSeconds);
  errSetCallback(SetCodeAgain);  // would deadlock if the lock were still held
  errSetLastErrorEx(2, "x");
  errSetCallback(nullptr);
  EXPECT_EQ(errGetLastError(), 42);
}

TEST(LastError, PeekKeepsTheCodeAndTheKeeperRestoresIt) {
  errSetLastError(ERR_NOMEM);
  EXPECT_EQ(errPeekLastError(), ERR_NOMEM);
  {
    SYS_ErrKeeper keep;
    EXPECT_EQ(keep.code(), ERR_NOMEM);
    errClear();  // what a cleanup's calls may do
    errSetLastError(ERR_BADARG);
  }
  EXPECT_EQ(errGetLastError(), ERR_NOMEM);
}

}  // namespace
