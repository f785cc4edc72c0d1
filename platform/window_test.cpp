/*
 * Tests the window layer without an X server, using headless windows of a class whose procedure
 * records every message it gets. The fixture switches to headless windows and registers that class
 * before each test, and switches back to the X11 back end afterwards. Pump drains the queue
 * through DispatchMessageA, so posted messages reach Record in queue order. The TranslateInput and
 * keysym tests call the translation functions directly with their own InputState and a made-up
 * handle, so no window or queue is involved there.
 */
#include "platform/window.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/wgl.h"

namespace {

// One message as the procedure got it; the handle is not kept, since each test here has one window
// alive at a time.
struct Seen {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
// Shared by every test; SetUp empties it, and tests empty it again to drop the messages of
// creation.
std::vector<Seen> seen;

// Passes every message on to DefWindowProcA, so default handling, such as destroying the window on
// WM_CLOSE, still takes place.
LRESULT Record(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  seen.push_back({message, wParam, lParam});
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

class HeadlessWindows : public ::testing::Test {
 protected:
  // The headless switch must come before any CreateWindowExA, since it applies to windows made
  // from then on; the record is cleared last.
  void SetUp() override {
    plat::SetHeadlessWindows(true);
    WNDCLASSA wc{};
    wc.lpfnWndProc = Record;
    wc.lpszClassName = "HeadlessTest";
    RegisterClassA(&wc);
    seen.clear();
  }
  // Restores the X11 default so that later tests get real windows.
  void TearDown() override { plat::SetHeadlessWindows(false); }
  // A null window takes every window's messages; the loop ends when the queue is empty.
  static void Pump() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  }
  static bool SawMessage(UINT message) {
    for (const auto& s : seen)
      if (s.message == message) return true;
    return false;
  }
};

TEST_F(HeadlessWindows, PostedMessagesReachTheProcedureInOrder) {
  // The class name differs in case from the registered one and the window is still made, so class
  // lookup ignores case.
  HWND w = CreateWindowExA(0, "headlesstest", "t", WS_POPUP, 0, 0, 64, 48, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(SawMessage(WM_CREATE));
  seen.clear();
  EXPECT_TRUE(PostMessageA(w, WM_KEYDOWN, VK_ESCAPE, 1));
  EXPECT_TRUE(PostMessageA(w, WM_MOUSEMOVE, 0, MAKELPARAM(3, 4)));
  MSG peeked;
  // PM_NOREMOVE leaves the message in place, so Pump still dispatches both; the first one posted
  // is the first one seen.
  ASSERT_TRUE(PeekMessageA(&peeked, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(peeked.message, WM_KEYDOWN);
  Pump();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].message, WM_KEYDOWN);
  EXPECT_EQ(seen[0].wParam, static_cast<WPARAM>(VK_ESCAPE));
  EXPECT_EQ(seen[1].lParam, MAKELPARAM(3, 4));
  // Pump emptied the queue, so nothing is left to peek.
  EXPECT_FALSE(PeekMessageA(&peeked, nullptr, 0, 0, PM_REMOVE));
  DestroyWindow(w);
}

TEST_F(HeadlessWindows, CloseDestroysOnlyThroughTheDefaultProcedure) {
  HWND w = CreateWindowExA(0, "HeadlessTest", "t", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  PostMessageA(w, WM_CLOSE, 0, 0);
  // Queued behind the close request, so it is still waiting when the window is destroyed, and it
  // is dropped.
  PostMessageA(w, WM_USER, 0, 0);
  Pump();
  // The default answer to a close request destroys the window, synchronously
  // with its WM_DESTROY, and drops what was still queued for it.
  EXPECT_TRUE(SawMessage(WM_DESTROY));
  EXPECT_FALSE(SawMessage(WM_USER));
  EXPECT_FALSE(IsWindow(w));
  // After destruction, every call refuses the handle, including a second DestroyWindow.
  EXPECT_FALSE(PostMessageA(w, WM_USER, 0, 0));
  EXPECT_EQ(GetDC(w), nullptr);
  EXPECT_FALSE(DestroyWindow(w));
}

TEST_F(HeadlessWindows, SizeStyleTitleAndDeviceContext) {
  HWND w = CreateWindowExA(0, "HeadlessTest", "first", WS_CAPTION, 5, 6, 320, 200, nullptr, nullptr, nullptr,
                           nullptr);
  ASSERT_NE(w, nullptr);
  RECT r{};
  ASSERT_TRUE(GetClientRect(w, &r));
  EXPECT_EQ(r.right, 320);
  EXPECT_EQ(r.bottom, 200);
  // A window rectangle of 320 x 200 placed at 5,6.
  RECT adjusted{5, 6, 325, 206};
  AdjustWindowRect(&adjusted, WS_CAPTION, FALSE);
  EXPECT_EQ(adjusted.right - adjusted.left, 320);  // the frame lies outside the X window
  // A null text leaves an empty title, so the length read back is 0.
  SetWindowTextA(w, nullptr);
  char title[16] = "x";
  EXPECT_EQ(GetWindowTextA(w, title, sizeof title), 0);
  // Returns the previous style, WS_CAPTION.
  EXPECT_EQ(SetWindowLongA(w, GWL_STYLE, 0), static_cast<LONG>(WS_CAPTION));
  seen.clear();
  // With flags 0, both the move and the size apply, so the client area becomes 100 x 50.
  SetWindowPos(w, nullptr, 0, 0, 100, 50, 0);
  EXPECT_TRUE(SawMessage(WM_WINDOWPOSCHANGED));
  GetClientRect(w, &r);
  EXPECT_EQ(r.right, 100);
  HDC dc = GetDC(w);
  EXPECT_EQ(WindowFromDC(dc), w);
  // Whatever GetDC(nullptr) returns, no window maps back from it.
  EXPECT_EQ(WindowFromDC(GetDC(nullptr)), nullptr);
  // No display, no pixels: no pixel format and no context.
  PIXELFORMATDESCRIPTOR pfd{};
  EXPECT_EQ(ChoosePixelFormat(dc, &pfd), 0);
  EXPECT_EQ(wglCreateContext(dc), nullptr);
  EXPECT_EQ(wglGetProcAddress("glBegin"), nullptr);  // no context is current
  DestroyWindow(w);
}

// Every client size up to what GL draws is made as given, each side on its
// own; a larger side is clamped to that limit, when the window is made and
// when it is resized (below, a side is never negative). Made as given, a
// dialog of 65535 x 65535 from a widget file crashed the GL library at its
// first swap, and so did the other sizes of that report, 70000 x 70000,
// 32767 x 32767, 32768 x 65535 and 46341 x 46341 (whose pixel count
// overflows an int).
TEST_F(HeadlessWindows, ClientSidesBeyondWhatGLDrawsAreClampedToIt) {
  constexpr int kLimit = plat::kMaxWindowSide;
  // Each case gives the requested size and the size made. For example, kLimit + 1 by 16 becomes
  // 16384 by 16, -1 by 1 becomes 0 by 1, and INT32_MIN by -1 becomes 0 by 0.
  struct Case {
    int width, height;
    int madeWidth, madeHeight;
  } const cases[] = {
      {kLimit, kLimit, kLimit, kLimit},
      {kLimit - 1, 1, kLimit - 1, 1},
      {1, kLimit - 1, 1, kLimit - 1},
      {kLimit + 1, 16, kLimit, 16},
      {16, kLimit + 1, 16, kLimit},
      {kLimit + 1, kLimit, kLimit, kLimit},
      {kLimit, kLimit + 1, kLimit, kLimit},
      {65535, 65535, kLimit, kLimit},
      {70000, 70000, kLimit, kLimit},
      {32767, 32767, kLimit, kLimit},
      {32768, 65535, kLimit, kLimit},
      {46341, 46341, kLimit, kLimit},
      {INT32_MAX, 0, kLimit, 0},
      {0, INT32_MAX, 0, kLimit},
      {-1, 1, 0, 1},
      {INT32_MIN, -1, 0, 0},
  };
  // A client rectangle starts at 0,0, so its right and bottom edges are the width and height.
  auto clientSize = [](HWND w) {
    RECT r{};
    GetClientRect(w, &r);
    return std::pair{static_cast<int>(r.right), static_cast<int>(r.bottom)};
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    const std::pair made{c.madeWidth, c.madeHeight};
    HWND w = CreateWindowExA(0, "HeadlessTest", "big", WS_POPUP, 0, 0, c.width, c.height, nullptr, nullptr, nullptr,
                             nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(clientSize(w), made);
    DestroyWindow(w);
    // Each case is checked twice: when the window is made, and again by resizing an ordinary 64 x
    // 48 window with SetWindowPos.
    w = CreateWindowExA(0, "HeadlessTest", "resized", WS_POPUP, 0, 0, 64, 48, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    SetWindowPos(w, nullptr, 0, 0, c.width, c.height, 0);
    EXPECT_EQ(clientSize(w), made);
    DestroyWindow(w);
  }
}

// Two hides followed by one show leave the cursor shown, because the state is a flag and not a
// count. The test also ends with the cursor shown.
TEST(Cursor, OneCallHidesOneShows) {
  ShowCursor(FALSE);
  EXPECT_TRUE(plat::CursorHidden());
  ShowCursor(FALSE);
  ShowCursor(TRUE);
  EXPECT_FALSE(plat::CursorHidden());
}

TEST(Keysyms, VirtualKeys) {
  struct Case {
    unsigned long keysym;
    UINT vk;
  };
  // Lower- and upper-case letters give the same letter key. Keypad keysyms map by their unshifted
  // meaning here. Keys without a virtual key, and keysym 0, give 0.
  const Case cases[] = {
      {XK_a, 'A'},           {XK_Z, 'Z'},           {XK_0, '0'},           {XK_F12, VK_F12},
      {XK_Shift_L, VK_SHIFT}, {XK_Shift_R, VK_SHIFT}, {XK_Control_R, VK_CONTROL}, {XK_Alt_L, VK_MENU},
      {XK_Super_L, VK_LWIN}, {XK_Super_R, VK_RWIN}, {XK_KP_Enter, VK_RETURN}, {XK_KP_7, VK_NUMPAD7},
      {XK_KP_Home, VK_HOME}, {XK_less, VK_OEM_102}, {XK_grave, VK_OEM_3},    {XK_Print, VK_SNAPSHOT},
      {XK_Menu, VK_APPS},    {XK_eacute, 0},        {0, 0},
  };
  // Prints the failing keysym in hex.
  for (const auto& c : cases) EXPECT_EQ(plat::VirtualKeyFromKeysym(c.keysym), c.vk) << std::hex << c.keysym;
}

using Kind = plat::InputEvent::Kind;

// numLockSym is the keysym at index 1, which only keypad keys need.
plat::InputEvent Key(Kind kind, unsigned long keysym, unsigned state = 0, unsigned long numLockSym = 0) {
  plat::InputEvent e;
  e.kind = kind;
  e.keysym = keysym;
  e.keysymNumLock = numLockSym;
  e.state = state;
  return e;
}

TEST(TranslateInput, Keys) {
  plat::InputState state;
  MSG m[2];
  // An arbitrary value with no window behind it, so the translation is tested on its own.
  HWND w = reinterpret_cast<HWND>(0x2000);
  ASSERT_EQ(plat::TranslateInput(w, Key(Kind::KeyDown, XK_Escape), state, m), 1);
  EXPECT_EQ(m[0].message, WM_KEYDOWN);
  EXPECT_EQ(m[0].wParam, static_cast<WPARAM>(VK_ESCAPE));
  // Bit 30 of lParam holds the key's previous state; it is clear on the first press because
  // state.keyDown starts all false.
  EXPECT_EQ(m[0].lParam & (1 << 30), 0);
  // A held key repeats as presses; the repeat says the key was down.
  plat::TranslateInput(w, Key(Kind::KeyDown, XK_Escape), state, m);
  EXPECT_NE(m[0].lParam & (1 << 30), 0);
  plat::TranslateInput(w, Key(Kind::KeyUp, XK_Escape), state, m);
  EXPECT_EQ(m[0].message, WM_KEYUP);
  // Alt and keys held with Alt are system keys.
  plat::TranslateInput(w, Key(Kind::KeyDown, XK_Alt_L), state, m);
  EXPECT_EQ(m[0].message, WM_SYSKEYDOWN);
  EXPECT_EQ(m[0].wParam, static_cast<WPARAM>(VK_MENU));
  // The Alt bit in the state before the event is enough to make the release a system key.
  plat::TranslateInput(w, Key(Kind::KeyUp, XK_x, plat::kAltMask), state, m);
  EXPECT_EQ(m[0].message, WM_SYSKEYUP);
  // The keypad follows Num Lock.
  plat::TranslateInput(w, Key(Kind::KeyDown, XK_KP_Home, plat::kNumLockMask, XK_KP_7), state, m);
  EXPECT_EQ(m[0].wParam, static_cast<WPARAM>(VK_NUMPAD7));
  plat::TranslateInput(w, Key(Kind::KeyDown, XK_KP_Home, 0, XK_KP_7), state, m);
  EXPECT_EQ(m[0].wParam, static_cast<WPARAM>(VK_HOME));
  plat::TranslateInput(w, Key(Kind::KeyDown, XK_KP_Delete, plat::kNumLockMask, XK_KP_Decimal), state, m);
  EXPECT_EQ(m[0].wParam, static_cast<WPARAM>(VK_DECIMAL));
}

TEST(TranslateInput, ButtonsWheelMotionConfigureClose) {
  plat::InputState state;
  // The remembered size, so that a later configure event of 640 x 480 counts as a move only.
  state.width = 640;
  state.height = 480;
  MSG m[2];
  HWND w = reinterpret_cast<HWND>(0x2000);
  plat::InputEvent e;
  e.kind = Kind::ButtonDown;
  e.button = 1;
  // A negative client x survives the 16-bit packing: read back as a short, it is -5 again.
  e.x = -5;
  e.y = 7;
  e.rootX = 95;
  e.rootY = 107;
  ASSERT_EQ(plat::TranslateInput(w, e, state, m), 1);
  EXPECT_EQ(m[0].message, WM_LBUTTONDOWN);
  // e.state is 0 here, yet MK_LBUTTON is set, because wParam reports the buttons after the press.
  EXPECT_EQ(m[0].wParam & MK_LBUTTON, MK_LBUTTON);  // the state after the press
  EXPECT_EQ(static_cast<short>(LOWORD(m[0].lParam)), -5);
  e.kind = Kind::ButtonUp;
  // Button 1 is down before the release, and wParam drops it once the release is applied.
  e.state = plat::kButton1Mask;
  plat::TranslateInput(w, e, state, m);
  EXPECT_EQ(m[0].message, WM_LBUTTONUP);
  EXPECT_EQ(m[0].wParam & MK_LBUTTON, 0u);
  e.kind = Kind::ButtonDown;
  e.state = 0;
  e.button = 2;
  plat::TranslateInput(w, e, state, m);
  EXPECT_EQ(m[0].message, WM_MBUTTONDOWN);
  e.button = 3;
  plat::TranslateInput(w, e, state, m);
  EXPECT_EQ(m[0].message, WM_RBUTTONDOWN);
  // The wheel: presses give a notch of 120 at the screen position, releases nothing.
  e.button = 4;
  ASSERT_EQ(plat::TranslateInput(w, e, state, m), 1);
  EXPECT_EQ(m[0].message, WM_MOUSEWHEEL);
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(m[0].wParam), 120);
  // The wheel uses rootX (95), not the client x (-5).
  EXPECT_EQ(LOWORD(m[0].lParam), 95);
  e.button = 5;
  plat::TranslateInput(w, e, state, m);
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(m[0].wParam), -120);
  e.kind = Kind::ButtonUp;
  // Releasing a wheel button gives no message.
  EXPECT_EQ(plat::TranslateInput(w, e, state, m), 0);
  e.kind = Kind::ButtonDown;
  e.button = 6;  // horizontal scrolling
  EXPECT_EQ(plat::TranslateInput(w, e, state, m), 0);
  e.kind = Kind::Motion;
  plat::TranslateInput(w, e, state, m);
  EXPECT_EQ(m[0].message, WM_MOUSEMOVE);
  // A configure event that only moves the window says nothing.
  e.kind = Kind::Configure;
  e.width = 640;
  e.height = 480;
  EXPECT_EQ(plat::TranslateInput(w, e, state, m), 0);
  e.width = 800;
  // The width changed from 640 to 800, so one WM_SIZE is produced and the state remembers the new
  // width.
  ASSERT_EQ(plat::TranslateInput(w, e, state, m), 1);
  EXPECT_EQ(m[0].message, WM_SIZE);
  EXPECT_EQ(LOWORD(m[0].lParam), 800);
  EXPECT_EQ(state.width, 800);
  e.kind = Kind::CloseRequest;
  plat::TranslateInput(w, e, state, m);
  EXPECT_EQ(m[0].message, WM_CLOSE);
}

}  // namespace
