// The texture cache's GL calls recorded, for tests of the modules above the
// loader: the framework's tables filled with the tests' one GL recorder
// (testsupport/wm/glrecorder.h, whose header lists the lines it records).
#pragma once
#include "framework/wm/gl.h"
#include "testsupport/wm/glrecorder.h"

namespace tlfix {

// The recorder emptied and its texture calls in wmGL and wmGLU; every other
// entry is null.
inline void InstallTextureRecorder() { glrec::InstallTextureRecorder(wmGL, wmGLU); }

}  // namespace tlfix
