// Sprites drawn from game-data pages: frame wrapping, the quads of each routine, view culling and
// the message of a failed draw.
#include <cmath>

#include "Sprite_Fixture.h"
#include "graphics/device/Surface_Manager.h"

namespace {

class SpriteDrawTest : public SpriteGameTest {
 protected:
  void SetUp() override {
    SpriteGameTest::SetUp();
    const gamedata::Record& f0 = Entry(0, 0, 0, 16, 16);
    const gamedata::Record& f1 = Entry(0, 16, 0, 16, 16);
    const gamedata::Record& f2 = Entry(0, 32, 0, 16, 16);
    gamedata::PageEntry stray;
    stray.sourceWidth = stray.sourceHeight = stray.targetWidth = stray.targetHeight = 4;
    stray.boundingWidth = stray.boundingHeight = 4;
    stray.page = 5;  // no such page
    const gamedata::Record& lost = writer.AddPageEntry(stray);
    writer.AddTexturePage(SpriteRawPage(64, 32, [](uint32_t, uint32_t) { return 0xFFFFFFFFu; }));
    gamedata::Sprite three;
    three.name = "Three";
    three.width = three.height = 16;
    three.xorigin = three.yorigin = 8;
    three.frames = {&f0, &f1, &f2};
    gamedata::AddSprite(writer, three);
    gamedata::Sprite broken;
    broken.name = "Broken";
    broken.width = broken.height = 4;
    broken.frames = {&lost, nullptr};
    gamedata::AddSprite(writer, broken);
    ASSERT_TRUE(Load()) << GameData_LastError();
    sprite = Sprite_Lookup(0);
    ASSERT_NE(sprite, nullptr);
    device->ClearLog();
  }

  CSprite* sprite = nullptr;
};

TEST_F(SpriteDrawTest, FrameNumbersWrapBothWays) {
  const struct {
    int frame;
    float u;
  } cases[] = {{0, 0.0f}, {2, 0.5f}, {7, 0.25f}, {-1, 0.5f}, {-3, 0.0f}, {-4, 0.5f}};
  for (const auto& c : cases) {
    device->ClearLog();
    sprite->DrawPlain(c.frame, 100, 50);
    auto quads = Quads();
    ASSERT_EQ(quads.size(), 1u) << c.frame;
    EXPECT_FLOAT_EQ(quads[0][0].u, c.u) << c.frame;
    // The origin lands on the position.
    EXPECT_EQ(quads[0][0].x, 92.0f);
    EXPECT_EQ(quads[0][0].y, 42.0f);
    EXPECT_EQ(quads[0][2].x, 108.0f);
  }
}

TEST_F(SpriteDrawTest, TransformedScalesRotatesAndTintsAboutTheOrigin) {
  sprite->DrawTransformed(0, 100, 100, 2, 2, 90, 0x0000FF, 0.5);
  auto quads = Quads();
  ASSERT_EQ(quads.size(), 1u);
  // Counter-clockwise on a y-down screen: the top-left corner goes to the bottom-left.
  EXPECT_NEAR(quads[0][0].x, 84.0f, 1e-3);
  EXPECT_NEAR(quads[0][0].y, 116.0f, 1e-3);
  EXPECT_NEAR(quads[0][2].x, 116.0f, 1e-3);
  EXPECT_NEAR(quads[0][2].y, 84.0f, 1e-3);
  EXPECT_EQ(quads[0][0].colour, 0x7FFF0000u);
}

TEST_F(SpriteDrawTest, PartStretchedAndPosPlaceTheirQuads) {
  sprite->DrawPart(1, 4, 4, 8, 8, 10, 10, 1, 1, 0xFFFFFF, 1);
  sprite->DrawStretched(0, 20, 30, 32, 8, 0xFFFFFF, 1);
  sprite->DrawStretched(0, 20, 30, 0, 10, 0xFFFFFF, 1);  // nothing
  sprite->DrawPos(0, 0, 0, 10, 1, 11, 12, -1, 9, 0xFFFFFF, 1);
  auto quads = Quads();
  ASSERT_EQ(quads.size(), 3u);
  EXPECT_EQ(quads[0][0].x, 10.0f);
  EXPECT_EQ(quads[0][2].x, 18.0f);
  EXPECT_FLOAT_EQ(quads[0][0].u, 20.0f / 64.0f);
  EXPECT_EQ(quads[1][0].x, 20.0f);  // origin ignored
  EXPECT_EQ(quads[1][2].x, 52.0f);
  EXPECT_EQ(quads[1][2].y, 38.0f);
  EXPECT_EQ(quads[2][2].x, 11.0f);
  EXPECT_EQ(quads[2][2].y, 12.0f);
  EXPECT_EQ(quads[2][4].x, -1.0f);
}

TEST_F(SpriteDrawTest, ViewCullingByRoutineAndMode) {
  Sprite_SetDrawArea(0, 0, 200, 200);
  // The radius of a 16 x 16 frame about its centre is 12.
  const struct {
    float x;
    bool drawn;
  } cases[] = {{100, true}, {211, true}, {212, true}, {213, false}, {-12, true}, {-13, false}};
  for (const auto& c : cases) {
    device->ClearLog();
    sprite->DrawPlain(0, c.x, 100);
    EXPECT_EQ(Quads().size(), c.drawn ? 1u : 0u) << c.x;
  }
  // Scaled sprites reach further.
  sprite->DrawTransformed(0, 230, 100, 3, 1, 0, 0xFFFFFF, 1);
  sprite->DrawGeneral(0, 0, 0, 16, 16, 100, 230, 1, 3, 0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1);
  EXPECT_EQ(Quads().size(), 2u);

  // In 3D mode only the transformed form stops culling.
  device->ClearLog();
  g_Graphics3DMode = true;
  sprite->DrawPlain(0, 900, 900);
  EXPECT_TRUE(Quads().empty());
  sprite->DrawTransformed(0, 900, 900, 1, 1, 0, 0xFFFFFF, 1);
  EXPECT_EQ(Quads().size(), 1u);
  g_Graphics3DMode = false;

  // Drawing into a surface culls nothing.
  int surface = Surface_Create(32, 32);
  ASSERT_GE(surface, 0);
  ASSERT_TRUE(Surface_SetTarget(surface));
  device->ClearLog();
  sprite->DrawPlain(0, 900, 900);
  EXPECT_EQ(Quads().size(), 1u);
  Surface_ResetTarget();
  Surface_Free(surface);
}

TEST_F(SpriteDrawTest, AFailedDrawIsLoggedWithTheSpriteName) {
  CSprite* broken = Sprite_Lookup(1);
  ASSERT_NE(broken, nullptr);
  broken->DrawPlain(0, 0, 0);
  EXPECT_NE(output.text.find("Error attempting to draw sprite Broken\n"), std::string::npos);
  // A frame without any entry cannot be drawn by its corners, and says nothing.
  output.text.clear();
  broken->DrawPos(1, 0, 0, 1, 0, 1, 1, 0, 1, 0xFFFFFF, 1);
  EXPECT_EQ(output.text, "");
  EXPECT_TRUE(Quads().empty());
}

}  // namespace
