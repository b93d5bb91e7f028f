// Particles on real pixels (OpenGL in an offscreen window): shapes, turning, system offset,
// alpha and additive blending, drawing order, sprite frames and drawing by depth.
#include "Particle_Fixture.h"
#include "graphics/Graphics_Fixture.h"
#include "graphics/sprites/Sprite_Class.h"
#include "graphics/sprites/Sprite_Main.h"

namespace {

// Red is in the low byte, the same order Graphics_GetPixel returns. Cleared pixels read as 0,
// without the alpha of the clear colour.
constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kWhite = 0xFFFFFF;

class ParticlePixelTest : public GLDeviceTest {
 protected:
  void SetUp() override {
    GLDeviceTest::SetUp();
    // A skip inside the base SetUp only leaves that function, so it has to be checked here before
    // textures are made without a device.
    if (IsSkipped()) return;
    Particle_Init();
    Particle_CreateTextures();
    type = Particle_CreateType();
    system = Particle_CreateSystem();
    // A square of 14 x 14 pixels.
    Particle_SetTypeShape(type, PT_SHAPE_SQUARE);
    Particle_SetTypeSize(type, 0.25f, 0.25f, 0, 0);
  }
  void TearDown() override {
    // Records and textures go before the base class takes down the device. googletest calls
    // TearDown after a skipped SetUp as well.
    Particle_Init();
    Particle_FreeTextures();
    GLDeviceTest::TearDown();
  }
  // A negative t stands for the fixture's own type, so most tests need not name one.
  void Put(float x, float y, uint32_t colour, int32_t t = -1) {
    Particle_CreateParticlesColour(system, x, y, t < 0 ? type : t, colour, 1);
  }
  void Draw() {
    Draw_Clear(0xFF000000u);
    Particle_DrawSystem(system);
    // Drawing only fills the batch; the pixels can be read back once it has been flushed.
    Graphics_FlushBatch();
  }
  struct Probe {
    int x, y;
    uint32_t colour;
  };
  void Expect(const std::vector<Probe>& probes) {
    for (const Probe& p : probes)
      EXPECT_EQ(Graphics_GetPixel(p.x, p.y), p.colour) << "at " << p.x << "," << p.y;
  }
  int32_t type = -1, system = -1;
};

TEST_F(ParticlePixelTest, ShapesLandOnTheirPixels) {
  Put(20, 20, kRed);
  // 45.9, 20.9 becomes 45, 20, so this square covers the same pixels around its centre as the red
  // one does around 20, 20.
  Put(45.9f, 20.9f, kBlue);  // the centre is cut to whole pixels
  Draw();
  Expect({{20, 20, kRed}, {14, 14, kRed}, {25, 25, kRed}, {11, 20, 0}, {29, 20, 0}, {20, 29, 0},
          {45, 20, kBlue}, {39, 14, kBlue}, {50, 25, kBlue}, {52, 20, 0}});

  // The system's position moves every particle.
  Particle_SetSystemPosition(system, -10, 10);
  // The same particles are drawn again without being made anew: 20, 20 now shows at 10, 30 and 45,
  // 20 at 35, 30.
  Draw();
  Expect({{10, 30, kRed}, {20, 20, 0}, {35, 30, kBlue}});
}

TEST_F(ParticlePixelTest, LinesTurnWithTheirOrientation) {
  Particle_SetTypeShape(type, PT_SHAPE_LINE);
  Particle_SetTypeSize(type, 0.5f, 0.5f, 0, 0);
  Put(32, 24, kWhite);
  Draw();
  Expect({{32, 24, kWhite}, {45, 24, kWhite}, {20, 24, kWhite}, {32, 30, 0}, {32, 36, 0}});
  Particle_ClearParticles(system);
  // Equal minimum and maximum leave no random spread, so the line stands exactly upright: the
  // pixels 12 above and below the centre light up and the one to the right goes dark.
  Particle_SetTypeOrientation(type, 90, 90, 0, 0, false);
  Put(32, 24, kWhite);
  Draw();
  Expect({{32, 24, kWhite}, {32, 36, kWhite}, {32, 12, kWhite}, {45, 24, 0}});
  // Relative orientation adds the direction of motion.
  Particle_ClearParticles(system);
  // The type's own angle is 0 here, so the upright line can only come from the direction of 90 set
  // on the next line.
  Particle_SetTypeOrientation(type, 0, 0, 0, 0, true);
  Particle_SetTypeDirection(type, 90, 90, 0, 0);
  Put(32, 24, kWhite);
  Draw();
  Expect({{32, 36, kWhite}, {45, 24, 0}});
}

TEST_F(ParticlePixelTest, AlphaAndAdditiveBlending) {
  // Half transparent over black.
  Particle_SetTypeAlpha1(type, 0.5f);
  Put(20, 20, kWhite);
  Draw();
  uint32_t half = Graphics_GetPixel(20, 20);
  // White at alpha 0.5 over black is 127.5, and the tolerance covers rounding on different
  // drivers.
  EXPECT_NEAR(static_cast<int>(half & 0xFF), 128, 2);

  // Two additive halves add up to full; the normal particle after them covers its half.
  int32_t normal = Particle_CreateType();
  Particle_SetTypeShape(normal, PT_SHAPE_SQUARE);
  Particle_SetTypeSize(normal, 0.25f, 0.25f, 0, 0);
  // Each square adds 0x80 * 0.5 = 0x40 of red. 16, 20 lies in the first square only and shows
  // 0x40; 22, 20 lies in both and shows 0x80.
  Particle_SetTypeBlend(type, true);
  Particle_ClearParticles(system);
  Put(20, 20, 0x000080);
  Put(24, 20, 0x000080);
  Put(40, 20, kGreen, normal);
  Draw();
  Particle_SetTypeAlpha1(type, 1);
  Expect({{16, 20, 0x000040}, {22, 20, 0x000080}, {40, 20, kGreen}});
}

TEST_F(ParticlePixelTest, DrawingOrderOldToNewOrNewToOld) {
  Put(20, 20, kRed);
  Put(24, 24, kGreen);
  Draw();
  // 22, 22 lies in both squares and shows the one drawn last, while 14, 14 and 28, 28 each lie in
  // one square and serve as a control.
  Expect({{22, 22, kGreen}, {14, 14, kRed}});
  Particle_SetSystemDrawOrder(system, false);
  Draw();
  Expect({{22, 22, kRed}, {28, 28, kGreen}});
}

TEST_F(ParticlePixelTest, SpriteParticlesDrawTheirFrame) {
  // 2 x 2, two frames: red, green / blue, white and all white.
  const uint32_t pixels[8] = {0xFFFF0000u, 0xFFFF0000u, 0xFF00FF00u, 0xFFFFFFFFu,
                              0xFF0000FFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  // The pixels form a strip 4 wide and 2 high, with the frames side by side. The first frame is
  // red, red over blue, white; the second is green, white over white, white.
  int32_t sprite = Sprite_AppendEmpty();
  ASSERT_TRUE(Sprite_Lookup(sprite)->LoadFromPixels(reinterpret_cast<const uint8_t*>(pixels), 4, 2, 2, false,
                                                    false, false, true, 1, 1));
  // Without this the enlarged pixels would blend into each other and the exact colours would not
  // match.
  RenderState_SetInterpolation(false);
  Particle_SetTypeSprite(type, sprite, false, false, false);
  // The 2 x 2 frame grows to 8 x 8 pixels. The origin 1, 1 becomes an offset of 4, so it covers 16
  // to 23 on both axes: 17 falls in the first column or row and 21 in the second.
  Particle_SetTypeSize(type, 4, 4, 0, 0);
  Put(20, 20, kWhite);
  Draw();
  Expect({{17, 17, kRed}, {21, 17, kRed}, {17, 21, kBlue}, {21, 21, kWhite}, {25, 25, 0}});
  // Animated: the frame follows the age.
  Particle_SetTypeSprite(type, sprite, true, false, false);
  // One update makes the age 1, which selects the second frame. The living particle changes too,
  // so the sprite settings are read from the type when drawing.
  Particle_UpdateSystem(system);
  Draw();
  Expect({{17, 17, kGreen}, {21, 17, kWhite}, {17, 21, kWhite}});
  // The interpolation setting survives the drawing.
  EXPECT_FALSE(RenderState_GetInterpolation());
  // The sprite table is not part of the particle module, so Particle_Init would leave this entry
  // behind.
  Sprite_Remove(sprite);
}

TEST_F(ParticlePixelTest, SystemsAtADepthAndTheDepthsBetween) {
  int32_t near = Particle_CreateSystem(), far = Particle_CreateSystem(), hidden = Particle_CreateSystem();
  Particle_SetSystemDepth(system, 10);
  // 10.005 is close enough to count as depth 10 and is drawn in the same pass, while 10.02 is not.
  Particle_SetSystemDepth(near, 10.005f);
  Particle_SetSystemDepth(far, 10.02f);
  Particle_SetSystemDepth(hidden, 10);
  Particle_SetSystemAutoDraw(hidden, false);
  Particle_CreateParticlesColour(system, 10, 20, type, kRed, 1);
  Particle_CreateParticlesColour(near, 30, 20, type, kGreen, 1);
  Particle_CreateParticlesColour(far, 50, 20, type, kBlue, 1);
  Particle_CreateParticlesColour(hidden, 30, 40, type, kWhite, 1);
  Draw_Clear(0xFF000000u);
  Particle_DrawSystemsAtDepth(10);
  Graphics_FlushBatch();
  Expect({{10, 20, kRed}, {30, 20, kGreen}, {50, 20, 0}, {30, 40, 0}});

  // The walk over depths starts at the greatest and moves down, which is also the drawing order.
  EXPECT_FLOAT_EQ(Particle_GetTopSystemDepth(), 10.02f);
  EXPECT_FLOAT_EQ(Particle_GetNextSystemDepth(10.02f), 10.005f);
  Particle_SetSystemDepth(near, 5);
  Particle_SetSystemDepth(far, 20);
  Particle_DestroySystem(system);
  EXPECT_EQ(Particle_GetTopSystemDepth(), 20);
  // The hidden system is still at 10, between 20 and 5, yet the walk passes over it: systems that
  // do not draw themselves give no depth to stop at.
  EXPECT_EQ(Particle_GetNextSystemDepth(20), 5);
  // Nothing lies below 5, and kParticleNoDepth tells the caller that the walk is over.
  EXPECT_EQ(Particle_GetNextSystemDepth(5), kParticleNoDepth);
}

}  // namespace
