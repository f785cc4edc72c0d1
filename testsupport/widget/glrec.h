// The widget toolkit's GL recorder and synthetic window events, for its
// tests and its fuzz target (so without gtest): the framework's GL table
// filled with the tests' one GL recorder (testsupport/wm/glrecorder.h, whose
// header lists the lines it records), and window events made up by hand.
#pragma once
#include <string>
#include <vector>

#include "framework/widget/widget_internal.h"
#include "framework/wm/gl.h"
#include "framework/wm/glconst.h"
#include "testsupport/wm/glrecorder.h"

namespace wdgtest {

using glrec::Num;
using glrec::Put;
using glrec::rec;

// Fills the framework's tables with the recorder; every other entry is null.
inline void InstallRecorder() { glrec::InstallRecorder(wmGL, wmGLU); }

inline std::vector<std::string>& Calls() { return rec.calls; }

// The recorded lines from the first one that starts with `first` on.
inline std::vector<std::string> CallsFrom(const std::string& first) {
  for (size_t i = 0; i < rec.calls.size(); ++i)
    if (rec.calls[i].rfind(first, 0) == 0) return {rec.calls.begin() + static_cast<long>(i), rec.calls.end()};
  return {};
}

inline size_t CountCalls(const std::string& prefix) {
  size_t n = 0;
  for (const auto& c : rec.calls) n += c.rfind(prefix, 0) == 0;
  return n;
}

// Synthetic window events.
inline wm_event_t Mouse(wm_window_t* window, int32_t x, int32_t y, int32_t action, int32_t left) {
  wm_event_t e{};
  e.type = WM_EVENT_MOUSE;
  e.window = window;
  e.mouse.action = action;
  e.mouse.left = left;
  e.mouse.x = x;
  e.mouse.y = y;
  return e;
}
inline wm_event_t Move(wm_window_t* window, int32_t x, int32_t y, int32_t left = 0) {
  return Mouse(window, x, y, 0, left);
}
inline wm_event_t Press(wm_window_t* window, int32_t x, int32_t y) { return Mouse(window, x, y, 1, 1); }
inline wm_event_t Release(wm_window_t* window, int32_t x, int32_t y) { return Mouse(window, x, y, 4, 0); }
inline wm_event_t Key(wm_window_t* window, int32_t code, int32_t action) {
  wm_event_t e{};
  e.type = WM_EVENT_KEY;
  e.window = window;
  e.key.action = action;
  e.key.code = code;
  return e;
}
inline wm_event_t Close(wm_window_t* window) {
  wm_event_t e{};
  e.type = WM_EVENT_WINDOW;
  e.window = window;
  e.conf.action = WM_CONF_CLOSE;
  return e;
}

// Routes one event as the window manager would.
inline void Route(wm_event_t e) { wdgRouteEvent(&e); }

}  // namespace wdgtest
