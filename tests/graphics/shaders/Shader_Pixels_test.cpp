// Game shaders drawn by the OpenGL device: a pass-through pair draws what the fixed-function
// stages draw, and colour, uniform, matrix and second-texture programs give the expected pixels.
#include <array>

#include "../Graphics_Fixture.h"
#include "Shader_Fixture.h"
#include "gamedata/Writer_File.h"
#include "gamedata/Writer_Resources.h"
#include "world/gamedata/Chunk_Readers.h"
#include "world/gamedata/Game_Load.h"

namespace {

class ShaderPixelsTest : public GLDeviceTest {
 protected:
  ShaderCalls calls;

  // Textured quads: blended with a colour, scaled, rotated, filtered and half transparent.
  static void DrawTexturedScene() {
    Draw_Clear(0xFF203040u);
    uint32_t pixels[4] = {0xFFFF0000u, 0xFF00FF00u, 0x800000FFu, 0xFFFFFFFFu};
    int slot = Texture_CreateFromImage(2, 2, pixels, sizeof(pixels));
    RenderState_SetInterpolation(false);
    Texture_DrawExt(slot, 0, 0, 4, 4, 8, 8, 0, 0xFFC0FF, 1.0);
    RenderState_SetInterpolation(true);
    Texture_DrawExt(slot, 1, 1, 40, 20, 9, 7, 30, 0xFFFFFF, 0.5);
    Graphics_FlushBatch();
    Texture_Free(slot);
  }

  // Untextured primitives, where pixel centres and line ends decide which pixels are lit (the
  // last line ends inside its last pixel, which the device draws as well).
  static void DrawPrimitiveScene() {
    Draw_Clear(0xFF000000u);
    Draw_SetColour(0x00FFFF);
    Draw_Rectangle(30, 10, 50, 30, false);
    Draw_Rectangle(2, 30, 20, 40, true);
    Draw_Line(10, 10, 20, 10);
    Draw_Line(10, 12, 10, 22);
    Draw_Point(5, 7);
    Draw_Line(29.5, 40.5, 39.5, 44.5);
    Graphics_FlushBatch();
  }

  // A 2 x 2 opaque texture (bytes B, G, R, A) drawn as a 16 x 16 square at the origin.
  void DrawSquare(const uint32_t pixels[4]) {
    int slot = Texture_CreateFromImage(2, 2, const_cast<uint32_t*>(pixels), 16);
    ASSERT_GE(slot, 0);
    RenderState_SetInterpolation(false);
    Texture_DrawExt(slot, 0, 0, 0, 0, 8, 8, 0, 0xFFFFFF, 1.0);
    Graphics_FlushBatch();
    Texture_Free(slot);
  }

  // The four texel areas of the square, as engine colours.
  std::array<uint32_t, 4> SquareQuarters() {
    return {Graphics_GetPixel(4, 4), Graphics_GetPixel(12, 4), Graphics_GetPixel(4, 12), Graphics_GetPixel(12, 12)};
  }

  // The first shader of a game file holding one pair, loaded by the game-data loader.
  static int32_t LoadShaderGame(const char* vertex, const char* pixel) {
    gamedata::Writer writer;
    writer.StandardChunks();
    gamedata::Shader shader;
    shader.name = "pass";
    shader.sources[4] = vertex;
    shader.sources[5] = pixel;
    gamedata::AddShader(writer, shader);
    GameData_Reset();
    Chunk_ClearReaders();
    Chunk_SetReader("SHDR", Shader_LoadChunk);
    GameData_Block() = ChunkBlock(writer.Build());
    bool loaded = Runner_ReadHeaderChunks() && LoadGameData();
    GameData_Reset();
    Chunk_ClearReaders();
    EXPECT_TRUE(loaded) << GameData_LastError();
    return Shader_Count() - 1;
  }

  int32_t MakePixelShader(const char* name, const char* pixel) {
    int32_t shader = ShaderCalls::Make(name, kPassVertex, pixel);
    EXPECT_EQ(calls.Call("shader_is_compiled", {shader}), 1) << Shader_Lookup(shader)->errorText;
    return shader;
  }
};

// Red, green / blue, white.
constexpr uint32_t kQuadrants[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};

TEST_F(ShaderPixelsTest, PassThroughPairDrawsExactlyTheFixedFunctionPixels) {
  struct Case {
    const char* pixelProgram;
    void (*draw)();
  } cases[] = {
      {kPassPixel, DrawTexturedScene},
      {"float4 main(float4 col : COLOR0) : COLOR0 { return col; }", DrawPrimitiveScene},
  };
  for (const Case& c : cases) {
    int32_t shader = LoadShaderGame(kPassVertex, c.pixelProgram);
    ASSERT_EQ(calls.Call("shader_is_compiled", {shader}), 1) << Shader_Lookup(shader)->errorText;
    c.draw();
    std::vector<uint32_t> expected = Screen();
    calls.Call("shader_set", {shader});
    c.draw();
    std::vector<uint32_t> drawn = Screen();
    calls.Call("shader_reset", {});
    EXPECT_EQ(drawn, expected) << c.pixelProgram;
  }
  EXPECT_EQ(calls.TakeErrors(), "");
}

TEST_F(ShaderPixelsTest, InvertingProgramInvertsEveryTexel) {
  int32_t shader = MakePixelShader("invert", R"(
sampler2D qv_BaseTexture;
float4 main(float4 col : COLOR0, float2 uv : TEXCOORD0) : COLOR0 {
  float4 c = tex2D(qv_BaseTexture, uv) * col;
  return float4(1.0 - c.rgb, c.a);
}
)");
  calls.Call("shader_set", {shader});
  DrawSquare(kQuadrants);
  calls.Call("shader_reset", {});
  std::array<uint32_t, 4> expected = {0xFFFF00u, 0xFF00FFu, 0x00FFFFu, 0x000000u};
  EXPECT_EQ(SquareQuarters(), expected);
  DrawSquare(kQuadrants);
  EXPECT_EQ(Graphics_GetPixel(4, 4), 0x0000FFu);  // the fixed-function stages are back
}

TEST_F(ShaderPixelsTest, FloatUniformSetByHandleTintsThePixels) {
  int32_t shader = MakePixelShader("tint", R"(
sampler2D qv_BaseTexture;
float4 tint;
float4 main(float4 col : COLOR0, float2 uv : TEXCOORD0) : COLOR0 {
  return tex2D(qv_BaseTexture, uv) * col * tint;
}
)");
  calls.Call("shader_set", {shader});
  double tint = calls.Call("shader_get_uniform", {shader, "tint"});
  ASSERT_GE(tint, 0);
  calls.Call("shader_set_uniform_f", {tint, 0.0, 1.0, 1.0, 1.0});
  DrawSquare(kQuadrants);
  calls.Call("shader_reset", {});
  std::array<uint32_t, 4> expected = {0x000000u, 0x00FF00u, 0xFF0000u, 0xFFFF00u};
  EXPECT_EQ(SquareQuarters(), expected);
}

// Register r of a matrix takes values 4r..4r+3: a column of an HLSL matrix by default, a row of a
// row_major one. The same sixteen values therefore turn the channels one way or the other.
TEST_F(ShaderPixelsTest, MatrixUniformFollowsTheRegisterLayoutOfItsDeclaration) {
  struct Case {
    const char* declaration;
    std::array<uint32_t, 4> expected;
  } cases[] = {
      // out.r = in.g, out.g = in.b, out.b = in.r: red becomes blue (engine colours are 0xBBGGRR)
      {"float4x4 m;", {0xFF0000u, 0x0000FFu, 0x00FF00u, 0xFFFFFFu}},
      // out.r = in.b, out.g = in.r, out.b = in.g: red becomes green
      {"row_major float4x4 m;", {0x00FF00u, 0xFF0000u, 0x0000FFu, 0xFFFFFFu}},
  };
  std::vector<double> values(16, 0.0);
  values[4 * 1 + 0] = values[4 * 2 + 1] = values[4 * 0 + 2] = values[15] = 1.0;
  for (const Case& c : cases) {
    std::string pixel = std::string("sampler2D qv_BaseTexture;\n") + c.declaration + R"(
float4 main(float4 col : COLOR0, float2 uv : TEXCOORD0) : COLOR0 {
  return mul(m, tex2D(qv_BaseTexture, uv) * col);
}
)";
    int32_t shader = MakePixelShader(c.declaration, pixel.c_str());
    calls.Call("shader_set", {shader});
    double m = calls.Call("shader_get_uniform", {shader, "m"});
    calls.CallValues("shader_set_uniform_f_array", {ScriptValue_Real(m), ShaderCalls::Array(values)});
    Draw_Clear(0xFF000000u);
    DrawSquare(kQuadrants);
    calls.Call("shader_reset", {});
    EXPECT_EQ(SquareQuarters(), c.expected) << c.declaration;
  }
  EXPECT_EQ(calls.TakeErrors(), "");
}

TEST_F(ShaderPixelsTest, SamplerFoundByNameReadsTheTextureOfItsStage) {
  int32_t shader = MakePixelShader("second", R"(
sampler2D qv_BaseTexture;
sampler2D overlay;
float4 main(float4 col : COLOR0, float2 uv : TEXCOORD0) : COLOR0 {
  return tex2D(qv_BaseTexture, uv) * tex2D(overlay, uv) * col;
}
)");
  uint32_t overlayPixels[4] = {0xFF00FFFFu, 0xFFFFFF00u, 0xFFFF00FFu, 0xFF808080u};
  int overlay = Texture_CreateFromImage(2, 2, overlayPixels, sizeof(overlayPixels));
  ASSERT_GE(overlay, 0);
  calls.Call("shader_set", {shader});
  double stage = calls.Call("shader_get_sampler_index", {shader, "overlay"});
  ASSERT_GE(stage, 1);
  EXPECT_EQ(g_BaseTextureStage, 0);
  calls.Call("texture_set_stage", {stage, overlay});
  uint32_t white[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  DrawSquare(white);
  calls.Call("shader_reset", {});
  std::array<uint32_t, 4> expected = {0xFFFF00u, 0x00FFFFu, 0xFF00FFu, 0x808080u};
  EXPECT_EQ(SquareQuarters(), expected);
  Texture_Free(overlay);
}

TEST_F(ShaderPixelsTest, AlphaTestStillDiscardsWhatTheProgramDraws) {
  int32_t shader = MakePixelShader("pass", kPassPixel);
  uint32_t pixels[4] = {0xFFFF0000u, 0x40FF0000u, 0xFFFF0000u, 0x40FF0000u};
  RenderState_SetAlphaTest(true);
  RenderState_SetAlphaTestRef(128);
  calls.Call("shader_set", {shader});
  DrawSquare(pixels);
  calls.Call("shader_reset", {});
  std::array<uint32_t, 4> expected = {0x0000FFu, 0x000000u, 0x0000FFu, 0x000000u};
  EXPECT_EQ(SquareQuarters(), expected);
}

}  // namespace
