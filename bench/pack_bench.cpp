// Reading the demo archive through the file layer against the least any
// reader must do: read the stored bytes of each entry with stdio and unpack
// them with zlib. The file layer should cost at most 1.3 times that over
// every entry, and at most 1.5 times for one small entry. It prints only
// figures measured side by side: medians of rounds in which the two sides run
// in turns, each call from the same memory state (bench::Settle, with the
// allocator started as the framework starts it), the pages each call faults
// in beside its time.
//
// The archive is the demo data's (built by mkdemo); QUARN_ARCHIVE names
// another one.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/base/bytes.h"
#include "framework/base/file-pack.h"
#include "framework/base/file.h"
#include "framework/base/mem.h"
#include "framework/base/z.h"
#include "bench/benchutil.h"

namespace {

constexpr int kRounds = 31;  // at least 9
// One call of the small entry loads it this often, so that a call lasts
// long enough for the clock.
constexpr int kSmallLoadsPerCall = 1000;
constexpr double kEveryEntryGoal = 1.30;
constexpr double kSmallEntryGoal = 1.50;
// More than either side takes at once (an entry's stored bytes, its image
// and the caller's copy), and below the 64 MiB up to which the framework's
// heap keeps released blocks.
constexpr size_t kSettleBytes = size_t{48} << 20;

struct Entry {
  std::string name;
  uint32_t offset;
  uint32_t stored;
  uint32_t real;
  bool compressed;
};

std::string archivePath;
std::vector<Entry> entries;
const Entry* smallEntry = nullptr;

const char* ArchivePath() {
  const char* chosen = std::getenv("QUARN_ARCHIVE");
  return chosen && *chosen ? chosen : QUARN_DEMO_ARCHIVE;
}

// Mounts the archive from an empty folder of our own, so that no loose file
// answers for an entry, and lists its entries.
bool Prepare() {
  archivePath = ArchivePath();
  std::string folder = bench::TempBase() + "/pack-bench-XXXXXX";
  if (!mkdtemp(folder.data()) || chdir(folder.c_str()) != 0) return false;
  rmdir(folder.c_str());  // stays the current folder, empty, and leaves nothing behind
  if (SYS_FilePackOpen(archivePath.c_str()) != 0) return false;
  SYS_Pack_p pack = SYS_PackNewest();
  for (uint32_t i = 0; pack && i < pack->count; ++i) {
    const SYS_PackEntry_t& e = pack->entries[i];
    const int64_t real = SYS_FileSize(e.name);
    entries.push_back({e.name, e.dataOffset, e.storedSize, static_cast<uint32_t>(real),
                       (e.flags & SYS_PACK_COMPRESSED) != 0});
  }
  // The smallest compressed entry: the open's own cost weighs most there.
  for (const Entry& e : entries)
    if (e.compressed && (!smallEntry || e.real < smallEntry->real)) smallEntry = &e;
  return !entries.empty() && smallEntry;
}

// As the disk loads a file: open, size, one read into a buffer of its own.
void LoadThroughFileLayer(const Entry& e) {
  SYS_File_p f = SYS_FileOpen(e.name.c_str(), 0);
  const int64_t size = SYS_FileSize(e.name.c_str());
  auto* buffer = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size) + 1));
  benchmark::DoNotOptimize(SYS_FileRead(f, buffer, size));
  SYS_FileClose(f);
  std::free(buffer);
}

// The bare work: the stored bytes with fread, unpacked with zlib.
void LoadBare(FILE* archive, const Entry& e) {
  auto* stored = static_cast<uint8_t*>(std::malloc(e.stored + 1));
  std::fseek(archive, e.offset, SEEK_SET);
  benchmark::DoNotOptimize(std::fread(stored, 1, e.stored, archive));
  if (e.compressed) {
    auto* out = static_cast<uint8_t*>(std::malloc(e.real + 1));
    uLongf length = e.real;
    uncompress(out, &length, stored + SYS_ZBLOCK_HEADER, e.stored - SYS_ZBLOCK_HEADER);
    benchmark::DoNotOptimize(out);
    std::free(out);
  }
  std::free(stored);
}

void EveryEntryThroughFileLayer() {
  for (const Entry& e : entries) LoadThroughFileLayer(e);
}

void EveryEntryBare(FILE* archive) {
  for (const Entry& e : entries) LoadBare(archive, e);
}

// One call of the small entry: kSmallLoadsPerCall loads.
void SmallEntryThroughFileLayer() {
  for (int i = 0; i < kSmallLoadsPerCall; ++i) LoadThroughFileLayer(*smallEntry);
}

void SmallEntryBare(FILE* archive) {
  for (int i = 0; i < kSmallLoadsPerCall; ++i) LoadBare(archive, *smallEntry);
}

// The two sides in turns, each call from the same memory state; prints the
// medians and returns their ratio.
template <class Layer, class Bare>
double Ratio(const std::string& what, Layer layer, Bare bare) {
  auto [ours, theirs] = bench::Interleaved(layer, bare, kRounds, [] { bench::Settle(kSettleBytes); });
  std::printf("%s: file layer %.3f ms %.0f faults, fread + uncompress %.3f ms %.0f faults\n", what.c_str(), ours.ms,
              ours.faults, theirs.ms, theirs.faults);
  return ours.ms / theirs.ms;
}

}  // namespace

int main() {
  SYS_MemInit();  // the heap as the framework's start tunes it
  if (!Prepare()) {
    std::fprintf(stderr, "pack_bench: cannot mount %s\n", archivePath.c_str());
    return 1;
  }
  FILE* archive = std::fopen(archivePath.c_str(), "rb");
  if (!archive) return 1;
  std::printf("%s: %zu entries; smallest compressed entry %s (%u bytes, %u stored)\n", archivePath.c_str(),
              entries.size(), smallEntry->name.c_str(), smallEntry->real, smallEntry->stored);
  std::printf("the median of %d rounds each, file layer and fread + uncompress in turns from one memory state\n",
              kRounds);
  const double every = Ratio("every entry", EveryEntryThroughFileLayer, [archive] { EveryEntryBare(archive); });
  const double small = Ratio("small entry, " + std::to_string(kSmallLoadsPerCall) + " loads a call",
                             SmallEntryThroughFileLayer, [archive] { SmallEntryBare(archive); });
  std::printf("every entry: file layer / (fread + uncompress) = %.2f (goal: at most %.2f)\n", every,
              kEveryEntryGoal);
  std::printf("small entry: file layer / (fread + uncompress) = %.2f (goal: at most %.2f)\n", small,
              kSmallEntryGoal);
  std::fclose(archive);
  return 0;
}
