/*
 * Loads interface-layer text files into heap arrays of layers and animation keys, and draws each
 * layer as a tinted, rotated, optionally textured quad in a fixed 1280 x 720 space. Reader pulls
 * trimmed lines and skips "#" comment lines. ife_read takes a layer count and a header value, then
 * has ReadLayer resolve each texture name, clamp the bound texture and parse key lines word by
 * word. ife_render finds the keys around the given time for each layer and interpolates between
 * them, and ife_free returns textures, keys and layers. The shared Ife state supplies buffer
 * textures, the texture mode and the capture sources set by ife_serve_effects.
 */
#include "app/ife.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "app/appshell.h"
#include "engine/capture.h"
#include "engine/effect.h"
#include "framework/base/log.h"
#include "framework/base/numconv.h"
#include "units/glunit.h"
#include "units/gluunit.h"
#include "units/sysunit.h"
#include "units/texmgr.h"
#include "units/wmunit.h"

using namespace qgl;

// The single instance: ife_resolve_texture reads its buffers, mode and capture pointers, and
// ife_progress reads its counter and interface.
ife_unit_state Ife;

// --- numbers and words -----------------------------------------------------------

ShortString ife_trim(std::string_view text) {
  // Bytes are compared as unsigned, so only codes 0 to 32 go and bytes above 127 stay; "\x01 \tab
  // c\r\n" gives "ab c".
  size_t begin = 0, end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 32) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32) --end;
  return ShortString(text.substr(begin, end - begin));
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Returns the first index at or after i that holds no digit, or text.size().
size_t SkipDigits(std::string_view text, size_t i) {
  while (i < text.size() && IsDigit(text[i])) ++i;
  return i;
}

// Adapts the file layer's line read to ife_line_source, with the SYS_File_p passed as context.
char* FileLine(void* context, char* buffer, int length) {
  return SYS_FileGetStr(static_cast<SYS_File_p>(context), buffer, length);
}

// The line reader: "#" in the first column makes a comment, every other
// line (an empty one too) is a value; past the end a read is empty.
struct Reader {
  ife_line_source source;
  void* context;
  // Set at the first failed read and kept, so later reads return empty without calling the source
  // again, and Integer then fails with an empty error line.
  bool ended = false;

  ShortString Line() {
    char line[512];
    do {
      line[0] = 0;
      if (ended || !source(context, line, sizeof line)) {
        ended = true;
        return ShortString();
      }
      // Forces termination in case the source filled the whole buffer.
      line[sizeof line - 1] = 0;
    } while (line[0] == '#');
    SYS_DbgLog(line);
    // Trimming comes after the "#" check, so "  # text" is a value, not a comment.
    return ife_trim(line);
  }
  // On failure error receives the trimmed line, e.g. "x" for a count line "x".
  bool Integer(int32_t& value, ShortString& error) {
    ShortString line = Line();
    if (ife_parse_int(line.view(), value)) return true;
    error = line;
    return false;
  }
};

}  // namespace

// The shape is checked by hand before SYS_ParseReal sees it; leading spaces and tabs are skipped,
// while trailing ones fail the end check.
bool ife_parse_real(std::string_view text, double& value) {
  value = 0;
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  // Kept so the text handed over includes the sign.
  size_t signAt = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t intEnd = SkipDigits(text, i);
  // Digits on both sides of the point count together: ".5" and "5." have one each, "." has none
  // and fails.
  size_t digits = intEnd - i;
  size_t end = intEnd;
  if (end < text.size() && text[end] == '.') {
    size_t fracEnd = SkipDigits(text, end + 1);
    digits += fracEnd - (end + 1);
    end = fracEnd;
  }
  if (digits == 0) return false;
  // An exponent marker without digits, as in "1e", makes the whole word invalid.
  if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
    size_t e = end + 1;
    if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
    size_t expEnd = SkipDigits(text, e);
    if (expEnd == e) return false;
    end = expEnd;
  }
  if (end != text.size()) return false;
  std::string number(text.substr(signAt, end - signAt));
  value = SYS_ParseReal(number.c_str());
  return true;
}

bool ife_parse_int(std::string_view text, int32_t& value) {
  value = 0;
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return false;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (!IsDigit(text[i])) return false;
    v = v * 10 + (text[i] - '0');
    // Stops at magnitude 2^31, so the 64-bit accumulator never overflows on long digit strings,
    // while "-2147483648" still gets through.
    if (v > INT64_C(0x80000000)) return false;
  }
  if (negative) v = -v;
  // After negation only positive overflow is left: "2147483648" gives 2^31 and fails, while
  // "-2147483648" gives INT32_MIN and passes.
  if (v > std::numeric_limits<int32_t>::max()) return false;
  value = static_cast<int32_t>(v);
  return true;
}

float ife_to_single(double value) {
  if (std::isnan(value)) return 0.0f;
  constexpr double kMax = std::numeric_limits<float>::max();
  // Out-of-range values clamp rather than becoming infinite, so "1e999" reads as FLT_MAX.
  if (value > kMax) return std::numeric_limits<float>::max();
  if (value < -kMax) return -std::numeric_limits<float>::max();
  return static_cast<float>(value);
}

int32_t ife_round(double value) { return SYS_RoundInt32(value); }

ShortString ife_readline(SYS_File_p file) {
  Reader in{FileLine, file};
  return in.Line();
}

// Each single space ends a word, so two spaces make an empty word: in "a b  c" word 3 is empty and
// word 4 is "c".
ShortString ife_word(const ShortString& line, int32_t n) {
  std::string_view rest = line.view();
  for (int32_t i = 1; i < n; ++i) {
    size_t space = rest.find(' ');
    if (space == std::string_view::npos) return ShortString();
    rest.remove_prefix(space + 1);
  }
  // Checked after the loop, which does not run for n below 1, so such n gives an empty word rather
  // than the first one.
  if (n < 1) return ShortString();
  return ife_trim(rest.substr(0, rest.find(' ')));
}

float ife_word_real(const ShortString& line, int32_t n) {
  double value = 0;
  // An empty or malformed word reads as 0.
  if (!ife_parse_real(ife_word(line, n).view(), value)) return 0.0f;
  return ife_to_single(value);
}

// s runs from 0 at a to 1 at b; at s 0.5, easing 1 lies about 0.707 of the way and easing 2 about
// 0.293.
float ife_interpolate(uint8_t easing, float a, float b, float s) {
  constexpr float kHalfPi = 1.57079632679489661923f;
  switch (easing) {
    case 1: return a + (b - a) * std::sin(s * kHalfPi);
    case 2: return a + (b - a) * (1.0f - std::cos(s * kHalfPi));
    default: return a + (b - a) * s;  // also the easings that have no meaning
  }
}

// --- loading -------------------------------------------------------------------------

int32_t ife_resolve_texture(const ShortString& name, const ShortString& folder, ife_texture_loader loader) {
  std::string_view n = name.view();
  // Matches are exact and case-sensitive, so "BUF0.jpg" gives 0 without reaching the loader.
  if (n == "white.tga") return 0;
  // The pointed-to value is read now, so a layer keeps the texture number current at load time.
  if (n == "RT") return Ife.ife_rt_texture_source ? static_cast<int32_t>(*Ife.ife_rt_texture_source) : 0;
  if (n == "GLOW") return Ife.ife_glow_texture_source ? static_cast<int32_t>(*Ife.ife_glow_texture_source) : 0;
  if (n.size() == 8 && n.substr(0, 3) == "BUF" && n[3] >= '0' && n[3] <= '7' && n.substr(4) == ".JPG")
    return Ife.ife_buffers[n[3] - '0'];
  // Any other name beginning "BUF", such as "BUF9.JPG", resolves to 0.
  if (n.substr(0, 3) == "BUF") return 0;
  if (!loader) return 0;
  // Uses the current Ife.ife_texture_mode for every loaded texture.
  return loader(folder.empty() ? name : folder + "\\" + name, Ife.ife_texture_mode);
}

namespace {

template <class T>
T* AllocateZeroed(int32_t count, const char* tag) {
  size_t bytes = static_cast<size_t>(count) * sizeof(T);
  void* block = MemGet(bytes, tag);
  // Failure ends the program, so callers never see null.
  if (!block) FatalError("Out of memory.");
  std::memset(block, 0, bytes);
  return static_cast<T*>(block);
}

// Clamps the texture coordinates of the texture bound now: the one the
// table has just made and bound for the layer, otherwise whichever the last
// bind left (a shared texture handed out again is not bound by the table).
void ClampBoundTexture(void) {
  // Skipped when the glTexParameteri entry is null.
  if (!glTexParameteri) return;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
}

// Word order: time, x, y, easing, rotation, width, height, red, green, blue, alpha; missing words
// read as 0, and time rounds halves to even, so "2.5" gives 2.
void ReadKey(const ShortString& line, ife_keys& key) {
  double time = 0, easing = 0;
  ife_parse_real(ife_word(line, 1).view(), time);
  ife_parse_real(ife_word(line, 4).view(), easing);
  key.time = ife_round(time);
  // Only the low 8 bits of the rounded easing are kept.
  key.easing = static_cast<uint8_t>(static_cast<uint32_t>(ife_round(easing)) & 0xFFu);
  key.x = ife_word_real(line, 2);
  key.y = ife_word_real(line, 3);
  key.rotation = ife_word_real(line, 5);
  key.width = ife_word_real(line, 6);
  key.height = ife_word_real(line, 7);
  key.red = ife_word_real(line, 8);
  key.green = ife_word_real(line, 9);
  key.blue = ife_word_real(line, 10);
  key.alpha = ife_word_real(line, 11);
}

int ReadLayer(Reader& in, ife_layer& layer, const ShortString& folder, ife_texture_loader loader,
              ShortString& error) {
  // Layer lines come in this order: texture name, two extra texts, key count, blend mode, then one
  // line per key.
  layer.texture_name = in.Line();
  layer.extra_text1 = in.Line();
  layer.texture = ife_resolve_texture(layer.texture_name, folder, loader);
  // Runs after every layer whatever its name, because the loader binds nothing itself.
  ClampBoundTexture();
  layer.extra_text2 = in.Line();
  int32_t keys = 0, blend = 0;
  // Returns before any keys are allocated; ife_read then frees the whole interface.
  if (!in.Integer(keys, error) || !in.Integer(blend, error)) return IFE_ERR_NUMBER;
  layer.blend_mode = static_cast<uint8_t>(static_cast<uint32_t>(blend) & 0xFFu);
  // A negative count stores no keys and a larger one is capped: with 10003 in the file,
  // kIfeMaxKeys are stored and the rest are skipped below.
  int32_t stored = keys < 0 ? 0 : (keys > kIfeMaxKeys ? kIfeMaxKeys : keys);
  layer.key_count = stored;
  if (stored > 0) layer.keys = AllocateZeroed<ife_keys>(stored, "Animation keys for interface");
  for (int32_t k = 0; k < stored; ++k) ReadKey(in.Line(), layer.keys[k]);
  // Keys beyond the array are passed over, so the next layer starts where
  // the file has it; a count far beyond the file stops at its end.
  for (int64_t k = stored; k < keys && !in.ended; ++k) in.Line();
  return IFE_OK;
}

}  // namespace

int ife_read(ife_interface& ifc, ife_line_source source, void* context, const ShortString& textureFolder,
             ife_texture_loader loader, ShortString& error) {
  Reader in{source, context};
  // Starts empty, so a failure on the first two lines leaves no layers behind.
  ifc = ife_interface{0, 0, nullptr};
  int32_t count = 0, header = 0;
  if (!in.Integer(count, error)) return IFE_ERR_NUMBER;
  if (!in.Integer(header, error)) return IFE_ERR_NUMBER;
  ifc.header_value = header;
  // No layers are allocated, but the header value is still kept.
  if (count <= 0) return IFE_OK;
  if (count > kIfeMaxLayers) count = kIfeMaxLayers;
  ifc.layers = AllocateZeroed<ife_layer>(count, "Interface layers");
  // Each zeroed slot gets a constructed ife_layer, which ife_free matches with destroy_at.
  for (int32_t i = 0; i < count; ++i) std::construct_at(&ifc.layers[i]);
  ifc.layer_count = count;
  for (int32_t i = 0; i < count; ++i) {
    // Every layer is freed, including those not yet read, since all were constructed; error holds
    // the failing line.
    if (ReadLayer(in, ifc.layers[i], textureFolder, loader, error) != IFE_OK) {
      ife_free(ifc);
      return IFE_ERR_NUMBER;
    }
  }
  return IFE_OK;
}

void ife_load(ife_interface& ifc, const ShortString& fileName, const ShortString& textureFolder) {
  Log(ShortString("[ife] load: ") + fileName);
  SYS_File_p file = SYS_FileOpen(PasStr(fileName), SYS_FILE_TEXT);
  if (!file) FatalError(ShortString("Unable to open ") + fileName);
  ShortString error;
  int result = ife_read(ifc, FileLine, file, textureFolder, LoadTexture, error);
  // The file is closed before FatalError reports the bad line.
  SYS_FileClose(file);
  if (result != IFE_OK) FatalError(ShortString("Invalid number in ") + fileName + ": '" + error + "'");
}

// --- drawing ------------------------------------------------------------------------

namespace {

void SetBlendMode(uint8_t mode) {
  // Indexed by mode; row 0 is never used, and modes above 5 leave the blend state as the previous
  // layer set it.
  static const GLenum kFactors[6][2] = {{0, 0},
                                        {GL_ONE, GL_ONE},
                                        {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
                                        {GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA},
                                        {GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR},
                                        {GL_ZERO, GL_ONE_MINUS_SRC_COLOR}};
  if (mode == 0) {
    glDisable(GL_BLEND);
  } else if (mode <= 5) {
    glEnable(GL_BLEND);
    glBlendFunc(kFactors[mode][0], kFactors[mode][1]);
  }
}

// The keys around t: f the last at or before it, g the first at or after it
// (with increasing key times), and the fraction between them.
void FindKeys(const ife_layer& layer, float t, int32_t& f, int32_t& g, float& s) {
  // One pass: f ends as the highest index whose time is at or before t, g as the lowest at or
  // after it. Before the first key both are 0; after the last both are k-1. For keys at 100 and
  // 300 and t 200: f 0, g 1, s 0.5.
  int32_t k = layer.key_count;
  f = 0;
  g = k - 1;
  for (int32_t j = 0; j < k; ++j) {
    if (t >= static_cast<float>(layer.keys[j].time)) f = j;
    if (t <= static_cast<float>(layer.keys[k - 1 - j].time)) g = k - 1 - j;
  }
  s = 0.0f;
  // Equal or unordered key times give no span to divide by.
  double span = static_cast<double>(layer.keys[g].time) - layer.keys[f].time;
  // On a key, as at t 300, f equals g and s stays 0.
  if (f != g && span > 0) s = static_cast<float>((t - static_cast<double>(layer.keys[f].time)) / span);
}

bool FlipsRows(std::string_view name) { return name == "RT" || name == "BUF0.JPG" || name == "BUF2.JPG"; }

void DrawLayer(const ife_layer& layer, float t) {
  // Resets every matrix for each layer, so transforms do not accumulate; the projection matrix
  // stays current, and the translate and rotate below multiply it.
  ife_drawing_space();
  SetBlendMode(layer.blend_mode);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(layer.texture));

  int32_t f, g;
  float s;
  FindKeys(layer, t, f, g, s);
  // Valid only because ife_render skips layers without keys.
  const ife_keys& a = layer.keys[f];
  const ife_keys& b = layer.keys[g];
  // The easing always comes from the earlier key f.
  uint8_t e = a.easing;
  // With keys at times 100 and 300, x 0 to 200 and rotation 0 to 90, t 200 gives translate 100 and
  // rotate 45.
  float rotation = ife_interpolate(e, a.rotation, b.rotation, s);
  float x = ife_interpolate(e, a.x, b.x, s);
  float y = ife_interpolate(e, a.y, b.y, s);
  float w = ife_interpolate(e, a.width, b.width, s);
  float h = ife_interpolate(e, a.height, b.height, s);
  // Channels run 0 to 255 in the file, so 128 becomes about 0.502.
  float red = ife_interpolate(e, a.red, b.red, s) / 255.0f;
  float green = ife_interpolate(e, a.green, b.green, s) / 255.0f;
  float blue = ife_interpolate(e, a.blue, b.blue, s) / 255.0f;
  float alpha = ife_interpolate(e, a.alpha, b.alpha, s) / 255.0f;

  glColor4f(red, green, blue, alpha);
  glTranslatef(x, y, 0);
  glRotatef(rotation, 0, 0, 1);
  // The layer was bound and texturing enabled above; "white.tga" alone is drawn untextured.
  if (layer.texture_name == "white.tga")
    glDisable(GL_TEXTURE_2D);
  else
    glEnable(GL_TEXTURE_2D);

  // Unit square centred on the origin and scaled by w and h, so x and y mark the centre; 200 by
  // 100 gives corners at 100, 50.
  static const float kCorners[4][2] = {{0.5f, 0.5f}, {0.5f, -0.5f}, {-0.5f, -0.5f}, {-0.5f, 0.5f}};
  static const float kImageRows[4][2] = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};
  static const float kFrameRows[4][2] = {{1, 1}, {1, 0}, {0, 0}, {0, 1}};
  // These three names take their texture rows in the opposite vertical order.
  const float(*uv)[2] = FlipsRows(layer.texture_name.view()) ? kFrameRows : kImageRows;
  glBegin(GL_QUADS);
  for (int c = 0; c < 4; ++c) {
    glTexCoord2f(uv[c][0], uv[c][1]);
    glVertex2f(kCorners[c][0] * w, kCorners[c][1] * h);
  }
  glEnd();
}

}  // namespace

void ife_drawing_space(void) {
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Origin at the lower left, with y up; leaves the projection matrix current.
  gluOrtho2D(0, 1280, 0, 720);
}

void ife_render(ife_interface& ifc, float time) {
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_CULL_FACE);
  // A null layers array ends the loop even with a positive count.
  for (int32_t i = 0; i < ifc.layer_count && ifc.layers; ++i) {
    const ife_layer& layer = ifc.layers[i];
    // A layer without keys has nothing to be drawn from.
    if (layer.key_count <= 0 || !layer.keys) continue;
    DrawLayer(layer, time);
  }
  // Leaves model-view current for the caller, since each layer ends with the projection matrix
  // selected.
  glMatrixMode(GL_MODELVIEW);
}

void ife_free(ife_interface& ifc) {
  if (ifc.layer_count > 0 && ifc.layers) {
    for (int32_t i = 0; i < ifc.layer_count; ++i) {
      ife_layer& layer = ifc.layers[i];
      ReleaseTexture(layer.texture);
      MemFree(layer.keys);
      std::destroy_at(&layer);
    }
  }
  // Runs even with no layers, and leaves the interface empty so ife_read can fill it again.
  MemFree(ifc.layers);
  ifc.layers = nullptr;
  ifc.layer_count = 0;
}

void ife_progress(void) {
  ++Ife.ife_progress_counter;
  // Each call advances the counter one step and derives the draw time from it.
  ife_render(Ife.ife_progress_interface, static_cast<float>(Ife.ife_progress_counter) * 14.0845f);
  // One call presents one frame.
  wmSwapBuffers(Shell.AppWindow);
}

void ife_serve_effects(void) {
  EffectInterfaces = {ife_progress, ife_load, ife_free, ife_render};
  // Stores addresses, so later changes to the capture fields reach layers that load afterwards.
  Ife.ife_rt_texture_source = &CaptureUnit.FramebufferTextures[0];
  Ife.ife_glow_texture_source = &CaptureUnit.GlowTexture;
}
