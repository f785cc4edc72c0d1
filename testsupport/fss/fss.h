// Test fixtures of the sound system: Ogg Vorbis tones made by libvorbisenc,
// damaged copies of them, packed archives holding them, and the tracked
// blocks a test may leave behind.
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "testsupport/base/blocks.h"
#include "testsupport/base/file-pack.h"
#include "testsupport/bass/ogg.h"
#include "testsupport/testsupport.h"

namespace fsstest {

using Bytes = std::vector<uint8_t>;

// An Ogg Vorbis image of a sine of `hz` with the given amplitude (0 to 1) on
// every channel, seconds x rate frames long (rounded).
inline Bytes ToneOgg(int channels, long rate, double seconds, double hz, float amplitude) {
  const long frames = std::lround(seconds * static_cast<double>(rate));
  return bass_test::EncodeOgg(channels, rate, frames, [=](long i, int) {
    const double v = std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / static_cast<double>(rate));
    return static_cast<float>(v) * amplitude;
  });
}

inline std::string AsText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

inline bool WriteBytes(const std::string& path, const Bytes& bytes) { return qt::WriteFile(path, AsText(bytes)); }

inline bool WriteTone(const std::string& path, int channels, long rate, double seconds, double hz,
                      float amplitude) {
  const Bytes ogg = ToneOgg(channels, rate, seconds, hz, amplitude);
  return !ogg.empty() && WriteBytes(path, ogg);
}

// A packed archive ("QRNP") holding the items, written to path; its entries
// are named as the file layer looks them up ("\" between folder names).
inline bool WriteArchive(const std::string& path, const std::vector<packtest::Item>& items) {
  return qt::WriteFile(path, packtest::Archive(items));
}

// The pages of an Ogg image, and the image without one of them.
using bass_test::OggPage;
using bass_test::OggPages;
using bass_test::WithoutPage;

// The live tracked blocks, one "file:line -> n bytes" entry each.
using basetest::TrackedBlocks;

}  // namespace fsstest
