// The sound device: one OpenAL device and context for the whole program.
#include "framework/fss/FSS.h"

#include <AL/al.h>
#include <AL/alc.h>

#include "framework/base/log.h"
#include "platform/alclose.h"

#define FSS_LOG(level, ...) SYS_LOG_TAGGED(level, "[fss]", __VA_ARGS__)
#define FSS_LOG_AS(level, fn, ...) SYS_LOG_TAGGED_AS(level, "[fss]", fn, __VA_ARGS__)

// Hz by the mode word's low byte minus one: FSS_RATE_44100 (3) reads entry 2, which is 44100.
const int32_t _FSS_SampleRates[6] = {11025, 22050, 44100, 48000, 88200, 96000};

namespace {

// FSS_Init and FSS_Shutdown share these. A non-null device marks the sound system as open, and
// FSS_Init refuses to open it a second time.
ALCdevice* device = nullptr;
ALCcontext* context = nullptr;

// Null strings from the AL queries are logged as empty ones.
const char* Text(const ALCchar* text) { return text ? text : ""; }

// The context's attribute list for a mode word, or false for a mode that
// names no rate or no source kind.
bool Attributes(int32_t mode, ALCint (&attributes)[9]) {
  // Mode 0x0103 gives rate index 3 (44100 Hz) and sources 0x100, which makes one mono source and
  // no stereo one.
  const int rateIndex = mode & 0xFF;
  const int sources = mode & 0xFF00;
  if (rateIndex < 1 || rateIndex > 6) return false;
  // The second byte must name exactly one kind of source, so 0x300 or 0 is refused.
  if (sources != FSS_MONO_SOURCE && sources != FSS_STEREO_SOURCE) return false;
  const ALCint mono = sources == FSS_MONO_SOURCE ? 1 : 0;
  // The list ends with a 0, as alcCreateContext expects of an attribute list.
  const ALCint list[9] = {ALC_FREQUENCY,      _FSS_SampleRates[rateIndex - 1],
                          ALC_MONO_SOURCES,   mono,
                          ALC_STEREO_SOURCES, 1 - mono,
                          ALC_SYNC,           0,
                          0};
  for (int i = 0; i < 9; ++i) attributes[i] = list[i];
  return true;
}

// The device's description, logged as FSS_Init's own lines.
void LogDevice() {
  constexpr const char* fn = "FSS_Init";
  ALCint major = 0, minor = 0;
  alcGetIntegerv(device, ALC_MAJOR_VERSION, 1, &major);
  alcGetIntegerv(device, ALC_MINOR_VERSION, 1, &minor);
  FSS_LOG_AS(SYS_DBG_MSG, fn, "  - default device: %s\n", Text(alcGetString(nullptr, ALC_DEFAULT_DEVICE_SPECIFIER)));
  const char* specifier = Text(alcGetString(device, ALC_DEVICE_SPECIFIER));
  // The specifier line is left out when the device gives an empty one.
  if (*specifier) FSS_LOG_AS(SYS_DBG_MSG, fn, "  - device specifier: %s\n", specifier);
  FSS_LOG_AS(SYS_DBG_MSG, fn, "  - ALC version: %d.%d\n", major, minor);
  FSS_LOG_AS(SYS_DBG_MSG, fn, "  - ALC extensions: %s\n", Text(alcGetString(device, ALC_EXTENSIONS)));
  FSS_LOG_AS(SYS_DBG_MSG, fn, "  - AL vendor: %s\n", Text(alGetString(AL_VENDOR)));
  FSS_LOG_AS(SYS_DBG_MSG, fn, "  - AL version: %s\n", Text(alGetString(AL_VERSION)));
  FSS_LOG_AS(SYS_DBG_MSG, fn, "  - AL renderer: %s\n", Text(alGetString(AL_RENDERER)));
  FSS_LOG_AS(SYS_DBG_MSG, fn, "  - AL extensions: %s\n", Text(alGetString(AL_EXTENSIONS)));
  FSS_LOG_AS(SYS_DBG_MSG, fn, "  - AL speed of sound: %.2f\n", static_cast<double>(alGetFloat(AL_SPEED_OF_SOUND)));
}

}  // namespace

int FSS_Init(int32_t mode) {
  errClear();
  FSS_LOG(SYS_DBG_MSG, " initialize...\n");
  ALCint attributes[9];
  // A bad mode is refused before any device is opened. An already open device gives the same code
  // 10.
  if (!Attributes(mode, attributes) || device) {
    errSetLastError(ERR_BADARG);
    return -1;
  }
  // The device the sound system was written for ("DirectSound3D") is the
  // system's default output here.
  device = alcOpenDevice(nullptr);
  if (device) {
    context = alcCreateContext(device, attributes);
    // A context that cannot be made current is released and cleared, so the failure path below
    // also closes the device.
    if (context && alcMakeContextCurrent(context) != ALC_TRUE) {
      SYS_ReleaseAlDevice(context, nullptr);
      context = nullptr;
    }
  }
  // Device and context are reset to null on failure, so a later FSS_Init can try again.
  if (!context) {
    SYS_ReleaseAlDevice(nullptr, device);
    device = nullptr;
    errSetLastError(ERR_CANTOPEN);
    return -1;
  }
  LogDevice();
  return 0;
}

int FSS_Shutdown(void) {
  errClear();
  // Without an open device this does nothing and returns 0, so repeated calls do no harm.
  if (!device) return 0;
  SYS_ReleaseAlDevice(context, device);
  context = nullptr;
  device = nullptr;
  return 0;
}
