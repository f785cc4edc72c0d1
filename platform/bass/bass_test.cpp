#include "platform/bass/bass.h"

#include <AL/al.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/bass/output.h"
#include "testsupport/bass/ogg.h"
#include "testsupport/bass/wave.h"
#include "testsupport/testsupport.h"

namespace {

using namespace std::chrono_literals;

constexpr DWORD kFftIndividual = BASS_DATA_FFT512 | BASS_DATA_FFT_INDIVIDUAL;
constexpr QWORD kNoPosition = ~QWORD{0};
// What takes a fraction of a second on an idle machine: the limit only
// ends a hang.
constexpr std::chrono::milliseconds kDeadline = qt::kWaitLimit;
// Music of a few seconds plays out in its own time on any machine: a wait
// for its end only ends a hang.
constexpr std::chrono::milliseconds kPlayedOut = qt::kWaitLimit;
// The bytes of a second, and of a tenth of one, of 16-bit stereo at 44.1 kHz.
constexpr QWORD kSecond = 176400;
constexpr QWORD kTenthOfASecond = kSecond / 10;
// Seconds of music that outlast any time a busy machine holds up a test
// between two of its calls (a second or two): music that the test lets play
// for a moment has not played out when the test goes on.
constexpr double kOutlastsAStall = 4.0;

// Waits until the stream's position has passed `bytes`.
bool PlayedPast(HSTREAM h, QWORD bytes) {
  return qt::WaitUntil([&] { return BASS_ChannelGetPosition(h) > bytes; }, kDeadline);
}

// The library keeps process-wide state (the device, the handle table), so
// every case runs in a child of its own; failures there fail the child.
void InChild(const std::function<void()>& body, int timeoutSeconds = qt::kHangSeconds) {
  const qt::ChildResult r = qt::RunInChild(
      [&] {
        body();
        std::fflush(stdout);
        if (::testing::Test::HasFailure()) _exit(1);
      },
      timeoutSeconds);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

void StartOnTheNullBackend() {
  setenv("ALSOFT_DRIVERS", "null", 1);
  ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr)) << BASS_ErrorGetCode();
}

// Runs `body` in a child on OpenAL Soft's wave writer (the library started
// on it, and freed after the body, which closes the file); what it wrote.
bass_test::WaveData WrittenByTheWaveWriter(const std::function<void()>& body) {
  qt::TempDir dir;
  const std::string wav = dir / "out.wav";
  const std::string conf = dir / "alsoft.conf";
  EXPECT_TRUE(qt::WriteFile(conf, "drivers=wave\n[wave]\nfile=" + wav + "\n"));
  InChild([&] {
    setenv("ALSOFT_CONF", conf.c_str(), 1);
    unsetenv("ALSOFT_DRIVERS");
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr)) << BASS_ErrorGetCode();
    body();
    EXPECT_TRUE(BASS_Free());
  });
  return bass_test::ReadWave(qt::ReadFile(wav));
}

// Active at once: playing, or stalled while its queue has run dry for a
// moment (a busy machine can hold up the feeder, or the whole process: the
// mixer then renders the time it lost at once). Stopped only where such a
// stall let the whole stream of `bytes` play out.
void ExpectActiveUnlessPlayedOut(HSTREAM h, QWORD bytes) {
  if (BASS_ChannelIsActive(h) == BASS_ACTIVE_STOPPED) {
    EXPECT_EQ(BASS_ChannelGetPosition(h), bytes) << "stopped";
  }
}

// The spectrum of the frames audible now (`values` of them), taken again
// while it is silent: the source is for a moment when it has run dry (see
// ExpectActiveUnlessPlayedOut).
std::vector<float> AudibleSpectrum(HSTREAM h, DWORD flags, size_t values) {
  std::vector<float> fft(values, 0.0f);
  EXPECT_TRUE(qt::WaitUntil(
      [&] {
        BASS_ChannelGetData(h, fft.data(), flags);
        return std::any_of(fft.begin(), fft.end(), [](float v) { return v > 0.0f; });
      },
      kDeadline));
  return fft;
}

HSTREAM PlayFromMemory(const std::vector<uint8_t>& image) {
  const HSTREAM h = BASS_StreamCreateFile(TRUE, image.data(), 0, static_cast<DWORD>(image.size()),
                                          BASS_STREAM_PRESCAN);
  EXPECT_NE(h, 0u) << BASS_ErrorGetCode();
  EXPECT_TRUE(BASS_ChannelPlay(h, FALSE));
  return h;
}

// Polls until the stream is no longer active; returns the last position
// seen while it was, and checks that the position never went back.
QWORD WaitForTheEnd(HSTREAM h) {
  const auto deadline = std::chrono::steady_clock::now() + kPlayedOut;
  QWORD last = 0;
  while (BASS_ChannelIsActive(h) != BASS_ACTIVE_STOPPED) {
    const QWORD pos = BASS_ChannelGetPosition(h);
    EXPECT_GE(pos, last);
    last = pos;
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "still active at position " << pos;
      break;
    }
    std::this_thread::sleep_for(5ms);
  }
  return last;
}

TEST(Bass, InitFailsWithoutADevice) {
  InChild([] {
    setenv("ALSOFT_DRIVERS", "no-such-backend", 1);
    EXPECT_FALSE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_DEVICE);
    const auto image = bass_test::StereoTone(0.1, 440.0, 0.5f, 0.5f);
    EXPECT_EQ(BASS_StreamCreateFile(TRUE, image.data(), 0, static_cast<DWORD>(image.size()), 0), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_INIT);
    EXPECT_FALSE(BASS_Free());
  });
}

TEST(Bass, InitOnceOnTheDefaultDevice) {
  InChild([] {
    setenv("ALSOFT_DRIVERS", "null", 1);
    EXPECT_FALSE(BASS_Init(7, 44100, 0, nullptr, nullptr));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_DEVICE);
    EXPECT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_OK);
    EXPECT_FALSE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ALREADY);
  });
}

TEST(Bass, AStreamFromMemoryPlaysToItsEnd) {
  InChild([] {
    StartOnTheNullBackend();
    // One second at 44.1 kHz, then half a second at 22.05 kHz, which
    // reports as if it were 44.1 kHz.
    struct Case {
      long rate;
      double seconds;
      QWORD bytes;
    };
    for (const Case c : {Case{44100, 1.0, 176400}, Case{22050, 0.5, 88200}}) {
      const auto image = bass_test::StereoTone(c.seconds, 440.0, 0.5f, 0.5f, c.rate);
      const HSTREAM h = BASS_StreamCreateFile(TRUE, image.data(), 0, static_cast<DWORD>(image.size()),
                                              BASS_STREAM_PRESCAN);
      ASSERT_NE(h, 0u);
      EXPECT_EQ(BASS_ChannelGetPosition(h), 0u);
      EXPECT_EQ(BASS_ChannelIsActive(h), BASS_ACTIVE_STOPPED);
      ASSERT_TRUE(BASS_ChannelPlay(h, FALSE));
      ExpectActiveUnlessPlayedOut(h, c.bytes);
      const QWORD whilePlaying = WaitForTheEnd(h);
      EXPECT_LE(whilePlaying, c.bytes);
      EXPECT_EQ(BASS_ChannelGetPosition(h), c.bytes) << c.rate;
      EXPECT_EQ(BASS_ChannelIsActive(h), BASS_ACTIVE_STOPPED);
      // Nothing plays, so the spectrum is silent.
      std::vector<float> fft(512, -1.0f);
      BASS_ChannelGetData(h, fft.data(), kFftIndividual);
      for (float v : fft) EXPECT_EQ(v, 0.0f);
      EXPECT_TRUE(BASS_ChannelStop(h));
      EXPECT_TRUE(BASS_MusicFree(h) == FALSE);
      EXPECT_TRUE(BASS_StreamFree(h));
    }
  });
}

TEST(Bass, ALeftOnlyToneShowsInTheEvenValues) {
  InChild([] {
    StartOnTheNullBackend();
    const auto image = bass_test::StereoTone(kOutlastsAStall, 1000.0, 0.5f, 0.0f);
    const HSTREAM h = PlayFromMemory(image);
    ASSERT_TRUE(PlayedPast(h, kTenthOfASecond));
    const std::vector<float> fft = AudibleSpectrum(h, kFftIndividual, 512);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_OK);
    size_t peak = 0;
    for (size_t k = 1; k < 256; ++k)
      if (fft[2 * k] > fft[2 * peak]) peak = k;
    // 1000 Hz lies between bins 11 (947 Hz) and 12 (1034 Hz).
    EXPECT_GE(peak, 11u);
    EXPECT_LE(peak, 12u);
    EXPECT_GT(fft[2 * peak], 0.2f);
    for (size_t k = 0; k < 256; ++k) EXPECT_LT(fft[2 * k + 1], 0.01f) << "right bin " << k;
    // Mixed, the tone is there at half the left's strength.
    const std::vector<float> mixed = AudibleSpectrum(h, BASS_DATA_FFT512, 256);
    EXPECT_GT(mixed[peak], 0.1f);
    EXPECT_LT(mixed[peak], fft[2 * peak]);
    EXPECT_TRUE(BASS_StreamFree(h));
  });
}

TEST(Bass, FreeDuringPlayReleasesTheImage) {
  InChild([] {
    StartOnTheNullBackend();
    auto image = std::make_unique<std::vector<uint8_t>>(bass_test::StereoTone(kOutlastsAStall, 440.0, 0.5f, 0.5f));
    const HSTREAM h = PlayFromMemory(*image);
    ASSERT_TRUE(PlayedPast(h, 0));
    EXPECT_NE(BASS_ChannelIsActive(h), BASS_ACTIVE_STOPPED);  // playing, or stalled for a moment
    EXPECT_TRUE(BASS_StreamFree(h));
    // Under AddressSanitizer any later read of the image would be caught.
    image.reset();
    EXPECT_EQ(BASS_ChannelIsActive(h), BASS_ACTIVE_STOPPED);
    EXPECT_EQ(BASS_ChannelGetPosition(h), kNoPosition);
    EXPECT_FALSE(BASS_StreamFree(h));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
  });
}

TEST(Bass, StopHoldsThePositionAndPlayResumesOrRestarts) {
  InChild([] {
    StartOnTheNullBackend();
    const auto image = bass_test::StereoTone(kOutlastsAStall, 440.0, 0.5f, 0.5f);
    constexpr QWORD kEnd = static_cast<QWORD>(kOutlastsAStall) * kSecond;
    const HSTREAM h = PlayFromMemory(image);
    ASSERT_TRUE(PlayedPast(h, kTenthOfASecond));
    EXPECT_TRUE(BASS_ChannelStop(h));
    EXPECT_EQ(BASS_ChannelIsActive(h), BASS_ACTIVE_STOPPED);
    const QWORD stoppedAt = BASS_ChannelGetPosition(h);
    // Past the tenth of a second that had played and short of the end; how
    // far past depends on how soon a busy machine lets this thread stop it.
    EXPECT_GT(stoppedAt, kTenthOfASecond);
    EXPECT_LT(stoppedAt, kEnd);
    // Held: a second stream plays a tenth of a second meanwhile, so the
    // mixer has run, and the stopped one has not moved.
    const HSTREAM other = PlayFromMemory(image);
    EXPECT_TRUE(PlayedPast(other, kTenthOfASecond));
    EXPECT_TRUE(BASS_StreamFree(other));
    EXPECT_EQ(BASS_ChannelGetPosition(h), stoppedAt);
    ASSERT_TRUE(BASS_ChannelPlay(h, FALSE));
    EXPECT_TRUE(PlayedPast(h, stoppedAt));
    // Resumed where it stopped: played to its end it has played every frame
    // once (taking the position for what the queue held when it stopped, it
    // would count the frames queued then twice).
    WaitForTheEnd(h);
    EXPECT_EQ(BASS_ChannelGetPosition(h), kEnd);
    ASSERT_TRUE(BASS_ChannelPlay(h, TRUE));
    EXPECT_LT(BASS_ChannelGetPosition(h), kEnd);  // started over, not left at its end
    ExpectActiveUnlessPlayedOut(h, kEnd);
  });
}

// A source that runs dry plays again once it is fed, and the piece goes on
// where it was: left stopped, the rest would pass through the queue unheard
// at once, and a chunk queued in the moment the source stopped would be
// reclaimed unheard as if it had played (lost audio). It runs dry when its
// feeder is held up longer than its queue lasts, or when it ends its queue
// between the feeder's look at it and the chunk the feeder then queues.
// Every frame is heard once, which the written output shows however the
// playback was paced: a busy machine holds up the mixer as well, which then
// renders the time it lost in one burst, so neither the position's pace nor
// the time it takes tells a fault.
TEST(Bass, AnUnderrunRestartsThePlaybackWithoutLosingItsPlace) {
  struct Way {
    const char* what;
    void (*runDry)();
    bool silenceWritten;  // the mixer writes a silence while the source is dry
  } const ways[] = {
      // The queue holds well under the stall, so the source runs dry for a
      // third of a second, which the output shows however the machine paced
      // the test (a look at the stream while it is dry could miss it).
      {"the feeder held up", [] { bass::StallNextFeederForTesting(700); }, true},
      {"a chunk queued as the source runs dry", bass::HoldNextQueueUntilDryForTesting, false},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what);
    const bass_test::WaveData written = WrittenByTheWaveWriter([&] {
      const auto image = bass_test::StereoTone(3.0, 440.0, 0.5f, 0.5f);
      const HSTREAM h = PlayFromMemory(image);
      ASSERT_TRUE(PlayedPast(h, 0));
      way.runDry();
      WaitForTheEnd(h);
      EXPECT_EQ(BASS_ChannelGetPosition(h), 529200u);
      // Joins the feeder, which ended with the stream: a thread left
      // unjoined at the child's exit is a leak to ThreadSanitizer.
      EXPECT_TRUE(BASS_StreamFree(h));
    });
    // Neither skipped nor replayed: a chunk is 46 ms.
    EXPECT_NEAR(bass_test::SoundingSeconds(written), 3.0, 0.01);
    if (way.silenceWritten) {
      EXPECT_GE(bass_test::SoundingStretches(written).size(), 2u) << "the source never ran dry";
    }
  }
}

TEST(Bass, VolumeIsClampedAndBecomesTheListenerGain) {
  InChild([] {
    EXPECT_EQ(BASS_GetVolume(), 100u);
    EXPECT_TRUE(BASS_SetVolume(30));  // kept until the device opens
    StartOnTheNullBackend();
    ALfloat gain = -1.0f;
    alGetListenerf(AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 0.3f);
    struct Case {
      DWORD set;
      DWORD got;
    };
    for (const Case c : {Case{0, 0}, Case{100, 100}, Case{57, 57}, Case{250, 100},
                         Case{static_cast<DWORD>(-5), 0}}) {
      EXPECT_TRUE(BASS_SetVolume(c.set));
      EXPECT_EQ(BASS_GetVolume(), c.got) << c.set;
      alGetListenerf(AL_GAIN, &gain);
      EXPECT_FLOAT_EQ(gain, static_cast<float>(c.got) / 100.0f) << c.set;
    }
  });
}

TEST(Bass, NoStreamAndBadRequests) {
  InChild([] {
    StartOnTheNullBackend();
    std::vector<float> fft(512, -1.0f);
    for (DWORD h : {0u, 12345u}) {
      EXPECT_EQ(BASS_ChannelIsActive(h), BASS_ACTIVE_STOPPED);
      EXPECT_EQ(BASS_ChannelGetPosition(h), kNoPosition);
      EXPECT_FALSE(BASS_ChannelPlay(h, FALSE));
      EXPECT_FALSE(BASS_ChannelStop(h));
      EXPECT_FALSE(BASS_StreamFree(h));
      EXPECT_EQ(BASS_ChannelGetData(h, fft.data(), kFftIndividual), ~DWORD{0});
      EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
      for (float v : fft) EXPECT_EQ(v, 0.0f);
    }
    // Images that hold no Ogg Vorbis stream, or none at all.
    const std::vector<uint8_t> junk(4096, 0x4f);
    EXPECT_EQ(BASS_StreamCreateFile(TRUE, junk.data(), 0, static_cast<DWORD>(junk.size()), 0), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEFORM);
    EXPECT_EQ(BASS_StreamCreateFile(TRUE, nullptr, 0, 100, 0), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLPARAM);
    EXPECT_EQ(BASS_StreamCreateFile(FALSE, "music.ogg", 0, 0, 0), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_NOTAVAIL);
    // Only spectrum requests are served.
    const auto image = bass_test::StereoTone(0.2, 440.0, 0.5f, 0.5f);
    const HSTREAM h = BASS_StreamCreateFile(TRUE, image.data(), 0, static_cast<DWORD>(image.size()), 0);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(BASS_ChannelGetData(h, fft.data(), 2048), ~DWORD{0});
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_NOTAVAIL);
    EXPECT_EQ(BASS_ChannelGetData(h, nullptr, kFftIndividual), ~DWORD{0});
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLPARAM);
    EXPECT_TRUE(BASS_Free());
    EXPECT_EQ(BASS_ChannelIsActive(h), BASS_ACTIVE_STOPPED);
  });
}

TEST(Bass, TheWaveBackendWritesWhatPlayed) {
  const bass_test::WaveData w = WrittenByTheWaveWriter([] {
    const auto image = bass_test::StereoTone(0.5, 440.0, 0.5f, 0.0f);
    WaitForTheEnd(PlayFromMemory(image));
  });
  ASSERT_EQ(w.channels, 2);
  ASSERT_TRUE((w.isFloat && w.bits == 32) || (!w.isFloat && w.bits == 16)) << w.bits;
  const size_t frames = w.Frames();
  double peakLeft = 0, peakRight = 0;
  for (size_t i = 0; i < frames; ++i) {
    peakLeft = std::max(peakLeft, std::abs(w.At(i, 0)));
    peakRight = std::max(peakRight, std::abs(w.At(i, 1)));
  }
  EXPECT_GE(frames, 22050u);
  EXPECT_NEAR(peakLeft, 0.5, 0.1);
  EXPECT_LT(peakRight, 0.05);
  // What played is the tone, and only the tone: a tenth of a second of the
  // longest stretch that sounds unbroken (a source that ran dry for a moment
  // on a busy machine leaves a silence, which a window must not span).
  const std::vector<bass_test::Stretch> stretches = bass_test::SoundingStretches(w);
  ASSERT_FALSE(stretches.empty());
  const bass_test::Stretch longest =
      *std::max_element(stretches.begin(), stretches.end(),
                        [](const bass_test::Stretch& a, const bass_test::Stretch& b) { return a.frames < b.frames; });
  constexpr size_t kEdge = 441, kWindow = 4410;
  ASSERT_GE(longest.frames, 2 * kEdge + kWindow);
  EXPECT_GT(bass_test::ToneShare(w, longest.first + kEdge, kWindow, 440.0), 0.9);
  EXPECT_LT(bass_test::ToneShare(w, longest.first + kEdge, kWindow, 1500.0), 0.1);
}

}  // namespace
