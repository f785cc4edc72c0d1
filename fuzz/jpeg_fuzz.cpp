// Feeds arbitrary bytes to the JPEG reader of the texture loader: damaged
// markers and entropy data must end through the error manager, never the
// process, and the source must never hand out bytes past the buffer. A
// frame larger than the input can fill is refused before it takes memory,
// so whatever size the bytes claim stays within the fuzzer's memory limit.
#include <cstddef>
#include <cstdint>

#include "framework/tl/TL.h"
#include "framework/tl/_jpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto length = static_cast<int64_t>(size);
  jpegDetect(data, length);
  if (txBitmap* bitmap = jpegRead(data, length)) txFree(&bitmap);
  return 0;
}
