// Shared pieces of the widget toolkit's tests: the GL recorder and the
// synthetic window events of testsupport/widget/glrec.h, headless windows of the real
// window manager on a 1920 x 1080 desktop, and an in-memory image store.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "framework/base/main.h"
#include "framework/fr/FR.h"
#include "framework/tl/TM.h"
#include "testsupport/tl/fixtures.h"
#include "testsupport/tl/memfiles.h"
#include "framework/widget/widget_internal.h"
#include "testsupport/widget/glrec.h"
#include "framework/wm/wm_internal.h"
#include "platform/window.h"
#include "testsupport/testsupport.h"

namespace wdgtest {

// A widget test: the base library started once per process, the window
// manager over headless windows (a window is made at show, its GL context
// cannot be), the recorders in the GL table, an empty image store, a fresh
// texture cache and font renderer, and the toolkit started. TearDown checks
// that no tracked block outlived the test.
class WidgetTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static bool started = false;
    if (!started) {
      static qt::Args args{"\\bin\\widget_test"};
      SYS_BaseInit(nullptr, args.argc(), args.argv(), nullptr);
      plat::SetHeadlessWindows(true);
      ASSERT_EQ(wmInit(), 0);
      started = true;
    }
    wmState.desktopWidth = 1920;
    wmState.desktopHeight = 1080;
  }
  void SetUp() override {
    InstallRecorder();
    files = &tlfix::UseMemFiles();
    txOptions(TX_OPT_QUALITY, 0);
    txOptions(TX_OPT_ORDER, 1);  // as the dialog engine sets it
    tmDone();
    tmInit();
    ftDone();
    ftInit();
    wdgInit();
    blocksBefore = tlfix::TrackedBlocks().size();
  }
  void TearDown() override {
    tmDone();
    ftDone();
    EXPECT_EQ(tlfix::TrackedBlocks().size(), blocksBefore) << "no tracked block outlives the test";
  }
  // Loads a dialog from text; the set, or null.
  SYS_List_p Load(const std::string& xml) { return wdgLoad(WDG_SOURCE_TEXT, xml.c_str()); }
  void AddImage(const std::string& name, const tlfix::Bytes& bytes) { files->files[name] = bytes; }

  tlfix::MemFiles* files = nullptr;
  size_t blocksBefore = 0;
};

// The widget kinds' lines of a log file (with the lines that continue
// them), without the loader's own ("[widget][widget...") and other modules'
// lines. Each source position is written as
// "module:#" (line numbers vary), and numbers of nine digits and more (sequence
// numbers, which the tests before this one in the run decide) as "SEQ".
inline std::vector<std::string> KindLogLines(const std::string& logFile) {
  static const std::regex position(R"(\[([A-Za-z_-]+):[0-9]+:)");
  static const std::regex sequence("[0-9]{9,}");
  std::vector<std::string> lines;
  for (const std::string& line : qt::SplitLines(qt::ReadFile(logFile))) {
    const bool continued = line.rfind('[', 0) != 0;
    if (!continued && (line.rfind("[widget][", 0) != 0 || line.rfind("[widget][widget", 0) == 0)) continue;
    lines.push_back(std::regex_replace(std::regex_replace(line, position, "[$1:#:"), sequence, "SEQ"));
  }
  return lines;
}

// Widgets of a set in order.
inline std::vector<widget_t*> Widgets(SYS_List_p set) {
  std::vector<widget_t*> out;
  for (SYS_List_p n = set; n; n = n->next) out.push_back(static_cast<widget_t*>(n->data));
  return out;
}

}  // namespace wdgtest
