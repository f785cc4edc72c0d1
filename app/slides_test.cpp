/*
 * Tests the slide show and sliding puzzle by installing a GL call recorder, running the draw and
 * button functions against the shared SlideShow, Disk and Glyphs globals, and rebuilding quads
 * from the recorded call strings. Quads() replays rec.calls through a small state machine that
 * carries colour, bound texture, texturing and blending into each quad begun, so Only() with a
 * predicate picks quads by the range their texture name falls in. The fixture gives photos and
 * glyph sizes their own name ranges, resets timing and puzzle state and seeds the random
 * generator. Cases clear rec.calls before drawing so only that frame's quads count. Board helpers
 * build known positions and check that a board holds each tile once and can be solved.
 */
#include "app/slides.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/glyphs.h"
#include "app/musicdisk.h"
#include "testsupport/units/glrecording.h"
#include "units/random.h"

using glrec::rec;

namespace {

// Texture names the fixture gives the photos and the two glyph sizes, so a
// recorded quad tells by its texture what it belongs to.
constexpr int32_t kPhotoTex = 500;
// The 16-px glyphs take names 900 to 943 and the 32-px glyphs 1000 to 1043, so with kGlyphs at 44
// the two ranges never overlap.
constexpr int32_t kGlyph16Tex = 900;
constexpr int32_t kGlyph32Tex = 1000;
constexpr int32_t kGlyphs = 44;

// One quad as the recorder saw it, with the state it was drawn in.
struct Quad {
  // The name of the last texture bound before the quad began; it stays in force until another
  // bind.
  int32_t texture = 0;
  // False only for quads begun while texturing was disabled, which is how IsHighlight finds the
  // hover rectangle.
  bool textured = true;
  bool blend = false;
  float color[4] = {1, 1, 1, 1};
  // Filled corner by corner from texcoord calls; each texcoord lands in the corner its following
  // vertex call completes.
  float tc[4][2] = {};
  float v[4][2] = {};
};

// Parses every word after the first space as a float. A call with no space gives npos + 1, which
// wraps to 0, so the name itself is parsed and yields a single 0.
std::vector<float> Numbers(const std::string& call) {
  std::istringstream in(call.substr(call.find(' ') + 1));
  std::vector<float> out;
  for (std::string word; in >> word;) out.push_back(std::strtof(word.c_str(), nullptr));
  return out;
}

// Walks the calls once in order. corner starts at -1 so texcoord and vertex calls seen before any
// begin are dropped, and calls past a quad's fourth vertex are dropped too.
std::vector<Quad> Quads() {
  std::vector<Quad> quads;
  Quad state;
  int corner = -1;
  for (const auto& c : rec.calls) {
    auto n = Numbers(c);
    // A three-value colour leaves alpha at 1, so a quad drawn after it is opaque unless a
    // four-value colour follows.
    if (c.rfind("color3 ", 0) == 0) {
      std::copy(n.begin(), n.end(), state.color);
      state.color[3] = 1;
    } else if (c.rfind("color ", 0) == 0) {
      std::copy(n.begin(), n.end(), state.color);
    } else if (c.rfind("bind ", 0) == 0) {
      // The call carries the target first and the texture name last.
      state.texture = static_cast<int32_t>(n.back());  // after the target
    } else if (c == "enable 0xDE1" || c == "disable 0xDE1") {
      // The first letter tells enable from disable; the same test follows for blending.
      state.textured = c[0] == 'e';
    } else if (c == "enable 0xBE2" || c == "disable 0xBE2") {
      state.blend = c[0] == 'e';
    } else if (c.rfind("begin", 0) == 0) {
      // The quad takes a copy of the state at begin, so state changes after it do not reach this
      // quad.
      quads.push_back(state);
      corner = 0;
    } else if (c.rfind("texcoord ", 0) == 0 && corner >= 0 && corner < 4) {
      std::copy(n.begin(), n.end(), quads.back().tc[corner]);
    } else if (c.rfind("vertex ", 0) == 0 && corner >= 0 && corner < 4) {
      // Only a vertex moves on to the next corner, so a texcoord must come before its vertex.
      std::copy(n.begin(), n.end(), quads.back().v[corner++]);
    }
  }
  return quads;
}

// Requires texturing as well, so an untextured highlight drawn while a photo is still bound is not
// taken for a tile.
bool IsPhoto(const Quad& q) { return q.textured && q.texture >= kPhotoTex && q.texture < kPhotoTex + kPhotoSlots; }
bool IsGlyph16(const Quad& q) { return q.texture >= kGlyph16Tex && q.texture < kGlyph16Tex + kGlyphs; }
bool IsGlyph32(const Quad& q) { return q.texture >= kGlyph32Tex && q.texture < kGlyph32Tex + kGlyphs; }
bool IsHighlight(const Quad& q) { return !q.textured; }

// Re-parses every recorded call each time it runs, so it sees all calls made since the last clear.
template <class Pred>
std::vector<Quad> Only(Pred pred) {
  std::vector<Quad> out;
  for (const auto& q : Quads())
    if (pred(q)) out.push_back(q);
  return out;
}

void ExpectColor(const Quad& q, float r, float g, float b, float a) {
  EXPECT_NEAR(q.color[0], r, 1e-5);
  EXPECT_NEAR(q.color[1], g, 1e-5);
  EXPECT_NEAR(q.color[2], b, 1e-5);
  EXPECT_NEAR(q.color[3], a, 1e-5);
}

// Corners are checked in the order left-bottom, right-bottom, right-top, left-top, the order the
// vertex calls are expected in.
void ExpectRect(const Quad& q, float left, float bottom, float right, float top) {
  const float corners[4][2] = {{left, bottom}, {right, bottom}, {right, top}, {left, top}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(q.v[i][0], corners[i][0]) << "corner " << i;
    EXPECT_FLOAT_EQ(q.v[i][1], corners[i][1]) << "corner " << i;
  }
}

// Texture coordinates of the corners in the order (left, bottom),
// (right, bottom), (right, top), (left, top).
void ExpectTexture(const Quad& q, float u0, float t0, float u1, float t1) {
  // The bottom corners take t1 and the top corners t0; for example ExpectTexture(q, 0, 0, 1, 1)
  // expects t = 1 along the bottom edge.
  const float corners[4][2] = {{u0, t1}, {u1, t1}, {u1, t0}, {u0, t0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(q.tc[i][0], corners[i][0], 1e-6) << "corner " << i;
    EXPECT_NEAR(q.tc[i][1], corners[i][1], 1e-6) << "corner " << i;
  }
}

// A board is reachable by moves of the hole exactly when the parity of
// the permutation (the hole counted as tile 4) equals the parity of the
// hole's distance from its home cell (4, 0): each move changes both.
bool Solvable() {
  // Cells are read row by row, y outer and x inner, so cell (x, y) sits at position 5y + x and the
  // hole counts as 4, the value of its home (4, 0).
  std::vector<int32_t> order;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) order.push_back(SlideShow.PuzzleBoard[x][y] == -1 ? 4 : SlideShow.PuzzleBoard[x][y]);
  int inversions = 0;
  for (size_t i = 0; i < order.size(); ++i)
    for (size_t j = i + 1; j < order.size(); ++j) inversions += order[i] > order[j];
  // For BoardWithHoleAt21 this is |2 - 4| + 1 = 3, and its three moves are three swaps, so the
  // inversion count is odd as well.
  int distance = std::abs(SlideShow.PuzzleHoleX - 4) + SlideShow.PuzzleHoleY;
  return inversions % 2 == distance % 2;
}

void ExpectValidBoard() {
  // A multiset comparison catches a duplicated tile as well as a missing one; tile 4 is never
  // expected because its cell is the hole's home.
  std::multiset<int32_t> tiles;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) tiles.insert(SlideShow.PuzzleBoard[x][y]);
  std::multiset<int32_t> expected{-1};
  for (int v = 0; v < 20; ++v)
    if (v != 4) expected.insert(v);
  EXPECT_EQ(tiles, expected);
  // These asserts stop the test before the hole coordinates are used to index the board.
  ASSERT_LT(SlideShow.PuzzleHoleX, 5);
  ASSERT_LT(SlideShow.PuzzleHoleY, 4);
  EXPECT_EQ(SlideShow.PuzzleBoard[SlideShow.PuzzleHoleX][SlideShow.PuzzleHoleY], -1);
  EXPECT_TRUE(Solvable());
}

// The ordered board with the hole moved left twice and up once: hole at
// (2, 1), tiles 3, 2 and 7 moved.
void BoardWithHoleAt21() {
  PuzzleInOrder();
  // Each line moves one tile into the cell the hole just left: 3 from (3, 0) to (4, 0), 2 from (2,
  // 0) to (3, 0), then 7 from (2, 1) down to (2, 0).
  SlideShow.PuzzleBoard[4][0] = 3;
  SlideShow.PuzzleBoard[3][0] = 2;
  SlideShow.PuzzleBoard[2][0] = 7;
  SlideShow.PuzzleBoard[2][1] = -1;
  SlideShow.PuzzleHoleX = 2;
  SlideShow.PuzzleHoleY = 1;
}

void MouseOverCell(int x, int y, bool click) {
  // Cells are 51 by 49 pixels from (816, 185); the +25 and +24 put the mouse near a cell's centre,
  // for example (892, 258) for cell (1, 1).
  Disk.VirtualMouseX = 816 + 51 * x + 25;
  Disk.VirtualMouseY = 185 + 49 * y + 24;
  Disk.MouseClicked = click;
}

class Slides : public ::testing::Test {
 protected:
  void SetUp() override {
    // The recorder goes in first so every call made by the draws below is captured.
    glrec::InstallUnitRecorder();
    for (int i = 0; i < kPhotoSlots; ++i) SlideShow.Photos[i] = kPhotoTex + i;
    SlideShow.PhotoCount = 27;
    FillCaptions();
    Glyphs.GlyphCount = kGlyphs;
    for (int i = 0; i < kGlyphs; ++i) {
      Glyphs.GlyphTex16[i] = kGlyph16Tex + i;
      Glyphs.GlyphTex32[i] = kGlyph32Tex + i;
      Glyphs.GlyphWidth[i] = 6;
    }
    SlideShow.SlideIndex = 0;
    SlideShow.PuzzleOn = false;
    SlideShow.PuzzleSteps = 0;
    // This leaves 10000 ms until the next slide, inside the stretch where the photo shows at full
    // opacity.
    Disk.ElapsedMs = 3000;
    SlideShow.NextSlideTime = 13000;
    // 23000 ms before the current time, more than the 20 s the game-over text lasts, so no text
    // shows unless a test sets this.
    SlideShow.GameOverTime = -20000;
    SlideShow.SlideAlpha = 1;
    // Cell (-5, -5) puts the mouse at (586, -36), outside the board, so no tile is hovered or
    // clicked.
    MouseOverCell(-5, -5, false);
    PuzzleInOrder();
    // A fixed seed makes every shuffle repeat from run to run.
    RandSeedSet(0);
  }
  void TearDown() override {
    // The globals outlive the test, so glyphs and a pending click are cleared for whatever runs
    // next.
    Glyphs.GlyphCount = 0;
    Disk.MouseClicked = false;
  }
};

TEST_F(Slides, PhotoAndCaptionFadeInAndOutOfTheirSlot) {
  // A slide lasts 10000 ms: alpha climbs from 0 to 1 over its first 500 ms and falls back to 0
  // over its last 500, 0.5 at each 250 ms mark, and the index stays at 4 even when no time is
  // left.
  struct Case {
    int32_t left;  // NextSlideTime - E
    float alpha;
  } cases[] = {{10000, 0}, {9750, 0.5f}, {9500, 1}, {5000, 1}, {500, 1}, {250, 0.5f}, {0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.left);
    rec.calls.clear();
    SlideShow.SlideIndex = 4;
    SlideShow.NextSlideTime = Disk.ElapsedMs + c.left;
    DrawSlideShow();
    EXPECT_EQ(SlideShow.SlideIndex, 4);
    EXPECT_FLOAT_EQ(SlideShow.SlideAlpha, c.alpha);
    auto photo = Only(IsPhoto);
    ASSERT_EQ(photo.size(), 1u);
    EXPECT_EQ(photo[0].texture, kPhotoTex + 4);
    EXPECT_TRUE(photo[0].blend);
    ExpectColor(photo[0], 1, 1, 1, c.alpha);
    // The photo fills 256 by 196 pixels with its whole texture.
    ExpectRect(photo[0], 816, 185, 1072, 381);
    ExpectTexture(photo[0], 0, 0, 1, 1);
    auto caption = Only(IsGlyph16);
    ASSERT_FALSE(caption.empty());
    ExpectColor(caption[0], 63.0f / 255, 84.0f / 255, 114.0f / 255, c.alpha);
  }
}

TEST_F(Slides, TheShowMovesOnOnlyAfterItsTimeAndWrapsToTheFirstPhoto) {
  // A slide changes only once the time is strictly past NextSlideTime. The next deadline is
  // counted from the current time, not from the old deadline: at 40000 with a deadline of 30000 it
  // becomes 50000. Index 26, the last of 27 photos, wraps to 0.
  struct Case {
    int32_t index, elapsed, nextTime;
    int32_t shown, newNextTime;
  } cases[] = {
      {0, 13000, 13000, 0, 13000},  // at the time itself the photo stays
      {0, 13001, 13000, 1, 23001},
      {25, 40000, 30000, 26, 50000},
      {26, 13001, 13000, 0, 23001},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    rec.calls.clear();
    SlideShow.SlideIndex = c.index;
    Disk.ElapsedMs = c.elapsed;
    SlideShow.NextSlideTime = c.nextTime;
    DrawSlideShow();
    EXPECT_EQ(SlideShow.SlideIndex, c.shown);
    EXPECT_EQ(SlideShow.NextSlideTime, c.newNextTime);
    auto photo = Only(IsPhoto);
    ASSERT_EQ(photo.size(), 1u);
    EXPECT_EQ(photo[0].texture, kPhotoTex + c.shown);
  }
}

// Either button wraps at once between 0 and 26 and sets the deadline to 7000 + 9000 = 16000. Steps
// drop to 0 and the board is reshuffled only while the puzzle is on; with it off the steps stay at
// 9 and the board stays in order.
TEST_F(Slides, PhotoButtonsWrapAtOnceAndRestartThePuzzle) {
  struct Case {
    int32_t index;
    bool next, puzzle;
    int32_t shown;
  } cases[] = {{0, false, false, 26}, {26, true, false, 0}, {5, true, false, 6},
               {5, false, false, 4},  {0, false, true, 26},  {26, true, true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.index << (c.next ? " next" : " previous") << (c.puzzle ? " puzzle" : ""));
    SlideShow.SlideIndex = c.index;
    SlideShow.PuzzleOn = c.puzzle;
    PuzzleInOrder();
    SlideShow.PuzzleSteps = 9;
    Disk.ElapsedMs = 7000;
    (c.next ? NextPhoto : PreviousPhoto)();
    EXPECT_EQ(SlideShow.SlideIndex, c.shown);
    EXPECT_EQ(SlideShow.NextSlideTime, 16000);
    EXPECT_EQ(SlideShow.PuzzleOn, c.puzzle);
    EXPECT_EQ(SlideShow.PuzzleSteps, c.puzzle ? 0 : 9);
    EXPECT_EQ(PuzzleSolved(), !c.puzzle);  // a fresh shuffle on the new photo
    rec.calls.clear();
    (c.puzzle ? DrawPuzzle : DrawSlideShow)();
    auto photo = Only(IsPhoto);
    ASSERT_FALSE(photo.empty());
    EXPECT_EQ(photo[0].texture, kPhotoTex + c.shown);
    if (!c.puzzle) {
      EXPECT_FLOAT_EQ(SlideShow.SlideAlpha, 1);  // full opacity at once, for 9 s
    }
  }
}

TEST_F(Slides, AnIndexOrCountOutsideThePhotoTablesIsBroughtBackIntoThem) {
  // Each case gives the photo both draw functions are expected to show, for example index -3 of 27
  // shows photo 26 and index 1000 shows photo 0; both buttons must leave the index inside the
  // photo tables.
  struct Case {
    int32_t index, count;
    int32_t drawn;  // the photo drawn
  } cases[] = {{-3, 27, 26}, {27, 27, 0}, {1000, 27, 0}, {0, 0, 0}, {3, 0, 0}, {26, 40, 26}, {30, 40, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.index << " of " << c.count);
    SlideShow.PhotoCount = c.count;
    for (auto draw : {DrawSlideShow, DrawPuzzle}) {
      rec.calls.clear();
      SlideShow.SlideIndex = c.index;
      // 5000 ms ahead keeps the photo at full opacity and due for no change.
      SlideShow.NextSlideTime = Disk.ElapsedMs + 5000;
      draw();
      auto photo = Only(IsPhoto);
      ASSERT_FALSE(photo.empty());
      EXPECT_EQ(photo[0].texture, kPhotoTex + c.drawn);
    }
    SlideShow.SlideIndex = c.index;
    NextPhoto();
    EXPECT_GE(SlideShow.SlideIndex, 0);
    EXPECT_LT(SlideShow.SlideIndex, kPhotoSlots);
    SlideShow.SlideIndex = c.index;
    PreviousPhoto();
    EXPECT_GE(SlideShow.SlideIndex, 0);
    EXPECT_LT(SlideShow.SlideIndex, kPhotoSlots);
  }
  // The show moves past the last slot to the first even when the count
  // claims more photos than there are.
  SlideShow.PhotoCount = 40;
  SlideShow.SlideIndex = 26;
  // One millisecond past the deadline, so this draw moves the show on.
  SlideShow.NextSlideTime = Disk.ElapsedMs - 1;
  DrawSlideShow();
  EXPECT_EQ(SlideShow.SlideIndex, 0);
}

TEST_F(Slides, GameOverTextPulsesAndFadesOverTwentySeconds) {
  // Alpha depends on the time since GameOverTime: 0.75 at the moment of solving, pulsing after
  // that, 0 at 20000 ms and below zero past it. The last case is also 20000 ms, the gap on
  // entering the main screen.
  struct Case {
    int32_t solved, elapsed;
    double alpha;
  } cases[] = {{0, 0, 0.75},
               {0, 157, 0.9921499213552049},
               {2000, 3000, 0.4778424892779453},
               {0, 10000, 0.31170429486128015},
               {0, 20000, 0},
               {0, 25000, -0.12684199877863717},
               {-20000, 0, 0}};  // as on entering the main screen
  for (const auto& c : cases) {
    SCOPED_TRACE(c.elapsed);
    rec.calls.clear();
    SlideShow.PuzzleSteps = 12;
    SlideShow.GameOverTime = c.solved;
    Disk.ElapsedMs = c.elapsed;
    // The slide deadline is kept 5000 ms ahead of each elapsed time.
    SlideShow.NextSlideTime = c.elapsed + 5000;
    DrawSlideShow();
    auto text = Only(IsGlyph32);
    // "game over - 12 steps": 16 characters with a glyph.
    ASSERT_EQ(text.size(), 16u);
    ExpectColor(text[0], 1, 1, 1, static_cast<float>(c.alpha));
    // Vertex 0 is the bottom-left corner, so the text's bottom is above y = 400.
    EXPECT_GT(text[0].v[0][1], 400);  // above the caption and the photo's top
  }
  // rec.calls is cleared at each case, so this counts the blend call in the last frame only: it is
  // made once per frame.
  EXPECT_EQ(rec.Count("blend 0x302 0x303"), 1u);
}

TEST_F(Slides, ShuffledBoardsHoldEveryTileOnceAndCanBeSolved) {
  std::set<std::vector<int32_t>> boards;
  for (uint32_t seed : {0u, 1u, 12345u, 0xDEADBEEFu, 4000000000u}) {
    SCOPED_TRACE(seed);
    // Where the draws should take the hole; a draw that would take it off
    // the board leaves it where it is.
    RandSeedSet(seed);
    // The hole starts at its home (4, 0). Draws 0 and 1 move it right and left, 2 and 3 up and
    // down, and each move is clamped at the edge; for example, at hx = 4 a 0 leaves it at 4.
    int hx = 4, hy = 0;
    for (int i = 0; i < 15000; ++i) {
      int d = Random(4);
      hx += (d == 0 && hx < 4) - (d == 1 && hx > 0);
      hy += (d == 2 && hy < 3) - (d == 3 && hy > 0);
    }
    // One draw past the 15000, kept to check that the shuffle drew exactly as many.
    int32_t afterShuffle = Random(1 << 30);

    RandSeedSet(seed);
    // Set to a nonzero value so the check below shows that the shuffle resets the count.
    SlideShow.PuzzleSteps = 7;
    PuzzleShuffle();
    EXPECT_EQ(SlideShow.PuzzleSteps, 0);
    ExpectValidBoard();
    EXPECT_FALSE(PuzzleSolved());
    EXPECT_EQ(SlideShow.PuzzleHoleX, hx);
    EXPECT_EQ(SlideShow.PuzzleHoleY, hy);
    EXPECT_EQ(Random(1 << 30), afterShuffle);  // exactly 15000 draws spent
    boards.insert(std::vector<int32_t>(&SlideShow.PuzzleBoard[0][0], &SlideShow.PuzzleBoard[0][0] + 20));
  }
  // Each of the five seeds must give a different board.
  EXPECT_EQ(boards.size(), 5u);
}

TEST_F(Slides, SolvedOnlyInOrderWithTheHoleAtItsHome) {
  struct Case {
    const char* what;
    int ax, ay, bx, by;  // cells swapped after putting the board in order
    bool solved;
  } cases[] = {{"in order", 0, 0, 0, 0, true},
               {"two tiles swapped", 0, 0, 1, 0, false},
               {"two rows' tiles swapped", 2, 1, 2, 3, false},
               {"hole one cell left", 4, 0, 3, 0, false},
               {"hole at the top", 4, 0, 0, 3, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Swapping a cell with itself, as the first case does, leaves the board in order.
    PuzzleInOrder();
    std::swap(SlideShow.PuzzleBoard[c.ax][c.ay], SlideShow.PuzzleBoard[c.bx][c.by]);
    EXPECT_EQ(PuzzleSolved(), c.solved);
  }
  PuzzleInOrder();
  SlideShow.PuzzleBoard[4][0] = 4;  // the tile the board never has
  EXPECT_FALSE(PuzzleSolved());
}

TEST_F(Slides, OnlyTilesNextToTheHoleLightUpAndMove) {
  for (int x = 0; x < 5; ++x)
    for (int y = 0; y < 4; ++y)
      for (bool click : {false, true}) {
        SCOPED_TRACE(testing::Message() << x << "," << y << (click ? " click" : ""));
        // The four neighbours of the hole at (2, 1) are (1, 1), (3, 1), (2, 0) and (2, 2).
        bool neighbour = (y == 1 && (x == 1 || x == 3)) || (x == 2 && (y == 0 || y == 2));
        BoardWithHoleAt21();
        int32_t tile = SlideShow.PuzzleBoard[x][y];
        SlideShow.PuzzleOn = true;
        SlideShow.PuzzleSteps = 3;
        MouseOverCell(x, y, click);
        rec.calls.clear();
        DrawPuzzle();

        auto highlight = Only(IsHighlight);
        ASSERT_EQ(highlight.size(), neighbour ? 1u : 0u);
        if (neighbour) {
          ExpectColor(highlight[0], 0.2f, 0.2f, 0.3f, 1);
          EXPECT_TRUE(highlight[0].blend);
          // The highlight covers the hovered cell exactly, with additive blending enabled once for
          // it.
          ExpectRect(highlight[0], 816 + 51 * x, 185 + 49 * y, 867 + 51 * x, 234 + 49 * y);
          EXPECT_EQ(rec.Count("blend 0x1 0x1"), 1u);
        }
        // Every tile is drawn opaque and white, the highlight undone.
        for (const auto& q : Only(IsPhoto)) {
          EXPECT_FALSE(q.blend);
          ExpectColor(q, 1, 1, 1, 1);
        }
        // A tile moves only when it neighbours the hole and is clicked; it then takes the hole's
        // cell, the hole takes its cell and the step count goes from 3 to 4.
        bool moved = neighbour && click;
        EXPECT_EQ(SlideShow.PuzzleSteps, moved ? 4 : 3);
        EXPECT_EQ(SlideShow.PuzzleBoard[x][y], moved ? -1 : tile);
        EXPECT_EQ(SlideShow.PuzzleBoard[2][1], moved ? tile : -1);  // the hole, or the tile that moved into it
        EXPECT_EQ(SlideShow.PuzzleHoleX, moved ? x : 2);
        EXPECT_EQ(SlideShow.PuzzleHoleY, moved ? y : 1);
        ExpectValidBoard();
      }
}

TEST_F(Slides, TheMouseMustBeInsideTheTileItself) {
  // Edges do not count: a mouse on x = 867 or 918, or on y = 234 or 283, misses tile (1, 1), while
  // (868, 235) hits it and, with a click, moves it into the hole.
  struct Case {
    int32_t mx, my;
    bool inside;
  } cases[] = {{867 + 25, 234 + 24, true}, {867, 258, false}, {918, 258, false},  // tile (1, 1) is 867-918 x 234-283
               {890, 234, false},          {890, 283, false}, {868, 235, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mx << "," << c.my);
    BoardWithHoleAt21();
    SlideShow.PuzzleSteps = 0;
    Disk.VirtualMouseX = c.mx;
    Disk.VirtualMouseY = c.my;
    Disk.MouseClicked = true;
    DrawPuzzle();
    EXPECT_EQ(SlideShow.PuzzleSteps, c.inside ? 1 : 0);
  }
}

TEST_F(Slides, TilesShowTheirOwnPartOfThePhoto) {
  // A tile shows the part of the photo its value names: column c = tile % 5 gives u0 = 51c / 256,
  // and r = 3 - tile / 5 gives t0 = r / 4. Tile 19 has c = 4 and r = 0, so u0 = 204/256 and t0 =
  // 0.
  struct Case {
    int cx, cy;  // cell
    int32_t tile;
    float u0, t0;
  } cases[] = {{2, 1, 7, 102.0f / 256, 0.5f},  // 51 c / 256 with c = 2, t0 = r / 4 with r = 2
               {4, 3, 19, 204.0f / 256, 0},
               {0, 0, 15, 0, 0}};  // moved: the tile's part, not the cell's
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tile);
    BoardWithHoleAt21();
    // Swaps the tile into the chosen cell; when it lands there the loop swaps it with itself
    // later, which changes nothing.
    for (int x = 0; x < 5; ++x)
      for (int y = 0; y < 4; ++y)
        if (SlideShow.PuzzleBoard[x][y] == c.tile)
          std::swap(SlideShow.PuzzleBoard[x][y], SlideShow.PuzzleBoard[c.cx][c.cy]);
    SlideShow.SlideIndex = 8;
    rec.calls.clear();
    DrawPuzzle();
    auto tiles = Only(IsPhoto);
    // 20 cells less the hole.
    ASSERT_EQ(tiles.size(), 19u);
    auto cell = std::find_if(tiles.begin(), tiles.end(), [&](const Quad& q) {
      return q.v[0][0] == 816 + 51 * c.cx && q.v[0][1] == 185 + 49 * c.cy;
    });
    ASSERT_NE(cell, tiles.end());
    EXPECT_EQ(cell->texture, kPhotoTex + 8);
    ExpectRect(*cell, 816 + 51 * c.cx, 185 + 49 * c.cy, 867 + 51 * c.cx, 234 + 49 * c.cy);
    ExpectTexture(*cell, c.u0, c.t0, c.u0 + 51.0f / 256, c.t0 + 0.25f);
  }
  // The hole's cell shows nothing.
  for (const auto& q : Only(IsPhoto)) EXPECT_FALSE(q.v[0][0] == 918 && q.v[0][1] == 234);
}

TEST_F(Slides, SolvingEndsThePuzzleTheFrameAfterTheLastMove) {
  // One move from solved: tile 3 sits in the hole's home cell.
  PuzzleInOrder();
  SlideShow.PuzzleBoard[3][0] = -1;
  SlideShow.PuzzleBoard[4][0] = 3;
  SlideShow.PuzzleHoleX = 3;
  SlideShow.PuzzleOn = true;
  SlideShow.PuzzleSteps = 11;
  SlideShow.SlideIndex = 6;
  Disk.ElapsedMs = 5000;
  SlideShow.NextSlideTime = 9000;
  MouseOverCell(4, 0, true);
  // This frame takes the move and counts step 12, but the puzzle stays on.
  DrawPuzzle();
  EXPECT_TRUE(PuzzleSolved());
  EXPECT_TRUE(SlideShow.PuzzleOn);
  EXPECT_EQ(SlideShow.PuzzleSteps, 12);

  rec.calls.clear();
  Disk.ElapsedMs = 5016;
  Disk.MouseClicked = false;
  // On the next frame the solved board ends the puzzle: GameOverTime becomes 5016 and the next
  // slide comes at 5016 + 9000 = 14016.
  DrawPuzzle();
  EXPECT_FALSE(SlideShow.PuzzleOn);
  EXPECT_EQ(SlideShow.GameOverTime, 5016);
  EXPECT_EQ(SlideShow.NextSlideTime, 14016);
  EXPECT_EQ(Only(IsPhoto).size(), 19u);  // the solved board, this frame still
  // "game mode - steps:12": 17 characters with a glyph.
  EXPECT_EQ(Only(IsGlyph16).size(), 17u);

  rec.calls.clear();
  Disk.ElapsedMs = 5032;
  // Only 16 ms after solving, so the index stays at 6, the photo is at full opacity and the
  // game-over text is near its starting alpha of 0.75.
  DrawSlideShow();
  EXPECT_EQ(SlideShow.SlideIndex, 6);
  EXPECT_FLOAT_EQ(SlideShow.SlideAlpha, 1);
  auto text = Only(IsGlyph32);
  ASSERT_EQ(text.size(), 16u);  // "game over - 12 steps"
  EXPECT_GT(text[0].color[3], 0.49f);
}

TEST_F(Slides, PuzzleButtonShufflesOnAndLeavesTheBoardOff) {
  Disk.ElapsedMs = 4000;
  SlideShow.GameOverTime = 3000;  // a game-over text still showing
  SlideShow.PuzzleSteps = 5;
  // Turning the puzzle on shuffles it, sets the next slide to 4000 + 10000 = 14000 and moves
  // GameOverTime 20000 ms back to -16000, which hides the old text.
  PuzzleButton();
  EXPECT_TRUE(SlideShow.PuzzleOn);
  EXPECT_EQ(SlideShow.PuzzleSteps, 0);
  ExpectValidBoard();
  EXPECT_FALSE(PuzzleSolved());
  EXPECT_EQ(SlideShow.NextSlideTime, 14000);
  EXPECT_EQ(SlideShow.GameOverTime, -16000);

  int32_t board[5][4];
  std::copy(&SlideShow.PuzzleBoard[0][0], &SlideShow.PuzzleBoard[0][0] + 20, &board[0][0]);
  Disk.ElapsedMs = 6000;
  // Turning it off leaves the board as it was, with 6000 + 10000 for the next slide and 6000 -
  // 20000 for GameOverTime.
  PuzzleButton();
  EXPECT_FALSE(SlideShow.PuzzleOn);
  EXPECT_TRUE(std::equal(&board[0][0], &board[0][0] + 20, &SlideShow.PuzzleBoard[0][0]));
  EXPECT_EQ(SlideShow.NextSlideTime, 16000);
  EXPECT_EQ(SlideShow.GameOverTime, -14000);
  // Back in the slide show no game-over text shows.
  rec.calls.clear();
  DrawSlideShow();
  auto text = Only(IsGlyph32);
  ASSERT_FALSE(text.empty());
  // The time since GameOverTime is 6000 - (-14000) = 20000 ms, where the text's alpha reaches 0.
  EXPECT_LE(text[0].color[3], 0);
}

}  // namespace
