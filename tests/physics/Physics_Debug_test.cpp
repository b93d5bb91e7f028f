/*
 * Checks the debug view from the inside out: first how colours are packed and script flags
 * translated, which needs no graphics, then the pixels that a scene with one static box leaves on
 * a GL device.
 */
#include <gtest/gtest.h>

#include "graphics/Graphics_Fixture.h"
#include "physics/Physics_Debug.h"
#include "physics/Physics_Fixture.h"
#include "physics/Physics_Scene.h"
#include "world/instances/Instance_Class.h"

// Each channel is multiplied by 256 and cut to a byte: 0.9 gives 230, or 0xE6, and 0.25 gives
// 0x40. Blue lands in the highest byte and red in the lowest.
TEST(PhysicsDebugTest, ColoursKeepTheLowByteOfEachChannelTimes256) {
  EXPECT_EQ(Physics_DebugColour(b2Color(0.5f, 0.9f, 0.5f)), 0x80E680u);
  EXPECT_EQ(Physics_DebugColour(b2Color(1.0f, 0.0f, 0.25f)), 0x400000u);  // 1.0 wraps to 0
}

TEST(PhysicsDebugTest, ScriptFlagsMapToBox2DFlags) {
  // The bits do not line up with Box2D's: script 4 is the centre of mass, while Box2D's own 4 is
  // the bounding box.
  const std::pair<int32_t, uint32_t> cases[] = {
      {1, b2Draw::e_shapeBit},  {2, b2Draw::e_jointBit}, {4, b2Draw::e_centerOfMassBit},
      {8, b2Draw::e_aabbBit},   {16, 0},                 {32, 0},
      {64, b2Draw::e_pairBit},  {3, b2Draw::e_shapeBit | b2Draw::e_jointBit},
  };
  for (auto [script, box2d] : cases) EXPECT_EQ(Physics_DebugDrawFlags(script), box2d) << script;
}

class PhysicsDebugGLTest : public GLDeviceTest {
 protected:
  void SetUp() override {
    GLDeviceTest::SetUp();
    // A skip in the base SetUp only leaves that function, so without this return the scene would
    // be built with no device.
    if (IsSkipped()) return;
    scene = std::make_unique<CPhysicsScene>(0.1f, 60);
    instance = std::make_unique<CRunInstance>(32.0f, 24.0f, 100001, 0, false);
    CPhysicsFixtureDef box(1);
    box.SetBoxShape(1.0f, 0.8f);  // 20 x 16 pixels
    ASSERT_TRUE(scene->BindFixture(&box, instance.get()));
  }
  void TearDown() override {
    scene.reset();  // takes the instance's body with it
    instance.reset();
    GLDeviceTest::TearDown();
  }
  std::unique_ptr<CPhysicsScene> scene;
  std::unique_ptr<CRunInstance> instance;
};

TEST_F(PhysicsDebugGLTest, AStaticBoxIsDrawnFilledInTheStaticColour) {
  // Drawn first, while the target is still blank; the box covers x 22 to 42 and y 16 to 32.
  scene->DrawDebug(16);  // phy_debug_render_obb draws nothing
  EXPECT_EQ(Graphics_GetPixel(32, 24), 0u);
  scene->DrawDebug(1 | 2);
  EXPECT_EQ(Graphics_GetPixel(32, 24), 0x80E680u);
  EXPECT_EQ(Graphics_GetPixel(25, 19), 0x80E680u);
  EXPECT_EQ(Graphics_GetPixel(5, 5), 0u);
  EXPECT_EQ(Graphics_GetPixel(32, 40), 0u);
}
