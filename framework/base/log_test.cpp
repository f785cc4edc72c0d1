/*
 * Tests the debug log by starting the base library in a child process inside a temporary folder
 * with chosen switches, running a body there, then reading the log file and the child's captured
 * console output. InBase puts a fixed program path in front of the switches and calls SYS_BaseInit
 * before the body, so the tests that use it see the log just as start-up set it up. Positions and
 * PositionFunctions pull the "[module:line:function()]" fields out of a finished log, so a test
 * can check which modules and functions the framework's lines name.
 */
#include "framework/base/log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <regex>
#include <set>
#include <string>

#include "framework/base/err.h"
#include "framework/base/file-pack.h"
#include "testsupport/base/file-pack.h"
#include "framework/base/file.h"
#include "framework/base/main.h"
#include "framework/base/mem.h"
#include "testsupport/testsupport.h"

namespace {

// Starts the base library in a child process inside a fresh folder, with the
// given arguments behind the program path, then runs body.
qt::ChildResult InBase(const qt::TempDir& dir, std::initializer_list<std::string> args,
                       const std::function<void()>& body) {
  return qt::RunInChild([&] {
    qt::ChangeDir cd(dir.path());
    // This path is argv[0]; the log's header repeats it as "--- application : ..." (checked
    // below).
    std::vector<std::string> all{"\\opt\\disk\\kelm"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers point into all, which must outlive SYS_BaseInit; data() gives the writable
    // char* that argv needs.
    for (auto& s : all) argv.push_back(s.data());
    // A null handle and null cpu make start-up skip the module registration and the CPU query.
    SYS_BaseInit(nullptr, static_cast<int>(argv.size()), argv.data(), nullptr);
    body();
  });
}

using qt::Contains;

// Each row gives the switches, the log file expected, and whether the line lands in it, on the
// console and with a stamp. "/C" alone still writes the file, and "-debug-log" with no name after
// it falls back to debug.log.
TEST(Log, SwitchesDecideWhereLinesGo) {
  struct Case {
    std::initializer_list<std::string> args;
    const char* file;  // log file name, or null
    bool inFile, onConsole, stamped;
  } cases[] = {
      {{}, nullptr, false, false, false},
      {{"-v"}, "debug.log", true, false, false},
      {{"/C"}, "debug.log", true, true, false},
      {{"-v", "-c"}, "debug.log", true, true, false},
      {{"-c", "-debug-ts"}, "debug.log", true, true, true},
      {{"-v", "-debug-log", "other.txt"}, "other.txt", true, false, false},
      {{"-v", "-debug-log"}, "debug.log", true, false, false},
  };
  for (const auto& c : cases) {
    qt::TempDir dir;
    // The body writes one plain line after start-up, so where it lands depends only on the
    // switches.
    auto r = InBase(dir, c.args, [] { SYS_DbgMessage(SYS_DBG_MSG, "[test] hello\n"); });
    ASSERT_EQ(r.exitCode, 0);
    // With no file expected the text stays empty, so both file checks must come out false.
    std::string file = c.file ? qt::ReadFile(dir / c.file) : "";
    EXPECT_EQ(Contains(file, "[test] hello\n"), c.inFile) << (c.file ? c.file : "none");
    EXPECT_EQ(Contains(file, "--- Quarnel application framework 0.90\n"), c.inFile);
    EXPECT_EQ(Contains(r.out, "[test] hello\n"), c.onConsole);
    if (c.inFile) {
      EXPECT_TRUE(Contains(file, "--- application : \\opt\\disk\\kelm\n\n"));
      // A stamp is eight digits, a blank, six digits and a blank.
      std::string::size_type at = file.find("[test] hello");
      // With a stamp "12345678 123456 " before the text, at-1 is the blank after the six digits,
      // at-8 the blank after the eight, and at-16 the first digit; at >= 16 keeps these indexes in
      // range.
      bool stamped = at >= 16 && file[at - 1] == ' ' && file[at - 8] == ' ' && isdigit(file[at - 16]);
      EXPECT_EQ(stamped, c.stamped);
    }
    if (!c.inFile) {
      // Without logging no debug.log may be created at all.
      EXPECT_FALSE(qt::FileExists(dir / "debug.log"));
    }
  }
}

// A leftover debug.log is deleted at start even with logging off; with "-debug-append" its old
// text stays at the front.
TEST(Log, OldLogIsRemovedUnlessAppending) {
  qt::TempDir dir;
  qt::WriteFile(dir / "debug.log", "old line\n");
  InBase(dir, {}, [] {});
  EXPECT_FALSE(qt::FileExists(dir / "debug.log"));  // removed even without "v"

  qt::WriteFile(dir / "debug.log", "old line\n");
  InBase(dir, {"-v", "-debug-append"}, [] { SYS_DbgMessage(SYS_DBG_MSG, "new line\n"); });
  std::string log = qt::ReadFile(dir / "debug.log");
  // rfind from position 0 returns 0 only if the log begins with the old line.
  EXPECT_EQ(log.rfind("old line\n", 0), 0u);
  EXPECT_TRUE(Contains(log, "new line\n"));
}

TEST(Log, LevelsPrefixesAndLimits) {
  qt::TempDir dir;
  auto r = InBase(dir, {"-v"}, [] {
    SYS_DbgMessage(SYS_DBG_ALL, "level0 dropped\n");
    SYS_DbgMessage(SYS_DBG_WRN, "[file] warning\n");
    SYS_DbgMessage(SYS_DBG_MSG, "plain\n");
    SYS_DbgMessage(SYS_DBG_ERR, "[file] error\n");
    // Levels outside 0 to 3 are refused, whether too high or negative.
    SYS_DbgMessage(4, "level4 refused\n");
    SYS_DbgMessage(-1, "level-1 refused\n");
    std::string big(5000, 'x');
    // The 5000 characters are cut so that "[wrn]" (5) plus 4090 x's make 4095. No newline is
    // added, so the next line's own leading newline follows at once.
    SYS_DbgMessage(SYS_DBG_WRN, "%s", big.c_str());
    SYS_DbgMessage(SYS_DBG_MSG, "\nafter\n");
  });
  ASSERT_EQ(r.exitCode, 0);
  std::string log = qt::ReadFile(dir / "debug.log");
  EXPECT_FALSE(Contains(log, "dropped"));
  EXPECT_TRUE(Contains(log, "\n[wrn][file] warning\n"));
  EXPECT_TRUE(Contains(log, "\nplain\n"));
  EXPECT_TRUE(Contains(log, "\n[err][file] error\n"));
  EXPECT_FALSE(Contains(log, "refused"));
  // The long line is cut to 4095 characters in all, prefix included.
  EXPECT_TRUE(Contains(log, "[wrn]" + std::string(4090, 'x') + "\nafter\n"));

  qt::TempDir all;
  // The switch is written in mixed case here and still keeps level 0 lines.
  InBase(all, {"-v", "-Debug-All"}, [] { SYS_DbgMessage(SYS_DBG_ALL, "level0 kept\n"); });
  EXPECT_TRUE(Contains(qt::ReadFile(all / "debug.log"), "level0 kept\n"));
}

TEST(Log, EndOfLogAndNothingAfterwards) {
  qt::TempDir dir;
  auto r = InBase(dir, {"-c"}, [] {
    // Releasing the base library closes the log and writes its end marker.
    SYS_BaseDone();
    // The file name is gone: lines still reach the console, never a file.
    SYS_DbgMessage(SYS_DBG_MSG, "late line\n");
    errSetLastError(7);
    // Exit code 3 shows that the error state stopped working after the release.
    if (errGetLastError() != 7) _exit(3);
  });
  EXPECT_EQ(r.exitCode, 0);
  std::string log = qt::ReadFile(dir / "debug.log");
  EXPECT_TRUE(Contains(log, "\n--- End of log.\n\n"));
  EXPECT_FALSE(Contains(log, "late line"));
  EXPECT_TRUE(Contains(r.out, "late line\n"));
}

// The position field of a framework line names the framework function whose
// line it is, never a helper that writes it on that function's behalf.
// The positions "[module:line:function()]" of a log's framework lines, as
// (module, function) pairs.
std::set<std::pair<std::string, std::string>> Positions(const std::string& log) {
  // The leading "\]" demands a tag just before the position. Group 1 is the module, group 2 the
  // line and group 3 the function.
  static const std::regex position(R"(\]\[([^\]\[:]+):([0-9]+):([A-Za-z0-9_]+)\(\)\])");
  std::set<std::pair<std::string, std::string>> found;
  for (auto it = std::sregex_iterator(log.begin(), log.end(), position); it != std::sregex_iterator(); ++it)
    found.emplace((*it)[1].str(), (*it)[3].str());
  return found;
}

std::set<std::string> PositionFunctions(const std::string& log) {
  std::set<std::string> functions;
  // Only the function names are kept; a set drops repeats.
  for (const auto& [module, function] : Positions(log)) functions.insert(function);
  return functions;
}

TEST(Log, PositionsNameTheModuleAndTheFrameworkFunction) {
  qt::TempDir dir;
  // These switches turn on the base and file detail lines and level 0. The body opens packs from a
  // folder, a good archive, a damaged file, a missing file and memory, then opens files and writes
  // a memory report, so several modules log positions.
  auto r = InBase(dir, {"-v", "-debug-all", "-debug-file", "-debug-base"}, [] {
    mkdir("folder", 0777);
    qt::WriteFile("folder/a.txt", "a");
    const std::string good = packtest::Archive({{"b.txt", "bee", true}});
    qt::WriteFile("good.dat", good);
    qt::WriteFile("bad.dat", "QRNP" + std::string(20, '\x7f'));
    SYS_FilePackOpen("folder");
    SYS_FilePackOpen("good.dat");
    SYS_FilePackOpen("bad.dat");
    SYS_FilePackOpen("missing.dat");
    SYS_FilePackOpenMem("memory.dat", good.data(), good.size());
    SYS_FilePackOpenMem("memory-bad.dat", "QRNX", 4);
    for (const char* name : {"a.txt", "b.txt", "missing.txt"}) SYS_FileClose(SYS_FileOpen(name, 0));
    SYS_MemInfo("leaks.txt");
  });
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string log = qt::ReadFile(dir / "debug.log");
  // The module slot carries the module's name as a bare word, never a file
  // name with its extension.
  const std::set<std::string> baseModules = {"file", "file-regularfile", "file-dir", "file-pack", "cfg",
                                             "time", "main", "log",  "mem",  "dl", "info", "cpu", "str",
                                             "netzwerk", "thread", "lang", "list", "xml", "z"};
  std::set<std::string> modules;
  for (const auto& [module, function] : Positions(log)) {
    EXPECT_EQ(baseModules.count(module), 1u) << module << "\n" << log;
    modules.insert(module);
  }
  for (const char* expected : {"main", "file", "file-pack"}) EXPECT_EQ(modules.count(expected), 1u) << expected;
  const std::set<std::string> functions = PositionFunctions(log);
  for (const char* expected : {"SYS_BaseInit", "SYS_FilePackOpen_pack", "SYS_FilePackOpenMem", "SYS_FileOpen"})
    EXPECT_EQ(functions.count(expected), 1u) << expected << "\n" << log;
  // A helper's own name in a position would fail here, since every position must start with "SYS_"
  // or "_SYS_".
  for (const std::string& fn : functions)
    EXPECT_TRUE(fn.rfind("SYS_", 0) == 0 || fn.rfind("_SYS_", 0) == 0) << fn << "\n" << log;
}

TEST(Log, LogFileNeedsAName) {
  // This runs in the test process without start-up; a null name returns -1 and sets ERR_BADARG.
  EXPECT_EQ(SYS_DbgLogFile(nullptr), -1);
  EXPECT_EQ(errGetLastError(), ERR_BADARG);
}

}  // namespace
