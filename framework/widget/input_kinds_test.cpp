// The input kinds: BUTTON, GROUP, CHECKBOX, RADIOBUTTON and PROGRESS, over
// the recording GL, with real FreeType text where the text matters.
#include <string>
#include <vector>

#include "testsupport/fr/fr.h"
#include "testsupport/widget/widget.h"

namespace {

using namespace wdgtest;

// Counts the user callback's calls; SetUp and each loop case reset it.
int gCalls = 0;
// What the last call of the user callback found: the kind's own action comes
// first, so the callback sees the state that the event has made.
int32_t gSeenPressed = -1, gSeenValue = -1;
// Stores what the widget holds at call time, so a test can check that the kind acted before the
// callback ran.
int32_t CountCall(widget_t* w, wm_event_t*) {
  ++gCalls;
  gSeenPressed = w->pressed;
  gSeenValue = w->value_int;
  return 0;
}

class InputKinds : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    gCalls = 0;
  }
  // Unloads the set that the test last loaded and frees the font made by RealFont. Loops unload
  // each set themselves and set it to null, so nothing is unloaded twice.
  void TearDown() override {
    if (set) wdgUnload(set);
    if (font) ftFreeFont(font);
    WidgetTest::TearDown();
  }

  // Loads the document as this test's set; the widgets in order.
  std::vector<widget_t*> LoadSet(const std::string& xml) {
    // Overwrites the fixture's set without unloading the old one, so a caller must unload and null
    // it first.
    set = Load(xml);
    return Widgets(set);
  }
  widget_t* LoadOne(const std::string& xml) {
    std::vector<widget_t*> all = LoadSet(xml);
    // Gives null when the document did not give exactly one widget, so ASSERT_NE catches a failed
    // load.
    return all.size() == 1 ? all[0] : nullptr;
  }

  // DejaVu Sans as a FONT widget makes it: ISO-8859-1, white, left and top
  // aligned, size 14, the face found by its path.
  FR_Font_t* RealFont() {
    // The font is made once per test and freed in TearDown.
    if (font) return font;
    // The face is loaded by its path, so that ftSetFont can find it under the same path.
    EXPECT_EQ(ftLoadFace(frtest::kDejaVu), 0);
    font = ftNewFont(FR_ENC_LATIN1, 0xFFFFFFFFu, FR_HALIGN_LEFT, FR_VALIGN_TOP);
    EXPECT_NE(font, nullptr);
    // Size 14, weight 100, not italic.
    EXPECT_EQ(ftSetFont(font, frtest::kDejaVu, 14, 100, 0), 0);
    return font;
  }
  // Gives the widget the real font and has it render its text again.
  void UseRealFont(widget_t* w) {
    w->style.font = RealFont();
    // wdgChanged makes the widget render its text again with the font just given.
    wdgChanged(w);
  }
  // The width the real font gives a text.
  int32_t TextWidth(const char* text) {
    constexpr int32_t kRgba = 2;  // txCreateDummy's 32-bit kind
    // The bitmap has the size the kinds render their text into, so the width matches what a widget
    // would get.
    txBitmap* bitmap = txCreateDummy(kRgba, WDG_TEXT_BITMAP_WIDTH, WDG_TEXT_BITMAP_HEIGHT);
    int width = 0, height = 0;
    EXPECT_EQ(ftRender(RealFont(), bitmap, text, &width, &height), 0);
    txFree(&bitmap);
    return width;
  }

  // Owned by the fixture, which unloads it in TearDown if a test leaves it set.
  SYS_List_p set = nullptr;
  FR_Font_t* font = nullptr;
};

// The record is taken by value, so the handler works on a copy. The handler's result is returned:
// 1 when it accepted the event in these tests.
int Send(widget_t* w, wm_event_t e) { return w->kind_row->event(w, &e); }
void Draw(widget_t* w) { wdgSendEvent(w, WDG_EVENT_DRAW); }

std::string V(double x, double y) { return "vertex " + Num(x) + " " + Num(y); }

// The four lines from the one equal to `first` on (empty when it is missing).
std::vector<std::string> FourFrom(const std::string& first) {
  // Returns the first four lines starting at the first match, to pick out one quad among a draw's
  // calls.
  const auto& c = Calls();
  for (size_t i = 0; i + 4 <= c.size(); ++i)
    if (c[i] == first) return {c.begin() + static_cast<long>(i), c.begin() + static_cast<long>(i) + 4};
  return {};
}

// --- the mouse rule --------------------------------------------------------------------------------

// Every kind sits at (100, 50), 80 x 20.
constexpr const char* kPlace = R"( X="100" Y="50" WIDTH="80" HEIGHT="20" TITLE="Go")";
// kOnEdge lies on the left edge at x 100, which the strict test counts as outside.
enum Where { kInside, kOutside, kOnEdge };

wm_event_t MouseAt(Where where, int32_t action, int32_t left) {
  switch (where) {
    case kInside: return Mouse(nullptr, 120, 60, action, left);
    case kOutside: return Mouse(nullptr, 300, 300, action, left);
    case kOnEdge: break;
  }
  return Mouse(nullptr, 100, 60, action, left);  // on the left edge: not strictly inside
}

// action is 0 for a move, 1 for a press and 4 for a release, and left tells whether the left
// button is held. The rest is the expected state after the step: calls counts all callbacks since
// the widget was loaded, and result is the handler's return.
struct Step {
  const char* what;
  int32_t action, left;
  Where where;
  int32_t hover, pressed, value, calls, result;
};
struct MouseCase {
  const char* tag;
  std::vector<Step> steps;
};

// BUTTON and PROGRESS: pressed is 1 only while a held button is inside. Every event inside calls
// back and returns 1, while outside or on the edge clears hover and pressed without a call.
const std::vector<Step> kPushSteps = {
    {"move inside", 0, 0, kInside, 1, 0, 0, 1, 1},   {"press", 1, 1, kInside, 1, 1, 0, 2, 1},
    {"held move", 0, 1, kInside, 1, 1, 0, 3, 1},     {"release", 4, 0, kInside, 1, 0, 0, 4, 1},
    {"held move out", 0, 1, kOutside, 0, 0, 0, 4, 0}, {"press on the edge", 1, 1, kOnEdge, 0, 0, 0, 4, 0},
};

// CHECKBOX toggles on a press and again on every held move inside, and a release keeps the value.
// So 0 goes to 1 on the press, then 0, 1, 0 on the three moves, stays 0 at the release, and the
// click's press ticks it back to 1.
const MouseCase kMouseCases[] = {
    {"BUTTON", kPushSteps},
    {"PROGRESS", kPushSteps},
    {"CHECKBOX",
     {
         {"move inside", 0, 0, kInside, 1, 0, 0, 1, 1},
         {"press ticks", 1, 1, kInside, 1, 0, 1, 2, 1},
         {"held move toggles", 0, 1, kInside, 1, 0, 0, 3, 1},
         {"held move toggles again", 0, 1, kInside, 1, 0, 1, 4, 1},
         {"third held move", 0, 1, kInside, 1, 0, 0, 5, 1},
         {"release keeps", 4, 0, kInside, 1, 0, 0, 6, 1},
         {"click: press", 1, 1, kInside, 1, 0, 1, 7, 1},
         {"click: release", 4, 0, kInside, 1, 0, 1, 8, 1},
         {"held move out", 0, 1, kOutside, 0, 0, 1, 8, 0},
         {"press on the edge", 1, 1, kOnEdge, 0, 0, 1, 8, 0},
     }},
    {"RADIOBUTTON",
     {
         {"move inside", 0, 0, kInside, 1, 0, 0, 1, 1},
         {"press selects", 1, 1, kInside, 1, 0, 1, 2, 1},
         {"held move keeps", 0, 1, kInside, 1, 0, 1, 3, 1},
         {"release keeps", 4, 0, kInside, 1, 0, 1, 4, 1},
         {"pressing again keeps", 1, 1, kInside, 1, 0, 1, 5, 1},
         {"move out", 0, 0, kOutside, 0, 0, 1, 5, 0},
         {"press on the edge", 1, 1, kOnEdge, 0, 0, 1, 5, 0},
     }},
};

TEST_F(InputKinds, MouseStatesFollowTheRuleOfEachKind) {
  for (const MouseCase& c : kMouseCases) {
    SCOPED_TRACE(c.tag);
    widget_t* w = LoadOne(std::string("<") + c.tag + kPlace + "/>");
    ASSERT_NE(w, nullptr);
    wdgSetCallback(w, CountCall);
    // The load does not show the widget, and a hidden widget ignores the mouse, so it is made
    // visible here.
    w->visible = 1;
    gCalls = 0;
    for (const Step& s : c.steps) {
      SCOPED_TRACE(s.what);
      const int callsBefore = gCalls;
      EXPECT_EQ(Send(w, MouseAt(s.where, s.action, s.left)), s.result);
      EXPECT_EQ(w->hover, s.hover);
      EXPECT_EQ(w->pressed, s.pressed);
      EXPECT_EQ(w->value_int, s.value);
      EXPECT_EQ(gCalls, s.calls);
      // The state the callback saw is checked only on steps that called it.
      if (gCalls != callsBefore) {
        EXPECT_EQ(gSeenPressed, s.pressed) << "the callback runs after the kind's action";
        EXPECT_EQ(gSeenValue, s.value) << "the callback runs after the kind's action";
      }
    }
    wdgUnload(set);
    set = nullptr;
  }
}

// Only BUTTON and PROGRESS start `pressed` again from 0 at each mouse event;
// a tick box and a radio button leave whatever it holds.
TEST_F(InputKinds, TickBoxesLeavePressedAsTheyFindIt) {
  for (const char* tag : {"CHECKBOX", "RADIOBUTTON"}) {
    SCOPED_TRACE(tag);
    widget_t* w = LoadOne(std::string("<") + tag + kPlace + "/>");
    ASSERT_NE(w, nullptr);
    w->visible = 1;
    // pressed is preset to 1 to see whether moves and releases clear it.
    w->pressed = 1;
    for (Where where : {kInside, kOutside}) {
      Send(w, MouseAt(where, 0, 0));
      Send(w, MouseAt(where, 4, 0));
      EXPECT_EQ(w->pressed, 1) << (where == kInside ? "inside" : "outside");
    }
    wdgUnload(set);
    set = nullptr;
  }
}

TEST_F(InputKinds, HiddenOrDisabledWidgetsIgnoreTheMouseAndKeepTheirState) {
  for (const char* tag : {"BUTTON", "PROGRESS", "CHECKBOX", "RADIOBUTTON"}) {
    for (bool hidden : {true, false}) {
      SCOPED_TRACE(std::string(tag) + (hidden ? " hidden" : " disabled"));
      widget_t* w = LoadOne(std::string("<") + tag + kPlace + "/>");
      ASSERT_NE(w, nullptr);
      wdgSetCallback(w, CountCall);
      // The hidden case is invisible but enabled; the disabled case is visible but disabled. hover
      // and pressed are preset so that any change would show.
      w->visible = hidden ? 0 : 1;
      w->disabled = hidden ? 0 : 1;
      w->hover = 1;
      w->pressed = 1;
      gCalls = 0;
      for (Where where : {kInside, kOutside}) {
        // Presses and releases, inside and out, all return 0.
        EXPECT_EQ(Send(w, MouseAt(where, 1, 1)), 0);
        EXPECT_EQ(Send(w, MouseAt(where, 4, 0)), 0);
      }
      EXPECT_EQ(w->hover, 1);
      EXPECT_EQ(w->pressed, 1);
      EXPECT_EQ(w->value_int, 0);
      EXPECT_EQ(gCalls, 0);
      wdgUnload(set);
      set = nullptr;
    }
  }
}

// Coordinates at the ends of the 32-bit range are worked out without
// overflow (the sanitizer build checks it).
TEST_F(InputKinds, ExtremeGeometryIsDrawnAndHitTestedWithoutOverflow) {
  for (const char* tag : {"BUTTON", "PROGRESS", "CHECKBOX", "RADIOBUTTON"}) {
    SCOPED_TRACE(tag);
    // X at the 32-bit maximum, Y and WIDTH at the minimum, HEIGHT at the maximum, and extreme text
    // sizes below. The press at x 2147483647 is refused.
    widget_t* w = LoadOne(std::string("<") + tag +
                          R"( X="2147483647" Y="-2147483648" WIDTH="-2147483648" HEIGHT="2147483647" VALUE="0.5"/>)");
    ASSERT_NE(w, nullptr);
    w->style.font = RealFont();
    w->text_width = 2147483647;
    w->text_height = -2147483647;
    w->visible = 1;
    Draw(w);
    EXPECT_EQ(Send(w, Press(nullptr, 2147483647, 0)), 0);
    // Now x runs from the minimum across a width of INT32_MAX, which covers -5, and y -10 with the
    // huge height covers 0, so the press is accepted.
    w->x = -2147483647 - 1;
    w->width = 2147483647;
    w->y = -10;
    Draw(w);
    EXPECT_EQ(Send(w, Press(nullptr, -5, 0)), 1);
    wdgUnload(set);
    set = nullptr;
  }
}

// --- BUTTON ------------------------------------------------------------------------------------------

TEST_F(InputKinds, ImageButtonTakesOneFrameOfItsImageAndDrawsTheFrameOfItsState) {
  // The 128 x 256 image holds four bands of 64 rows each, one band per state.
  AddImage("frames.tga", tlfix::SimpleTga(128, 256, 32));
  widget_t* w = LoadOne(R"(<BUTTON SRC="frames.tga" X="10" Y="20" WIDTH="5" HEIGHT="5"/>)");
  ASSERT_NE(w, nullptr);
  // The image is taken at the show, not at the load.
  EXPECT_EQ(w->bitmap, nullptr);
  wdgShow(w);
  // The show replaces the given 5 x 5 with the image's width and a quarter of its height.
  EXPECT_EQ(w->width, 128);
  EXPECT_EQ(w->height, 64);

  struct Band {
    const char* state;
    int32_t hover, pressed, disabled;
    float top;
  };
  // Each state's band starts at top, in t. Disabled wins over pressed, and pressed wins over
  // hover.
  const Band bands[] = {
      {"normal", 0, 0, 0, 0.0f},
      {"mouse over", 1, 0, 0, 0.25f},
      {"pressed", 1, 1, 0, 0.5f},
      {"disabled", 1, 1, 1, 0.75f},
  };
  // The y of the widget's top edge as drawn, with y growing upward; the quad runs down to b - 64.
  const double b = wdgTop(w);
  const TM_Node_t* image = tmFind("frames.tga");
  ASSERT_NE(image, nullptr);
  const float* fc = w->style.fc;
  // Every GL call of a draw, in order: the image bound, blending off, the
  // tint, and one quad over the frame's band of the image.
  for (const Band& band : bands) {
    SCOPED_TRACE(band.state);
    w->hover = band.hover;
    w->pressed = band.pressed;
    w->disabled = band.disabled;
    Calls().clear();
    Draw(w);
    // The quad maps the band's bottom, top + 0.25, to y b - 64, and covers x 10 to 138 (a width of
    // 128).
    const std::vector<std::string> expected = {
        "enable 0xDE1",
        "bind 0xDE1 " + std::to_string(image->texture),
        "disable 0xBE2",
        "color " + Num(fc[0]) + " " + Num(fc[1]) + " " + Num(fc[2]) + " " + Num(fc[3]),
        "begin 0x7",
        "texcoord 0 " + Num(band.top + 0.25f), V(10, b - 64),
        "texcoord 0 " + Num(band.top),         V(10, b),
        "texcoord 1 " + Num(band.top),         V(138, b),
        "texcoord 1 " + Num(band.top + 0.25f), V(138, b - 64),
        "end",
    };
    EXPECT_EQ(Calls(), expected);
  }
}

// A hidden button ignores the show event and keeps the 5 x 5 it was given.
TEST_F(InputKinds, AHiddenImageButtonTakesNoImageFromAShowEvent) {
  AddImage("frames.tga", tlfix::SimpleTga(128, 256, 32));
  widget_t* w = LoadOne(R"(<BUTTON SRC="frames.tga" WIDTH="5" HEIGHT="5"/>)");
  ASSERT_NE(w, nullptr);
  w->visible = 0;
  wdgSendEvent(w, WDG_EVENT_SHOW);
  EXPECT_EQ(w->width, 5);
  EXPECT_EQ(w->height, 5);
}

// With the image missing, the show leaves WIDTH and HEIGHT alone and the draw begins no quad.
TEST_F(InputKinds, ImageButtonWithoutItsImageKeepsItsSizeAndDrawsNothing) {
  widget_t* w = LoadOne(R"(<BUTTON SRC="missing.tga" WIDTH="30" HEIGHT="40"/>)");
  ASSERT_NE(w, nullptr);
  wdgShow(w);
  EXPECT_EQ(w->width, 30);
  EXPECT_EQ(w->height, 40);
  Calls().clear();
  Draw(w);
  EXPECT_EQ(CountCalls("begin"), 0u);
}

// Each kind centres its text on its height, y growing upward: a text button
// there, the title of a tick box one pixel and the percentage two pixels
// lower. A text 80 x 20 in a text button of 200 x 40 starts at x + 60, 10
// pixels below the top edge; the percentage's size is the font's.
TEST_F(InputKinds, EachKindCentresItsTextOnItsHeightWithItsOwnDrop) {
  struct Case {
    const char* tag;
    bool centredAcross;  // else 20 pixels right of the left edge
    int32_t drop;
  };
  // drop is how many pixels below the centred position the text sits.
  const Case cases[] = {{"BUTTON", true, 0}, {"CHECKBOX", false, 1}, {"RADIOBUTTON", false, 1}, {"PROGRESS", true, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    widget_t* w = LoadOne(std::string("<") + c.tag + R"( X="30" Y="100" WIDTH="200" HEIGHT="40" VALUE="0.5" TITLE="Start"/>)");
    ASSERT_NE(w, nullptr);
    w->style.font = RealFont();
    // PROGRESS renders its text when drawn, so the sizes used below are read back after the draw.
    w->text_width = 80;  // PROGRESS renders its text again when drawn
    w->text_height = 20;
    w->visible = 1;
    Calls().clear();
    Draw(w);
    // Read after the draw for the reason given above.
    const int32_t tw = w->text_width, th = w->text_height;
    // With the integer division, a text 80 wide in a 200 wide BUTTON starts at 30 + 60 = 90; the
    // tick boxes start 20 in, at 50.
    const double left = c.centredAcross ? 30 + (200 - tw) / 2 : 30 + 20;
    // The text's top is half the spare height, (40 - 20) / 2 = 10, below the top edge, less drop.
    const double top = wdgTop(w) - (40 - th) / 2 - c.drop;
    // The quad's bottom-left and top-left corners with their texcoords; s is text_width / 512 with
    // this text bitmap.
    const std::vector<std::string> expected = {V(left, top - th), "texcoord 0 0", V(left, top),
                                               "texcoord " + Num(tw / 512.0) + " 0"};
    EXPECT_EQ(FourFrom(V(left, top - th)), expected);
    wdgUnload(set);
    set = nullptr;
  }
}

// --- text set-up of the labelled kinds ----------------------------------------------------------------

TEST_F(InputKinds, LabelledKindsNameTheirTextAfterTheSequenceNumberAndNeedTheirFont) {
  // The second widget of each pair names FONTID 99 and fails its init; the first gives a NAME that
  // is then replaced.
  for (const char* tag : {"BUTTON", "CHECKBOX", "RADIOBUTTON"}) {
    SCOPED_TRACE(tag);
    std::vector<widget_t*> all =
        LoadSet(std::string("<") + tag + R"( NAME="mine" TITLE="a"/><)" + tag + R"( FONTID="99" TITLE="b"/>)");
    ASSERT_EQ(all.size(), 1u) << "a FONTID that names no widget fails the init";
    // A labelled kind's text takes the name "label-" plus its own sequence number, whatever NAME
    // it was given.
    EXPECT_EQ(std::string(all[0]->name), "label-" + std::to_string(all[0]->seq));
    ASSERT_NE(all[0]->bitmap, nullptr);
    // The text bitmap is made at the load with the shared WDG_TEXT_BITMAP size.
    EXPECT_EQ(all[0]->bitmap->width, WDG_TEXT_BITMAP_WIDTH);
    EXPECT_EQ(all[0]->bitmap->height, WDG_TEXT_BITMAP_HEIGHT);
    wdgUnload(set);
    set = nullptr;
  }
}

// A PROGRESS gets "progress-" and its sequence number before its attributes are read, so a given
// NAME replaces it.
TEST_F(InputKinds, ProgressIsNamedBeforeItsAttributes) {
  std::vector<widget_t*> all = LoadSet(R"(<PROGRESS/><PROGRESS NAME="bar"/>)");
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(std::string(all[0]->name), "progress-" + std::to_string(all[0]->seq));
  EXPECT_STREQ(all[1]->name, "bar");
}

// Every kind with a text re-renders it after a change once the cache holds its
// bitmap, without freeing that bitmap; the sanitizer build checks the memory.
TEST_F(InputKinds, ChangeAfterADrawRendersIntoTheBitmapTheCacheHolds) {
  for (const char* tag : {"BUTTON", "CHECKBOX", "RADIOBUTTON", "PROGRESS"}) {
    SCOPED_TRACE(tag);
    widget_t* w = LoadOne(std::string("<") + tag + R"( X="10" Y="10" WIDTH="200" HEIGHT="40" VALUE="0.5" TITLE="OK"/>)");
    ASSERT_NE(w, nullptr);
    Calls().clear();
    // The calls are cleared first, so the uploads are counted from the show on.
    UseRealFont(w);
    wdgShow(w);
    Draw(w);
    const txBitmap* bitmap = w->bitmap;
    // After the first draw the cache holds the widget's bitmap under the widget's name.
    ASSERT_NE(tmFind(w->name), nullptr);
    ASSERT_EQ(tmFind(w->name)->bitmap, bitmap);
    const size_t uploads = CountCalls("image 0 ");
    const int32_t width = w->text_width;
    EXPECT_GT(width, 0);

    // A new title and a new text colour, each of which has the text rendered again.
    EXPECT_EQ(wdgSetTitle(w, "Cancel and leave"), 0);
    EXPECT_EQ(wdgSetTCi(w, 100, 100, 100, 255), 0);
    Draw(w);
    EXPECT_EQ(w->bitmap, bitmap);
    EXPECT_EQ(tmFind(w->name)->bitmap, bitmap);
    EXPECT_GT(CountCalls("image 0 "), uploads);
    // PROGRESS shows its value, not its title, so its width need not grow.
    if (w->kind != WDG_KIND_PROGRESS) {
      EXPECT_GT(w->text_width, width) << "the new title is rendered";
    }
    wdgUnload(set);
    set = nullptr;
  }
}

// --- CHECKBOX and RADIOBUTTON ---------------------------------------------------------------------------

TEST_F(InputKinds, TickBoxDrawsItsBoxAndATickWhenChecked) {
  for (const char* tag : {"CHECKBOX", "RADIOBUTTON"}) {
    for (int32_t checked : {0, 1}) {
      SCOPED_TRACE(std::string(tag) + (checked ? " checked" : " unchecked"));
      widget_t* w = LoadOne(std::string("<") + tag + kPlace + "/>");
      ASSERT_NE(w, nullptr);
      w->visible = 1;
      w->value_int = checked;
      Calls().clear();
      Draw(w);
      // The box's top is 5 below the widget's top, and its left is 5 right of x.
      const double x = 100, by = wdgTop(w) - 5;
      // The outer square is 10 x 10 and the inner one is inset by 1; the tick's vertex at x + 8,
      // by - 8 is drawn only when the box is checked.
      EXPECT_EQ(FourFrom(V(x + 5, by)), (std::vector<std::string>{V(x + 5, by), V(x + 5, by - 10), V(x + 15, by - 10),
                                                                  V(x + 15, by)}));
      EXPECT_EQ(FourFrom(V(x + 6, by - 1)), (std::vector<std::string>{V(x + 6, by - 1), V(x + 6, by - 9),
                                                                      V(x + 14, by - 9), V(x + 14, by - 1)}));
      EXPECT_EQ(FourFrom(V(x + 8, by - 8)).empty(), checked == 0);
      wdgUnload(set);
      set = nullptr;
    }
  }
}

TEST_F(InputKinds, RadioButtonsOfAGroupExcludeEachOther) {
  // GID 1 holds radio buttons 0, 2 and 3 and the CHECKBOX at index 5; GID 2 holds radio buttons 1
  // and 4.
  std::vector<widget_t*> r = LoadSet(R"(
    <RADIOBUTTON GID="1" X="0" Y="0" WIDTH="50" HEIGHT="20"/>
    <RADIOBUTTON GID="2" X="0" Y="100" WIDTH="50" HEIGHT="20" VALUE="1"/>
    <RADIOBUTTON GID="1" X="0" Y="30" WIDTH="50" HEIGHT="20" VALUE="1"/>
    <RADIOBUTTON GID="1" X="0" Y="60" WIDTH="50" HEIGHT="20" VALUE="1"/>
    <RADIOBUTTON GID="2" X="0" Y="130" WIDTH="50" HEIGHT="20"/>
    <CHECKBOX GID="1" X="100" Y="0" WIDTH="50" HEIGHT="20" VALUE="1"/>)");
  ASSERT_EQ(r.size(), 6u);
  auto values = [&] {
    std::vector<int32_t> v;
    for (widget_t* w : r) v.push_back(wdgGetValue(w));
    return v;
  };
  // At load, only the last checked radio button of each GID stays checked, so index 3 wins over
  // index 2; the CHECKBOX keeps its value.
  EXPECT_EQ(values(), (std::vector<int32_t>{0, 1, 0, 1, 0, 1})) << "of the checked ones in a group the last stays";
  for (widget_t* w : r) w->visible = 1;
  // A press inside button 0 (0,0, 50 x 20) selects it and clears button 3 in the same GID. GID 2
  // and the CHECKBOX are untouched.
  Send(r[0], Press(nullptr, 10, 10));
  EXPECT_EQ(values(), (std::vector<int32_t>{1, 1, 0, 0, 0, 1})) << "a check box of the GID is no radio button";
  // The release and the unheld move select nothing new and clear nothing.
  Send(r[0], Release(nullptr, 10, 10));
  Send(r[0], Move(nullptr, 10, 10));
  EXPECT_EQ(values(), (std::vector<int32_t>{1, 1, 0, 0, 0, 1})) << "only a held button selects";
}

// --- GROUP ------------------------------------------------------------------------------------------------

TEST_F(InputKinds, GroupSetsItsMembersFlagsAndANestedGroupEndsTheWalk) {
  // The attribute name WID is matched whatever its case, so GROUP 50 lists 10, 77, 20 and 30 and
  // counts 4 members. 77 names no widget, and 20 is the nested GROUP holding 40.
  std::vector<widget_t*> all = LoadSet(R"(
    <CHECKBOX ID="10" X="0" Y="0" WIDTH="50" HEIGHT="20"/>
    <GROUP ID="20" WID="40"/>
    <CHECKBOX ID="30" X="0" Y="30" WIDTH="50" HEIGHT="20"/>
    <CHECKBOX ID="40" X="0" Y="60" WIDTH="50" HEIGHT="20"/>
    <GROUP ID="50" wid="10" WID="77" Wid="20" WID="30"/>)");
  ASSERT_EQ(all.size(), 5u);
  widget_t *a = all[0], *c = all[2], *d = all[3], *outer = all[4];
  ASSERT_EQ(outer->member_count, 4);
  for (widget_t* w : all) w->visible = 1;

  // The hide reaches 10, goes past 77, and reaches GROUP 20, which hides 40. The walk then stops,
  // so 30 keeps its visibility.
  wdgHide(outer);
  EXPECT_EQ(a->visible, 0);
  EXPECT_EQ(d->visible, 0) << "the nested group got the hide";
  EXPECT_EQ(c->visible, 1) << "a member after a nested group is not visited";
  wdgShow(outer);
  EXPECT_EQ(a->visible, 1);
  EXPECT_EQ(d->visible, 1);

  wdgSetCallback(a, CountCall);
  wdgDisable(outer);
  EXPECT_EQ(a->disabled, 1);
  EXPECT_EQ(d->disabled, 1);
  EXPECT_EQ(c->disabled, 0);
  // The disabled CHECKBOX ignores the press: no callback and no tick.
  Send(a, Press(nullptr, 10, 10));
  EXPECT_EQ(gCalls, 0);
  EXPECT_EQ(a->value_int, 0);
  wdgEnable(outer);
  EXPECT_EQ(a->disabled, 0);
  EXPECT_EQ(d->disabled, 0);
  // Once enabled again, the same press ticks it and calls back once.
  Send(a, Press(nullptr, 10, 10));
  EXPECT_EQ(gCalls, 1);
  EXPECT_EQ(a->value_int, 1);
}

TEST_F(InputKinds, GroupWalksEndOnSelfReferenceAndCycles) {
  // GROUP 7 lists 1, then itself, then 2. GROUPs 8 and 9 list each other, which makes a cycle.
  std::vector<widget_t*> all = LoadSet(R"(
    <CHECKBOX ID="1"/><CHECKBOX ID="2"/><CHECKBOX ID="3"/><CHECKBOX ID="4"/>
    <GROUP ID="7" WID="1" WID="7" WID="2"/>
    <GROUP ID="8" WID="3" WID="9"/>
    <GROUP ID="9" WID="4" WID="8"/>)");
  ASSERT_EQ(all.size(), 7u);
  for (widget_t* w : all) w->visible = 1;
  // The walk of GROUP 7 ends at its own ID, so only CHECKBOX 1 is hidden.
  wdgHide(all[4]);
  EXPECT_EQ(all[0]->visible, 0);
  EXPECT_EQ(all[1]->visible, 1);
  // Hiding GROUP 8 hides 3, then through GROUP 9 hides 4, and the walk ends when it comes back to
  // 8.
  wdgHide(all[5]);
  EXPECT_EQ(all[2]->visible, 0);
  EXPECT_EQ(all[3]->visible, 0);
  EXPECT_EQ(all[6]->visible, 1) << "a group hides its members, not a group that lists it";
  // Disabling GROUP 9 reaches 4, then 3 through GROUP 8.
  wdgDisable(all[6]);
  EXPECT_EQ(all[3]->disabled, 1);
  EXPECT_EQ(all[2]->disabled, 1);
}

TEST_F(InputKinds, GroupWithoutMembersFailsWithCode10) {
  // A GROUP without WID fails its init, so only the CHECKBOX is in the set.
  std::vector<widget_t*> all = LoadSet(R"(<CHECKBOX ID="1"/><GROUP ID="2"/>)");
  EXPECT_EQ(all.size(), 1u);
  widget_t w{};
  // Mutable arrays, because the init takes char**.
  char id[] = "ID", two[] = "2";
  char* names[] = {id};
  char* values[] = {two};
  EXPECT_EQ(widget_group_init(&w, 1, names, values), -1);
  EXPECT_EQ(errGetLastError(), ERR_BADARG);
  wdgFreeOwned(&w);
}

// --- PROGRESS ----------------------------------------------------------------------------------------------

TEST_F(InputKinds, ProgressDrawsAClampedBarAndItsValueAsAPercentage) {
  struct Case {
    const char* value;
    int32_t width, bar;
    const char* text;
  };
  // The bar's length is (WIDTH - 3) times VALUE clamped to 0..1: 100 * 0.5 = 50, 1.5 gives 100,
  // and (2147483647 - 3) / 2 = 1073741822. The text is not clamped. It shows the percentage to one
  // decimal, cut to the first 15 characters when too long.
  const Case cases[] = {
      {"0.5", 103, 50, "50.0%"},
      {"1.5", 103, 100, "150.0%"},
      {"0.0", 2, 0, "0.0%"},
      {"100000000000000000000.0", 103, 100, "999999977819630"},  // cut to the 15 characters that fit
      {"0.5", 2147483647, 1073741822, "50.0%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    widget_t* w = LoadOne(std::string(R"(<PROGRESS X="10" Y="10" HEIGHT="20" VALUE=")") + c.value + R"(" WIDTH=")" +
                          std::to_string(c.width) + R"("/>)");
    ASSERT_NE(w, nullptr);
    w->style.font = RealFont();
    w->visible = 1;
    Calls().clear();
    Draw(w);
    // The bar starts 2 in from X = 10 and runs from 2 below the top edge to 18 below it, inside a
    // height of 20.
    const double b = wdgTop(w), left = 12, right = 12.0 + c.bar;
    EXPECT_EQ(FourFrom(V(left, b - 2)), (std::vector<std::string>{V(left, b - 2), V(left, b - 18), V(right, b - 18),
                                                                   V(right, b - 2)}));
    // The rendered width equals that of the expected text in the same font, which shows the
    // PROGRESS rendered that text.
    EXPECT_EQ(w->text_width, TextWidth(c.text));
    wdgUnload(set);
    set = nullptr;
  }
}

TEST_F(InputKinds, ProgressBelowZeroDrawsNoBar) {
  widget_t* w = LoadOne(R"(<PROGRESS X="10" Y="10" WIDTH="103" HEIGHT="20"/>)");
  ASSERT_NE(w, nullptr);
  w->value_float = -0.2f;  // VALUE reads no sign as a number
  w->style.font = RealFont();
  w->visible = 1;
  Draw(w);
  const double b = wdgTop(w);
  // A negative value is clamped to a bar of no width: all four vertices lie at x 12.
  EXPECT_EQ(FourFrom(V(12, b - 2)), (std::vector<std::string>{V(12, b - 2), V(12, b - 18), V(12, b - 18), V(12, b - 2)}));
  // The text still shows the unclamped value as -20.0%.
  EXPECT_EQ(w->text_width, TextWidth("-20.0%"));
}

// --- log lines ------------------------------------------------------------------------------------

// Each kind writes its own lines under its own name and "widget_init"; an
// image button without its image and a text whose texture name another
// texture holds add none when shown and drawn.
TEST_F(InputKinds, KindsLogWithTheirOwnNames) {
  qt::TempDir dir;
  const std::string log = dir / "debug.log";
  auto r = qt::RunInChild([&] {
    SYS_DbgLogFile(log.c_str());
    SYS_DbgSetFlag(SYS_DBG_ON);
    // Of these, only the BUTTON with the missing image, the GROUP and the two PROGRESS widgets
    // load. The three FONTID 99 widgets log only their failure, and both PROGRESS widgets named
    // 'p' log.
    LoadSet(R"(<BUTTON SRC="missing.tga"/><BUTTON FONTID="99" TITLE="b"/><CHECKBOX FONTID="99"/>)"
            R"(<RADIOBUTTON FONTID="99"/><GROUP ID="4" WID="1"/><PROGRESS NAME="p"/><PROGRESS NAME="p"/>)");
    wdgShowAll(set);
    wdgDrawAll(set);
    wdgUnload(set);
    set = nullptr;
  });
  // The child must exit with 0, or its stderr is printed.
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(KindLogLines(log),
            (std::vector<std::string>{
                "[widget][button][widget-button:#:widget_init()]  button texture: missing.tga",
                "[widget][button][widget-button:#:widget_init()]  - new widget: BUTTON (1) : (null) 0, 0, SEQ 0x0 "
                "fontid: 0 '(null)' '(null)' 0x0",
                "[widget][button][widget-button:#:widget_init()]  ! requested font do not be there.",
                "[widget][checkbox][widget-checkbox:#:widget_init()]  ! requested font do not be there.",
                "[widget][radiobutton][widget-radiobutton:#:widget_init()]  ! requested font do not be there.",
                "[widget][group][widget-group:#:widget_init()]  - new widget: GROUP (7) : id: 4",
                "[widget][progress][widget-progress:#:widget_init()]  - new widget: PROGRESS (11) : 0,0 0,0 1.000000",
                "[widget][progress][widget-progress:#:widget_init()]  - new widget: PROGRESS (11) : 0,0 0,0 1.000000",
            }));
}

}  // namespace
