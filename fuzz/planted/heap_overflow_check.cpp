// Every input is read one byte past its copy on the heap. scripts/fuzz.sh
// runs this before the real targets and demands that the run fail with the
// place of the bad read named: a finding shown without its file and line
// would send its reader to the log.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {
volatile uint8_t sink;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto copy = std::make_unique<uint8_t[]>(size + 1);
  std::memcpy(copy.get(), data, size);
  sink = copy[size + 1];
  return 0;
}
