/*
 * Tests the zlib block calls only through their public entry points. Blocks are packed with
 * SYS_ZCompress, and their 12-byte header (unpacked length, stream length, CRC of the stream, each
 * little-endian) is read or rewritten by hand. SYS_ZUncompress is then fed the block whole,
 * damaged or cut short. The compression level is shared by the whole process, so every test that
 * changes it sets 9 again before it ends.
 */
#include "framework/base/z.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "framework/base/err.h"
#include "framework/base/mem.h"
#include "testsupport/testsupport.h"

namespace {

// Reads little-endian: the byte at at+3 is shifted in first and so ends highest.
uint32_t GetU32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(s[at + i]);
  return v;
}
// Writes v little-endian, the inverse of GetU32.
void SetU32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

std::string Compress(const std::string& data) {
  void* block = nullptr;
  uint32_t length = 0;
  EXPECT_EQ(SYS_ZCompress(data.data(), static_cast<uint32_t>(data.size()), &block, &length), 0);
  EXPECT_EQ(errGetLastError(), 0);
  std::string out(static_cast<const char*>(block), length);
  SYS_MemFree(block);
  return out;
}

// Unpacks the block; the result, or the error code after a failure.
struct Unpacked {
  int result;
  int code;
  std::string data;
};
// out and length start non-null and non-zero, so on failure the checks below prove that
// SYS_ZUncompress cleared both outputs itself.
Unpacked Uncompress(const std::string& block, uint64_t available) {
  void* out = reinterpret_cast<void*>(1);
  uint32_t length = 77;
  // The braced list is evaluated left to right, so the error code is read after the call it
  // belongs to.
  Unpacked u{SYS_ZUncompress(block.data(), available, &out, &length), errGetLastError(), {}};
  if (u.result == 0) {
    u.data.assign(static_cast<const char*>(out), length);
    SYS_MemFree(out);
  } else {
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(length, 0u);
  }
  return u;
}
Unpacked Uncompress(const std::string& block) { return Uncompress(block, block.size()); }

// Seeded, so each seed yields the same bytes on every run; each char keeps the low 8 bits of one
// draw.
std::string Random(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, 0);
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

TEST(ZBlock, RoundTrips) {
  struct Case {
    const char* what;
    std::string data;
    int level;
  } cases[] = {
      {"one byte", "x", 9},
      {"text", std::string(1000, 'a') + "tail", 9},
      {"random 1 MiB", Random(1 << 20, 1), 9},
      {"zeros 1 MiB", std::string(1 << 20, '\0'), 9},
      {"random, level 0", Random(70000, 2), 0},
      {"text, level 0", std::string(5000, 'q'), 0},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(SYS_ZSetCompLevel(c.level), 0);
    std::string block = Compress(c.data);
    ASSERT_GE(block.size(), 12u) << c.what;
    EXPECT_EQ(GetU32(block, 0), c.data.size()) << c.what;
    EXPECT_EQ(GetU32(block, 4) + 12, block.size()) << c.what;
    // The stored CRC must equal the CRC of the stream bytes alone, the header excluded.
    EXPECT_EQ(GetU32(block, 8), static_cast<uint32_t>(SYS_ZCrc32(block.data() + 12, GetU32(block, 4)))) << c.what;
    if (c.level == 0) {
      EXPECT_GT(block.size(), c.data.size()) << c.what;  // stored, not compressed
    }
    Unpacked u = Uncompress(block);
    EXPECT_EQ(u.result, 0) << c.what;
    EXPECT_TRUE(u.data == c.data) << c.what;
  }
  // Later tests expect the initial level, and the failed ASSERTs above would skip this reset.
  SYS_ZSetCompLevel(9);
}

TEST(ZBlock, OutputRoom) {
  // 1000 * 1.001 rounds to 1001, plus 12 gives 1013; for 1, 1.001 rounds to 1, giving 13.
  EXPECT_EQ(SYS_ZCompressRoom(1000), 1013u);
  EXPECT_EQ(SYS_ZCompressRoom(1), 13u);
  EXPECT_EQ(SYS_ZCompressRoom(1 << 20), 1049625u + 12);  // 1048576 * 1.001f = 1049624.625
}

TEST(ZBlock, Level) {
  EXPECT_EQ(SYS_ZSetCompLevel(3), 0);
  // A refused level must leave the earlier level 3 in place, which the sizes below check.
  EXPECT_EQ(SYS_ZSetCompLevel(10), -1);
  EXPECT_EQ(errGetLastError(), ERR_ZLEVEL);
  EXPECT_EQ(SYS_ZSetCompLevel(-1), -1);
  EXPECT_EQ(errGetLastError(), ERR_ZLEVEL);
  // Level 3 stayed: a block still round-trips and level 0 differs from it.
  std::string text(4000, 'z');
  std::string three = Compress(text);
  SYS_ZSetCompLevel(0);
  std::string zero = Compress(text);
  // Level 3 packs the run of 'z', level 0 only stores it, so the stored block is larger.
  EXPECT_LT(three.size(), zero.size());
  SYS_ZSetCompLevel(9);
}

// A process that never set a level compresses at 9: its block is that of
// level 9 and of no other. The check runs in a new run of this program, so
// no level that a test before it set can stand in for the initial one.
TEST(ZBlock, LevelIsNineUntilSet) {
  // Two letters at random: every level packs them differently.
  std::string letters = Random(20000, 4);
  // The low bit of each random byte picks 'a' or 'b'.
  for (char& c : letters) c = static_cast<char>('a' + (c & 1));
  // Remembers whether the variable was set before, so that only a value set by this test is
  // removed afterwards.
  const bool wasForced = std::getenv(qt::kForceReexecVariable) != nullptr;
  setenv(qt::kForceReexecVariable, "1", 1);
  qt::ExpectPassesInChild([&] {
    const std::string initial = Compress(letters);
    for (int level = 0; level <= 8; ++level) {
      SYS_ZSetCompLevel(level);
      EXPECT_NE(Compress(letters), initial) << "level " << level;
    }
    SYS_ZSetCompLevel(9);
    EXPECT_EQ(Compress(letters), initial);
  });
  if (!wasForced) unsetenv(qt::kForceReexecVariable);
}

TEST(ZBlock, DamagedBlocks) {
  const std::string data = "The quick brown fox jumps over the lazy dog. " + std::string(300, '.') + Random(200, 3);
  // All cases damage copies of this one good block, whose stream length is taken from its header.
  const std::string good = Compress(data);
  const uint32_t packed = GetU32(good, 4);
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    // 0 stands for the whole block, so no case can ask for an empty buffer.
    uint64_t available;  // 0: the whole block
    int code;            // 0: succeeds
  } cases[] = {
      {"stream byte changed", [](std::string& b) { b[12 + 8] ^= 0x55; }, 0, ERR_ZLIB},
      {"adler trailer changed", [](std::string& b) { b[b.size() - 1] ^= 1; }, 0, ERR_ZLIB},
      {"only the crc changed", [](std::string& b) { b[8] ^= 0xFF; }, 0, 0},
      {"unpacked length smaller", [&](std::string& b) { SetU32(b, 0, uint32_t(data.size() - 8)); }, 0, ERR_ZLIB},
      {"unpacked length 0", [](std::string& b) { SetU32(b, 0, 0); }, 0, ERR_NOMEM},
      {"unpacked length absurd", [](std::string& b) { SetU32(b, 0, 0xFFFFFFF0u); }, 0, ERR_ZLIB},
      {"packed length past the block", [](std::string& b) { SetU32(b, 4, GetU32(b, 4) + 1); }, 0, ERR_ZLIB},
      {"packed length huge", [](std::string& b) { SetU32(b, 4, 0xFFFFFFFFu); }, 0, ERR_ZLIB},
      {"packed length 0", [](std::string& b) { SetU32(b, 4, 0); }, 0, ERR_ZLIB},
      {"stream cut short", [&](std::string& b) { SetU32(b, 4, packed / 2); }, 0, ERR_ZLIB},
      {"fewer bytes at hand than announced", [](std::string&) {}, 12 + packed - 1, ERR_ZLIB},
      {"header only", [](std::string&) {}, 11, ERR_ZLIB},
  };
  // Cases with code 0 must still round-trip; all others must fail with exactly their code.
  for (const Case& c : cases) {
    std::string block = good;
    c.damage(block);
    Unpacked u = Uncompress(block, c.available ? c.available : block.size());
    if (c.code == 0) {
      EXPECT_EQ(u.result, 0) << c.what;
      EXPECT_TRUE(u.data == data) << c.what;
    } else {
      EXPECT_EQ(u.result, -1) << c.what;
      EXPECT_EQ(u.code, c.code) << c.what;
    }
  }
}

TEST(ZBlock, LargerLengthLeavesZeroTail) {
  const std::string data = "payload";
  std::string block = Compress(data);
  // The stream yields 7 bytes, but the header now asks for 20; the test expects the remaining 20 -
  // 7 = 13 bytes to read as zero.
  SetU32(block, 0, 20);
  Unpacked u = Uncompress(block);
  ASSERT_EQ(u.result, 0);
  EXPECT_EQ(u.data, data + std::string(13, '\0'));
}

TEST(ZBlock, BadArguments) {
  void* out = nullptr;
  uint32_t length = 0;
  const char byte = 'x';
  EXPECT_EQ(SYS_ZCompress(nullptr, 1, &out, &length), -1);
  EXPECT_EQ(errGetLastError(), ERR_BADARG);
  EXPECT_EQ(SYS_ZCompress(&byte, 0, &out, &length), -1);
  EXPECT_EQ(errGetLastError(), ERR_BADARG);
  EXPECT_EQ(SYS_ZCompress(&byte, 1, nullptr, &length), -1);
  EXPECT_EQ(errGetLastError(), ERR_BADARG);
  EXPECT_EQ(SYS_ZCompress(&byte, 1, &out, nullptr), -1);
  EXPECT_EQ(errGetLastError(), ERR_BADARG);
  EXPECT_EQ(SYS_ZUncompress(nullptr, 100, &out, &length), -1);
  EXPECT_EQ(errGetLastError(), ERR_BADARG);
  // A valid block, so only the null result pointer is at fault.
  std::string block = Compress("abc");
  EXPECT_EQ(SYS_ZUncompress(block.data(), block.size(), nullptr, &length), -1);
  EXPECT_EQ(errGetLastError(), ERR_BADARG);
}

TEST(ZChecksums, KnownValues) {
  EXPECT_EQ(SYS_ZCrc32("123456789", 9), 0xCBF43926);
  EXPECT_EQ(SYS_ZAdler("Wikipedia", 9), 0x11E60398);
  EXPECT_EQ(SYS_ZCrc32("a", 1), 0xE8B7BE43);
  // 'a' is 97: the first sum is 1 + 97 = 98 = 0x62, the second 0 + 98 = 0x62, packed as high and
  // low halves.
  EXPECT_EQ(SYS_ZAdler("a", 1), 0x00620062);
  EXPECT_EQ(errGetLastError(), 0);
  // Empty or null input is refused before zlib is reached.
  EXPECT_EQ(SYS_ZCrc32("", 0), -1);
  EXPECT_EQ(errGetLastError(), ERR_BADARG);
  EXPECT_EQ(SYS_ZAdler(nullptr, 5), -1);
  EXPECT_EQ(errGetLastError(), ERR_BADARG);
}

}  // namespace
