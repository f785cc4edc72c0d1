/*
 * Draws one mesh object of a scene through the qgl entry points, in four variants built from
 * shared steps. Each public draw first resolves the index with FindObject or Find, which refuse it
 * before any GL call. PushPlacement then puts the object's position track, pivot rotation and, for
 * DrawObject, DrawUnit's offset and scale on the model-view stack, and PopPlacement undoes this
 * after drawing. Source takes arrays from the object's buffer objects when it has them and
 * glBindBufferARB is loaded, and otherwise from the record's client-memory copies. DrawMesh
 * enables the arrays, draws, disables them and unbinds, in that order.
 */
#include "engine/draw.h"

#include <cmath>
#include <iterator>

#include "engine/camera.h"
#include "engine/loader.h"
#include "engine/vector.h"
#include "units/glunit.h"

using namespace qgl;

// Shared with the rest of the engine; nothing in this file resets its counters.
DrawUnitState DrawUnit;

namespace {

constexpr int kIndicesPerFace = 3;
// Strides are the record struct sizes, so any padding in those structs is stepped over.
constexpr GLsizei kVectorStride = sizeof(_OVX_VECTOR);
constexpr GLsizei kTexCoordStride = sizeof(_OVX_TEXTCOORD);
constexpr GLsizei kColorStride = sizeof(_OVX_RGB);
constexpr float kEdgeLineWidth = 2.0f;
// Any other rendermode makes DrawObjectBlack draw the triangle faces instead of the 16-bit strip.
constexpr uint8_t kRenderModeStrip = 1;
constexpr uint8_t kTextureWrapClamp = 1;
constexpr uint8_t kDistanceCullNever = 0;
// DistanceCullDrawn hides the object for every distancecull value other than these two.
constexpr uint8_t kDistanceCullByLimit = 1;

// An object the draws may touch: its index and its material's index lie
// inside the scene's arrays. Null when not.
struct Drawable {
  // Find sets both pointers together or leaves both null, so the bool test looks only at the
  // object.
  const _OVX_OBJECT* object = nullptr;
  const _OVX_MATERIAL* material = nullptr;
  explicit operator bool() const { return object != nullptr; }
};

// The object alone, for the draws that never read its material.
const _OVX_OBJECT* FindObject(const _OVX_SCENE* scene, int32_t index) {
  // Accepts only indices in [0, objectcount). With objectcount 2, it takes 0 and 1 and refuses -1,
  // 2, INT_MIN and INT_MAX.
  if (!scene || !scene->objects || index < 0 || index >= scene->objectcount) return nullptr;
  return &scene->objects[index];
}

Drawable Find(const _OVX_SCENE* scene, int32_t index) {
  const _OVX_OBJECT* o = FindObject(scene, index);
  // An object whose material index lies outside [0, materialcount) gives an empty Drawable even
  // though the object itself exists.
  if (!o || !scene->materials || o->material < 0 || o->material >= scene->materialcount) return {};
  return {o, &scene->materials[o->material]};
}

// Each value applies a prefix of the steps of the one above it.
enum class Placement {
  Full,         // position track, pivot and rotation, ObjectOffset, RenderScale
  Rotated,      // position track, pivot and rotation
  TrackOnly,    // position track
};

// Pushes the model-view matrix and applies the object's placement to it.
void PushPlacement(const _OVX_SCENE* scene, int32_t index, float time, Placement placement) {
  // Callers pass only an index that FindObject accepted.
  const _OVX_OBJECT& o = scene->objects[index];
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  // Without position keys, the track adds no translation.
  if (o.positionkeycount > 0) {
    _OVX_VECTOR p;
    ObjectPositionAtTime(p, scene, index, time);
    glTranslatef(p.x, p.y, p.z);
  }
  // The early returns still leave the pushed matrix, so PopPlacement must follow in every case.
  if (placement == Placement::TrackOnly) return;
  // Rotates about the pivot. Because GL post-multiplies, a vertex is moved by -pivot, turned about
  // Z, then Y, then X, and moved back.
  glTranslatef(o.pivot.x, o.pivot.y, o.pivot.z);
  glRotatef(o.rotation.x, 1.0f, 0.0f, 0.0f);
  glRotatef(o.rotation.y, 0.0f, 1.0f, 0.0f);
  glRotatef(o.rotation.z, 0.0f, 0.0f, 1.0f);
  glTranslatef(-o.pivot.x, -o.pivot.y, -o.pivot.z);
  if (placement == Placement::Rotated) return;
  // The scale reaches the vertices before the offset, so the offset itself is not scaled.
  glTranslatef(DrawUnit.ObjectOffset.x, DrawUnit.ObjectOffset.y, DrawUnit.ObjectOffset.z);
  glScalef(DrawUnit.RenderScale.x, DrawUnit.RenderScale.y, DrawUnit.RenderScale.z);
}

void PopPlacement() {
  // Selects model-view again so the pop always hits the stack that PushPlacement pushed.
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

void SetFog(const _OVX_OBJECT& o) {
  if (!o.fog) {
    glDisable(GL_FOG);
    return;
  }
  glEnable(GL_FOG);
  static constexpr GLint kFogModes[] = {GL_LINEAR, GL_EXP, GL_EXP2};
  // fogmode 0, 1 and 2 pick linear, exp and exp2. Any other value keeps GL's previous mode while
  // fog stays enabled.
  if (o.fogmode < std::size(kFogModes)) glFogi(GL_FOG_MODE, kFogModes[o.fogmode]);
  glFogf(GL_FOG_DENSITY, o.fogparam.density);
  glFogf(GL_FOG_START, o.fogparam.start);
  glFogf(GL_FOG_END, o.fogparam.end);
  const GLfloat colour[4] = {o.fogcolor.r, o.fogcolor.g, o.fogcolor.b, o.fogcolor.a};
  glFogfv(GL_FOG_COLOR, colour);
}

void SetCulling(const _OVX_OBJECT& o) {
  if (o.backfacecull) {
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
  } else {
    glDisable(GL_CULL_FACE);
  }
}

void SetLighting(bool on) {
  if (on)
    glEnable(GL_LIGHTING);
  else
    glDisable(GL_LIGHTING);
}

void BindMaterialTexture(const _OVX_MATERIAL& m, bool anisotropy) {
  if (!m.textured) {
    glDisable(GL_TEXTURE_2D);
    return;
  }
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(m.textureid));
  if (anisotropy) {
    GLfloat most = 1.0f;
    // When the query writes nothing, most stays 1.
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &most);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, most);
  }
  // texturewrap 1 clamps both axes to the edge; every other value repeats.
  const GLint wrap = m.texturewrap == kTextureWrapClamp ? GL_CLAMP_TO_EDGE : GL_REPEAT;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

void SetMaterial(const _OVX_RGB& ambient, const _OVX_RGB& diffuse, const _OVX_RGB& specular, float alpha,
                 int32_t shine) {
  // The same alpha goes into all three colours, so it is the material's alpha under lighting.
  const GLfloat a[4] = {ambient.r, ambient.g, ambient.b, alpha};
  const GLfloat d[4] = {diffuse.r, diffuse.g, diffuse.b, alpha};
  const GLfloat s[4] = {specular.r, specular.g, specular.b, alpha};
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, a);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, d);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, s);
  glShadeModel(GL_SMOOTH);
  glMateriali(GL_FRONT_AND_BACK, GL_SHININESS, shine);
}

// Scales only the three channels; the coloured pass uses it with scene->colorscale.
_OVX_RGB Scaled(const _OVX_RGB& c, float f) { return {c.r * f, c.g * f, c.b * f}; }

void LoadTextureMatrix(float utile, float vtile, const _OVX_VECTOR& scroll, float time) {
  GLfloat m[16];
  ObjectTextureMatrix(m, utile, vtile, scroll, time);
  glMatrixMode(GL_TEXTURE);
  // Switches back to model-view so the placement pop works on the right stack.
  glLoadMatrixf(m);
  glMatrixMode(GL_MODELVIEW);
}

// Where GL finds one array of an object: in its buffer object when it has
// one and the GL can bind it (the pointer is then an offset of 0), else in
// the copy the record keeps in client memory. Absent when neither exists.
struct ArraySource {
  bool present = false;
  const void* pointer = nullptr;
};

ArraySource Source(GLenum target, uint32_t buffer, const void* client) {
  if (buffer != 0 && glBindBufferARB) {
    glBindBufferARB(target, buffer);
    // A null pointer here is offset 0 into the bound buffer.
    return {true, nullptr};
  }
  // Unbinding first means a buffer left bound by an earlier array cannot turn this client pointer
  // into an offset.
  if (glBindBufferARB) glBindBufferARB(target, 0);
  return {client != nullptr, client};
}

// Client-memory arrays (colours, the black draw) must not be read as
// offsets into a buffer left bound.
void UnbindBuffers() {
  if (!glBindBufferARB) return;
  glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
  glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
}

enum class TexCoords { Off, On };

// Vertex, normal and (when asked) texture-coordinate arrays of the object,
// enabled and pointed at their sources; false when there are no vertices.
bool EnableArrays(const _OVX_OBJECT& o, TexCoords texcoords) {
  const ArraySource v = Source(GL_ARRAY_BUFFER_ARB, o.vertexbuffer, o.vertices);
  if (!v.present) return false;
  glEnableClientState(GL_VERTEX_ARRAY);
  // GL records the bound buffer with the pointer, so the later Source calls may rebind without
  // disturbing the vertices.
  glVertexPointer(3, GL_FLOAT, kVectorStride, v.pointer);
  if (o.hasnormals) {
    const ArraySource n = Source(GL_ARRAY_BUFFER_ARB, o.normalbuffer, o.normals);
    if (n.present) {
      glEnableClientState(GL_NORMAL_ARRAY);
      glNormalPointer(GL_FLOAT, kVectorStride, n.pointer);
    }
  }
  if (texcoords == TexCoords::On) {
    const ArraySource t = Source(GL_ARRAY_BUFFER_ARB, o.texcoordbuffer, o.texcoords);
    if (t.present) {
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      glTexCoordPointer(2, GL_FLOAT, kTexCoordStride, t.pointer);
    }
  }
  return true;
}

void DisableArrays(const _OVX_OBJECT& o) {
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  // DrawMesh asks for texture coordinates only when hastexcoords holds, so this test covers every
  // case in which they were enabled.
  if (o.hastexcoords) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

void DrawTriangles(const _OVX_OBJECT& o, int32_t indexCount) {
  const ArraySource indices = Source(GL_ELEMENT_ARRAY_BUFFER_ARB, o.indexbuffer, o.faces);
  // An indexCount of 0 skips the call. With no faces, or a fraction of 0, DrawnIndexCount returns
  // 0.
  if (indices.present && indexCount > 0) glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_INT, indices.pointer);
}

// Vertices, normals and (textured material) texture coordinates of the
// object as triangles, indexCount indices of them.
void DrawMesh(const _OVX_OBJECT& o, const _OVX_MATERIAL& m, int32_t indexCount) {
  // Texture coordinates are used only when the mesh has them and the material is textured.
  const bool textured = o.hastexcoords && m.textured;
  if (EnableArrays(o, textured ? TexCoords::On : TexCoords::Off)) DrawTriangles(o, indexCount);
  // Disables and unbinds even when EnableArrays returned false.
  DisableArrays(o);
  UnbindBuffers();
}

void Count(const _OVX_OBJECT& o) {
  // Adds the whole facecount, whatever share DrawFraction drew.
  DrawUnit.TrianglesDrawn += o.facecount;
  DrawUnit.ObjectsDrawn += 1;
}

// A negative fraction means every face.
int32_t AllIndices(const _OVX_OBJECT& o) { return DrawnIndexCount(o.facecount, -1.0f); }

// A second draw of the object's own triangles where its depth is equal,
// textured by a sphere map.
void EnvironmentPass(const _OVX_OBJECT& o, const _OVX_MATERIAL& m) {
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(m.envmapid));
  // Sphere-map generation derives S and T on its own, so the texture-coordinate array stays off
  // here.
  glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
  glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
  glEnable(GL_TEXTURE_GEN_S);
  glEnable(GL_TEXTURE_GEN_T);
  // EQUAL passes only fragments at the depth the first pass left. envmapblend chooses alpha
  // blending over additive.
  glDepthFunc(GL_EQUAL);
  glEnable(GL_BLEND);
  if (m.envmapblend)
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  else
    glBlendFunc(GL_ONE, GL_ONE);
  glColor4f(m.envmapcolor.r, m.envmapcolor.g, m.envmapcolor.b, m.envmapalpha);
  if (EnableArrays(o, TexCoords::Off)) DrawTriangles(o, AllIndices(o));
  DisableArrays(o);
  UnbindBuffers();
  // Depth, texgen and blending are restored, but texturing stays enabled with the environment map
  // bound.
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
  glDisable(GL_BLEND);
}

bool DistanceDrawn(const _OVX_SCENE* scene, const _OVX_OBJECT& o) {
  // Measured from the pivot, not from the animated position.
  return DistanceCullDrawn(o.distancecull, DrawUnit.CameraEye, o.pivot, scene->distancelimit);
}

// The corner indices of a face, when all of them name a vertex.
bool FaceInside(const _OVX_FACE& f, int32_t vertexcount) {
  return f.a >= 0 && f.b >= 0 && f.c >= 0 && f.a < vertexcount && f.b < vertexcount && f.c < vertexcount;
}

void Vertex(const _OVX_VECTOR& v) { glVertex3f(v.x, v.y, v.z); }

}  // namespace

bool DistanceCullDrawn(uint8_t distancecull, const _OVX_VECTOR& eye, const _OVX_VECTOR& pivot, float limit) {
  if (distancecull == kDistanceCullNever) return true;
  if (distancecull != kDistanceCullByLimit) return false;
  // With the eye at (3,4,0) and the pivot at the origin, the distance is 5, so a limit of 5 draws
  // it; moving the pivot to z -0.01 hides it.
  return VecLength(VecSub(eye, pivot)) <= limit;
}

int32_t DrawnIndexCount(int32_t facecount, float fraction) {
  if (facecount <= 0) return 0;
  if (fraction < 0.0f) return kIndicesPerFace * facecount;
  // Above 1 the count would run past the end of the index buffer.
  const double share = fraction <= 1.0f ? fraction : 1.0;
  // 101 faces at 0.5 give trunc(50.5) = 50, so 150 indices; 3 faces at 0.999 give trunc(2.997) =
  // 2, so 6 indices.
  return kIndicesPerFace * static_cast<int32_t>(std::trunc(facecount * share));
}

void ObjectTextureMatrix(float matrix[16], float utile, float vtile, const _OVX_VECTOR& scroll, float time) {
  for (int k = 0; k < 16; ++k) matrix[k] = 0.0f;
  matrix[0] = utile;
  matrix[5] = vtile;
  matrix[10] = 1.0f;
  matrix[15] = 1.0f;
  // The translation is pre-multiplied by the tile. With utile 2, scroll.x 0.001 and time 1000,
  // m[12] = 2, so u maps to 2u + 2.
  matrix[12] = utile * (time * scroll.x);
  matrix[13] = vtile * (time * scroll.y);
  matrix[14] = time * scroll.z;
}

void DrawObject(const _OVX_SCENE* scene, int32_t index, float time) {
  const Drawable d = Find(scene, index);
  if (!d) return;
  const _OVX_OBJECT& o = *d.object;
  const _OVX_MATERIAL& m = *d.material;
  // Fog is set before the distance test and disabled after the pop, whether or not the object was
  // drawn.
  SetFog(o);
  PushPlacement(scene, index, time, Placement::Full);
  if (DistanceDrawn(scene, o)) {
    SetCulling(o);
    SetLighting(m.receivelight);
    BindMaterialTexture(m, DrawUnit.AnisotropicFiltering);
    SetMaterial(m.ambient, m.diffuse, m.specular, m.constantalpha, m.shine);
    // Loaded on every draw, because the texture matrix is shared GL state.
    LoadTextureMatrix(m.utile, m.vtile, o.texturescroll, time);
    glColor4f(m.ambient.r, m.ambient.g, m.ambient.b, m.constantalpha);
    DrawMesh(o, m, DrawnIndexCount(o.facecount, DrawUnit.DrawFraction));
    Count(o);
    if (m.envmap) EnvironmentPass(o, m);
  }
  PopPlacement();
  glDisable(GL_FOG);
}

void DrawObjectColored(const _OVX_SCENE* scene, int32_t index, float time) {
  const Drawable d = Find(scene, index);
  if (!d) return;
  const _OVX_OBJECT& o = *d.object;
  const _OVX_MATERIAL& m = *d.material;
  PushPlacement(scene, index, time, Placement::Rotated);
  if (DistanceDrawn(scene, o)) {
    SetCulling(o);
    SetLighting(m.receivelight);
    BindMaterialTexture(m, false);
    // colorpass scales diffuse and specular by scene->colorscale and uses a constant diffuse
    // colour in place of vertex colours.
    const float scale = o.colorpass ? scene->colorscale : 1.0f;
    SetMaterial(m.ambient, Scaled(m.diffuse, scale), Scaled(m.specular, scale), 1.0f, m.shine);
    // A zero scroll at time 0 leaves only the tiling.
    LoadTextureMatrix(m.utile, m.vtile, _OVX_VECTOR{0.0f, 0.0f, 0.0f}, 0.0f);
    const bool vertexColours = !o.colorpass && o.hascolors && o.colors;
    if (o.colorpass) {
      glColor4f(m.diffuse.r, m.diffuse.g, m.diffuse.b, m.constantalpha);
    } else {
      if (vertexColours) {
        // Unbinds first so the colour pointer is read as a client address.
        UnbindBuffers();
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(3, GL_FLOAT, kColorStride, o.colors);
      }
      glColor4f(m.ambient.r, m.ambient.g, m.ambient.b, m.constantalpha);
    }
    DrawMesh(o, m, AllIndices(o));
    // Turned off again so the next draw does not read these colours.
    if (vertexColours) glDisableClientState(GL_COLOR_ARRAY);
    Count(o);
  }
  PopPlacement();
}

void DrawObjectEdges(const _OVX_SCENE* scene, int32_t index, float time, float grey) {
  // Set before the index check, and left set after the draw.
  glLineWidth(kEdgeLineWidth);
  glDepthFunc(GL_LESS);
  const _OVX_OBJECT* object = FindObject(scene, index);
  if (!object) return;
  const _OVX_OBJECT& o = *object;
  PushPlacement(scene, index, time, Placement::TrackOnly);
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glColor4f(grey, grey, grey, 1.0f);
  // Immediate mode reads the client arrays directly; each face gives 6 line ends. A face with any
  // corner outside the vertices is skipped alone.
  if (o.faces && o.vertices) {
    glBegin(GL_LINES);
    for (int32_t f = 0; f < o.facecount; ++f) {
      const _OVX_FACE& face = o.faces[f];
      if (!FaceInside(face, o.vertexcount)) continue;
      const _OVX_VECTOR &a = o.vertices[face.a], &b = o.vertices[face.b], &c = o.vertices[face.c];
      Vertex(a), Vertex(b);
      Vertex(b), Vertex(c);
      Vertex(c), Vertex(a);
    }
    glEnd();
  }
  PopPlacement();
}

void DrawObjectBlack(const _OVX_SCENE* scene, int32_t index, float time) {
  const _OVX_OBJECT* object = FindObject(scene, index);
  if (!object) return;
  const _OVX_OBJECT& o = *object;
  PushPlacement(scene, index, time, Placement::TrackOnly);
  SetCulling(o);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  // Every other client array is off and the buffers are unbound, so only the client vertex array
  // feeds the draw.
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  UnbindBuffers();
  glColor4f(0.0f, 0.0f, 0.0f, 1.0f);
  if (o.vertices) {
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, kVectorStride, o.vertices);
    if (o.rendermode != kRenderModeStrip) {
      // Triangle mode needs faces and a positive facecount; strip mode uses stripcount 16-bit
      // indices.
      if (o.faces && o.facecount > 0) glDrawElements(GL_TRIANGLES, AllIndices(o), GL_UNSIGNED_INT, o.faces);
    } else if (o.strip && o.stripcount > 0) {
      glDrawElements(GL_TRIANGLE_STRIP, o.stripcount, GL_UNSIGNED_SHORT, o.strip);
    }
  }
  glDisableClientState(GL_VERTEX_ARRAY);
  PopPlacement();
}

// Read by every DrawObject call from then on.
void SetObjectOffset(float x, float y, float z) { DrawUnit.ObjectOffset = {x, y, z}; }

// Only stored here; none of these draws read it.
void SetSceneScale(float x, float y, float z) { DrawUnit.SceneScale = {x, y, z}; }
