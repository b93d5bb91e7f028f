// Pixels drawn through the OpenGL device must match the reference device's rules: integer pixel
// centres, the engine's half-pixel projection and primitive offsets, blending, read-back order.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "Graphics_Fixture.h"
#include "core/Memory_Manager.h"
#include "graphics/device/Graphics_ReadBack.h"
#include "graphics/images/Image_PNG.h"
#include "graphics/images/Image_Write.h"
#include "graphics/device/Surface_Manager.h"
#include "platform/display/fake/Display_FakeSettings.h"

namespace {

// The set of lit pixels as "x,y" strings, for readable failures.
std::set<std::string> Lit(const std::vector<uint32_t>& screen, int width) {
  std::set<std::string> out;
  for (size_t i = 0; i < screen.size(); ++i)
    if (screen[i] != 0) out.insert(std::to_string(i % width) + "," + std::to_string(i / width));
  return out;
}

std::set<std::string> Box(int x1, int y1, int x2, int y2, bool outline) {
  std::set<std::string> out;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x)
      if (!outline || x == x1 || x == x2 || y == y1 || y == y2) out.insert(std::to_string(x) + "," + std::to_string(y));
  return out;
}

}  // namespace

TEST_F(GLDeviceTest, AdditiveDiscsAtOneThirdAlphaAddUpExactly) {
  Draw_SetColour(0xFFFFFF);
  Draw_SetAlpha(1.0f / 3.0f);
  RenderState_SetBlendFactors(5, 2);
  Draw_Circle(20, 20, 10, false);
  EXPECT_EQ(Graphics_GetPixel(20, 20), 0x555555u);
  Draw_Circle(24, 20, 10, false);
  EXPECT_EQ(Graphics_GetPixel(22, 20), 0xAAAAAAu);
  EXPECT_EQ(Graphics_GetPixel(12, 20), 0x555555u);
  EXPECT_EQ(Graphics_GetPixel(50, 40), 0u);
}

TEST_F(GLDeviceTest, ClearThenReadGivesTheColour) {
  Draw_Clear(255 | 0xFF000000u);
  EXPECT_EQ(Graphics_GetPixel(0, 0), 255u);
  EXPECT_EQ(Graphics_GetPixel(kWidth - 1, kHeight - 1), 255u);
}

TEST_F(GLDeviceTest, RectanglesLinesAndPointsCoverTheReferencePixels) {
  Draw_SetColour(0xFFFFFF);
  struct Case {
    const char* name;
    void (*draw)();
    std::set<std::string> expected;
  };
  std::set<std::string> line;
  for (int x = 11; x <= 20; ++x) line.insert(std::to_string(x) + ",10");
  std::set<std::string> vertical;
  for (int y = 11; y <= 20; ++y) vertical.insert("10," + std::to_string(y));
  const Case cases[] = {
      {"filled rectangle", [] { Draw_Rectangle(10, 10, 20, 20, false); }, Box(10, 10, 20, 20, false)},
      {"outlined rectangle", [] { Draw_Rectangle(10, 10, 20, 20, true); }, Box(10, 10, 20, 20, true)},
      {"swapped corners", [] { Draw_Rectangle(20, 20, 10, 10, false); }, Box(10, 10, 20, 20, false)},
      {"point", [] { Draw_Point(5, 7); }, {"5,7"}},
      {"corner point", [] { Draw_PointColour(0, 0, 0xFFFFFF); }, {"0,0"}},
      {"horizontal line", [] { Draw_Line(10, 10, 20, 10); }, line},
      {"vertical line", [] { Draw_Line(10, 10, 10, 20); }, vertical},
  };
  for (const Case& c : cases) {
    Draw_Clear(0xFF000000u);
    c.draw();
    EXPECT_EQ(Lit(Screen(), kWidth), c.expected) << c.name;
  }
}

TEST_F(GLDeviceTest, FlatShadingTakesTheFirstVertexColour) {
  RenderState_SetShading(false);
  Draw_TriangleColours(0, 0, 40, 0, 0, 40, 0x0000FF, 0x00FF00, 0xFF0000, false);
  EXPECT_EQ(Graphics_GetPixel(10, 10), 0x0000FFu);
  EXPECT_EQ(Graphics_GetPixel(2, 30), 0x0000FFu);
}

TEST_F(GLDeviceTest, UploadedTextureDrawsTopRowFirst) {
  // 2 x 2 pixels, bytes B, G, R, A: red, green / blue, white.
  uint32_t pixels[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
  int slot = Texture_CreateFromImage(2, 2, pixels, sizeof(pixels));
  ASSERT_GE(slot, 0);
  RenderState_SetInterpolation(false);
  Texture_DrawExt(slot, 0, 0, 0, 0, 8, 8, 0, 0xFFFFFF, 1.0);
  EXPECT_EQ(Graphics_GetPixel(3, 3), 0x0000FFu);
  EXPECT_EQ(Graphics_GetPixel(12, 3), 0x00FF00u);
  EXPECT_EQ(Graphics_GetPixel(3, 12), 0xFF0000u);
  EXPECT_EQ(Graphics_GetPixel(12, 12), 0xFFFFFFu);
  EXPECT_EQ(Graphics_GetPixel(16, 3), 0u);
}

TEST_F(GLDeviceTest, SurfaceDrawnIntoThenOntoTheScreen) {
  int surface = Surface_Create(16, 16);
  ASSERT_GE(surface, 0);
  ASSERT_TRUE(Surface_SetTarget(surface));
  Draw_Clear(0x00FF00 | 0xFF000000u);
  Draw_SetColour(0x0000FF);
  Draw_Rectangle(0, 0, 3, 3, false);
  ASSERT_TRUE(Surface_ResetTarget());
  Surface_Draw(surface, 8, 8);
  EXPECT_EQ(Graphics_GetPixel(8, 8), 0x0000FFu);
  EXPECT_EQ(Graphics_GetPixel(11, 11), 0x0000FFu);
  EXPECT_EQ(Graphics_GetPixel(12, 12), 0x00FF00u);
  EXPECT_EQ(Graphics_GetPixel(23, 23), 0x00FF00u);
  EXPECT_EQ(Graphics_GetPixel(24, 24), 0u);
  EXPECT_EQ(Graphics_GetPixel(7, 7), 0u);
}

TEST_F(GLDeviceTest, ScreenshotPngIsEightBitRgbaWithRedFirst) {
  Draw_Clear(0x0000FF | 0xFF000000u);
  uint8_t* pixels = Graphics_ReadScreenRect(kWidth, kHeight, 0, 0, kWidth, kHeight);
  ASSERT_NE(pixels, nullptr);
  Pixels_SwapRedBlue(pixels, kWidth, kHeight);
  std::string path = ::testing::TempDir() + "screen_test.png";
  ASSERT_TRUE(Image_WritePNG(path.c_str(), pixels, kWidth, kHeight));
  MemoryManager::Free(pixels);
  std::ifstream file(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 33u);
  EXPECT_EQ(std::memcmp(&bytes[12], "IHDR", 4), 0);
  EXPECT_EQ(bytes[24], 8);  // bit depth
  EXPECT_EQ(bytes[25], 6);  // colour type RGBA
  int w = 0, h = 0;
  const uint8_t* decoded = Image_DecodePNG(bytes.data(), bytes.size(), &w, &h, false);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(w, kWidth);
  // Decoded as B, G, R, A: the file held FF 00 00 FF.
  EXPECT_EQ(decoded[0], 0x00);
  EXPECT_EQ(decoded[1], 0x00);
  EXPECT_EQ(decoded[2], 0xFF);
  EXPECT_EQ(decoded[3], 0xFF);
  Image_ReleasePNG();
  std::remove(path.c_str());
}

TEST_F(GLDeviceTest, AlphaTestDropsPixelsAtOrBelowTheReference) {
  Draw_SetColour(0xFFFFFF);
  RenderState_SetBlendFactors(2, 1);  // write the source as it is
  RenderState_SetAlphaTest(true);
  RenderState_SetAlphaTestRef(100);
  Draw_SetAlpha(0.3f);  // 76: dropped
  Draw_Rectangle(0, 0, 9, 9, false);
  Draw_SetAlpha(0.5f);  // 127: kept
  Draw_Rectangle(20, 0, 29, 9, false);
  EXPECT_EQ(Graphics_GetPixel(5, 5), 0u);
  EXPECT_EQ(Graphics_GetPixel(25, 5), 0xFFFFFFu);
}

TEST_F(GLDeviceTest, CullingDropsCounterClockwiseTrianglesOnScreen) {
  RenderState_SetCulling(true);
  Draw_SetColour(0xFFFFFF);
  Draw_Triangle(0, 0, 20, 0, 0, 20, false);    // clockwise with y down: kept
  Draw_Triangle(30, 0, 30, 20, 50, 0, false);  // counter-clockwise: culled
  EXPECT_EQ(Graphics_GetPixel(4, 4), 0xFFFFFFu);
  EXPECT_EQ(Graphics_GetPixel(34, 4), 0u);
}

TEST_F(GLDeviceTest, TextureBlendingOffTakesTheTextureAlone) {
  uint32_t pixels[1] = {0xFF00FF00u};
  int slot = Texture_CreateFromImage(1, 1, pixels, sizeof(pixels));
  ASSERT_GE(slot, 0);
  Texture_DrawExt(slot, 0, 0, 0, 0, 8, 8, 0, 0x0000FF, 1.0);
  RenderState_SetTextureBlending(false);
  Texture_DrawExt(slot, 0, 0, 10, 0, 8, 8, 0, 0x0000FF, 1.0);
  RenderState_SetTextureBlending(true);
  EXPECT_EQ(Graphics_GetPixel(3, 3), 0u);  // green texture x red colour
  EXPECT_EQ(Graphics_GetPixel(13, 3), 0x00FF00u);
}

// Untextured shapes are drawn through the textured program with one white texel bound: their
// pixels must not depend on how stage 0 would sample a texture, nor on the texture drawn before.
TEST_F(GLDeviceTest, UntexturedShapesIgnoreHowStageZeroSamples) {
  uint32_t green[1] = {0xFF00FF00u};
  int slot = Texture_CreateFromImage(1, 1, green, sizeof(green));
  ASSERT_GE(slot, 0);
  auto scene = [] {
    Draw_Clear(0xFF000000u);
    Draw_SetColour(0x3366CC);
    Draw_SetAlpha(0.5f);
    Draw_Rectangle(2, 2, 30, 20, false);
    Draw_SetAlpha(1.0f);
    Draw_TriangleColours(10, 10, 60, 12, 20, 46, 0x0000FF, 0x00FF00, 0xFF0000, false);
    Draw_Line(0, 40, 63, 44);
    Graphics_FlushBatch();
  };
  scene();
  const std::vector<uint32_t> reference = Screen();
  const std::set<uint32_t> colours(reference.begin(), reference.end());
  EXPECT_TRUE(colours.count(0x3366CCu));  // the opaque line keeps its colour exactly
  EXPECT_GT(colours.size(), 10u);         // and the triangle's colours blend
  struct Case {
    const char* name;
    uint32_t type, value;
  };
  const Case cases[] = {
      {"linear filtering", GpuSamp::MinFilter, GpuSamp::FilterLinear},
      {"linear magnification", GpuSamp::MagFilter, GpuSamp::FilterLinear},
      {"border addressing across", GpuSamp::AddressU, 4},
      {"border addressing down", GpuSamp::AddressV, 4},
      {"clamped addressing", GpuSamp::AddressU, GpuSamp::Clamp},
  };
  for (const Case& c : cases) {
    Texture_DrawExt(slot, 0, 0, 0, 0, 8, 8, 0, 0xFFFFFF, 1.0);
    Graphics_FlushBatch();
    g_pGpuDevice->SetSamplerState(0, c.type, c.value);
    scene();
    EXPECT_EQ(Screen(), reference) << c.name;
  }
}

TEST_F(GLDeviceTest, FogBlendsTowardsItsColourWithDepth) {
  // Under the orthographic view the fog range is compared with device depth: 2D drawing lies
  // half way into the depth range, past a fog that ends before it, so it takes the fog colour.
  Draw_SetColour(0xFFFFFF);
  RenderState_SetFog(true, 0x0000FF, -100, -50);
  Draw_Rectangle(0, 0, 9, 9, false);
  RenderState_SetFog(false, 0, 0, 0);
  Draw_Rectangle(20, 0, 29, 9, false);
  EXPECT_EQ(Graphics_GetPixel(5, 5), 0x0000FFu);
  EXPECT_EQ(Graphics_GetPixel(25, 5), 0xFFFFFFu);
}

// The frame's end puts the screen texture on the back buffer pixel for pixel, alpha included.
TEST_F(GLDeviceTest, TheBackBufferReceivesTheScreenUnchanged) {
  Draw_Clear(0x80123456u);
  Draw_SetColour(0x3366CC);
  Draw_SetAlpha(0.5f);
  Draw_Rectangle(5, 5, 40, 30, false);
  Draw_SetColour(0xFFEE00);
  Draw_SetAlpha(0.25f);
  Draw_Circle(30, 24, 12, false);
  Draw_SetAlpha(1.0f);
  Draw_Point(kWidth - 1, kHeight - 1);
  Graphics_FlushBatch();
  const GpuRect whole{0, 0, kWidth, kHeight};
  std::vector<uint32_t> screen(kWidth * kHeight), back(kWidth * kHeight);
  ASSERT_TRUE(g_pGpuDevice->ReadSurface(g_Display.screenTexture->surface, whole, screen.data(), kWidth * 4));
  Graphics_EndFrame(true);
  ASSERT_TRUE(g_pGpuDevice->ReadSurface(g_pGpuDevice->GetBackBuffer(), whole, back.data(), kWidth * 4));
  EXPECT_EQ(back, screen);
  EXPECT_GT(std::set<uint32_t>(screen.begin(), screen.end()).size(), 3u);
  Graphics_BeginFrame();
}

// A user fan is drawn as a list of its triangles: the pixels must be those of the fan itself,
// colours blended across it or taken flat from each triangle's provoking vertex.
TEST_F(GLDeviceTest, UserFansDrawTheSamePixelsAsTheFanItself) {
  const float rim[6][2] = {{4, 2}, {40, 6}, {52, 30}, {30, 50}, {6, 44}, {2, 20}};
  const uint32_t colours[6] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF};
  auto drawFan = [&](bool asUser) {
    Draw_Clear(0xFF000000u);
    if (asUser) {
      Draw_PrimitiveBegin(GpuPrim::TriangleFan, -1);
      Draw_VertexColour(25, 25, 0xFFFFFF, 1.0);
      for (int i = 0; i < 6; ++i) Draw_VertexColour(rim[i][0], rim[i][1], colours[i], 0.75);
      Draw_PrimitiveEnd();
    } else {
      auto* v = static_cast<Vertex24*>(Graphics_AllocVerts(GpuPrim::TriangleFan, nullptr, 24, 7));
      ASSERT_NE(v, nullptr);
      v[0] = Vertex24{25, 25, g_GraphicsDepth, Colour_ToARGB(0xFFFFFF, 255), 0, 0};
      for (int i = 0; i < 6; ++i)
        v[i + 1] = Vertex24{rim[i][0], rim[i][1], g_GraphicsDepth, Colour_ToARGB(colours[i], Colour_AlphaToByte(0.75)), 0, 0};
    }
    Graphics_FlushBatch();
  };
  for (bool smooth : {true, false}) {
    RenderState_SetShading(smooth);
    std::vector<uint32_t> pixels[2];
    for (int asUser = 0; asUser < 2; ++asUser) {
      drawFan(asUser == 1);
      pixels[asUser].resize(kWidth * kHeight);
      ASSERT_TRUE(g_pGpuDevice->ReadSurface(g_Display.screenTexture->surface, GpuRect{0, 0, kWidth, kHeight},
                                            pixels[asUser].data(), kWidth * 4));
    }
    EXPECT_TRUE(pixels[0] == pixels[1]) << (smooth ? "smooth" : "flat");
    EXPECT_GT(std::set<uint32_t>(pixels[0].begin(), pixels[0].end()).size(), smooth ? 50u : 5u);  // flat: the background and five triangles
  }
  RenderState_SetShading(true);
}

namespace {

// On a display smaller than the game the window is clamped to the display while the screen
// texture keeps the game's size: the room covers the whole texture, reads back there at the game's
// coordinates, and is shrunk once, onto the window's back buffer.
TEST(GLSmallDisplay, TheRoomCoversTheSurfaceAndIsShrunkOnceOntoTheWindow) {
  constexpr int kGameWidth = 64, kGameHeight = 48, kDisplayWidth = 40, kDisplayHeight = 30;
  FakeDisplaySettings display;
  display.current = {kDisplayWidth, kDisplayHeight, 32, 60};
  display.modes = {display.current};
  DisplaySettings::Install(&display);
  ResetGraphicsSettings();
  g_WindowSettings.surfaceWidth = kGameWidth;
  g_WindowSettings.surfaceHeight = kGameHeight;
  IPlatformWindow* window = Window_Create("test", kDisplayWidth, kDisplayHeight);
  if (!window || !GR_D3D_Init(window, kGameWidth, kGameHeight, 0)) {
    delete window;
    DisplaySettings::Install(nullptr);
    GTEST_SKIP() << "no OpenGL window";
  }
  ASSERT_TRUE(Graphics_BeginFrame());
  // The room's size asked for as the screen size, then the room drawn into it: black with its
  // bottom-right quarter blue.
  Graphics_SetScreenSize(kGameWidth, kGameHeight);
  int screenWidth = 0, screenHeight = 0;
  Graphics_GetScreenSize(&screenWidth, &screenHeight);
  EXPECT_EQ(screenWidth, kGameWidth);
  EXPECT_EQ(screenHeight, kGameHeight);
  Graphics_SetViewport(0, 0, screenWidth, screenHeight);
  Graphics_SetViewTransform(0, 0, kGameWidth, kGameHeight, 0);
  Draw_Clear(0xFF000000u);
  Draw_SetColour(0xFF0000);
  Draw_Rectangle(kGameWidth / 2, kGameHeight / 2, kGameWidth, kGameHeight, false);
  EXPECT_EQ(Graphics_GetPixel(kGameWidth - 4, kGameHeight - 4), 0xFF0000u);
  EXPECT_EQ(Graphics_GetPixel(kGameWidth / 2 - 2, kGameHeight / 2 - 2), 0u);
  Graphics_EndFrame(true);
  std::vector<uint32_t> back(kDisplayWidth * kDisplayHeight);
  ASSERT_TRUE(g_pGpuDevice->ReadSurface(g_pGpuDevice->GetBackBuffer(), GpuRect{0, 0, kDisplayWidth, kDisplayHeight},
                                        back.data(), kDisplayWidth * 4));
  auto at = [&](int x, int y) { return back[y * kDisplayWidth + x] & 0xFFFFFFu; };
  EXPECT_EQ(at(kDisplayWidth - 2, kDisplayHeight - 2), 0x0000FFu);  // 0xAARRGGBB
  EXPECT_EQ(at(kDisplayWidth / 2 + 1, kDisplayHeight / 2 + 1), 0x0000FFu);
  EXPECT_EQ(at(kDisplayWidth / 2 - 2, kDisplayHeight / 2 - 2), 0u);
  Graphics_ShutdownDevice();
  delete window;
  DisplaySettings::Install(nullptr);
}


// Full screen on displays at several scales of the game's screen (odd sizes among them), and
// letterboxed: the quad covers the back buffer, or the letterbox's image, exactly, each pixel
// showing the texel under its centre, the bars the window colour.
TEST(GLScreenQuad, CoversTheBackBufferExactlyAtEveryScale) {
  constexpr int kGameWidth = 20, kGameHeight = 15;
  constexpr uint32_t kWindowColour = 0x00FF00;  // read back as 0xRRGGBB
  auto texel = [](int x, int y) { return 0x800000u | static_cast<uint32_t>(y * 16) << 8 | static_cast<uint32_t>(x * 12); };
  struct Case {
    int width, height;
    double scale;  // 8/5: no pixel centre falls on a texel's edge, where either texel would be right
    bool keepAspect;
  } cases[] = {{20, 15, 1.0, false}, {40, 30, 2.0, false}, {60, 45, 3.0, false},
               {32, 24, 1.6, false}, {50, 30, 2.0, true},  {40, 36, 2.0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (c.keepAspect ? " letterboxed" : ""));
    const int imageLeft = (c.width - static_cast<int>(kGameWidth * c.scale)) / 2;
    const int imageTop = (c.height - static_cast<int>(kGameHeight * c.scale)) / 2;
    FakeDisplaySettings display;
    display.current = {c.width, c.height, 32, 60};
    display.modes = {display.current};
    DisplaySettings::Install(&display);
    IPlatformWindow* window = nullptr;
    if (const char* why = OpenGLDeviceWindow<kGameWidth, kGameHeight>(&window)) {
      delete window;
      DisplaySettings::Install(nullptr);
      GTEST_SKIP() << why;
    }
    g_WindowSettings.windowColour = 0xFF000000u | kWindowColour;
    g_Display.keepAspect = c.keepAspect;
    g_WindowSettings.fullscreen = true;
    ASSERT_TRUE(Graphics::ResetDevice());
    ASSERT_EQ(g_Display.outputWidth, c.width);
    ASSERT_EQ(g_Display.outputHeight, c.height);
    ASSERT_TRUE(Graphics_BeginFrame());
    Graphics_SetViewport(0, 0, kGameWidth, kGameHeight);  // as a room's drawing sets them
    Graphics_SetViewTransform(0, 0, kGameWidth, kGameHeight, 0);
    for (int y = 0; y < kGameHeight; ++y)
      for (int x = 0; x < kGameWidth; ++x) {
        Draw_SetColour(texel(x, y));
        Draw_Point(x, y);
      }
    Graphics_EndFrame(true);
    std::vector<uint32_t> back(static_cast<size_t>(c.width) * c.height);
    ASSERT_TRUE(g_pGpuDevice->ReadSurface(g_pGpuDevice->GetBackBuffer(), GpuRect{0, 0, c.width, c.height}, back.data(),
                                          c.width * 4));
    int wrong = 0;
    std::string first;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        const int u = static_cast<int>((x - imageLeft + 0.5) / c.scale), v = static_cast<int>((y - imageTop + 0.5) / c.scale);
        const bool inImage = x >= imageLeft && y >= imageTop && u < kGameWidth && v < kGameHeight;
        const uint32_t bgr = inImage ? texel(u, v) : 0;
        const uint32_t want = inImage ? (bgr & 0xFFu) << 16 | (bgr & 0xFF00u) | bgr >> 16 : kWindowColour;
        const uint32_t got = back[y * c.width + x] & 0xFFFFFFu;
        if (got == want) continue;
        if (wrong++ == 0) {
          char text[96];
          std::snprintf(text, sizeof(text), "pixel %d,%d is %06X, not %06X", x, y, got, want);
          first = text;
        }
      }
    EXPECT_EQ(wrong, 0) << first;
    Graphics_ShutdownDevice();
    delete window;
    DisplaySettings::Install(nullptr);
  }
}

}  // namespace
