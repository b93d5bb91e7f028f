// Game shaders drawn by the OpenGL device: a pass-through pair draws what the fixed-function
// stages draw, and colour, uniform, matrix and second-texture programs give the expected pixels.
#include "../Graphics_Fixture.h"
#include "Shader_Fixture.h"

namespace {

class ShaderPixelsTest : public GLDeviceTest {
 protected:
  ShaderCalls calls;

  // Textured quads: blended with a colour, scaled, rotated, filtered and half transparent.
  void DrawScene() {
    Draw_Clear(0xFF203040u);
    uint32_t pixels[4] = {0xFFFF0000u, 0xFF00FF00u, 0x800000FFu, 0xFFFFFFFFu};
    int slot = Texture_CreateFromImage(2, 2, pixels, sizeof(pixels));
    ASSERT_GE(slot, 0);
    RenderState_SetInterpolation(false);
    Texture_DrawExt(slot, 0, 0, 4, 4, 8, 8, 0, 0xFFC0FF, 1.0);
    RenderState_SetInterpolation(true);
    Texture_DrawExt(slot, 1, 1, 40, 20, 9, 7, 30, 0xFFFFFF, 0.5);
    Graphics_FlushBatch();
    Texture_Free(slot);
  }
};

TEST_F(ShaderPixelsTest, PassThroughPairDrawsExactlyTheFixedFunctionPixels) {
  int32_t shader = ShaderCalls::Make("pass", kPassVertex, kPassPixel);
  ASSERT_EQ(calls.Call("shader_is_compiled", {shader}), 1) << Shader_Lookup(shader)->errorText;
  DrawScene();
  std::vector<uint32_t> expected = Screen();
  calls.Call("shader_set", {shader});
  DrawScene();
  std::vector<uint32_t> drawn = Screen();
  calls.Call("shader_reset", {});
  EXPECT_EQ(drawn, expected);
  EXPECT_EQ(calls.TakeErrors(), "");
}

}  // namespace
