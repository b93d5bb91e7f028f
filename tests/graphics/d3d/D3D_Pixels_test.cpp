// 3D drawing through the OpenGL device: fixed-function vertex lighting, depth testing, textured
// shapes and script vertex buffers, read back as pixels.
#include <algorithm>
#include <cmath>
#include <string>

#include "D3D_Fixture.h"
#include "graphics/device/Graphics_ReadBack.h"

namespace {

class D3DPixelTest : public GLDeviceTest {
 protected:
  void SetUp() override {
    GLDeviceTest::SetUp();
    if (IsSkipped()) return;
    ResetD3DModules();
    // A 3D view of the screen's own rectangle: x right, y down, looking along +z.
    EXPECT_EQ(call("d3d_start"), 1);
    call("d3d_set_projection_ortho", {0, 0, kWidth, kHeight, 0});
    Graphics::Clear(0, 1.0f, 0, 3);
  }
  void TearDown() override {
    ResetD3DModules();
    GLDeviceTest::TearDown();
  }

  // An engine colour's channel (0 red, 1 green, 2 blue).
  static int Channel(uint32_t colour, int channel) { return static_cast<int>((colour >> (8 * channel)) & 0xFF); }

  D3DCalls call;
};

// n x m (row vectors), direction only.
Vec3 Turn(const Vec3& n, const Matrix4& m) {
  return Vec3{n.x * m.m[0][0] + n.y * m.m[1][0] + n.z * m.m[2][0], n.x * m.m[0][1] + n.y * m.m[1][1] + n.z * m.m[2][1],
              n.x * m.m[0][2] + n.y * m.m[1][2] + n.z * m.m[2][2]};
}

}  // namespace

TEST_F(D3DPixelTest, ALitCubeShowsTheFixedFunctionFaceColours) {
  const int ambient = 0x102030, light = 0x80FF40;  // engine colours (blue, green, red bytes)
  const Vec3 direction = Vec3_Normalized(Vec3{0.5f, 0.2f, 1.0f});
  call("d3d_set_lighting", {1});
  call("d3d_light_define_ambient", {ambient});
  call("d3d_light_define_direction", {0, direction.x, direction.y, direction.z, light});
  call("d3d_light_enable", {0, 1});
  Draw_SetColour(0xFFFFFF);
  call("d3d_transform_set_rotation_y", {40});
  call("d3d_transform_add_translation", {32, 24, 0});
  call("d3d_draw_block", {-12, -12, -12, 12, 12, 12, -1, 1, 1});
  Matrix4 world;
  Graphics_GetMatrix(MATRIX_WORLD, &world);

  const Vec3 normals[6] = {{0, 0, -1}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {0, -1, 0}, {-1, 0, 0}};
  int checked = 0;
  for (const Vec3& normal : normals) {
    Vec3 n = Turn(normal, world);
    if (n.z >= -0.1f) continue;  // faces away from the camera, or edge-on
    // The face's middle lies at 12 x n from the centre; sample a little inside it.
    int x = static_cast<int>(std::lround(32 + 8 * n.x)), y = static_cast<int>(std::lround(24 + 8 * n.y));
    float lit = std::max(0.0f, -(n.x * direction.x + n.y * direction.y + n.z * direction.z));
    uint32_t pixel = Graphics_GetPixel(x, y);
    for (int c = 0; c < 3; ++c) {
      float expected = std::min(255.0f, Channel(ambient, c) + Channel(light, c) * lit);
      EXPECT_NEAR(Channel(pixel, c), expected, 1.0) << "face " << normal.x << "," << normal.z << " channel " << c;
    }
    ++checked;
  }
  EXPECT_EQ(checked, 2);
}

TEST_F(D3DPixelTest, PointLightsFadeWithDistanceAndStopAtTheirRange) {
  call("d3d_set_lighting", {1});
  call("d3d_light_define_ambient", {0});
  call("d3d_light_define_point", {1, 16, 24, 20, 40, 0xFFFFFF});
  call("d3d_light_enable", {1, 1});
  Draw_SetColour(0xFFFFFF);
  // Floors face +z, towards the light. Every corner of a patch is as far from the light as
  // the others, so the patch is one colour.
  call("d3d_draw_floor", {12, 20, 0, 20, 28, 0, -1, 1, 1});
  call("d3d_draw_floor", {36, 20, 0, 44, 28, 0, -1, 1, 1});
  call("d3d_draw_floor", {56, 40, 0, 64, 48, 0, -1, 1, 1});
  float distance = std::sqrt(16.0f + 16.0f + 400.0f);
  float expected = 255.0f * (20.0f / distance) / (1.0f + distance / 40.0f);
  EXPECT_NEAR(Channel(Graphics_GetPixel(16, 24), 1), expected, 1.0);
  int farther = Channel(Graphics_GetPixel(40, 24), 1);
  EXPECT_GT(farther, 0);
  EXPECT_LT(farther, expected - 20);
  EXPECT_EQ(Graphics_GetPixel(60, 44), 0u);  // beyond the range
}

TEST_F(D3DPixelTest, DepthTestingHidesTheFarFace) {
  Draw_SetColour(0x0000FF);
  call("d3d_draw_wall", {8, 24, -5, 40, 24, 5, -1, 1, 1});  // edge-on: draws nothing visible
  // Near square (z = 0) in red drawn first, far square (z = 50) in green after it.
  call("d3d_draw_floor", {8, 8, 0, 24, 24, 0, -1, 1, 1});
  Draw_SetColour(0x00FF00);
  call("d3d_draw_floor", {8, 8, 50, 24, 24, 50, -1, 1, 1});
  EXPECT_EQ(Graphics_GetPixel(16, 16), 0x0000FFu);
  call("d3d_set_hidden", {0});
  call("d3d_draw_floor", {8, 8, 50, 24, 24, 50, -1, 1, 1});
  EXPECT_EQ(Graphics_GetPixel(16, 16), 0x00FF00u);
}

TEST_F(D3DPixelTest, DepthClearsBeforeTheFirstDepthTestStillCountInOrder) {
  // After the set-up's clear of the whole screen to the far depth, the left half is cleared to
  // the near depth: a far square over both halves shows on the right only.
  Graphics_SetViewport(0, 0, kWidth / 2, kHeight);
  g_pGpuDevice->Clear(GpuClear::ZBuffer, 0, 0.0f, 0);
  Graphics_SetViewport(0, 0, kWidth, kHeight);
  Draw_SetColour(0x00FF00);
  call("d3d_draw_floor", {0, 0, 50, kWidth, kHeight, 50, -1, 1, 1});
  EXPECT_NE(Graphics_GetPixel(kWidth / 4, kHeight / 2), 0x00FF00u);
  EXPECT_EQ(Graphics_GetPixel(3 * kWidth / 4, kHeight / 2), 0x00FF00u);
}

// Depth written in one frame hides nothing in the next once the frame is cleared with depth, as
// rooms clear it, whether or not the colour is cleared with it; a clear always resets to the far
// depth, whatever depth it is passed.
TEST_F(D3DPixelTest, ClearsWithDepthResetTheDepthOfTheLastFrame) {
  const struct {
    const char* name;
    void (*clear)();
  } clears[] = {
      {"room clear", [] { Graphics_ClearDepth(); }},
      {"draw_clear", [] { Draw_Clear(0xFF000000u); }},
      {"depth only", [] { Graphics::Clear(0, 1.0f, 0, 2); }},
  };
  for (const auto& c : clears) {
    Graphics::Clear(0, 1.0f, 0, 3);
    Draw_SetColour(0x0000FF);
    call("d3d_draw_floor", {8, 8, 0, 24, 24, 0, -1, 1, 1});
    Graphics_EndFrame(false);
    ASSERT_TRUE(Graphics_BeginFrame());
    c.clear();
    Draw_SetColour(0x00FF00);
    call("d3d_draw_floor", {8, 8, 50, 24, 24, 50, -1, 1, 1});
    EXPECT_EQ(Graphics_GetPixel(16, 16), 0x00FF00u) << c.name;
  }
  Graphics::Clear(0, 0.0f, 0, 3);
  call("d3d_draw_floor", {8, 8, 50, 24, 24, 50, -1, 1, 1});
  EXPECT_EQ(Graphics_GetPixel(16, 16), 0x00FF00u);
}

TEST_F(D3DPixelTest, ATexturedFloorAndACylinderCoverTheirPixels) {
  // 64 x 64 texels in quadrants, bytes B, G, R, A: red, green / blue, white.
  std::vector<uint32_t> texels(64 * 64);
  const uint32_t quadrants[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) texels[y * 64 + x] = quadrants[(y / 32) * 2 + x / 32];
  int slot = Texture_CreateFromImage(64, 64, texels.data(), texels.size() * 4);
  ASSERT_GE(slot, 0);
  RenderState_SetInterpolation(false);
  Draw_SetColour(0xFFFFFF);
  call("d3d_draw_floor", {0, 0, 0, 16, 16, 0, slot, 1, 1});
  EXPECT_EQ(Graphics_GetPixel(0, 0), 0x0000FFu);
  EXPECT_EQ(Graphics_GetPixel(15, 0), 0x00FF00u);
  // Vertices in the drawing colour carry its blue with the lowest bit cleared.
  EXPECT_EQ(Graphics_GetPixel(0, 15), 0xFE0000u);
  EXPECT_EQ(Graphics_GetPixel(15, 15), 0xFEFFFFu);
  EXPECT_EQ(Graphics_GetPixel(16, 16), 0u);
  // Repeats tile the texture: two across in the next floor.
  call("d3d_draw_floor", {0, 24, 0, 16, 32, 0, slot, 2, 1});
  EXPECT_EQ(Graphics_GetPixel(5, 24), 0x00FF00u);
  EXPECT_EQ(Graphics_GetPixel(9, 24), 0x0000FFu);

  // A closed cylinder seen along its axis is a disc.
  Draw_SetColour(0x00FFFF);
  call("d3d_draw_cylinder", {32, 8, 5, 56, 32, 20, -1, 1, 1, 1, 32});
  EXPECT_EQ(Graphics_GetPixel(44, 20), 0x00FFFFu);
  EXPECT_EQ(Graphics_GetPixel(33, 20), 0x00FFFFu);
  EXPECT_EQ(Graphics_GetPixel(44, 9), 0x00FFFFu);
  EXPECT_EQ(Graphics_GetPixel(33, 9), 0u);  // the bounding square's corners stay empty
  EXPECT_EQ(Graphics_GetPixel(55, 31), 0u);
}

TEST_F(D3DPixelTest, AFrozenVertexBufferDrawsLikeItsUnfrozenCopy) {
  call("vertex_format_begin");
  call("vertex_format_add_position_3d");
  call("vertex_format_add_colour");
  double format = call("vertex_format_end");
  double buffers[2] = {call("vertex_create_buffer"), call("vertex_create_buffer")};
  for (double b : buffers) {
    call("vertex_begin", {b, format});
    for (auto [x, y] : {std::pair{4, 4}, std::pair{20, 4}, std::pair{4, 20}}) {
      call("vertex_position_3d", {b, x + (b == buffers[1] ? 30 : 0), y, 0});
      call("vertex_colour", {b, 0xFF8000, 1});
    }
    call("vertex_end", {b});
  }
  call("vertex_freeze", {buffers[1]});
  call("vertex_submit", {buffers[0], 4, -1});
  call("vertex_submit", {buffers[1], 4, -1});
  EXPECT_EQ(call.TakeErrors(), "");
  auto screen = Screen();
  int lit[2] = {0, 0};
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (screen[y * kWidth + x] == 0xFF8000u) ++lit[x >= 30 ? 1 : 0];
  EXPECT_GT(lit[0], 100);
  EXPECT_EQ(lit[0], lit[1]);

  // As a line strip: the strip's end lies short of its pixel's diamond, and that last pixel is
  // drawn from the frozen copy as from the other.
  Draw_Clear(0xFF000000u);
  call("vertex_submit", {buffers[0], 3, -1});
  call("vertex_submit", {buffers[1], 3, -1});
  screen = Screen();
  for (int half = 0; half < 2; ++half) {
    std::vector<uint32_t> drawn;
    for (int y = 0; y < kHeight; ++y)
      for (int x = half * 30; x < half * 30 + 30; ++x) drawn.push_back(screen[y * kWidth + x]);
    EXPECT_EQ(drawn[19 * 30 + 3], 0xFF8000u) << (half ? "frozen" : "unfrozen");
    lit[half] = static_cast<int>(std::count(drawn.begin(), drawn.end(), 0xFF8000u));
  }
  EXPECT_EQ(lit[0], lit[1]);
}
