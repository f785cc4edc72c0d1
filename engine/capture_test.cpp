/*
 * Checks the capture unit in two ways: against recorded GL call strings, where the recorder hands
 * out texture names counting up from 1, and against a real GL in a child process on an X display.
 * The second check reads each texture's level size and format after creation and after each kind
 * of grab.
 */
#include "engine/capture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testsupport/engine/scene.h"
#include "testsupport/wm/glrecorder.h"
#include "testsupport/wm/wm.h"
#include "platform/window.h"
#include "testsupport/testsupport.h"
#include "units/glunit.h"

namespace {

using glrec::rec;

class Capture : public ::testing::Test {
 protected:
  void SetUp() override {
    scenetest::UseRecordingGL();
    // Resetting the unit gives every test the start values: all names 0 and GlowSize 8.
    CaptureUnit = {};
  }
  // Builds the calls one texture creation records: enable, gen, bind, two filter parameters, then
  // the image upload. Only frame-buffer textures (clamp) add the two wrap parameters; the glow
  // texture records none.
  static std::vector<std::string> Created(GLuint name, const std::string& size, bool clamp) {
    std::vector<std::string> calls = {"enable 0xDE1", "gen " + std::to_string(name),
                                      "bind 0xDE1 " + std::to_string(name), "param 0x2801 0x2601",
                                      "param 0x2800 0x2601"};
    if (clamp) calls.insert(calls.end(), {"param 0x2802 0x812F", "param 0x2803 0x812F"});
    calls.push_back("image 0 4 " + size + " 0x1908");
    return calls;
  }
};

TEST_F(Capture, CreatesAndRecreatesTransparentTextures) {
  CreateFramebufferTexture();
  std::vector<std::string> expected;
  // These are the first names the recorder hands out in this test, so the eight textures get names
  // 1 to 8.
  for (GLuint name = 1; name <= 8; ++name) {
    auto one = Created(name, "800x600", true);
    expected.insert(expected.end(), one.begin(), one.end());
  }
  EXPECT_EQ(rec.calls, expected);
  EXPECT_EQ(CaptureUnit.FramebufferTextures[7], 8u);

  // Again: new names, and the old textures stay for whatever bound them.
  rec.calls.clear();
  // The second creation continues at name 9 and records no delete: the old names stay alive.
  CreateFramebufferTexture();
  std::vector<std::string> again;
  for (GLuint name = 9; name <= 16; ++name) {
    auto one = Created(name, "800x600", true);
    again.insert(again.end(), one.begin(), one.end());
  }
  EXPECT_EQ(rec.calls, again);  // nothing deleted
  EXPECT_EQ(CaptureUnit.FramebufferTextures[0], 9u);
  EXPECT_EQ(CaptureUnit.FramebufferTextures[7], 16u);

  rec.calls.clear();
  CreateGlowTexture();
  CreateGlowTexture();
  // Both glow creations upload an 8 x 8 image and continue the numbering at 17 and 18.
  std::vector<std::string> twice = Created(17, "8x8", false), second = Created(18, "8x8", false);
  twice.insert(twice.end(), second.begin(), second.end());
  EXPECT_EQ(rec.calls, twice);
}

TEST_F(Capture, GrabsIntoTheIndexedTexture) {
  CreateFramebufferTexture();
  CreateGlowTexture();
  rec.calls.clear();
  // Texture index 3 holds name 4, because names start at 1. The glow texture is name 9, the one
  // created after the eight frame-buffer textures.
  GrabDepthBuffer(3);
  GrabFramebuffer(3);
  GrabGlow();
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"enable 0xDE1", "bind 0xDE1 4", "copy 0 0x1902 0,0 512x512",
                                                 "enable 0xDE1", "bind 0xDE1 4", "copy 0 0x1908 0,0 800x600",
                                                 "enable 0xDE1", "bind 0xDE1 9", "copy 0 0x1908 0,0 8x8"}));
  rec.calls.clear();
  scenetest::LogLines log;
  // Each bad index logs once per call and copies nothing: 3 indices x 2 calls = 6 lines.
  for (int bad : {-1, 8, 1 << 30}) {
    GrabFramebuffer(bad);
    GrabDepthBuffer(bad);
  }
  EXPECT_TRUE(rec.calls.empty());
  EXPECT_EQ(log.Lines().size(), 6u);
  EXPECT_EQ(log.Lines()[0], "GrabFramebuffer: no capture texture -1");
}

TEST_F(Capture, ReleaseDeletesEveryTexture) {
  CreateFramebufferTexture();
  CreateGlowTexture();
  rec.calls.clear();
  ReleaseCaptureTextures();
  // Nine deletes: the eight frame-buffer textures and the glow texture.
  EXPECT_EQ(rec.calls.size(), 9u);
  EXPECT_EQ(CaptureUnit.FramebufferTextures[0], 0u);
  EXPECT_EQ(CaptureUnit.GlowTexture, 0u);
}

// The sizes and formats a real GL (Mesa under Xvfb) reports for the
// textures after each step.
TEST(CaptureOnDisplay, LevelSizesAndFormats) {
  if (!plat::DisplayAvailable()) GTEST_SKIP() << "no X display";
  // The real GL runs in a child process; its stdout is compared as a string.
  auto r = qt::RunInChild([] {
    wmtest::ShowGLWindowOrExit();
    GLInit();
    glInitExt();
    auto level = [](GLuint texture) {
      GLint w = 0, h = 0, depth = 0, alpha = 0;
      qgl::glBindTexture(GL_TEXTURE_2D, texture);
      qgl::glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
      qgl::glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
      qgl::glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_DEPTH_SIZE, &depth);
      qgl::glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_ALPHA_SIZE, &alpha);
      // Each call appends one "WxH kind|" field. A texture counts as depth when it reports depth
      // bits, otherwise as rgba when it reports alpha bits.
      std::printf("%dx%d %s|", w, h, depth > 0 ? "depth" : alpha > 0 ? "rgba" : "other");
    };
    CreateFramebufferTexture();
    CreateGlowTexture();
    level(CaptureUnit.FramebufferTextures[0]);
    level(CaptureUnit.FramebufferTextures[7]);
    level(CaptureUnit.GlowTexture);
    GrabDepthBuffer(3);
    level(CaptureUnit.FramebufferTextures[3]);
    GrabFramebuffer(3);
    level(CaptureUnit.FramebufferTextures[3]);
    GrabGlow();
    level(CaptureUnit.GlowTexture);
    std::printf("error %u", qgl::glGetError());
    // _exit skips the stdio flush, so output must be flushed first or it is lost.
    std::fflush(stdout);
    _exit(0);
  });
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The depth grab turns texture 3 into 512x512 depth, and the RGBA grab turns it back. glGetError
  // must still report 0 after every step.
  EXPECT_EQ(r.out, "800x600 rgba|800x600 rgba|8x8 rgba|512x512 depth|800x600 rgba|8x8 rgba|error 0");
}

}  // namespace
