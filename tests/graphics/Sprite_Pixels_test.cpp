// Sprites and backgrounds on real pixels (OpenGL in an offscreen window): rotation, scale, colour
// blend, alpha, origin, part, stretched and tiled.
#include "Graphics_Fixture.h"
#include "graphics/sprites/Background_Class.h"
#include "graphics/sprites/Sprite_Class.h"

namespace {

// 2 x 2: red, green / blue, white (0xAARRGGBB).
const uint32_t kQuad[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
// These are 0xBBGGRR, as blend colours and read-back pixels are, while kQuad is 0xAARRGGBB. Red is
// therefore 0x0000FF here and 0xFFFF0000 there.
constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kWhite = 0xFFFFFF;

TEST_F(GLDeviceTest, SpriteFormsLandOnTheirPixels) {
  Sprite_ResetDrawArea();
  CSprite sprite;
  // The origin (1, 1) is the middle of the picture, so at position 10 the pixels land on 9 and 10.
  // Scaled by 4 at position 20, they cover 16 to 23.
  sprite.LoadFromPixels(reinterpret_cast<const uint8_t*>(kQuad), 2, 2, 1, false, false, false, 1, 1, true);
  ASSERT_EQ(sprite.frameCount, 1);
  CBackgroundImage background;
  background.LoadFromPixels(reinterpret_cast<const uint8_t*>(kQuad), 2, 2, false, false, true, true);
  // Without interpolation the enlarged pixels keep hard edges, so the probes can ask for exact
  // colours.
  RenderState_SetInterpolation(false);

  struct Probe {
    int x, y;
    uint32_t colour;
  };
  // Probes with colour 0 lie outside the drawn shape, or where the blend leaves nothing.
  // Half-transparent green over black gives 255 * 0.5, cut to 127 or 0x7F, and red times green
  // gives 0.
  const struct {
    const char* name;
    void (*draw)(CSprite&, CBackgroundImage&);
    std::vector<Probe> probes;
  } cases[] = {
      {"plain: the origin on the position",
       [](CSprite& s, CBackgroundImage&) { s.DrawPlain(0, 10, 10); },
       {{9, 9, kRed}, {10, 9, kGreen}, {9, 10, kBlue}, {10, 10, kWhite}, {11, 11, 0}}},
      {"scaled about the origin",
       [](CSprite& s, CBackgroundImage&) { s.DrawTransformed(0, 20, 20, 4, 4, 0, kWhite, 1); },
       {{16, 16, kRed}, {23, 16, kGreen}, {16, 23, kBlue}, {23, 23, kWhite}, {24, 24, 0}, {15, 15, 0}}},
      {"rotated a quarter turn counter-clockwise",
       [](CSprite& s, CBackgroundImage&) { s.DrawTransformed(0, 20, 20, 4, 4, 90, kWhite, 1); },
       {{17, 22, kRed}, {17, 17, kGreen}, {22, 22, kBlue}, {22, 17, kWhite}}},
      {"blended and half transparent",
       [](CSprite& s, CBackgroundImage&) { s.DrawTransformed(0, 20, 20, 4, 4, 0, kGreen, 0.5); },
       {{22, 22, 0x007F00}, {17, 17, 0}}},
      {"part: the top-right pixel",
       [](CSprite& s, CBackgroundImage&) { s.DrawPart(0, 1, 0, 1, 1, 30, 30, 3, 3, kWhite, 1); },
       {{31, 31, kGreen}, {29, 31, 0}, {33, 31, 0}}},
      {"stretched, the origin ignored",
       [](CSprite& s, CBackgroundImage&) { s.DrawStretched(0, 0, 0, 8, 4, kWhite, 1); },
       {{3, 1, kRed}, {4, 1, kGreen}, {3, 2, kBlue}, {7, 3, kWhite}, {8, 3, 0}}},
      {"background tiled over an area",
       [](CSprite&, CBackgroundImage& b) { b.DrawTiled(0, 0, 1, 1, true, true, 0, 0, 64, 48, kWhite, 1); },
       {{0, 0, kRed}, {2, 0, kRed}, {41, 0, kGreen}, {40, 47, kBlue}, {63, 47, kWhite}}},
  };
  for (const auto& c : cases) {
    // Each case starts on black, so no pixel of the case before can satisfy a probe. The read-back
    // value has no alpha, which is why untouched pixels compare equal to 0.
    Draw_Clear(0xFF000000u);
    c.draw(sprite, background);
    for (const Probe& p : c.probes) EXPECT_EQ(Graphics_GetPixel(p.x, p.y), p.colour) << c.name << " at " << p.x << "," << p.y;
  }
}

}  // namespace
