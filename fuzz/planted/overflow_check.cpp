// Every input overflows a signed int. scripts/fuzz.sh runs this before the
// real targets and demands that the run fail as undefined behaviour with
// its input kept: a fuzz build or run that let the sanitizer recover would
// pass every such finding unseen.
#include <climits>
#include <cstddef>
#include <cstdint>

namespace {
volatile int sink;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t size) {
  volatile int largest = INT_MAX;
  sink = largest + static_cast<int>(size % 2 + 1);
  return 0;
}
