/*
 * Formats numbers for the mesh text export and reads or writes whole files by host path, reporting
 * each failure as an engine error code.
 */
#include "engine/scenetext.h"

#include <charconv>
#include <cstdio>

#include "engine/loader.h"
#include "framework/base/log.h"
#include "platform/kernel.h"

std::string SceneFormatNumber(float value) {
  constexpr int kDecimals = 4;
  char buffer[64];  // the largest float has 39 digits before the point
  // to_chars ignores the locale, so a comma locale still writes "1.0000", and a negative zero
  // keeps its sign, giving "-0.0000".
  auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, kDecimals);
  return std::string(buffer, r.ptr);
}

int SceneReadFile(std::string_view fileName, std::vector<uint8_t>& bytes) {
  bytes.clear();
  FILE* f = std::fopen(plat::HostPath(fileName).c_str(), "rb");
  if (!f) return ERR_CANTOPEN;
  uint8_t buffer[65536];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
  // fread returning 0 means either end of file or an error; ferror tells them apart, for example a
  // folder that opens but cannot be read.
  const bool read = !std::ferror(f);
  std::fclose(f);
  return read ? ERR_NONE : ERR_READ;
}

int SceneWriteTextFile(std::string_view fileName, std::string_view text) {
  FILE* f = std::fopen(plat::HostPath(fileName).c_str(), "wb");
  if (!f) return ERR_CANTCREATE;
  bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // Buffered bytes may fail only when flushed at close, as on /dev/full, so fclose's result counts
  // too.
  bool closed = std::fclose(f) == 0;
  return written && closed ? ERR_NONE : ERR_CANTCREATE;
}
