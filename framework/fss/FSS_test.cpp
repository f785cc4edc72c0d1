// The sound device and music objects, heard through OpenAL Soft's wave
// writer: what a test played is in the file the writer leaves.
#include "framework/fss/FSS.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <vorbis/codec.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "framework/base/log.h"
#include "framework/base/mem.h"
#include "framework/base/thread.h"
#include "framework/fss/Vorbis.h"
#include "platform/bass/bass.h"
#include "testsupport/base/blocks.h"
#include "testsupport/fss/fss.h"
#include "testsupport/bass/wave.h"
#include "testsupport/testsupport.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int32_t kStereo44100 = FSS_RATE_44100 | FSS_STEREO_SOURCE;
constexpr double kRate = 44100;
constexpr float kAmplitude = 0.5f;

// A folder with the wave writer's configuration; the sound device of a child
// started through Run writes its output to `out.wav` there.
class WaveOutput {
 public:
  WaveOutput() { qt::WriteFile(dir_ / "alsoft.conf", "drivers=wave\n[wave]\nfile=" + dir_ / "out.wav" + "\n"); }
  std::string operator/(const std::string& name) const { return dir_ / name; }

  // Runs the body in a child whose OpenAL plays into the file; checks failed
  // there fail the test.
  void Run(const std::function<void()>& body, int timeoutSeconds = qt::kHangSeconds) const {
    const std::string conf = dir_ / "alsoft.conf";
    const qt::ChildResult r = qt::RunInChild(
        [&] {
          setenv("ALSOFT_CONF", conf.c_str(), 1);
          unsetenv("ALSOFT_DRIVERS");
          SYS_ThreadInit();
          body();
          if (::testing::Test::HasFailure()) _exit(1);
        },
        timeoutSeconds);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  }
  bass_test::WaveData Written() const { return bass_test::ReadWave(qt::ReadFile(dir_ / "out.wav")); }

 private:
  qt::TempDir dir_;
};

// What a failed call may leave behind.
struct Resources {
  size_t openFiles;
  std::vector<std::string> blocks;
  static Resources Now() { return {qt::OpenDescriptors(), fsstest::TrackedBlocks()}; }
  bool operator==(const Resources&) const = default;
};

// Where the left channel of an output sounds, in 5 ms windows, and for how
// long in all, counted to the frame by bass_test::SoundingSeconds (counted
// in windows, each silence that a busy machine leaves would add up to one).
struct Heard {
  double first = 0;    // seconds from the start of the output
  double last = 0;     // end of the last window that sounds
  double total = 0;    // seconds that sound
  double longestGap = 0;  // longest silence between first and last
  double peak = 0;
};

Heard Listen(const bass_test::WaveData& w) {
  constexpr size_t kWindow = 220;
  Heard h;
  bool any = false;
  double gap = 0;
  for (size_t at = 0; at + kWindow <= w.Frames(); at += kWindow) {
    double peak = 0;
    for (size_t i = at; i < at + kWindow; ++i) peak = std::max(peak, std::abs(w.At(i, 0)));
    h.peak = std::max(h.peak, peak);
    const double start = static_cast<double>(at) / kRate, length = kWindow / kRate;
    if (peak > 0.02) {
      if (!any) h.first = start;
      any = true;
      h.last = start + length;
      h.longestGap = std::max(h.longestGap, gap);
      gap = 0;
    } else if (any) {
      gap += length;
    }
  }
  h.total = bass_test::SoundingSeconds(w);
  return h;
}

// Where a tone of `hz` (a multiple of 50 Hz, so that tones of other such
// multiples do not leak into its windows) makes up a fair share of the left
// channel: seconds from the start of the output to the start of the first
// 20 ms window in which it does and to the end of the last; both negative
// when it never does.
struct Span {
  double from = -1;
  double to = -1;
};
Span ToneSpan(const bass_test::WaveData& w, double hz) {
  constexpr size_t kWindow = 882;
  Span s;
  for (size_t at = 0; at + kWindow <= w.Frames(); at += kWindow)
    if (bass_test::ToneShare(w, at, kWindow, hz) > 0.15) {
      if (s.from < 0) s.from = static_cast<double>(at) / kRate;
      s.to = static_cast<double>(at + kWindow) / kRate;
    }
  return s;
}

// Waits until the object reaches `state`; false when it does not in time.
bool WaitForState(FSS_Music_p music, int state, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (FSS_GetMusicState(music) != state) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// The source's OpenAL state.
ALint SourceState(FSS_Music_p music) {
  ALint state = 0;
  alGetSourcei(music->source, AL_SOURCE_STATE, &state);
  return state;
}

// Whether the source plays at any time it is looked at for the given time.
// A silence is judged so, not by its length in the output: the wave writer
// renders the time it was held up for in one burst once it runs again, in
// whatever state the source is in by then, so on a busy machine a silence
// can come out far shorter than it lasted.
bool PlaysWithin(FSS_Music_p music, std::chrono::milliseconds time) {
  for (const auto until = Clock::now() + time; Clock::now() < until; std::this_thread::sleep_for(5ms))
    if (SourceState(music) == AL_PLAYING) return true;
  return false;
}

// What takes a fraction of a second on an idle machine: the limit only
// ends a hang.
constexpr std::chrono::milliseconds kDeadline = qt::kWaitLimit;
// Music of a few seconds plays out in its own time on any machine: a wait
// for its end only ends a hang.
constexpr std::chrono::milliseconds kPlayedOut = qt::kWaitLimit;
// Seconds of music that outlast any time a busy machine holds up a test
// between two of its calls (a second or two): music that the test lets play
// for a moment has not played out when the test goes on, however long the
// moment lasted.
constexpr double kOutlastsAStall = 3.0;

// Counts the player's fills, and those after its prefill by what they
// found: the source playing, or run dry. A source runs dry when the player
// or the device's mixer is held up for longer than the queue lasts, which a
// busy machine can do at any time; the output then falls silent for a while
// through no fault of the stream's or the player's. A fill after the prefill
// takes the place of a buffer that has played: it is in the output, however
// the output was paced.
struct Fills {
  static inline std::atomic<int> all{0};
  static inline std::atomic<int> whilePlaying{0};
  static inline std::atomic<int> afterRunningDry{0};
  static inline FSS_Fill_t fill = nullptr;

  static void Watch(FSS_Music_p music) {
    all = 0;
    whilePlaying = 0;
    afterRunningDry = 0;
    fill = music->fill;
    music->fill = Counted;
  }
  static int32_t Counted(FSS_Music_p music, uint32_t buffer) {
    const ALint state = SourceState(music);
    if (state == AL_PLAYING) ++whilePlaying;
    if (state == AL_STOPPED) ++afterRunningDry;
    ++all;
    return fill(music, buffer);
  }
};

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Opens the device and a music object on the file; null (and a failed
// check) when either fails.
FSS_Music_p Open(const std::string& file) {
  EXPECT_EQ(FSS_Init(kStereo44100), 0);
  FSS_Music_p music = FSS_NewMusic(FSS_MUSIC_VORBIS, file.c_str(), 0);
  EXPECT_NE(music, nullptr) << errGetLastError();
  return music;
}

void Close(FSS_Music_p music) {
  EXPECT_EQ(FSS_FreeMusic(music), 0);
  EXPECT_EQ(FSS_Shutdown(), 0);
}

TEST(FssDevice, ModeWords) {
  qt::ExpectPassesInChild([] {
    setenv("ALSOFT_DRIVERS", "null", 1);
    SYS_ThreadInit();
    struct Case {
      int32_t mode;
      int result;
      ALCint hz;  // the device's rate once open
    } cases[] = {
        {FSS_RATE_44100 | FSS_STEREO_SOURCE, 0, 44100}, {FSS_RATE_44100 | FSS_MONO_SOURCE, 0, 44100},
        {FSS_RATE_11025 | FSS_MONO_SOURCE, 0, 11025},   {FSS_RATE_22050 | FSS_STEREO_SOURCE, 0, 22050},
        {FSS_RATE_48000 | FSS_STEREO_SOURCE, 0, 48000}, {FSS_RATE_88200 | FSS_STEREO_SOURCE, 0, 88200},
        {FSS_RATE_96000 | FSS_STEREO_SOURCE, 0, 96000}, {FSS_RATE_44100 | 0x300, -1, 0},
        {FSS_RATE_44100, -1, 0},                        {0x07 | FSS_STEREO_SOURCE, -1, 0},
        {0x00 | FSS_STEREO_SOURCE, -1, 0},              {0xFF | FSS_MONO_SOURCE, -1, 0},
    };
    for (const Case& c : cases) {
      EXPECT_EQ(FSS_Init(c.mode), c.result) << std::hex << c.mode;
      EXPECT_EQ(errGetLastError(), c.result ? ERR_BADARG : 0) << std::hex << c.mode;
      if (c.result == 0) {
        ALCint hz = 0;
        alcGetIntegerv(alcGetContextsDevice(alcGetCurrentContext()), ALC_FREQUENCY, 1, &hz);
        EXPECT_EQ(hz, c.hz) << std::hex << c.mode;
        // One device at a time: a second would lose the first and silence
        // the objects made on its context (a plainly wrong result).
        EXPECT_EQ(FSS_Init(c.mode), -1);
        EXPECT_EQ(errGetLastError(), ERR_BADARG);
      }
      EXPECT_EQ(FSS_Shutdown(), 0);
    }
  });
}

// The disk's audio library may be open in the same process. Whichever of
// the two was opened first may be closed while the other plays: the other
// keeps the current context and plays to its end (un-current, it would
// play no further: lost audio).
TEST(FssDevice, ClosingLeavesTheOtherLibrarysContext) {
  qt::TempDir dir;
  const fsstest::Bytes image = fsstest::ToneOgg(2, 44100, 1.0, 440, kAmplitude);
  const std::string file = dir / "tone.ogg";
  ASSERT_TRUE(fsstest::WriteBytes(file, image));
  for (bool soundSystemFirst : {true, false}) {
    SCOPED_TRACE(soundSystemFirst ? "sound system opened first" : "audio library opened first");
    qt::ExpectPassesInChild([&] {
      setenv("ALSOFT_DRIVERS", "null", 1);
      SYS_ThreadInit();
      if (soundSystemFirst) {
        ASSERT_EQ(FSS_Init(kStereo44100), 0);
        ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
        const HSTREAM h = BASS_StreamCreateFile(TRUE, image.data(), 0, static_cast<DWORD>(image.size()), 0);
        ASSERT_NE(h, 0u);
        ASSERT_TRUE(BASS_ChannelPlay(h, FALSE));
        ASSERT_TRUE(qt::WaitUntil([&] { return BASS_ChannelGetPosition(h) > 0; }, kDeadline));
        EXPECT_EQ(FSS_Shutdown(), 0);
        EXPECT_NE(alcGetCurrentContext(), nullptr);
        EXPECT_TRUE(qt::WaitUntil([&] { return BASS_ChannelIsActive(h) == BASS_ACTIVE_STOPPED; }, kPlayedOut));
        EXPECT_EQ(BASS_ChannelGetPosition(h), 176400u);  // all of it
        EXPECT_TRUE(BASS_Free());
      } else {
        ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
        FSS_Music_p music = Open(file);
        ASSERT_NE(music, nullptr);
        ASSERT_EQ(FSS_PlayMusic(music), 0);
        EXPECT_TRUE(BASS_Free());
        EXPECT_NE(alcGetCurrentContext(), nullptr);
        EXPECT_TRUE(WaitForState(music, FSS_STATE_ENDED, kPlayedOut));
        Close(music);
      }
      EXPECT_EQ(alcGetCurrentContext(), nullptr);
    });
  }
}

TEST(FssDevice, NoDeviceIsAFailureNotACrash) {
  qt::TempDir dir;
  const std::string file = dir / "tone.ogg";
  fsstest::WriteTone(file, 2, 44100, 0.2, 440, kAmplitude);
  qt::ExpectPassesInChild([&] {
    setenv("ALSOFT_DRIVERS", "no-such-backend", 1);
    SYS_ThreadInit();
    // A 0 here would be a failure reported as success.
    EXPECT_EQ(FSS_Init(kStereo44100), -1);
    EXPECT_EQ(errGetLastError(), ERR_CANTOPEN);
    // Without a device a music object cannot have a source.
    EXPECT_EQ(FSS_NewMusic(FSS_MUSIC_VORBIS, file.c_str(), 0), nullptr);
    EXPECT_EQ(errGetLastError(), ERR_CANTOPEN);
    EXPECT_EQ(FSS_Shutdown(), 0);
  });
}

TEST(FssMusic, RefusesWhatItCannotPlay) {
  qt::TempDir dir;
  fsstest::WriteTone(dir / "three.ogg", 3, 44100, 0.2, 440, kAmplitude);
  qt::WriteFile(dir / "text.ogg", "this is not an Ogg Vorbis stream\n");
  const std::string log = dir / "debug.log";
  qt::ExpectPassesInChild([&] {
    setenv("ALSOFT_DRIVERS", "null", 1);
    SYS_ThreadInit();
    SYS_DbgLogFile(log.c_str());
    SYS_DbgInit();  // the log's lock: players write to it too
    SYS_DbgSetFlag(SYS_DBG_ON);
    ASSERT_EQ(FSS_Init(kStereo44100), 0);
    const Resources before = Resources::Now();
    const std::string three = dir / "three.ogg", text = dir / "text.ogg", missing = dir / "missing.ogg";
    struct Case {
      int32_t type;
      const char* name;
      int32_t fromMemory;
      int code;
    } cases[] = {
        {FSS_MUSIC_VORBIS, three.c_str(), 1, ERR_NOTIMPL}, {1, three.c_str(), 0, ERR_BADARG},
        {FSS_MUSIC_VORBIS, three.c_str(), 0, ERR_BADARG},  {FSS_MUSIC_VORBIS, missing.c_str(), 0, ERR_NOTFOUND},
        {FSS_MUSIC_VORBIS, text.c_str(), 0, ERR_NOTFOUND}, {FSS_MUSIC_VORBIS, nullptr, 0, ERR_BADARG},
    };
    for (const Case& c : cases) {
      EXPECT_EQ(FSS_NewMusic(c.type, c.name, c.fromMemory), nullptr) << (c.name ? c.name : "null");
      EXPECT_EQ(errGetLastError(), c.code) << (c.name ? c.name : "null");
      EXPECT_EQ(Resources::Now(), before) << (c.name ? c.name : "null");
    }
    EXPECT_EQ(FSS_Shutdown(), 0);
    const std::string written = qt::ReadFile(log);
    EXPECT_TRUE(qt::Contains(written, "]  ! Sorry, loading from memory not implemented.\n"));
    EXPECT_TRUE(qt::Contains(written, "] [FSS_NewMusic] too many channels (3)...\n"));
    EXPECT_TRUE(qt::Contains(written, "]  ! error when tried to loading vorbis file: " + missing + " -> 1\n"));
  });
}

// The sound system's blocks carry the tags of their kinds: a music object
// ("new handle") with its stream's record ("struct") and decoder ("file
// struct"), and a stream's whole decode ("buffer").
TEST(FssMusic, BlocksCarryTheTagsOfTheirKinds) {
  qt::TempDir dir;
  const std::string tone = dir / "tone.ogg";
  fsstest::WriteTone(tone, 2, 44100, 0.2, 440, kAmplitude);
  qt::ExpectPassesInChild([&] {
    setenv("ALSOFT_DRIVERS", "null", 1);
    SYS_ThreadInit();
    ASSERT_EQ(FSS_Init(kStereo44100), 0);
    const std::vector<std::string> before = basetest::TrackedBlocks();
    FSS_Music_p music = FSS_NewMusic(FSS_MUSIC_VORBIS, tone.c_str(), 0);
    ASSERT_NE(music, nullptr);
    // Beside them: the object's name and lock, the stream's lock and the
    // open file's blocks, under their modules' names.
    EXPECT_EQ(basetest::NamesOfBlocksSince(before),
              (std::multiset<std::string>{"new handle", "FSS_Music", "thread", "struct", "file struct", "thread",
                                          "file", "file", "list"}));
    EXPECT_EQ(FSS_FreeMusic(music), 0);
    Vorbis_t* stream = Vorbis_Open(tone.c_str());
    ASSERT_NE(stream, nullptr);
    void* pcm = Vorbis_DecodeAll(stream);
    ASSERT_NE(pcm, nullptr);
    EXPECT_EQ(basetest::NamesOfBlocksSince(before),
              (std::multiset<std::string>{"buffer", "struct", "file struct", "thread", "file", "file", "list"}));
    SYS_MemFree(pcm);
    Vorbis_Close(stream);
    EXPECT_EQ(FSS_Shutdown(), 0);
  });
}

// The sound system's own log lines ("[fss]" and "[fss][mus]"): what each
// says after its position, and the function its position names.
std::vector<std::pair<std::string, std::string>> FssLogLines(const std::string& log) {
  static const std::regex line(R"(^\[fss\](?:\[mus\])?\[[^\]]*:[0-9]+:([A-Za-z_]+)\(\)\](.*)$)");
  std::vector<std::pair<std::string, std::string>> out;
  for (const std::string& text : qt::SplitLines(log)) {
    std::smatch m;
    if (text.rfind("[fss]", 0) != 0) continue;
    EXPECT_TRUE(std::regex_match(text, m, line)) << text;
    if (!m.empty()) out.emplace_back(m[2], m[1]);
  }
  return out;
}

// Every line names the function it belongs to, also when a helper writes
// it, and the system writes no line beyond its own set: not even when the
// device is missing.
TEST(FssLog, EachLineNamesItsFunction) {
  qt::TempDir dir;
  const std::string tone = dir / "tone.ogg";
  fsstest::WriteTone(tone, 2, 44100, 0.2, 440, kAmplitude);
  struct Line {
    const char* start;
    const char* function;
  } const known[] = {
      {" initialize...", "FSS_Init"},
      {"  - default device: ", "FSS_Init"},
      {"  - device specifier: ", "FSS_Init"},
      {"  - ALC version: ", "FSS_Init"},
      {"  - ALC extensions: ", "FSS_Init"},
      {"  - AL vendor: ", "FSS_Init"},
      {"  - AL version: ", "FSS_Init"},
      {"  - AL renderer: ", "FSS_Init"},
      {"  - AL extensions: ", "FSS_Init"},
      {"  - AL speed of sound: ", "FSS_Init"},
      {" [_FSS_MusicPlayer] start playing...", "_FSS_MusicPlayer"},
      {" [_FSS_MusicPlayer] prefilled buffers: ", "_FSS_MusicPlayer"},
      {" [_FSS_MusicPlayer] stop playing...", "_FSS_MusicPlayer"},
      {" [FSS_FreeMusic] freeing: ", "FSS_FreeMusic"},
  };
  for (const char* backend : {"null", "no-such-backend"}) {
    SCOPED_TRACE(backend);
    const std::string log = dir / (std::string(backend) + ".log");
    qt::ExpectPassesInChild([&] {
      setenv("ALSOFT_DRIVERS", backend, 1);
      SYS_ThreadInit();
      SYS_DbgLogFile(log.c_str());
      SYS_DbgInit();  // the log's lock: players write to it too
      SYS_DbgSetFlag(SYS_DBG_ON);
      const bool open = FSS_Init(kStereo44100) == 0;
      FSS_Music_p music = FSS_NewMusic(FSS_MUSIC_VORBIS, tone.c_str(), 0);
      ASSERT_EQ(music != nullptr, open);
      if (!open) return;
      ASSERT_EQ(FSS_PlayMusic(music), 0);
      EXPECT_TRUE(WaitForState(music, FSS_STATE_ENDED, kPlayedOut));
      Close(music);
    });
    std::set<std::string> seen;
    for (const auto& [text, function] : FssLogLines(qt::ReadFile(log))) {
      const Line* match = nullptr;
      for (const Line& l : known)
        if (text.rfind(l.start, 0) == 0) match = &l;
      ASSERT_NE(match, nullptr) << "a line of no step: " << text;
      EXPECT_EQ(function, match->function) << text;
      seen.insert(match->start);
    }
    if (std::string(backend) != "null") {
      EXPECT_EQ(seen, std::set<std::string>{" initialize..."});
      continue;
    }
    for (const Line& l : known) {
      if (std::string(l.start) == "  - device specifier: ") continue;  // only when it is not empty
      EXPECT_EQ(seen.count(l.start), 1u) << l.start;
    }
  }
}

TEST(FssMusic, NullObjects) {
  EXPECT_EQ(FSS_FreeMusic(nullptr), -1);
  EXPECT_EQ(errGetLastError(), ERR_BADARG);
  const std::vector<std::function<int64_t()>> calls = {
      [] { return FSS_PlayMusic(nullptr); },        [] { return FSS_StopMusic(nullptr); },
      [] { return FSS_PauseMusic(nullptr); },       [] { return FSS_GetMusicPos(nullptr); },
      [] { return FSS_GetMusicTime(nullptr); },     [] { return FSS_SetMusicPos(nullptr, 10); },
      [] { return FSS_SetMusicTime(nullptr, 10); }, [] { return FSS_GetMusicState(nullptr); },
      [] { return FSS_SetMusicLoop(nullptr, 1); },  [] { return FSS_GetMusicLoop(nullptr); },
      [] { return FSS_SetMusicVolume(nullptr, 0.5f); },
  };
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i](), -1) << i;
    EXPECT_EQ(errGetLastError(), ERR_BADARG) << i;
  }
  EXPECT_EQ(FSS_GetMusicVolume(nullptr), -1.0f);
  EXPECT_EQ(errGetLastError(), ERR_BADARG);
}

// Streams of any length play out whole, the end of the queue included, at
// the tone of the file: stopping at the last fill, or not starting a stream
// of three buffers or fewer, would lose audio. Nor does the output fall
// silent on the way unless the source ran dry (see Fills), and the player
// does not wait for that: one that refilled only a dry source would leave a
// gap at every refill.
TEST(FssPlayback, StreamsPlayToTheirEnd) {
  struct Case {
    int channels;
    long rate;
    double seconds;
    double hz;
  } cases[] = {
      {2, 44100, 0.5, 440},   // less than the four buffers hold
      {2, 44100, 3.0, 660},   // many refills
      {2, 44100, 0.2, 1000},  // less than one buffer
      {1, 22050, 0.5, 550},   // mono, resampled by the device
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    WaveOutput out;
    fsstest::WriteTone(out / "tone.ogg", c.channels, c.rate, c.seconds, c.hz, kAmplitude);
    out.Run([&] {
      FSS_Music_p music = Open(out / "tone.ogg");
      ASSERT_NE(music, nullptr);
      Fills::Watch(music);
      ASSERT_EQ(FSS_PlayMusic(music), 0);
      EXPECT_TRUE(WaitForState(music, FSS_STATE_ENDED, kPlayedOut));
      Close(music);
      // Judged here, where the fills were counted.
      const bass_test::WaveData w = out.Written();
      const Heard h = Listen(w);
      EXPECT_NEAR(h.total, c.seconds, 0.02);
      // A mono source is spread over both sides.
      EXPECT_NEAR(h.peak, c.channels == 2 ? kAmplitude : 0.3, 0.05);
      if (c.seconds > 1) {
        EXPECT_GT(Fills::whilePlaying, 0);  // of many refills
      }
      // Where the source ran dry the output has a gap, which may fall into
      // the middle of the stream.
      if (Fills::afterRunningDry == 0) {
        EXPECT_LT(h.longestGap, 0.01);
        const size_t middle = static_cast<size_t>((h.first + c.seconds / 2 - 0.05) * kRate);
        EXPECT_GT(bass_test::ToneShare(w, middle, 4410, c.hz), 0.9);
      }
    });
  }
}

// A pending seek, by bytes or by time, is where the next fill reads from.
// A seek to 0 is no seek at all: the decoder stays where it is. A place
// the decoder refuses (before the start) is taken and leaves it there too.
TEST(FssPlayback, SeeksBeforePlaying) {
  struct Case {
    bool byTime;
    int64_t where;     // bytes or milliseconds
    bool playedFirst;  // the file has played from 1 s to its end already
    double heard;      // seconds of the file heard in all
  } cases[] = {
      {false, 44100 * 4, false, 1.0},  // byte position of 1 s
      {true, 1500, false, 0.5},
      {false, 0, true, 1.0},  // stays at the end: nothing more to hear
      {true, 0, true, 1.0},
      {false, -4, false, 2.0},  // refused by the decoder: from the start
      {true, -1, false, 2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    WaveOutput out;
    fsstest::WriteTone(out / "tone.ogg", 2, 44100, 2.0, 440, kAmplitude);
    out.Run([&] {
      FSS_Music_p music = Open((out / "tone.ogg"));
      ASSERT_NE(music, nullptr);
      if (c.playedFirst) {
        ASSERT_EQ(FSS_SetMusicTime(music, 1000), 0);
        ASSERT_EQ(FSS_PlayMusic(music), 0);
        EXPECT_TRUE(WaitForState(music, FSS_STATE_ENDED, kPlayedOut));
        ASSERT_EQ(FSS_StopMusic(music), 0);
        ASSERT_EQ(FSS_GetMusicPos(music), 2 * 44100 * 4);
      }
      ASSERT_EQ(c.byTime ? FSS_SetMusicTime(music, static_cast<int32_t>(c.where)) : FSS_SetMusicPos(music, c.where), 0);
      EXPECT_EQ(errGetLastError(), 0);
      ASSERT_EQ(FSS_PlayMusic(music), 0);
      EXPECT_TRUE(WaitForState(music, FSS_STATE_ENDED, kPlayedOut));
      EXPECT_EQ(FSS_GetMusicTime(music), 2000);
      Close(music);
    });
    EXPECT_NEAR(Listen(out.Written()).total, c.heard, 0.03);
  }
}

// A looping stream goes on from its start at its end, with no silence at
// the seam: the output is unbroken unless the source ran dry (see Fills),
// and the player does not wait for that.
TEST(FssPlayback, LoopsWithoutAGap) {
  WaveOutput out;
  fsstest::WriteTone(out / "tone.ogg", 2, 44100, 0.5, 440, kAmplitude);
  out.Run([&] {
    FSS_Music_p music = Open((out / "tone.ogg"));
    ASSERT_NE(music, nullptr);
    Fills::Watch(music);
    EXPECT_EQ(FSS_SetMusicLoop(music, 1), 0);
    EXPECT_EQ(FSS_GetMusicLoop(music), 1);
    ASSERT_EQ(FSS_PlayMusic(music), 0);
    // Ten buffers played after the prefill's four: three passes of the
    // stream (three buffers each, the last one short) and the start of a
    // fourth, over three seams. A stream that did not loop would stop
    // filling after its first pass.
    EXPECT_TRUE(qt::WaitUntil([] { return Fills::all >= 14; }, kPlayedOut));
    EXPECT_EQ(FSS_GetMusicState(music), FSS_STATE_PLAYING);
    Close(music);
    // Judged here, where the fills were counted.
    const Heard h = Listen(out.Written());
    EXPECT_GT(h.total, 1.5);
    if (Fills::afterRunningDry == 0) {
      EXPECT_LT(h.longestGap, 0.01);
    }
    EXPECT_GT(Fills::whilePlaying, 0);  // of many refills
  });
}

TEST(FssPlayback, PauseTogglesAndPlayResumes) {
  WaveOutput out;
  fsstest::WriteTone(out / "tone.ogg", 2, 44100, kOutlastsAStall, 440, kAmplitude);
  const std::string log = out / "debug.log";
  out.Run([&] {
    SYS_DbgLogFile(log.c_str());
    SYS_DbgInit();  // the log's lock: players write to it too
    SYS_DbgSetFlag(SYS_DBG_ON);
    FSS_Music_p music = Open((out / "tone.ogg"));
    ASSERT_NE(music, nullptr);
    ASSERT_EQ(FSS_PlayMusic(music), 0);
    ASSERT_EQ(FSS_PlayMusic(music), 0);  // already playing: no second player
    // A pause at once holds, even before the player has started the source
    // (judged by the source's state, it would start the music: a plainly
    // wrong result).
    ASSERT_EQ(FSS_PauseMusic(music), 0);
    EXPECT_FALSE(PlaysWithin(music, 300ms));
    ASSERT_EQ(FSS_PauseMusic(music), 0);
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(FSS_PauseMusic(music), 0);  // toggles back: held again
    EXPECT_EQ(FSS_GetMusicState(music), FSS_STATE_PAUSED);
    EXPECT_FALSE(PlaysWithin(music, 700ms));
    ASSERT_EQ(FSS_PauseMusic(music), 0);  // resumes; the state stays "paused"
    EXPECT_EQ(FSS_GetMusicState(music), FSS_STATE_PAUSED);
    std::this_thread::sleep_for(100ms);
    ASSERT_EQ(FSS_PauseMusic(music), 0);
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(FSS_PlayMusic(music), 0);  // play after a pause resumes the same player
    EXPECT_EQ(FSS_GetMusicState(music), FSS_STATE_PLAYING);
    EXPECT_TRUE(WaitForState(music, FSS_STATE_ENDED, kPlayedOut));
    // Played out: play starts again from the start.
    ASSERT_EQ(FSS_PlayMusic(music), 0);
    EXPECT_TRUE(WaitForState(music, FSS_STATE_ENDED, kPlayedOut));
    Close(music);
  });
  const Heard h = Listen(out.Written());
  EXPECT_NEAR(h.total, 2 * kOutlastsAStall, 0.05);  // the file twice, nothing lost to the pauses
  const std::string written = qt::ReadFile(log);
  size_t players = 0;
  for (size_t at = written.find("start playing..."); at != std::string::npos;
       at = written.find("start playing...", at + 1))
    ++players;
  EXPECT_EQ(players, 2u);
}

// Without a player a stop has nothing to end: the thread layer's code 10
// for the missing thread stays set, and the call still succeeds. A pause
// then only marks the state, also after the player has ended; the play
// after it starts a player, from the start once the stream has played out.
TEST(FssPlayback, StopAndPauseWithoutAPlayer) {
  WaveOutput out;
  fsstest::WriteTone(out / "tone.ogg", 2, 44100, kOutlastsAStall, 440, kAmplitude);
  out.Run([&] {
    FSS_Music_p music = Open((out / "tone.ogg"));
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(FSS_StopMusic(music), 0);
    EXPECT_EQ(errGetLastError(), ERR_BADARG);
    EXPECT_EQ(FSS_PauseMusic(music), 0);
    EXPECT_EQ(errGetLastError(), 0);
    EXPECT_EQ(FSS_GetMusicState(music), FSS_STATE_PAUSED);
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      ASSERT_EQ(FSS_PlayMusic(music), 0);
      EXPECT_EQ(FSS_GetMusicState(music), FSS_STATE_PLAYING);
      EXPECT_TRUE(WaitForState(music, FSS_STATE_ENDED, kPlayedOut));
      EXPECT_EQ(FSS_PauseMusic(music), 0);
      EXPECT_EQ(FSS_GetMusicState(music), FSS_STATE_PAUSED);
    }
    // The ended player is still attached: the stop ends it without a code.
    EXPECT_EQ(FSS_StopMusic(music), 0);
    EXPECT_EQ(errGetLastError(), 0);
    EXPECT_EQ(FSS_GetMusicState(music), FSS_STATE_STOPPED);
    Close(music);
  });
  EXPECT_NEAR(Listen(out.Written()).total, 2 * kOutlastsAStall, 0.03);  // the file twice
}

TEST(FssPlayback, VolumeScalesTheOutput) {
  struct Case {
    float volume;
    double peak;
  } cases[] = {{1.0f, 0.5}, {0.5f, 0.25}, {0.0f, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.volume);
    WaveOutput out;
    fsstest::WriteTone(out / "tone.ogg", 2, 44100, 0.5, 440, kAmplitude);
    out.Run([&] {
      FSS_Music_p music = Open((out / "tone.ogg"));
      ASSERT_NE(music, nullptr);
      ASSERT_EQ(FSS_SetMusicVolume(music, c.volume), 0);
      // Out of range: refused, the gain stays.
      EXPECT_EQ(FSS_SetMusicVolume(music, 1.5f), -1);
      EXPECT_EQ(errGetLastError(), ERR_BADARG);
      EXPECT_EQ(FSS_SetMusicVolume(music, -0.1f), -1);
      EXPECT_EQ(FSS_SetMusicVolume(music, NAN), -1);
      EXPECT_FLOAT_EQ(FSS_GetMusicVolume(music), c.volume);
      ASSERT_EQ(FSS_PlayMusic(music), 0);
      EXPECT_TRUE(WaitForState(music, FSS_STATE_ENDED, kPlayedOut));
      Close(music);
    });
    EXPECT_NEAR(Listen(out.Written()).peak, c.peak, 0.03);
  }
}

// Eight objects play at once: no player waits for another to end. How far
// apart the players start depends on the scheduler (under the thread
// sanitizer on a busy machine more than 0.1 s, on one with four times as
// many jobs as cores up to 0.5 s), so each tone lasts four times that: all
// eight then sound together for a while, which players that took turns,
// each starting only once another had ended, never do, however fast.
TEST(FssPlayback, EightObjectsAtOnce) {
  WaveOutput out;
  auto seconds = [](int i) { return 2.0 + 0.1 * i; };
  for (int i = 0; i < 8; ++i)
    fsstest::WriteTone(out / ("tone" + std::to_string(i) + ".ogg"), 2, 44100, seconds(i), 300 + 100 * i, 0.1f);
  out.Run([&] {
    ASSERT_EQ(FSS_Init(kStereo44100), 0);
    std::vector<FSS_Music_p> music;
    for (int i = 0; i < 8; ++i) {
      music.push_back(FSS_NewMusic(FSS_MUSIC_VORBIS, (out / ("tone" + std::to_string(i) + ".ogg")).c_str(), 0));
      ASSERT_NE(music.back(), nullptr) << i;
    }
    for (FSS_Music_p m : music) ASSERT_EQ(FSS_PlayMusic(m), 0);
    // Files open and close on this thread while the players read theirs.
    for (int i = 0; i < 20; ++i) {
      FSS_Music_p other = FSS_NewMusic(FSS_MUSIC_VORBIS, (out / "tone0.ogg").c_str(), 0);
      ASSERT_NE(other, nullptr);
      FSS_FreeMusic(other);
    }
    for (FSS_Music_p m : music) EXPECT_TRUE(WaitForState(m, FSS_STATE_ENDED, kPlayedOut));
    for (FSS_Music_p m : music) FSS_FreeMusic(m);
    FSS_Shutdown();
  });
  const bass_test::WaveData w = out.Written();
  const Heard h = Listen(w);
  // The longest of them plays whole.
  EXPECT_GT(h.last - h.first, seconds(7) - 0.01);
  // The last to start starts well before the first to end ends; in turn,
  // they would meet within one window at most.
  double latestStart = -1, earliestEnd = 1e9;
  for (int i = 0; i < 8; ++i) {
    const Span s = ToneSpan(w, 300 + 100 * i);
    EXPECT_GE(s.from, 0) << "tone " << i << " never sounds";
    latestStart = std::max(latestStart, s.from);
    earliestEnd = std::min(earliestEnd, s.to);
  }
  EXPECT_GT(earliestEnd - latestStart, 0.1);
  // Sounding together, several tones add up beyond the amplitude of one.
  EXPECT_GT(h.peak, 0.2);
}

// Stop, pause and free act at once and are done when they return: the
// player has gone, the source is silent. Their latency goal is measured by
// bench/fss_bench; here they only must not wait for the music. The source
// plays at a tenth of its pitch, which stretches that music: even one queue
// of it takes seconds to play out, many times longer than a busy machine
// holds up a call that waits for nothing but its player's end.
TEST(FssPlayback, StopPauseAndFreeArePrompt) {
  constexpr float kPitch = 0.1f;
  // One full queue at that pitch: 7.4 s.
  constexpr double kQueueSeconds = FSS_MUSIC_BUFFERS * FSS_MUSIC_BUFFER_SIZE / (4 * kRate) / kPitch;
  WaveOutput out;
  fsstest::WriteTone(out / "tone.ogg", 2, 44100, 5.0, 440, kAmplitude);
  out.Run([&] {
    FSS_Music_p music = Open((out / "tone.ogg"));
    ASSERT_NE(music, nullptr);
    alSourcef(music->source, AL_PITCH, kPitch);
    ASSERT_EQ(FSS_PlayMusic(music), 0);
    ASSERT_TRUE(qt::WaitUntil([&] { return SourceState(music) == AL_PLAYING && FSS_GetMusicPos(music) > 0; }, kDeadline));
    auto start = Clock::now();
    ASSERT_EQ(FSS_StopMusic(music), 0);
    const double stop = Milliseconds(Clock::now() - start);
    EXPECT_EQ(FSS_GetMusicState(music), FSS_STATE_STOPPED);
    ALint sourceState = 0;
    alGetSourcei(music->source, AL_SOURCE_STATE, &sourceState);
    EXPECT_NE(sourceState, AL_PLAYING);
    ALint queued = -1;
    alGetSourcei(music->source, AL_BUFFERS_QUEUED, &queued);
    EXPECT_EQ(queued, 0);
    // Stop keeps the position: play goes on from there.
    const int64_t position = FSS_GetMusicPos(music);
    EXPECT_GT(position, 0);
    ASSERT_EQ(FSS_PlayMusic(music), 0);
    EXPECT_TRUE(qt::WaitUntil([&] { return FSS_GetMusicPos(music) > position; }, kDeadline));
    start = Clock::now();
    ASSERT_EQ(FSS_PauseMusic(music), 0);
    const double pause = Milliseconds(Clock::now() - start);
    // Played again after a stop and paused at once: held, then resumed.
    ASSERT_EQ(FSS_StopMusic(music), 0);
    ASSERT_EQ(FSS_PlayMusic(music), 0);
    ASSERT_EQ(FSS_PauseMusic(music), 0);
    std::this_thread::sleep_for(200ms);
    alGetSourcei(music->source, AL_SOURCE_STATE, &sourceState);
    EXPECT_NE(sourceState, AL_PLAYING);
    ASSERT_EQ(FSS_PauseMusic(music), 0);
    EXPECT_TRUE(qt::WaitUntil([&] { return SourceState(music) == AL_PLAYING; }, kDeadline));
    start = Clock::now();
    ASSERT_EQ(FSS_FreeMusic(music), 0);
    const double free = Milliseconds(Clock::now() - start);
    std::printf("stop %.1f ms, pause %.1f ms, free %.1f ms\n", stop, pause, free);
    // Half of what a wait for the queue alone would take.
    constexpr double kLimitMs = kQueueSeconds * 1000 / 2;
    EXPECT_LT(stop, kLimitMs);
    EXPECT_LT(pause, kLimitMs);
    EXPECT_LT(free, kLimitMs);
    FSS_Shutdown();
  });
  // Sound only while the test let the music play: a stop or a free that let
  // the queue play out first would add all of it. (A machine that holds the
  // whole process up while the music plays adds that time too, as the mixer
  // renders it once it runs again: a stall in each of the three moments the
  // music plays must outlast a second for the sum to come near the limit.)
  EXPECT_LT(Listen(out.Written()).total, kQueueSeconds / 2);
}

// A player that was held up longer than its queue lasts starts the source
// again, and nothing of the stream is skipped (left stopped, the rest of the
// stream would be lost audio).
TEST(FssPlayback, RestartsAfterAnUnderrun) {
  WaveOutput out;
  fsstest::WriteTone(out / "tone.ogg", 2, 44100, 3.0, 440, kAmplitude);
  out.Run([&] {
    FSS_Music_p music = Open((out / "tone.ogg"));
    ASSERT_NE(music, nullptr);
    static FSS_Fill_t fill = music->fill;
    static int fills = 0;
    static std::atomic<bool> ranDry{false};
    // The second refill waits until the source has run dry: an underrun
    // however the machine paces the player and the mixer.
    music->fill = [](FSS_Music_p m, uint32_t buffer) {
      if (++fills == 6) ranDry = qt::WaitUntil([m] { return SourceState(m) == AL_STOPPED; }, kDeadline);
      return fill(m, buffer);
    };
    ASSERT_EQ(FSS_PlayMusic(music), 0);
    EXPECT_TRUE(WaitForState(music, FSS_STATE_ENDED, kPlayedOut));
    EXPECT_TRUE(ranDry);
    Close(music);
  });
  EXPECT_NEAR(Listen(out.Written()).total, 3.0, 0.05);
}

// The prefill fills each of the object's four buffers once, so that the
// queue holds four of them (one never filled would leave a quarter of the
// queue unused), and freeing the object deletes all four.
TEST(FssPlayback, PrefillUsesAllFourBuffers) {
  qt::TempDir dir;
  fsstest::WriteTone(dir / "tone.ogg", 2, 44100, 2.0, 440, kAmplitude);
  qt::ExpectPassesInChild([&] {
    setenv("ALSOFT_DRIVERS", "null", 1);
    SYS_ThreadInit();
    FSS_Music_p music = Open(dir / "tone.ogg");
    ASSERT_NE(music, nullptr);
    static FSS_Fill_t fill = music->fill;
    static std::array<std::atomic<uint32_t>, FSS_MUSIC_BUFFERS> filled{};
    static std::atomic<size_t> fills = 0;
    music->fill = [](FSS_Music_p m, uint32_t buffer) {
      if (const size_t n = fills.fetch_add(1); n < filled.size()) filled[n].store(buffer);
      return fill(m, buffer);
    };
    ASSERT_EQ(FSS_PlayMusic(music), 0);
    ASSERT_TRUE(qt::WaitUntil([] { return fills.load() >= FSS_MUSIC_BUFFERS; }, kDeadline));
    ASSERT_EQ(FSS_StopMusic(music), 0);
    std::set<uint32_t> first, all(std::begin(music->buffers), std::end(music->buffers));
    for (const auto& buffer : filled) first.insert(buffer.load());
    EXPECT_EQ(first, all);
    EXPECT_EQ(all.size(), size_t{FSS_MUSIC_BUFFERS});
    EXPECT_EQ(all.count(0), 0u);
    // Freeing deletes every one of them.
    EXPECT_EQ(FSS_FreeMusic(music), 0);
    for (uint32_t buffer : all) EXPECT_FALSE(alIsBuffer(buffer)) << buffer;
    EXPECT_EQ(FSS_Shutdown(), 0);
  });
}

// PCM bytes a stream gives before its first gap.
int64_t BytesBeforeTheGap(const std::string& file) {
  Vorbis_t* stream = Vorbis_Open(file.c_str());
  if (!stream) return -1;
  std::vector<char> block(4096);
  int64_t bytes = 0;
  for (int32_t n; (n = Vorbis_Read(stream, block.data(), 4096)) != OV_HOLE; bytes += n)
    if (n <= 0) {
      bytes = -1;
      break;
    }
  Vorbis_Close(stream);
  return bytes;
}

// A gap in the data is skipped, not taken for the end of the stream (or,
// looping, for a reason to rewind): the rest of the stream would be lost
// audio. The player starts one block before the
// gap, so that the gap is the first thing its second fill meets.
TEST(FssPlayback, PlaysOnAfterAGap) {
  WaveOutput out;
  // Noise takes many pages, so one page is a small part of the stream.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> noise(-0.3f, 0.3f);
  const fsstest::Bytes whole = bass_test::EncodeOgg(2, 44100, 4 * 44100, [&](long, int) { return noise(random); });
  const std::vector<fsstest::OggPage> pages = fsstest::OggPages(whole);
  ASSERT_GT(pages.size(), 10u);
  fsstest::WriteBytes(out / "gap.ogg", fsstest::WithoutPage(whole, pages[pages.size() / 2]));
  const int64_t gap = BytesBeforeTheGap(out / "gap.ogg");
  ASSERT_GT(gap, 2 * FSS_MUSIC_BUFFER_SIZE);
  out.Run([&] {
    for (int loop : {1, 0}) {
      FSS_Music_p music = Open((out / "gap.ogg"));
      ASSERT_NE(music, nullptr);
      FSS_SetMusicLoop(music, loop);
      FSS_SetMusicPos(music, gap - FSS_MUSIC_BUFFER_SIZE);
      ASSERT_EQ(FSS_PlayMusic(music), 0);
      if (loop) {
        EXPECT_TRUE(qt::WaitUntil([&] { return FSS_GetMusicPos(music) > gap; }, kDeadline));  // past the gap, not rewound
        EXPECT_EQ(FSS_GetMusicState(music), FSS_STATE_PLAYING);
      } else {
        EXPECT_TRUE(WaitForState(music, FSS_STATE_ENDED, kPlayedOut));
      }
      Close(music);
    }
  });
  // Played on to the end of the stream, not a block and stop.
  EXPECT_GT(Listen(out.Written()).total, 1.0);
}

// A looping stream with nothing in it ends instead of rewinding for ever.
TEST(FssPlayback, AnEmptyLoopEnds) {
  WaveOutput out;
  fsstest::WriteTone(out / "empty.ogg", 2, 44100, 0.0, 440, kAmplitude);
  out.Run([&] {
    FSS_Music_p music = Open((out / "empty.ogg"));
    ASSERT_NE(music, nullptr);
    FSS_SetMusicLoop(music, 1);
    ASSERT_EQ(FSS_PlayMusic(music), 0);
    EXPECT_TRUE(WaitForState(music, FSS_STATE_ENDED, kDeadline));
    Close(music);
  });
}

}  // namespace
