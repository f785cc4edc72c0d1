/*
 * Tests the project reader and loader against files built by WriteProject, with fake layer
 * routines that record each call as a line in events and a log sink that collects engine log
 * lines. Each EffectProject test runs in a fresh temporary folder holding data/a.ovx, and each
 * starts and ends with an empty scene cache. The same file also tests PathFileName and
 * RotateVector with worked cases. Shader program loading is tested on a real GL in a forked child
 * process.
 */
#include "engine/effect.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "testsupport/engine/draw.h"
#include "engine/glsl.h"
#include "engine/loader.h"
#include "engine/player.h"
#include "testsupport/engine/project.h"
#include "testsupport/engine/scenefile.h"
#include "engine/scenefree.h"
#include "framework/base/mem.h"
#include "framework/wm/glconst.h"
#include "platform/window.h"
#include "testsupport/testsupport.h"
#include "units/glunit.h"

namespace {

using projecttest::KeySpec;
using projecttest::OperatorSpec;
using projecttest::ProjectSpec;
using projecttest::WriteProject;

// qt::WriteFile takes a string, so the bytes are copied into one unchanged.
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  return qt::WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

// --- fake interface-layer routines ---

std::vector<std::string> events;  // "progress", "load <file> <folder>", "release"
// Filled by Collect once SetUp installs it as the engine's log sink.
std::vector<std::string> logLines;

void FakeProgress() { events.push_back("progress"); }
// Records the file and folder names exactly as the loader builds them. Setting layer_count to 1
// lets a test see which records were loaded.
void FakeLoad(ife_interface& ifc, const ShortString& file, const ShortString& folder) {
  events.push_back("load " + std::string(file.view()) + " " + std::string(folder.view()));
  ifc.layer_count = 1;
}
// Resets layer_count so a released layer looks empty again.
void FakeRelease(ife_interface& ifc) {
  events.push_back("release");
  ifc.layer_count = 0;
}
void Collect(std::string_view line) { logLines.emplace_back(line); }

class EffectProject : public ::testing::Test {
 protected:
  // The cache is cleared first so that entries left by an earlier test, which point into freed
  // projects, cannot match here. The data folder is created inside dir_ because cd_ has made it
  // the working folder.
  void SetUp() override {
    InitLoaderUnit();
    EffectClearSceneCache();
    events.clear();
    logLines.clear();
    previousSink_ = EngineSetLogSink(Collect);
    EffectInterfaces = {FakeProgress, FakeLoad, FakeRelease};
    std::filesystem::create_directory(dir_ / "data");
    SaveTestScene(dir_ / "data/a.ovx");
  }
  // Restores the empty hooks and the previous sink so other tests see the engine as it was.
  void TearDown() override {
    EffectInterfaces = {};
    EngineSetLogSink(previousSink_);
    EffectClearSceneCache();
  }
  // The base scene of the reader's tests, without the textures and emitters
  // that would need a GL and image files.
  static void SaveTestScene(const std::string& path) {
    const std::string bytes = scenetest::Encode(scenetest::BaseScene());
    _OVX_SCENE scene{};
    // The scene is loaded from memory only so it can be saved as a file the loader reads from
    // data.
    ASSERT_EQ(LoadSceneFromMemory(&scene, bytes.data(), bytes.size(), "a"), kSceneOk);
    for (int32_t i = 0; i < scene.materialcount; ++i) scene.materials[i].textured = scene.materials[i].envmap = 0;
    for (int32_t i = 0; i < scene.objectcount; ++i) scene.objects[i].particledata.particleenabled = 0;
    ASSERT_EQ(SaveScene(&scene, path), kSceneOk);
    FreeScene(&scene);
  }
  // Each call overwrites test.fex; the error text is dropped and only the status is returned.
  int Load(const ProjectSpec& spec, FEX_Project& project) {
    const std::string path = dir_ / "test.fex";
    EXPECT_TRUE(WriteBytes(path, WriteProject(spec)));
    std::string error;
    return EffectLoadProjectStatus(project, path, error);
  }

  // Declared before cd_, so the folder exists when cd_ is constructed and changes into it.
  qt::TempDir dir_;
  qt::ChangeDir cd_{dir_.path()};
  EngineLogSink previousSink_ = nullptr;
};

// No scenes or layers means no loading frames, so events stays empty. The name and reserved values
// are the ones WriteProject writes for a default spec.
TEST_F(EffectProject, EmptyProjectLoadsWithoutFrames) {
  FEX_Project project;
  ASSERT_EQ(Load({}, project), kEffectOk);
  EXPECT_EQ(project.name, "project");
  EXPECT_EQ(project.reserved1, 11);
  EXPECT_EQ(project.reserved4, 44);
  EXPECT_EQ(project.scenecount + project.interfacecount + project.operatorcount, 0);
  EXPECT_TRUE(events.empty());
  EffectFreeProject(project);
}

// Both paths reduce to a.ovx, so the first scene loads from data and the second shares it. The
// second has sharedcopy set, the same object and particle pointers, and one cache entry. 5000 is
// the particle count each loaded scene gets.
TEST_F(EffectProject, OneSceneUnderTwoFoldersLoadsOnceAndIsShared) {
  FEX_Project project;
  ProjectSpec spec;
  spec.scenes = {"c:\\work\\a.ovx", "other\\a.ovx"};
  spec.interfaces = {"x\\layer.ife"};
  ASSERT_EQ(Load(spec, project), kEffectOk);
  ASSERT_EQ(project.scenecount, 2);
  const _OVX_SCENE& first = project.scenes[0];
  const _OVX_SCENE& second = project.scenes[1];
  EXPECT_GT(first.objectcount, 0);
  EXPECT_EQ(first.particlecount, 5000);
  EXPECT_EQ(first.sharedcopy, 0);
  EXPECT_EQ(second.sharedcopy, 1);
  EXPECT_EQ(second.objects, first.objects);
  EXPECT_EQ(second.particles, first.particles);
  EXPECT_EQ(EffectUnit.SceneCacheCount, 1);
  EXPECT_EQ(EffectUnit.SceneCacheNames[0], "a.ovx");
  EXPECT_EQ(EffectUnit.SceneCacheScenes[0], &project.scenes[0]);
  EXPECT_EQ(std::count(logLines.begin(), logLines.end(), "[CACHE] cached load a.ovx"), 1);
  // One loading frame before each scene and each layer.
  EXPECT_EQ(events, (std::vector<std::string>{"progress", "progress", "progress", "load data\\layer.ife textures"}));
  EXPECT_EQ(project.interfaces[0].layer_count, 1);

  // A later project takes the scene from the cache.
  FEX_Project later;
  ProjectSpec one;
  one.scenes = {"a.ovx"};
  // a.ovx is found in the cache left by project, so later shares project's scene and is freed
  // first.
  ASSERT_EQ(Load(one, later), kEffectOk);
  EXPECT_EQ(later.scenes[0].objects, first.objects);
  EffectFreeProject(later);
  EffectFreeProject(project);
  // Both projects' entries are gone, and the last event is the layer's release.
  EXPECT_EQ(EffectUnit.SceneCacheCount, 0);
  EXPECT_EQ(events.back(), "release");
}

TEST_F(EffectProject, OperatorsAndKeysInFileOrder) {
  FEX_Project project;
  ProjectSpec spec;
  // The expectations show params[0] as 50 and params[31] as 81. The sixth field of -1 lets
  // keycount follow the keys listed, while an explicit count such as 1000 in
  // AKeyCountPastTheEndNamesItsOperator is written as it stands.
  spec.operators = {{1001, 3, 10, 0xDEADBEEF, {}, -1, "none", {}},
                    {2002, 7, 50, 0x12345678,
                     {{0, 10, 1, -303, 5, 6}, {5, 20, 2, 7, 8, 9}, {-4, -1, 0, -1, -2, -3}}, -1, "three", {}}};
  ASSERT_EQ(Load(spec, project), kEffectOk);
  ASSERT_EQ(project.operatorcount, 2);
  const FEX_Operator& none = project.operators[0];
  EXPECT_EQ(none.optype, 1001);
  EXPECT_EQ(none.target, 3);
  EXPECT_EQ(none.keycount, 0);
  EXPECT_EQ(none.name, "none");
  const FEX_Operator& three = project.operators[1];
  EXPECT_EQ(three.optype, 2002);
  EXPECT_EQ(three.params[0], 50);
  EXPECT_EQ(three.params[31], 81);
  ASSERT_EQ(three.keycount, 3);
  const FEX_Key& k0 = three.keys[0];
  EXPECT_EQ(k0.starttime, 0);
  EXPECT_EQ(k0.endtime, 10);
  EXPECT_EQ(k0.ease, 1);
  EXPECT_EQ(k0.startvalue, kFexRandomValue);
  EXPECT_EQ(three.keys[1].midvalue, 8);
  EXPECT_EQ(three.keys[2].starttime, -4);
  EXPECT_EQ(three.keys[2].endvalue, -3);
  EffectFreeProject(project);
}

// The failed load of gone.ovx is still cached, so the second gone.ovx shares the first, empty
// scene.
TEST_F(EffectProject, MissingSceneFileLeavesAnEmptyScene) {
  FEX_Project project;
  ProjectSpec spec;
  spec.scenes = {"gone.ovx", "gone.ovx"};
  ASSERT_EQ(Load(spec, project), kEffectOk);
  EXPECT_EQ(project.scenes[0].objectcount, 0);
  EXPECT_EQ(project.scenes[0].objects, nullptr);
  EXPECT_EQ(project.scenes[0].materials, nullptr);
  EXPECT_EQ(project.scenes[1].sharedcopy, 1);
  EXPECT_EQ(EffectUnit.SceneCacheCount, 1);
  EffectFreeProject(project);
}

TEST_F(EffectProject, CacheStopsAtItsSize) {
  // Three projects of missing scenes with distinct names: 101 + 101 + 55.
  std::vector<FEX_Project> projects(3);
  // 101 + 101 + 55 = 257 distinct names, one more than the 256 the cache holds.
  const int counts[] = {101, 101, 55};
  int next = 0;
  for (size_t p = 0; p < projects.size(); ++p) {
    ProjectSpec spec;
    for (int i = 0; i < counts[p]; ++i) spec.scenes.push_back("s" + std::to_string(next + i));
    ASSERT_EQ(Load(spec, projects[p]), kEffectOk);
    next += counts[p];
  }
  EXPECT_EQ(EffectUnit.SceneCacheCount, kSceneCacheSize);
  EXPECT_EQ(EffectUnit.SceneCacheNames[255], "s255");
  // s256 is the 257th name: it is loaded but finds the table full, so nothing shares it.
  EXPECT_EQ(projects[2].scenes[54].sharedcopy, 0);  // s256: loaded, not cached
  // Freed last-loaded first, so no project is freed while a later one could share its scenes.
  for (size_t i = projects.size(); i-- > 0;) EffectFreeProject(projects[i]);
  EXPECT_EQ(EffectUnit.SceneCacheCount, 0);
}

// Damaged files are refused whole, and leave the project empty.
TEST_F(EffectProject, DamagedFilesAreRefused) {
  ProjectSpec keyed;
  keyed.scenes = {"a.ovx"};
  keyed.operators = {{1, 0, 0, 0, {{0, 1, 0, 1, 2, 3}, {0, 1, 0, 1, 2, 3}}, -1, "op", {}}};
  // The undamaged file is 284 + 256 + 304 + 2 * 24 = 892 bytes: one path, one operator and two
  // keys.
  const std::vector<uint8_t> good = WriteProject(keyed);
  auto cut = [&](size_t size) { return std::vector<uint8_t>(good.begin(), good.begin() + long(size)); };
  // Writes value little-endian over the four bytes at offset, as the format stores every int32.
  auto withCount = [&](size_t offset, int32_t value) {
    std::vector<uint8_t> b = good;
    for (size_t i = 0; i < 4; ++i) b.at(offset + i) = uint8_t(uint32_t(value) >> (8 * i));
    return b;
  };
  // The operator record starts after the header and one path, at 540, and its keycount sits 44
  // bytes in, at 584.
  const size_t keycountAt = kFexHeaderSize + 256 + 44;
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"inside the header", cut(200)},
      {"inside a path", cut(kFexHeaderSize + 100)},
      {"inside the operators", cut(kFexHeaderSize + 256 + 300)},
      {"inside the keys", cut(good.size() - 1)},
      {"negative scene count", withCount(272, -1)},
      {"more interfaces than the file holds", withCount(276, 102)},
      {"huge operator count", withCount(280, 0x7fffffff)},
      {"negative key count", withCount(keycountAt, -5)},
      {"a hundred keys more than the file holds", withCount(keycountAt, 102)},
      {"more keys than the file holds", withCount(keycountAt, 3)},
  };
  for (const auto& c : cases) {
    FEX_Project project;
    std::string error;
    EXPECT_EQ(EffectReadProject(project, c.bytes, error), kEffectDamaged) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    EXPECT_EQ(project.scenecount + project.operatorcount, 0) << c.what;
    EXPECT_EQ(project.operators, nullptr) << c.what;
  }
  EXPECT_TRUE(events.empty()) << "nothing is loaded from a damaged file";
  FEX_Project project;
  std::string error;
  // The same bytes undamaged read back as kEffectOk, so each case above fails only through its own
  // damage.
  EXPECT_EQ(EffectReadProject(project, good, error), kEffectOk) << error;
}

// ---- Key counts checked before the keys are made ----------------------------

// A key count the rest of the file cannot hold is refused as such, before an
// array for the keys is made: the operator is named, not just a short file.
TEST_F(EffectProject, AKeyCountPastTheEndNamesItsOperator) {
  ProjectSpec spec;
  // Operator a has one real key and operator b claims 1000 with none. The fixed-size check does
  // not count keys, so b's count is caught by the per-operator check.
  spec.operators = {{1, 0, 0, 0, {{0, 1, 0, 1, 2, 3}}, -1, "a", {}}, {1, 0, 0, 0, {}, 1000, "b", {}}};
  FEX_Project project;
  std::string error;
  EXPECT_EQ(EffectReadProject(project, WriteProject(spec), error), kEffectDamaged);
  EXPECT_NE(error.find("keys of operator 1"), std::string::npos) << error;
  // The operator array is discarded with the rest of the record.
  EXPECT_EQ(project.operators, nullptr);
}

// ---- Freeing a project prunes only its own scenes from the cache ------------

TEST_F(EffectProject, FreeingAProjectKeepsTheOtherProjectsCachedScenes) {
  SaveTestScene(dir_ / "data/b.ovx");
  FEX_Project first, second;
  ProjectSpec a, b;
  a.scenes = {"a.ovx"};
  b.scenes = {"b.ovx"};
  ASSERT_EQ(Load(a, first), kEffectOk);
  ASSERT_EQ(Load(b, second), kEffectOk);
  ASSERT_EQ(EffectUnit.SceneCacheCount, 2);
  EffectFreeProject(first);
  // b.ovx moves down to slot 0 and slot 1 is cleared to null.
  ASSERT_EQ(EffectUnit.SceneCacheCount, 1);
  EXPECT_EQ(EffectUnit.SceneCacheNames[0], "b.ovx");
  EXPECT_EQ(EffectUnit.SceneCacheScenes[0], &second.scenes[0]);
  EXPECT_EQ(EffectUnit.SceneCacheScenes[1], nullptr);
  EffectFreeProject(second);
  EXPECT_EQ(EffectUnit.SceneCacheCount, 0);
}

std::vector<std::pair<int32_t, float>> played;
// Replaces the player's operator routine so each applied operator is recorded as its optype and
// the value it was given.
void RecordPlayed(FEX_Project&, const FEX_Operator& op, float v) { played.emplace_back(op.optype, v); }

// The format declares its arrays 0 to 100, but a project holds as many
// entries as its file gives: 150 layers and operators, and a track of 150
// keys, load and play.
TEST_F(EffectProject, CountsPastTheDeclaredRangeLoadAndPlay) {
  constexpr int32_t kMany = 150;
  ProjectSpec spec;
  for (int32_t i = 0; i < kMany; ++i) spec.interfaces.push_back("layer" + std::to_string(i) + ".ife");
  // 149 operators each hold one key with a constant value i from time 0 to 1000.
  for (int32_t i = 0; i < kMany - 1; ++i) spec.operators.push_back({i, 0, 0, 0, {{0, 1000, 0, i, i, i}}, -1, "", {}});
  OperatorSpec track{kMany, 0, 0, 0, {}, -1, "track", {}};
  // One key per step: key k spans time k to k with value 1000 + k.
  for (int32_t k = 0; k < kMany; ++k) track.keys.push_back({k, k, 0, 1000 + k, 1000 + k, 1000 + k});
  spec.operators.push_back(track);
  FEX_Project project;
  ASSERT_EQ(Load(spec, project), kEffectOk);
  ASSERT_EQ(project.interfacecount, kMany);
  ASSERT_EQ(project.operatorcount, kMany);
  ASSERT_EQ(project.operators[kMany - 1].keycount, kMany);
  // With no scenes, each of the 150 layers adds one progress and one load event.
  EXPECT_EQ(events.size(), size_t(2 * kMany));  // a frame and a load per layer
  EXPECT_EQ(events.back(), "load data\\layer149.ife textures");

  played.clear();
  PlayerUnit.EffectOperatorHook = RecordPlayed;
  // Playing at two times gives one record per operator per play, 2 * 150 in all.
  for (const float time : {0.0f, 149.0f}) EffectPlayProject(project, time);
  // Puts the player's own routine back so later tests apply operators normally.
  PlayerUnit.EffectOperatorHook = EffectApplyOperator;
  ASSERT_EQ(played.size(), size_t(2 * kMany));
  EXPECT_EQ(played[kMany - 2], std::make_pair(kMany - 2, float(kMany - 2)));
  // At time 0 the track gives its first key's value of 1000; at time 149 it gives the last key's
  // value of 1149.
  EXPECT_EQ(played[kMany - 1], std::make_pair(kMany, 1000.0f));  // the track's first key
  EXPECT_EQ(played.back(), std::make_pair(kMany, 1149.0f));      // and its last
  EffectFreeProject(project);
}

TEST_F(EffectProject, TruncatedOrMissingFileEndsTheProgram) {
  ProjectSpec spec;
  spec.scenes = {"a.ovx"};
  // One path after the header makes 540 bytes, so dropping the last 10 cuts inside the path.
  std::vector<uint8_t> bytes = WriteProject(spec);
  ASSERT_GT(bytes.size(), 10u);
  bytes.erase(bytes.end() - 10, bytes.end());
  ASSERT_TRUE(WriteBytes(dir_ / "cut.fex", bytes));
  const struct {
    std::string file;
    int code;
  } cases[] = {{dir_ / "cut.fex", kEffectDamaged}, {dir_ / "none.fex", kEffectCantOpen}};
  for (const auto& c : cases) {
    // EffectLoadProject ends the process on failure, so it runs in a child. The exit code is the
    // status: 100 for the cut file and 2 for the missing one.
    qt::ChildResult r = qt::RunInChild([&] {
      FEX_Project project;
      EffectLoadProject(project, c.file);
    });
    EXPECT_EQ(r.exitCode, c.code) << c.file;
    EXPECT_TRUE(qt::Contains(r.err, "Effect project " + c.file + ": ")) << r.err;
  }
}

// The search starts at the second-to-last character, so a trailing backslash stays. A lone
// backslash is returned whole, and a forward slash is not a separator.
TEST(PathFileName, AfterTheLastBackslash) {
  const struct {
    const char* path;
    const char* name;
  } cases[] = {
      {"a.ovx", "a.ovx"},          {"dir\\a.ovx", "a.ovx"}, {"c:\\x\\y\\a.ovx", "a.ovx"},
      {"dir\\sub\\", "sub\\"},     {"\\", "\\"},            {"\\a", "a"},
      {"dir/a.ovx", "dir/a.ovx"},  {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(PathFileName(c.path), c.name) << c.path;
}

// The single-angle cases show b turning about x and a turning about y. For example, (0,1,0) with b
// a quarter turn goes to (0,0,1).
TEST(RotateVector, QuarterTurns) {
  const float q = std::numbers::pi_v<float> / 2;
  const struct {
    float x, y, z, b, a;
    float rx, ry, rz;
  } cases[] = {
      {1, 0, 0, 0, q, 0, 0, -1},
      {0, 0, 1, 0, q, 1, 0, 0},
      {0, 1, 0, q, 0, 0, 0, 1},
      {2, 3, 4, 0, 0, 2, 3, 4},
      // a then b: (1,0,0) goes to (0,0,-1) about y, then to (0,1,0) about x.
      {1, 0, 0, q, q, 0, 1, 0},
  };
  for (const auto& c : cases) {
    float rx, ry, rz;
    RotateVector(rx, ry, rz, c.x, c.y, c.z, c.b, c.a);
    EXPECT_NEAR(rx, c.rx, 1e-6f);
    EXPECT_NEAR(ry, c.ry, 1e-6f);
    EXPECT_NEAR(rz, c.rz, 1e-6f);
  }
}

// ---- A z component turned about x alone ----------------------------------

// The quarter turns above leave the z part of the turn about x unseen:
// (0, 0, 1) turned a quarter about x goes to (0, -1, 0), as (0, 1, 0) goes
// to (0, 0, 1).
TEST(RotateVector, ZTurnsAboutXAlone) {
  const float q = std::numbers::pi_v<float> / 2;
  float rx, ry, rz;
  RotateVector(rx, ry, rz, 0, 0, 1, q, 0);
  EXPECT_NEAR(rx, 0, 1e-6f);
  EXPECT_NEAR(ry, -1, 1e-6f);
  EXPECT_NEAR(rz, 0, 1e-6f);
}

// --- shader programs on a real GL (Mesa under Xvfb) ---

TEST(ShaderProgram, FailuresAreLoggedAndAGoodProgramLinks) {
  // Skipped rather than failed when no X display is available.
  if (!plat::DisplayAvailable()) GTEST_SKIP() << "no X display";
  qt::TempDir dir;
  // A long comment takes the sources past any fixed buffer size.
  const std::string padding = "// " + std::string(70000, 'x') + "\n";
  ASSERT_TRUE(qt::WriteFile(dir / "good.vs", padding + "void main() { gl_Position = ftransform(); }\n"));
  ASSERT_TRUE(qt::WriteFile(dir / "good.fs", "void main() { gl_FragColor = vec4(1.0); }\n" + padding));
  ASSERT_TRUE(qt::WriteFile(dir / "broken.vs", "void main() { gl_Position = ; }\n"));
  auto r = qt::RunInChild([&] {
    drawtest::ShowWindowOrExit(32, 32);
    logLines.clear();  // a forked child starts with the parent's lines
    EngineSetLogSink(Collect);
    // The info logs land in a tracked block of 2048 bytes.
    static std::vector<int64_t> logBlocks;
    // Wraps the real routine to record the tracked size of each buffer offered with room 2048. Any
    // other room is recorded as its negative, so a wrong size shows in the list.
    static decltype(qgl::glGetInfoLogARB) realInfoLog = qgl::glGetInfoLogARB;
    qgl::glGetInfoLogARB = [](GLhandleARB object, GLsizei room, GLsizei* length, GLcharARB* text) {
      logBlocks.push_back(room == 2048 ? SYS_MemSize(text) : -room);
      realInfoLog(object, room, length, text);
    };
    uint32_t vs = 0, fs = 0, program = 0;
    LoadShaderProgram(vs, fs, program, ShortString(dir / "good.vs"), ShortString(dir / "good.fs"));
    CHILD_CHECK(program != 0 && vs != 0 && fs != 0);
    // Three 2048-byte blocks: one info log each for the vertex shader, the fragment shader and the
    // program.
    CHILD_CHECK((logBlocks == std::vector<int64_t>{2048, 2048, 2048}));
    GLint linked = 0;
    qgl::glGetObjectParameterivARB(program, GL_OBJECT_LINK_STATUS_ARB, &linked);
    CHILD_CHECK(linked == 1);
    // A good load logs one line.
    CHILD_CHECK(logLines.size() == 1);
    logLines.clear();
    // A broken vertex shader logs the loading line, then the compile failure and the link failure,
    // in that order.
    LoadShaderProgram(vs, fs, program, ShortString(dir / "broken.vs"), ShortString(dir / "good.fs"));
    const std::vector<std::string> expected = {
        " - loading " + (dir / "broken.vs") + " and " + (dir / "good.fs") + " shader.",
        " - unable to compile vertex shader.", " - unable to link shader program."};
    CHILD_CHECK(logLines == expected);
    for (const std::string& line : logLines) std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    std::fflush(stderr);
    // _exit ends the forked child without running the parent's exit handlers. The parent then
    // checks that nothing reached stderr.
    _exit(0);
  });
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "") << r.out;
}

}  // namespace
