// The allocator's list of live tracked blocks, as tests read it: each
// block's entry, and the names (a module's or a tag) that the blocks made
// since an earlier list carry.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "framework/base/mem.h"
#include "testsupport/testsupport.h"

namespace basetest {

// The tracked blocks alive now, one "name:line -> n bytes" entry each.
inline std::vector<std::string> TrackedBlocks() {
  // A file, not a TempDir: that would take a slot among the test's folders.
  std::string path = qt::TempBase() + "/tlblocksXXXXXX";
  int fd = mkstemp(path.data());
  if (fd < 0) return {"mkstemp failed"};
  close(fd);
  SYS_MemInfo(path.c_str());
  std::vector<std::string> blocks;
  if (FILE* f = std::fopen(path.c_str(), "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, f))
      if (std::strstr(line, " bytes\n") && std::strncmp(line, "Total:", 6) != 0) blocks.push_back(line);
    std::fclose(f);
  }
  std::remove(path.c_str());
  return blocks;
}

// The names of the blocks alive now that `before` did not list; a tag may
// hold a colon of its own ("pngRead: row"), the last one ends it.
inline std::multiset<std::string> NamesOfBlocksSince(const std::vector<std::string>& before) {
  auto nameOf = [](const std::string& block) { return block.substr(0, block.rfind(':')); };
  std::multiset<std::string> names;
  for (const std::string& block : TrackedBlocks()) names.insert(nameOf(block));
  for (const std::string& block : before)
    if (auto it = names.find(nameOf(block)); it != names.end()) names.erase(it);
  return names;
}

}  // namespace basetest
