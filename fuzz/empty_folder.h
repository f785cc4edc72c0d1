// Fuzz targets that read through the file layer work in an empty private
// folder, so that no loose file answers for a name they look up; the folder
// is removed when the fuzzer ends. It is made in TMPDIR when that is set
// (scripts/fuzz.sh gives each run's folders a place of its own, removed
// even when a run is cut short), else in /tmp.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

inline bool InEmptyFolder() {
  static char folder[4096];
  static bool ready = [] {
    const char* base = std::getenv("TMPDIR");
    const int n = std::snprintf(folder, sizeof folder, "%s/fuzz-XXXXXX", base && *base ? base : "/tmp");
    if (n <= 0 || static_cast<size_t>(n) >= sizeof folder) return false;
    if (!mkdtemp(folder) || chdir(folder) != 0) return false;
    std::atexit([] { rmdir(folder); });
    return true;
  }();
  return ready;
}
