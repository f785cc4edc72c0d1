#include "framework/tl/_jpeg.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/base/log.h"
#include "framework/base/mem.h"
#include "testsupport/tl/codecs.h"
#include "testsupport/tl/fixtures.h"
#include "testsupport/tl/memfiles.h"
#include "testsupport/testsupport.h"

using tlfix::Bytes;

namespace {

constexpr int kTolerance = 6;  // quality 100 and a smooth picture: little is lost

// A smooth picture, R, G, B or grey, so that compression changes it little.
Bytes Smooth(int width, int height, int components) {
  Bytes p;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < components; ++c) p.push_back(uint8_t(10 + 35 * c + x * 80 / width + y * 40 / height));
  return p;
}

// How libjpeg codes a test picture; the defaults are its own but for the
// quality.
struct Coding {
  bool progressive = false;
  int lumaH = 2, lumaV = 2;  // the luma's sampling over the colour's of a colour file (4:2:0)
  int restartRows = 0;      // a restart marker after every this many rows of MCUs
  bool optimize = false;    // Huffman tables made for the picture
  bool arithmetic = false;
  const jpeg_scan_info* scans = nullptr;  // a progression of the test's own
  int scanCount = 0;
  int quality = 100;
  bool exifOnly = false;  // an APP1 marker instead of the JFIF one
};

// A JPEG made by libjpeg itself.
Bytes MakeJpeg(const Bytes& pixels, int width, int height, int components, const Coding& coding = {}) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = JDIMENSION(width);
  info.image_height = JDIMENSION(height);
  info.input_components = components;
  info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, coding.quality, TRUE);
  if (coding.progressive) jpeg_simple_progression(&info);
  if (coding.scans) {
    info.scan_info = coding.scans;
    info.num_scans = coding.scanCount;
  }
  if (components == 3) {
    info.comp_info[0].h_samp_factor = coding.lumaH;
    info.comp_info[0].v_samp_factor = coding.lumaV;
  }
  info.restart_in_rows = coding.restartRows;
  info.optimize_coding = coding.optimize ? TRUE : FALSE;
  info.arith_code = coding.arithmetic ? TRUE : FALSE;
  info.write_JFIF_header = coding.exifOnly ? FALSE : TRUE;
  jpeg_start_compress(&info, TRUE);
  if (coding.exifOnly) {
    static const JOCTET exif[] = {'E', 'x', 'i', 'f', 0, 0};
    jpeg_write_marker(&info, JPEG_APP0 + 1, exif, sizeof exif);
  }
  while (info.next_scanline < info.image_height) {
    auto row = const_cast<JSAMPROW>(pixels.data() + size_t(info.next_scanline) * width * components);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes file(out, out + size);
  std::free(out);
  return file;
}

txBitmap* Read(const Bytes& file, size_t length) {
  tlfix::Exact e(file, length);
  return jpegRead(e.data(), e.size());
}
txBitmap* Read(const Bytes& file) { return Read(file, file.size()); }

using tlfix::FileBytes;
using tlfix::Level0;

// The largest difference of two equally long byte runs (256 when the lengths differ).
int MaxDiff(const Bytes& a, const Bytes& b) {
  if (a.size() != b.size()) return 256;
  int worst = 0;
  for (size_t k = 0; k < a.size(); ++k) worst = std::max(worst, std::abs(int(a[k]) - int(b[k])));
  return worst;
}

// Whether the file holds the bytes somewhere.
bool Holds(const Bytes& file, const Bytes& part) {
  return std::search(file.begin(), file.end(), part.begin(), part.end()) != file.end();
}

// Files as libjpeg codes them: sequential and progressive, grey and colour
// at every common sampling, with restart markers and with tables made for
// the picture.
TEST(JpegRead, ColourAndGreyFiles) {
  struct Case {
    const char* what;
    int components;
    Coding coding;
    int bits, subtype;
  };
  const Case cases[] = {
      {"colour, 4:2:0", 3, {}, 24, 0},
      {"grey", 1, {}, 8, 3},
      {"progressive colour", 3, {.progressive = true}, 24, 0},
      {"progressive grey", 1, {.progressive = true}, 8, 3},
      {"colour, 4:4:4", 3, {.lumaH = 1, .lumaV = 1}, 24, 0},
      {"progressive colour, 4:2:2", 3, {.progressive = true, .lumaH = 2, .lumaV = 1}, 24, 0},
      {"colour with restart markers", 3, {.restartRows = 1}, 24, 0},
      {"progressive grey with restart markers", 1, {.progressive = true, .restartRows = 1}, 8, 3},
      {"colour, tables of its own", 3, {.optimize = true}, 24, 0},
  };
  constexpr int kWidth = 35, kHeight = 37;  // three rows of MCUs, none of them whole
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes pixels = Smooth(kWidth, kHeight, c.components);
    Bytes file = MakeJpeg(pixels, kWidth, kHeight, c.components, c.coding);
    ASSERT_EQ(jpegDetect(file.data(), int64_t(file.size())), 0);
    if (c.coding.restartRows) {
      EXPECT_TRUE(Holds(file, {0xFF, JPEG_RST0}));
    }
    txBitmap* b = Read(file);
    ASSERT_NE(b, nullptr) << errGetLastError();
    EXPECT_EQ(b->width, kWidth);
    EXPECT_EQ(b->height, kHeight);
    EXPECT_EQ(b->bits, c.bits);
    EXPECT_EQ(b->subtype, c.subtype);
    EXPECT_EQ(b->type, 1);
    EXPECT_EQ(b->levels, 1);
    EXPECT_LE(MaxDiff(Level0(b), pixels), kTolerance);
    txFree(&b);
  }
}

TEST(JpegDetect, OnlyJfifFilesAreRecognised) {
  Bytes pixels = Smooth(8, 8, 3);
  Bytes exif = MakeJpeg(pixels, 8, 8, 3, {.exifOnly = true});
  EXPECT_EQ(jpegDetect(exif.data(), int64_t(exif.size())), 1000);
  tlfix::UseMemFiles().files["exif.jpg"] = exif;
  EXPECT_EQ(txLoad("exif.jpg"), nullptr);
  EXPECT_EQ(errGetLastError(), 1000);
  txBitmap* b = Read(exif);  // the reader itself takes it
  ASSERT_NE(b, nullptr);
  txFree(&b);
  // The test needs bytes 6-9 and nothing after them: a buffer that ends
  // right after "JFIF" is recognised, one byte less is not.
  Bytes head = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F'};
  tlfix::Exact whole(head);
  EXPECT_EQ(jpegDetect(whole.data(), whole.size()), 0);
  head.pop_back();
  tlfix::Exact e(head);
  EXPECT_EQ(jpegDetect(e.data(), e.size()), 1000);
}

// A file cut anywhere is refused or, when only its end marker is missing,
// read whole; never read past its end or from its start again, never leaked.
TEST(JpegRead, TruncatedFiles) {
  Bytes pixels = Smooth(32, 24, 3);
  Bytes file = MakeJpeg(pixels, 32, 24, 3);
  size_t blocks = tlfix::TrackedBlocks().size();
  for (size_t n = 0; n + 2 < file.size(); ++n) {
    txBitmap* b = Read(file, n);
    EXPECT_EQ(b, nullptr) << "length " << n;
    if (b) txFree(&b);
  }
  const uint8_t scan[2] = {0xFF, 0xDA};
  size_t scanAt = size_t(std::search(file.begin(), file.end(), scan, scan + 2) - file.begin());
  ASSERT_LT(scanAt, file.size());
  txBitmap* half = Read(file, (scanAt + file.size()) / 2);
  EXPECT_EQ(half, nullptr);
  EXPECT_EQ(errGetLastError(), 1002);
  txBitmap* b = Read(file, file.size() - 2);
  ASSERT_NE(b, nullptr) << errGetLastError();
  EXPECT_LE(MaxDiff(Level0(b), pixels), kTolerance);
  txFree(&b);
  EXPECT_EQ(tlfix::TrackedBlocks().size(), blocks);
}

// The pixel block is not cleared before the library fills it, so no byte of
// it may stay unwritten: whole, cut and damaged files (damaged scan data is
// decoded with the library's warnings) read alike whatever the memory held
// before.
TEST(JpegRead, NoByteOfTheResultIsLeftUnwritten) {
  qt::ExpectPassesInChild([] {
    SYS_MemInit();
    struct Case {
      const char* what;
      int components;
      bool progressive;
    };
    for (const Case c : {Case{"baseline", 3, false}, Case{"progressive", 3, true}, Case{"grey", 1, false}}) {
      SCOPED_TRACE(c.what);
      const int width = 21, height = 19;
      const Bytes file = MakeJpeg(Smooth(width, height, c.components), width, height, c.components,
                                  {.progressive = c.progressive});
      const size_t pixelBytes = size_t(width) * height * size_t(c.components);
      for (size_t n = file.size() / 2; n <= file.size(); ++n)
        tlfix::ExpectReadWritesEveryByte(jpegRead, Bytes(file.begin(), file.begin() + long(n)), pixelBytes);
      for (size_t at = file.size() / 2; at + 2 < file.size(); at += 5) {
        Bytes bad = file;
        bad[at] ^= 0x5A;
        tlfix::ExpectReadWritesEveryByte(jpegRead, bad, pixelBytes);
      }
    }
  });
}

TEST(JpegRead, DamagedFilesFailWithoutLeaks) {
  Bytes file = MakeJpeg(Smooth(16, 16, 3), 16, 16, 3);
  size_t blocks = tlfix::TrackedBlocks().size();
  struct Case {
    const char* what;
    size_t at;
    uint8_t value;
  };
  const Case cases[] = {
      {"no start of image", 1, 0x00},
      {"JFIF segment length past the end", 4, 0xFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bad = file;
    bad[c.at] = c.value;
    txBitmap* b = Read(bad);
    EXPECT_EQ(b, nullptr);
    EXPECT_NE(errGetLastError(), 0);
    if (b) txFree(&b);
  }
  EXPECT_EQ(tlfix::TrackedBlocks().size(), blocks);
}

// Markers of the frames the tests make by hand: the start of a frame of
// each coding, then the tables and the scan.
constexpr uint8_t kBaseline = 0xC0, kProgressive = 0xC2, kArithmetic = 0xC9, kArithmeticProgressive = 0xCA;
constexpr uint8_t kStartOfImage = 0xD8, kHuffmanTable = 0xC4, kQuantTable = 0xDB, kStartOfScan = 0xDA;
constexpr uint8_t kLastCoefficient = 63;

using Sampling = std::vector<std::pair<int, int>>;  // horizontal and vertical, one pair to a component
const Sampling kGrey = {{1, 1}};
const Sampling kColour444 = {{1, 1}, {1, 1}, {1, 1}};
const Sampling kColour420 = {{2, 2}, {1, 1}, {1, 1}};
const Sampling kColour422 = {{2, 1}, {1, 1}, {1, 1}};

// What a frame of the test's own claims.
struct Frame {
  uint8_t start;  // its start-of-frame marker, which names its coding
  int width, height;
  Sampling sampling;
};

void PutBig16(Bytes& b, size_t value) {
  b.push_back(uint8_t(value >> 8));
  b.push_back(uint8_t(value));
}

void PutSegment(Bytes& b, uint8_t marker, const Bytes& body) {
  b.push_back(0xFF);
  b.push_back(marker);
  PutBig16(b, body.size() + 2);
  b.insert(b.end(), body.begin(), body.end());
}

// A Huffman table whose only code, one bit long, stands for `symbol`.
Bytes OneCodeTable(uint8_t classAndNumber, uint8_t symbol) {
  Bytes table = {classAndNumber, 1};
  table.resize(1 + 16, 0);  // no codes of 2 to 16 bits
  table.push_back(symbol);
  return table;
}

// Frames that their file of 200 bytes cannot fill (each component's blocks
// need a bit each), which took gigabytes before they were found short.
const Frame kHugeGrey = {kBaseline, 46340, 46340, kGrey};
const Frame kHugeProgressive = {kProgressive, 16000, 16000, kColour444};
const Frame kHugerProgressive = {kProgressive, 26754, 26754, kColour444};
const Frame kHugeArithmetic = {kArithmeticProgressive, 16000, 16000, kColour444};
constexpr size_t kFewScanBytes = 48;

// The file of a frame: its headers, a quantisation table and, for Huffman
// coding, a DC and an AC table whose only codes, of one bit each, are a
// difference of 0 and the end of a block; then the scan over every
// component (the first DC pass when progressive), `scanBytes` zero bytes of
// its data, and the end-of-image marker when asked. The zeros decode as
// blocks of mid grey.
Bytes MakeFrame(const Frame& f, size_t scanBytes, bool endMarker) {
  Bytes b = {0xFF, kStartOfImage};
  PutSegment(b, JPEG_APP0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
  Bytes quant(1 + DCTSIZE2, 1);
  quant[0] = 0;  // 8-bit table 0
  PutSegment(b, kQuantTable, quant);
  Bytes frame = {8};
  PutBig16(frame, size_t(f.height));
  PutBig16(frame, size_t(f.width));
  frame.push_back(uint8_t(f.sampling.size()));
  for (size_t c = 0; c < f.sampling.size(); ++c) {
    frame.push_back(uint8_t(c + 1));
    frame.push_back(uint8_t(f.sampling[c].first << 4 | f.sampling[c].second));
    frame.push_back(0);
  }
  PutSegment(b, f.start, frame);
  const bool progressive = f.start == kProgressive || f.start == kArithmeticProgressive;
  if (f.start == kBaseline || f.start == kProgressive) {
    PutSegment(b, kHuffmanTable, OneCodeTable(0x00, 0x00));  // DC table 0: a difference of 0
    PutSegment(b, kHuffmanTable, OneCodeTable(0x10, 0x00));  // AC table 0: the end of the block
  }
  Bytes scan = {uint8_t(f.sampling.size())};
  for (size_t c = 0; c < f.sampling.size(); ++c) {
    scan.push_back(uint8_t(c + 1));
    scan.push_back(0x00);  // DC and AC table 0
  }
  scan.push_back(0);                                     // first coefficient
  scan.push_back(progressive ? 0 : kLastCoefficient);    // last coefficient
  scan.push_back(0);                                     // no successive approximation
  PutSegment(b, kStartOfScan, scan);
  b.resize(b.size() + scanBytes, 0);
  if (endMarker) {
    b.push_back(0xFF);
    b.push_back(JPEG_EOI);
  }
  return b;
}

// The bytes after the header of the file's first scan, or 0.
size_t BytesAfterScanHeader(const Bytes& file) {
  const Bytes marker = {0xFF, kStartOfScan};
  const auto at = std::search(file.begin(), file.end(), marker.begin(), marker.end());
  if (file.end() - at < 4) return 0;
  const size_t end = size_t(at - file.begin()) + 2 + (size_t(at[2]) << 8 | at[3]);
  return end < file.size() ? file.size() - end : 0;
}

// The least data that may fill a frame: one bit to each 8 x 8 block of each
// component, the component's size at its sampling rounded up to whole
// blocks, against every byte after the scan's header. A frame of as many
// blocks as those bits loads; one block more is refused as too short for its
// file, also where the library would pad the missing data (an end marker
// follows them).
TEST(JpegRead, AFrameTakesABitForEachOfItsBlocks) {
  struct Case {
    const char* what;
    Frame frame;
    int blocks;  // counted by hand
    bool endMarker;
    bool loads;
  };
  const Case cases[] = {
      // DC passes of one bit to a block whose data end with the file: they fill the frame.
      {"progressive grey", {kProgressive, 512, 8, kGrey}, 64, false, true},
      {"progressive grey, one block more", {kProgressive, 513, 8, kGrey}, 65, false, false},
      // The data run into the end marker, and the library pads the rest of the frame.
      {"grey", {kBaseline, 256, 5, kGrey}, 32, true, true},
      {"grey, one block more", {kBaseline, 257, 5, kGrey}, 33, true, false},
      // Y 6 x 21 blocks, Cb and Cr 3 x 11 each.
      {"progressive colour, 4:2:0", {kProgressive, 41, 161, kColour420}, 192, true, true},
      // Y 11 x 11 blocks, Cb and Cr 6 x 6 each.
      {"progressive colour, 4:2:0, one block more", {kProgressive, 81, 87, kColour420}, 193, true, false},
      // Y 7 x 8 blocks, Cb and Cr 4 x 8 each.
      {"colour, 4:2:2", {kBaseline, 49, 57, kColour422}, 120, true, true},
      // Y 5 x 11 blocks, Cb and Cr 3 x 11 each.
      {"colour, 4:2:2, one block more", {kBaseline, 40, 81, kColour422}, 121, true, false},
  };
  constexpr size_t kEndMarkerBytes = 2;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // As many whole bytes as the blocks fill.
    const size_t bytes = size_t(c.blocks) / 8;
    const Bytes file = MakeFrame(c.frame, bytes - (c.endMarker ? kEndMarkerBytes : 0), c.endMarker);
    ASSERT_EQ(BytesAfterScanHeader(file), bytes);
    txBitmap* b = Read(file);
    EXPECT_EQ(b != nullptr, c.loads) << errGetLastError();
    if (!b) {
      EXPECT_EQ(errGetLastError(), 1002);
      continue;
    }
    EXPECT_EQ(b->width, c.frame.width);
    EXPECT_EQ(b->height, c.frame.height);
    EXPECT_EQ(Level0(b), Bytes(size_t(b->sizes[0]), 128));
    txFree(&b);
  }
}

// A picture of one colour is the least data a coder makes of a frame: with
// Huffman tables made for it, two bits to a block of each component in
// sequential scans (a DC difference and an end of block), and a little over
// one when the DC coefficients are sent in one pass and the rest in runs of
// empty blocks. Such files load.
TEST(JpegRead, PicturesOfOneColourLoad) {
  static const jpeg_scan_info kGreyInOneDcPass[] = {{1, {0}, 0, 0, 0, 0}, {1, {0}, 1, kLastCoefficient, 0, 0}};
  static const jpeg_scan_info kColourInOneDcPass[] = {{3, {0, 1, 2}, 0, 0, 0, 0},
                                                     {1, {0}, 1, kLastCoefficient, 0, 0},
                                                     {1, {1}, 1, kLastCoefficient, 0, 0},
                                                     {1, {2}, 1, kLastCoefficient, 0, 0}};
  constexpr double kSequential = 2.01, kOneDcPass = 1.05;  // bits to a block at most
  struct Case {
    const char* what;
    int components;
    Coding coding;
    int blocks;  // of the 1024 x 768 frame
    double bitsPerBlock;
  };
  const Case cases[] = {
      {"grey", 1, {.optimize = true}, 12288, kSequential},
      {"colour, 4:2:0", 3, {.optimize = true}, 18432, kSequential},
      {"progressive grey", 1, {.optimize = true, .scans = kGreyInOneDcPass, .scanCount = 2}, 12288, kOneDcPass},
      {"progressive colour, 4:4:4",
       3,
       {.lumaH = 1, .lumaV = 1, .optimize = true, .scans = kColourInOneDcPass, .scanCount = 4},
       36864,
       kOneDcPass},
      {"progressive colour, 4:2:0",
       3,
       {.optimize = true, .scans = kColourInOneDcPass, .scanCount = 4},
       18432,
       kOneDcPass},
  };
  constexpr int kWidth = 1024, kHeight = 768;
  constexpr uint8_t kColour = 77;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes pixels(size_t(kWidth) * kHeight * size_t(c.components), kColour);
    const Bytes file = MakeJpeg(pixels, kWidth, kHeight, c.components, c.coding);
    EXPECT_LT(double(BytesAfterScanHeader(file) * 8), c.blocks * c.bitsPerBlock);
    txBitmap* b = Read(file);
    ASSERT_NE(b, nullptr) << errGetLastError();
    EXPECT_LE(MaxDiff(Level0(b), pixels), 1);
    txFree(&b);
  }
}

// A picture with the make of a photograph, made cheaply: a sky brightening
// towards the horizon over ground of soft patches with fine texture, and
// grain over all.
Bytes PhotoLike(int width, int height) {
  Bytes p(size_t(width) * size_t(height) * 3);
  uint32_t grain = 7;
  size_t k = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) {
        grain = grain * 1664525u + 1013904223u;
        const int sky = 90 + 100 * y / height + 25 * c;
        const int ground = 50 + (x / 97 + y / 61) % 5 * 20 + (x * y >> 7 & 15) + 10 * c;
        const int noise = int(grain >> 28) - 8;
        p[k++] = uint8_t(std::clamp((y < height / 3 ? sky : ground) + noise, 0, 255));
      }
  return p;
}

// The pixels libjpeg itself makes of a file.
Bytes LibraryDecode(const Bytes& file) {
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&info, TRUE);
  jpeg_start_decompress(&info);
  const size_t rowBytes = size_t(info.output_width) * size_t(info.output_components);
  Bytes pixels(rowBytes * info.output_height);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = pixels.data() + info.output_scanline * rowBytes;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return pixels;
}

// A photograph of 6000 x 4000 pixels, progressive (the library keeps every
// coefficient of it before the first row), loads as libjpeg decodes it.
TEST(JpegRead, ALargePhotographLoads) {
  constexpr int kWidth = 6000, kHeight = 4000;
  const Bytes file = MakeJpeg(PhotoLike(kWidth, kHeight), kWidth, kHeight, 3, {.progressive = true, .quality = 90});
  txBitmap* b = Read(file);
  ASSERT_NE(b, nullptr) << errGetLastError();
  EXPECT_EQ(b->width, kWidth);
  EXPECT_EQ(b->height, kHeight);
  EXPECT_EQ(b->bits, 24);
  EXPECT_TRUE(Level0(b) == LibraryDecode(file));
  txFree(&b);
}

// Frames that claim far more than their file of 200 bytes can fill are
// refused before the library or the reader takes memory for them. The
// reader's pixel block (2.1 GB for the first) and the library's buffers of
// every coefficient of a progressive frame (2.3 GB for the second, 6 GB for
// the third) were taken, and the data found short after seconds of decoding;
// with an end marker after the data the library padded them and the frame
// loaded. An arithmetic-coded frame, which no file size bounds, fails as it
// does with libjpeg 6b.
TEST(JpegRead, FramesTheirFileCannotFillTakeNoMemory) {
  constexpr size_t kFarBelowTheClaims = size_t{32} << 20;
  struct Case {
    const char* what;
    Frame frame;
    bool endMarker;
    int error;
  };
  const Case cases[] = {
      {"46340 x 46340 grey", kHugeGrey, false, 1002},
      {"16000 x 16000 progressive colour", kHugeProgressive, false, 1002},
      {"26754 x 26754 progressive colour", kHugerProgressive, false, 1002},
      {"46340 x 46340 grey, end marker", kHugeGrey, true, 1002},
      {"16000 x 16000 progressive colour, end marker", kHugeProgressive, true, 1002},
      {"46340 x 46340 grey, arithmetic-coded", {kArithmetic, 46340, 46340, kGrey}, true, 5},
      {"16000 x 16000 progressive colour, arithmetic-coded", kHugeArithmetic, true, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes file = MakeFrame(c.frame, kFewScanBytes, c.endMarker);
    qt::ExpectPassesInChild([&] {
      SYS_MemInit();
      txBitmap* b = nullptr;
      const size_t taken = tlfix::MemoryTakenAtOnce([&] { b = Read(file); });
      EXPECT_EQ(b, nullptr);
      EXPECT_EQ(errGetLastError(), c.error);
      EXPECT_LT(taken, kFarBelowTheClaims);
      if (b) txFree(&b);
    });
  }
}

// Arithmetic-coded files as libjpeg codes them fail with the library's
// error, as with libjpeg 6b, which has no decoder for them; nothing is kept.
TEST(JpegRead, ArithmeticCodedFilesFailWithTheLibrarysError) {
  for (const bool progressive : {false, true}) {
    SCOPED_TRACE(progressive ? "progressive" : "sequential");
    const Bytes file = MakeJpeg(Smooth(16, 16, 3), 16, 16, 3, {.progressive = progressive, .arithmetic = true});
    const size_t blocks = tlfix::TrackedBlocks().size();
    txBitmap* b = Read(file);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(errGetLastError(), 5);
    if (b) txFree(&b);
    EXPECT_EQ(tlfix::TrackedBlocks().size(), blocks);
  }
}

class JpegWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    tlfix::UseMemFiles();
    txOptions(TX_OPT_JPEG_QUALITY, 100);
  }
  void TearDown() override {
    txOptions(TX_OPT_JPEG_QUALITY, 75);
    txOptions(TX_OPT_JPEG_PROGRESSIVE, 1);
    txOptions(TX_OPT_JPEG_OPTIMIZE, 100);
  }
  // A bitmap of the given dummy kind holding `pixels`.
  static txBitmap* Bitmap(int kind, int type, int subtype, const Bytes& pixels, int width, int height) {
    txBitmap* b = txCreateDummy(kind, width, height);
    b->type = type;
    b->subtype = subtype;
    std::copy(pixels.begin(), pixels.end(), b->data[0]);
    return b;
  }
  qt::TempDir dir;
  std::string path = dir / "x.jpg";
};

// Every layout comes back as R, G, B or grey, and the bitmap is unchanged.
TEST_F(JpegWrite, EveryLayoutRoundTrips) {
  struct Case {
    const char* what;
    int kind, type, subtype, components;
    bool swapped;  // the bitmap keeps B, G, R
    int bits;
  };
  const Case cases[] = {
      {"B, G, R", 0, 0, 0, 3, true, 24},          {"R, G, B", 0, 1, 0, 3, false, 24},
      {"subtype 1, R, G, B", 1, 1, 1, 3, false, 24}, {"B, G, R, A", 2, 0, 2, 4, true, 24},
      {"R, G, B, A", 2, 1, 2, 4, false, 24},      {"grey", 3, 0, 3, 1, false, 8},
      // A `type` that names no order (below 0) leaves it to the layout: the
      // plain 24-bit one is B, G, R, the others are taken as stored.
      {"no order, subtype 0", 0, -1, 0, 3, true, 24}, {"no order, subtype 1", 1, -1, 1, 3, false, 24},
      {"no order, 32 bits", 2, -1, 2, 4, false, 24}, {"no order, grey", 3, -1, 3, 1, false, 8},
  };
  for (int progressive : {0, 1}) {
    txOptions(TX_OPT_JPEG_PROGRESSIVE, progressive);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (progressive ? ", progressive" : ""));
      Bytes pixels = Smooth(12, 10, c.components);
      txBitmap* b = Bitmap(c.kind, c.type, c.subtype, pixels, 12, 10);
      ASSERT_EQ(jpegWrite(path.c_str(), b), 0) << errGetLastError();
      EXPECT_EQ(Level0(b), pixels);
      Bytes file = FileBytes(path);
      // Start of frame: progressive (0xC2) or baseline (0xC0).
      const uint8_t frame[2] = {0xFF, uint8_t(progressive ? 0xC2 : 0xC0)};
      EXPECT_NE(std::search(file.begin(), file.end(), frame, frame + 2), file.end());
      txBitmap* back = Read(file);
      ASSERT_NE(back, nullptr) << errGetLastError();
      EXPECT_EQ(back->bits, c.bits);
      Bytes expect;
      for (size_t k = 0; k < pixels.size(); k += size_t(c.components)) {
        if (c.components == 1) {
          expect.push_back(pixels[k]);
          continue;
        }
        expect.push_back(pixels[k + (c.swapped ? 2 : 0)]);
        expect.push_back(pixels[k + 1]);
        expect.push_back(pixels[k + (c.swapped ? 0 : 2)]);
      }
      EXPECT_LE(MaxDiff(Level0(back), expect), kTolerance);
      txFree(&back);
      txFree(&b);
    }
  }
}

// A 32-bit image writes x.jpg and its grey alpha x_a.jpg, which the loader
// merges back; a quality of 150 is stored back as 100.
TEST_F(JpegWrite, AlphaGoesToItsOwnFileAndComesBack) {
  txOptions(TX_OPT_JPEG_QUALITY, 150);
  Bytes pixels = Smooth(12, 10, 4);
  txBitmap* b = Bitmap(2, 0, 2, pixels, 12, 10);
  ASSERT_EQ(jpegWrite(path.c_str(), b), 0) << errGetLastError();
  EXPECT_EQ(txOptionValue(TX_OPT_JPEG_QUALITY), 100);
  ASSERT_TRUE(qt::FileExists(dir / "x_a.jpg"));
  tlfix::MemFiles& files = tlfix::Store();
  files.files["x.jpg"] = FileBytes(path);
  files.files["x_a.jpg"] = FileBytes(dir / "x_a.jpg");
  txBitmap* back = txLoad("x.jpg");
  ASSERT_NE(back, nullptr) << errGetLastError();
  EXPECT_EQ(back->bits, 32);
  EXPECT_EQ(back->subtype, 2);
  EXPECT_EQ(back->type, 0);
  EXPECT_LE(MaxDiff(Level0(back), pixels), kTolerance);
  txFree(&back);
  txFree(&b);

  txOptions(TX_OPT_JPEG_QUALITY, -5);
  b = Bitmap(3, 0, 3, Smooth(4, 4, 1), 4, 4);
  ASSERT_EQ(jpegWrite(path.c_str(), b), 0);
  EXPECT_EQ(txOptionValue(TX_OPT_JPEG_QUALITY), 0);
  txFree(&b);
}

TEST_F(JpegWrite, Refusals) { tlfix::ExpectWriterRefusals(jpegWrite, dir, "x.jpg", 2); }

// The alpha file's name has "_a" before the last '.' of the name itself; a
// name without one, or with its only '.' in a folder, gets "_a" at its end.
// The name's pieces are released after the write.
TEST_F(JpegWrite, AlphaFileTakesItsNameBeforeTheLastDot) {
  ASSERT_EQ(mkdir((dir / "dir.d").c_str(), 0755), 0);
  const struct {
    const char *colour, *alpha;
  } cases[] = {{"x.jpg", "x_a.jpg"},
               {"x.y.jpeg", "x.y_a.jpeg"},
               {"noext", "noext_a"},
               {"dir.d/noext", "dir.d/noext_a"},
               {"dir.d/.jpg", "dir.d/_a.jpg"}};
  const size_t blocks = tlfix::TrackedBlocks().size();
  txBitmap* b = Bitmap(2, 0, 2, Smooth(2, 2, 4), 2, 2);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.colour);
    ASSERT_EQ(jpegWrite((dir / c.colour).c_str(), b), 0) << errGetLastError();
    EXPECT_TRUE(qt::FileExists(dir / c.alpha));
  }
  txFree(&b);
  EXPECT_EQ(tlfix::TrackedBlocks().size(), blocks);
}

TEST_F(JpegWrite, FailuresInTheMiddle) {
  size_t blocks = tlfix::TrackedBlocks().size();
  txBitmap* b = Bitmap(2, 0, 2, Smooth(2, 2, 4), 2, 2);
  // The colour file is written, its alpha file cannot be (a folder has the name).
  ASSERT_EQ(mkdir((dir / "x_a.jpg").c_str(), 0755), 0);
  EXPECT_EQ(jpegWrite(path.c_str(), b), -1);
  EXPECT_EQ(errGetLastError(), 9);
  // A size the library refuses ends through its error manager, not the process.
  SYS_MemFree(b->data[0]);
  b->width = 70000;
  b->height = 1;
  b->subtype = 3;
  b->bits = 8;
  b->sizes[0] = b->width;
  b->data[0] = static_cast<uint8_t*>(SYS_MemGet(size_t(b->sizes[0])));
  EXPECT_EQ(jpegWrite(path.c_str(), b), -1);
  EXPECT_EQ(errGetLastError(), 5);
  txFree(&b);
  EXPECT_EQ(tlfix::TrackedBlocks().size(), blocks);
}

// Files written by ImageMagick read to the pixels it reads from them.
TEST(JpegRead, AgreesWithImageMagick) {
  if (!tlfix::HaveMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  qt::TempDir dir;
  Bytes source = tlfix::Pnm("P6", 21, 13, "255", Smooth(21, 13, 3));
  struct Case {
    const char* what;
    std::string args, raw;
    int bits;
  };
  const Case cases[] = {
      {"colour", "-quality 90 ", "rgb", 24},
      {"grey", "-colorspace Gray -quality 90 ", "gray", 8},
      {"progressive", "-interlace JPEG -quality 80 ", "rgb", 24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes file, pixels;
    ASSERT_TRUE(tlfix::MagickConvert(dir, source, c.args, "out.jpg", c.raw, &file, &pixels));
    txBitmap* b = Read(file);
    ASSERT_NE(b, nullptr) << errGetLastError();
    EXPECT_EQ(b->bits, c.bits);
    EXPECT_LE(MaxDiff(Level0(b), pixels), 2);
    txFree(&b);
  }
}

// Seeds of the fuzz target, written to $QUARN_WRITE_SEEDS/jpeg when set:
// files that load, and frames their file cannot fill, which are refused.
TEST(JpegRead, FuzzSeeds) {
  const std::pair<const char*, Bytes> seeds[] = {
      {"colour.jpg", MakeJpeg(Smooth(16, 8, 3), 16, 8, 3)},
      {"grey.jpg", MakeJpeg(Smooth(9, 9, 1), 9, 9, 1)},
      {"progressive.jpg", MakeJpeg(Smooth(17, 5, 3), 17, 5, 3, {.progressive = true})},
  };
  for (const auto& [name, file] : seeds) {
    txBitmap* b = Read(file);
    ASSERT_NE(b, nullptr) << name;
    txFree(&b);
    tlfix::WriteSeed("jpeg", name, file);
  }
  const std::pair<const char*, Bytes> refused[] = {
      {"frame_larger_than_its_file.jpg", MakeFrame(kHugeGrey, kFewScanBytes, false)},
      {"progressive_frame_larger_than_its_file.jpg", MakeFrame(kHugerProgressive, kFewScanBytes, false)},
      {"arithmetic_frame.jpg", MakeFrame(kHugeArithmetic, kFewScanBytes, true)},
  };
  for (const auto& [name, file] : refused) {
    txBitmap* b = Read(file);
    EXPECT_EQ(b, nullptr) << name;
    if (b) txFree(&b);
    tlfix::WriteSeed("jpeg", name, file);
  }
}

}  // namespace
