// What the benchmarks share: a folder of the run's own, a whole file read
// with stdio (the least any reader must do), the median of a round's timings, and two sides measured
// in turns from one memory state, with the pages each call faults in; and
// the main of those that print times through Google Benchmark, which says
// their goal first.
#pragma once
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace bench {

// The folder for temporary files: TMPDIR, else /tmp.
inline std::string TempBase() {
  const char* chosen = std::getenv("TMPDIR");
  return chosen && *chosen ? chosen : "/tmp";
}

// A folder of the run's own under TempBase(), made by mkdtemp and removed
// with what it holds when the object goes, so that runs at the same time
// never write one another's files.
class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix) {
    std::string name = TempBase() + "/" + prefix + "-XXXXXX";
    if (mkdtemp(name.data())) path_ = name;
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  bool made() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The file's bytes, or none when it cannot be read whole.
inline std::vector<uint8_t> ReadWhole(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fseek(f, 0, SEEK_END);
    bytes.resize(static_cast<size_t>(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
    std::fclose(f);
  }
  return bytes;
}

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Pages the process has faulted in so far (minor faults: fresh memory).
inline long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// The memory state every measured call starts from: a block of `bytes`
// taken, touched and released, so the heap holds that much free memory with
// its pages in place. The framework's allocator start (SYS_MemInit) keeps
// released blocks below 64 MiB in the heap; a benchmark that calls it and
// settles with more than either side's peak gives both sides the same start,
// whichever of them ran before.
inline void Settle(size_t bytes) {
  auto* block = static_cast<uint8_t*>(std::malloc(bytes));
  if (!block) std::abort();
  std::memset(block, 0, bytes);
  asm volatile("" : : "r"(block) : "memory");
  std::free(block);
}

// The medians of one side's calls: milliseconds and pages faulted in.
struct Side {
  double ms;
  double faults;
};

// Runs the two sides in turns, one call each per round, each call after
// settle(); a busy moment of the machine then weighs on both alike, and
// which side goes first changes every round, so that neither always finds
// what the other left in the caches. One unmeasured call of each comes
// first.
template <class A, class B, class S>
std::pair<Side, Side> Interleaved(A&& a, B&& b, int rounds, S&& settle) {
  std::vector<double> msA, msB, faultsA, faultsB;
  auto once = [&](auto& run, std::vector<double>* ms, std::vector<double>* faults) {
    settle();
    const long before = MinorFaults();
    const auto start = std::chrono::steady_clock::now();
    run();
    const auto end = std::chrono::steady_clock::now();
    if (!ms) return;
    ms->push_back(std::chrono::duration<double, std::milli>(end - start).count());
    faults->push_back(static_cast<double>(MinorFaults() - before));
  };
  once(a, nullptr, nullptr);
  once(b, nullptr, nullptr);
  for (int i = 0; i < rounds; ++i) {
    if (i % 2 == 0) {
      once(a, &msA, &faultsA);
      once(b, &msB, &faultsB);
    } else {
      once(b, &msB, &faultsB);
      once(a, &msA, &faultsA);
    }
  }
  return {{Median(msA), Median(faultsA)}, {Median(msB), Median(faultsB)}};
}

// The main of a benchmark that prints times: its goal as the first line
// (the times alone say nothing of it), then Google Benchmark's report.
inline int RunTimedBenchmarks(const char* goal, int argc, char** argv) {
  std::printf("goal: %s\n", goal);
  std::fflush(stdout);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
