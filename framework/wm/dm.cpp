// Display modes: the desktop mode, the list of modes and the switch.
#include <cstring>

#include "framework/base/log.h"
#include "framework/base/mem.h"
#include "framework/wm/wm_internal.h"
#include "platform/display.h"

// Prefixes each line with "[wm][dm]", the tag the log tests look for.
#define WM_DM_LOG(level, ...) SYS_LOG_TAGGED(level, "[wm][dm]", __VA_ARGS__)

namespace {

// Zeroes the whole struct and then sets dmSize, which the display calls read as the struct's size.
// Reusing dm without this would carry old fields into the next call.
void ClearDevMode(DEVMODEA& dm) {
  std::memset(&dm, 0, sizeof dm);
  dm.dmSize = sizeof(DEVMODEA);
}

// Frees each mode record first, then the list's own nodes.
void FreeModes(SYS_List_p list) {
  for (SYS_List_p node = list; node; node = node->next) SYS_MemFree(node->data);
  if (list) SYS_ListRemove(list);
}

}  // namespace

// Reads the current desktop mode into wmState. wmSetVideoMode compares requests against these
// values, and wmOptions answers the desktop options from them.
int dmInit(void) {
  HDC screen = GetDC(nullptr);
  wmState.desktopWidth = GetDeviceCaps(screen, HORZRES);
  wmState.desktopHeight = GetDeviceCaps(screen, VERTRES);
  wmState.desktopBits = GetDeviceCaps(screen, BITSPIXEL);
  wmState.desktopFrequency = GetDeviceCaps(screen, VREFRESH);
  ReleaseDC(nullptr, screen);
  WM_DM_LOG(SYS_DBG_MSG, " Screen size: %dx%d %.2fHz %dbits\n", wmState.desktopWidth, wmState.desktopHeight,
            static_cast<double>(wmState.desktopFrequency), wmState.desktopBits);
  return 0;
}

// Restores the default mode only if a switch was made; the flag itself stays set.
int dmDone(void) {
  if (wmState.modeSwitched) ChangeDisplaySettingsA(nullptr, 0);
  return 0;
}

// Returns the restore call's own result, or 0 when nothing was switched.
int wmRestoreVideoMode(void) {
  if (!wmState.modeSwitched) return 0;
  return ChangeDisplaySettingsA(nullptr, 0);
}

SYS_List_p wmGetVideoModes(void) {
  errClear();
  SYS_List_p list = nullptr;
  DEVMODEA dm;
  // Asks for modes by index until the call fails, keeping every mode in order, duplicates
  // included.
  for (DWORD i = 0;; ++i) {
    ClearDevMode(dm);
    if (!EnumDisplaySettingsA(nullptr, i, &dm)) break;
    auto* mode = static_cast<wm_videomode_t*>(SYS_MemGetTagged(sizeof(wm_videomode_t), "wmGetVideoModes"));
    // head is null when the node could not be added; list takes it only after the record is filled
    // in.
    SYS_List_p head = mode ? SYS_ListAddLast(list, mode) : nullptr;
    if (!head) {
      // A list missing modes would look complete: give none instead.
      SYS_MemFree(mode);
      FreeModes(list);
      errSetLastError(ERR_NOMEM);
      return nullptr;
    }
    mode->width = static_cast<int32_t>(dm.dmPelsWidth);
    mode->height = static_cast<int32_t>(dm.dmPelsHeight);
    mode->bits = static_cast<int32_t>(dm.dmBitsPerPel);
    mode->frequency = static_cast<float>(dm.dmDisplayFrequency);
    list = head;
  }
  return list;
}

int wmSetVideoMode(int32_t width, int32_t height, int32_t bits, float frequency) {
  errClear();
  // An exact match with the desktop mode, frequency included, needs no switch. A request for 0 Hz
  // does not match a 60 Hz desktop, so it goes on to switch.
  if (width == wmState.desktopWidth && height == wmState.desktopHeight && bits == wmState.desktopBits &&
      frequency == static_cast<float>(wmState.desktopFrequency))
    return 0;
  WM_DM_LOG(SYS_DBG_MSG, " switch to %dx%d (%.2fHz) %d bits\n", width, height, static_cast<double>(frequency), bits);
  DEVMODEA dm;
  ClearDevMode(dm);
  dm.dmPelsWidth = static_cast<DWORD>(width);
  dm.dmPelsHeight = static_cast<DWORD>(height);
  dm.dmBitsPerPel = static_cast<DWORD>(bits);
  dm.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
  // Zero leaves the rate to the display. Any other rate is cut toward zero, so 75.9 becomes 75.
  if (frequency != 0.0f) {
    dm.dmFields |= DM_DISPLAYFREQUENCY;
    dm.dmDisplayFrequency = static_cast<DWORD>(frequency);
  }
  // Only a switch that happened is a success; "not updated", bad flags and
  // codes we do not know are not.
  if (ChangeDisplaySettingsA(&dm, CDS_FULLSCREEN) != DISP_CHANGE_SUCCESSFUL) {
    WM_DM_LOG(SYS_DBG_MSG, "  ! unable to switch to requested mode.\n");
    errSetLastError(WM_ERR_VIDEOMODE);
    return -1;
  }
  // Set here and never cleared; dmDone and wmRestoreVideoMode rely on it.
  wmState.modeSwitched = 1;
  return 0;
}
