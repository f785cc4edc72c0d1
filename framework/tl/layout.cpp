// Pixel copies into the layout a load wants, and the one exchange of red and
// blue that they and txSwapRB share.
#include "framework/tl/layout.h"

#include <cstring>
#include <utility>

#include "framework/base/err.h"
#include "framework/base/mem.h"

namespace {

constexpr int kStep24 = 3;
constexpr int kStep32 = 4;

// Three bytes a pixel: bytes 0 and 2 change places. Each pixel is read whole
// before it is written, so `out` may be `in` itself.
void Swap24(uint8_t* out, const uint8_t* in, int64_t pixels) {
  for (int64_t i = 0; i < pixels; ++i) {
    const uint8_t first = in[3 * i], middle = in[3 * i + 1], last = in[3 * i + 2];
    out[3 * i] = last;
    out[3 * i + 1] = middle;
    out[3 * i + 2] = first;
  }
}

// Four bytes a pixel: the same exchange done on whole 32-bit words.
void Swap32(uint8_t* out, const uint8_t* in, int64_t pixels) {
  for (int64_t i = 0; i < pixels; ++i) {
    uint32_t v;
    std::memcpy(&v, in + 4 * i, 4);
    v = (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
    std::memcpy(out + 4 * i, &v, 4);
  }
}

// Pixels of any other size.
void SwapWide(uint8_t* out, const uint8_t* in, int64_t pixels, int64_t step) {
  for (int64_t i = 0; i < pixels; ++i) {
    const uint8_t first = in[step * i];
    if (out != in) std::memcpy(out + step * i, in + step * i, static_cast<size_t>(step));
    out[step * i] = in[step * i + 2];
    out[step * i + 2] = first;
  }
}

// Copies count bytes from in to out (or changes them in place when out is
// in), exchanging bytes 0 and 2 of every `step`-byte pixel (3 and more); a
// cut-short last pixel of at least 3 bytes is exchanged too.
void CopySwapped(uint8_t* out, const uint8_t* in, int64_t count, int64_t step) {
  if (count <= 0) return;
  const int64_t pixels = count / step;
  if (step == kStep24) Swap24(out, in, pixels);
  else if (step == kStep32) Swap32(out, in, pixels);
  else SwapWide(out, in, pixels, step);
  const int64_t done = pixels * step;
  if (out != in) std::memcpy(out + done, in + done, static_cast<size_t>(count - done));
  if (count - done >= 3) std::swap(out[done], out[done + 2]);
}

// Exchanges bytes 0 and 2 of the pixels of a row, or copies it as it is.
void CopyRow(uint8_t* out, const uint8_t* in, int64_t count, int step) {
  if (step) CopySwapped(out, in, count, step);
  else std::memcpy(out, in, static_cast<size_t>(count));
}

// The type a reader's pixels end with: the wanted one for 24 and 32 bits.
int32_t TargetType(const txLayout& layout, int32_t own, int32_t bits) {
  const bool ordered = layout.order == TX_TYPE_BGR || layout.order == TX_TYPE_RGB;
  const bool swappable = (own == TX_TYPE_BGR || own == TX_TYPE_RGB) && (bits == 24 || bits == 32);
  return ordered && swappable ? layout.order : own;
}

// Whether `available` bytes hold `rows` rows of rowBytes bytes, `stride`
// apart, and `tail` more bytes from rows x stride on. Divisions keep the
// products of hostile sizes from overflowing.
bool Holds(int64_t available, int64_t rows, int64_t rowBytes, int64_t stride, int64_t tail) {
  if (rows > 0 && (available < rowBytes || (stride > 0 && rows - 1 > (available - rowBytes) / stride))) return false;
  if (tail > 0 && (available < tail || (stride > 0 && rows > (available - tail) / stride))) return false;
  return true;
}

}  // namespace

int txFillLevel(txBitmap* b, const txStoredPixels& stored, int64_t levelBytes, txLayout& layout) {
  const int64_t rowBytes = static_cast<int64_t>(b->width) * b->bits / 8;
  const int64_t rows = b->height;
  if (rowBytes < 0 || rows < 0 || stored.stride < 0 || levelBytes < 0) return TX_ERR_SHORT;
  // The level holds its rows (a division: the product may not fit).
  if (rows > 0 && rowBytes > 0 && levelBytes / rowBytes < rows) return TX_ERR_SHORT;
  const int64_t tail = levelBytes - rows * rowBytes;
  if (!Holds(static_cast<int64_t>(stored.bytes.size()), rows, rowBytes, stored.stride, tail)) return TX_ERR_SHORT;
  if (levelBytes > INT32_MAX) return ERR_NOMEM;
  b->sizes[0] = static_cast<int32_t>(levelBytes);
  const int32_t target = TargetType(layout, b->type, b->bits);
  const int swap = target == stored.type ? 0 : (b->bits == 24 ? kStep24 : b->bits == 32 ? kStep32 : 0);
  auto* out = static_cast<uint8_t*>(SYS_MemGetFilled(static_cast<size_t>(levelBytes)));
  if (!out) return ERR_NOMEM;
  b->data[0] = out;
  const bool reversed = stored.bottomUp != layout.flip;
  const uint8_t* in = stored.bytes.data();
  for (int64_t y = 0; y < rows; ++y) {
    const int64_t from = reversed ? rows - 1 - y : y;
    CopyRow(out + y * rowBytes, in + from * stored.stride, rowBytes, swap);
  }
  // What the level holds behind its rows keeps its place.
  if (tail > 0) CopyRow(out + rows * rowBytes, in + rows * stored.stride, tail, swap);
  b->type = target;
  layout.flipDone = layout.flip;
  return 0;
}

int txSwapRB(txBitmap* bitmap) {
  errClear();
  if (!bitmap || bitmap->bits < 24) {
    errSetLastError(TX_ERR_FORMAT);
    return -1;
  }
  const int64_t step = bitmap->bits / 8;
  for (int i = 0; i < TX_LEVELS; ++i)
    if (bitmap->data[i]) CopySwapped(bitmap->data[i], bitmap->data[i], bitmap->sizes[i], step);
  return 0;
}
