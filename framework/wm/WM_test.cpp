/*
 * Checks the window manager from outside: the table from virtual keys to key codes, window records
 * and their options, the placement arithmetic, calls on null windows, and the window procedure as
 * driven through the message queue. The Records tests only use records that are never shown. Each
 * Headless test gets a real window made without a display, then has its creation events drained
 * and the shared events vector cleared; the Collect callback refills that vector. Tests that check
 * log lines run their body through wmtest::RunLogged, where each failing step ends with its own
 * _exit code, read back as run.exitCode. The last test needs an X display and is skipped without
 * one.
 */
#include "framework/wm/wm.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "framework/base/log.h"
#include "framework/wm/wm_internal.h"
#include "testsupport/base/blocks.h"
#include "testsupport/wm/wm.h"

namespace {

// --- the key table -----------------------------------------------------------------

struct KeyCase {
  // An X keysym, turned into a virtual key by plat::VirtualKeyFromKeysym. The side-specific shift
  // keys carry a zero keysym because XK_Shift_L reaches the generic shift slot (code 106), not
  // VK_LSHIFT's slot (code 75).
  unsigned long keysym;  // 0: use vk
  int vk;
  // The code wm_keytable must hold at that virtual key. Code 108 appears twice, for both Super
  // keys, so the 101 entries hold 100 distinct codes.
  int32_t code;
};

// Every one of the 101 entries, reached from the key that produces it.
const KeyCase kKeys[] = {
    {XK_Escape, 0, 1}, {XK_F1, 0, 2}, {XK_F2, 0, 3}, {XK_F3, 0, 4}, {XK_F4, 0, 5}, {XK_F5, 0, 6},
    {XK_F6, 0, 7}, {XK_F7, 0, 8}, {XK_F8, 0, 9}, {XK_F9, 0, 10}, {XK_F10, 0, 11}, {XK_F11, 0, 12},
    {XK_F12, 0, 13}, {XK_Scroll_Lock, 0, 15}, {XK_Pause, 0, 16},
    {XK_grave, 0, 17}, {XK_1, 0, 18}, {XK_2, 0, 19}, {XK_3, 0, 20}, {XK_4, 0, 21}, {XK_5, 0, 22},
    {XK_6, 0, 23}, {XK_7, 0, 24}, {XK_8, 0, 25}, {XK_9, 0, 26}, {XK_0, 0, 27}, {XK_minus, 0, 28},
    {XK_equal, 0, 29}, {XK_BackSpace, 0, 30}, {XK_Insert, 0, 31}, {XK_Home, 0, 32}, {XK_Prior, 0, 33},
    {XK_Num_Lock, 0, 34}, {XK_KP_Divide, 0, 35}, {XK_KP_Multiply, 0, 36}, {XK_KP_Subtract, 0, 37},
    {XK_Tab, 0, 38}, {XK_q, 0, 39}, {XK_w, 0, 40}, {XK_e, 0, 41}, {XK_r, 0, 42}, {XK_t, 0, 43},
    {XK_y, 0, 44}, {XK_u, 0, 45}, {XK_i, 0, 46}, {XK_o, 0, 47}, {XK_p, 0, 48}, {XK_bracketleft, 0, 49},
    {XK_bracketright, 0, 50}, {XK_Return, 0, 51}, {XK_Delete, 0, 52}, {XK_End, 0, 53}, {XK_Next, 0, 54},
    {XK_KP_7, 0, 55}, {XK_KP_8, 0, 56}, {XK_KP_9, 0, 57}, {XK_KP_Add, 0, 58},
    {XK_Caps_Lock, 0, 59}, {XK_a, 0, 60}, {XK_s, 0, 61}, {XK_d, 0, 62}, {XK_f, 0, 63}, {XK_g, 0, 64},
    {XK_h, 0, 65}, {XK_j, 0, 66}, {XK_k, 0, 67}, {XK_l, 0, 68}, {XK_semicolon, 0, 69},
    {XK_apostrophe, 0, 70}, {XK_less, 0, 71}, {XK_KP_4, 0, 72}, {XK_KP_5, 0, 73}, {XK_KP_6, 0, 74},
    {0, VK_LSHIFT, 75}, {XK_backslash, 0, 76}, {XK_z, 0, 77}, {XK_x, 0, 78}, {XK_c, 0, 79}, {XK_v, 0, 80},
    {XK_b, 0, 81}, {XK_n, 0, 82}, {XK_m, 0, 83}, {XK_comma, 0, 84}, {XK_period, 0, 85}, {XK_slash, 0, 86},
    {0, VK_RSHIFT, 87}, {XK_Up, 0, 88}, {XK_KP_1, 0, 89}, {XK_KP_2, 0, 90}, {XK_KP_3, 0, 91},
    {XK_space, 0, 95}, {XK_Left, 0, 98}, {XK_Down, 0, 99}, {XK_Right, 0, 100}, {XK_KP_0, 0, 101},
    {XK_KP_Decimal, 0, 102},
    {XK_Shift_L, 0, 106}, {XK_Control_L, 0, 107}, {XK_Super_L, 0, 108}, {XK_Super_R, 0, 108}, {XK_Alt_L, 0, 109},
};

// Walks the table both ways: each entry's virtual key must hold its code, and each nonzero slot of
// the 256 must be reached by some entry. With both counts at 101, every entry has its own virtual
// key, so the two Super keys are two slots that share code 108.
TEST(KeyTable, EveryCodeFromItsKey) {
  std::set<int> vks;
  for (const auto& k : kKeys) {
    // A keysym that maps to no positive virtual key stops the test before wm_keytable is indexed
    // with it.
    int vk = k.keysym ? static_cast<int>(plat::VirtualKeyFromKeysym(k.keysym)) : k.vk;
    ASSERT_GT(vk, 0) << "keysym " << std::hex << k.keysym;
    EXPECT_EQ(wm_keytable[vk], k.code) << "keysym " << std::hex << k.keysym;
    vks.insert(vk);
  }
  int nonZero = 0;
  // Reverse check over every slot, so a code reachable only from a key missing from kKeys is
  // reported.
  for (int i = 0; i < 256; ++i)
    if (wm_keytable[i]) {
      ++nonZero;
      EXPECT_TRUE(vks.count(i)) << "virtual key " << i << " has a code but no key reaches it";
    }
  EXPECT_EQ(nonZero, 101);
  EXPECT_EQ(vks.size(), 101u);
  // The right-hand modifiers arrive as the generic keys.
  EXPECT_EQ(wm_keytable[plat::VirtualKeyFromKeysym(XK_Shift_R)], 106);
  EXPECT_EQ(wm_keytable[plat::VirtualKeyFromKeysym(XK_Control_R)], 107);
  EXPECT_EQ(wm_keytable[plat::VirtualKeyFromKeysym(XK_Alt_R)], 109);
  // Keypad Enter shares Return's code 51. Every one of the 101 nonzero slots is already reached
  // above, so it must also land on Return's slot, just as the right-hand modifiers land on the
  // generic ones.
  EXPECT_EQ(wm_keytable[plat::VirtualKeyFromKeysym(XK_KP_Enter)], 51);
  // The codes skipped in the numbering (14, 92 to 94, 96, 97, 103 to 105) must not appear in any
  // slot.
  for (int unused : {14, 92, 93, 94, 96, 97, 103, 104, 105})
    for (int i = 0; i < 256; ++i) EXPECT_NE(wm_keytable[i], unused);
}

// --- options ---------------------------------------------------------------------------

class Records : public ::testing::Test {
 protected:
  // Destroys every record New made, so a record made through New must not also be destroyed by the
  // test itself.
  void TearDown() override {
    for (auto* w : made) wmDestroyWindow(w);
  }
  wm_window_t* New(int x = 10, int y = 20, int w = 640, int h = 480) {
    wm_window_t* r = wmNewWindow(x, y, w, h);
    // A failed wmNewWindow returns null, which is not kept for TearDown.
    if (r) made.push_back(r);
    return r;
  }
  // Every record New made, in creation order.
  std::vector<wm_window_t*> made;
};

// wmState.windows holds the newest record at its head. A new record starts with style 0x90CE0000
// and with a null handle, callback and title.
TEST_F(Records, NewRecordIsListedNewestFirstAndZeroFilled) {
  // Snapshot of tracked allocations, so only the blocks made by the next New are compared.
  const std::vector<std::string> before = basetest::TrackedBlocks();
  wm_window_t* a = New();
  // The record carries the tag of its kind, beside its list node.
  EXPECT_EQ(basetest::NamesOfBlocksSince(before), (std::multiset<std::string>{"New Window", "list"}));
  wm_window_t* b = New();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(wmState.windows->data, b);
  EXPECT_EQ(wmState.windows->next->data, a);
  EXPECT_EQ(a->style, 0x90CE0000u);
  EXPECT_EQ(a->hwnd, nullptr);
  EXPECT_EQ(a->callback, nullptr);
  EXPECT_EQ(a->title, nullptr);
}

// Desktop options answer with or without a record. Per-window options asked without one answer -1
// with error 3006. Numbers that name no option, and WM_OPT_DND, answer 0 and leave the error at 0.
TEST_F(Records, OptionsTable) {
  wm_window_t* w = New(10, 20, 640, 480);
  ASSERT_NE(w, nullptr);
  // The desktop values are written straight into wmState, so the expected answers do not depend on
  // the screen running the test.
  wmState.desktopWidth = 1920;
  wmState.desktopHeight = 1080;
  wmState.desktopBits = 32;
  wmState.desktopFrequency = 60;
  struct Case {
    bool window;
    uint32_t option;
    intptr_t result;
    int error;
  };
  const Case cases[] = {
      {false, WM_OPT_DESKTOP_WIDTH, 1920, 0},
      {false, WM_OPT_DESKTOP_HEIGHT, 1080, 0},
      {false, WM_OPT_DESKTOP_BITS, 32, 0},
      {false, WM_OPT_DESKTOP_FREQUENCY, 60, 0},
      {false, WM_OPT_WIDTH, -1, 3006},
      {false, WM_OPT_CALLBACK, -1, 3006},
      {false, WM_OPT_RESIZABLE, -1, 3006},
      {false, 200, 0, 0},
      {true, WM_OPT_WIDTH, 640, 0},
      {true, WM_OPT_HEIGHT, 480, 0},
      {true, WM_OPT_X, 10, 0},
      {true, WM_OPT_Y, 20, 0},
      // Numbers without an option, and the one the window manager ignores.
      {true, 2, 0, 0},
      {true, 14, 0, 0},
      {true, 99, 0, 0},
      {true, 103, 0, 0},
      {true, 107, 0, 0},
      {true, WM_OPT_DND, 0, 0},
      {true, 200, 0, 0},
      {true, WM_OPT_DESKTOP_WIDTH, 1920, 0},
  };
  for (const auto& c : cases) {
    // Seeding the error with 77 shows that wmOptions clears it itself; rows expecting error 0
    // would otherwise read 77.
    errSetLastError(77);
    EXPECT_EQ(wmOptions(c.window ? w : nullptr, c.option, 0), c.result) << "option " << c.option;
    EXPECT_EQ(errGetLastError(), c.error) << "option " << c.option;
  }
}

TEST_F(Records, SettersOnARecordWithoutWindow) {
  wm_window_t* w = New();
  // Pointer-sized values come back whole.
  intptr_t big = static_cast<intptr_t>(0x123456789ABCLL);
  // 0x123456789ABC needs 45 bits, so a value cut to 32 bits would read back as 0x56789ABC.
  EXPECT_EQ(wmOptions(w, WM_OPT_SET_USERDATA, big), 0);
  EXPECT_EQ(wmOptions(w, WM_OPT_GET_USERDATA, 0), big);
  // Frameless clears the caption bits, resizable toggles the thick frame.
  wmOptions(w, WM_OPT_FRAMELESS, 1);
  EXPECT_EQ(w->style, 0u);
  wmOptions(w, WM_OPT_RESIZABLE, 1);
  EXPECT_EQ(w->style, 0x40000u);
  // From style 0, resizable sets only 0x40000. Turning frameless off restores 0x90CE0000, and
  // resizable 0 then clears that same 0x40000 bit, giving 0x90CA0000.
  wmOptions(w, WM_OPT_FRAMELESS, 0);
  EXPECT_EQ(w->style, 0x90CE0000u);
  wmOptions(w, WM_OPT_RESIZABLE, 0);
  EXPECT_EQ(w->style, 0x90CA0000u);
  // Geometry in and out; a null record pointer does nothing.
  wm_conf_t conf{0, 1, 2, 300, 200};
  // The second to fifth fields of wm_conf_t are x, y, width and height, as the read-back shows.
  // The call with 0 returns 0 and leaves the stored geometry alone, which is why the read still
  // gives 1, 2, 300 and 200.
  EXPECT_EQ(wmOptions(w, WM_OPT_SET_GEOMETRY, reinterpret_cast<intptr_t>(&conf)), 0);
  EXPECT_EQ(wmOptions(w, WM_OPT_SET_GEOMETRY, 0), 0);
  wm_conf_t out{};
  wmOptions(w, WM_OPT_GET_GEOMETRY, reinterpret_cast<intptr_t>(&out));
  EXPECT_EQ(out.x, 1);
  EXPECT_EQ(out.y, 2);
  EXPECT_EQ(out.width, 300);
  EXPECT_EQ(out.height, 200);
  EXPECT_EQ(wmOptions(w, WM_OPT_GET_GEOMETRY, 0), 0);
  // The title is only kept until there is a window; null is the empty title.
  wmOptions(w, WM_OPT_TITLE, reinterpret_cast<intptr_t>("first"));
  EXPECT_STREQ(w->title, "first");
  wmOptions(w, WM_OPT_TITLE, 0);
  // A null title reads back as the empty string, not as null.
  EXPECT_STREQ(w->title, "");
  // On a record that has no window, the full-screen flag is stored on the record.
  wmOptions(w, WM_OPT_FULLSCREEN, 1);
  EXPECT_EQ(w->fullscreen, 1);
}

// The placement a window is created at. In range it is the record's own
// rectangle; a far edge beyond the int range (positions from a widget file
// such as y="2147483647") moves the window back inside, its size kept,
// where adding the size to the position overflowed.
TEST_F(Records, PlacementInRangeAsGivenBeyondItMovedBackWithoutOverflow) {
  // The rule traced from the rows: when x + width (or y + height) leaves the int32 range, the
  // position becomes the limit minus the size, so the far edge sits exactly on the limit. With x =
  // kMax - 639 and width 640 the sum is kMax + 1, so x becomes kMax - 640. With x = kMin and width
  // -10 the sum falls below kMin, so x becomes kMin + 10. With x and width both kMax, x becomes 0.
  // A sum that stays in range is kept even with a negative size: kMax + kMin is -1.
  constexpr int32_t kMax = INT32_MAX, kMin = INT32_MIN;
  struct Case {
    int32_t x, y, width, height;
    wm_placement_t placed;
  };
  const Case cases[] = {
      {10, 20, 640, 480, {10, 20, 640, 480}},
      {-5, -7, 64, 48, {-5, -7, 64, 48}},
      {0, 0, kMax, kMax, {0, 0, kMax, kMax}},
      // Large but valid: the far edge exactly at the limit.
      {kMax - 640, kMax - 480, 640, 480, {kMax - 640, kMax - 480, 640, 480}},
      {kMin, kMin, 640, 480, {kMin, kMin, 640, 480}},
      {-1, -1, kMax, kMax, {-1, -1, kMax, kMax}},
      {kMax, 0, kMin, 10, {kMax, 0, kMin, 10}},
      {kMax, kMax, 0, 0, {kMax, kMax, 0, 0}},
      // One past the limit, and the fuzz inputs' extremes.
      {kMax - 639, kMax - 479, 640, 480, {kMax - 640, kMax - 480, 640, 480}},
      {2147483600, 0, 640, 480, {kMax - 640, 0, 640, 480}},
      {0, kMax, 640, 480, {0, kMax - 480, 640, 480}},
      {kMax, kMax, kMax, kMax, {0, 0, kMax, kMax}},
      // Negative sizes below the range.
      {kMin, kMin, -10, -20, {kMin + 10, kMin + 20, -10, -20}},
      {-1, 0, kMin, 0, {0, 0, kMin, 0}},
  };
  for (const auto& c : cases) {
    // Each row gets its own record, and TearDown destroys them all.
    wm_window_t* w = New(c.x, c.y, c.width, c.height);
    ASSERT_NE(w, nullptr);
    const wm_placement_t p = wmWindowPlacement(w);
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.width << "x" << c.height);
    EXPECT_EQ(p.x, c.placed.x);
    EXPECT_EQ(p.y, c.placed.y);
    EXPECT_EQ(p.width, c.placed.width);
    EXPECT_EQ(p.height, c.placed.height);
  }
}

// Hide and destroy answer a null window with -1 and ERR_BADARG. Show also answers -1. Swap and
// make-current answer 0, the value the display test treats as failure.
TEST(NullWindows, Calls) {
  EXPECT_EQ(wmHideWindow(nullptr), -1);
  EXPECT_EQ(errGetLastError(), ERR_BADARG);
  EXPECT_EQ(wmDestroyWindow(nullptr), -1);
  EXPECT_EQ(errGetLastError(), ERR_BADARG);
  EXPECT_EQ(wmShowWindow(nullptr), -1);
  EXPECT_EQ(wmSwapBuffers(nullptr), 0);
  EXPECT_EQ(wmMakeCurrent(nullptr), 0);
}

// --- the window procedure, through the message queue -------------------------------------

std::vector<wm_event_t> events;
// Callback for the Headless windows: it copies each event into the shared events vector, and
// Deliver and the tests clear that vector before each check.
int32_t Collect(wm_event_t* ev) {
  events.push_back(*ev);
  return 0;
}

// Windows without a display: messages flow, no GL context can be made.
class Headless : public ::testing::Test {
 protected:
  // Runs once for the suite: windows are made without a display from before wmInit onward, and the
  // headless switch is turned off after the last test.
  static void SetUpTestSuite() {
    plat::SetHeadlessWindows(true);
    ASSERT_EQ(wmInit(), 0);
  }
  static void TearDownTestSuite() { plat::SetHeadlessWindows(false); }
  // Each test gets a fresh 320x200 window with Collect installed. Showing it must fail only at the
  // GL context and must still leave the window handle set.
  void SetUp() override {
    w = wmNewWindow(0, 0, 320, 200);
    ASSERT_NE(w, nullptr);
    wmOptions(w, WM_OPT_CALLBACK, reinterpret_cast<intptr_t>(&Collect));
    EXPECT_EQ(wmShowWindow(w), -1);  // the window is made, the context cannot be
    EXPECT_EQ(errGetLastError(), WM_ERR_GL);
    ASSERT_NE(w->hwnd, nullptr);
    EXPECT_EQ(w->glContext, nullptr);
    // Messages left over from making the window are pumped here and their events dropped, so a
    // test's first Deliver sees only its own event.
    wmPumpMessages();
    events.clear();
  }
  // Tests that destroy the window themselves set w to null, so it is not destroyed a second time.
  void TearDown() override {
    if (w) wmDestroyWindow(w);
  }
  // Posts one message and pumps the queue. Each message used must give exactly one event. An empty
  // vector yields a zeroed event, so the checks fail instead of reading past the vector.
  wm_event_t Deliver(UINT message, WPARAM wParam, LPARAM lParam) {
    events.clear();
    PostMessageA(w->hwnd, message, wParam, lParam);
    wmPumpMessages();
    EXPECT_EQ(events.size(), 1u);
    return events.empty() ? wm_event_t{} : events.back();
  }
  wm_window_t* w = nullptr;
};

// Key messages become type 0 events: action 6 for down and 7 for up, with system key messages
// treated the same as plain ones, and the code taken from wm_keytable. Virtual keys that have no
// code, including 0x1234 beyond the 256 slots, still give an event, with code 0.
TEST_F(Headless, KeyMessages) {
  struct Case {
    UINT message;
    WPARAM vk;
    int32_t action, code;
  };
  const Case cases[] = {
      {WM_KEYDOWN, VK_ESCAPE, 6, 1},   {WM_KEYUP, VK_ESCAPE, 7, 1},      {WM_SYSKEYDOWN, VK_MENU, 6, 109},
      {WM_SYSKEYUP, VK_F10, 7, 11},    {WM_KEYDOWN, VK_RETURN, 6, 51},   {WM_KEYDOWN, VK_SNAPSHOT, 6, 0},
      {WM_KEYDOWN, VK_APPS, 6, 0},     {WM_KEYDOWN, 0x1234, 6, 0},
  };
  for (const auto& c : cases) {
    wm_event_t ev = Deliver(c.message, c.vk, 0);
    EXPECT_EQ(ev.type, 0);
    EXPECT_EQ(ev.window, w);
    EXPECT_EQ(ev.key.action, c.action) << c.vk;
    EXPECT_EQ(ev.key.code, c.code) << c.vk;
    EXPECT_EQ(ev.key.reserved, 0);
  }
}

// Mouse messages become type 1 events. Buttons are kept as state across events: left stays 1 from
// its down to its up. Actions are 1 to 3 for the left, right and middle downs, 4 to 6 for their
// ups, and 0 for moves and wheels. dx and dy are the change from the previous event's position:
// 12,20 after 10,20 gives 2,0, and 1,1 after -5,-7 gives 6,8. A wheel delta of +120 sets
// wheelForward; -120 sets wheelBackward, and so does a delta of 0.
TEST_F(Headless, MouseMessages) {
  struct Case {
    UINT message;
    WPARAM wParam;
    int x, y;
    int32_t action, left, right, middle, forward, backward, ex, ey, dx, dy;
  };
  const Case cases[] = {
      {WM_MOUSEMOVE, 0, 10, 20, 0, 0, 0, 0, 0, 0, 10, 20, 10, 20},
      {WM_LBUTTONDOWN, 0, 12, 20, 1, 1, 0, 0, 0, 0, 12, 20, 2, 0},
      // Held: a drag left of the window gives a negative x, not 65531.
      {WM_MOUSEMOVE, MK_LBUTTON, -5, -7, 0, 1, 0, 0, 0, 0, -5, -7, -17, -27},
      {WM_RBUTTONDOWN, 0, -5, -7, 2, 1, 1, 0, 0, 0, -5, -7, 0, 0},
      {WM_MBUTTONDOWN, 0, 1, 1, 3, 1, 1, 1, 0, 0, 1, 1, 6, 8},
      {WM_LBUTTONUP, 0, 1, 1, 4, 0, 1, 1, 0, 0, 1, 1, 0, 0},
      {WM_RBUTTONUP, 0, 1, 1, 5, 0, 0, 1, 0, 0, 1, 1, 0, 0},
      {WM_MBUTTONUP, 0, 1, 1, 6, 0, 0, 0, 0, 0, 1, 1, 0, 0},
      {WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 30, 40, 0, 0, 0, 0, 1, 0, 30, 40, 29, 39},
      {WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 30, 40, 0, 0, 0, 0, 0, 1, 30, 40, 0, 0},
      {WM_MOUSEWHEEL, MAKEWPARAM(0, 0), 30, 40, 0, 0, 0, 0, 0, 1, 30, 40, 0, 0},
  };
  for (const auto& c : cases) {
    // MAKELPARAM packs x and y into the low and high 16-bit words, so negative positions travel as
    // unsigned words.
    wm_event_t ev = Deliver(c.message, c.wParam, MAKELPARAM(c.x, c.y));
    SCOPED_TRACE(testing::Message() << "message " << std::hex << c.message << std::dec << " at " << c.x << ","
                                    << c.y);
    EXPECT_EQ(ev.type, 1);
    EXPECT_EQ(ev.mouse.reserved, 0);
    EXPECT_EQ(ev.mouse.action, c.action);
    EXPECT_EQ(ev.mouse.left, c.left);
    EXPECT_EQ(ev.mouse.right, c.right);
    EXPECT_EQ(ev.mouse.middle, c.middle);
    EXPECT_EQ(ev.mouse.wheelForward, c.forward);
    EXPECT_EQ(ev.mouse.wheelBackward, c.backward);
    EXPECT_EQ(ev.mouse.x, c.ex);
    EXPECT_EQ(ev.mouse.y, c.ey);
    EXPECT_EQ(ev.mouse.dx, c.dx);
    EXPECT_EQ(ev.mouse.dy, c.dy);
  }
}

// WM_CLOSE gives a type 2 event with action 5 and no size, and the window stays. The three size
// messages are posted with zero parameters yet report 500x300, so the event takes the window's
// current size rather than the message's, and the record's width and height follow it. WM_USER + 7
// and WM_SETFOCUS give no event.
TEST_F(Headless, WindowMessagesAndOthers) {
  wm_event_t close = Deliver(WM_CLOSE, 0, 0);
  EXPECT_EQ(close.type, 2);
  EXPECT_EQ(close.conf.action, 5);
  EXPECT_EQ(close.conf.width, 0);
  EXPECT_TRUE(IsWindow(w->hwnd));  // a close request leaves the window to the callback
  events.clear();
  // SWP_NOMOVE keeps the position at 0,0, and the event is checked right after the call, without
  // pumping.
  SetWindowPos(w->hwnd, nullptr, 0, 0, 500, 300, SWP_NOMOVE);  // answered at once
  ASSERT_EQ(events.size(), 1u);
  for (UINT m : {WM_SIZE, WM_SIZING, WM_WINDOWPOSCHANGED}) {
    wm_event_t ev = Deliver(m, 0, 0);
    EXPECT_EQ(ev.type, 2);
    EXPECT_EQ(ev.conf.action, 12);
    EXPECT_EQ(ev.conf.x, 0);
    EXPECT_EQ(ev.conf.width, 500);
    EXPECT_EQ(ev.conf.height, 300);
  }
  EXPECT_EQ(wmOptions(w, WM_OPT_WIDTH, 0), 500);
  EXPECT_EQ(wmOptions(w, WM_OPT_HEIGHT, 0), 300);
  events.clear();
  PostMessageA(w->hwnd, WM_USER + 7, 0, 0);
  PostMessageA(w->hwnd, WM_SETFOCUS, 0, 0);
  wmPumpMessages();
  EXPECT_TRUE(events.empty());
}

// The callback is a capture-free lambda turned into a function pointer by unary +, so everything
// it needs lives in statics. It checks that the one close event (type 2, action 5) arrives while
// the record is still in wmState.windows. Once wmDestroyWindow returns, the record must be gone
// from the list and the handle must no longer be a window.
TEST_F(Headless, DestroyDeliversOneCloseWhileListed) {
  static wm_window_t* self;
  static bool listed;
  self = w;
  listed = false;
  wmOptions(w, WM_OPT_CALLBACK, reinterpret_cast<intptr_t>(+[](wm_event_t* ev) -> int32_t {
              events.push_back(*ev);
              for (SYS_List_p n = wmState.windows; n; n = n->next)
                if (n->data == self) listed = true;
              return 0;
            }));
  events.clear();
  HWND hwnd = w->hwnd;
  EXPECT_EQ(wmDestroyWindow(w), 0);
  // Clearing w keeps TearDown from destroying the record again.
  w = nullptr;
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, 2);
  EXPECT_EQ(events[0].conf.action, 5);
  EXPECT_TRUE(listed);
  EXPECT_FALSE(IsWindow(hwnd));
  for (SYS_List_p n = wmState.windows; n; n = n->next) EXPECT_NE(n->data, self);
}

// Puts stub wglMakeCurrent and wglDeleteContext into wmWGL and sets the device context and GL
// context by hand. Release must delete the context once and clear both fields. Make-current then
// answers 0, and a second release deletes nothing. wmWGL is copied first and restored at the end,
// so later tests see the real functions.
TEST_F(Headless, ReleasedContextLeavesNothingToMakeCurrent) {
  w->hdc = GetDC(w->hwnd);
  w->glContext = reinterpret_cast<HGLRC>(0x5);  // as if one had been made
  auto saved = wmWGL;
  // Static, because the capture-free stub lambdas can reach only statics.
  static int deleted;
  deleted = 0;
  wmWGL.wglMakeCurrent = [](HDC, HGLRC) -> BOOL { return TRUE; };
  wmWGL.wglDeleteContext = [](HGLRC) -> BOOL {
    ++deleted;
    return TRUE;
  };
  EXPECT_EQ(wglContextRelease(w), 0);
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(w->hdc, nullptr);
  EXPECT_EQ(w->glContext, nullptr);
  EXPECT_EQ(wmMakeCurrent(w), 0);
  EXPECT_EQ(wglContextRelease(w), 0);  // a second release finds nothing
  EXPECT_EQ(deleted, 1);
  wmWGL = saved;
}

// Windows far off the screen at both ends of the int range are made at
// their size (adding the size to such a position overflowed).
TEST_F(Headless, FarOffWindowsAreMadeAtTheirSize) {
  // Shown headless, each window's client area must equal its size, with a negative size giving 0,
  // however far off the position lies.
  struct Case {
    int32_t x, y, width, height;
  } const cases[] = {
      {0, INT32_MAX, 640, 480},
      {2147483600, 0, 640, 480},
      {INT32_MAX, INT32_MAX, 10, 10},
      {INT32_MIN, INT32_MIN, 640, 480},
      {INT32_MIN, INT32_MIN, -10, -20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.width << "x" << c.height);
    wm_window_t* farOff = wmNewWindow(c.x, c.y, c.width, c.height);
    ASSERT_NE(farOff, nullptr);
    EXPECT_EQ(wmShowWindow(farOff), -1);  // headless: made, without a context
    ASSERT_NE(farOff->hwnd, nullptr);
    RECT client{};
    EXPECT_TRUE(GetClientRect(farOff->hwnd, &client));
    EXPECT_EQ(client.right, std::max(0, c.width));
    EXPECT_EQ(client.bottom, std::max(0, c.height));
    wmDestroyWindow(farOff);
  }
}

// A window is made up to the side GL draws as given, each side on its own,
// and clamped to it beyond; so is a size set later (option 4), which the
// record and the size event then carry. Made as given, a dialog of 65535 x
// 65535 from a widget file crashed the GL library at its first swap.
TEST_F(Headless, SidesBeyondWhatGLDrawsAreClampedWhenMadeAndWhenSet) {
  // Each side is checked against plat::kMaxWindowSide on its own, so kLimit + 1 by 16 clamps only
  // the width. The second half resizes the fixture's window through WM_OPT_SET_GEOMETRY with the
  // same sizes. The client area, the record's width and height, and the last size event must all
  // hold the clamped values.
  constexpr int32_t kLimit = plat::kMaxWindowSide;
  struct Case {
    int32_t width, height, madeWidth, madeHeight;
  } const cases[] = {
      {kLimit, 16, kLimit, 16},       {16, kLimit, 16, kLimit},       {kLimit + 1, 16, kLimit, 16},
      {16, kLimit + 1, 16, kLimit},   {65535, 65535, kLimit, kLimit}, {32768, 65535, kLimit, kLimit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    wm_window_t* big = wmNewWindow(0, 0, c.width, c.height);
    ASSERT_NE(big, nullptr);
    wmShowWindow(big);  // headless: made, without a context
    ASSERT_NE(big->hwnd, nullptr);
    RECT client{};
    GetClientRect(big->hwnd, &client);
    EXPECT_EQ(client.right, c.madeWidth);
    EXPECT_EQ(client.bottom, c.madeHeight);
    wmDestroyWindow(big);

    wm_conf_t asked{};
    asked.width = c.width;
    asked.height = c.height;
    events.clear();
    wmOptions(w, WM_OPT_SET_GEOMETRY, reinterpret_cast<intptr_t>(&asked));
    GetClientRect(w->hwnd, &client);
    EXPECT_EQ(client.right, c.madeWidth);
    EXPECT_EQ(client.bottom, c.madeHeight);
    EXPECT_EQ(wmOptions(w, WM_OPT_WIDTH, 0), c.madeWidth);
    EXPECT_EQ(wmOptions(w, WM_OPT_HEIGHT, 0), c.madeHeight);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().conf.width, c.madeWidth);
    EXPECT_EQ(events.back().conf.height, c.madeHeight);
  }
}

// Hiding and then showing again keeps the same handle. The record was never made resizable, so the
// style applied again carries no WS_THICKFRAME.
TEST_F(Headless, SecondShowReusesTheWindow) {
  HWND first = w->hwnd;
  wmHideWindow(w);
  wmShowWindow(w);
  EXPECT_EQ(w->hwnd, first);
  // The style was re-applied from the resizable flag.
  EXPECT_EQ(GetWindowLongA(w->hwnd, GWL_STYLE) & WS_THICKFRAME, 0);
}

// The full-screen option on a made window only logs; the line names the
// framework function asked and repeats its own source position.
TEST(FullscreenOption, LogsTheTodoLineOfWmOptions) {
  // Exit codes 10, 11 and 12 name the failing step: init, window creation, or the flag not being
  // stored.
  auto run = wmtest::RunLogged([] {
    plat::SetHeadlessWindows(true);
    if (wmInit() != 0) _exit(10);
    wm_window_t* w = wmNewWindow(0, 0, 64, 48);
    wmShowWindow(w);  // headless: the window is made, the context cannot be
    if (!w->hwnd) _exit(11);
    wmOptions(w, WM_OPT_FULLSCREEN, 1);
    _exit(w->fullscreen == 1 ? 0 : 12);
  });
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // "[wm][WM:<line>:wmOptions()]  ! TODO: switch fullscreen (WM:<line>)"
  const std::string head = "[wm][WM:";
  const std::string middle = ":wmOptions()]  ! TODO: switch fullscreen (WM:";
  size_t at = run.log.find(middle);
  ASSERT_NE(at, std::string::npos) << run.log;
  // rfind, searching back from middle's position, picks the head that starts this same log line.
  size_t lineStart = run.log.rfind(head, at);
  size_t close = run.log.find(")\n", at);
  ASSERT_NE(lineStart, std::string::npos) << run.log;
  ASSERT_NE(close, std::string::npos) << run.log;
  std::string ownLine = run.log.substr(lineStart + head.size(), at - lineStart - head.size());
  std::string repeated = run.log.substr(at + middle.size(), close - at - middle.size());
  EXPECT_FALSE(ownLine.empty());
  EXPECT_EQ(ownLine.find_first_not_of("0123456789"), std::string::npos) << ownLine;
  EXPECT_EQ(ownLine, repeated);
}

// --- under X -------------------------------------------------------------------------------

TEST(OnDisplay, CreateShowSwapHideDestroy) {
  // Needs a live X display; otherwise the test is reported as skipped.
  if (!plat::DisplayAvailable()) GTEST_SKIP() << "no X display";
  auto run = wmtest::RunLogged([] {
    if (wmInit() != 0) _exit(10);
    wm_window_t* w = wmNewWindow(20, 30, 320, 240);
    // closes lives on the lambda's stack, and the capture-free callback reaches it through the
    // static pointer counter.
    int closes = 0;
    static int* counter;
    counter = &closes;
    wmOptions(w, WM_OPT_CALLBACK, reinterpret_cast<intptr_t>(+[](wm_event_t* ev) -> int32_t {
                if (ev->type == 2 && ev->conf.action == 5) ++*counter;
                return 0;
              }));
    wmOptions(w, WM_OPT_TITLE, reinterpret_cast<intptr_t>("wm test"));
    if (wmShowWindow(w) != 0) _exit(11);
    char title[32] = {};
    GetWindowTextA(w->hwnd, title, sizeof title);
    if (std::string(title) != "wm test") _exit(12);
    RECT r{};
    GetClientRect(w->hwnd, &r);
    if (r.right != 320 || r.bottom != 240) _exit(13);
    // With a display, showing makes a GL context and makes it current.
    if (!w->glContext || wglGetCurrentContext() != w->glContext) _exit(14);
    // Three pump-and-swap rounds; wmSwapBuffers returns nonzero on success.
    for (int i = 0; i < 3; ++i) {
      wmPumpMessages();
      if (!wmSwapBuffers(w)) _exit(15);
    }
    HWND first = w->hwnd;
    wmHideWindow(w);
    if (wmShowWindow(w) != 0 || w->hwnd != first) _exit(16);
    if (!wmMakeCurrent(w)) _exit(17);
    wmDestroyWindow(w);
    // Destroying must send exactly one close event; any other count gives exit code 20 plus the
    // count.
    if (closes != 1) _exit(20 + closes);
    _exit(0);
  });
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.log.find("[wm][WM:"), std::string::npos);
  EXPECT_NE(run.log.find("]   - initialize WGL subsystem...\n"), std::string::npos);
  EXPECT_NE(run.log.find("[wm][gl][wgl:"), std::string::npos);
  EXPECT_NE(run.log.find(" ... loaded.\n"), std::string::npos);
  // The GL module must be loaded exactly once over the whole run.
  EXPECT_EQ(wmtest::CountOf(run.log, "[gl_stub]  ! load GL module.\n"), 1);
  EXPECT_NE(run.log.find("()]  - GL_RENDERER: "), std::string::npos) << run.log;
  EXPECT_NE(run.log.find("()]  - GL_MAX_TEXTURE_UNITS: "), std::string::npos);
  EXPECT_NE(run.log.find("()]  - GL_MAX_FRAGMENT_UNIFORM_COMPONENTS_ARB: "), std::string::npos);
  // The report's lines name the framework function that made the context.
  EXPECT_NE(run.log.find(":wmShowWindow()]  - GL_RENDERER: "), std::string::npos);
  EXPECT_NE(run.log.find(":wmShowWindow()]  - GL_MAX_TEXTURE_UNITS: "), std::string::npos);
  EXPECT_NE(run.log.find("[wm][dm][dm:"), std::string::npos);
  EXPECT_NE(run.log.find("ScreenSaver & DPMS disabled.\n"), std::string::npos);
}

}  // namespace
