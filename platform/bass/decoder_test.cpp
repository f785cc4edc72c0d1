#include "platform/bass/decoder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/bass/ogg.h"
#include "testsupport/testsupport.h"

namespace {

TEST(Decoder, DecodesAWholeImageFromMemory) {
  const auto image = bass_test::StereoTone(0.5, 440.0, 0.5f, 0.25f);
  ASSERT_GT(image.size(), 100u);
  auto dec = bass::Decoder::Open(image);
  ASSERT_TRUE(dec);
  EXPECT_EQ(dec->Channels(), 2);
  EXPECT_EQ(dec->Rate(), 44100u);
  EXPECT_EQ(dec->TotalFrames(), 22050u);
  std::vector<int16_t> pcm(4000 * 2);
  size_t total = 0;
  int peakLeft = 0, peakRight = 0;
  while (size_t n = dec->Read(pcm)) {
    total += n;
    for (size_t i = 0; i < n; ++i) {
      peakLeft = std::max(peakLeft, std::abs(int{pcm[2 * i]}));
      peakRight = std::max(peakRight, std::abs(int{pcm[2 * i + 1]}));
    }
  }
  EXPECT_EQ(total, 22050u);
  EXPECT_NEAR(peakLeft, 16384, 1500);
  EXPECT_NEAR(peakRight, 8192, 1500);
  // Seeking back gives the same frames again.
  ASSERT_TRUE(dec->Seek(22000));
  EXPECT_EQ(dec->Read(pcm), 50u);
}

TEST(Decoder, MonoAndOtherRates) {
  const auto image = bass_test::EncodeOgg(1, 22050, 11025, [](long i, int) { return (i % 50) / 100.0f; });
  auto dec = bass::Decoder::Open(image);
  ASSERT_TRUE(dec);
  EXPECT_EQ(dec->Channels(), 1);
  EXPECT_EQ(dec->Rate(), 22050u);
  EXPECT_EQ(dec->TotalFrames(), 11025u);
}

TEST(Decoder, BrokenImagesFailOrEndCleanly) {
  const auto good = bass_test::StereoTone(0.3, 440.0, 0.5f, 0.5f);
  EXPECT_FALSE(bass::Decoder::Open({}));
  std::vector<uint8_t> noise(5000);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 7919u >> 3);
  EXPECT_FALSE(bass::Decoder::Open(noise));
  // Cut in the headers, or in the audio: either no decoder, or one that
  // ends without reading past the bytes it was given.
  for (size_t cut : {20ul, 200ul, 3000ul, good.size() / 2, good.size() - 1}) {
    std::vector<uint8_t> part(good.begin(), good.begin() + static_cast<long>(cut));
    auto dec = bass::Decoder::Open(part);
    if (!dec) continue;
    std::vector<int16_t> pcm(2048 * 2);
    size_t total = 0;
    while (size_t n = dec->Read(pcm)) total += n;
    EXPECT_LE(total, 44100u * 3 / 10) << cut;
  }
  // Damaged audio pages: decoding goes on or stops, within bounds.
  std::vector<uint8_t> damaged = good;
  for (size_t i = good.size() / 3; i < good.size(); i += 97) damaged[i] ^= 0x5a;
  if (auto dec = bass::Decoder::Open(damaged)) {
    std::vector<int16_t> pcm(2048 * 2);
    while (dec->Read(pcm) != 0) {
    }
  }
}

// Every frame the decoder gives of an image, read `frames` at a time.
std::vector<int16_t> DecodeAll(bass::Decoder& dec, size_t frames) {
  std::vector<int16_t> all, pcm(frames * static_cast<size_t>(dec.Channels()));
  while (size_t n = dec.Read(pcm)) all.insert(all.end(), pcm.begin(), pcm.begin() + static_cast<long>(n * static_cast<size_t>(dec.Channels())));
  return all;
}

// An image read by vorbisfile as a stdio file, which seeks as files do.
class FileStream {
 public:
  explicit FileStream(std::vector<uint8_t> image) : image_(std::move(image)) {
    FILE* file = fmemopen(image_.data(), image_.size(), "rb");
    open_ = file && ov_open(file, &vf_, nullptr, 0) == 0;
    if (file && !open_) fclose(file);
  }
  ~FileStream() {
    if (open_) ov_clear(&vf_);  // closes the file
  }
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;
  bool open() const { return open_; }
  OggVorbis_File& vf() { return vf_; }

  // Up to `frames` frames of the first channel from the current position.
  std::vector<float> FirstChannel(size_t frames) {
    std::vector<float> out;
    float** pcm = nullptr;
    int link = 0;
    for (long n; out.size() < frames && (n = ov_read_float(&vf_, &pcm, 4096, &link)) > 0;)
      out.insert(out.end(), pcm[0], pcm[0] + std::min<size_t>(static_cast<size_t>(n), frames - out.size()));
    return out;
  }

 private:
  std::vector<uint8_t> image_;
  OggVorbis_File vf_{};
  bool open_ = false;
};

// The first channel of an image as vorbisfile decodes it, in floats.
std::vector<float> FirstChannelAsFloats(std::vector<uint8_t> image) {
  FileStream stream(std::move(image));
  return stream.open() ? stream.FirstChannel(SIZE_MAX) : std::vector<float>{};
}

// A sample as the decoder gives it.
int Sample16(float v) { return v >= 1.0f ? 32767 : (v <= -1.0f ? -32767 : static_cast<int>(std::lrint(v * 32767.0f))); }

// A clipped sine decodes with peaks beyond full scale; they become the
// largest sample of their sign (wrapped to 16 bits a peak would flip its
// sign: a loud crack in the music, and a plainly wrong spectrum).
TEST(Decoder, PeaksBeyondFullScaleAreClamped) {
  const auto image = bass_test::EncodeOgg(1, 44100, 22050, [](long i, int) {
    return std::clamp(1.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 100.0 * static_cast<double>(i) / 44100.0)), -1.0f, 1.0f);
  });
  const std::vector<float> floats = FirstChannelAsFloats(image);
  ASSERT_GT(std::count_if(floats.begin(), floats.end(), [](float v) { return v > 1.0f; }), 0);
  ASSERT_GT(std::count_if(floats.begin(), floats.end(), [](float v) { return v < -1.0f; }), 0);
  auto dec = bass::Decoder::Open(image);
  ASSERT_TRUE(dec);
  const std::vector<int16_t> pcm = DecodeAll(*dec, 2048);
  ASSERT_EQ(pcm.size(), floats.size());
  for (size_t i = 0; i < pcm.size(); ++i) {
    ASSERT_EQ(pcm[i], Sample16(floats[i])) << "frame " << i << ": " << floats[i];
  }
}

// vorbisfile learns a stream's length by seeking to the end of the image:
// the memory image must allow that seek as a file does, or the length and
// every seek are taken from the part read so far. Memory and file agree on
// the length, and a seek to any frame gives the same frames in both.
TEST(Decoder, LengthAndSeeksAsFromAFile) {
  constexpr long kFrames = 2 * 44100;
  std::mt19937 random(5);
  std::uniform_real_distribution<float> noise(-0.3f, 0.3f);
  // Noise takes many pages, far more than the headers' first reads take in.
  const auto image = bass_test::EncodeOgg(2, 44100, kFrames, [&](long, int) { return noise(random); });
  FileStream file(image);
  ASSERT_TRUE(file.open());
  auto dec = bass::Decoder::Open(image);
  ASSERT_TRUE(dec);
  EXPECT_EQ(ov_pcm_total(&file.vf(), -1), kFrames);
  EXPECT_EQ(dec->TotalFrames(), static_cast<uint64_t>(kFrames));
  for (long frame : {kFrames / 2, 0L, 1000L, kFrames - 1, kFrames}) {
    SCOPED_TRACE(frame);
    ASSERT_TRUE(dec->Seek(static_cast<uint64_t>(frame)));
    ASSERT_EQ(ov_pcm_seek(&file.vf(), frame), 0);
    const std::vector<float> expected = file.FirstChannel(64);
    std::vector<int16_t> pcm(64 * 2);
    ASSERT_EQ(dec->Read(pcm), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(pcm[2 * i], Sample16(expected[i])) << i;
  }
  EXPECT_FALSE(dec->Seek(static_cast<uint64_t>(kFrames) + 1));
}

// One damaged page costs its own frames, not the rest of the piece:
// whatever the size of the reads, decoding goes on after the gap (taken
// for the end, it would lose the rest of the music).
TEST(Decoder, ADamagedPageLosesOnlyItsOwnFrames) {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> noise(-0.3f, 0.3f);
  const auto good = bass_test::EncodeOgg(2, 44100, 4 * 44100, [&](long, int) { return noise(random); });
  const std::vector<bass_test::OggPage> pages = bass_test::OggPages(good);
  ASSERT_GT(pages.size(), 10u);
  const bass_test::OggPage& middle = pages[pages.size() / 2];
  std::vector<uint8_t> damaged = good;
  damaged[middle.offset + middle.length / 2] ^= 0x5a;  // its checksum no longer holds
  for (size_t frames : {size_t{1}, size_t{2048}}) {
    SCOPED_TRACE(frames);
    auto dec = bass::Decoder::Open(damaged);
    ASSERT_TRUE(dec);
    const size_t total = DecodeAll(*dec, frames).size() / 2;
    EXPECT_LT(total, 4u * 44100);
    EXPECT_GT(total, 4u * 44100 - 44100 / 4);  // a page of noise is well under a quarter second
  }
}

// Of three and five to eight channels Vorbis puts the centre second and
// the right third; of four the right is second. Left and right are kept.
TEST(Decoder, LeftAndRightOfMoreThanTwoChannels) {
  struct Case {
    int channels;
    int right;
  } cases[] = {{3, 2}, {4, 1}, {5, 2}, {6, 2}, {7, 2}, {8, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channels);
    // A tone on the left and, at another strength, on the right; silence
    // everywhere else.
    const auto image = bass_test::EncodeOgg(c.channels, 44100, 11025, [&](long i, int channel) {
      const float v = static_cast<float>(std::sin(2.0 * std::numbers::pi * 440.0 * static_cast<double>(i) / 44100.0));
      return channel == 0 ? 0.5f * v : (channel == c.right ? 0.25f * v : 0.0f);
    });
    auto dec = bass::Decoder::Open(image);
    ASSERT_TRUE(dec);
    ASSERT_EQ(dec->Channels(), 2);
    const std::vector<int16_t> pcm = DecodeAll(*dec, 2048);
    int peakLeft = 0, peakRight = 0;
    for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
      peakLeft = std::max(peakLeft, std::abs(int{pcm[i]}));
      peakRight = std::max(peakRight, std::abs(int{pcm[i + 1]}));
    }
    EXPECT_NEAR(peakLeft, 16384, 1500);
    EXPECT_NEAR(peakRight, 8192, 1500);
  }
}

// Seeds for the decoder's fuzz target: stereo, mono at another rate, and a
// very short stream. With QUARN_WRITE_SEEDS naming the fuzz corpus folder
// they are (re)written into its "ogg" folder.
TEST(Decoder, FuzzSeedsDecode) {
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds = {
      {"stereo.ogg", bass_test::StereoTone(0.2, 1000.0, 0.5f, 0.1f)},
      {"mono22k.ogg", bass_test::EncodeOgg(1, 22050, 3000, [](long i, int) { return (i % 40) / 80.0f; })},
      {"tiny.ogg", bass_test::StereoTone(0.001, 440.0, 0.5f, 0.5f)},
  };
  const char* out = std::getenv("QUARN_WRITE_SEEDS");
  for (const auto& [name, bytes] : seeds) {
    auto dec = bass::Decoder::Open(bytes);
    ASSERT_TRUE(dec) << name;
    std::vector<int16_t> pcm(2048 * 2);
    EXPECT_GT(dec->Read(pcm), 0u) << name;
    if (out != nullptr) {
      const std::string dir = std::string(out) + "/ogg";
      mkdir(dir.c_str(), 0755);
      ASSERT_TRUE(qt::WriteFile(dir + "/" + name, std::string(bytes.begin(), bytes.end())));
    }
  }
}

}  // namespace
