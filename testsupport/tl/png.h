// PNG files made by libpng itself, for the PNG reader's tests and for tests
// that need a PNG of a layout the filter's own writer does not make (a
// palette, 16-bit samples, interlacing).
#pragma once
#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>
#include <cstddef>

#include "testsupport/tl/fixtures.h"

namespace tlfix {

// A PNG made by libpng itself from rows already in the file's layout.
struct PngSpec {
  int width = 5, height = 3;
  int colourType = PNG_COLOR_TYPE_RGB;
  int depth = 8;
  bool interlaced = false;
  int paletteEntries = 0;  // entry i is (i, 2i, 3i)
};

inline int ChannelsOf(int colourType) {
  switch (colourType) {
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    default: return 1;
  }
}

inline size_t RowBytes(const PngSpec& s) { return (size_t(s.width) * ChannelsOf(s.colourType) * s.depth + 7) / 8; }

// Rows of the pattern with the padding bits of a sub-byte row cleared, so
// they survive the trip through the file.
inline Bytes Rows(const PngSpec& s) {
  size_t rowBytes = RowBytes(s);
  Bytes rows = tlfix::Pattern(rowBytes * size_t(s.height), 3);
  size_t usedBits = size_t(s.width) * ChannelsOf(s.colourType) * s.depth;
  if (usedBits % 8)
    for (int y = 0; y < s.height; ++y) rows[y * rowBytes + rowBytes - 1] &= uint8_t(0xFF << (8 - usedBits % 8));
  if (s.colourType == PNG_COLOR_TYPE_PALETTE && s.depth == 8)
    for (auto& index : rows) index = uint8_t(index % s.paletteEntries);
  return rows;
}

inline void Append(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

inline void Flush(png_structp) {}

// Returns false when libpng refused the spec.
inline bool EncodeInto(const PngSpec& s, const Bytes& rows, Bytes* out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, Append, Flush);
  png_set_IHDR(png, info, png_uint_32(s.width), png_uint_32(s.height), s.depth, s.colourType,
               s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color palette[256];
  for (int i = 0; i < s.paletteEntries; ++i)
    palette[i] = {png_byte(i), png_byte(2 * i), png_byte(3 * i)};
  if (s.paletteEntries) png_set_PLTE(png, info, palette, s.paletteEntries);
  png_write_info(png, info);
  int passes = png_set_interlace_handling(png);
  for (int pass = 0; pass < passes; ++pass)
    for (int y = 0; y < s.height; ++y) png_write_row(png, rows.data() + size_t(y) * RowBytes(s));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

inline Bytes MakePng(const PngSpec& s) {
  Bytes out;
  EXPECT_TRUE(EncodeInto(s, Rows(s), &out));
  return out;
}

}  // namespace tlfix
