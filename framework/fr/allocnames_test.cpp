// The allocation log ("-debug-memalloc") names each block after the module
// that allocated it, as its log lines do ("_png", not "_png.cpp"), or after
// the tag that its kind of block carries ("pngRead: row", "temp str").
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>

#include "framework/base/log.h"
#include "framework/base/main.h"
#include "framework/base/thread.h"
#include "framework/fr/FR.h"
#include "framework/tl/TL.h"
#include "framework/tl/TM.h"
#include "framework/tl/_dds.h"
#include "framework/tl/_ddz.h"
#include "framework/tl/_jpeg.h"
#include "framework/tl/_png.h"
#include "framework/tl/converters.h"
#include "testsupport/fr/fr.h"
#include "testsupport/tl/dxtfixtures.h"
#include "testsupport/tl/memfiles.h"
#include "testsupport/tl/png.h"
#include "testsupport/tl/texrecorder.h"
#include "testsupport/testsupport.h"

namespace {

using Names = std::set<std::string>;

// What the operations work on; made in the child before the first of them.
struct Work {
  // These are built before the first mark, so the allocations that make them fall under no case.
  tlfix::Bytes png, palettePng, jpeg, packedQtx;
  // Set before the first mark to the DejaVu face at 12 px, and used by the "font render" case.
  FR_Font_t* font = nullptr;
};

// A file written by the loader's own writer from a 4 x 4 dummy of the kind,
// its bytes in B, G, R order.
tlfix::Bytes Written(int (*write)(const char*, txBitmap*), const char* path, int kind) {
  txBitmap* b = txCreateDummy(kind, 4, 4);
  b->type = TX_TYPE_BGR;
  const int result = write(path, b);
  txFree(&b);
  // A failed write gives empty bytes, and a case that reads them then fails its read and exits
  // with 3.
  if (result != 0) return {};
  const std::string file = qt::ReadFile(path);
  return tlfix::Bytes(file.begin(), file.end());
}

void Read(txBitmap* (*read)(const uint8_t*, int64_t), const tlfix::Bytes& file) {
  txBitmap* b = read(file.data(), static_cast<int64_t>(file.size()));
  // std::_Exit ends the child at once, skipping destructors, and each kind of failure has its own
  // exit code, which the parent's exit-code check shows.
  if (!b) std::_Exit(3);
  txFree(&b);
}

void ReadDxt(txBitmap* (*read)(const uint8_t*, int64_t), const tlfix::Bytes& file, int glTakesDxt) {
  // The flag picks whether the DXT data is kept or decoded, and so which names the "kept" and
  // "decoded" cases expect.
  dxtfix::GlTakesDxt(glTakesDxt);
  Read(read, file);
}

tlfix::Bytes PlainQtx() { return dxtfix::Qtx(4, 4, dxtfix::kDXT1, {{tlfix::Pattern(8), false}}); }
tlfix::Bytes PackedQtx() { return dxtfix::Qtx(4, 4, dxtfix::kDXT1, {{tlfix::Pattern(8), true}}); }

void Converted(const std::function<txBitmap*(txBitmap*)>& convert) {
  txBitmap* b = txCreateDummy(0, 4, 4);
  txBitmap* out = convert(b);
  // A converter may return its input itself (the reduction case does), so only a distinct result
  // is freed here.
  if (out && out != b) txFree(&out);
  txFree(&b);
}

int Returns(void*) { return 0; }

struct Case {
  const char* what;
  std::function<void(Work&)> run;
  Names names;
};

// Each case's names are the exact set expected under its mark. They form a set, so repeated
// allocations with the same name count once.
const Case kCases[] = {
    {"PNG read", [](Work& w) { Read(pngRead, w.png); }, {"_png", "pngRead: bitmap", "pngRead: row"}},
    {"PNG read with a palette", [](Work& w) { Read(pngRead, w.palettePng); },
     {"_png", "pngRead: bitmap", "pngRead: row", "pngRead: palette"}},
    {"JPEG read", [](Work& w) { Read(jpegRead, w.jpeg); }, {"jpegRead: struct", "_jpeg", "jpegRead: bitmap"}},
    {"JPEG write with alpha", [](Work&) { Written(jpegWrite, "alpha.jpg", 2); },
     {"TL", "jpegWrite: temp buffer", "_jpeg", "file", "list", "jpegWrite: base", "jpegWrite: fn"}},
    {"DDS read kept", [](Work&) { ReadDxt(ddsRead, dxtfix::PatternDds(dxtfix::kDXT1, 4, 4, 1), 1); },
     {"ddsRead: struct", "ddsRead: bitmap (mipmap)"}},
    {"DDS read decoded", [](Work&) { ReadDxt(ddsRead, dxtfix::PatternDds(dxtfix::kDXT1, 4, 4, 1), 0); },
     {"ddsRead: struct", "ddsRead: bitmap (mipmap, decompress)"}},
    {"QTX read kept", [](Work&) { ReadDxt(ddzRead, PlainQtx(), 1); }, {"_ddz", "ddzRead: dec.nocomp."}},
    {"QTX read decoded", [](Work&) { ReadDxt(ddzRead, PlainQtx(), 0); },
     {"_ddz", "ddzRead: bitmap (mipmap, decompress)"}},
    {"packed QTX read kept", [](Work& w) { ReadDxt(ddzRead, w.packedQtx, 1); }, {"_ddz", "z"}},
    {"packed QTX read decoded", [](Work& w) { ReadDxt(ddzRead, w.packedQtx, 0); },
     {"_ddz", "z", "ddzRead: bitmap (mipmap, decompress)"}},
    {"intensity", [](Work&) { Converted([](txBitmap* b) { return txIntensity(b, 1); }); },
     {"TL", "txIntensity: struct", "txIntensity: bitmap"}},
    {"reduction", [](Work&) { Converted([](txBitmap* b) { return txScale(b, 2, 2) == 0 ? b : nullptr; }); },
     {"TL", "_Shrink: pixel buffer", "_Shrink: bitmap"}},
    {"cache node from a bitmap", [](Work&) { tmLoadFromBitmap("dummy", txCreateDummy(0, 4, 4), TM_MODE_LINEAR); },
     {"TL", "TM", "list"}},
    {"cache node loaded",
     [](Work& w) {
       // The file is placed in the in-memory store that UseMemFiles installed, so tmLoad reads it
       // through "memfiles".
       tlfix::Store().files["x.png"] = w.png;
       if (tmLoad("x.png", TM_MODE_LINEAR) < 0) std::_Exit(6);
     },
     {"tmLoad: New node", "TM", "list", "memfiles", "_png", "pngRead: bitmap", "pngRead: row"}},
    {"face load", [](Work&) { if (ftLoadFace("face.ttf") != 0) std::_Exit(7); },
     {"FR", "file", "font buffer", "list", "new font face"}},
    {"new font", [](Work&) { ftFreeFont(ftNewFont(FR_ENC_LATIN1, 0xFFFFFFFFu, 0, 3)); }, {"new font"}},
    {"font render",
     [](Work& w) {
       frtest::Target target(64, 16, 32);
       // Both size pointers are null, so the render reports nothing back.
       if (ftRender(w.font, target.bitmap(), "Hi", nullptr, nullptr) != 0) std::_Exit(4);
     },
     {"temp str", "cache"}},
    {"thread start",
     [](Work&) {
       SYS_Thread_p t = SYS_ThreadCreate(Returns, nullptr, 0, "worker");
       if (!t || SYS_ThreadKill(t) != 0) std::_Exit(5);
     },
     {"thread"}},
};

constexpr char kMark[] = "--- ";

// The names of the allocation lines under each mark of the log.
std::map<std::string, Names> NamesByMark(const std::string& log) {
  std::map<std::string, Names> byMark;
  Names* current = nullptr;
  for (const std::string& line : qt::SplitLines(log)) {
    if (line.rfind(kMark, 0) == 0) {
      // sizeof kMark - 1 is 4, the mark without its terminating zero, so "--- PNG read" files its
      // lines under "PNG read".
      current = &byMark[line.substr(sizeof kMark - 1)];
      continue;
    }
    const size_t in = line.find(" - allocated: ");
    // " in " is looked for only after the allocation marker, so an earlier " in " on the line is
    // not taken.
    const size_t from = in == std::string::npos ? in : line.find(" in ", in);
    const size_t colon = line.rfind(':');
    // Lines before the first mark (the setup's) are skipped. The name runs from " in " to the
    // line's last colon, so a tag such as "pngRead: row" keeps its own colon.
    if (!current || from == std::string::npos || colon < from) continue;
    current->insert(line.substr(from + 4, colon - from - 4));
  }
  return byMark;
}

TEST(AllocationNames, ModulesAndTagsInTheAllocationLog) {
  qt::TempDir dir;
  // Runs in a child process, so the allocation logging turned on by these arguments, and all of
  // the setup, stay out of the test process; the log is read afterwards as debug.log in the
  // temporary directory.
  auto r = qt::RunInChild([&] {
    qt::ChangeDir cd(dir.path());
    qt::Args args{"\\bin\\prog", "-v", "-debug-memalloc"};
    SYS_BaseInit(nullptr, args.argc(), args.argv(), nullptr);
    tlfix::UseMemFiles();
    txOptions(TX_OPT_KEEPDXT, 1);
    Work work;
    work.png = Written(pngWrite, "x.png", 0);
    work.palettePng = tlfix::MakePng({4, 4, PNG_COLOR_TYPE_PALETTE, 8, false, 16});
    work.jpeg = Written(jpegWrite, "x.jpg", 0);
    work.packedQtx = PackedQtx();
    // A copy under a new name, so that "face load" registers a new face. Loading kDejaVu again
    // would only return the face that already exists.
    if (!qt::WriteFile("face.ttf", qt::ReadFile(frtest::kDejaVu))) std::_Exit(2);
    tlfix::InstallTextureRecorder();
    tmInit();
    // The face the render case needs is loaded here, before any mark, so its allocations belong to
    // no case.
    if (ftInit() != 0 || ftLoadFace(frtest::kDejaVu) != 0) std::_Exit(2);
    work.font = ftNewFont(FR_ENC_LATIN1, 0xFFFFFFFFu, 0, 3);
    if (!work.font || ftSetFont(work.font, frtest::kDejaVu, 12, 100, 0) != 0) std::_Exit(2);
    for (const Case& c : kCases) {
      // Each case's mark goes into the log before it runs, and the "end" mark stops the last case
      // from collecting the allocations that come after it.
      SYS_DbgMessage(SYS_DBG_MSG, "%s%s\n", kMark, c.what);
      c.run(work);
    }
    SYS_DbgMessage(SYS_DBG_MSG, "%send\n", kMark);
  });
  // A non-zero code points to the step that failed, and the child's error output comes with it.
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto byMark = NamesByMark(qt::ReadFile(dir / "debug.log"));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const auto found = byMark.find(c.what);
    // A fatal check, because the lines that follow read found->second.
    ASSERT_NE(found, byMark.end());
    EXPECT_EQ(found->second, c.names);
  }
}

}  // namespace
