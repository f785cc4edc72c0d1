// Widget sets: loading, numbering, the set operations, the lookups, the
// per-widget operations and colour setters, and unloading.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "testsupport/base/blocks.h"
#include "testsupport/widget/spy.h"
#include "testsupport/widget/widget.h"

namespace {

using namespace wdgtest;

// Holds every set loaded through LoadKept. TearDown unloads them before the base class's TearDown
// runs, so a test that stops on a failed assertion still frees its sets.
class SetTest : public WidgetTest {
 protected:
  void TearDown() override {
    for (SYS_List_p s : sets) wdgUnload(s);
    WidgetTest::TearDown();
  }
  // A null set is not kept, so TearDown never hands null to wdgUnload, which would answer -1 with
  // ERR_BADARG.
  SYS_List_p Keep(SYS_List_p set) {
    if (set) sets.push_back(set);
    return set;
  }
  SYS_List_p LoadKept(const std::string& xml) { return Keep(Load(xml)); }
  // The set leaves the kept list before it is unloaded, so TearDown does not unload it a second
  // time.
  void Unload(SYS_List_p set) {
    std::erase(sets, set);
    wdgUnload(set);
  }
  std::vector<SYS_List_p> sets;
};

std::vector<int32_t> Kinds(SYS_List_p set) {
  std::vector<int32_t> out;
  for (widget_t* w : Widgets(set)) out.push_back(w->kind);
  return out;
}

std::vector<int32_t> Ids(SYS_List_p set) {
  std::vector<int32_t> out;
  for (widget_t* w : Widgets(set)) out.push_back(w->id);
  return out;
}

// Ignore and Other differ only in their result. A test tells which one a widget holds by comparing
// the function pointers.
int32_t Ignore(widget_t*, wm_event_t*) { return 0; }
int32_t Other(widget_t*, wm_event_t*) { return 1; }

// --- loading ------------------------------------------------------------------------------------

struct LoadCase {
  const char* name;
  const char* xml;
  // Expected kind numbers and IDs, in set order.
  std::vector<int32_t> kinds;
  std::vector<int32_t> ids;
};

// Tag and attribute names match in any letter case. Unknown tags, comments, text and the XML
// declaration make no widget, but known tags nested inside unknown ones still do. A tag must match
// a kind's name as a whole, so STYLEX makes nothing.
TEST_F(SetTest, LoadMakesOneWidgetPerKnownTagInDocumentOrder) {
  const LoadCase cases[] = {
      {"flat", R"(<WINDOW ID="1"/><LABEL ID="2" WIDTH="64" HEIGHT="16"/><LINE ID="3"/>)", {0, 5, 4}, {1, 2, 3}},
      {"nested",
       R"(<WINDOW ID="1"><LABEL ID="2" WIDTH="64" HEIGHT="16"/><FRAME ID="3"></FRAME></WINDOW>)",
       {0, 5, 3},
       {1, 2, 3}},
      {"mixed case",
       R"(<window Id="1" wIdTh="300"><Label iD="2" wiDth="64" HEIGHT="16"/><lInE id="3"/></window>)",
       {0, 5, 4},
       {1, 2, 3}},
      {"unknown tags",
       R"(<?xml version="1.0"?><dialog><!-- c --><WINDOW ID="1"/><box x="1"><LINE ID="3"/>text</box>
                          <STYLEX ID="9"/></dialog>)",
       {0, 4},
       {1, 3}},
      {"every simple kind",
       R"(<WINDOW ID="1"/><LINE ID="2"/><FRAME ID="3"/><STYLE ID="4"/><LABEL ID="5" WIDTH="64" HEIGHT="16"/>)",
       {0, 4, 3, 10, 5},
       {1, 2, 3, 4, 5}},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case unloads its own set at the end of the loop instead of keeping it.
    SYS_List_p set = Load(c.xml);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(errGetLastError(), 0);
    EXPECT_EQ(Kinds(set), c.kinds);
    EXPECT_EQ(Ids(set), c.ids);
    // Every case lists its WINDOW first, so the first widget is the WINDOW.
    widget_t* window = Widgets(set)[0];
    for (widget_t* w : Widgets(set)) {
      EXPECT_EQ(w->set, set) << "every widget reaches the whole set";
      EXPECT_EQ(w->kind_row, wdgKinds[w->kind]);
      // Loading leaves every widget hidden; only a show makes it visible.
      EXPECT_EQ(w->visible, 0);
      if (w != window) {
        // A widget loaded after the WINDOW keeps that WINDOW's window-manager window as
        // set_window.
        EXPECT_EQ(w->set_window, window->window);
      }
    }
    // The router finds a set through this user pointer of the window.
    EXPECT_EQ(wmOptions(window->window, WM_OPT_GET_USERDATA, 0), reinterpret_cast<intptr_t>(set))
        << "the set is its window's user pointer";
    wdgUnload(set);
  }
  EXPECT_EQ(wdgKinds[WDG_KIND_COUNT], nullptr);
}

// Each widget's record carries the tag of its kind, and so does a group's
// list of members.
TEST_F(SetTest, WidgetBlocksCarryTheTagsOfTheirKinds) {
  const std::vector<std::string> before = basetest::TrackedBlocks();
  // The GROUP names two members with repeated WID attributes. The expected names add one
  // member-list block to the three widget records.
  SYS_List_p set = Load(R"(<WINDOW ID="1"/><LINE ID="2"/><GROUP ID="3" WID="2" WID="1"/>)");
  ASSERT_NE(set, nullptr);
  // Beside them: the set's window, under the window manager's names, and
  // the list nodes.
  EXPECT_EQ(basetest::NamesOfBlocksSince(before),
            (std::multiset<std::string>{"new widget", "new widget", "new widget", "WID list", "New Window", "WM",
                                        "list", "list", "list", "list"}));
  wdgUnload(set);
}

TEST_F(SetTest, MixedCaseAttributesSetTheSameFields) {
  // The tag is lower case and the attributes are mixed case. They still fill the same fields as
  // upper-case names.
  SYS_List_p set = LoadKept(R"(<WINDOW/><line x="3" Y="4" wIDTH="5" HeIgHt="6"/>)");
  ASSERT_NE(set, nullptr);
  widget_t* w = Widgets(set)[1];
  EXPECT_EQ(w->x, 3);
  EXPECT_EQ(w->y, 4);
  EXPECT_EQ(w->width, 5);
  EXPECT_EQ(w->height, 6);
}

// BOGUS is no attribute keyword, so the first LINE's init fails and that tag gives no widget. It
// still took a sequence number: WINDOW gets N, the failed LINE N+1, and the LINE with ID 3 gets
// N+2.
TEST_F(SetTest, ATagWhoseInitFailsIsLeftOutButUsesUpItsNumber) {
  SYS_List_p set = LoadKept(R"(<WINDOW ID="1"/><LINE ID="2" BOGUS="1"/><LINE ID="3"/>)");
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(Ids(set), (std::vector<int32_t>{1, 3}));
  std::vector<widget_t*> w = Widgets(set);
  EXPECT_EQ(w[1]->seq, w[0]->seq + 2);
}

// The counter is shared by every load of the run and starts at WDG_SEQ_FIRST. Earlier tests may
// already have used numbers, so the first value is only checked to be at least that.
TEST_F(SetTest, SequenceNumbersGoOnAcrossLoadsAndNeverRepeat) {
  SYS_List_p first = LoadKept(R"(<WINDOW/><LINE/><LINE/>)");
  SYS_List_p second = LoadKept(R"(<WINDOW/><LINE/>)");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  std::vector<widget_t*> a = Widgets(first), b = Widgets(second);
  EXPECT_GE(a[0]->seq, WDG_SEQ_FIRST);
  EXPECT_EQ(a[1]->seq, a[0]->seq + 1);
  EXPECT_EQ(a[2]->seq, a[0]->seq + 2);
  // The second load goes on from the first: a[2] + 1 and a[2] + 2.
  EXPECT_EQ(b[0]->seq, a[2]->seq + 1);
  EXPECT_EQ(b[1]->seq, a[2]->seq + 2);
}

// Without a WINDOW the set still loads, but the last error is ERR_NOTLISTED. No window-manager
// window carries the set as user data, no widget has a set_window, and a draw pass returns 0 while
// leaving that error in place.
TEST_F(SetTest, ASetWithoutWindowLoadsWithErrorFourteenAndIsAttachedToNothing) {
  SYS_List_p set = LoadKept(R"(<LINE ID="1"/><FRAME ID="2"/>)");
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(errGetLastError(), ERR_NOTLISTED);
  EXPECT_EQ(Ids(set), (std::vector<int32_t>{1, 2}));
  for (SYS_List_p n = wmState.windows; n; n = n->next)
    EXPECT_NE(static_cast<wm_window_t*>(n->data)->userData, reinterpret_cast<intptr_t>(set));
  for (widget_t* w : Widgets(set)) EXPECT_EQ(w->set_window, nullptr);
  EXPECT_EQ(wdgDrawAll(set), 0);
  EXPECT_EQ(errGetLastError(), ERR_NOTLISTED);
}

// Only widgets that come after the WINDOW see its window. The LINE in front of it keeps a null
// set_window.
TEST_F(SetTest, WidgetsBeforeTheWindowHaveNoWindowToDrawIn) {
  SYS_List_p set = LoadKept(R"(<LINE/><WINDOW/><LINE/>)");
  ASSERT_NE(set, nullptr);
  std::vector<widget_t*> w = Widgets(set);
  EXPECT_EQ(w[0]->set_window, nullptr);
  EXPECT_EQ(w[2]->set_window, w[1]->window);
  EXPECT_EQ(wmOptions(w[1]->window, WM_OPT_GET_USERDATA, 0), reinterpret_cast<intptr_t>(set));
}

TEST_F(SetTest, DocumentsThatMakeNoWidgetGiveNoSet) {
  // A document with no known tag, an empty text and an unclosed tag each give no set.
  for (const char* xml : {"<dialog><box/></dialog>", "", "<WINDOW"}) {
    SCOPED_TRACE(xml);
    EXPECT_EQ(Load(xml), nullptr);
  }
  // A file that cannot be read gives no set and leaves a nonzero last error.
  EXPECT_EQ(wdgLoad(WDG_SOURCE_FILE, "no-such-dialog.xml"), nullptr);
  EXPECT_NE(errGetLastError(), 0);
}

// --- set operations -----------------------------------------------------------------------------

TEST_F(SetTest, ShowAllMakesVisibleSendsShowThenDrawsOnce) {
  // Spied entries read "position:type". ShowAll sends show (6) to every widget in set order, then
  // draw (3) to each once.
  SYS_List_p set = LoadKept(R"(<WINDOW/><LINE/><FRAME/><LABEL WIDTH="64" HEIGHT="16"/>)");
  ASSERT_NE(set, nullptr);
  SpyOn(set);
  widget_t* window = Widgets(set)[0];
  EXPECT_EQ(wdgShowAll(set), 0);
  for (widget_t* w : Widgets(set)) EXPECT_EQ(w->visible, 1);
  EXPECT_EQ(SpiedTypes(set), (std::vector<std::string>{"0:6", "1:6", "2:6", "3:6", "0:3", "1:3", "2:3", "3:3"}));
  {
    // FakeContext gives the window a context, so the draw pass reaches the recorder. The set is
    // unloaded inside the scope, while that context still exists.
    FakeContext context(window->window);
    Spied().clear();
    Calls().clear();
    EXPECT_EQ(wdgDrawAll(set), 0);
    ASSERT_FALSE(Calls().empty());
    EXPECT_EQ(Calls()[0], "makecurrent") << "the pass starts in the set's context";
    // A draw pass gives each widget exactly one draw event.
    EXPECT_EQ(SpiedTypes(set), (std::vector<std::string>{"0:3", "1:3", "2:3", "3:3"}));
    Unload(set);
  }
}

// HideAll sends hide (7) to every widget. After it, neither a draw pass nor a frame of wdgProcess
// makes any GL call.
TEST_F(SetTest, NothingIsDrawnAfterHideAll) {
  SYS_List_p set = LoadKept(R"(<WINDOW/><LINE X="1" Y="1" X2="30" Y2="30"/><FRAME WIDTH="20" HEIGHT="20"/>)");
  ASSERT_NE(set, nullptr);
  wdgShowAll(set);
  SpyOn(set);
  EXPECT_EQ(wdgHideAll(set), 0);
  for (widget_t* w : Widgets(set)) EXPECT_EQ(w->visible, 0);
  EXPECT_EQ(SpiedTypes(set), (std::vector<std::string>{"0:7", "1:7", "2:7"}));
  Calls().clear();
  wdgDrawAll(set);
  wdgProcess(set);
  EXPECT_TRUE(Calls().empty());
}

// wdgProcess may deliver other window events first, so only the last two spied entries are
// checked: one draw per widget.
TEST_F(SetTest, ProcessRunsOneFrame) {
  SYS_List_p set = LoadKept(R"(<WINDOW/><LINE/>)");
  ASSERT_NE(set, nullptr);
  wdgShowAll(set);
  SpyOn(set);
  EXPECT_EQ(wdgProcess(set), 0);
  std::vector<std::string> types = SpiedTypes(set);
  ASSERT_GE(types.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(types.end() - 2, types.end()), (std::vector<std::string>{"0:3", "1:3"}));
}

// The widget pointers are copied before the unload, because the set list is gone after it. Destroy
// (5) reaches the LABEL and the LINE before the WINDOW.
TEST_F(SetTest, UnloadDestroysTheWidgetsThenTheWindowAndFreesEverything) {
  SYS_List_p set =
      LoadKept(R"(<WINDOW TITLE="t" NAME="n"/><LABEL TITLE="a" NAME="b" VALUE="x" WIDTH="64" HEIGHT="16"/><LINE/>)");
  ASSERT_NE(set, nullptr);
  const std::vector<widget_t*> widgets = Widgets(set);
  wdgShowAll(set);
  SpyOn(set);
  Unload(set);
  EXPECT_EQ(SpiedTypes(widgets), (std::vector<std::string>{"1:5", "2:5", "0:5"}));
  // TearDown checks that no tracked block is left.
}

// The counter is static because a lambda passed as a plain function pointer cannot capture. It is
// reset on each run. Destroying the window during the unload delivers no WM_EVENT_WINDOW to any
// callback.
TEST_F(SetTest, TheWindowsOwnCloseReachesNoWidgetOnUnload) {
  SYS_List_p set = LoadKept(R"(<WINDOW/><LINE/>)");
  ASSERT_NE(set, nullptr);
  wdgShowAll(set);
  static int closes = 0;
  closes = 0;
  wdgSetCallbackAll(set, [](widget_t*, wm_event_t* e) -> int32_t {
    if (e->type == WM_EVENT_WINDOW) ++closes;
    return 0;
  });
  Unload(set);
  EXPECT_EQ(closes, 0);
}

// --- lookups and callbacks ------------------------------------------------------------------------

TEST_F(SetTest, FindGivesTheFirstWidgetWithTheIdOrKind) {
  // Two widgets share ID 7, and wdgFind gives the first in set order; wdgFindKind does the same
  // for kinds. A miss sets ERR_NOTLISTED and a null set sets ERR_BADARG, both with a null result.
  SYS_List_p set = LoadKept(R"(<WINDOW ID="1"/><LABEL ID="7" WIDTH="64" HEIGHT="16"/><LINE ID="7"/><LINE ID="8"/>)");
  ASSERT_NE(set, nullptr);
  std::vector<widget_t*> w = Widgets(set);
  EXPECT_EQ(wdgFind(set, 7), w[1]);
  EXPECT_EQ(wdgFind(set, 8), w[3]);
  EXPECT_EQ(wdgFindKind(set, WDG_KIND_LINE), w[2]);
  EXPECT_EQ(wdgFindKind(set, WDG_KIND_WINDOW), w[0]);
  EXPECT_EQ(errGetLastError(), 0);
  EXPECT_EQ(wdgFind(set, 99), nullptr);
  EXPECT_EQ(errGetLastError(), ERR_NOTLISTED);
  EXPECT_EQ(wdgFindKind(set, WDG_KIND_PROGRESS), nullptr);
  EXPECT_EQ(errGetLastError(), ERR_NOTLISTED);
  EXPECT_EQ(wdgFind(nullptr, 1), nullptr);
  EXPECT_EQ(errGetLastError(), ERR_BADARG);
  EXPECT_EQ(wdgFindKind(nullptr, 0), nullptr);
  EXPECT_EQ(errGetLastError(), ERR_BADARG);
}

// wdgSetCallbackAll gives every widget the same function. A null callback is refused with
// ERR_BADARG, and the widget keeps the one it had.
TEST_F(SetTest, CallbacksAreSetOnOneOrAll) {
  SYS_List_p set = LoadKept(R"(<WINDOW/><LINE/><FRAME/>)");
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(wdgSetCallbackAll(set, Ignore), 0);
  for (widget_t* w : Widgets(set)) EXPECT_EQ(w->callback, Ignore);
  widget_t* line = Widgets(set)[1];
  EXPECT_EQ(wdgSetCallback(line, Other), 0);
  EXPECT_EQ(line->callback, Other);
  EXPECT_EQ(wdgSetCallback(line, nullptr), -1);
  EXPECT_EQ(errGetLastError(), ERR_BADARG);
  EXPECT_EQ(line->callback, Other);
  EXPECT_EQ(wdgSetCallbackAll(set, nullptr), -1);
  EXPECT_EQ(errGetLastError(), ERR_BADARG);
  EXPECT_EQ(wdgSetCallbackAll(nullptr, Ignore), -1);
  EXPECT_EQ(errGetLastError(), ERR_BADARG);
}

TEST_F(SetTest, SetOperationsRefuseANullSet) {
  // Each set-wide operation takes only the set, so one list covers all five refusals of a null
  // set.
  const std::function<int(SYS_List_p)> operations[] = {wdgUnload, wdgShowAll, wdgHideAll, wdgDrawAll, wdgProcess};
  for (const auto& op : operations) {
    EXPECT_EQ(op(nullptr), -1);
    EXPECT_EQ(errGetLastError(), ERR_BADARG);
  }
}

// --- one widget ---------------------------------------------------------------------------------

struct FlagCase {
  const char* name;
  std::function<int(widget_t*)> op;
  // A pointer to member, so one loop covers both the visible and the disabled flag.
  int32_t widget_t::*flag;
  // The flag is forced to before, then expected to read after once the operation has run.
  int32_t before, after;
  int32_t event;
};

// The redraw case starts with disabled set to 1 and expects wdgRedraw to leave it at 0 while
// sending WDG_EVENT_DRAW.
TEST_F(SetTest, ShowHideEnableDisableRedrawSetTheirFlagAndSendTheirEvent) {
  const FlagCase cases[] = {
      {"show", wdgShow, &widget_t::visible, 0, 1, WDG_EVENT_SHOW},
      {"hide", wdgHide, &widget_t::visible, 1, 0, WDG_EVENT_HIDE},
      {"enable", wdgEnable, &widget_t::disabled, 1, 0, WDG_EVENT_ENABLE},
      {"disable", wdgDisable, &widget_t::disabled, 0, 1, WDG_EVENT_DISABLE},
      {"redraw", wdgRedraw, &widget_t::disabled, 1, 0, WDG_EVENT_DRAW},
  };
  SYS_List_p set = LoadKept(R"(<WINDOW/><LINE/>)");
  ASSERT_NE(set, nullptr);
  widget_t* line = Widgets(set)[1];
  SpyOn(set);
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(c.name);
    Spied().clear();
    // Forcing the flag first keeps each case independent of the one before it.
    line->*c.flag = c.before;
    EXPECT_EQ(c.op(line), 0);
    EXPECT_EQ(line->*c.flag, c.after);
    // Exactly one event, and it goes to the LINE at position 1.
    EXPECT_EQ(SpiedTypes(set), (std::vector<std::string>{"1:" + std::to_string(c.event)}));
    EXPECT_EQ(c.op(nullptr), -1);
    EXPECT_EQ(errGetLastError(), ERR_BADARG);
  }
}

// wdgSetPos and wdgSetSize each send one change event (10). Either out pointer of the getters may
// be null, and then only the other is written.
TEST_F(SetTest, PositionAndSizeAreSetAndRead) {
  SYS_List_p set = LoadKept(R"(<WINDOW/><LINE X="1" Y="2" WIDTH="3" HEIGHT="4"/>)");
  ASSERT_NE(set, nullptr);
  widget_t* line = Widgets(set)[1];
  int32_t a = 0, b = 0;
  EXPECT_EQ(wdgGetPos(line, &a, &b), 0);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(wdgGetSize(line, &a, &b), 0);
  EXPECT_EQ(a, 3);
  EXPECT_EQ(b, 4);
  SpyOn(set);
  EXPECT_EQ(wdgSetPos(line, 10, 20), 0);
  EXPECT_EQ(wdgSetSize(line, 30, 40), 0);
  EXPECT_EQ(SpiedTypes(set), (std::vector<std::string>{"1:10", "1:10"}));
  EXPECT_EQ(wdgGetPos(line, &a, nullptr), 0);
  EXPECT_EQ(a, 10);
  EXPECT_EQ(wdgGetPos(line, nullptr, &b), 0);
  EXPECT_EQ(b, 20);
  EXPECT_EQ(wdgGetSize(line, &a, nullptr), 0);
  EXPECT_EQ(a, 30);
  EXPECT_EQ(wdgGetSize(line, nullptr, &b), 0);
  EXPECT_EQ(b, 40);
}

// The new title is a copy: changing the caller's string afterwards leaves the widget's title as
// set. A null title is refused, and the old one stays.
TEST_F(SetTest, TitleAndSourceAreCopiedAndReplaced) {
  SYS_List_p set = LoadKept(R"(<WINDOW/><LINE TITLE="old" SRC="old.tga"/>)");
  ASSERT_NE(set, nullptr);
  widget_t* line = Widgets(set)[1];
  SpyOn(set);
  std::string title = "new title";
  EXPECT_EQ(wdgSetTitle(line, title.c_str()), 0);
  title[0] = 'X';
  EXPECT_STREQ(line->title, "new title");
  EXPECT_EQ(wdgSetSrc(line, "new.tga"), 0);
  EXPECT_STREQ(line->src, "new.tga");
  EXPECT_EQ(SpiedTypes(set), (std::vector<std::string>{"1:10", "1:10"}));
  EXPECT_EQ(wdgSetTitle(line, nullptr), -1);
  EXPECT_EQ(errGetLastError(), ERR_BADARG);
  EXPECT_EQ(wdgSetSrc(nullptr, "x"), -1);
  EXPECT_EQ(errGetLastError(), ERR_BADARG);
  EXPECT_STREQ(line->title, "new title");
}

// Every per-widget call refuses a null widget with -1 and ERR_BADARG; wdgGetValueStr answers null
// instead.
TEST_F(SetTest, NullWidgetsGiveErrorTen) {
  int32_t v = 0;
  const std::function<int()> calls[] = {
      [] { return wdgChanged(nullptr); },
      [] { return wdgSetTitle(nullptr, "x"); },
      [&] { return wdgGetPos(nullptr, &v, &v); },
      [&] { return wdgGetSize(nullptr, &v, &v); },
      [] { return wdgSetPos(nullptr, 1, 2); },
      [] { return wdgSetSize(nullptr, 1, 2); },
      [] { return wdgSetCallback(nullptr, Ignore); },
      [] { return wdgGetValue(nullptr); },
      [] { return static_cast<int>(wdgGetValueFloat(nullptr)); },
  };
  for (const auto& call : calls) {
    EXPECT_EQ(call(), -1);
    EXPECT_EQ(errGetLastError(), ERR_BADARG);
  }
  EXPECT_EQ(wdgGetValueStr(nullptr), nullptr);
  EXPECT_EQ(errGetLastError(), ERR_BADARG);
  // A value-initialised widget has no kind row, so wdgChanged has no kind to send the change to.
  widget_t bare{};
  EXPECT_EQ(wdgChanged(&bare), -1) << "a widget without a kind cannot be told";
  EXPECT_EQ(errGetLastError(), ERR_BADARG);
}

// VALUE reads as an integer, a float or a string. A VALUE that reads as a number ("3") gives no
// string.
TEST_F(SetTest, ValuesAreReadAsTheyWereGiven) {
  SYS_List_p set =
      LoadKept(R"(<WINDOW/><LINE ID="1" VALUE="3"/><LINE ID="2" VALUE="0.25"/><LINE ID="3" VALUE="abc"/>)");
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(wdgGetValue(wdgFind(set, 1)), 3);
  EXPECT_FLOAT_EQ(wdgGetValueFloat(wdgFind(set, 2)), 0.25f);
  EXPECT_STREQ(wdgGetValueStr(wdgFind(set, 3)), "abc");
  EXPECT_EQ(wdgGetValueStr(wdgFind(set, 1)), nullptr);
}

// The click at (50, 20) lies inside the box's rectangle, which runs from 10 to 110 across and 10
// to 30 down. The value is read after a draw pass that follows each press and release, and goes 1,
// 0, 1.
TEST_F(SetTest, ACheckBoxReadsOneAfterATickAndZeroAfterTheNext) {
  SYS_List_p set = LoadKept(R"(<WINDOW/><CHECKBOX ID="1" X="10" Y="10" WIDTH="100" HEIGHT="20" TITLE="c"/>)");
  ASSERT_NE(set, nullptr);
  wm_window_t* window = Widgets(set)[0]->window;
  widget_t* box = wdgFind(set, 1);
  ASSERT_NE(box, nullptr);
  wdgShowAll(set);
  EXPECT_EQ(wdgGetValue(box), 0);
  for (int32_t expected : {1, 0, 1}) {
    Route(Press(window, 50, 20));
    Route(Release(window, 50, 20));
    wdgDrawAll(set);
    EXPECT_EQ(wdgGetValue(box), expected);
  }
}

// VALUE="1" starts the box ticked, and "0" starts it clear.
TEST_F(SetTest, ACheckBoxGivenAsTickedReadsOne) {
  SYS_List_p set = LoadKept(R"(<WINDOW/><CHECKBOX ID="1" VALUE="1"/><CHECKBOX ID="2" VALUE="0"/>)");
  ASSERT_NE(set, nullptr);
  ASSERT_NE(wdgFind(set, 1), nullptr);
  EXPECT_EQ(wdgGetValue(wdgFind(set, 1)), 1);
  EXPECT_EQ(wdgGetValue(wdgFind(set, 2)), 0);
}

// --- colour setters -----------------------------------------------------------------------------

struct ColourSetter {
  const char* name;
  // The setter that parses a colour text.
  int (*text)(widget_t*, const char*);
  // The setter that takes four integers, one per channel.
  int (*bytes)(widget_t*, int32_t, int32_t, int32_t, int32_t);
  // Pointer to the four-float colour in the style block that both setters write.
  float (widget_style_t::*field)[4];
};

const ColourSetter kSetters[] = {
    {"FC", wdgSetFC, wdgSetFCi, &widget_style_t::fc},     {"BC", wdgSetBC, wdgSetBCi, &widget_style_t::bc},
    {"OC", wdgSetOC, wdgSetOCi, &widget_style_t::oc},     {"TC", wdgSetTC, wdgSetTCi, &widget_style_t::tc},
    {"BTC", wdgSetBTC, wdgSetBTCi, &widget_style_t::btc}, {"BBC", wdgSetBBC, wdgSetBBCi, &widget_style_t::bbc},
    {"BLC", wdgSetBLC, wdgSetBLCi, &widget_style_t::blc}, {"BRC", wdgSetBRC, wdgSetBRCi, &widget_style_t::brc},
};

// Channels are floats made by dividing by 255, so they are compared within 1e-6.
void ExpectColour(const float* c, float r, float g, float b, float a) {
  EXPECT_NEAR(c[0], r, 1e-6);
  EXPECT_NEAR(c[1], g, 1e-6);
  EXPECT_NEAR(c[2], b, 1e-6);
  EXPECT_NEAR(c[3], a, 1e-6);
}

// Worked values: "11223344" gives 0x11/255 through 0x44/255. The bytes 100 give 100/255 =
// 0.392157. For 0x1FF, -1, 0x100, 0x80 the low bytes are 0xFF, 0xFF, 0x00, 0x80, which read 1, 1,
// 0 and 0x80/255.
TEST_F(SetTest, ColourSettersSetTheirColourAndSendAChange) {
  SYS_List_p set = LoadKept(R"(<WINDOW/><LINE/>)");
  ASSERT_NE(set, nullptr);
  widget_t* line = Widgets(set)[1];
  SpyOn(set);
  for (const ColourSetter& s : kSetters) {
    SCOPED_TRACE(s.name);
    const float* c = line->style.*s.field;
    Spied().clear();
    EXPECT_EQ(s.text(line, "FF"), 0);
    ExpectColour(c, 0, 0, 0, 1);  // a short text fills from the low end: alpha only
    EXPECT_EQ(s.text(line, "11223344"), 0);
    ExpectColour(c, 0x11 / 255.0f, 0x22 / 255.0f, 0x33 / 255.0f, 0x44 / 255.0f);
    EXPECT_EQ(s.bytes(line, 100, 100, 100, 255), 0);
    ExpectColour(c, 0.392157f, 0.392157f, 0.392157f, 1.0f);
    EXPECT_EQ(s.bytes(line, 0x1FF, -1, 0x100, 0x80), 0);  // only the low 8 bits count
    ExpectColour(c, 1, 1, 0, 0x80 / 255.0f);
    // Four successful sets, four change events to the LINE.
    EXPECT_EQ(SpiedTypes(set), (std::vector<std::string>(4, "1:10")));
    EXPECT_EQ(s.text(nullptr, "FF"), -1);
    EXPECT_EQ(errGetLastError(), ERR_BADARG);
    EXPECT_EQ(s.text(line, nullptr), -1);
    EXPECT_EQ(errGetLastError(), ERR_BADARG);
    EXPECT_EQ(s.bytes(nullptr, 1, 2, 3, 4), -1);
    EXPECT_EQ(errGetLastError(), ERR_BADARG);
  }
}

// The whole style block is copied before each set. The seven other colours must come out equal to
// the copy in every channel.
TEST_F(SetTest, EachSetterTouchesOnlyItsOwnColour) {
  SYS_List_p set = LoadKept(R"(<WINDOW/><LINE/>)");
  ASSERT_NE(set, nullptr);
  widget_t* line = Widgets(set)[1];
  for (const ColourSetter& s : kSetters) {
    SCOPED_TRACE(s.name);
    widget_style_t before = line->style;
    s.bytes(line, 1, 2, 3, 4);
    for (const ColourSetter& other : kSetters) {
      if (other.field == s.field) continue;
      for (int i = 0; i < 4; ++i) EXPECT_EQ((line->style.*other.field)[i], (before.*other.field)[i]) << other.name;
    }
  }
}

}  // namespace
