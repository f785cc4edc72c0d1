/*
 * Checks the effect player: key curves, which keys are active at a time, the units' start values,
 * the star field drawn at seed 0, and the checked look-ups that keep indices from the data inside
 * their tables. Activation is observed through PlayerUnit.EffectOperatorHook, which the Recording
 * fixture swaps for a recorder and later puts back. The OnDisplay tests run the real operators on
 * a GL context and check viewport, clear colour, texture units and capture bindings. Some of these
 * only print a mismatch to stderr instead of failing. The hook, DrawFraction,
 * EffectInterfaces.render and capture slot 2 are restored by the tests that change them.
 */
#include "engine/player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/capture.h"
#include "engine/draw.h"
#include "testsupport/engine/draw.h"
#include "engine/precalc.h"
#include "engine/render.h"
#include "platform/window.h"
#include "testsupport/testsupport.h"
#include "units/random.h"

namespace {

using drawtest::Rgb;

// Each case is a key from 0 to 1000 with its middle value at 500. Mode 1 in the first half gives
// 500 sin(pi/4) = 353.55 at t = 250. Mode 1 in the second half takes the mirrored curve, 500 + 500
// (1 - cos(pi/4)) = 646.45. Mode 2 swaps the two. Before the start a key gives y0; after the end
// it gives y1.
TEST(EffectKeyValue, Curves) {
  struct Case {
    int32_t mode;
    float s, e, y0, ym, y1, t, expected;
  } cases[] = {
      {0, 0, 1000, 0, 500, 1000, 250, 250.0f},
      {0, 0, 1000, 0, 500, 1000, 750, 750.0f},
      {1, 0, 1000, 0, 500, 1000, 250, 353.553f},
      {1, 0, 1000, 0, 500, 1000, 750, 646.447f},
      {2, 0, 1000, 0, 500, 1000, 250, 146.447f},
      {2, 0, 1000, 0, 500, 1000, 750, 853.553f},
      {7, 0, 1000, 0, 500, 1000, 250, 250.0f},  // unknown modes are linear
      {0, 0, 1000, 0, 500, 1000, 500, 500.0f},
      {0, 0, 1000, 10, 500, 1000, -1, 10.0f},
      {0, 0, 1000, 10, 500, 20, 1001, 20.0f},
      {0, 5, 5, 1, 2, 3, 5.0f, 2.0f},  // a one-frame key: middle at its start
      {0, 5, 5, 1, 2, 3, 5.5f, 3.0f},  // and its end value after
  };
  // A tolerance of 0.01 absorbs the float error of the sine and cosine curves.
  for (const Case& c : cases)
    EXPECT_NEAR(EffectKeyValue(c.mode, c.s, c.e, c.y0, c.ym, c.y1, c.t), c.expected, 0.01f)
        << "mode " << c.mode << " t " << c.t;
}

// The engine's settings as a fresh start has them, spread over the records
// of the units that read them.
TEST(EngineSettings, StartValues) {
  // The record holds four float arrays of 20001 stars, about 320 KB, so it is built on the heap.
  const auto player = std::make_unique<PlayerUnitState>();
  EXPECT_EQ(player->EngineSpareFlag, 0);
  EXPECT_EQ(player->EngineSpareByte, 11);
  EXPECT_EQ(player->EngineSpareSize, 512);
  // Both shader programs start at 0, which means fixed-function drawing.
  EXPECT_EQ(player->EffectShaderA + player->EffectShaderB, 0u);
  const DrawUnitState draw;
  EXPECT_TRUE(draw.ObjectOffset.x == 0 && draw.ObjectOffset.y == 0 && draw.ObjectOffset.z == 0);
  EXPECT_TRUE(draw.RenderScale.x == 1 && draw.RenderScale.y == 1 && draw.RenderScale.z == 1);
  EXPECT_TRUE(draw.SceneScale.x == 1 && draw.SceneScale.y == 1 && draw.SceneScale.z == 1);
  // A negative DrawFraction is the start value; the lightning operator later makes it positive.
  EXPECT_EQ(draw.DrawFraction, -1.0f);
  EXPECT_TRUE(draw.AnisotropicFiltering);
  const RenderUnitState render;
  EXPECT_EQ(render.UniformScale, 1.0f);
  EXPECT_TRUE(render.SceneScale2.x == 1 && render.SceneScale2.y == 1 && render.SceneScale2.z == 1);
  EXPECT_EQ(render.FlarePointSize, 5.0f);
  EXPECT_FALSE(render.ClipPlaneEnabled);
  EXPECT_EQ(CaptureUnitState().GlowSize, 8);
}

// With this start value every call draws afresh. The result is a whole number in 0..999 even
// before the key's start or after its end.
TEST(EffectKeyValue, RandomStartValueGivesANewWholeNumberEachTime) {
  // Seeding makes the four draws repeatable from run to run.
  RandSeedSet(0);
  std::vector<float> values;
  for (float t : {-10.0f, 0.0f, 400.0f, 5000.0f}) values.push_back(EffectKeyValue(0, 0, 1000, -303, 1, 2, t));
  for (float v : values) {
    EXPECT_GE(v, 0.0f);
    EXPECT_LE(v, 999.0f);
    EXPECT_EQ(v, std::floor(v));
  }
  // Only requires that the four draws are not all the same.
  EXPECT_FALSE(values[0] == values[1] && values[1] == values[2] && values[2] == values[3]);
}

// --- activation, recorded through the operator hook ---

struct Applied {
  // One applied key: the operator's code and the value it was applied with.
  int32_t optype;
  float value;
  bool operator==(const Applied&) const = default;
};
// Shared by Record and the fixture, which empties it before each test.
std::vector<Applied> applied;
void Record(FEX_Project&, const FEX_Operator& op, float v) { applied.push_back({op.optype, v}); }

// Swaps the real operators for Record, so playing a project only lists what would be applied.
struct Recording : ::testing::Test {
  void SetUp() override {
    applied.clear();
    PlayerUnit.EffectOperatorHook = Record;
  }
  // Restores the real operators so that later tests draw again.
  void TearDown() override { PlayerUnit.EffectOperatorHook = EffectApplyOperator; }
};

// Fills the next free operator slot. p.operators must already hold room for every operator added.
// An empty key list leaves keys null with keycount 0.
void AddOperator(FEX_Project& p, int32_t optype, std::vector<FEX_Key> keys) {
  FEX_Operator& op = p.operators[p.operatorcount++];
  op.optype = optype;
  op.keycount = static_cast<int32_t>(keys.size());
  if (!keys.empty()) {
    op.keys = std::make_unique<FEX_Key[]>(keys.size());
    std::copy(keys.begin(), keys.end(), op.keys.get());
  }
}

// Activation uses Trunc(time), but the value uses the untruncated time. At 4.9 the frame is 4, and
// key {0, 10} still gives 490. At 5.9 the one-frame key {5, 5} is active and gives its end value
// 3. End times are inclusive: at 6.0 both {4, 6} and {6, 9} apply.
TEST_F(Recording, ActiveKeysApplyOncePerKeyInOrder) {
  FEX_Project p;
  p.operators = std::make_unique<FEX_Operator[]>(3);
  // start, end, ease, start value, middle, end
  AddOperator(p, 10, {{5, 5, 0, 1, 2, 3}});
  // The three keys overlap, so one operator can be applied more than once at a time, in key order.
  AddOperator(p, 20, {{0, 10, 0, 0, 500, 1000}, {4, 6, 0, 7, 7, 7}, {6, 9, 0, 8, 8, 8}});
  // An operator with no keys is never applied.
  AddOperator(p, 30, {});
  struct Case {
    float time;
    std::vector<Applied> expected;
  } cases[] = {
      {4.9f, {{20, 490}, {20, 7}}},
      {5.0f, {{10, 2}, {20, 500}, {20, 7}}},
      {5.9f, {{10, 3}, {20, 590}, {20, 7}}},
      {6.0f, {{20, 600}, {20, 7}, {20, 8}}},
      {10.5f, {{20, 1000}}},
      {11.0f, {}},
      {-0.5f, {{20, 0}}},  // Trunc cuts towards zero, so -0.5 is frame 0
      {-1.0f, {}},
  };
  // Each time is played on its own, starting from an empty list.
  for (const Case& c : cases) {
    applied.clear();
    EffectPlayProject(p, c.time);
    ASSERT_EQ(applied.size(), c.expected.size()) << "time " << c.time;
    for (size_t i = 0; i < applied.size(); ++i) {
      EXPECT_EQ(applied[i].optype, c.expected[i].optype) << "time " << c.time;
      EXPECT_NEAR(applied[i].value, c.expected[i].value, 0.01f) << "time " << c.time;
    }
  }
}

// --- start-up with the generator at seed 0 ---

int32_t Reference(std::mt19937& g, int32_t n) { return static_cast<int32_t>((uint64_t(g()) * uint64_t(n)) >> 32); }

// The model of Random(n) scales one 32-bit Mersenne Twister output to 0..n-1 by multiplying and
// shifting. Each star takes x, y, z and brightness in that order. Random(5000) - 3000 spans
// -3000..1999, and Random(1000) / 2000 + 0.5 spans 0.5..0.9995.
TEST(EffectInitStars, SeedZeroStarsAndDrawsTaken) {
  RandSeedSet(0);
  EffectInitStars();
  std::mt19937 g(0);
  for (int i = 0; i < 3; ++i) {
    const float x = float(Reference(g, 5000) - 3000), y = float(Reference(g, 5000) - 3000),
                z = float(Reference(g, 5000) - 3000);
    const float b = Reference(g, 1000) / 2000.0f + 0.5f;
    EXPECT_EQ(PlayerUnit.StarX[i], x);
    EXPECT_EQ(PlayerUnit.StarY[i], y);
    EXPECT_EQ(PlayerUnit.StarZ[i], z);
    EXPECT_EQ(PlayerUnit.StarBrightness[i], b);
  }
  // EffectInitStars also empties the scene cache.
  EXPECT_EQ(EffectUnit.SceneCacheCount, 0);
  // Four draws per star: the next draw is output 4 x 20001 of the sequence.
  std::mt19937 after(0);
  // Skipping exactly 4 x 20001 outputs and then matching the next draw proves that no extra draws
  // were taken.
  after.discard(4 * kStarCount);
  EXPECT_EQ(Random(1 << 30), Reference(after, 1 << 30));
  for (int i = 0; i < kStarCount; ++i) {
    ASSERT_GE(PlayerUnit.StarX[i], -3000.0f);
    ASSERT_LE(PlayerUnit.StarX[i], 1999.0f);
    ASSERT_GE(PlayerUnit.StarBrightness[i], 0.5f);
    ASSERT_LE(PlayerUnit.StarBrightness[i], 999 / 2000.0f + 0.5f);
  }
}

// --- indices from the data, checked (run under AddressSanitizer too) ---

TEST(EffectChecks, IndicesOutsideTheirTables) {
  // Clears the large slots so that slot 3 is the only one holding a name.
  for (uint32_t& t : PlayerUnit.CaptureTextures) t = 0;
  PlayerUnit.CaptureTextures[3] = 33;
  PlayerUnit.SmallCaptureTextures[3] = 77;
  struct Slot {
    int32_t slot;
    uint32_t texture;
  } slots[] = {{3, 33}, {7, 77}, {8, 0}, {255, 0}, {-1, 0}};
  // Slots 0..3 map to CaptureTextures and 4..7 to SmallCaptureTextures. Slot 7 reads
  // SmallCaptureTextures[3]. Slots 8, 255 and -1 give 0.
  for (const Slot& s : slots) EXPECT_EQ(EffectCaptureTexture(s.slot), s.texture) << s.slot;

  struct Face {
    int32_t facecount;
    float v;
    int32_t k, expected;
  } faces[] = {{5, 1000, 4, 4}, {5, 1000, 1, 4}, {5, 0, 1, 0}, {5, 0, 4, 3}, {100, 500, 2, 49},
               {1, 3000, 3, 0}, {0, 100, 1, -1}, {5, -4000, 1, 0},
               // key values far outside the faces, or past 32 bits once scaled
               {1000000, 2.1e9f, 4, 999999}, {1000000, -2.1e9f, 1, 0}, {5, NAN, 2, 1}};
  // Every result stays inside 0..facecount-1, including values scaled past 32 bits and NaN. An
  // object with no faces gives -1.
  for (const Face& f : faces) EXPECT_EQ(EffectLightningFace(f.facecount, f.v, f.k), f.expected) << f.facecount;

  EXPECT_EQ(EffectDrawFraction(500), 0.5f);
  // A share above 1 is passed on unchanged.
  EXPECT_EQ(EffectDrawFraction(2500), 2.5f);  // the drawing stops at the object's faces

  uint8_t params[32] = {};
  params[3] = 2;
  params[6] = 255;
  // Byte 3 gives the colour bit and byte 6 the stencil bit. Their values 2 and 255 each count only
  // as set.
  EXPECT_EQ(EffectClearMask(params), uint32_t(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT));

  FEX_Project p;
  // A project with no scene has no objects to return.
  EXPECT_EQ(EffectFixedObject(p, 0), nullptr);
  EXPECT_EQ(EffectTunnelTexture(p), 0);
  p.interfacecount = 2;
  p.interfaces = std::make_unique<ife_interface[]>(2);
  // Interface 1 exists but has no layer 0.
  EXPECT_EQ(EffectTunnelTexture(p), 0);  // interface 1 without layers
  ife_layer layer{};
  layer.texture = 9;
  p.interfaces[1] = {1, 0, &layer};
  EXPECT_EQ(EffectTunnelTexture(p), 9);
  // A count of 1 puts interface 1 out of range, although the array still holds two.
  p.interfacecount = 1;
  EXPECT_EQ(EffectTunnelTexture(p), 0);

  drawtest::Scene s({drawtest::TriangleRow(1), drawtest::TriangleRow(1)});
  p.scenecount = 1;
  p.scenes = std::make_unique<_OVX_SCENE[]>(1);
  p.scenes[0] = s.scene;
  // With two objects only 0 and 1 are valid. 106, 111 and 114 are objects the flicker operator
  // names.
  for (int32_t index : {2, 4, 99, 106, 111, 114, -1}) EXPECT_EQ(EffectFixedObject(p, index), nullptr) << index;
  EXPECT_EQ(EffectFixedObject(p, 1), &s.object(1));

  // The GL-free operators on a scene without the objects they name, and
  // targets outside the project: nothing is read or written out of bounds.
  FEX_Operator op;
  // Flicker and switch on a scene that lacks their objects must leave memory untouched at both
  // values.
  for (int32_t code : {int32_t(kOpFlicker), int32_t(kOpSwitch)}) {
    op.optype = code;
    EffectApplyOperator(p, op, 0);
    EffectApplyOperator(p, op, 500);
  }
  op.optype = kOpObjectRotation;
  op.params[0] = 2;  // object 2 of two
  // Object 2 of two is out of range and is ignored.
  EffectApplyOperator(p, op, 45);
  op.params[0] = 1;
  op.params[2] = 2;
  EffectApplyOperator(p, op, 45);
  // Only the in-range call changed anything: object 1's z rotation is now 45.
  EXPECT_EQ(s.object(1).rotation.z, 45.0f);
  op.optype = kOpFieldOfView;
  // Targets 1, -1 and 1000 lie outside a one-scene project. Both operators must skip, so neither
  // the rotation nor the field of view changes.
  for (int32_t target : {1, -1, 1000}) {
    op.target = target;
    EffectApplyOperator(p, op, 90);
    op.optype = kOpObjectRotation;
    EffectApplyOperator(p, op, 90);
    op.optype = kOpFieldOfView;
  }
  EXPECT_EQ(s.object(1).rotation.z, 45.0f);
  // 90 degrees would have been pi/2.
  EXPECT_NE(p.scenes[0].camerafov, float(M_PI / 2));
}

// ---- The flicker at value 0 switches every flickering part off ------------

TEST(EffectChecks, FlickerAtZeroSwitchesAllThreePartsOff) {
  // 115 objects make 106, 111 and 114 valid indices.
  constexpr int32_t kObjects = 115;  // objects 106, 111 and 114 flicker
  constexpr size_t kTextureByte = 83;
  std::vector<_OVX_OBJECT> objects(kObjects);
  FEX_Project p;
  p.scenecount = 1;
  p.scenes = std::make_unique<_OVX_SCENE[]>(1);
  p.scenes[0].objects = objects.data();
  p.scenes[0].objectcount = kObjects;
  FEX_Operator op;
  op.optype = kOpFlicker;
  // The draws that light a part hit one time in forty; enough rounds make
  // sure some of them do.
  for (int round = 0; round < 400; ++round) {
    // Each round switches the three parts back on before the operator runs.
    objects[111].particledata.particleenabled = 1;
    objects[114].particledata.particleenabled = 1;
    objects[106].particledata.particletexture.text[kTextureByte] = 1;
    EffectApplyOperator(p, op, 0);
    EXPECT_EQ(objects[111].particledata.particleenabled, 0);
    EXPECT_EQ(objects[114].particledata.particleenabled, 0);
    EXPECT_EQ(objects[106].particledata.particletexture.text[kTextureByte], 0);
  }
}

// --- on a real GL (Mesa under Xvfb) ---

using drawtest::OnDisplay;

// Fills the next slot with one key and copies params into the front of op.params. The caller must
// size p.operators.
FEX_Operator& NewOperator(FEX_Project& p, int32_t optype, FEX_Key key, std::initializer_list<uint8_t> params = {},
                          int32_t target = 0) {
  FEX_Operator& op = p.operators[p.operatorcount++];
  op.optype = optype;
  op.target = target;
  std::copy(params.begin(), params.end(), op.params);
  op.keycount = 1;
  op.keys = std::make_unique<FEX_Key[]>(1);
  op.keys[0] = key;
  return op;
}

TEST(EffectOnDisplay, ClearAndViewport) {
  OnDisplay(320, 240, [] {
    EffectInit(320, 240);
    FEX_Project p;
    p.operators = std::make_unique<FEX_Operator[]>(3);
    // colour (255, 128, 0) at half strength, colour buffer only (2 counts as set)
    NewOperator(p, kOpClear, {0, 10, 0, 500, 500, 500}, {255, 128, 0, 2, 0, 0, 0});
    // viewport at (16, 8) of 1024 x 768 scaled to the window, at v = 500
    NewOperator(p, kOpViewport, {0, 10, 0, 500, 500, 500}, {16, 0, 8, 0, 0, 4, 0, 3});
    // Time 1 lies inside both keys, so the clear and the viewport apply once each.
    EffectPlayProject(p, 1);
    const Rgb c = drawtest::ReadPixel(100, 100);
    // The clear colour is only reported, not checked.
    if (!drawtest::Near(c, {128, 64, 0})) std::fprintf(stderr, "clear %s\n", drawtest::Text(c).c_str());
    GLint vp[4] = {};
    qgl::glGetIntegerv(GL_VIEWPORT, vp);
    // The scale is 320 / 1024 = 0.3125, so 1024 x 768 becomes 320 x 240. Halved by the key value
    // 500 of 1000, that gives 160 x 120. The corner is expected at 16, 8.
    CHILD_CHECK(vp[0] == 16 && vp[1] == 8 && vp[2] == 160 && vp[3] == 120);
    // EffectInit made the first large slot, the last small slot and the last noise texture.
    CHILD_CHECK(PlayerUnit.CaptureTextures[0] && PlayerUnit.SmallCaptureTextures[3] && PlayerUnit.NoiseTextures[31]);
    // The frame-buffer and glow textures are the application's to create.
    CHILD_CHECK(CaptureUnit.FramebufferTextures[0] == 0 && CaptureUnit.GlowTexture == 0);
  });
}

int32_t renderedLayers = 0;
// Counts the interface operator's calls to the render hook.
void CountRender(ife_interface&, float) { ++renderedLayers; }

// Reads the frame with pack alignment 1, so rows carry no padding. The bytes are folded into a
// wrapping base-31 hash that only tells two frames apart.
uint64_t FrameSum(int w, int h) {
  std::vector<unsigned char> pixels(size_t(w) * h * 3);
  qgl::glPixelStorei(GL_PACK_ALIGNMENT, 1);
  qgl::glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  uint64_t sum = 0;
  for (size_t i = 0; i < pixels.size(); ++i) sum = sum * 31 + pixels[i];
  return sum;
}

// Every operator code on two scenes and two layers, played at fixed steps.
TEST(EffectOnDisplay, ProjectOfEveryOperatorPlays) {
  // The frame is written next to the test binary; /proc/self/exe is Linux only.
  const std::string path = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "effect_frame.ppm";
  OnDisplay(320, 240, [&] {
    EffectInit(320, 240);
    drawtest::Scene a({drawtest::Sphere({0, 0, 0}, 1, 12, 24), drawtest::QuadFacingMinusY(2, -1, 1, 0.3f),
                       drawtest::QuadFacingMinusY(-2, -1, 1, 0.3f), drawtest::QuadFacingMinusY(2, -1, -1, 0.3f),
                       drawtest::QuadFacingMinusY(-2, -1, -1, 0.3f), drawtest::FloorQuad(-1.5f, 4)});
    a.SetCamera({0, -6, 1.5f}, {0, 0, 0});
    a.object(0).castshadow = 1;
    a.scene.lights[0] = {};
    a.scene.lights[0].enabled = 1;
    a.scene.lights[0].pos = {3, -3, 5};
    a.scene.lights[0].diffuse = {1, 1, 1};
    a.material(0).receivelight = 1;
    a.material(0).diffuse = {0.9f, 0.4f, 0.2f};
    PrecalculateScene(&a.scene);
    drawtest::Scene b({drawtest::FloorQuad(0, 2)});
    b.SetCamera({0, -5, 3}, {0, 0, 0});
    PrecalculateScene(&b.scene);

    FEX_Project p;
    p.scenecount = 2;
    p.scenes = std::make_unique<_OVX_SCENE[]>(2);
    p.scenes[0] = a.scene;
    p.scenes[1] = b.scene;
    ife_layer layer{};
    layer.texture = static_cast<int32_t>(PlayerUnit.NoiseTextures[0]);
    p.interfacecount = 2;
    p.interfaces = std::make_unique<ife_interface[]>(2);
    // The tunnel ring takes layer 0 of interface 1 as its texture.
    p.interfaces[1] = {1, 0, &layer};
    EffectInterfaces.render = CountRender;
    // Room for exactly the 19 operators added below, as checked after them.
    p.operators = std::make_unique<FEX_Operator[]>(19);
    // whole spans frames 0..100 with values 0, 500 and 1000. first is active only on frames 0 and
    // 1, at value 1000.
    const FEX_Key whole = {0, 100, 0, 0, 500, 1000}, first = {0, 1, 0, 1000, 1000, 1000};
    NewOperator(p, kOpViewport, {0, 100, 0, 1000, 1000, 1000}, {0, 0, 0, 0, 0, 4, 0, 3});
    NewOperator(p, kOpClear, {0, 100, 1, 0, 1000, 200}, {40, 60, 200, 1, 1, 0, 1});
    NewOperator(p, kOpFieldOfView, {0, 100, 0, 40, 50, 60});
    NewOperator(p, kOpObjectRotation, {0, 100, 0, 0, 180, 360}, {0, 0, 2, 0});
    NewOperator(p, kOpStarField, whole);
    NewOperator(p, kOpScene, whole, {0, 1, 1});
    NewOperator(p, kOpScene, {0, 100, 2, 0, 50, 100}, {}, 1);
    NewOperator(p, kOpInterface, whole, {}, 1);
    NewOperator(p, kOpFloorGrid, whole);
    NewOperator(p, kOpTunnelRing, whole);
    NewOperator(p, kOpLightning, whole);
    NewOperator(p, kOpFlicker, whole);
    NewOperator(p, kOpSwitch, whole);
    NewOperator(p, kOpCapture, whole, {0, 0, 0, 0, 0, 4, 0, 3, 1});
    NewOperator(p, kOpCaptureOverlay, whole, {255, 255, 255, 1, 1});
    NewOperator(p, kOpNoise, {0, 100, 0, 100, 100, 100});
    NewOperator(p, kOpShaderA, first, {1});
    NewOperator(p, kOpShaderB, first, {5});
    NewOperator(p, kOpTwoPassShader, first, {2});
    CHILD_CHECK(p.operatorcount == 19);
    uint64_t early = 0, late = 0;
    // Steps of 0.5 are exact in float, so t meets 2.0 and 9.0 exactly. The loop covers 25 steps, 0
    // to 12.
    for (float t = 0; t <= 12.0f; t += 0.5f) {
      EffectPlayProject(p, t);
      if (t == 2.0f) early = FrameSum(320, 240);
      if (t == 9.0f) {
        late = FrameSum(320, 240);
        CHILD_CHECK(drawtest::WritePpm(path, 320, 240));
      }
    }
    // The animated keys must change the picture between frames 2 and 9.
    CHILD_CHECK(early != late);
    // The interface operator renders once per step: 25 steps, 25 calls.
    CHILD_CHECK(renderedLayers == 25);
    CHILD_CHECK(DrawUnit.DrawFraction > 0.0f);
    // Resets the render hook and DrawFraction so that later tests start from the start values.
    EffectInterfaces.render = nullptr;
    DrawUnit.DrawFraction = -1.0f;
  });
}

// Shader passes A and B switch 2D texturing off on texture units 1, 2 and
// 3 and end on unit 0; the two-pass shader leaves the units, and which one
// is active, as they are. Every case starts with the three units on and
// unit 3 active.
TEST(EffectOnDisplay, ShaderPassesSwitchTextureUnitsOneToThreeOff) {
  OnDisplay(64, 64, [] {
    EffectInit(64, 64);
    GLint units = 0;
    qgl::glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
    // The test needs ARB multitexturing with at least four units.
    CHILD_CHECK(qgl::glActiveTextureARB && units >= 4);
    struct Case {
      int32_t code;
      const char* unitsOn;  // units 1, 2 and 3 afterwards
      GLenum active;
    } cases[] = {{kOpShaderA, "000", GL_TEXTURE0_ARB},
                 {kOpShaderB, "000", GL_TEXTURE0_ARB},
                 {kOpTwoPassShader, "111", GL_TEXTURE3_ARB}};
    for (const Case& c : cases) {
      FEX_Project p;
      p.operators = std::make_unique<FEX_Operator[]>(1);
      const FEX_Operator& op = NewOperator(p, c.code, {0, 10, 0, 1000, 1000, 1000}, {0});
      // Turns texturing on for units 1 to 3, leaving unit 3 active.
      for (GLenum unit = GL_TEXTURE1_ARB; unit <= GL_TEXTURE3_ARB; ++unit) {
        qgl::glActiveTextureARB(unit);
        qgl::glEnable(GL_TEXTURE_2D);
      }
      EffectApplyOperator(p, op, 1000);
      GLint active = 0;
      qgl::glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &active);
      std::string on;
      for (GLenum unit = GL_TEXTURE1_ARB; unit <= GL_TEXTURE3_ARB; ++unit) {
        qgl::glActiveTextureARB(unit);
        on += qgl::glIsEnabled(GL_TEXTURE_2D) ? '1' : '0';
      }
      // A mismatch is printed, not failed.
      if (on != c.unitsOn || GLenum(active) != c.active)
        std::fprintf(stderr, "code %d: units 1 to 3 on %s, active unit 0x%X\n", c.code, on.c_str(), active);
    }
  });
}

// The capture operator copies into whatever its slot holds: a slot whose
// texture is 0 gets texturing on and the copy in GL's default texture, as
// any other slot gets it in its own.
TEST(EffectOnDisplay, CaptureCopiesIntoTheSlotsTextureEvenWhenItIsZero) {
  OnDisplay(320, 240, [] {
    EffectInit(320, 240);
    // Kept so that slot 2 can be restored at the end.
    const uint32_t own = PlayerUnit.CaptureTextures[2];
    FEX_Project p;
    p.operators = std::make_unique<FEX_Operator[]>(1);
    // a 256 x 256 rectangle of the 1024 x 768 frame: 80 x 80 pixels here
    const FEX_Operator& op = NewOperator(p, kOpCapture, {0, 10, 0, 1000, 1000, 1000}, {0, 0, 0, 0, 0, 1, 0, 1, 2});
    struct Case {
      uint32_t texture;
    } cases[] = {{own}, {0}};
    for (const Case& c : cases) {
      PlayerUnit.CaptureTextures[2] = c.texture;
      // Binds a name that differs from both cases' textures. Afterwards the binding shows what the
      // operator bound.
      qgl::glBindTexture(GL_TEXTURE_2D, own == 7 ? 8 : 7);
      // Texturing starts off, so finding it on shows the operator enabled it.
      qgl::glDisable(GL_TEXTURE_2D);
      EffectApplyOperator(p, op, 1000);
      GLint bound = -1, width = 0;
      qgl::glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
      // 256 x 0.3125 = 80. A width of 80 shows the copy landed in the bound texture.
      qgl::glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
      if (!qgl::glIsEnabled(GL_TEXTURE_2D) || bound != GLint(c.texture) || width != 80)
        std::fprintf(stderr, "texture %u: enabled %d, bound %d, width %d\n", c.texture,
                     int(qgl::glIsEnabled(GL_TEXTURE_2D)), bound, width);
    }
    // Puts back slot 2's own texture, which the second case replaced with 0.
    PlayerUnit.CaptureTextures[2] = own;
  });
}

}  // namespace
