// Source names: the module name that framework log lines and allocation
// records carry.
#pragma once
#include <cstddef>

// A module's name is its source file's name without folder and extension
// ("xml", "widget-font", "FSS_Music"). The text is made at compile time and
// kept in a static array of the size of the path.
template <std::size_t N>
struct SYS_SrcStem_t {
  char text[N]{};
};
template <std::size_t N>
constexpr SYS_SrcStem_t<N> SYS_SrcStemOf(const char (&path)[N]) {
  std::size_t base = 0;
  for (std::size_t i = 0; i + 1 < N; ++i)
    if (path[i] == '/' || path[i] == '\\') base = i + 1;
  std::size_t end = N - 1;
  for (std::size_t i = N - 1; i > base; --i)
    if (path[i - 1] == '.') {
      end = i - 1;
      break;
    }
  SYS_SrcStem_t<N> stem;
  for (std::size_t i = base; i < end; ++i) stem.text[i - base] = path[i];
  return stem;
}
#define SYS_SRC_STEM                                             \
  ([]() -> const char* {                                         \
    static constexpr auto stem_ = SYS_SrcStemOf(__FILE__);       \
    return stem_.text;                                           \
  }())

// The module that a log line and an allocation record name. A file that
// carries part of another module (the DXT decoders of the DDS filter)
// redefines it after its includes.
#define SYS_LOG_MODULE SYS_SRC_STEM

// Source position of a framework log line: "[tag][%s:%d:%s()] ..."
#define SYS_LOGPOS SYS_LOG_MODULE, __LINE__, __func__
// The same for a helper that logs on behalf of a framework function: the
// line names that function, not the helper.
#define SYS_LOGPOS_AS(fn) SYS_LOG_MODULE, __LINE__, (fn)
