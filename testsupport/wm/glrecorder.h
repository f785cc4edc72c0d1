// Test helper: the one GL recorder of the tests. Its functions record each
// call as one line of text in `glrec::rec`, and fill whichever table a test
// points at them: the framework's wmGL and wmGLU (framework/wm/gl.h, with
// InstallTextureRecorder or InstallRecorder below) or the GL unit's
// procedure variables in namespace qgl (testsupport/units/glrecording.h).
// Every upload reads all the bytes the real GL would read, so the sanitizer
// sees an image smaller than it claims; a tracked block that is too short
// is also marked " overread" in the call's text.
//
// Recorded lines, one per call (numbers printed with %g):
//   "enable 0xDE1" "disable 0xBE2" "blend 0x300 0x301" "hint 0xC52 0x1102"
//   "begin 0x7" "end" "vertex 10 20" "texcoord 0 0.25" "color 1 0 0 0.5"
//   "color3 1 0 0" "translate 1 2 0" "rotate 45" "linewidth 1"
//   "shade 0x1D01" "matrix 0x1701" "identity" "ortho 0 800 0 600 -10 10"
//   (glOrtho) "ortho 0 1280 0 720" (gluOrtho2D) "viewport 0 0 640 480"
//   "clearcolor 0.13 0.17 0.23 1" "clear 0x4100" "gen 1" "bind 0xDE1 1"
//   "delete 1" "param 0x2801 0x2601" "image 0 4 512x64 0x1908" (" null"
//   without pixels) "mipmaps 4 64x64 0x1908" "compressed 0 0x83F1 4x4 8".
#pragma once
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/base/log.h"
#include "framework/base/mem.h"
#include "framework/wm/glconst.h"
#include "framework/wm/gltypes.h"

namespace glrec {

struct Recorder {
  std::vector<std::string> calls;
  GLuint next = 1;  // the next texture name glGenTextures gives
  int unpackAlignment = 4;
  std::vector<int> alignmentAtUpload;  // the unpack alignment at each uncompressed upload
  std::vector<GLenum> pendingErrors;   // what glGetError gives, in order
  std::vector<int> swapIntervals;      // each wglSwapIntervalEXT request (the GL unit's)
  size_t textureBytesSeen = 0;         // the sum of every byte uploaded
  // With keepImages set, the pixels of every uncompressed upload, in order.
  bool keepImages = false;
  std::vector<std::vector<unsigned char>> images;

  // The calls whose text starts with the prefix, and how many there are.
  std::vector<std::string> With(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& c : calls)
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
  }
  size_t Count(const std::string& prefix) const { return With(prefix).size(); }
};
inline Recorder rec;

inline std::string Hex(unsigned v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%X", v);
  return b;
}

inline std::string Num(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

inline void Put(std::string line) { rec.calls.push_back(std::move(line)); }

inline size_t BytesPerPixel(GLenum format) {
  switch (format) {
    case GL_LUMINANCE: return 1;
    case GL_RGB:
    case GL_BGR_EXT: return 3;
    default: return 4;
  }
}

inline size_t ImageBytes(GLsizei w, GLsizei h, GLenum format) {
  return static_cast<size_t>(w) * static_cast<size_t>(h) * BytesPerPixel(format);
}

// Reads n bytes at p as the GL would, adding them to the bytes seen (and
// keeping them when asked to); " overread" when p is a tracked block shorter
// than n. The last error stays as the code under test left it.
inline std::string Touch(const void* p, size_t n, bool keep) {
  {
    SYS_ErrKeeper unchanged;
    const int64_t size = SYS_MemSize(p);
    if (size >= 0 && static_cast<uint64_t>(size) < n) return " overread";
  }
  std::vector<unsigned char> copy(n);
  if (n) std::memcpy(copy.data(), p, n);
  for (unsigned char byte : copy) rec.textureBytesSeen += byte;
  if (keep) rec.images.push_back(std::move(copy));
  return "";
}

// --- state and drawing ----------------------------------------------------------------------

inline void Enable(GLenum cap) { Put("enable " + Hex(cap)); }
inline void Disable(GLenum cap) { Put("disable " + Hex(cap)); }
inline void BlendFunc(GLenum s, GLenum d) { Put("blend " + Hex(s) + " " + Hex(d)); }
inline void Hint(GLenum t, GLenum m) { Put("hint " + Hex(t) + " " + Hex(m)); }
inline void LineWidth(GLfloat w) { Put("linewidth " + Num(w)); }
inline void ShadeModel(GLenum m) { Put("shade " + Hex(m)); }
inline void Begin(GLenum mode) { Put("begin " + Hex(mode)); }
inline void End() { Put("end"); }
inline void Vertex2f(GLfloat x, GLfloat y) { Put("vertex " + Num(x) + " " + Num(y)); }
inline void Vertex2i(GLint x, GLint y) { Put("vertex " + Num(x) + " " + Num(y)); }
inline void Vertex2d(GLdouble x, GLdouble y) { Put("vertex " + Num(x) + " " + Num(y)); }
inline void TexCoord2f(GLfloat s, GLfloat t) { Put("texcoord " + Num(s) + " " + Num(t)); }
inline void Color4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
  Put("color " + Num(r) + " " + Num(g) + " " + Num(b) + " " + Num(a));
}
inline void Color4fv(const GLfloat* c) { Color4f(c[0], c[1], c[2], c[3]); }
inline void Color3f(GLfloat r, GLfloat g, GLfloat b) { Put("color3 " + Num(r) + " " + Num(g) + " " + Num(b)); }
inline void Translatef(GLfloat x, GLfloat y, GLfloat z) { Put("translate " + Num(x) + " " + Num(y) + " " + Num(z)); }
inline void Rotatef(GLfloat a, GLfloat, GLfloat, GLfloat) { Put("rotate " + Num(a)); }
inline void MatrixMode(GLenum m) { Put("matrix " + Hex(m)); }
inline void LoadIdentity() { Put("identity"); }
inline void Ortho(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) {
  Put("ortho " + Num(l) + " " + Num(r) + " " + Num(b) + " " + Num(t) + " " + Num(n) + " " + Num(f));
}
inline void Ortho2D(GLdouble l, GLdouble r, GLdouble b, GLdouble t) {
  Put("ortho " + Num(l) + " " + Num(r) + " " + Num(b) + " " + Num(t));
}
inline void Viewport(GLint x, GLint y, GLsizei w, GLsizei h) {
  Put("viewport " + Num(x) + " " + Num(y) + " " + Num(w) + " " + Num(h));
}
inline void ClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a) {
  Put("clearcolor " + Num(r) + " " + Num(g) + " " + Num(b) + " " + Num(a));
}
inline void Clear(GLbitfield m) { Put("clear " + Hex(m)); }

// --- textures -------------------------------------------------------------------------------

inline void GenTextures(GLsizei n, GLuint* t) {
  for (GLsizei i = 0; i < n; ++i) t[i] = rec.next++;
  Put("gen " + std::to_string(t[0]));
}
inline void BindTexture(GLenum target, GLuint t) { Put("bind " + Hex(target) + " " + std::to_string(t)); }
inline void DeleteTextures(GLsizei, const GLuint* t) { Put("delete " + std::to_string(t[0])); }
inline void TexParameteri(GLenum, GLenum pname, GLint v) {
  Put("param " + Hex(pname) + " " + Hex(static_cast<unsigned>(v)));
}
inline void PixelStorei(GLenum pname, GLint v) {
  if (pname == GL_UNPACK_ALIGNMENT) rec.unpackAlignment = v;
}
inline void TexImage2D(GLenum, GLint level, GLint comps, GLsizei w, GLsizei h, GLint, GLenum format, GLenum,
                       const void* p) {
  rec.alignmentAtUpload.push_back(rec.unpackAlignment);
  const std::string read = p ? Touch(p, ImageBytes(w, h, format), rec.keepImages) : " null";
  Put("image " + std::to_string(level) + " " + std::to_string(comps) + " " + std::to_string(w) + "x" +
      std::to_string(h) + " " + Hex(format) + read);
}
inline GLint Build2DMipmaps(GLenum, GLint comps, GLsizei w, GLsizei h, GLenum format, GLenum, const void* p) {
  rec.alignmentAtUpload.push_back(rec.unpackAlignment);
  const std::string read = p ? Touch(p, ImageBytes(w, h, format), false) : " null";
  Put("mipmaps " + std::to_string(comps) + " " + std::to_string(w) + "x" + std::to_string(h) + " " + Hex(format) +
      read);
  return 0;
}
inline void CompressedTexImage2D(GLenum, GLint level, GLenum format, GLsizei w, GLsizei h, GLint, GLsizei size,
                                 const void* p) {
  const std::string read = p ? Touch(p, static_cast<size_t>(size), false) : " null";
  Put("compressed " + std::to_string(level) + " " + Hex(format) + " " + std::to_string(w) + "x" +
      std::to_string(h) + " " + std::to_string(size) + read);
}

// --- errors and swapping --------------------------------------------------------------------

inline GLenum GetError() {
  if (rec.pendingErrors.empty()) return 0;
  GLenum e = rec.pendingErrors.front();
  rec.pendingErrors.erase(rec.pendingErrors.begin());
  return e;
}
inline const GLubyte* ErrorString(GLenum e) {
  static const GLubyte kInvalidEnum[] = "invalid enumerant";
  return e == GL_INVALID_ENUM ? kInvalidEnum : nullptr;
}

// --- the framework's tables -----------------------------------------------------------------

// Empties the recorder and fills the framework's tables (wmGL, wmGLU, of
// framework/wm/gl.h, which the includer brings) with the texture recorders;
// every other entry is null.
template <class GLTable, class GLUTable>
void InstallTextureRecorder(GLTable& gl, GLUTable& glu) {
  rec = Recorder{};
  gl = GLTable{};
  glu = GLUTable{};
  gl.glEnable = Enable;
  gl.glDisable = Disable;
  gl.glGenTextures = GenTextures;
  gl.glBindTexture = BindTexture;
  gl.glDeleteTextures = DeleteTextures;
  gl.glTexParameteri = TexParameteri;
  gl.glPixelStorei = PixelStorei;
  gl.glTexImage2D = TexImage2D;
  gl.glCompressedTexImage2DARB = CompressedTexImage2D;
  gl.glGetError = GetError;
  glu.gluBuild2DMipmaps = Build2DMipmaps;
}

// As InstallTextureRecorder, with the drawing calls the widgets make as well.
template <class GLTable, class GLUTable>
void InstallRecorder(GLTable& gl, GLUTable& glu) {
  InstallTextureRecorder(gl, glu);
  gl.glBegin = Begin;
  gl.glEnd = End;
  gl.glVertex2f = Vertex2f;
  gl.glVertex2i = Vertex2i;
  gl.glVertex2d = Vertex2d;
  gl.glTexCoord2f = TexCoord2f;
  gl.glColor4f = Color4f;
  gl.glColor4fv = Color4fv;
  gl.glBlendFunc = BlendFunc;
  gl.glHint = Hint;
  gl.glLineWidth = LineWidth;
  gl.glShadeModel = ShadeModel;
  gl.glMatrixMode = MatrixMode;
  gl.glLoadIdentity = LoadIdentity;
  gl.glOrtho = Ortho;
  gl.glViewport = Viewport;
  gl.glClearColor = ClearColor;
  gl.glClear = Clear;
}

}  // namespace glrec
