#include "framework/tl/_png.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/base/log.h"
#include "framework/base/mem.h"
#include "testsupport/tl/codecs.h"
#include "testsupport/tl/fixtures.h"
#include "testsupport/tl/memfiles.h"
#include "testsupport/tl/png.h"
#include "testsupport/testsupport.h"

using tlfix::Bytes;

namespace {

using tlfix::MakePng;
using tlfix::PngSpec;
using tlfix::RowBytes;
using tlfix::Rows;

txBitmap* Read(const Bytes& file, size_t length) {
  tlfix::Exact e(file, length);
  return pngRead(e.data(), e.size());
}
txBitmap* Read(const Bytes& file) { return Read(file, file.size()); }

using tlfix::Level0;

TEST(PngRead, SamplesArriveAsTheFileStoresThem) {
  struct Case {
    const char* what;
    PngSpec spec;
    int bits, subtype;
  };
  const Case cases[] = {
      {"RGB8", {5, 3, PNG_COLOR_TYPE_RGB, 8, false, 0}, 24, 0},
      {"RGBA8", {5, 3, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, 0}, 32, 2},
      {"G8", {5, 3, PNG_COLOR_TYPE_GRAY, 8, false, 0}, 8, 3},
      {"P8", {5, 3, PNG_COLOR_TYPE_PALETTE, 8, false, 200}, 8, 4},
      {"P8 full palette", {5, 3, PNG_COLOR_TYPE_PALETTE, 8, false, 256}, 8, 4},
      {"P4", {5, 3, PNG_COLOR_TYPE_PALETTE, 4, false, 16}, 4, -1},
      {"GA8", {5, 3, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, 0}, 16, -1},
      {"GA16", {5, 3, PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, 0}, 32, -1},
      {"RGB16", {5, 3, PNG_COLOR_TYPE_RGB, 16, false, 0}, 48, -1},
      {"RGB8 interlaced", {9, 7, PNG_COLOR_TYPE_RGB, 8, true, 0}, 24, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes file = MakePng(c.spec);
    ASSERT_EQ(pngDetect(file.data(), int64_t(file.size())), 0);
    txBitmap* b = Read(file);
    ASSERT_NE(b, nullptr) << errGetLastError();
    EXPECT_EQ(b->width, c.spec.width);
    EXPECT_EQ(b->height, c.spec.height);
    EXPECT_EQ(b->bits, c.bits);
    EXPECT_EQ(b->subtype, c.subtype);
    EXPECT_EQ(b->type, 1);
    EXPECT_EQ(b->levels, 1);
    EXPECT_EQ(Level0(b), Rows(c.spec));  // 16-bit samples stay big-endian
    if (c.spec.paletteEntries) {
      ASSERT_NE(b->comment, nullptr);
      const uint8_t* entry = b->comment + 4 * 7;
      EXPECT_EQ(Bytes(entry, entry + 4), (Bytes{7, 14, 21, 0}));
      // The file's last entry arrives too; the ones past it stay zero.
      const int last = c.spec.paletteEntries - 1;
      const uint8_t* lastEntry = b->comment + 4 * last;
      EXPECT_EQ(Bytes(lastEntry, lastEntry + 4), (Bytes{uint8_t(last), uint8_t(2 * last), uint8_t(3 * last), 0}));
      if (c.spec.paletteEntries < 256) {
        const uint8_t* past = b->comment + 4 * c.spec.paletteEntries;
        EXPECT_EQ(Bytes(past, past + 4), (Bytes{0, 0, 0, 0}));
        EXPECT_EQ(b->comment[4 * 255], 0);
      }
    } else {
      EXPECT_EQ(b->comment, nullptr);
    }
    txFree(&b);
  }
}

TEST(PngRead, DamagedFilesAreRefusedWithoutLeaks) {
  PngSpec spec;
  Bytes file = MakePng(spec);
  size_t blocks = tlfix::TrackedBlocks().size();
  for (size_t n = 0; n < file.size(); ++n) {
    txBitmap* b = Read(file, n);
    EXPECT_EQ(b, nullptr) << "length " << n;
    EXPECT_EQ(errGetLastError(), 1002) << "length " << n;
    if (b) txFree(&b);
  }
  // The CRC of IHDR, then of the image data (the last 4 bytes before IEND).
  for (size_t at : {size_t(29), file.size() - 16}) {
    SCOPED_TRACE(at);
    Bytes bad = file;
    bad[at] ^= 0x55;
    txBitmap* b = Read(bad);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(errGetLastError(), 5);
    if (b) txFree(&b);
  }
  EXPECT_EQ(tlfix::TrackedBlocks().size(), blocks);
}

// The pixel block is not cleared before the library fills it, so no byte of
// it may stay unwritten: whole, cut and damaged files of every kind of row
// (sub-byte rows with bits to spare behind their last pixel among them) read
// alike whatever the memory held before.
TEST(PngRead, NoByteOfTheResultIsLeftUnwritten) {
  qt::ExpectPassesInChild([] {
    SYS_MemInit();
    const PngSpec specs[] = {
        {13, 5, PNG_COLOR_TYPE_GRAY, 1, false, 0},   {7, 4, PNG_COLOR_TYPE_GRAY, 2, true, 0},
        {5, 9, PNG_COLOR_TYPE_PALETTE, 4, false, 16}, {11, 6, PNG_COLOR_TYPE_PALETTE, 4, true, 16},
        {9, 7, PNG_COLOR_TYPE_RGB, 8, true, 0},       {5, 3, PNG_COLOR_TYPE_RGB_ALPHA, 16, false, 0},
    };
    for (const PngSpec& spec : specs) {
      SCOPED_TRACE(std::to_string(spec.width) + " pixels of depth " + std::to_string(spec.depth) +
                   (spec.interlaced ? ", interlaced" : ""));
      const Bytes file = MakePng(spec);
      const size_t pixelBytes = RowBytes(spec) * size_t(spec.height);
      for (size_t n = file.size() / 2; n <= file.size(); ++n)
        tlfix::ExpectReadWritesEveryByte(pngRead, Bytes(file.begin(), file.begin() + long(n)), pixelBytes);
      for (size_t at = 8; at < file.size(); at += 7) {
        Bytes bad = file;
        bad[at] ^= 0x5A;
        tlfix::ExpectReadWritesEveryByte(pngRead, bad, pixelBytes);
      }
    }
  });
}

TEST(PngRead, ImagesLargerThanTheFileCanHoldAreNotAllocated) {
  PngSpec spec;
  Bytes file = MakePng(spec);
  // IHDR says 1,000,000 x 1,000,000 (its CRC fixed up), the data stays tiny.
  Bytes big = file;
  for (size_t at : {size_t(16), size_t(20)}) {
    big[at] = 0x00, big[at + 1] = 0x0F, big[at + 2] = 0x42, big[at + 3] = 0x40;
  }
  uint32_t crc = uint32_t(crc32(0, big.data() + 12, 17));
  for (int k = 0; k < 4; ++k) big[29 + k] = uint8_t(crc >> (24 - 8 * k));
  EXPECT_EQ(Read(big), nullptr);
  EXPECT_EQ(errGetLastError(), 1002);
}

// A chunk whose length field says `claimed`, with `data` and its CRC.
Bytes Chunk(const char* type, uint32_t claimed, const Bytes& data) {
  Bytes chunk;
  for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(uint8_t(claimed >> shift));
  chunk.insert(chunk.end(), type, type + 4);
  chunk.insert(chunk.end(), data.begin(), data.end());
  const uint32_t crc = uint32_t(crc32(0, chunk.data() + 4, uInt(chunk.size() - 4)));
  for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(uint8_t(crc >> shift));
  return chunk;
}

Bytes Chunk(const char* type, const Bytes& data) { return Chunk(type, uint32_t(data.size()), data); }

// The file with `chunk` right after IHDR.
Bytes WithChunkAfterHeader(Bytes file, const Bytes& chunk) {
  constexpr size_t kAfterHeader = 8 + 12 + 13;
  file.insert(file.begin() + long(kAfterHeader), chunk.begin(), chunk.end());
  return file;
}

// An ancillary chunk that claims far more than the file holds is read past,
// not allocated: libpng took a block of the claimed length (1.9 GB for a
// 200-byte fuzz input with an sPLT chunk) before it found the file short.
TEST(PngRead, AnAncillaryChunkLongerThanTheFileIsNotAllocated) {
  constexpr uint32_t kClaimed = 256u << 20;
  constexpr size_t kFarBelowTheClaim = size_t{32} << 20;
  const Bytes file = MakePng(PngSpec{});
  for (const char* type : {"sPLT", "tEXt", "zTXt", "iTXt", "iCCP", "pCAL", "sCAL", "eXIf", "quAr"}) {
    SCOPED_TRACE(type);
    const Bytes claiming = WithChunkAfterHeader(file, Chunk(type, kClaimed, tlfix::Pattern(16, 1)));
    qt::ExpectPassesInChild([&] {
      SYS_MemInit();
      txBitmap* b = nullptr;
      const size_t taken = tlfix::MemoryTakenAtOnce([&] { b = Read(claiming); });
      EXPECT_EQ(b, nullptr);
      EXPECT_EQ(errGetLastError(), 1002);
      EXPECT_LT(taken, kFarBelowTheClaim);
      if (b) txFree(&b);
    });
  }
}

// Whole ancillary chunks change nothing of the image: it reads as without.
TEST(PngRead, AncillaryChunksLeaveTheImageAsItIs) {
  const PngSpec spec{5, 3, PNG_COLOR_TYPE_PALETTE, 8, false, 200};
  const Bytes plain = MakePng(spec);
  const std::pair<const char*, Bytes> chunks[] = {
      {"tEXt", {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'h', 'i'}},
      {"gAMA", {0, 0, 0xB1, 0x8F}},
      {"sPLT", {'p', 0, 8, 1, 2, 3, 4, 0, 5}},
      {"quAr", {1, 2, 3}},
  };
  txBitmap* expected = Read(plain);
  ASSERT_NE(expected, nullptr);
  for (const auto& [type, data] : chunks) {
    SCOPED_TRACE(type);
    txBitmap* b = Read(WithChunkAfterHeader(plain, Chunk(type, data)));
    ASSERT_NE(b, nullptr) << errGetLastError();
    EXPECT_EQ(Level0(b), Level0(expected));
    ASSERT_NE(b->comment, nullptr);
    EXPECT_EQ(Bytes(b->comment, b->comment + 1024), Bytes(expected->comment, expected->comment + 1024));
    txFree(&b);
  }
  txFree(&expected);
}

TEST(PngDetect, LooksAtTheFirstFourBytes) {
  struct Case {
    Bytes head;
    int result;
  };
  const Case cases[] = {{{0x89, 'P', 'N', 'G'}, 0}, {{0x89, 'P', 'N', 'g'}, 1000}, {{0x89, 'P', 'N'}, 1000}};
  for (const auto& c : cases) {
    tlfix::Exact e(c.head);
    EXPECT_EQ(pngDetect(e.data(), e.size()), c.result);
  }
}

class PngWrite : public ::testing::Test {
 protected:
  void TearDown() override { txOptions(TX_OPT_PNG_LEVEL, 9); }
  qt::TempDir dir;
  std::string path = dir / "out.png";
};

// Every layout the writer takes comes back as R, G, B(, A) or grey bytes,
// and the bitmap itself is left as it was. (Each write needs the library's
// own version string: with "1.2.5" this series refuses to make the writer,
// a failure of every write.) `type` 0 and 1 give the byte
// order; the kind number 2 of txCreateDummy leaves it to the layout.
TEST_F(PngWrite, EveryLayoutRoundTrips) {
  struct Case {
    const char* what;
    int kind, type, subtype;
    int bits, readSubtype;
    bool storedBgr;
  };
  const Case cases[] = {
      {"B, G, R", 0, 0, 0, 24, 0, true},
      {"R, G, B", 0, 1, 0, 24, 0, false},
      {"subtype 1, R, G, B", 1, 1, 1, 24, 0, false},
      {"subtype 1, B, G, R", 1, 0, 1, 24, 0, true},
      {"B, G, R, A", 2, 0, 2, 32, 2, true},
      {"R, G, B, A", 2, 1, 2, 32, 2, false},
      {"kind 2 as made: type 2, B, G, R, A", 2, 2, 2, 32, 2, true},
      {"type 2, subtype 0", 0, 2, 0, 24, 0, true},
      {"type 2, subtype 1", 1, 2, 1, 24, 0, false},
      {"grey", 3, 0, 3, 8, 3, false},
      {"grey, type 2", 3, 2, 3, 8, 3, false},
  };
  for (int level : {0, 9}) {
    txOptions(TX_OPT_PNG_LEVEL, level);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", level " + std::to_string(level));
      txBitmap* b = txCreateDummy(c.kind, 6, 4);
      b->type = c.type;
      b->subtype = c.subtype;
      Bytes pixels = tlfix::Pattern(size_t(b->sizes[0]));
      std::copy(pixels.begin(), pixels.end(), b->data[0]);
      ASSERT_EQ(pngWrite(path.c_str(), b), 0) << errGetLastError();
      EXPECT_EQ(Level0(b), pixels);
      txBitmap* back = Read(tlfix::FileBytes(path));
      ASSERT_NE(back, nullptr) << errGetLastError();
      EXPECT_EQ(back->bits, c.bits);
      EXPECT_EQ(back->subtype, c.readSubtype);
      Bytes expect = pixels;
      if (c.storedBgr)
        for (size_t k = 0; k + 2 < expect.size(); k += size_t(c.bits / 8)) std::swap(expect[k], expect[k + 2]);
      EXPECT_EQ(Level0(back), expect);
      txFree(&back);
      txFree(&b);
    }
  }
}

// The compression level is taken as set: one that zlib does not know fails
// the write with the library's error, it is not replaced by another.
TEST_F(PngWrite, ALevelZlibDoesNotKnowFailsTheWrite) {
  txBitmap* b = txCreateDummy(0, 4, 4);
  for (int level : {-2, 10, 12}) {
    SCOPED_TRACE(level);
    txOptions(TX_OPT_PNG_LEVEL, level);
    EXPECT_EQ(pngWrite(path.c_str(), b), -1);
    EXPECT_EQ(errGetLastError(), 5);
  }
  txFree(&b);
}

// Types above 2 are no byte order and no kind of txCreateDummy's colour
// bitmaps: refused.
TEST_F(PngWrite, Refusals) { tlfix::ExpectWriterRefusals(pngWrite, dir, "out.png", 3); }

// A library error in the middle of a write (a width past libpng's limit of
// 1,000,000) ends in -1 with the file closed and nothing left behind.
TEST_F(PngWrite, ALibraryErrorClosesTheFile) {
  txBitmap* b = txCreateDummy(3, 1, 1);
  SYS_MemFree(b->data[0]);
  b->type = 0;
  b->subtype = 3;
  b->width = 2000000;
  b->sizes[0] = b->width;
  b->data[0] = static_cast<uint8_t*>(SYS_MemGet(size_t(b->sizes[0])));
  size_t blocks = tlfix::TrackedBlocks().size(), files = qt::OpenDescriptors();
  EXPECT_EQ(pngWrite(path.c_str(), b), -1);
  EXPECT_EQ(errGetLastError(), 5);
  EXPECT_EQ(tlfix::TrackedBlocks().size(), blocks);
  EXPECT_EQ(qt::OpenDescriptors(), files);
  txFree(&b);
}

// Images written by ImageMagick read to the pixels it reads from them.
TEST(PngRead, AgreesWithImageMagick) {
  if (!tlfix::HaveMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  qt::TempDir dir;
  Bytes source = tlfix::Pnm("P6", 7, 5, "255", tlfix::Pattern(7 * 5 * 3, 11));
  struct Case {
    const char* what;
    std::string args, raw;
    int bits;
  };
  const Case cases[] = {
      {"RGB", "PNG24:", "rgb", 24},
      {"RGBA", "-alpha set -channel A -fx 'i/w' PNG32:", "rgba", 32},
      {"grey", "-colorspace Gray -define png:color-type=0 -define png:bit-depth=8 PNG:", "gray", 8},
      {"interlaced", "-interlace PNG PNG24:", "rgb", 24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes file, pixels;
    ASSERT_TRUE(tlfix::MagickConvert(dir, source, c.args, "out.png", c.raw, &file, &pixels));
    txBitmap* b = Read(file);
    ASSERT_NE(b, nullptr) << errGetLastError();
    EXPECT_EQ(b->bits, c.bits);
    EXPECT_EQ(Level0(b), pixels);
    txFree(&b);
  }
}

// Seeds of the fuzz target, written to $QUARN_WRITE_SEEDS/png when set.
TEST(PngRead, FuzzSeeds) {
  const std::pair<const char*, PngSpec> seeds[] = {
      {"rgb8.png", {5, 3, PNG_COLOR_TYPE_RGB, 8, false, 0}},
      {"rgba8_interlaced.png", {6, 5, PNG_COLOR_TYPE_RGB_ALPHA, 8, true, 0}},
      {"p4.png", {5, 3, PNG_COLOR_TYPE_PALETTE, 4, false, 16}},
      {"ga16.png", {3, 2, PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, 0}},
  };
  for (const auto& [name, spec] : seeds) {
    Bytes file = MakePng(spec);
    txBitmap* b = Read(file);
    ASSERT_NE(b, nullptr) << name;
    txFree(&b);
    tlfix::WriteSeed("png", name, file);
  }
  // The fuzz input's shape: an sPLT chunk claiming 1.9 GB of a short file.
  const Bytes claiming = WithChunkAfterHeader(MakePng(PngSpec{}), Chunk("sPLT", 0x73737373u, tlfix::Pattern(48, 5)));
  txBitmap* refused = Read(claiming);
  EXPECT_EQ(refused, nullptr);
  if (refused) txFree(&refused);
  tlfix::WriteSeed("png", "splt_longer_than_the_file.png", claiming);
}

}  // namespace
