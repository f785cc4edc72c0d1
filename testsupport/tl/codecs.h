// Test helpers shared by the PNG and JPEG filter tests: the writers'
// common refusals, ImageMagick as an independent decoder, and the writing
// of fuzz seeds.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/base/log.h"
#include "framework/base/mem.h"
#include "framework/tl/TL.h"
#include "testsupport/tl/fixtures.h"
#include "testsupport/tl/memfiles.h"
#include "testsupport/testsupport.h"

namespace tlfix {

inline Bytes FileBytes(const std::string& path) {
  std::string file = qt::ReadFile(path);
  return Bytes(file.begin(), file.end());
}

inline Bytes Level0(const txBitmap* b) { return {b->data[0], b->data[0] + b->sizes[0]}; }

// What no writer stores: a type it does not know (`unknownType`, the first
// above those it takes), a layout it does not know, a layout the bits
// contradict; and a file it cannot create. Nothing is written, nothing kept.
inline void ExpectWriterRefusals(int (*write)(const char*, txBitmap*), const qt::TempDir& dir, const std::string& name,
                                 int unknownType) {
  size_t blocks = TrackedBlocks().size();
  std::string path = dir / name;
  txBitmap* b = txCreateDummy(2, 2, 2);
  struct Case {
    const char* what;
    int type, subtype;
  };
  const Case cases[] = {{"unknown type", unknownType, 2},
                        {"palette", 0, 4},
                        {"24 bits that hold 32", 0, 0},
                        {"grey of 32 bits", 0, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    b->type = c.type;
    b->subtype = c.subtype;
    EXPECT_EQ(write(path.c_str(), b), -1);
    EXPECT_EQ(errGetLastError(), 1005);
  }
  EXPECT_FALSE(qt::FileExists(path));
  b->type = 0;
  b->subtype = 2;
  std::string missing = dir / ("no-such-folder/" + name);
  EXPECT_EQ(write(missing.c_str(), b), -1);
  EXPECT_EQ(errGetLastError(), 9);
  txFree(&b);
  EXPECT_EQ(TrackedBlocks().size(), blocks);
}

// ImageMagick as an independent coder: `source` (a PPM) converted with
// `args` into `file`, and that file as ImageMagick reads it, in 8-bit samples
// of `raw` ("rgb", "rgba", "gray"). False when a command fails.
inline bool MagickConvert(const qt::TempDir& dir, const Bytes& source, const std::string& args, const std::string& file,
                          const std::string& raw, Bytes* written, Bytes* pixels) {
  const std::string convert = "/usr/bin/convert";
  if (!qt::WriteFile(dir / "src.ppm", std::string(source.begin(), source.end()))) return false;
  std::string make = convert + " " + dir / "src.ppm" + " " + args + dir / file;
  std::string read = convert + " " + dir / file + " -depth 8 " + raw + ":" + dir / "out.raw";
  if (std::system(make.c_str()) != 0 || std::system(read.c_str()) != 0) return false;
  *written = FileBytes(dir / file);
  *pixels = FileBytes(dir / "out.raw");
  return true;
}

inline bool HaveMagick() { return access("/usr/bin/convert", X_OK) == 0; }

// What a read gave, as text: its failure code, or its record and every byte
// of its blocks.
inline std::string Outcome(const txBitmap* b) {
  if (!b) return "null " + std::to_string(errPeekLastError());
  char head[160];
  std::snprintf(head, sizeof head, "type %d subtype %d %dx%d bits %d levels %d size %d comment %lld:", b->type,
                b->subtype, b->width, b->height, b->bits, b->levels, b->sizes[0],
                static_cast<long long>(b->comment ? SYS_MemSize(b->comment) : 0));
  std::string text = head;
  auto put = [&text](const uint8_t* bytes, int64_t count) {
    static const char kHex[] = "0123456789abcdef";
    for (int64_t k = 0; k < count; ++k) {
      text += kHex[bytes[k] >> 4];
      text += kHex[bytes[k] & 15];
    }
  };
  if (b->data[0]) put(b->data[0], b->sizes[0]);
  if (b->comment) put(b->comment, SYS_MemSize(b->comment));
  return text;
}

// Fills the free memory the next blocks are taken from with `fill`: blocks
// of `blockSize` (a reader's pixel block: caches of released blocks of that
// size hold filled ones afterwards) and a large one (the heap's free top,
// kept in the heap by the framework's allocator start, SYS_MemInit).
inline void FillFreeMemory(size_t blockSize, uint8_t fill) {
  std::vector<void*> blocks;
  for (int i = 0; i < 16; ++i) blocks.push_back(SYS_MemGetFilled(blockSize));
  blocks.push_back(SYS_MemGetFilled(size_t{8} << 20));
  for (void* p : blocks)
    if (p) std::memset(p, fill, static_cast<size_t>(SYS_MemSize(p)));
  for (auto at = blocks.rbegin(); at != blocks.rend(); ++at) SYS_MemFree(*at);
}

// A read whose result holds no byte it did not write gives the same result
// whatever the memory it was handed held before: the file is read twice,
// after the free memory was filled with 0x00 and with 0xFF.
inline void ExpectReadWritesEveryByte(txBitmap* (*read)(const uint8_t*, int64_t), const Bytes& file,
                                      size_t pixelBytes) {
  std::string outcomes[2];
  for (int i = 0; i < 2; ++i) {
    FillFreeMemory(pixelBytes, i ? 0xFF : 0x00);
    Exact e(file);
    txBitmap* b = read(e.data(), e.size());
    outcomes[i] = Outcome(b);
    if (b) txFree(&b);
  }
  EXPECT_EQ(outcomes[0], outcomes[1]);
}

// A fuzz seed: checked to read by the caller, written to
// $QUARN_WRITE_SEEDS/<corpus>/<name> when that is set.
inline void WriteSeed(const std::string& corpus, const std::string& name, const Bytes& bytes) {
  const char* out = std::getenv("QUARN_WRITE_SEEDS");
  if (!out) return;
  std::string folder = std::string(out) + "/" + corpus;
  mkdir(folder.c_str(), 0755);
  ASSERT_TRUE(qt::WriteFile(folder + "/" + name, std::string(bytes.begin(), bytes.end())));
}

}  // namespace tlfix
