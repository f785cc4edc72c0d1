// Test helper: the GL unit's procedure variables (namespace qgl) pointed at
// the tests' one GL recorder (testsupport/wm/glrecorder.h), for tests of the
// units, the engine and the music disk.
#pragma once
#include "testsupport/wm/glrecorder.h"
#include "units/glunit.h"
#include "units/gluunit.h"

namespace glrec {

// wglSwapIntervalEXT: each request recorded in swapIntervals, always granted.
inline QGL_BOOL SwapInterval(int interval) {
  rec.swapIntervals.push_back(interval);
  return 1;
}

// Empties the recorder and points the texture entries at it.
inline void UseRecordingUnitTextures() {
  rec = Recorder{};
  qgl::glGenTextures = GenTextures;
  qgl::glBindTexture = BindTexture;
  qgl::glTexParameteri = TexParameteri;
  qgl::glPixelStorei = PixelStorei;
  qgl::glTexImage2D = TexImage2D;
  qgl::gluBuild2DMipmaps = Build2DMipmaps;
  qgl::glCompressedTexImage2DARB = CompressedTexImage2D;
  qgl::glDeleteTextures = DeleteTextures;
}

// As UseRecordingUnitTextures, with the state, drawing and error calls the
// music disk makes as well; wglSwapIntervalEXT is recorded, or left null
// (the extension missing) without withSwapInterval.
inline void InstallUnitRecorder(bool withSwapInterval = true) {
  UseRecordingUnitTextures();
  qgl::glEnable = Enable;
  qgl::glDisable = Disable;
  qgl::glBlendFunc = BlendFunc;
  qgl::glMatrixMode = MatrixMode;
  qgl::glLoadIdentity = LoadIdentity;
  qgl::gluOrtho2D = Ortho2D;
  qgl::glColor4f = Color4f;
  qgl::glColor3f = Color3f;
  qgl::glTranslatef = Translatef;
  qgl::glRotatef = Rotatef;
  qgl::glBegin = Begin;
  qgl::glEnd = End;
  qgl::glTexCoord2f = TexCoord2f;
  qgl::glVertex2f = Vertex2f;
  qgl::glViewport = Viewport;
  qgl::glClear = Clear;
  qgl::glClearColor = ClearColor;
  qgl::glLineWidth = LineWidth;
  qgl::glGetError = GetError;
  qgl::gluErrorString = ErrorString;
  qgl::wglSwapIntervalEXT = withSwapInterval ? SwapInterval : nullptr;
}

}  // namespace glrec
