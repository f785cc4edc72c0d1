#include "framework/base/main.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/testsupport.h"

namespace {

// The module releases that SYS_BaseDone called, in its order.
std::vector<std::string> released;

}  // namespace

// The linker hands every call of a module's release from the base library to
// the wrapper here (this program is linked with --wrap for each, see
// CMakeLists.txt), which notes the call and passes it on. A release is named
// by its symbol: "_Z", the length of its name, the name, "v" (no arguments).
#define NOTE_RELEASE(function, length)                          \
  int Real##function() asm("__real__Z" #length #function "v");  \
  int Noted##function() asm("__wrap__Z" #length #function "v"); \
  int Noted##function() {                                       \
    released.push_back(#function);                              \
    return Real##function();                                    \
  }
NOTE_RELEASE(SYS_ThreadDone, 14)
NOTE_RELEASE(SYS_InfoDone, 12)
NOTE_RELEASE(SYS_SocketDone, 14)
NOTE_RELEASE(SYS_CfgDone, 11)
NOTE_RELEASE(SYS_FileDone, 12)
NOTE_RELEASE(SYS_DbgDone, 11)
NOTE_RELEASE(SYS_MemDone, 11)

namespace {

// The release runs each module's release once, threads first and the
// allocator last; the file layer's comes between the arguments' and the log's.
TEST(BaseDone, ReleasesEveryModuleInItsOrder) {
  qt::TempDir dir;
  qt::ExpectPassesInChild([&] {
    qt::ChangeDir cd(dir.path());
    qt::Args args{"\\bin\\prog"};
    SYS_BaseInit(nullptr, args.argc(), args.argv(), nullptr);
    released.clear();
    EXPECT_EQ(SYS_BaseDone(), 0);
    EXPECT_EQ(released, (std::vector<std::string>{"SYS_ThreadDone", "SYS_InfoDone", "SYS_SocketDone", "SYS_CfgDone",
                                                  "SYS_FileDone", "SYS_DbgDone", "SYS_MemDone"}));
  });
}

}  // namespace
