/*
 * Tests bmpRead and bmpDetect on files built by the test fixtures. Each test fills a
 * tlfix::BmpSpec, turns it into file bytes with tlfix::Bmp, reads them through Read, and checks
 * the bitmap's fields, the bytes of level 0, the palette kept in comment, or the code
 * errGetLastError leaves. The expected level 0 of a bottom-up file is the spec's rows put in
 * reverse order by ReverseRows. Every bitmap that comes back is released with txFree before the
 * next case.
 */
#include "framework/tl/_bmp.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/base/log.h"
#include "testsupport/tl/fixtures.h"

using tlfix::Bytes;

namespace {

// Hands bmpRead the buffer and size that tlfix::Exact makes of the file; the caller owns the
// result.
txBitmap* Read(const Bytes& file) {
  tlfix::Exact e(file);
  return bmpRead(e.data(), e.size());
}

// Level 0 as Bytes of exactly sizes[0] bytes, so a level of the wrong length fails the comparison
// as well as one with wrong content.
Bytes Level0(const txBitmap* b) { return {b->data[0], b->data[0] + b->sizes[0]}; }

// Copies whole rows from the last to the first; `r-- > 0` counts the unsigned index down without
// wrapping. Example: 6 bytes with rowBytes 3 give bytes 3..5, then 0..2.
Bytes ReverseRows(const Bytes& bytes, size_t rowBytes) {
  Bytes out;
  for (size_t r = bytes.size() / rowBytes; r-- > 0;)
    out.insert(out.end(), bytes.begin() + static_cast<long>(r * rowBytes),
               bytes.begin() + static_cast<long>((r + 1) * rowBytes));
  return out;
}

// The cases cover padded and unpadded rows, top-down order, a 124-byte info header that moves the
// pixels, bit-field masks, grey 8-bit data and odd depths (12 and 72 bits) that the reader keeps
// as stored with subtype -1.
TEST(BmpRead, RowsPaddingAndOrientation) {
  struct Case {
    const char* what;
    int32_t width, height;
    int bits;
    uint32_t infoSize;
    int subtype;
    uint32_t compression = 0;
    Bytes masks = {};  // between the info header and the pixels
  };
  const Case cases[] = {
      {"24-bit, width 3 (padded rows)", 3, 2, 24, 40, 0},
      {"24-bit, width 4", 4, 3, 24, 40, 0},
      {"24-bit top-down", 3, -2, 24, 40, 0},
      {"32-bit", 2, 2, 32, 40, 2},
      {"32-bit with a V5 header", 2, 3, 32, 124, 2},
      // Bit fields, as many editors write 32-bit images: the red, green and
      // blue masks follow the 40-byte header, and the pixels are read as
      // without them.
      {"32-bit bit fields", 2, 3, 32, 40, 2, 3, {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0}},
      {"8-bit grey, width 5", 5, 2, 8, 40, 3},
      {"12-bit, read as stored", 4, 2, 12, 40, -1},
      {"72-bit, read as stored", 1, 2, 72, 40, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tlfix::BmpSpec s;
    s.width = c.width;
    s.height = c.height;
    s.bits = c.bits;
    s.infoSize = c.infoSize;
    s.compression = c.compression;
    s.palette = c.masks;
    // A top-down file is asked for with a negative height, but the bitmap's height is always the
    // row count.
    size_t rows = static_cast<size_t>(c.height < 0 ? -c.height : c.height);
    // Unpadded row length: width 3 at 24 bits gives 9 bytes, which the file pads to 12; the
    // expected level holds only the 9, so the reader must drop the padding.
    size_t rowBytes = static_cast<size_t>(c.width) * static_cast<size_t>(c.bits) / 8;
    s.rows = tlfix::Pattern(rowBytes * rows);
    txBitmap* b = Read(tlfix::Bmp(s));
    ASSERT_NE(b, nullptr) << errGetLastError();
    EXPECT_EQ(b->width, c.width);
    EXPECT_EQ(b->height, static_cast<int32_t>(rows));
    EXPECT_EQ(b->bits, c.bits);
    EXPECT_EQ(b->type, 0);
    EXPECT_EQ(b->subtype, c.subtype);
    // None of these cases sets colours-used, so nothing is kept as a palette, not even the
    // bit-field masks that lie before the pixels.
    EXPECT_EQ(b->comment, nullptr);
    // Bottom-up files end top row first; top-down ones keep their order.
    EXPECT_EQ(Level0(b), c.height < 0 ? s.rows : ReverseRows(s.rows, rowBytes));
    txFree(&b);
  }
}

// The same 2x2 8-bit pixels with and without colours-used; only the case with colours-used 4 keeps
// a palette and gets subtype 4, while a full 256-entry table with colours-used 0 is ignored.
TEST(BmpRead, PaletteImages) {
  struct Case {
    const char* what;
    uint32_t coloursUsed;
    size_t paletteEntries;
    int subtype;
  };
  // Only colours-used says whether the image has a palette.
  const Case cases[] = {{"colours used 4", 4, 4, 4}, {"colours used 0 with a full table", 0, 256, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tlfix::BmpSpec s;
    s.width = 2;
    s.height = 2;
    s.bits = 8;
    s.coloursUsed = c.coloursUsed;
    s.palette = tlfix::Pattern(c.paletteEntries * 4, 40);
    // Two rows of two bytes, padded to four each in the file; read bottom-up they come back as 3,
    // 0, 1, 2.
    s.rows = {1, 2, 3, 0};
    txBitmap* b = Read(tlfix::Bmp(s));
    ASSERT_NE(b, nullptr) << errGetLastError();
    EXPECT_EQ(b->subtype, c.subtype);
    EXPECT_EQ(Level0(b), (Bytes{3, 0, 1, 2}));
    if (c.coloursUsed) {
      ASSERT_NE(b->comment, nullptr);
      // Only as many bytes as the file's palette are compared.
      EXPECT_EQ(Bytes(b->comment, b->comment + s.palette.size()), s.palette);
    } else {
      EXPECT_EQ(b->comment, nullptr);
    }
    txFree(&b);  // releases the palette too
  }
}

// The pixels start at the header's pixel offset; an offset of 0, which some
// writers leave, stands for right after the header.
TEST(BmpRead, PixelOffsetIsHonoured) {
  // 80 leaves a gap after the 54-byte header; 0 makes the reader start at 14 plus the info header
  // size, that is 54.
  for (int64_t offBits : {80, 0}) {  // a gap after the header; no offset given
    tlfix::BmpSpec s;
    s.width = 4;
    s.height = 1;
    s.bits = 24;
    s.offBits = offBits;
    s.rows = tlfix::Pattern(12);
    txBitmap* b = Read(tlfix::Bmp(s));
    ASSERT_NE(b, nullptr) << offBits;
    EXPECT_EQ(Level0(b), s.rows) << offBits;
    txFree(&b);
  }
}

TEST(BmpRead, RefusedFiles) {
  struct Case {
    const char* what;
    tlfix::BmpSpec spec;
    int code;
  };
  // Builds a spec with 64 pattern bytes of pixels; only depth, compression, width and info size
  // vary between cases.
  auto spec = [](int bits, uint32_t compression = 0, int32_t width = 2, uint32_t infoSize = 40) {
    tlfix::BmpSpec s;
    s.bits = bits;
    s.compression = compression;
    s.width = width;
    s.infoSize = infoSize;
    s.rows = tlfix::Pattern(64);
    return s;
  };
  const Case cases[] = {
      {"1 bit", spec(1), 1004},          {"4 bits", spec(4), 1004},   {"16 bits", spec(16), 1004},
      {"16-bit bit fields", spec(16, 3), 1004},
      {"run-length 8-bit", spec(8, 1), 1004}, {"zero width: no block for no pixels", spec(24, 0, 0), 5},
      {"negative width", spec(24, 0, -3), 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Read(tlfix::Bmp(c.spec)), nullptr);
    EXPECT_EQ(errGetLastError(), c.code);
  }
  // 53 bytes is one short of the 54-byte header, so the read fails with 1002 before any field is
  // read.
  EXPECT_EQ(Read(Bytes(53, 'B')), nullptr);
  EXPECT_EQ(errGetLastError(), 1002);

  // A hostile size whose rows times stride overflow 64 bits.
  tlfix::BmpSpec small = spec(32);
  Bytes hostile = tlfix::Bmp(small);
  // Offsets 18 and 22 are the width and height fields (14 + 4, 14 + 8), each set to 0x7FFFFFFF
  // little-endian. At 32 bits a row is 0x7FFFFFFF * 4, about 2^33 bytes, and times about 2^31 rows
  // that passes 2^63, so the overflow check fails the read with 1002.
  for (int at : {18, 22})
    for (int i = 0; i < 4; ++i) hostile[static_cast<size_t>(at + i)] = i == 3 ? 0x7F : 0xFF;
  EXPECT_EQ(Read(hostile), nullptr);
  EXPECT_EQ(errGetLastError(), 1002);
}

// Every proper prefix of a valid file, from 0 bytes up to one byte short, must fail with 1002; the
// second file has a 64-byte palette of 16 colours before 8 pixel bytes.
TEST(BmpRead, EveryTruncationFails) {
  tlfix::BmpSpec s;  // width 4: no row padding, so every byte is needed
  s.width = 4;
  s.height = 3;
  s.bits = 24;
  s.rows = tlfix::Pattern(36);
  tlfix::BmpSpec pal;
  pal.width = 4;
  pal.height = 2;
  pal.bits = 8;
  pal.coloursUsed = 16;
  pal.palette = tlfix::Pattern(64);
  pal.rows = tlfix::Pattern(8);
  for (const Bytes& file : {tlfix::Bmp(s), tlfix::Bmp(pal)}) {
    for (size_t n = 0; n < file.size(); ++n) {
      tlfix::Exact e(file, n);
      txBitmap* b = bmpRead(e.data(), e.size());
      EXPECT_EQ(b, nullptr) << "length " << n;
      EXPECT_EQ(errGetLastError(), 1002) << "length " << n;
      // Frees a bitmap that was wrongly returned so the loop can go on without leaking.
      if (b) txFree(&b);
    }
  }
}

// Only the first two bytes decide: "BM" gives 0, while "BX" and a lone "B" give 1000.
TEST(BmpDetect, MagicOnly) {
  tlfix::Exact bm(Bytes{'B', 'M'}), bx(Bytes{'B', 'X'}), b(Bytes{'B'});
  EXPECT_EQ(bmpDetect(bm.data(), bm.size()), 0);
  EXPECT_EQ(bmpDetect(bx.data(), bx.size()), 1000);
  EXPECT_EQ(bmpDetect(b.data(), b.size()), 1000);
}

}  // namespace
