// The window layer on a real X server (Xvfb in CI): windows, X input as
// messages, GLX contexts that share their textures.
#include <GL/gl.h>
#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <vector>

#include "platform/display.h"
#include "platform/kernel.h"
#include "platform/wgl.h"
#include "platform/x11.h"
#include "testsupport/testsupport.h"

namespace {

std::vector<MSG> got;

LRESULT Keep(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG m{};
  m.hwnd = hwnd;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  got.push_back(m);
  return message == WM_CLOSE ? 0 : DefWindowProcA(hwnd, message, wParam, lParam);
}

class OnDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!plat::DisplayAvailable()) GTEST_SKIP() << "no X display";
    static bool registered = false;
    if (!registered) {
      WNDCLASSA wc{};
      wc.lpfnWndProc = Keep;
      wc.lpszClassName = "X11Test";
      registered = RegisterClassA(&wc) != 0;
    }
    got.clear();
  }
  static HWND Open(int w = 160, int h = 120) {
    HWND hwnd = CreateWindowExA(0, "X11Test", "x11 test", WS_CAPTION | WS_THICKFRAME, 10, 10, w, h, nullptr,
                                nullptr, nullptr, nullptr);
    if (hwnd) ShowWindow(hwnd, SW_SHOW);
    return hwnd;
  }
  // Pumps until a message of the kind has arrived; null when none comes.
  // The limit only ends the wait for one that never does: a loaded server
  // may take its time.
  static const MSG* WaitFor(UINT message) {
    const MSG* found = nullptr;
    qt::WaitUntil(
        [&] {
          Pump();
          for (const auto& g : got)
            if (g.message == message) {
              found = &g;
              return true;
            }
          return false;
        },
        qt::kWaitLimit);
    return found;
  }
  static void Pump() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  }
  // A context of the window's pixel format, made current on it; null when
  // any step fails.
  static HGLRC CurrentContextOn(HDC dc) {
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof pfd;
    if (!SetPixelFormat(dc, ChoosePixelFormat(dc, &pfd), &pfd)) return nullptr;
    HGLRC context = wglCreateContext(dc);
    return context && wglMakeCurrent(dc, context) ? context : nullptr;
  }
  static void Send(HWND hwnd, XEvent ev) {
    Display* d = plat::x11::Connection();
    ev.xany.window = plat::x11::WindowOf(hwnd);
    ev.xany.display = d;
    XSendEvent(d, ev.xany.window, False, 0, &ev);
    XFlush(d);
  }
};

TEST_F(OnDisplay, XInputArrivesAsMessages) {
  HWND hwnd = Open();
  ASSERT_NE(hwnd, nullptr);
  Display* d = plat::x11::Connection();
  XEvent ev{};
  ev.type = ButtonPress;
  ev.xbutton.button = Button1;
  ev.xbutton.x = 12;
  ev.xbutton.y = 34;
  ev.xbutton.x_root = 112;
  ev.xbutton.y_root = 134;
  Send(hwnd, ev);
  const MSG* down = WaitFor(WM_LBUTTONDOWN);
  ASSERT_NE(down, nullptr);
  EXPECT_EQ(LOWORD(down->lParam), 12);
  EXPECT_EQ(HIWORD(down->lParam), 34);
  // A wheel notch: screen position, which ScreenToClient turns back.
  ev.xbutton.button = 4;
  Send(hwnd, ev);
  const MSG* wheel = WaitFor(WM_MOUSEWHEEL);
  ASSERT_NE(wheel, nullptr);
  POINT p{static_cast<short>(LOWORD(wheel->lParam)), static_cast<short>(HIWORD(wheel->lParam))};
  EXPECT_EQ(p.x, 112);
  ScreenToClient(hwnd, &p);
  EXPECT_EQ(p.x, 12);
  EXPECT_EQ(p.y, 34);

  XEvent key{};
  key.type = KeyPress;
  key.xkey.keycode = XKeysymToKeycode(d, XK_Escape);
  Send(hwnd, key);
  const MSG* esc = WaitFor(WM_KEYDOWN);
  ASSERT_NE(esc, nullptr);
  EXPECT_EQ(esc->wParam, static_cast<WPARAM>(VK_ESCAPE));

  // The close button asks; the window stays until someone destroys it.
  XEvent close{};
  close.type = ClientMessage;
  close.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  Send(hwnd, close);
  ASSERT_NE(WaitFor(WM_CLOSE), nullptr);
  EXPECT_TRUE(IsWindow(hwnd));

  // A real resize from the server arrives as one size message.
  XResizeWindow(d, plat::x11::WindowOf(hwnd), 200, 150);
  XFlush(d);
  const MSG* size = WaitFor(WM_SIZE);
  ASSERT_NE(size, nullptr);
  EXPECT_EQ(LOWORD(size->lParam), 200);
  RECT r{};
  GetClientRect(hwnd, &r);
  EXPECT_EQ(r.bottom, 150);
  EXPECT_TRUE(DestroyWindow(hwnd));
  EXPECT_EQ(plat::x11::TakeErrorCount(), 0);
}

TEST_F(OnDisplay, ContextsAreCurrentSwapAndShareTextures) {
  HWND a = Open();
  HWND b = Open();
  ASSERT_TRUE(a && b);
  HDC da = GetDC(a), db = GetDC(b);
  PIXELFORMATDESCRIPTOR pfd{};
  pfd.nSize = sizeof pfd;
  int format = ChoosePixelFormat(da, &pfd);
  ASSERT_EQ(format, 1);
  ASSERT_TRUE(SetPixelFormat(da, format, &pfd));
  ASSERT_TRUE(SetPixelFormat(db, format, &pfd));
  ASSERT_EQ(DescribePixelFormat(da, 1, sizeof pfd, &pfd), 1);
  EXPECT_EQ(pfd.cStencilBits, 8);
  EXPECT_GE(pfd.cDepthBits, 24);
  EXPECT_NE(pfd.dwFlags & PFD_DOUBLEBUFFER, 0u);
  HGLRC ca = wglCreateContext(da);
  HGLRC cb = wglCreateContext(db);
  ASSERT_TRUE(ca && cb);
  EXPECT_EQ(wglGetProcAddress("glGenTextures"), nullptr);  // nothing current yet
  ASSERT_TRUE(wglMakeCurrent(da, ca));
  EXPECT_EQ(wglGetCurrentContext(), ca);
  EXPECT_NE(wglGetProcAddress("glGenTextures"), nullptr);
  EXPECT_EQ(wglGetProcAddress("wglSwapIntervalEXT"), reinterpret_cast<PROC>(&wglSwapIntervalEXT));
  EXPECT_EQ(wglGetProcAddress("wglNoSuchCall"), nullptr);
  wglSwapIntervalEXT(0);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  unsigned char pixel[4] = {1, 2, 3, 4};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  glFinish();
  EXPECT_TRUE(SwapBuffers(da));
  ASSERT_TRUE(wglMakeCurrent(db, cb));
  EXPECT_EQ(glIsTexture(texture), GL_TRUE);  // one texture namespace
  EXPECT_TRUE(wglDeleteContext(cb));
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
  EXPECT_FALSE(wglMakeCurrent(db, cb));  // a deleted handle is refused
  wglMakeCurrent(da, ca);
  // Destroying the window under a current context releases it first.
  DestroyWindow(a);
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
  EXPECT_TRUE(wglDeleteContext(ca));
  DestroyWindow(b);
  EXPECT_EQ(plat::x11::TakeErrorCount(), 0);
}

// What the window manager is told about a window, read back from its
// properties.
struct WmHints {
  unsigned long motifFlags = 0, decorations = 0;
  bool fixedSize = false;  // minimum and maximum size both the window's size
  bool position = false;   // the program asks for its position
  bool fullscreen = false;
  bool operator==(const WmHints&) const = default;
};
std::ostream& operator<<(std::ostream& o, const WmHints& h) {
  return o << "motif flags " << h.motifFlags << " decorations " << h.decorations << " fixed " << h.fixedSize
           << " position " << h.position << " fullscreen " << h.fullscreen;
}

WmHints ReadWmHints(HWND hwnd, int width, int height) {
  Display* d = plat::x11::Connection();
  const ::Window xwin = plat::x11::WindowOf(hwnd);
  WmHints h;
  const Atom motif = XInternAtom(d, "_MOTIF_WM_HINTS", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, xwin, motif, 0, 5, False, motif, &type, &format, &count, &after, &data) == Success &&
      data && format == 32 && count == 5) {
    const auto* fields = reinterpret_cast<const unsigned long*>(data);  // flags, functions, decorations, ...
    h.motifFlags = fields[0];
    h.decorations = fields[2];
  }
  if (data) XFree(data);
  XSizeHints size{};
  long supplied = 0;
  if (XGetWMNormalHints(d, xwin, &size, &supplied)) {
    h.position = (size.flags & (PPosition | USPosition)) == (PPosition | USPosition);
    h.fixedSize = (size.flags & (PMinSize | PMaxSize)) == (PMinSize | PMaxSize) && size.min_width == width &&
                  size.max_width == width && size.min_height == height && size.max_height == height;
  }
  data = nullptr;
  const Atom state = XInternAtom(d, "_NET_WM_STATE", False);
  if (XGetWindowProperty(d, xwin, state, 0, 8, False, XA_ATOM, &type, &format, &count, &after, &data) == Success &&
      data) {
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count; ++i)
      h.fullscreen = h.fullscreen || atoms[i] == XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False);
  }
  if (data) XFree(data);
  return h;
}

// A window without a caption asks for no decorations (the hint's flags
// name its decorations field); a window without a thick frame has a fixed
// size; a frameless window over the whole screen asks to be full screen. A
// style changed later changes the hints with it.
TEST_F(OnDisplay, WindowManagerHintsFollowTheStyle) {
  Display* d = plat::x11::Connection();
  const int screenWidth = DisplayWidth(d, DefaultScreen(d)), screenHeight = DisplayHeight(d, DefaultScreen(d));
  constexpr unsigned long kDecorationsValid = 2;
  struct Case {
    const char* what;
    DWORD style;
    int x, y, width, height;
    WmHints hints;
  } const cases[] = {
      {"caption, resizable", WS_CAPTION | WS_THICKFRAME, 10, 10, 160, 120, {kDecorationsValid, 1, false, true, false}},
      {"caption, fixed size", WS_CAPTION, 10, 10, 160, 120, {kDecorationsValid, 1, true, true, false}},
      {"frameless", WS_POPUP, 10, 10, 160, 120, {kDecorationsValid, 0, true, true, false}},
      {"frameless over the screen", WS_POPUP, 0, 0, screenWidth, screenHeight, {kDecorationsValid, 0, true, true, true}},
      {"caption over the screen", WS_CAPTION, 0, 0, screenWidth, screenHeight, {kDecorationsValid, 1, true, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND hwnd = CreateWindowExA(0, "X11Test", "hints", c.style, c.x, c.y, c.width, c.height, nullptr, nullptr,
                                nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(ReadWmHints(hwnd, c.width, c.height), c.hints);
    EXPECT_TRUE(DestroyWindow(hwnd));
  }
  HWND hwnd = Open();
  ASSERT_NE(hwnd, nullptr);
  SetWindowLongA(hwnd, GWL_STYLE, WS_POPUP);
  EXPECT_EQ(ReadWmHints(hwnd, 160, 120), (WmHints{kDecorationsValid, 0, true, true, false}));
  SetWindowLongA(hwnd, GWL_STYLE, WS_CAPTION | WS_THICKFRAME);
  EXPECT_EQ(ReadWmHints(hwnd, 160, 120), (WmHints{kDecorationsValid, 1, false, true, false}));
  EXPECT_TRUE(DestroyWindow(hwnd));
  EXPECT_EQ(plat::x11::TakeErrorCount(), 0);
}

// A position beyond what an X request carries is clamped to it, and so is a
// size, which reaches X already clamped to the smaller side GL draws. Cut
// to its low 16 bits instead, a window at x 70000 landed at 4464, on the
// screen, and a width of 65536 became 0, which the server refuses.
struct Geometry {
  int x, y, width, height;
  bool operator==(const Geometry&) const = default;
  friend std::ostream& operator<<(std::ostream& os, const Geometry& g) {
    return os << g.x << "," << g.y << " " << g.width << "x" << g.height;
  }
};

// Where the X server has the window, and its size.
Geometry XGeometry(Display* d, HWND hwnd) {
  ::Window root;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border, depth;
  XGetGeometry(d, plat::x11::WindowOf(hwnd), &root, &x, &y, &width, &height, &border, &depth);
  return Geometry{x, y, static_cast<int>(width), static_cast<int>(height)};
}

TEST_F(OnDisplay, PlacementBeyondWhatXCarriesIsClamped) {
  Display* d = plat::x11::Connection();
  constexpr int kLimit = plat::kMaxWindowSide;
  struct Case {
    Geometry asked, placed;
  } const cases[] = {
      {{-32768, 32767, 1, 65535}, {-32768, 32767, 1, kLimit}},
      {{70000, -70000, 65536, 70000}, {32767, -32768, kLimit, kLimit}},
      {{32768, -32769, 0, -5}, {32767, -32768, 1, 1}},
      {{INT32_MAX, INT32_MIN, INT32_MAX, 10}, {32767, -32768, kLimit, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "asked " << c.asked);
    // Created where asked; moved there from an ordinary place.
    HWND hwnd = CreateWindowExA(0, "X11Test", "far", WS_CAPTION, c.asked.x, c.asked.y, c.asked.width,
                                c.asked.height, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(XGeometry(d, hwnd), c.placed);
    EXPECT_TRUE(DestroyWindow(hwnd));
    hwnd = CreateWindowExA(0, "X11Test", "moved", WS_CAPTION, 10, 10, 160, 120, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    SetWindowPos(hwnd, nullptr, c.asked.x, c.asked.y, c.asked.width, c.asked.height, 0);
    EXPECT_EQ(XGeometry(d, hwnd), c.placed);
    EXPECT_TRUE(DestroyWindow(hwnd));
  }
  EXPECT_EQ(plat::x11::TakeErrorCount(), 0);
}

// The largest size the window manager may give a window, read back from
// its size hints.
Geometry MaxSizeHint(Display* d, HWND hwnd) {
  XSizeHints size{};
  long supplied = 0;
  if (!XGetWMNormalHints(d, plat::x11::WindowOf(hwnd), &size, &supplied) || !(size.flags & PMaxSize)) return {};
  return {0, 0, size.max_width, size.max_height};
}

// A window is drawn whole up to the side GL draws, on each side on its own;
// a larger side is clamped to it when the window is made and when it is
// resized, and the window manager is told no larger size either (a window
// that is not resizable is told its clamped size). Made as given, a dialog
// of 65535 x 65535 from a widget file crashed the GL library at its first
// swap. One side stays small: a GL window of the limit on both sides costs
// gigabytes.
TEST_F(OnDisplay, SidesBeyondWhatGLDrawsAreClampedToItAndDrawn) {
  Display* d = plat::x11::Connection();
  constexpr int kLimit = plat::kMaxWindowSide;
  struct Case {
    int width, height;
    int madeWidth, madeHeight;
  } const cases[] = {
      {kLimit, 16, kLimit, 16},     {16, kLimit, 16, kLimit},     {kLimit - 1, 1, kLimit - 1, 1},
      {kLimit + 1, 16, kLimit, 16}, {16, kLimit + 1, 16, kLimit}, {65535, 16, kLimit, 16},
      {16, 70000, 16, kLimit},      {46341, 1, kLimit, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    const Geometry made{10, 10, c.madeWidth, c.madeHeight};
    HWND fixed = CreateWindowExA(0, "X11Test", "fixed", WS_CAPTION, 10, 10, c.width, c.height, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(fixed, nullptr);
    ShowWindow(fixed, SW_SHOW);
    EXPECT_EQ(XGeometry(d, fixed), made);
    EXPECT_EQ(MaxSizeHint(d, fixed), (Geometry{0, 0, c.madeWidth, c.madeHeight}));
    HDC dc = GetDC(fixed);
    HGLRC context = CurrentContextOn(dc);
    ASSERT_NE(context, nullptr);
    GLint largest[2] = {};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, largest);
    EXPECT_GE(std::min(largest[0], largest[1]), kLimit) << "this GL draws less than the limit";
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);  // a new context's: the whole drawable
    EXPECT_EQ((Geometry{viewport[0], viewport[1], viewport[2], viewport[3]}),
              (Geometry{0, 0, c.madeWidth, c.madeHeight}));
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    EXPECT_TRUE(SwapBuffers(dc));
    glFinish();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    wglMakeCurrent(nullptr, nullptr);
    EXPECT_TRUE(wglDeleteContext(context));
    EXPECT_TRUE(DestroyWindow(fixed));

    HWND resized = Open();
    ASSERT_NE(resized, nullptr);
    dc = GetDC(resized);
    context = CurrentContextOn(dc);
    ASSERT_NE(context, nullptr);
    SetWindowPos(resized, nullptr, 10, 10, c.width, c.height, 0);
    EXPECT_EQ(XGeometry(d, resized), made);
    RECT client{};
    GetClientRect(resized, &client);
    EXPECT_EQ((Geometry{10, 10, client.right, client.bottom}), made);
    EXPECT_EQ(MaxSizeHint(d, resized), (Geometry{0, 0, kLimit, kLimit}));
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_TRUE(SwapBuffers(dc));
    glFinish();
    wglMakeCurrent(nullptr, nullptr);
    EXPECT_TRUE(wglDeleteContext(context));
    EXPECT_TRUE(DestroyWindow(resized));
  }
  EXPECT_EQ(plat::x11::TakeErrorCount(), 0);
}

// A 24-bit-deep screen reports the mode in use as 32 bits per pixel, its
// framebuffer format, and takes a switch to that mode at 32 bits (not at 24).
TEST_F(OnDisplay, A24BitScreenIs32BitsPerPixel) {
  Display* d = plat::x11::Connection();
  if (DefaultDepth(d, DefaultScreen(d)) != 24) GTEST_SKIP() << "the screen is not 24 bits deep";
  DEVMODEA current{};
  current.dmSize = sizeof current;
  ASSERT_TRUE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &current));
  EXPECT_EQ(current.dmBitsPerPel, 32u);
  DEVMODEA same{};
  same.dmSize = sizeof same;
  same.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
  same.dmPelsWidth = current.dmPelsWidth;
  same.dmPelsHeight = current.dmPelsHeight;
  same.dmBitsPerPel = 32;
  EXPECT_EQ(ChangeDisplaySettingsA(&same, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
  same.dmBitsPerPel = 24;
  EXPECT_EQ(ChangeDisplaySettingsA(&same, CDS_FULLSCREEN), DISP_CHANGE_BADMODE);
}

// A forked child drops the parent's connection, X windows and contexts (its
// fork handler may not allocate or free, so the child only looks here);
// the parent goes on with its own.
TEST_F(OnDisplay, AForkedChildLetsTheParentsConnectionGo) {
  HWND hwnd = Open();
  ASSERT_NE(hwnd, nullptr);
  HDC dc = GetDC(hwnd);
  HGLRC context = CurrentContextOn(dc);
  ASSERT_NE(context, nullptr);
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    int seen = 0;
    if (plat::x11::WindowOf(hwnd) != 0) seen |= 1;
    if (wglGetCurrentContext() != nullptr || wglGetCurrentDC() != nullptr) seen |= 2;
    if (!IsWindow(hwnd)) seen |= 4;  // the Windows side of the window stays
    _exit(seen);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(plat::x11::WindowOf(hwnd), 0u);
  EXPECT_EQ(wglGetCurrentContext(), context);
  EXPECT_TRUE(SwapBuffers(dc));
  EXPECT_TRUE(wglDeleteContext(context));
  EXPECT_TRUE(DestroyWindow(hwnd));
  EXPECT_EQ(plat::x11::TakeErrorCount(), 0);
}

// How many messages of the kind the window's procedure got.
long Got(HWND hwnd, UINT message) {
  return std::count_if(got.begin(), got.end(), [&](const MSG& m) { return m.hwnd == hwnd && m.message == message; });
}

// Another client destroys a window's X window: the window goes with it, as
// DestroyWindow would take it (its procedure told once, a GL binding to it
// let go, no new one made, the handle refused from then on), and the window
// beside it stays. A window the program destroys itself is told once as
// well, however late the server's notice of it arrives.
TEST_F(OnDisplay, AWindowDestroyedByAnotherClientIsDestroyedOnce) {
  HWND lost = Open(), kept = Open();
  ASSERT_TRUE(lost && kept);
  HDC dc = GetDC(lost);
  HGLRC context = CurrentContextOn(dc);
  ASSERT_NE(context, nullptr);

  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  XDestroyWindow(other, plat::x11::WindowOf(lost));
  XSync(other, False);  // destroyed on the server when this returns
  XCloseDisplay(other);
  // Gone before its notice is read: no context is bound to it any more (the
  // GL would size its buffers from a window that is not there).
  EXPECT_FALSE(wglMakeCurrent(dc, context));
  EXPECT_EQ(plat::x11::TakeErrorCount(), 1);  // the server's answer that it is gone
  ASSERT_TRUE(qt::WaitUntil(
      [&] {
        Pump();
        return !IsWindow(lost);
      },
      qt::kWaitLimit));
  EXPECT_EQ(Got(lost, WM_DESTROY), 1);
  EXPECT_EQ(Got(lost, WM_NCDESTROY), 1);
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
  EXPECT_FALSE(SwapBuffers(dc));
  EXPECT_FALSE(wglMakeCurrent(dc, context));
  EXPECT_TRUE(wglDeleteContext(context));
  EXPECT_FALSE(DestroyWindow(lost));  // gone already: nothing is told twice
  EXPECT_EQ(Got(lost, WM_DESTROY), 1);

  EXPECT_TRUE(IsWindow(kept));
  EXPECT_NE(plat::x11::WindowOf(kept), 0u);
  EXPECT_EQ(Got(kept, WM_DESTROY), 0);
  EXPECT_TRUE(DestroyWindow(kept));
  XSync(plat::x11::Connection(), False);  // the server's notice is in our queue now
  Pump();
  EXPECT_EQ(Got(kept, WM_DESTROY), 1);
  EXPECT_EQ(plat::x11::TakeErrorCount(), 0);
}

// No display needed: the names are answered by the layer, not by the server.
TEST(GLModule, ExportsAnswerTheWglNames) {
  plat::InstallGLModuleExports();
  HMODULE gl = LoadLibraryA("OpenGL32.dll");
  ASSERT_NE(gl, nullptr);
  EXPECT_EQ(GetProcAddress(gl, "wglCreateContext"), reinterpret_cast<FARPROC>(&wglCreateContext));
  EXPECT_NE(GetProcAddress(gl, "glBegin"), nullptr);
  FreeLibrary(gl);
}

}  // namespace
