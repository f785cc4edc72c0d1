// Test helpers shared by the PNG and JPEG filter tests: the writers'
// common refusals, ImageMagick as an independent decoder, the memory a read
// takes at once, and the writing of fuzz seeds.
#pragma once
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "framework/base/log.h"
#include "framework/base/mem.h"
#include "framework/tl/TL.h"
#include "platform/sanitizer.h"
#include "testsupport/tl/fixtures.h"
#include "testsupport/tl/memfiles.h"
#include "testsupport/testsupport.h"

#if QUARN_ASAN
// The sanitizer's allocator calls these on every block it hands out and
// takes back (its public interface; not every compiler ships its header).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                          void (*free_hook)(const volatile void*));
#endif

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

#if QUARN_ASAN
// The fill of every block the sanitizer's allocator hands out, or -1.
inline std::atomic<int> newBlockFill{-1};
// The largest block filled: one beyond the allocator's size classes (128
// KiB) comes from a fresh mapping, which calloc does not clear again after
// the hook, so filling it would break calloc. Far above the pixel blocks of
// the tests' small images.
inline constexpr size_t kLargestFilledBlock = size_t{64} << 10;
inline void FillNewBlock(const volatile void* block, size_t size) {
  const int fill = newBlockFill.load(std::memory_order_relaxed);
  if (fill >= 0 && size <= kLargestFilledBlock) std::memset(const_cast<void*>(block), fill, size);
}
inline void IgnoreReleasedBlock(const volatile void*) {}
#else
// Fills released blocks of `blockSize` (a reader's pixel block) with
// `fill`: the allocator keeps a few blocks of each size in a cache that
// hands them out again as they were released.
inline void FillCachedBlocks(size_t blockSize, uint8_t fill) {
  constexpr int kMoreThanTheCacheHolds = 16;
  std::vector<void*> blocks;
  for (int i = 0; i < kMoreThanTheCacheHolds; ++i) blocks.push_back(SYS_MemGetFilled(blockSize));
  for (void* p : blocks)
    if (p) std::memset(p, fill, static_cast<size_t>(SYS_MemSize(p)));
  for (auto at = blocks.rbegin(); at != blocks.rend(); ++at) SYS_MemFree(*at);
}
#endif

// While it lives, every block a read takes holds `fill` (not 0xFF) before
// the read writes it. The sanitizer build's allocator keeps released blocks
// out of use for a while and fills new ones with a byte of its own, so no
// block that a test fills and releases reaches the read: there a hook of the
// allocator fills each new block. Elsewhere the allocator fills them itself
// (M_PERTURB, which hands out the complement of its byte and is off at 0),
// except those that its cache of released blocks hands out as they were:
// blocks of the pixel block's size are filled there beforehand.
class BlocksHandedOutHold {
 public:
  BlocksHandedOutHold(size_t blockSize, uint8_t fill) {
#if QUARN_ASAN
    static const bool hooked = __sanitizer_install_malloc_and_free_hooks(FillNewBlock, IgnoreReleasedBlock) != 0;
    EXPECT_TRUE(hooked) << "no allocator hook: the blocks keep what they held";
    // With room for the framework's record around the block.
    EXPECT_LE(blockSize, kLargestFilledBlock / 2) << "the pixel block would not be filled";
    newBlockFill = fill;
#else
    FillCachedBlocks(blockSize, fill);
    mallopt(M_PERTURB, fill ^ 0xFF);
#endif
  }
  ~BlocksHandedOutHold() {
#if QUARN_ASAN
    newBlockFill = -1;
#else
    mallopt(M_PERTURB, 0);
#endif
  }
  BlocksHandedOutHold(const BlocksHandedOutHold&) = delete;
  BlocksHandedOutHold& operator=(const BlocksHandedOutHold&) = delete;
};

// A read whose result holds no byte it did not write gives the same result
// whatever the memory it was handed held before: the file is read twice,
// with every block the read takes holding 0x00 and 0xFE before.
inline void ExpectReadWritesEveryByte(txBitmap* (*read)(const uint8_t*, int64_t), const Bytes& file,
                                      size_t pixelBytes) {
  constexpr uint8_t kFills[2] = {0x00, 0xFE};
  std::string outcomes[2];
  for (int i = 0; i < 2; ++i) {
    Exact e(file);
    txBitmap* b = nullptr;
    {
      BlocksHandedOutHold hold(pixelBytes, kFills[i]);
      b = read(e.data(), e.size());
    }
    outcomes[i] = Outcome(b);
    if (b) txFree(&b);
  }
  EXPECT_EQ(outcomes[0], outcomes[1]);
}

#if QUARN_ASAN
// The largest block the sanitizer's allocator handed out since it was last
// cleared.
inline std::atomic<size_t> largestBlock{0};
inline void NoteBlock(const volatile void*, size_t size) {
  size_t seen = largestBlock.load();
  while (size > seen && !largestBlock.compare_exchange_weak(seen, size)) {
  }
}
inline void IgnoreFreedBlock(const volatile void*) {}
#endif

// How much memory `read` takes at once: at least its largest block. Under
// the sanitizer its allocator's hook sees every block; elsewhere the
// allocator fills every new block (M_PERTURB), so a block becomes resident
// and the peak resident size grows by at least its size. For a child
// process, where nothing else allocates meanwhile.
inline size_t MemoryTakenAtOnce(const std::function<void()>& read) {
#if QUARN_ASAN
  static const bool hooked = __sanitizer_install_malloc_and_free_hooks(NoteBlock, IgnoreFreedBlock) != 0;
  EXPECT_TRUE(hooked);
  largestBlock = 0;
  read();
  return largestBlock;
#else
  constexpr size_t kRusageUnit = 1024;
  mallopt(M_PERTURB, 0xA5);
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  read();
  getrusage(RUSAGE_SELF, &after);
  mallopt(M_PERTURB, 0);
  return size_t(after.ru_maxrss - before.ru_maxrss) * kRusageUnit;
#endif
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
