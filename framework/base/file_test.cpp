/*
 * Exercises the file layer through its public calls: standard paths built from the environment and
 * the program path, pattern listing, folder creation, regular-file reads and writes, error
 * reporting through the last-error code and the callback, mounted folders and archives, and the
 * debug log. Small helpers reduce each result to plain strings. Take frees text the layer returns,
 * ReadAll and ReadName drain a handle, and Glob flattens a listing. Tests that mount, install a
 * callback or change the environment run inside InChild, so mounts, recorded calls and variables
 * don't carry over into later tests.
 */
#include "framework/base/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "framework/base/cfg.h"
#include "framework/base/err.h"
#include "framework/base/file-pack.h"
#include "testsupport/base/file-pack.h"
#include "framework/base/main.h"
#include "framework/base/mem.h"
#include "testsupport/testsupport.h"

namespace {

// The file layer keeps its mounts for the whole run, so every test that
// mounts or changes the environment runs in a child of its own.
void InChild(const std::function<void()>& body) { qt::ExpectPassesInChild(body); }

// One invocation of the error callback: the code and the text it was given, with a null text
// stored as "(null)" so comparisons against std::string stay defined.
struct Call {
  int code;
  std::string text;
};
// Filled by RecordCall while it is installed with errSetCallback. It lives for the whole process
// or child, so each test that inspects it clears it first.
std::vector<Call> calls;
void RecordCall(int code, const char* text) { calls.push_back({code, text ? text : "(null)"}); }

// Replaces the configured program path. SYS_CfgDone drops what was set before, and a null path
// leaves none, which PathGet type 1 then treats as the current folder.
void SetProgram(const char* path) {
  SYS_CfgDone();
  if (path) SYS_CfgAdd(path);
}

// Turns text allocated by the layer into a std::string and releases it with SYS_MemFree. A null
// result becomes "<null>", so a failed lookup shows up in the comparison instead of crashing the
// test.
std::string Take(char* text) {
  std::string s = text ? text : "<null>";
  SYS_MemFree(text);
  return s;
}

std::string ReadAll(SYS_File_p f) {
  std::string out;
  // A 7-byte buffer makes most contents take several reads. For example, the 11-byte "kelm folder"
  // arrives as 7 and then 4 bytes, and a third read returns 0.
  char buffer[7];
  // Stops on 0 at the end or on a negative error, and appends only the bytes each read reported.
  for (int64_t n; (n = SYS_FileRead(f, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
  return out;
}

std::string ReadName(const char* name) {
  SYS_File_p f = SYS_FileOpen(name, 0);
  if (!f) return "<none>";
  std::string s = ReadAll(f);
  SYS_FileClose(f);
  return s;
}

// --- standard paths --------------------------------------------------------

TEST(PathGet, Environment) {
  // Every variable PathGet consults is cleared first, so the host's own environment can't change
  // any expected result.
  InChild([] {
    for (const char* v : {"HOME", "HOMEDRIVE", "HOMEPATH", "USERPROFILE", "TEMP", "TMPDIR", "XDG_DESKTOP_DIR",
                          "XDG_CONFIG_HOME"})
      unsetenv(v);
    // Its folder "\opt\disk\" is the base for type 1 and the fallback for type 2 when no usable
    // home is set.
    SetProgram("\\opt\\disk\\prog");
    struct Case {
      std::vector<std::pair<const char*, const char*>> env;
      int type;
      const char* name;
      const char* expected;
    } cases[] = {
        {{{"HOME", "/home/u"}}, 2, "", "\\home\\u\\"},
        {{{"HOMEDRIVE", "C:"}}, 2, "", "C:\\"},
        {{{"HOMEPATH", "\\Users\\u"}, {"USERPROFILE", "X"}}, 2, "f", "\\Users\\u\\f"},
        {{{"HOME", "\\"}}, 2, "f", "\\opt\\disk\\f"},
        {{}, 2, "f", "\\opt\\disk\\f"},
        {{}, 1, "kelm.dat", "\\opt\\disk\\kelm.dat"},
        {{}, 1, "", "\\opt\\disk\\"},
        {{}, 1, "sub/x.txt", "\\opt\\disk\\sub\\x.txt"},
        {{{"HOME", "/h"}}, 3, "a.cfg", "\\h\\.quarn\\config\\a.cfg"},
        {{{"TEMP", "/var/t"}}, 5, "x", "\\var\\t\\x"},
        {{{"TMPDIR", "/tmp/d"}}, 5, "x", "\\tmp\\d\\x"},
        {{}, 5, "x", "\\tmp\\x"},
        {{{"HOME", "/h"}}, 4, "n", "\\h\\Desktop\\n"},
        {{{"HOME", "/h"}, {"XDG_DESKTOP_DIR", "/h/Schreibtisch"}}, 4, "n", "\\h\\Schreibtisch\\n"},
    };
    // Read from the table: HOME "\" alone does not count as a home, so type 2 falls back to the
    // program folder just as with no variables at all, and HOMEPATH is used ahead of USERPROFILE.
    for (const Case& c : cases) {
      for (auto& [k, v] : c.env) setenv(k, v, 1);
      EXPECT_EQ(Take(SYS_PathGet(c.type, c.name)), c.expected) << c.type << " " << c.name;
      // Success must also leave the last error at 0, not only return text.
      EXPECT_EQ(errGetLastError(), 0);
      for (auto& [k, v] : c.env) unsetenv(k);
    }
    // The desktop from the XDG user-dirs file.
    qt::TempDir dir;
    // The user-dirs file is looked up under XDG_CONFIG_HOME, and the comment line is skipped.
    // $HOME inside the quoted value expands from the current HOME, so the desktop becomes
    // "\h\Arbeitsfl\".
    qt::WriteFile(dir / "user-dirs.dirs", "# comment\nXDG_DESKTOP_DIR=\"$HOME/Arbeitsfl\"\n");
    setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    setenv("HOME", "/h", 1);
    EXPECT_EQ(Take(SYS_PathGet(4, "n")), "\\h\\Arbeitsfl\\n");
    unsetenv("HOME");
    unsetenv("XDG_CONFIG_HOME");
    // No home at all: no desktop either.
    EXPECT_EQ(SYS_PathGet(4, "n"), nullptr);
    EXPECT_EQ(errGetLastError(), ERR_NOTFOUND);

    // Replaces the ".quarn" folder name that type 3 builds on, as the next expected path shows.
    SYS_PathSetHomeBase(".other");
    setenv("HOME", "/h", 1);
    EXPECT_EQ(Take(SYS_PathGet(3, "")), "\\h\\.other\\config\\");
    // Type 0 yields null but leaves the error at 0, while an unknown type such as 7 is reported as
    // ERR_BADARG.
    EXPECT_EQ(SYS_PathGet(0, "x"), nullptr);
    EXPECT_EQ(errGetLastError(), 0);
    EXPECT_EQ(SYS_PathGet(7, "x"), nullptr);
    EXPECT_EQ(errGetLastError(), ERR_BADARG);
    // Without a program path the program folder is the current one.
    SetProgram(nullptr);
    EXPECT_EQ(Take(SYS_PathGet(1, "kelm.dat")), ".\\kelm.dat");
    // A program path with no folder part falls back to ".\" as well.
    SetProgram("prog");
    EXPECT_EQ(Take(SYS_PathGet(1, "kelm.dat")), ".\\kelm.dat");
  });
}

// --- folder listing and creation ---------------------------------------

std::vector<std::string> Glob(const std::string& pattern, int* result = nullptr) {
  // Returns the names in the order the layer lists them. A null handle becomes {"<null>"}, so it
  // can't be mistaken for an empty listing. The optional result receives SYS_Glob's return code.
  SYS_Glob_p g = nullptr;
  int r = SYS_Glob(pattern.c_str(), &g);
  if (result) *result = r;
  std::vector<std::string> names;
  if (!g) return {"<null>"};
  for (int i = 0; i < g->count; ++i) names.push_back(g->names[i]);
  // Freeing must succeed and must also null the caller's handle.
  EXPECT_EQ(SYS_GlobFree(&g), 0);
  EXPECT_EQ(g, nullptr);
  return names;
}

TEST(Glob, Listing) {
  qt::TempDir dir;
  qt::ChangeDir cd(dir.path());
  mkdir("tree", 0777);
  mkdir("tree/sub", 0777);
  for (const char* f : {"tree/b.txt", "tree/A.TXT", "tree/c.dat", "tree/.hidden", "tree/sub/x.txt", "top.txt"})
    qt::WriteFile(f, "x");
  using V = std::vector<std::string>;
  // Names carry the pattern's folder prefix and "\" separators and come in byte order, so
  // ".hidden" and "A.TXT" precede "b.txt". Hidden entries and subfolders are listed.
  EXPECT_EQ(Glob("tree\\*"), (V{"tree\\.hidden", "tree\\A.TXT", "tree\\b.txt", "tree\\c.dat", "tree\\sub"}));
  // Forward slashes are accepted in the pattern, yet results still use "\". "*.txt" also matches
  // "A.TXT", so the extension is matched without regard to case.
  EXPECT_EQ(Glob("tree/*.txt"), (V{"tree\\A.TXT", "tree\\b.txt"}));
  // "*.*" lists exactly what "*" lists, including names without a dot such as "sub".
  EXPECT_EQ(Glob("tree\\*.*"), Glob("tree\\*"));
  EXPECT_EQ(Glob("tree\\?.dat"), (V{"tree\\c.dat"}));
  // A pattern without a folder lists only the current folder; matching never descends into "tree".
  EXPECT_EQ(Glob("*.txt"), (V{"top.txt"}));
  EXPECT_EQ(Glob("tree\\sub\\*"), (V{"tree\\sub\\x.txt"}));
  int r = -1;
  // No match, a missing folder and an empty folder all give an empty listing with return 0, not an
  // error.
  EXPECT_EQ(Glob("tree\\*.none", &r), V{});
  EXPECT_EQ(r, 0);
  EXPECT_EQ(Glob("missing\\*", &r), V{});
  EXPECT_EQ(r, 0);
  mkdir("empty", 0777);
  EXPECT_EQ(Glob("empty\\*", &r), V{});
  EXPECT_EQ(r, 0);

  // Starting g at a non-null value shows that a rejected pattern resets the handle to null.
  SYS_Glob_p g = reinterpret_cast<SYS_Glob_p>(1);
  EXPECT_EQ(SYS_Glob("", &g), -1);
  EXPECT_EQ(errGetLastError(), ERR_BADARG);
  EXPECT_EQ(g, nullptr);
  EXPECT_EQ(SYS_Glob(nullptr, &g), -1);
  EXPECT_EQ(SYS_Glob("*", nullptr), -1);
  EXPECT_EQ(errGetLastError(), ERR_BADARG);
  // g is null by now, so freeing it is refused, as is a null pointer to the handle.
  EXPECT_EQ(SYS_GlobFree(&g), -1);
  EXPECT_EQ(errGetLastError(), ERR_BADARG);
  EXPECT_EQ(SYS_GlobFree(nullptr), -1);
}

// Asks the disk directly with stat, so MkDir's return value is compared against the real file
// system rather than against the layer's own view.
bool IsFolder(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// SYS_MkDir returns 0 after creating and 1 when nothing was created. It builds every missing
// parent, takes "\" or "/", and ignores a trailing separator.
TEST(MkDir, CreatesParentsAndTellsTheTruth) {
  qt::TempDir dir;
  qt::ChangeDir cd(dir.path());
  mkdir("a", 0777);
  EXPECT_EQ(SYS_MkDir("a\\b\\c"), 0);
  EXPECT_TRUE(IsFolder("a/b/c"));
  EXPECT_EQ(SYS_MkDir("a\\b\\c"), 1);  // exists already
  EXPECT_EQ(SYS_MkDir("x\\y\\z\\"), 0);
  EXPECT_TRUE(IsFolder("x/y/z"));
  EXPECT_EQ(SYS_MkDir("n/m"), 0);
  EXPECT_TRUE(IsFolder("n/m"));
  // A file in the way is a failure, not a success.
  qt::WriteFile("file", "x");
  EXPECT_EQ(SYS_MkDir("file\\sub"), 1);
  EXPECT_EQ(SYS_MkDir("file\\sub\\deeper"), 1);
  // A name with no separator is created as one folder in the current one.
  EXPECT_EQ(SYS_MkDir("nosep"), 0);
  // Empty and null paths both report 1.
  EXPECT_EQ(SYS_MkDir(""), 1);
  EXPECT_EQ(SYS_MkDir(nullptr), 1);
}

// --- the regular-file handler -------------------------------------------

TEST(RegularFile, FlagsAndModes) {
  // The callback records every reported error, so the final check proves none of these operations
  // raised one.
  InChild([] {
    qt::TempDir dir;
    qt::ChangeDir cd(dir.path());
    calls.clear();
    errSetCallback(RecordCall);

    // Text mode on write: "k=5\n" plus "raw" is 7 bytes by Tell, and the file holds exactly those
    // bytes, so no line end is translated on write.
    SYS_File_p w = SYS_FileOpen("new.txt", SYS_FILE_WRITE | SYS_FILE_TEXT);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(SYS_FilePutStr(w, "%s=%d\n", "k", 5), 0);
    EXPECT_EQ(SYS_FileWrite(w, "raw", 3), 0);
    EXPECT_EQ(SYS_FileTell(w), 7);
    SYS_FileClose(w);
    EXPECT_EQ(qt::ReadFile("new.txt"), "k=5\nraw");

    // Append keeps the existing contents and writes after them.
    SYS_File_p a = SYS_FileOpen("new.txt", SYS_FILE_APPEND);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(SYS_FileWrite(a, "+", 1), 0);
    SYS_FileClose(a);
    EXPECT_EQ(qt::ReadFile("new.txt"), "k=5\nraw+");

    // Write wins over append: the file starts again.
    SYS_File_p t = SYS_FileOpen("new.txt", SYS_FILE_WRITE | SYS_FILE_APPEND);
    ASSERT_NE(t, nullptr);
    SYS_FileWrite(t, "z", 1);
    SYS_FileClose(t);
    EXPECT_EQ(qt::ReadFile("new.txt"), "z");

    // Flags 0 opens read-only; size is filled in at open time.
    SYS_File_p r = SYS_FileOpen("new.txt", 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->size, 1);
    EXPECT_EQ(SYS_FileWrite(r, "q", 1), -1);  // read only
    EXPECT_EQ(SYS_FileSeek(r, 0), 0);
    char c = 0;
    EXPECT_EQ(SYS_FileRead(r, &c, 1), 1);
    EXPECT_EQ(SYS_FileEof(r), 0);  // only a read that hits the end sets it
    EXPECT_EQ(SYS_FileRead(r, &c, 1), 0);
    EXPECT_NE(SYS_FileEof(r), 0);
    SYS_FileClose(r);
    EXPECT_TRUE(calls.empty());
  });
}

TEST(RegularFile, LineReads) {
  InChild([] {
    qt::TempDir dir;
    qt::ChangeDir cd(dir.path());
    qt::WriteFile("lines.txt", std::string("x\r\n\r\ny\r\nlf\n\nlone\rcr\r\n") + '\0' + "after\nlast");
    SYS_File_p f = SYS_FileOpen("lines.txt", SYS_FILE_TEXT);
    ASSERT_NE(f, nullptr);
    char buffer[64];
    std::vector<std::string> lines;
    while (SYS_FileGetStr(f, buffer, sizeof buffer)) lines.emplace_back(buffer);
    // CRLF and LF both end a line and are stripped, while a lone CR stays inside the line. The
    // line starting with the NUL shows up as "" because the buffer is read as a C string, so
    // "after" never appears.
    EXPECT_EQ(lines, (std::vector<std::string>{"x", "", "y", "lf", "", "lone\rcr", "", "last"}));
    SYS_FileClose(f);

    // A short buffer cuts a long line into pieces without losing characters.
    qt::WriteFile("long.txt", "abcdefgh\r\n");
    f = SYS_FileOpen("long.txt", 0);
    ASSERT_NE(f, nullptr);
    lines.clear();
    while (SYS_FileGetStr(f, buffer, 4)) lines.emplace_back(buffer);
    // Size 4 holds three characters plus the terminator, so "abcdefgh" comes back as "abc", "def",
    // "gh". The expectation also fixes one final empty piece before the end.
    EXPECT_EQ(lines, (std::vector<std::string>{"abc", "def", "gh", ""}));
    // At the end, a further read returns null, here with a buffer of size 1 that holds only the
    // terminator.
    EXPECT_EQ(SYS_FileGetStr(f, buffer, 1), nullptr);
    SYS_FileClose(f);
  });
}

// A failed open of a file on disk carries code 2 to the callback, not 0,
// which would read as no error (failure reported as success).
TEST(FileLayer, FailuresAndTheCallback) {
  InChild([] {
    qt::TempDir dir;
    qt::ChangeDir cd(dir.path());
    mkdir("folder", 0777);
    qt::WriteFile("present.txt", "p");
    calls.clear();
    errSetCallback(RecordCall);
    // Each failed open must set the last error and call the callback exactly once, with the same
    // code and the name as given. A missing file in read, text or append mode gives
    // ERR_UNSUPPORTED, while a folder or a write into a missing folder gives ERR_CANTOPEN.
    struct Case {
      const char* name;
      int flags;
      int code;
    } cases[] = {
        {"missing.txt", 0, ERR_UNSUPPORTED},
        {"missing.txt", SYS_FILE_TEXT, ERR_UNSUPPORTED},
        {"missing.txt", SYS_FILE_APPEND, ERR_UNSUPPORTED},
        {"folder", 0, ERR_CANTOPEN},  // a folder is never opened as a file
        {"folder", SYS_FILE_WRITE, ERR_CANTOPEN},
        {"nodir/new.txt", SYS_FILE_WRITE, ERR_CANTOPEN},
    };
    for (const Case& c : cases) {
      calls.clear();
      std::string name = c.name;  // the callback must see the caller's text
      EXPECT_EQ(SYS_FileOpen(name.c_str(), c.flags), nullptr) << c.name;
      EXPECT_EQ(errGetLastError(), c.code) << c.name;
      ASSERT_EQ(calls.size(), 1u) << c.name;
      EXPECT_EQ(calls[0].code, c.code) << c.name;
      EXPECT_EQ(calls[0].text, c.name);
    }
    calls.clear();
    // A null name is ERR_BADARG, and the empty-calls check below shows it never reaches the
    // callback.
    EXPECT_EQ(SYS_FileOpen(nullptr, 0), nullptr);
    EXPECT_EQ(errGetLastError(), ERR_BADARG);

    // Exist and size answer without the callback.
    EXPECT_EQ(SYS_FileExist("present.txt"), 0);
    EXPECT_EQ(errGetLastError(), 0);
    // Exist reports 0 for a folder, though FileOpen refuses it.
    EXPECT_EQ(SYS_FileExist("folder"), 0);
    EXPECT_EQ(SYS_FileExist("missing.txt"), -1);
    EXPECT_EQ(errGetLastError(), ERR_NOTFOUND);
    EXPECT_EQ(SYS_FileSize("present.txt"), 1);
    EXPECT_EQ(SYS_FileSize("missing.txt"), -1);
    EXPECT_EQ(errGetLastError(), ERR_NOTFOUND);
    // A pack that can't be found, and a null pack name, both give ERR_UNSUPPORTED rather than
    // ERR_NOTFOUND.
    EXPECT_EQ(SYS_FilePackOpen("missing.dat"), -1);
    EXPECT_EQ(errGetLastError(), ERR_UNSUPPORTED);
    EXPECT_EQ(SYS_FilePackOpen(nullptr), -1);
    EXPECT_EQ(errGetLastError(), ERR_UNSUPPORTED);
    EXPECT_TRUE(calls.empty());

    // Null and closed files are refused with code 10.
    EXPECT_EQ(SYS_FileSeek(nullptr, 0), -1);
    EXPECT_EQ(errGetLastError(), ERR_BADARG);
    EXPECT_EQ(SYS_FilePutStr(nullptr, "x"), -1);
    EXPECT_EQ(errGetLastError(), ERR_BADARG);
    // Two handles on one file: closing f must leave g working, as the later read of "p" through g
    // shows.
    SYS_File_p f = SYS_FileOpen("present.txt", 0);
    ASSERT_NE(f, nullptr);
    SYS_File_p g = SYS_FileOpen("present.txt", 0);
    ASSERT_NE(g, nullptr);
    // A null format is refused on a valid handle too.
    EXPECT_EQ(SYS_FilePutStr(f, nullptr), -1);
    EXPECT_EQ(errGetLastError(), ERR_BADARG);
    SYS_FileClose(f);
    // Calls on the closed handle are refused with ERR_BADARG instead of being carried out.
    EXPECT_EQ(SYS_FileSeek(f, 0), -1);
    EXPECT_EQ(errGetLastError(), ERR_BADARG);
    EXPECT_EQ(SYS_FileRead(f, nullptr, 1), -1);
    SYS_FileClose(f);  // a second close is ignored
    EXPECT_EQ(ReadAll(g), "p");
    SYS_FileClose(g);
    SYS_FileClose(nullptr);
    EXPECT_TRUE(calls.empty());
  });
}

// --- mounted folders and the chain -----------------------------------------

TEST(DirHandler, NamesAndScan) {
  // Mounting "data" scans it once, and names inside are relative to the mount and use "\". A link
  // to a file is served like the file itself, while entries behind the folder link loop are not
  // reachable.
  InChild([] {
    qt::TempDir dir;
    qt::ChangeDir cd(dir.path());
    mkdir("data", 0777);
    mkdir("data/sub", 0777);
    mkdir("data/sub/deep", 0777);
    qt::WriteFile("data/a.txt", "x\r\ny\r\n");
    qt::WriteFile("data/sub/a.txt", "sub a");
    qt::WriteFile("data/sub/deep/d.bin", "deep");
    qt::WriteFile("data/empty.txt", "");
    ASSERT_EQ(symlink("../data", "data/sub/loop"), 0);  // a folder link loop
    ASSERT_EQ(symlink("a.txt", "data/link.txt"), 0);     // a file link counts
    calls.clear();
    errSetCallback(RecordCall);

    // SYS_FilePackOpen takes a folder as well as an archive and mounts it.
    ASSERT_EQ(SYS_FilePackOpen("data"), 0);
    EXPECT_EQ(ReadName("sub\\a.txt"), "sub a");
    EXPECT_EQ(ReadName("sub\\deep\\d.bin"), "deep");
    EXPECT_EQ(ReadName("link.txt"), "x\r\ny\r\n");
    // An empty file reads as "" instead of failing.
    EXPECT_EQ(ReadName("empty.txt"), "");
    EXPECT_EQ(SYS_FileExist("sub/a.txt"), -1);  // names keep "\"
    EXPECT_EQ(SYS_FileExist("sub\\loop\\a.txt"), -1);
    // Size of a mounted entry is its byte count on disk: "deep" is 4.
    EXPECT_EQ(SYS_FileSize("sub\\deep\\d.bin"), 4);
    EXPECT_TRUE(calls.empty());

    // Line reads go through the regular handler: the line end is stripped.
    SYS_File_p f = SYS_FileOpen("a.txt", SYS_FILE_TEXT);
    ASSERT_NE(f, nullptr);
    // The handle records the handler that served it and the name as asked, not the disk path.
    EXPECT_EQ(f->handler, &SYS_FileHandlerDir);
    EXPECT_STREQ(f->name, "a.txt");
    char line[16];
    ASSERT_NE(SYS_FileGetStr(f, line, sizeof line), nullptr);
    EXPECT_STREQ(line, "x");
    SYS_FileClose(f);

    // Entries are fixed at mount time; mounting again scans nothing anew.
    qt::WriteFile("data/later.txt", "l");
    ASSERT_EQ(SYS_FilePackOpen("data"), 0);
    EXPECT_EQ(SYS_FileExist("later.txt"), -1);
    // A removed file fails at open with code 1 and the name.
    unlink("data/sub/deep/d.bin");
    // Exist answers from the entries recorded at mount time, so it still reports the removed file,
    // while Size and Open go to the disk and fail.
    EXPECT_EQ(SYS_FileExist("sub\\deep\\d.bin"), 0);
    EXPECT_EQ(SYS_FileSize("sub\\deep\\d.bin"), -1);
    EXPECT_EQ(SYS_FileOpen("sub\\deep\\d.bin", 0), nullptr);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].code, ERR_CANTOPEN);
    EXPECT_EQ(calls[0].text, "sub\\deep\\d.bin");
    EXPECT_EQ(SYS_FilePackOpen_dir("data/a.txt"), -1);  // not a folder
  });
}

// The cases fix the lookup order. A loose file in the current folder wins over every mount, a
// mounted folder wins over an archive, and of two archives holding one name, the one mounted later
// wins.
TEST(FileLayer, Precedence) {
  InChild([] {
    qt::TempDir dir;
    qt::ChangeDir cd(dir.path());
    mkdir("folder", 0777);
    mkdir("kelm.dat", 0777);  // a folder of the archive's name is mounted instead
    qt::WriteFile("both.txt", "loose");
    qt::WriteFile("folder/both.txt", "folder");
    qt::WriteFile("folder/fa.txt", "folder");
    qt::WriteFile("kelm.dat/k.txt", "kelm folder");
    qt::WriteFile("old.dat", packtest::Archive({{"both.txt", "old archive"},
                                                {"fa.txt", "old archive"},
                                                {"aa.txt", "old archive", true},
                                                {"dup.txt", "old"}}));
    qt::WriteFile("new.dat", packtest::Archive({{"dup.txt", "new", true}, {"n.txt", "new only"}}));
    ASSERT_EQ(SYS_FilePackOpen("old.dat"), 0);
    ASSERT_EQ(SYS_FilePackOpen("new.dat"), 0);
    ASSERT_EQ(SYS_FilePackOpen("folder"), 0);
    ASSERT_EQ(SYS_FilePackOpen("kelm.dat"), 0);
    EXPECT_EQ(SYS_FindPack("k.txt"), nullptr);  // served by the folder, not an archive
    // Each case names the handler that must serve the name and the contents it must deliver.
    struct Case {
      const char* name;
      const char* contents;
      const SYS_FileHandler_t* handler;
    } cases[] = {
        {"both.txt", "loose", &SYS_FileHandlerRegular},   {"fa.txt", "folder", &SYS_FileHandlerDir},
        {"aa.txt", "old archive", &SYS_FileHandlerPack},  {"dup.txt", "new", &SYS_FileHandlerPack},
        {"n.txt", "new only", &SYS_FileHandlerPack},      {"k.txt", "kelm folder", &SYS_FileHandlerDir},
    };
    for (const Case& c : cases) {
      SYS_File_p f = SYS_FileOpen(c.name, 0);
      ASSERT_NE(f, nullptr) << c.name;
      EXPECT_EQ(f->handler, c.handler) << c.name;
      EXPECT_EQ(ReadAll(f), c.contents) << c.name;
      SYS_FileClose(f);
      // Size walks the same chain, so it must agree with the bytes just read.
      EXPECT_EQ(SYS_FileSize(c.name), static_cast<int64_t>(std::strlen(c.contents))) << c.name;
    }
    // SYS_FindPack names the archive that holds a name; for "dup.txt" that is the later mount,
    // "new.dat".
    SYS_Pack_p newer = SYS_FindPack("dup.txt");
    ASSERT_NE(newer, nullptr);
    EXPECT_STREQ(newer->path, "new.dat");
    ASSERT_NE(SYS_FindPack("aa.txt"), nullptr);
    EXPECT_STREQ(SYS_FindPack("aa.txt")->path, "old.dat");

    // Creating a file that only an archive holds: archives are read-only.
    calls.clear();
    errSetCallback(RecordCall);
    EXPECT_EQ(SYS_FileOpen("n.txt", SYS_FILE_WRITE), nullptr);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].code, ERR_UNSUPPORTED);
    // Append is refused the same way and does not fall back to creating a file on disk.
    EXPECT_EQ(SYS_FileOpen("n.txt", SYS_FILE_APPEND), nullptr);
    EXPECT_EQ(errGetLastError(), ERR_UNSUPPORTED);
    // A new name is created on disk.
    SYS_File_p w = SYS_FileOpen("created.txt", SYS_FILE_WRITE | SYS_FILE_TEXT);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->handler, &SYS_FileHandlerRegular);
    SYS_FileClose(w);
    EXPECT_TRUE(qt::FileExists("created.txt"));
  });
}

// The layer's lines go to the log at level 2 with "debug-file", and only
// with "debug-all" without it.
TEST(FileLayer, LogLines) {
  // Runs the same steps twice, each in a separate child: once with "-debug-file" and once with an
  // unrelated switch. Both write debug.log into the temporary folder.
  for (bool fileSwitch : {true, false}) {
    qt::TempDir dir;
    qt::ChildResult r = qt::RunInChild([&] {
      qt::ChangeDir cd(dir.path());
      mkdir("data", 0777);
      qt::WriteFile("data/a.txt", "a");
      qt::Args args{"\\opt\\prog", "-v", fileSwitch ? "-debug-file" : "-other"};
      // SYS_BaseInit takes the program path and switches from these arguments, and the switches
      // decide what reaches the log.
      SYS_BaseInit(nullptr, args.argc(), args.argv(), nullptr);
      // Return values are ignored here; only the log lines these calls leave are checked.
      SYS_FilePackOpen("data");
      SYS_File_p f = SYS_FileOpen("a.txt", 0);
      SYS_FileClose(f);
      SYS_FileOpen("missing.txt", 0);
    });
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string log = qt::ReadFile(dir / "debug.log");
    // Lines tagged "[file][file:" must appear exactly when the file switch was given.
    const bool has = log.find("[file][file:") != std::string::npos;
    EXPECT_EQ(has, fileSwitch) << log;
    if (!fileSwitch) continue;
    // The pieces trace one open through the chain: the folder handler maps "a.txt" to
    // "data/a.txt", the regular handler turns that into "data\a.txt", and the mount's scan is
    // logged by glob with its filter, count and entry.
    for (const char* part : {"opening a.txt...\n", "open new pack: data\n", "[SYS_FileOpen_dir] open : a.txt -> data/a.txt\n",
                             "[SYS_FileOpen_reg] open : data/a.txt -> data\\a.txt\n", "[glob] filter: data\\*\n",
                             "[glob] 1 file(s) found.\n", "[glob] entry 0: data\\a.txt\n", "opening missing.txt...\n"})
      EXPECT_NE(log.find(part), std::string::npos) << part << "\n" << log;
  }
}

}  // namespace
