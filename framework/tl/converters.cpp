// Pixel converters and scaling.
#include "framework/tl/converters.h"

#include <cstring>

#include "framework/base/log.h"
#include "framework/base/mem.h"
#include "framework/tl/tllog.h"

namespace {

// Multiplies in 64 bits so that two large int32 sides cannot overflow, nor can the byte counts
// built on the result.
int64_t PixelCount(const txBitmap* b) { return static_cast<int64_t>(b->width) * b->height; }

// Level 0 holds at least width x height pixels of `bytesPerPixel` bytes.
bool HasPixels(const txBitmap* b, int64_t bytesPerPixel) {
  // A level is usable only when it is uncompressed, has positive sides and records at least width
  // x height x bytesPerPixel bytes, e.g. 48 for a 4x4 24-bit image. A larger sizes[0] is accepted,
  // and only the leading bytes are read.
  return b->data[0] && b->width > 0 && b->height > 0 && b->type != TX_TYPE_COMPRESSED &&
         b->sizes[0] >= PixelCount(b) * bytesPerPixel;
}

// A new level-0 buffer of pixels x bytesPerPixel bytes recorded under `tag`,
// or NULL (error 5).
uint8_t* NewLevel(int64_t pixels, int64_t bytesPerPixel, const char* tag) {
  int64_t bytes = pixels * bytesPerPixel;
  // The upper limit keeps the byte count within sizes[0], an int32_t that Install stores it in; a
  // zero or negative product allocates nothing and reports no memory.
  const bool countable = bytes > 0 && bytes <= INT32_MAX;
  auto* p = countable ? static_cast<uint8_t*>(SYS_MemGetTagged(static_cast<size_t>(bytes), tag)) : nullptr;
  if (!p) errSetLastError(ERR_NOMEM);
  return p;
}

// Takes ownership of pixels as the new level 0 and frees the old buffer. Callers allocate first,
// so a failed allocation leaves the bitmap as it was.
void Install(txBitmap* b, uint8_t* pixels, int32_t bits, int64_t bytes) {
  SYS_MemFree(b->data[0]);
  b->data[0] = pixels;
  b->bits = bits;
  b->sizes[0] = static_cast<int32_t>(bytes);
}

// Shared exit for null or unusable bitmaps and out-of-range arguments: the last error becomes
// ERR_BADARG and the result is -1.
int BadBitmap() {
  errSetLastError(ERR_BADARG);
  return -1;
}

}  // namespace

int tx32to24(txBitmap* bitmap) {
  errClear();
  if (!bitmap) return BadBitmap();
  // Any other depth is not an error: the bitmap is left alone and 0 is returned.
  if (bitmap->bits != 32) return 0;
  if (!HasPixels(bitmap, 4)) return BadBitmap();
  int64_t n = PixelCount(bitmap);
  uint8_t* out = NewLevel(n, 3, SYS_LOG_MODULE);
  if (!out) return -1;
  const uint8_t* in = bitmap->data[0];
  // Keeps the first three bytes of each pixel and drops the fourth, whatever the channel order.
  for (int64_t i = 0; i < n; ++i) std::memcpy(out + i * 3, in + i * 4, 3);
  Install(bitmap, out, 24, n * 3);
  bitmap->subtype = TX_SUB_24;
  return 0;
}

int tx24to32(txBitmap* bitmap) {
  errClear();
  if (!bitmap) return BadBitmap();
  if (bitmap->bits != 24) return 0;
  if (!HasPixels(bitmap, 3)) return BadBitmap();
  int64_t n = PixelCount(bitmap);
  uint8_t* out = NewLevel(n, 4, SYS_LOG_MODULE);
  if (!out) return -1;
  const uint8_t* in = bitmap->data[0];
  for (int64_t i = 0; i < n; ++i) {
    std::memcpy(out + i * 4, in + i * 3, 3);
    out[i * 4 + 3] = 255;
  }
  Install(bitmap, out, 32, n * 4);
  // The layout is now four channels; a 24-bit subtype would have the 32-bit
  // rows uploaded as three-channel ones.
  bitmap->subtype = TX_SUB_32;
  return 0;
}

int tx24to8(txBitmap* bitmap, int32_t channel) {
  errClear();
  if (!bitmap) return BadBitmap();
  // Unlike tx32to24 and tx24to32, a wrong depth here is an error.
  if (bitmap->bits != 24) {
    errSetLastError(TX_ERR_DEPTH);
    return -1;
  }
  // channel selects a byte position within each pixel, 0 to 2. With 1, the pixels 1, 2, 3 and 4,
  // 5, 6 give 2 and 5.
  if (channel < 0 || channel > 2 || !HasPixels(bitmap, 3)) return BadBitmap();
  int64_t n = PixelCount(bitmap);
  uint8_t* out = NewLevel(n, 1, SYS_LOG_MODULE);
  if (!out) return -1;
  const uint8_t* in = bitmap->data[0];
  for (int64_t i = 0; i < n; ++i) out[i] = in[i * 3 + channel];
  Install(bitmap, out, 8, n);
  bitmap->subtype = TX_SUB_GREY;
  return 0;
}

int tx8to24(txBitmap* bitmap) {
  errClear();
  if (!bitmap) return BadBitmap();
  if (bitmap->bits != 8) {
    errSetLastError(TX_ERR_DEPTH);
    return -1;
  }
  if (!HasPixels(bitmap, 1)) return BadBitmap();
  int64_t n = PixelCount(bitmap);
  uint8_t* out = NewLevel(n, 3, SYS_LOG_MODULE);
  if (!out) return -1;
  const uint8_t* in = bitmap->data[0];
  // Each grey byte is written to all three positions, so 5 becomes 5, 5, 5.
  for (int64_t i = 0; i < n; ++i) out[i * 3] = out[i * 3 + 1] = out[i * 3 + 2] = in[i];
  Install(bitmap, out, 24, n * 3);
  bitmap->subtype = TX_SUB_24;
  return 0;
}

// Builds a new 8-bit bitmap from the first three bytes of each pixel. The source is only read, and
// the caller owns the result.
txBitmap* txIntensity(const txBitmap* bitmap, int32_t weighted) {
  errClear();
  if (!bitmap) {
    errSetLastError(TX_ERR_FORMAT);
    return nullptr;
  }
  if (bitmap->bits < 24) {
    errSetLastError(TX_ERR_DEPTH);
    return nullptr;
  }
  // 32-bit pixels are stepped four bytes at a time, so their fourth byte never enters the result.
  int64_t step = bitmap->bits == 32 ? 4 : 3;
  if (!HasPixels(bitmap, step)) {
    errSetLastError(ERR_BADARG);
    return nullptr;
  }
  txBitmap* out = txNewBitmapTagged("txIntensity: struct");
  int64_t n = PixelCount(bitmap);
  if (out) out->data[0] = NewLevel(n, 1, "txIntensity: bitmap");
  if (!out || !out->data[0]) {
    // Frees the struct when either allocation fails; data[0] is still null at that point, so
    // nothing else is held.
    SYS_MemFree(out);
    errSetLastError(ERR_NOMEM);
    return nullptr;
  }
  out->width = bitmap->width;
  out->height = bitmap->height;
  out->bits = 8;
  out->subtype = TX_SUB_GREY;
  out->sizes[0] = static_cast<int32_t>(n);
  const uint8_t* in = bitmap->data[0];
  for (int64_t i = 0; i < n; ++i) {
    unsigned b0 = in[i * step], b1 = in[i * step + 1], b2 = in[i * step + 2];
    // The weights 77, 150 and 29 add up to 256, so the shift divides by 256. They apply to the
    // bytes in stored order: 255, 0, 0 gives 19635 >> 8 = 76, while the plain mean gives 85.
    out->data[0][i] = static_cast<uint8_t>(weighted ? (77 * b0 + 150 * b1 + 29 * b2) >> 8 : (b0 + b1 + b2) / 3);
  }
  return out;
}

void txExpandPalette(const uint8_t* indices, uint8_t* pixels, int64_t count, const uint8_t* palette) {
  // Each palette entry is four bytes, of which the first three are copied. Any 8-bit index needs a
  // palette of 256 x 4 bytes, and pixels must hold count x 3 bytes.
  for (int64_t i = 0; i < count; ++i) std::memcpy(pixels + i * 3, palette + 4 * indices[i], 3);
}

int txInvert(txBitmap* bitmap) {
  errClear();
  if (!bitmap) return BadBitmap();
  // Complements every byte of level 0, sizes[0] of them, whatever the depth. A null buffer or a
  // size of 0 changes nothing and still returns 0.
  for (int32_t i = 0; i < bitmap->sizes[0] && bitmap->data[0]; ++i) bitmap->data[0][i] = ~bitmap->data[0][i];
  return 0;
}

int txScale(txBitmap* bitmap, int32_t width, int32_t height) {
  errClear();
  if (!bitmap) return BadBitmap();
  // A side of 0 would divide by zero; the smallest image has one pixel.
  if (width < 1) width = 1;
  if (height < 1) height = 1;
  TL_LOG(SYS_DBG_MSG, " !!! --- scale to %dx%d\n", width, height);
  if (width > bitmap->width) {
    if (height > bitmap->height)
      TL_LOG(SYS_DBG_MSG, " !!! Magnify ... please implement me.\n");
    else
      TL_LOG(SYS_DBG_MSG, " !!! Scale ... please implement me.\n");
    return 0;
  }
  if (height > bitmap->height) {
    TL_LOG(SYS_DBG_MSG, " !!! Scale ... please implement me.\n");
    return 0;
  }
  // Only uncompressed one-level images of 8, 24 or 32 bits: DXT blocks and
  // further levels are not pixels of level 0's size.
  if (bitmap->type == TX_TYPE_COMPRESSED || bitmap->levels != 1) return BadBitmap();
  if (bitmap->bits != 8 && bitmap->bits != 24 && bitmap->bits != 32) {
    errSetLastError(TX_ERR_DEPTH);
    return -1;
  }
  int64_t p = bitmap->bits / 8;
  if (!HasPixels(bitmap, p)) return BadBitmap();

  // Per target pixel: four sums and a count. The sums are 64-bit so that a
  // cell of many source pixels cannot wrap.
  struct Cell {
    uint64_t sum[4];
    uint32_t count;
  };
  // Each of the width x height target pixels has its own cell.
  int64_t cells = static_cast<int64_t>(width) * height;
  // The cells start at zero: the allocator clears every block.
  const size_t cellBytes = static_cast<size_t>(cells) * sizeof(Cell);
  auto* acc = static_cast<Cell*>(SYS_MemGetTagged(cellBytes, "_Shrink: pixel buffer"));
  uint8_t* out = acc ? NewLevel(cells, p, "_Shrink: bitmap") : nullptr;
  if (!out) {
    SYS_MemFree(acc);
    errSetLastError(ERR_NOMEM);
    return -1;
  }

  // fx and fy map a source coordinate to its cell. Going from 3 to 2, fx is 2/3, so source columns
  // 0 and 1 fall into cell 0 and column 2 into cell 1.
  float rx = static_cast<float>(bitmap->width) / static_cast<float>(width);
  float ry = static_cast<float>(bitmap->height) / static_cast<float>(height);
  float fx = 1.0f / rx, fy = 1.0f / ry;
  const uint8_t* in = bitmap->data[0];
  for (int64_t y = 0; y < bitmap->height; ++y) {
    int64_t cy = static_cast<int64_t>(static_cast<float>(y) * fy);
    // Keeps the last source row inside the grid if float rounding carries y x fy up to height; the
    // same clamp is applied to columns below.
    if (cy >= height) cy = height - 1;
    for (int64_t x = 0; x < bitmap->width; ++x) {
      int64_t cx = static_cast<int64_t>(static_cast<float>(x) * fx);
      if (cx >= width) cx = width - 1;
      Cell& c = acc[cy * width + cx];
      const uint8_t* px = in + (y * bitmap->width + x) * p;
      // Only the first p sums are used, one per byte of the pixel.
      for (int64_t k = 0; k < p; ++k) c.sum[k] += px[k];
      c.count++;
    }
  }
  for (int64_t i = 0; i < cells; ++i) {
    const Cell& c = acc[i];
    // A cell reached by no source pixel comes out as 0 instead of dividing by zero.
    float inv = c.count ? 1.0f / static_cast<float>(c.count) : 0.0f;
    for (int64_t k = 0; k < p; ++k) {
      float v = static_cast<float>(c.sum[k]) * inv;
      v = v < 0.0f ? 0.0f : v > 255.0f ? 255.0f : v;
      // The cast truncates, so the mean 10.5 of 10 and 11 becomes 10.
      out[i * p + k] = static_cast<uint8_t>(v);
    }
  }
  SYS_MemFree(acc);
  // The new level keeps the source depth. Width and height change only after Install has put the
  // new buffer in place.
  Install(bitmap, out, bitmap->bits, cells * p);
  bitmap->width = width;
  bitmap->height = height;
  return 0;
}
