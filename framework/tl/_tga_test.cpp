/*
 * Exercises the TGA filter from start to finish. Files are built in memory with the tlfix
 * fixtures, checked with tgaDetect, read with tgaRead, and compared byte for byte against the
 * pixels the fixture was given. Read cases cover each stored layout, colour maps, refused headers
 * and every truncated prefix of a file. Write cases go to a temporary folder for each test, check
 * the header, the comment, channel exchange and refusals, and read the file back. Each failure is
 * checked through errGetLastError right after the call.
 */
#include "framework/tl/_tga.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/base/log.h"
#include "testsupport/tl/fixtures.h"
#include "testsupport/testsupport.h"

using tlfix::Bytes;

namespace {

// Reads a whole file through tlfix::Exact's data and size; the truncation test builds the same
// wrapper with a shorter length instead.
txBitmap* Read(const Bytes& file) {
  tlfix::Exact e(file);
  return tgaRead(e.data(), e.size());
}

// Copies level 0 exactly as sizes[0] records it, so a wrong recorded size fails as a length
// mismatch as well as wrong bytes.
Bytes Level0(const txBitmap* b) { return {b->data[0], b->data[0] + b->sizes[0]}; }

// Rows of `bytes` (rowBytes each) in the opposite order.
Bytes Flipped(const Bytes& bytes, size_t rowBytes) {
  // Counts rows down from bytes.size() / rowBytes, so 3 rows of 12 bytes are appended as rows 2,
  // 1, 0; bytes past the last whole row are dropped.
  Bytes out;
  for (size_t r = bytes.size() / rowBytes; r-- > 0;)
    out.insert(out.end(), bytes.begin() + static_cast<long>(r * rowBytes),
               bytes.begin() + static_cast<long>((r + 1) * rowBytes));
  return out;
}

TEST(TgaRead, LayoutsAndOrientation) {
  struct Case {
    const char* what;
    int bits, imageType;
    bool topFirst;
    int subtype;
  };
  // Without a map the expected subtype follows the depth alone: 24 bits give 0, 32 give 2, and 8
  // give 3 whether the image type is 2 or 3; 16 bits have no layout of their own and give -1.
  const Case cases[] = {
      {"24-bit top first", 24, 2, true, 0},   {"24-bit bottom first", 24, 2, false, 0},
      {"32-bit", 32, 2, true, 2},             {"32-bit bottom first", 32, 2, false, 2},
      {"grey", 8, 3, true, 3},                {"8-bit true-colour, no map", 8, 2, false, 3},
      {"16-bit", 16, 2, true, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tlfix::TgaSpec s;
    s.width = 4;
    s.height = 3;
    s.bits = c.bits;
    s.imageType = c.imageType;
    s.topFirst = c.topFirst;
    // A non-empty id field moves the pixels past byte 18, so each case also checks that the reader
    // skips idLength bytes.
    s.id = "an id field";
    s.pixels = tlfix::Pattern(4 * 3 * c.bits / 8);
    Bytes file = tlfix::Tga(s);
    ASSERT_EQ(tgaDetect(file.data(), static_cast<int64_t>(file.size())), 0);
    txBitmap* b = Read(file);
    ASSERT_NE(b, nullptr) << errGetLastError();
    EXPECT_EQ(b->width, 4);
    EXPECT_EQ(b->height, 3);
    EXPECT_EQ(b->bits, c.bits);
    EXPECT_EQ(b->levels, 1);
    EXPECT_EQ(b->type, 0);
    EXPECT_EQ(b->subtype, c.subtype);
    // Level 0 comes back top row first, so a bottom-first file's pixels are expected with their
    // rows reversed; at 24 bits a row of 4 pixels is 12 bytes.
    EXPECT_EQ(Level0(b), c.topFirst ? s.pixels : Flipped(s.pixels, 4 * c.bits / 8));
    txFree(&b);
  }
}

TEST(TgaRead, ColourMapsAreExpandedToRgb) {
  struct Case {
    const char* what;
    int entries, entryBits;
  };
  const Case cases[] = {
      {"256 x 24 bits", 256, 24}, {"512 x 24 bits", 512, 24}, {"256 x 32 bits", 256, 32}, {"15 x 24 bits", 15, 24}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tlfix::TgaSpec s;
    s.width = 3;
    s.height = 2;
    s.bits = 8;
    s.imageType = 1;
    s.mapLength = c.entries;
    s.mapBits = c.entryBits;
    // Bytes per map entry: 3 for 24-bit entries and 4 for 32-bit ones, whose fourth byte goes into
    // the palette but is dropped on expansion.
    int eb = c.entryBits / 8;
    s.map.assign(static_cast<size_t>(c.entries * eb), 0);
    // Only the first 256 entries are filled, since 8-bit indices reach no further; in the
    // 512-entry map the rest stay zero and only push the pixels further along.
    for (int i = 0; i < 256 && i < c.entries; ++i) {  // entry i stored B, G, R = i, i + 1, i + 2
      s.map[static_cast<size_t>(i * eb)] = static_cast<uint8_t>(i);
      s.map[static_cast<size_t>(i * eb + 1)] = static_cast<uint8_t>(i + 1);
      s.map[static_cast<size_t>(i * eb + 2)] = static_cast<uint8_t>(i + 2);
    }
    // Index 14 is the last entry of the 15-entry map, so that case reads the very end of a short
    // map.
    s.pixels = {0, 10, 14, 3, 4, 5};  // top first
    Bytes file = tlfix::Tga(s);
    // Only maps of whole multiples of 256 entries are recognised; the reader
    // itself takes the entries a map holds.
    EXPECT_EQ(tgaDetect(file.data(), static_cast<int64_t>(file.size())), c.entries % 256 == 0 ? 0 : 1000);
    txBitmap* b = Read(file);
    ASSERT_NE(b, nullptr) << errGetLastError();
    // Mapped files come out at 24 bits with type 1, where direct reads gave 0, since ReadMapped
    // builds its palette in R, G, B order.
    EXPECT_EQ(b->type, 1);
    EXPECT_EQ(b->subtype, 0);
    EXPECT_EQ(b->bits, 24);
    EXPECT_EQ(b->comment, nullptr);
    Bytes expect;
    // Entry i was stored B, G, R as i, i + 1, i + 2, so its expanded pixel is i + 2, i + 1, i;
    // index 10 becomes 12, 11, 10.
    for (uint8_t i : s.pixels) expect.insert(expect.end(), {uint8_t(i + 2), uint8_t(i + 1), i});
    EXPECT_EQ(Level0(b), expect);
    txFree(&b);
  }
}

TEST(TgaRead, HostileHeadersFail) {
  struct Case {
    const char* what;
    Bytes file;
    int code;
  };
  // A 16-bit map passes the header parse, but ReadMapped accepts only 24- and 32-bit entries.
  tlfix::TgaSpec map16;
  map16.bits = 8;
  map16.imageType = 1;
  map16.mapLength = 256;
  map16.mapBits = 16;
  map16.map.assign(512, 0);
  map16.pixels.assign(8, 0);
  // Copies the 16-bit spec and gives it a valid 768-byte 24-bit map but 24-bit pixels, which
  // ReadMapped refuses because its indices must be 8 bits.
  tlfix::TgaSpec mapped24Pixels = map16;
  mapped24Pixels.mapBits = 24;
  mapped24Pixels.map.assign(768, 0);
  mapped24Pixels.bits = 24;
  // All other fields keep the TgaSpec defaults, so only the zero width makes the pixel block
  // empty.
  tlfix::TgaSpec zero;
  zero.width = 0;
  // Seventeen bytes are one short of the 18-byte header, so the reader fails before parsing
  // anything.
  const Case cases[] = {
      {"header only", Bytes(17, 0), 1002},
      {"16-bit colour map", tlfix::Tga(map16), 1004},
      {"colour map with 24-bit pixels", tlfix::Tga(mapped24Pixels), 1004},
      {"zero width: no block for no pixels", tlfix::Tga(zero), 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Read(c.file), nullptr);
    EXPECT_EQ(errGetLastError(), c.code);
  }
}

// Depths without a layout of their own are read as stored, width x height x
// bits / 8 bytes, with subtype -1.
TEST(TgaRead, OtherDepthsAreReadAsStored) {
  // At 15 bits the level is width x height x 15 / 8 bytes, rounded down by integer division in
  // both the fixture and the reader.
  for (int bits : {15, 48, 64}) {
    SCOPED_TRACE(bits);
    tlfix::TgaSpec s;
    s.bits = bits;
    s.pixels = tlfix::Pattern(size_t(s.width * s.height * bits / 8));
    txBitmap* b = Read(tlfix::Tga(s));
    ASSERT_NE(b, nullptr) << errGetLastError();
    EXPECT_EQ(b->bits, bits);
    EXPECT_EQ(b->subtype, -1);
    EXPECT_EQ(Level0(b), s.pixels);
    txFree(&b);
  }
}

TEST(TgaRead, EveryTruncationFails) {
  tlfix::TgaSpec mapped;
  mapped.width = 3;
  mapped.height = 2;
  mapped.bits = 8;
  mapped.imageType = 1;
  mapped.mapLength = 256;
  mapped.map = tlfix::Pattern(768);
  mapped.pixels = tlfix::Pattern(6);
  mapped.id = "xy";
  // Depths of 15 and 1 bits leave bytes of the level behind its whole-byte
  // rows; they must be in the file too.
  for (const Bytes& file : {tlfix::SimpleTga(5, 3, 24), tlfix::SimpleTga(2, 2, 32, 1, false), tlfix::Tga(mapped),
                            tlfix::SimpleTga(3, 3, 15), tlfix::SimpleTga(7, 3, 1, 1, false)}) {
    // Tries every prefix from zero bytes to one short of the whole file, so cuts land inside the
    // header, the id, the map and the pixels; each must fail with the same short-input code.
    for (size_t n = 0; n < file.size(); ++n) {
      tlfix::Exact e(file, n);
      txBitmap* b = tgaRead(e.data(), e.size());
      EXPECT_EQ(b, nullptr) << "length " << n;
      EXPECT_EQ(errGetLastError(), 1002) << "length " << n;
      // A read that wrongly succeeds is freed, so the reported failure does not also leak the
      // bitmap.
      if (b) txFree(&b);
    }
  }
}

TEST(TgaDetect, AcceptsOnlyUncompressedHeaders) {
  struct Case {
    const char* what;
    Bytes head;
    int result;
  };
  // Each head is the first eight header bytes: id length, map type, image type, first map entry
  // (two bytes), map length (two bytes) and map bits. tgaDetect skips the id length, so the grey
  // head with 5 there is still accepted.
  const Case cases[] = {
      {"true colour", {0, 0, 2, 0, 0, 0, 0, 0}, 0},
      {"grey", {5, 0, 3, 0, 0, 0, 0, 0}, 0},
      {"colour-mapped, 256 entries", {0, 1, 1, 0, 0, 0, 1, 24}, 0},
      {"run-length true colour", {0, 0, 10, 0, 0, 0, 0, 0}, 1000},
      {"run-length grey", {0, 0, 11, 0, 0, 0, 0, 0}, 1000},
      {"map starting at entry 1", {0, 1, 1, 1, 0, 0, 1, 24}, 1000},
      {"map of 512 entries", {0, 1, 1, 0, 0, 0, 2, 24}, 0},
      {"map of 100 entries", {0, 1, 1, 0, 0, 100, 0, 24}, 1000},
      {"map of 257 entries", {0, 1, 1, 0, 0, 1, 1, 24}, 1000},
      {"true colour with a map", {0, 1, 2, 0, 0, 0, 1, 24}, 1000},
      {"seven bytes", {0, 0, 2, 0, 0, 0, 0}, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tlfix::Exact e(c.head);
    // Seven bytes leave six after the skipped id length, so the 7-byte take fails. Mapped heads
    // are compared over five bytes only, so the map length's high byte and the map bits are not
    // examined.
    EXPECT_EQ(tgaDetect(e.data(), e.size()), c.result);
  }
}

// Each test gets its own temporary folder, with the output path inside it.
class TgaWrite : public ::testing::Test {
 protected:
  qt::TempDir dir;
  std::string path = dir / "out.tga";
};

TEST_F(TgaWrite, HeaderCommentAndRoundTrip) {
  txBitmap* b = txCreateDummy(0, 3, 2);
  Bytes pixels = tlfix::Pattern(18);
  std::copy(pixels.begin(), pixels.end(), b->data[0]);
  // The writer takes its comment from txFilterTGA.param1. The file is expected to hold 18 header
  // bytes, that 44-byte comment, and 3 x 2 x 3 = 18 pixel bytes.
  ASSERT_EQ(tgaWrite(path.c_str(), b), 0) << errGetLastError();
  std::string file = qt::ReadFile(path);
  const std::string comment = "Created by Quarnel's TGA output filter. v0.3";
  ASSERT_EQ(file.size(), 18 + comment.size() + 18);
  // Byte 0 records the comment length, byte 2 the true-colour image type, bytes 12 and 14 begin
  // the width and height, byte 16 holds the depth and byte 17 the top-first flag.
  EXPECT_EQ(static_cast<uint8_t>(file[0]), 44);
  EXPECT_EQ(file[2], 2);
  EXPECT_EQ(file[12], 3);
  EXPECT_EQ(file[14], 2);
  EXPECT_EQ(file[16], 24);
  EXPECT_EQ(file[17], 0x20);
  EXPECT_EQ(file.substr(18, comment.size()), comment);
  // The 0x20 flag makes the reader keep the rows in the order they were written, so the round trip
  // must return the same bytes.
  txBitmap* back = Read(Bytes(file.begin(), file.end()));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(Level0(back), pixels);
  txFree(&back);
  txFree(&b);
}

TEST_F(TgaWrite, ChannelOrderFollowsTheBitmap) {
  struct Case {
    const char* what;
    int kind, type, subtype;
    bool swapped;  // the file holds the bytes exchanged
    int fileType, fileBits;
  };
  // Type 1 bitmaps written to a true-colour file are expected with bytes 0 and 2 of each pixel
  // exchanged; type 0 and grey bitmaps are expected exactly as stored.
  const Case cases[] = {
      {"B, G, R", 0, 0, 0, false, 2, 24},      {"R, G, B", 0, 1, 0, true, 2, 24},
      {"dummy kind 1", 1, 1, 1, true, 2, 24}, {"B, G, R, A", 2, 0, 2, false, 2, 32},
      {"R, G, B, A", 2, 1, 2, true, 2, 32},   {"grey", 3, 0, 3, false, 3, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    txBitmap* b = txCreateDummy(c.kind, 2, 2);
    b->type = c.type;
    b->subtype = c.subtype;
    Bytes pixels = tlfix::Pattern(static_cast<size_t>(b->sizes[0]));
    std::copy(pixels.begin(), pixels.end(), b->data[0]);
    ASSERT_EQ(tgaWrite(path.c_str(), b), 0);
    EXPECT_EQ(Level0(b), pixels);  // the bitmap is not changed by the write
    std::string file = qt::ReadFile(path);
    EXPECT_EQ(file[2], c.fileType);
    EXPECT_EQ(file[16], c.fileBits);
    // Pixels begin after the 18-byte header and the 44-byte comment.
    Bytes stored(file.begin() + 18 + 44, file.end());
    Bytes expect = pixels;
    int step = b->bits / 8;
    if (c.swapped)
      for (size_t k = 0; k + 2 < expect.size(); k += static_cast<size_t>(step)) std::swap(expect[k], expect[k + 2]);
    EXPECT_EQ(stored, expect);
    txFree(&b);
  }
}

TEST_F(TgaWrite, RefusesWhatItCannotStore) {
  txBitmap* b = txCreateDummy(2, 2, 2);  // type 2
  EXPECT_EQ(tgaWrite(path.c_str(), b), -1);
  EXPECT_EQ(errGetLastError(), 1005);
  b->type = 0;
  b->subtype = 4;
  // Subtype 4 is none of the four subtypes the writer maps to a file type.
  EXPECT_EQ(tgaWrite(path.c_str(), b), -1);
  EXPECT_EQ(errGetLastError(), 1005);
  b->subtype = 0;  // says 24 bits, holds 32
  EXPECT_EQ(tgaWrite(path.c_str(), b), -1);
  EXPECT_EQ(errGetLastError(), 1005);
  // Every refusal above happens before the file is opened, so none of them created it.
  EXPECT_FALSE(qt::FileExists(path));
  b->subtype = 2;
  std::string missing = dir / "no-such-folder/out.tga";
  EXPECT_EQ(tgaWrite(missing.c_str(), b), -1);
  // A folder that does not exist makes the open fail, which is reported with the open-failure code
  // rather than a bitmap error.
  EXPECT_EQ(errGetLastError(), 2);
  txFree(&b);
}

}  // namespace
