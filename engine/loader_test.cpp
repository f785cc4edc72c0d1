/*
 * Exercises the scene-file reader and writer against chunk lists built by the scene test support.
 * It covers a full base scene read field by field, a table of damaged variants with the status,
 * log lines and record each must give, and save-then-reload round trips. Each test installs
 * Collect as the engine log sink in SetUp, so every line a load writes lands in logLines, and
 * TearDown puts the previous sink back. The tracked allocator's own report gives the bytes held,
 * which must return to the starting figure after each load is freed. The writer's output is pinned
 * twice: field by field after reloading, and byte for byte against a layout built from the base
 * scene's chunks.
 */
#include "engine/loader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "testsupport/engine/scene.h"
#include "testsupport/engine/scenefile.h"
#include "engine/scenefree.h"
#include "framework/base/mem.h"
#include "testsupport/testsupport.h"
#include "units/sysunit.h"

using namespace scenetest;

namespace {

// The scene's record arrays go by their array names, and the chunk header
// record has the file's field offsets.
static_assert(std::is_same_v<decltype(_OVX_SCENE::materials), _OVX_MATERIAL_ARRAY*>);
static_assert(std::is_same_v<decltype(_OVX_SCENE::objects), _OVX_OBJECT_ARRAY*>);
// The header's fields sit at the file's byte offsets: tag at 0 and 1, element type at 2, kind at
// 3, then four int32 values at 4, 8, 12 and 16, which gives the 20-byte header.
static_assert(offsetof(SceneChunkHeader, elementType) == 2 && offsetof(SceneChunkHeader, kind) == 3);
static_assert(offsetof(SceneChunkHeader, count) == 4 && offsetof(SceneChunkHeader, size) == 8);
static_assert(offsetof(SceneChunkHeader, packed) == 12 && offsetof(SceneChunkHeader, index) == 16);

// Every line the engine log sends to the Collect sink while a test runs; SetUp clears it, and the
// damage loop clears it again for each case.
std::vector<std::string> logLines;
void Collect(std::string_view line) { logLines.emplace_back(line); }

// Counts collected lines equal to text exactly; used for "Chunk size corruption !", a line that
// carries no chunk detail and so can only be counted.
int CountLines(const std::string& text) {
  int n = 0;
  for (const std::string& line : logLines) n += line == text;
  return n;
}
// True when some collected line contains part, for messages that wrap kinds, indices or counts
// around fixed text.
bool Logged(const std::string& part) {
  for (const std::string& line : logLines)
    if (qt::Contains(line, part)) return true;
  return false;
}

// Checks every byte of the record, padding included, since a refused load must leave it exactly as
// a memset to zero would.
bool IsZero(const _OVX_SCENE& scene) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&scene);
  for (size_t i = 0; i < sizeof scene; ++i)
    if (bytes[i]) return false;
  return true;
}

std::string FileBytes(const std::vector<Chunk>& chunks) { return Encode(chunks); }

// Each test gets a fresh loader state, its own temporary folder and the Collect sink; its scene is
// freed at the end whatever the load returned.
class SceneFile : public ::testing::Test {
 protected:
  void SetUp() override {
    logLines.clear();
    InitLoaderUnit();
    // The sink in place before is kept so TearDown can restore it for whatever runs next.
    previous_ = EngineSetLogSink(Collect);
  }
  void TearDown() override {
    // FreeScene runs on a record zeroed by a refused load as well as on a loaded one.
    FreeScene(&scene_);
    EngineSetLogSink(previous_);
  }
  int Load(const std::string& bytes) {
    // A load zeroes the record without releasing its arrays, so what the previous load left is
    // freed first.
    FreeScene(&scene_);
    return LoadSceneFromMemory(&scene_, bytes.data(), bytes.size(), "test");
  }
  // Bytes held by the tracked allocator, from its own report.
  uint64_t TrackedBytes() {
    // SYS_MemInfo writes its report to a file in the test folder. The number after "Total: " (7
    // characters) is parsed, and a report without it gives all ones, so any comparison against it
    // fails.
    const std::string report = dir_ / "blocks.txt";
    SYS_MemInfo(report.c_str());
    const std::string text = qt::ReadFile(report);
    const size_t at = text.find("Total: ");
    return at == std::string::npos ? ~0ull : std::strtoull(text.c_str() + at + 7, nullptr, 10);
  }

  qt::TempDir dir_;
  // Zero-initialised so the first FreeScene, in Load, finds no arrays to release.
  _OVX_SCENE scene_{};
  EngineLogSink previous_ = nullptr;
};

// Samples one field or array element from each part of the base scene: scene fields, camera keys,
// the material, both objects and the lights. The load also logs no size/count mismatch.
TEST_F(SceneFile, ReadsEveryChunkOfTheBaseScene) {
  ASSERT_EQ(Load(FileBytes(BaseScene())), kSceneOk);
  EXPECT_EQ(CountLines("Chunk size corruption !"), 0);
  const _OVX_SCENE& s = scene_;
  // The base scene's count chunk carries the number of chunks in its own list.
  EXPECT_EQ(s.chunkcount, static_cast<int32_t>(BaseScene().size()));
  EXPECT_EQ(s.versionmajor, 1);
  EXPECT_EQ(s.versionminor, 2);
  EXPECT_EQ(s.name.view(), "base");
  EXPECT_EQ(s.reserved, 7);
  EXPECT_FLOAT_EQ(s.camerafov, 0.8f);
  EXPECT_FLOAT_EQ(s.camerafar, 500.0f);
  EXPECT_FLOAT_EQ(s.distancelimit, 300.0f);
  EXPECT_FLOAT_EQ(s.colorscale, 0.5f);
  ASSERT_EQ(s.camerakeycount, 2);
  EXPECT_EQ(s.camerakeys[1].frame, 100);
  EXPECT_FLOAT_EQ(s.targetkeys[1].x, 1.0f);

  ASSERT_EQ(s.materialcount, 1);
  const _OVX_MATERIAL& m = s.materials[0];
  EXPECT_EQ(m.name.view(), "stone");
  EXPECT_EQ(m.texturename.view(), "stone.tga");
  EXPECT_EQ(m.envmaptexture.view(), "env.jpg");
  EXPECT_FLOAT_EQ(m.transparency, 0.25f);
  EXPECT_FLOAT_EQ(m.vtile, 3.0f);
  EXPECT_FLOAT_EQ(m.constantalpha, 0.75f);
  EXPECT_EQ(m.magtype, 3);
  EXPECT_EQ(m.shine, 20);
  EXPECT_EQ(m.blend, 2);
  EXPECT_EQ(m.depthfunc, 1);
  EXPECT_FLOAT_EQ(m.specular.b, 0.9f);
  EXPECT_FLOAT_EQ(m.envmapcolor.g, 0.5f);
  EXPECT_EQ(m.envmapblend, 1);

  ASSERT_EQ(s.objectcount, 2);
  const _OVX_OBJECT& quad = s.objects[0];
  EXPECT_EQ(quad.name.view(), "quad");
  EXPECT_EQ(quad.vertexcount, 4);
  EXPECT_EQ(quad.facecount, 2);
  EXPECT_EQ(quad.passno, 1);
  EXPECT_EQ(quad.rendermode, 1);
  EXPECT_FLOAT_EQ(quad.matrix.m[3][3], 15.0f);
  EXPECT_EQ(quad.strip[3], 3);
  EXPECT_FLOAT_EQ(quad.vertices[2].y, 1.0f);
  EXPECT_EQ(quad.faces[1].c, 3);
  EXPECT_EQ(quad.basefaces[1].b, 2);
  EXPECT_EQ(quad.neighbours[0].c, 1);
  EXPECT_EQ(quad.neighbours[1].a, 0);
  EXPECT_EQ(quad.neighboursplain, 0);
  EXPECT_FLOAT_EQ(quad.colors[3].g, 1.0f);
  EXPECT_FLOAT_EQ(quad.texcoords[2].v, 1.0f);
  EXPECT_EQ(quad.positionkeys[1].frame, 10);
  EXPECT_FLOAT_EQ(quad.rotationkeys[0].w, 1.0f);
  EXPECT_EQ(quad.particledata.particletexture.view(), "spark.tga");
  EXPECT_EQ(quad.particledata.newparticle, 5);
  EXPECT_FLOAT_EQ(quad.particledata.deltapower, 0.125f);
  EXPECT_EQ(quad.particledata.colorattrib, 3);
  EXPECT_FLOAT_EQ(quad.particledata.colorspread.g, 0.5f);
  EXPECT_EQ(quad.unusedflag1, 1);
  EXPECT_EQ(quad.distancecull, 1);
  EXPECT_EQ(quad.fogmode, 2);
  EXPECT_FLOAT_EQ(quad.fogparam.end, 100.0f);
  EXPECT_FLOAT_EQ(quad.fogcolor.a, 1.0f);
  EXPECT_FLOAT_EQ(quad.texturescroll.y, 0.02f);

  const _OVX_OBJECT& bare = s.objects[1];
  EXPECT_EQ(bare.name.view(), "bare");
  // The second object has none of the optional per-vertex arrays, so its flags are 0 and its
  // pointers stay null.
  EXPECT_EQ(bare.hascolors | bare.hastexcoords | bare.hasnormals, 0);
  EXPECT_EQ(bare.colors, nullptr);
  EXPECT_EQ(bare.texcoords, nullptr);
  EXPECT_EQ(bare.normals, nullptr);
  EXPECT_EQ(bare.strip, nullptr);

  EXPECT_EQ(s.lights[0].name.view(), "sun");
  EXPECT_EQ(s.lights[0].enabled, 1);
  EXPECT_FLOAT_EQ(s.lights[0].pos.z, 50.0f);
  EXPECT_EQ(s.lights[0].keys[1].frame, 50);
  // Light 1 has no key chunk, so its key array stays null.
  EXPECT_EQ(s.lights[1].keys, nullptr);
}

// A mutation of the base scene and what the load makes of it.
struct Damage {
  const char* what;
  // Builds the damaged file's bytes when the loop reaches this case.
  std::function<std::string()> file;
  int status;
  // How many exact "Chunk size corruption !" lines the load must log.
  int corruptionLines;
  const char* logged;                            // a part of some log line, or null
  std::function<bool(const _OVX_SCENE&)> check;  // on a successful load, or null
};

// Applies edit to a fresh copy of the base scene's chunk list and encodes it, so each case starts
// from the same file.
std::string Edited(const std::function<void(std::vector<Chunk>&)>& edit) {
  std::vector<Chunk> chunks = BaseScene();
  edit(chunks);
  return Encode(chunks);
}
// The base scene with stray bytes in front of its first chunk of the kind.
std::string StrayBefore(uint8_t kind, const std::string& stray) {
  std::vector<Chunk> c = BaseScene();
  // Splits the list at the chunk Find returns for that kind. The stray bytes go between the two
  // encoded halves, so they sit on a chunk boundary.
  const long at = static_cast<long>(Find(c, kind));
  return Encode(std::vector<Chunk>(c.begin(), c.begin() + at)) + stray +
         Encode(std::vector<Chunk>(c.begin() + at, c.end()));
}
std::string Cut(size_t bytes) {
  // With 10 bytes removed the cut lands inside the payload of the final chunk, 0x4F according to
  // the table.
  std::string file = Encode(BaseScene());
  return file.substr(0, file.size() - bytes);
}

std::vector<Damage> Damages() {
  // The unedited file, captured by the trailing-byte cases.
  const std::string base = Encode(BaseScene());
  // Each case gives a name, a file builder, the status, the exact corruption-line count, a log
  // fragment the lines must contain, and a check run on the record when the load succeeds.
  return {
      {"v1.1 without adjacency",
       [] {
         return Edited([](std::vector<Chunk>& c) {
           // Makes the file version 1.1 by setting the minor-version chunk to 1, then removes both
           // objects' neighbour chunks (kind 0x56).
           c[Find(c, 0x02)].payload = U8(1);
           c.erase(c.begin() + static_cast<long>(Find(c, 0x56, 1)));
           c.erase(c.begin() + static_cast<long>(Find(c, 0x56, 0)));
         });
       },
       kSceneOk, 0, nullptr,
       [](const _OVX_SCENE& s) {
         // Whatever adjacency there is afterwards was computed, not read.
         auto computed = [](const _OVX_OBJECT& o) { return !o.neighbours || o.neighboursplain; };
         // Adjacency counts as computed when there is no neighbour array or when it is flagged
         // neighboursplain. FreeArray reads that flag to release such a block through
         // LoaderRelease.
         return s.versionminor == 1 && computed(s.objects[0]) && computed(s.objects[1]);
       }},
      {"4 stray bytes between chunks",
       [] { return Edited([](std::vector<Chunk>& c) { c[Find(c, 0x23)].payload += std::string("ab", 2); }); },
       kSceneOk, 1, nullptr, nullptr},
      {"4 stray bytes before a chunk", [] { return StrayBefore(0x33, "junk"); }, kSceneOk, 0, nullptr,
       [](const _OVX_SCENE& s) { return s.objects[0].vertices[1].x == 1.0f; }},
      // A chunk starts only where both tag bytes stand.
      {"stray steps holding one tag byte each",
       [] { return StrayBefore(0x33, std::string("Q\0\0\0", 4) + std::string("\0Z\0\0", 4)); }, kSceneOk, 0, nullptr,
       [](const _OVX_SCENE& s) { return s.objects[0].vertices[1].x == 1.0f; }},
      // The next 4-byte step of the scan runs past the end of the file.
      {"1 trailing byte", [base] { return base + "x"; }, kSceneReadError, 0, "ends inside a 4-byte step", nullptr},
      {"3 trailing bytes", [base] { return base + "xyz"; }, kSceneReadError, 0, "ends inside a 4-byte step", nullptr},
      {"size disagrees with count",
       [] { return Edited([](std::vector<Chunk>& c) { c[Find(c, 0x04)].count = 2; }); }, kSceneOk, 1, nullptr,
       [](const _OVX_SCENE& s) { return s.reserved == 7; }},
      {"packed chunk stores nothing",
       [] {
         return Edited([](std::vector<Chunk>& c) {
           Chunk& r = c[Find(c, 0x04)];
           // A packed size of 8 makes the reader take the 8 payload bytes and store none of them,
           // so reserved keeps its zero start.
           r.packed = 8;
           r.payload = "packed!!";
         });
       },
       kSceneOk, 0, nullptr, [](const _OVX_SCENE& s) { return s.reserved == 0 && s.materialcount == 1; }},
      {"unused kinds 0x55 and 0x64",
       [] {
         return Edited([](std::vector<Chunk>& c) {
           // The reader must pass over both appended chunks and still return kSceneOk.
           c.push_back({kInt, 0x55, 0, I32(9)});
           c.push_back({kText, 0x64, 0, Text("ignored")});
         });
       },
       kSceneOk, 0, nullptr, nullptr},
      // A newer file's kinds, each of one byte that the first kind's field
      // (versionmajor) would take: the reader stores none of them.
      {"kinds the reader does not know",
       [] {
         return Edited([](std::vector<Chunk>& c) {
           // One-byte chunks of kinds 0x00, 0x55, 0x64 and 0xFF at index 0. If any were stored
           // over the first scene field, versionmajor would no longer read 1.
           for (uint8_t kind : {0x00, 0x55, 0x64, 0xFF}) c.push_back({kByte, kind, 0, U8(9)});
         });
       },
       kSceneOk, 0, nullptr, [](const _OVX_SCENE& s) { return s.versionmajor == 1 && s.versionminor == 2; }},
      {"element type 14 is skipped",
       [] { return Edited([](std::vector<Chunk>& c) { c.push_back({14, 0x04, 0, I32(99)}); }); }, kSceneOk, 0,
       "unknown element type", [](const _OVX_SCENE& s) { return s.reserved == 7; }},
      {"material index out of range",
       [] { return Edited([](std::vector<Chunk>& c) { c.push_back({kText, 0x0C, 1, Text("ghost")}); }); }, kSceneOk, 0,
       "index out of range", nullptr},
      {"light index out of range",
       [] { return Edited([](std::vector<Chunk>& c) { c.push_back({kText, 0x48, 8, Text("ghost")}); }); }, kSceneOk, 0,
       "index out of range", nullptr},
      {"object chunk before the object count",
       [] {
         // Placed right after the first chunk, ahead of the object count, so the object array is
         // still null and the chunk is logged as early. The later 0x21 chunk then sets "quad".
         return Edited([](std::vector<Chunk>& c) { c.insert(c.begin() + 1, Chunk{kText, 0x21, 0, Text("early")}); });
       },
       kSceneOk, 0, "before its count", [](const _OVX_SCENE& s) { return s.objects[0].name.view() == "quad"; }},
      // Chunks larger than their field are skipped whole: no part of them is stored.
      {"field chunk larger than its field",
       [] { return Edited([](std::vector<Chunk>& c) { c[Find(c, 0x04)].payload = I32(7) + I32(1000); }); }, kSceneOk, 0,
       "bytes beyond the field", [](const _OVX_SCENE& s) { return s.reserved == 0 && s.materialcount == 1; }},
      {"text chunk larger than its field",
       [] { return Edited([](std::vector<Chunk>& c) { c[Find(c, 0x0C)].payload = Text("stone") + I32(1); }); },
       kSceneOk, 1, "bytes beyond the field",
       [](const _OVX_SCENE& s) { return s.materials[0].name.len == 0 && s.materials[0].texturename.len == 9; }},
      {"field chunk shorter than its field fills its first bytes",
       [] {
         return Edited([](std::vector<Chunk>& c) {
           Chunk& shine = c[Find(c, 0x16)];
           // The shine chunk becomes one 16-bit word. Store copies its 2 bytes over the field's
           // first bytes, while the rest of shine keeps the zero from the load's memset, so 0x0102
           // reads back.
           shine.type = kWord;
           shine.payload = Words({0x0102});
         });
       },
       kSceneOk, 0, nullptr, [](const _OVX_SCENE& s) { return s.materials[0].shine == 0x0102; }},
      {"repeated array chunk replaces its predecessor",
       [] {
         return Edited([](std::vector<Chunk>& c) {
           // A second vertex chunk for object 0 holding four vectors. StoreArray frees the first
           // block and keeps this one, so vertex 3 is (8, 8, 8).
           c.push_back({kVec, 0x33, 0, Floats({5, 5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8})});
         });
       },
       kSceneOk, 0, nullptr, [](const _OVX_SCENE& s) { return s.objects[0].vertices[3].z == 8.0f; }},
      {"repeated object count drops the objects before it",
       [] {
         return Edited([](std::vector<Chunk>& c) {
           const size_t light = Find(c, 0x46);
           // A zero object count placed before the first 0x46 chunk. StoreCount frees the objects
           // read so far and allocates nothing, leaving objectcount 0 and objects null.
           c.insert(c.begin() + static_cast<long>(light), Chunk{kInt, 0x06, 0, I32(0)});
         });
       },
       kSceneOk, 0, nullptr, [](const _OVX_SCENE& s) { return s.objectcount == 0 && !s.objects; }},
      {"face index beyond the vertices",
       [] { return Edited([](std::vector<Chunk>& c) { c[Find(c, 0x34, 1)].payload = Ints({0, 1, 3}); }); },
       kSceneDamaged, 0, "object 1: face 0 index 3", nullptr},
      {"negative face index",
       [] { return Edited([](std::vector<Chunk>& c) { c[Find(c, 0x63)].payload = Ints({0, -1, 2, 0, 2, 3}); }); },
       kSceneDamaged, 0, "base face 0", nullptr},
      {"strip index beyond the vertices",
       [] { return Edited([](std::vector<Chunk>& c) { c[Find(c, 0x32)].payload = Words({1, 2, 0, 4}); }); },
       kSceneDamaged, 0, "strip 3", nullptr},
      // Every reader of an object's material looks it up inside the
      // materials, so one outside them is kept as read.
      {"material beyond the materials",
       [] { return Edited([](std::vector<Chunk>& c) { c[Find(c, 0x24, 1)].payload = I32(1); }); }, kSceneOk, 0,
       nullptr, [](const _OVX_SCENE& s) { return s.objects[1].material == 1 && s.materialcount == 1; }},
      {"count chunk larger than its field takes its first 4 bytes",
       [] { return Edited([](std::vector<Chunk>& c) { c[Find(c, 0x05)].payload = I32(1) + I32(77); }); }, kSceneOk, 0,
       nullptr, [](const _OVX_SCENE& s) { return s.materialcount == 1 && s.materials[0].name.view() == "stone"; }},
      {"neighbour beyond the faces",
       [] { return Edited([](std::vector<Chunk>& c) { c[Find(c, 0x56, 1)].payload = Ints({-1, 1, -1}); }); },
       kSceneDamaged, 0, "neighbours of face 0", nullptr},
      // An old file's adjacency is replaced by the computed one, so what it
      // holds cannot refuse the file.
      {"v1.1 with neighbours beyond the faces",
       [] {
         return Edited([](std::vector<Chunk>& c) {
           c[Find(c, 0x02)].payload = U8(1);
           // Object 1's neighbour entry b points at face 1 of a one-face object.
           c[Find(c, 0x56, 1)].payload = Ints({-1, 1, -1});
           Chunk& quad = c[Find(c, 0x56, 0)];
           // Object 0's neighbour chunk keeps 12 bytes but claims 2 faces, so the header logs one
           // corruption line. Both neighbour arrays are replaced by computed ones, so neither
           // refuses the version 1.1 file.
           quad.payload.resize(12);  // one face of two
           quad.count = 2;
         });
       },
       kSceneOk, 1, nullptr,
       [](const _OVX_SCENE& s) {
         const _OVX_FACE& quad = s.objects[0].neighbours[0];
         const _OVX_FACE& bare = s.objects[1].neighbours[0];
         // In the computed adjacency, quad's face 0 has neighbour 1 on edge c, and bare's single
         // face has −1 on edge b, where the file had 1.
         return s.objects[0].neighboursplain && quad.c == 1 && bare.b == -1;
       }},
      {"array shorter than its count",
       [] {
         return Edited([](std::vector<Chunk>& c) {
           Chunk& v = c[Find(c, 0x33, 1)];
           // Object 1's vertex chunk is cut to 24 bytes (two vectors) with count 3. That gives one
           // corruption line when the header is read, then the final check refuses the scene.
           v.payload.resize(24);
           v.count = 3;
         });
       },
       kSceneDamaged, 1, "vertices shorter than its count", nullptr},
      {"colours promised, none given",
       [] { return Edited([](std::vector<Chunk>& c) { c.push_back({kBool, 0x2B, 1, U8(1)}); }); }, kSceneDamaged, 0,
       "colors missing", nullptr},
      {"negative key count",
       [] { return Edited([](std::vector<Chunk>& c) { c[Find(c, 0x49)].payload = I32(-1); }); }, kSceneDamaged, 0,
       "light 0: keys count -1", nullptr},
      {"huge object count", [] { return Edited([](std::vector<Chunk>& c) { c[Find(c, 0x06)].payload = I32(0x7FFFFFFF); }); },
       kSceneDamaged, 0, "does not fit the file", nullptr},
      {"huge count in an array header",
       [] { return Edited([](std::vector<Chunk>& c) { c[Find(c, 0x33)].count = 0x40000000; }); }, kSceneOk, 1, nullptr,
       nullptr},
      // A size that disagrees with the count is logged before the payload
      // is taken, also when the payload cannot be had.
      {"negative size",
       [] { return Edited([](std::vector<Chunk>& c) { c[Find(c, 0x33)].size = -12; }); }, kSceneDamaged, 1,
       "negative size", nullptr},
      {"size beyond the file",
       [] { return Edited([](std::vector<Chunk>& c) { c[Find(c, 0x33)].size = 0x7FFFFFF0; }); }, kSceneReadError, 1,
       "ends inside chunk 0x33", nullptr},
      {"truncated payload", [] { return Cut(10); }, kSceneReadError, 0, "ends inside chunk 0x4F", nullptr},
      {"truncated header", [base] { return base + "QZ" + U8(3) + U8(4) + I32(1); }, kSceneReadError, 0,
       "ends inside a chunk header", nullptr},
  };
}

// Every damage case must give its status, its log lines and, when refused, an all-zero record.
// After FreeScene the tracked allocator must be back at the figure taken before the loop.
TEST_F(SceneFile, DamagedFilesAreLoggedAndNeverTrusted) {
  const uint64_t before = TrackedBytes();
  for (const Damage& d : Damages()) {
    SCOPED_TRACE(d.what);
    logLines.clear();
    // The file is built only now, and Load frees the previous case's record first.
    const int status = Load(d.file());
    EXPECT_EQ(status, d.status);
    EXPECT_EQ(CountLines("Chunk size corruption !"), d.corruptionLines);
    if (d.logged) {
      EXPECT_TRUE(Logged(d.logged)) << ::testing::PrintToString(logLines);
    }
    // A refused load has nothing to check but the zeroed record; the check applies only to
    // successful loads.
    if (status != kSceneOk) {
      EXPECT_TRUE(IsZero(scene_));
    } else if (d.check) {
      EXPECT_TRUE(d.check(scene_));
    }
    FreeScene(&scene_);
    // Checked per case, so a leak is reported under the case named by SCOPED_TRACE.
    EXPECT_EQ(TrackedBytes(), before);
  }
}

// Stray bytes that are not a multiple of 4 hide the chunks after them until
// one starts on a 4-byte step of the scan again.
TEST_F(SceneFile, StrayBytesHideChunksUntilTheScanLinesUpAgain) {
  // 20 header bytes plus a 256-byte text payload give 276, a multiple of 4. After "abc" the scan's
  // steps stay 3 bytes off through the whole chunk, so it is never found. The single "d" makes 4
  // stray bytes, putting found back on a step.
  const Chunk missed{kText, 0x48, 1, Text("missed")};  // 276 bytes
  const Chunk found{kText, 0x48, 2, Text("found")};
  const std::string file = Encode(BaseScene()) + "abc" + Encode(missed) + "d" + Encode(found);
  ASSERT_EQ(Load(file), kSceneOk);
  EXPECT_EQ(scene_.lights[1].name.view(), "");
  EXPECT_EQ(scene_.lights[2].name.view(), "found");
}

TEST_F(SceneFile, AFileThatCannotBeOpenedLeavesAZeroedRecord) {
  // The 0x5A fill shows the record is zeroed even when the file cannot be opened.
  std::memset(&scene_, 0x5A, sizeof scene_);
  EXPECT_EQ(LoadScene(&scene_, (dir_ / "missing.bin")), kSceneCantOpen);
  EXPECT_TRUE(IsZero(scene_));
  // The missing file is logged with its name as given.
  EXPECT_EQ(logLines.back(), "File (" + (dir_ / "missing.bin") + ") not found.");
  // A folder opens but cannot be read.
  EXPECT_EQ(LoadScene(&scene_, dir_.path()), kSceneReadError);
  EXPECT_TRUE(IsZero(scene_));
  // The folder case logs the read-error line instead.
  EXPECT_EQ(logLines.back(), "[ovx] read error in " + dir_.path());
}

TEST_F(SceneFile, BackslashesInNamesAreFolderSeparators) {
  ASSERT_TRUE(qt::WriteFile(dir_ / "scene.bin", Encode(BaseScene())));
  // The relative name below is resolved from the test folder.
  qt::ChangeDir here(dir_.path());
  ASSERT_EQ(mkdir("data", 0755), 0);
  ASSERT_TRUE(qt::WriteFile("data/scene.bin", Encode(BaseScene())));
  // Only data/scene.bin matches when the backslash is taken as a folder separator.
  EXPECT_EQ(LoadScene(&scene_, "data\\scene.bin"), kSceneOk);
  EXPECT_EQ(scene_.objectcount, 2);
  // The log keeps the name as given, backslash included.
  EXPECT_EQ(logLines.front(), "[ovx] load: data\\scene.bin");
}

// Every field and array a chunk carries; what the load resets, computes or
// never writes is left out.
std::vector<uint8_t> Carried(const _OVX_SCENE& s) {
  std::vector<uint8_t> out;
  // Appends n bytes from p, or nothing for a null pointer, so an absent array adds no bytes.
  auto add = [&out](const void* p, size_t n) {
    if (p) out.insert(out.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
  };
  // The record is copied with pointers, computed values, the chunk count and the versions cleared,
  // so its bytes compare only carried fields. The arrays behind the pointers are appended
  // separately.
  _OVX_SCENE head = s;
  head.chunkcount = 0;
  head.versionmajor = head.versionminor = 0;
  head.materials = nullptr;
  head.objects = nullptr;
  head.camerakeys = head.targetkeys = nullptr;
  head.cameratangents = head.targettangents = nullptr;
  head.volumevertices = nullptr;
  head.volumeindices = nullptr;
  head.volumevertexbuffer = head.volumeindexbuffer = 0;
  head.passcount = head.maxobjectfaces = 0;
  head.volumeextent = 0;
  // Each light's keys are appended and its pointer cleared, because pointer values differ between
  // two loads.
  for (_OVX_LIGHT& light : head.lights) {
    add(light.keys, sizeof(_OVX_KEYVECTOR) * size_t(light.keycount));
    light.keys = nullptr;
  }
  add(&head, sizeof head);
  add(s.camerakeys, sizeof(_OVX_KEYVECTOR) * size_t(s.camerakeycount));
  add(s.targetkeys, sizeof(_OVX_KEYVECTOR) * size_t(s.targetkeycount));
  for (int32_t i = 0; i < s.materialcount; ++i) {
    _OVX_MATERIAL m = s.materials[i];
    // texturebpp is cleared because the precalculation sets it.
    m.texturebpp = 0;
    add(&m, sizeof m);
  }
  for (int32_t i = 0; i < s.objectcount; ++i) {
    const _OVX_OBJECT& o = s.objects[i];
    // Array lengths come from the record's own counts; the multipliers are element sizes in bytes,
    // for example 12 per vertex or face and 2 per strip index.
    const size_t n = size_t(o.vertexcount), f = size_t(o.facecount);
    add(o.strip, 2 * size_t(o.stripcount));
    add(o.vertices, 12 * n);
    add(o.faces, 12 * f);
    add(o.basefaces, 12 * f);
    add(o.neighbours, 12 * f);
    add(o.colors, 12 * n);
    add(o.texcoords, 8 * n);
    add(o.normals, 12 * n);
    add(o.positionkeys, 16 * size_t(o.positionkeycount));
    add(o.rotationkeys, 20 * size_t(o.rotationkeycount));
    add(o.scalekeys, 16 * size_t(o.scalekeycount));
    // Only the object fields a chunk carries are copied onto a zeroed object, leaving out
    // pointers, computed fields and padding. The particle texture id is cleared as well.
    _OVX_OBJECT fields;
    std::memset(&fields, 0, sizeof fields);
    fields.rendermode = o.rendermode;
    fields.hasnormals = o.hasnormals;
    fields.hastexcoords = o.hastexcoords;
    fields.hascolors = o.hascolors;
    fields.visible = o.visible;
    fields.name = o.name;
    fields.vertexcount = o.vertexcount;
    fields.facecount = o.facecount;
    fields.material = o.material;
    fields.positionkeycount = o.positionkeycount;
    fields.rotationkeycount = o.rotationkeycount;
    fields.scalekeycount = o.scalekeycount;
    fields.stripcount = o.stripcount;
    fields.backfacecull = o.backfacecull;
    fields.passno = o.passno;
    fields.distancecull = o.distancecull;
    fields.matrix = o.matrix;
    fields.pivot = o.pivot;
    fields.particledata = o.particledata;
    fields.particledata.textureid = 0;
    fields.texturescroll = o.texturescroll;
    fields.castshadow = o.castshadow;
    fields.colorpass = o.colorpass;
    fields.fog = o.fog;
    fields.fogmode = o.fogmode;
    fields.fogparam = o.fogparam;
    fields.fogcolor = o.fogcolor;
    add(&fields, sizeof fields);
  }
  return out;
}

// Walks header to header, jumping over each declared size (the int32 at offset 8). This counts the
// chunks of a file laid out end to end with raw payloads, as SaveScene writes it.
int ChunksIn(const std::string& file) {
  int n = 0;
  for (size_t at = 0; at + kChunkHeaderSize <= file.size(); ++n) {
    int32_t size;
    std::memcpy(&size, file.data() + at + 8, 4);
    at += kChunkHeaderSize + size_t(size);
  }
  return n;
}

TEST_F(SceneFile, WritesWhatItReadsBack) {
  ASSERT_EQ(Load(Encode(BaseScene())), kSceneOk);
  const std::string path = dir_ / "saved.bin";
  ASSERT_EQ(SaveScene(&scene_, path), kSceneOk);
  const std::string file = qt::ReadFile(path);
  // The chunk count comes first: 14 scene chunks, 2 camera arrays, 25 per
  // material, 41 per object plus its conditional arrays (quad: 6), 7 per
  // light plus its keys.
  const int32_t expected = 14 + 2 + 25 + (41 + 6) + 41 + 8 * 7 + 1;
  // The chunk count comes first: element type 3, kind 0x57, count 1, size 4, packed 0, index 0,
  // then the count. By the sum above that is 14 + 2 + 25 + 47 + 41 + 56 + 1 = 186.
  EXPECT_EQ(file.substr(0, kChunkHeaderSize + 4), "QZ" + U8(3) + U8(0x57) + Ints({1, 4, 0, 0, expected}));
  // Every chunk the count promises is in the file, with nothing left over.
  EXPECT_EQ(ChunksIn(file), expected);

  _OVX_SCENE again{};
  ASSERT_EQ(LoadSceneFromMemory(&again, file.data(), file.size(), "again"), kSceneOk);
  EXPECT_EQ(again.chunkcount, expected);
  EXPECT_EQ(again.versionmajor, 1);
  EXPECT_EQ(again.versionminor, 2);
  EXPECT_EQ(again.objects[0].unusedflag1, 0);  // read only, never written
  // Cleared on the source too, so the carried bytes can match.
  scene_.objects[0].unusedflag1 = 0;
  EXPECT_EQ(Carried(again), Carried(scene_));
  FreeScene(&again);
}

// The base scene as the writer lays it out, built from the file layout
// alone: its chunks in the writer's order, the chunk count in front, the
// texture depth the precalculation sets (24), no chunk 0x50; the records it
// lacks (object 1's fields, lights 1 to 7) as zero payloads of their kind,
// object 1's strip and base faces as empty arrays.
std::string BaseSceneAsWritten() {
  const std::vector<Chunk> base = BaseScene();
  std::vector<Chunk> out;
  // Copies the base chunk of that kind and index. When the base scene has none, the index-0 chunk
  // of the kind is reused with the index changed and its payload zeroed, or emptied for the array
  // kinds 0x32 and 0x63.
  auto take = [&](uint8_t kind, int32_t index) {
    const size_t at = Find(base, kind, index);
    if (at < base.size()) return out.push_back(base[at]);
    Chunk zero = base[Find(base, kind, 0)];
    zero.index = index;
    const bool array = kind == 0x32 || kind == 0x63;
    zero.payload.assign(array ? 0 : zero.payload.size(), '\0');
    out.push_back(zero);
  };
  // Kinds that are written only where the base scene has them: 0x35 to 0x3A per object and 0x4F
  // per light.
  auto takeIfPresent = [&](uint8_t kind, int32_t index) {
    if (Find(base, kind, index) < base.size()) take(kind, index);
  };
  // The 14 scene chunks in the writer's order, the chunk count first.
  for (uint8_t kind : {0x57, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x54, 0x5A})
    take(kind, 0);
  // The 25 chunks of material 0.
  for (uint8_t kind : {0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x5C, 0x5D, 0x5E, 0x15,
                       0x16, 0x17, 0x18, 0x19, 0x1A, 0x52, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x20})
    take(kind, 0);
  for (int32_t object : {0, 1}) {
    // The 41 chunks written for every object, then its conditional arrays.
    for (uint8_t kind : {0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E,
                         0x58, 0x59, 0x53, 0x2F, 0x30, 0x31, 0x5B, 0x5F, 0x60, 0x61, 0x62, 0x3B, 0x3C, 0x3D,
                         0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x32, 0x33, 0x34, 0x63, 0x56})
      take(kind, object);
    for (uint8_t kind : {0x35, 0x36, 0x37, 0x38, 0x39, 0x3A}) takeIfPresent(kind, object);
  }
  take(0x46, 0);
  take(0x47, 0);
  // All 8 lights are written, each with 7 chunks plus its keys where present.
  for (int32_t light = 0; light < 8; ++light) {
    for (uint8_t kind : {0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E}) take(kind, light);
    takeIfPresent(0x4F, light);
  }
  // The count chunk carries the number of chunks laid out, itself included.
  out[Find(out, 0x57)].payload = I32(static_cast<int32_t>(out.size()));
  out[Find(out, 0x1D)].payload = U8(24);
  return Encode(out);
}

// Reading the base scene and writing it again gives exactly the bytes of
// its layout: the writer's output is pinned byte for byte.
TEST_F(SceneFile, WritesTheBaseSceneByteForByte) {
  ASSERT_EQ(Load(Encode(BaseScene())), kSceneOk);
  const std::string path = dir_ / "saved.bin";
  ASSERT_EQ(SaveScene(&scene_, path), kSceneOk);
  const std::string file = qt::ReadFile(path);
  const std::string expected = BaseSceneAsWritten();
  size_t differs = 0;
  while (differs < file.size() && differs < expected.size() && file[differs] == expected[differs]) ++differs;
  EXPECT_TRUE(file == expected) << "sizes " << file.size() << " and " << expected.size() << ", first difference at "
                                << differs;
}

TEST_F(SceneFile, WritesAbsentArraysEmptyAndTextTailsAsZeros) {
  ASSERT_EQ(Load(Encode(BaseScene())), kSceneOk);
  _OVX_OBJECT& quad = scene_.objects[0];
  MemFree(quad.neighbours);
  MemFree(quad.basefaces);
  MemFree(quad.strip);  // stripcount stays 4
  // Fills the name's bytes after its text with 'x'. The save writes them as zeros, so "xxxx" must
  // not appear in the file.
  std::memset(scene_.name.text + scene_.name.len, 'x', sizeof scene_.name.text - scene_.name.len);
  const std::string path = dir_ / "saved.bin";
  ASSERT_EQ(SaveScene(&scene_, path), kSceneOk);
  const std::string file = qt::ReadFile(path);
  EXPECT_EQ(file.find("xxxx"), std::string::npos);

  _OVX_SCENE again{};
  ASSERT_EQ(LoadSceneFromMemory(&again, file.data(), file.size(), "again"), kSceneDamaged);  // strip promised
  // With the strip count cleared, the saved file passes the checks after loading.
  scene_.objects[0].stripcount = 0;
  ASSERT_EQ(SaveScene(&scene_, path), kSceneOk);
  const std::string fixed = qt::ReadFile(path);
  ASSERT_EQ(LoadSceneFromMemory(&again, fixed.data(), fixed.size(), "again"), kSceneOk);
  EXPECT_TRUE(!again.objects[0].neighbours || again.objects[0].neighboursplain);  // none read
  EXPECT_EQ(again.objects[0].basefaces, nullptr);
  // The name field is written in full: 4 text bytes, then 251 zeros up to its 255 bytes.
  EXPECT_EQ(std::string(again.name.text, sizeof again.name.text), "base" + std::string(251, '\0'));
  FreeScene(&again);
}

// ---- Chunks at the edges of what the reader stores --------------------------

// A packed chunk's payload is passed over and nothing of it is stored; a
// record index equal to the count is out of range; a count exactly as large
// as the chunk headers left after it still fits.
TEST_F(SceneFile, PackedChunksIndexEqualToTheCountAndACountThatJustFits) {
  {
    SCOPED_TRACE("packed");
    std::vector<Chunk> c = BaseScene();
    // Marked packed, so the reader steps over its payload and light 1's name stays empty.
    c.push_back({kText, 0x48, 1, Text("packed"), -1, -1, 256});
    ASSERT_EQ(Load(Encode(c)), kSceneOk);
    EXPECT_EQ(scene_.lights[1].name.view(), "");
  }
  {
    SCOPED_TRACE("index equal to the count");
    logLines.clear();
    std::vector<Chunk> c = BaseScene();
    // Object index 2 with two objects and material index 1 with one material: each equals its
    // count, one past the last record.
    c.push_back({kInt, 0x24, 2, I32(0)});
    c.push_back({kInt, 0x15, 1, I32(0)});
    ASSERT_EQ(Load(Encode(c)), kSceneOk);
    EXPECT_TRUE(Logged("chunk 0x24 index 2 skipped: index out of range")) << ::testing::PrintToString(logLines);
    EXPECT_TRUE(Logged("chunk 0x15 index 1 skipped: index out of range")) << ::testing::PrintToString(logLines);
  }
  {
    SCOPED_TRACE("a count that just fits");
    // After the object count one 24-byte chunk is left: room for one header.
    const std::vector<Chunk> c = {{kInt, 0x05, 0, I32(1)}, {kInt, 0x06, 0, I32(1)}, {kInt, 0x24, 0, I32(0)}};
    ASSERT_EQ(Load(Encode(c)), kSceneOk) << ::testing::PrintToString(logLines);
    EXPECT_EQ(scene_.objectcount, 1);
  }
}

// Each conditional array follows its own flag: texture coordinates without
// vertex colours are written, the colours are not.
TEST_F(SceneFile, ConditionalArraysFollowTheirOwnFlags) {
  ASSERT_EQ(Load(Encode(BaseScene())), kSceneOk);
  // Only the colour flag is cleared; the texture coordinates keep theirs.
  scene_.objects[0].hascolors = 0;
  const std::string path = dir_ / "saved.bin";
  ASSERT_EQ(SaveScene(&scene_, path), kSceneOk);
  const std::string file = qt::ReadFile(path);
  _OVX_SCENE again{};
  ASSERT_EQ(LoadSceneFromMemory(&again, file.data(), file.size(), "again"), kSceneOk);
  EXPECT_NE(again.objects[0].texcoords, nullptr);
  EXPECT_EQ(again.objects[0].colors, nullptr);
  FreeScene(&again);
}

TEST_F(SceneFile, AFileThatCannotBeCreatedIsAStatus) {
  ASSERT_EQ(Load(Encode(BaseScene())), kSceneOk);
  // A file in a folder that does not exist cannot be created, and the save reports it.
  EXPECT_EQ(SaveScene(&scene_, dir_ / "no/such/folder/x.bin"), kSceneCantCreate);
  SceneSave idle;
  EXPECT_FALSE(WriteSceneChunk(idle, 1, 0x01, 1, 0, "x"));  // no file to write to
}

// A chunk goes to whatever file its save holds, inside SaveScene or not:
// the header with count x element size, then the payload.
TEST_F(SceneFile, WritesOneChunkToAFileOfItsOwn) {
  const std::string path = dir_ / "chunk.bin";
  SceneSave save{std::fopen(path.c_str(), "wb")};
  ASSERT_NE(save.output, nullptr);
  const int32_t values[2] = {7, -2};
  // Element type 3 with two elements gives size 8 (4 bytes each), at index 5.
  EXPECT_TRUE(WriteSceneChunk(save, 3, 0x22, 2, 5, values));
  // Refused before anything is written: element type 14 lies beyond the table, and the next call
  // has a negative count. Neither marks the save failed.
  EXPECT_FALSE(WriteSceneChunk(save, 14, 0x22, 1, 0, values));
  EXPECT_FALSE(WriteSceneChunk(save, 3, 0x22, -1, 0, values));
  EXPECT_FALSE(save.failed);
  ASSERT_EQ(std::fclose(save.output), 0);
  // Only the first chunk reached the file: tag, type, kind, count 2, size 8, packed 0, index 5,
  // then the two values.
  EXPECT_EQ(qt::ReadFile(path), "QZ" + U8(3) + U8(0x22) + Ints({2, 8, 0, 5, 7, -2}));
}

// An array whose bytes do not fit the header's 32-bit size cannot be
// written; the save must not report a file without it as written (failure
// reported as success).
// Neither save leaves its file open.
TEST_F(SceneFile, AnArrayTooLargeForTheFormatFailsTheSave) {
  ASSERT_EQ(Load(Encode(BaseScene())), kSceneOk);
  const size_t before = qt::OpenDescriptors();
  _OVX_OBJECT& bare = scene_.objects[1];
  bare.vertexcount = 0x10000000;  // 3 GiB of vectors: refused before its bytes are read
  EXPECT_EQ(SaveScene(&scene_, dir_ / "large.bin"), kSceneCantCreate);
  EXPECT_EQ(qt::OpenDescriptors(), before);
  // With 3 vertices again the same record saves.
  bare.vertexcount = 3;
  EXPECT_EQ(SaveScene(&scene_, dir_ / "large.bin"), kSceneOk);
  EXPECT_EQ(qt::OpenDescriptors(), before);
}

TEST_F(SceneFile, LoadAndFreeCyclesKeepNothing) {
  const std::string file = Encode(BaseScene());
  const uint64_t before = TrackedBytes();
  // Five load-and-free cycles of one file must bring the tracked allocator back to its starting
  // figure.
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(Load(file), kSceneOk);
    FreeScene(&scene_);
  }
  EXPECT_EQ(TrackedBytes(), before);
}

}  // namespace
