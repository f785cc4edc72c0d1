// The message box on a display, answered the way a user would.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/user.h"
#include "platform/window.h"
#include "platform/x11.h"  // Xlib, after gtest (its None)
#include "testsupport/testsupport.h"

namespace {

// What a box's program ends with in place of the box's answer.
constexpr int kNoDisplay = 100;
constexpr int kXErrorsSeen = 99;  // the X server refused a request of the box
constexpr int kWindowLeft = 98;   // the box's window outlived its answer

// The top-level window of that name, or 0.
Window WindowNamed(Display* d, const std::string& title) {
  Window root = DefaultRootWindow(d), parent = 0, *children = nullptr, found = 0;
  unsigned n = 0;
  if (!XQueryTree(d, root, &root, &parent, &children, &n)) return 0;
  for (unsigned i = 0; i < n && !found; ++i) {
    char* name = nullptr;
    if (!XFetchName(d, children[i], &name) || !name) continue;
    if (title == name) found = children[i];
    XFree(name);
  }
  if (children) XFree(children);
  return found;
}

// The window of that name once something is drawn in it (a black pixel on
// its white), or 0.
Window DrawnWindowNamed(Display* d, const std::string& title) {
  const Window w = WindowNamed(d, title);
  XWindowAttributes a{};
  if (!w || !XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return 0;
  bool drawn = false;
  if (XImage* image = XGetImage(d, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                                AllPlanes, ZPixmap)) {
    for (int y = 0; y < a.height && !drawn; ++y)
      for (int x = 0; x < a.width && !drawn; ++x) drawn = XGetPixel(image, x, y) == BlackPixel(d, DefaultScreen(d));
    XDestroyImage(image);
  }
  return drawn ? w : 0;
}

// Shows the box in this process (a child's) and ends it with the box's
// answer, or with one of the codes above: a box answered destroys its
// window, once.
[[noreturn]] void ShowTheBoxAndExit(const std::string& title, UINT type) {
  unsetenv("QUARN_MSGBOX_TEST");
  if (!plat::DisplayAvailable()) _exit(kNoDisplay);
  plat::InstallX11MessageBox();
  const int answer = MessageBoxA(nullptr, "Line one\nLine two", title.c_str(), type);
  if (plat::x11::TakeErrorCount() != 0) _exit(kXErrorsSeen);  // after the server has seen all
  if (WindowNamed(plat::x11::Connection(), title) != 0) _exit(kWindowLeft);
  _exit(answer);
}

// Sends the key to the window of that title until told to stop: a key
// sent before the box listens is lost, so it is sent again.
void PressUntil(const std::string& title, const std::string& key, const std::atomic<bool>& stop) {
  std::string cmd = "xdotool search --name '^" + title + "$' key --window %1 " + key + " >/dev/null 2>&1";
  while (!stop) {
    std::system(cmd.c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
}

TEST(X11MessageBox, AnswersFromTheKeyboard) {
  if (!std::getenv("DISPLAY") || std::system("command -v xdotool >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no X display or no xdotool";
  struct Case {
    UINT type;
    const char* key;
    int answer;
  };
  const Case cases[] = {{MB_YESNO, "Escape", IDNO}, {MB_YESNO, "Return", IDYES}, {MB_OK, "Escape", IDOK},
                        {MB_OKCANCEL, "Escape", IDCANCEL}};
  int n = 0;
  for (const auto& c : cases) {
    std::string title = "BoxTest" + std::to_string(n++);
    // Each box opens on a server of its own. The box takes the input focus,
    // so xdotool types into the server's keyboard rather than sending to the
    // window, and a key still queued in a loaded server would otherwise reach
    // the next case's box; nor must other tests' keys reach ours.
    qt::OwnXServer server;
    ASSERT_TRUE(server.running());
    std::atomic<bool> stop{false};
    std::thread presser([&] { PressUntil(title, c.key, stop); });
    auto r = qt::RunInChild([&] { ShowTheBoxAndExit(title, c.type); });
    stop = true;
    presser.join();
    EXPECT_EQ(r.exitCode, c.answer) << title << " " << r.err;
    EXPECT_NE(r.err.find(title + ": Line one\nLine two"), std::string::npos);  // always on stderr too
  }
}

// Run by the test below in a program of its own: the box of the title and
// type that the environment gives.
TEST(X11MessageBox, DISABLED_ShowsTheBoxOfItsEnvironment) {
  ShowTheBoxAndExit(std::getenv("QUARN_BOX_TITLE"), static_cast<UINT>(std::atoi(std::getenv("QUARN_BOX_TYPE"))));
}

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// Another client destroys the box's window: the box is answered as its
// close button answers it (not left waiting for an event that can no longer
// come), and the window that is gone is not destroyed again (the server
// would refuse that).
TEST(X11MessageBox, DestroyedByAnotherClientAnswersAsItsClose) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
  qt::Watchdog dog(qt::kHangSeconds);
  struct Case {
    UINT type;
    int answer;
  };
  const Case cases[] = {{MB_OK, IDOK}, {MB_YESNO, IDNO}};
  for (const auto& c : cases) {
    const std::string title = "GoneBox" + std::to_string(c.type);
    SCOPED_TRACE(title);
    qt::OwnXServer server;  // the box is the only window there
    ASSERT_TRUE(server.running());
    qt::TempDir dir;
    qt::SpawnSpec spec = qt::OneTestOfThisProgram("X11MessageBox.DISABLED_ShowsTheBoxOfItsEnvironment", dir);
    spec.setEnv = {{"QUARN_BOX_TITLE", title}, {"QUARN_BOX_TYPE", std::to_string(c.type)}};
    const pid_t child = qt::Spawn(spec);
    ASSERT_GT(child, 0);
    qt::KillWhenTheWatchdogFires(child);

    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    XErrorHandler previous = XSetErrorHandler(IgnoreXError);  // a window read as it goes
    Window box = 0;
    // Drawn: the box has handled its first events, so none of them meets a
    // window that is gone.
    EXPECT_TRUE(qt::WaitUntil([&] { return (box = DrawnWindowNamed(other, title)) != 0; }, qt::kWaitLimit));
    if (box) XDestroyWindow(other, box);
    XSync(other, False);
    XSetErrorHandler(previous);
    XCloseDisplay(other);

    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);  // the watchdog ends a box that waits on
    qt::ForgetWhenTheWatchdogFires(child);
    ASSERT_TRUE(WIFEXITED(status)) << qt::ReadFile(dir / "err.txt");
    EXPECT_EQ(WEXITSTATUS(status), c.answer) << qt::ReadFile(dir / "err.txt");
  }
}

}  // namespace
