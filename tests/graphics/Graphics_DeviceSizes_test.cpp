// Sizes that reach the OpenGL device: the back buffer of every reset (window sizes, full screen),
// surfaces with their depth, viewports and reads of a surface into a bitmap, each drawn into and
// read back at sizes the device makes.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "Graphics_Fixture.h"
#include "core/Memory_Manager.h"
#include "graphics/device/Graphics_ReadBack.h"
#include "graphics/images/Bitmap_DIB.h"
#include "platform/display/fake/Display_FakeSettings.h"

namespace {

// The OpenGL device on a 64x48 game in a window of the offscreen driver, on a 640x480 display.
class GLDeviceSizes : public GLDeviceTest {
 protected:
  void SetUp() override {
    display.current = {640, 480, 32, 60};
    display.modes = {display.current};
    DisplaySettings::Install(&display);
    GLDeviceTest::SetUp();
  }
  void TearDown() override {
    GLDeviceTest::TearDown();
    DisplaySettings::Install(nullptr);
  }

  // Ends the frame, resets the device for the window settings as they are and begins a frame.
  bool ResetBetweenFrames() {
    Graphics_EndFrame(false);
    const bool reset = Graphics::ResetDevice();
    Graphics_BeginFrame();
    return reset;
  }

  static std::string SizeOf(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }
  std::string BackBufferSize() {
    int width = 0, height = 0;
    g_pGpuDevice->GetSurfaceSize(g_pGpuDevice->GetBackBuffer(), &width, &height);
    return SizeOf(width, height);
  }
  std::string ScreenTextureSize() {
    DeviceTexture* screen = g_Display.screenTexture;
    return screen ? SizeOf(screen->Width(), screen->Height()) : "none";
  }

  // One reset for the window settings of a row, and what it made; a frame after it draws.
  struct ResetCase {
    const char* name;
    bool fullscreen;
    int requestedWidth, requestedHeight;  // 0: as it is; -1: none
    bool reset;
    const char* backBuffer;
    const char* screen;
    const char* client;  // windowed only
  };
  void CheckReset(const ResetCase& c) {
    SCOPED_TRACE(c.name);
    g_WindowSettings.fullscreen = c.fullscreen;
    if (c.requestedWidth) {
      g_WindowSettings.requestedWidth = c.requestedWidth;
      g_WindowSettings.requestedHeight = c.requestedHeight;
    }
    EXPECT_EQ(ResetBetweenFrames(), c.reset);
    EXPECT_EQ(BackBufferSize(), c.backBuffer);
    EXPECT_EQ(ScreenTextureSize(), c.screen);
    if (c.client) {
      int width = 0, height = 0;
      window->GetClientSize(&width, &height);
      EXPECT_EQ(SizeOf(width, height), c.client);
    }
    DeviceTexture* screen = g_Display.screenTexture;
    ASSERT_NE(screen, nullptr);
    Draw_Clear(0xFF0000FFu);
    EXPECT_EQ(Graphics_GetPixel(screen->Width() - 1, screen->Height() - 1), 0x0000FFu);
  }

  FakeDisplaySettings display;
};

// Every way a reset sizes the back buffer and the screen: the window's client area follows a
// windowed size, full screen takes the display's, and each frame after it draws to its far corner.
TEST_F(GLDeviceSizes, EachResetSizesTheBackBufferAndTheScreenItDraws) {
  const ResetCase cases[] = {
      {"the same size again", false, -1, -1, true, "64x48", "64x48", "64x48"},
      {"a smaller window", false, 32, 24, true, "32x24", "32x24", "32x24"},
      {"a larger window", false, 320, 240, true, "320x240", "320x240", "320x240"},
      {"full screen", true, -1, -1, true, "640x480", "320x240", nullptr},
      {"full screen with a size asked for", true, 100, 80, true, "640x480", "100x80", nullptr},
      {"back to a window", false, -1, -1, true, "100x80", "100x80", "100x80"},
      {"an odd size", false, 33, 17, true, "33x17", "33x17", "33x17"},
  };
  for (const ResetCase& c : cases) CheckReset(c);
}

// A window size the device cannot make fails every reset while it stays asked for, full screen's
// too (whose screen would take it), the screen and window staying as they were; another size
// asked for is made.
TEST_F(GLDeviceSizes, ASizeBeyondTheDeviceFailsEachResetUntilAnotherIsAskedFor) {
  const ResetCase cases[] = {
      {"the window", false, 100000, 480, false, "64x48", "64x48", "64x48"},
      {"full screen", true, 0, 0, false, "64x48", "64x48", nullptr},
      {"back to the window", false, 0, 0, false, "64x48", "64x48", "64x48"},
      {"another window size", false, 320, 240, true, "320x240", "320x240", "320x240"},
  };
  for (const ResetCase& c : cases) CheckReset(c);
}

// Surfaces from one pixel to the longest side a render target takes, filled by a depth-tested
// draw (which makes their depth storage); a reset frees them.
TEST_F(GLDeviceSizes, SurfacesOfEachShapeAreDrawnWithDepthAndReadBack) {
  const int longest = g_pGpuDevice->Caps().maxTextureSize;  // 8192 at most
  struct Case {
    int width, height;
  } cases[] = {{1, 1}, {64, 32}, {300, 200}, {longest, 8}, {8, longest}};
  std::vector<int> made;
  for (const Case& c : cases) {
    SCOPED_TRACE(SizeOf(c.width, c.height));
    const int surface = Surface_Create(c.width, c.height);
    ASSERT_GE(surface, 0);
    made.push_back(surface);
    ASSERT_TRUE(Surface_SetTarget(surface));
    Draw_Clear(0xFF00FF00u);
    Graphics_ClearDepth();
    RenderState_SetHidden(true);  // depth-tested: the surface's depth storage is made
    Draw_SetColour(0x0000FF);
    Draw_Rectangle(-c.width, -c.height, 2 * c.width, 2 * c.height, false);  // whatever the room moves it by
    Graphics_FlushBatch();
    RenderState_SetHidden(false);
    ASSERT_TRUE(Surface_ResetTarget());
    DeviceTexture* texture = Texture_GetDeviceTexture(Surface_GetTexture(surface));
    for (auto [x, y] : {std::pair{0, 0}, std::pair{c.width - 1, c.height - 1}}) {
      uint8_t* pixel = Graphics_ReadTextureRect(texture, x, y, 1, 1);
      ASSERT_NE(pixel, nullptr);
      const uint32_t read = static_cast<uint32_t>(pixel[2]) | pixel[1] << 8 | pixel[0] << 16;
      MemoryManager::Free(pixel);
      EXPECT_EQ(read, 0x0000FFu) << x << "," << y;
    }
  }
  ASSERT_TRUE(ResetBetweenFrames());
  for (int surface : made) EXPECT_FALSE(Surface_IndexValid(surface));
}

// A clear covers the viewport alone; one reaching off the target covers what lies on it.
TEST_F(GLDeviceSizes, AClearCoversTheViewport) {
  struct Case {
    int x, y, width, height;
    const char* inside;  // a pixel cleared, or null
    const char* outside;  // a pixel kept, or null
  } cases[] = {
      {10, 10, 20, 20, "29,29", "30,30"},
      {0, 0, kWidth, kHeight, "63,47", nullptr},
      {-10, -10, 30, 30, "19,19", "20,20"},
      {0, 0, 0, 0, nullptr, "0,0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(SizeOf(c.width, c.height) + " at " + std::to_string(c.x) + "," + std::to_string(c.y));
    Graphics_SetViewport(0, 0, kWidth, kHeight);
    Draw_Clear(0xFF000000u);
    Graphics_SetViewport(c.x, c.y, c.width, c.height);
    Draw_Clear(0xFFFFFFFFu);
    Graphics_SetViewport(0, 0, kWidth, kHeight);
    auto at = [this](const char* point) {
      int x = 0, y = 0;
      std::sscanf(point, "%d,%d", &x, &y);
      return Screen()[static_cast<size_t>(y) * kWidth + x];
    };
    if (c.inside) {
      EXPECT_EQ(at(c.inside), 0xFFFFFFu) << c.inside;
    }
    if (c.outside) {
      EXPECT_EQ(at(c.outside), 0u) << c.outside;
    }
  }
}

// A surface read into a bitmap of the size asked for, zero beyond the surface.
TEST_F(GLDeviceSizes, ASurfaceReadsIntoABitmapOfTheSizeAskedFor) {
  const int surface = Surface_Create(16, 16);
  ASSERT_GE(surface, 0);
  ASSERT_TRUE(Surface_SetTarget(surface));
  Draw_Clear(0xFF0000FFu);
  ASSERT_TRUE(Surface_ResetTarget());
  struct Case {
    int x, y, width, height;
    uint32_t first, last;  // B, G, R, A pixels as words
  } cases[] = {{0, 0, 16, 16, 0xFFFF0000u, 0xFFFF0000u}, {8, 0, 16, 4, 0xFFFF0000u, 0u}, {0, 0, 1, 1, 0xFFFF0000u, 0xFFFF0000u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(SizeOf(c.width, c.height));
    std::unique_ptr<TBitmap> bitmap(Surface_GetBitmap(surface, c.x, c.y, c.width, c.height));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->GetWidth(), c.width);
    EXPECT_EQ(bitmap->GetHeight(), c.height);
    uint8_t* row = nullptr;
    int pitch = 0;
    bitmap->Lock(0, &row, &pitch);
    uint32_t first = 0;
    std::memcpy(&first, row, 4);
    bitmap->Unlock(row);
    bitmap->Lock(c.height - 1, &row, &pitch);
    uint32_t last = 0;
    std::memcpy(&last, row + (c.width - 1) * 4, 4);
    bitmap->Unlock(row);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(last, c.last);
  }
}

}  // namespace

namespace {

// What goes wrong at one size on a fresh 64x48 device: the back buffer's reset (a refused one
// leaves the device drawing at its size), a render target, a depth surface whose storage a
// depth-tested draw makes, a texture, and a viewport (a refused one leaves the one before).
std::string LimitMismatches(int width, int height, bool made, int viewportMade) {
  IGpuDevice* d = g_pGpuDevice;
  std::string wrong;
  auto expect = [&wrong](bool ok, const char* what) {
    if (!ok) wrong += std::string(what) + "; ";
  };
  auto pixel = [d](GpuSurfaceId surface, int x, int y) {
    uint32_t bgra = 0xDEADBEEFu;
    d->ReadSurface(surface, GpuRect{x, y, x + 1, y + 1}, &bgra, 4);
    return bgra;
  };
  auto sizeOf = [d](GpuSurfaceId surface) {
    int w = 0, h = 0;
    d->GetSurfaceSize(surface, &w, &h);
    return std::to_string(w) + "x" + std::to_string(h);
  };
  const std::string asked = std::to_string(width) + "x" + std::to_string(height);

  expect(d->Reset(width, height, false) == made, "reset");
  expect(sizeOf(d->GetBackBuffer()) == (made ? asked : "64x48"), "back buffer size");
  d->Clear(GpuClear::Target, 0xFF0000FFu, 1.0f, 0);
  expect(pixel(d->GetBackBuffer(), 0, 0) == 0xFF0000FFu, "back buffer drawn");
  if (made) expect(d->Reset(64, 48, false), "reset back");

  const GpuSurfaceId target = d->CreateRenderTarget(width, height, GpuFormat::A8R8G8B8, 0);
  const GpuSurfaceId depth = d->CreateDepthStencil(width, height, GpuFormat::D24S8, 0);
  expect((target != 0) == made, "render target");
  expect((depth != 0) == made, "depth surface");
  if (target && depth) {
    d->SetRenderTarget(0, target);
    d->SetDepthStencil(depth);
    d->Clear(GpuClear::Target | GpuClear::ZBuffer, 0xFF000000u, 1.0f, 0);
    d->SetRenderState(GpuRS::ZEnable, 1);
    d->SetRenderState(GpuRS::Lighting, 0);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (uint32_t which : {GpuTransform::World, GpuTransform::View, GpuTransform::Projection})
      d->SetTransform(which, identity);
    struct Vertex {
      float x, y, z;
      uint32_t argb;
    } triangle[3] = {{-1, 1, 0.5f, 0xFFFF0000u}, {3, 1, 0.5f, 0xFFFF0000u}, {-1, -3, 0.5f, 0xFFFF0000u}};
    d->SetFVF(GpuFVF::PosColour);
    d->DrawPrimitiveUP(GpuPrim::TriangleList, 1, triangle, sizeof(Vertex));
    expect(pixel(target, 0, 0) == 0xFFFF0000u, "depth-tested draw");
    d->SetRenderTarget(0, d->GetBackBuffer());
    d->SetDepthStencil(0);
  }
  if (target) d->ReleaseSurface(target);
  if (depth) d->ReleaseSurface(depth);

  const GpuTextureId texture = d->CreateTexture(width, height, 1, 0, GpuFormat::A8R8G8B8);
  expect((texture != 0) == made, "texture");
  if (texture) d->ReleaseTexture(texture);

  if (viewportMade >= 0) {
    d->SetViewport(0, 0, 64, 48, 0.0f, 1.0f);
    d->Clear(GpuClear::Target, 0xFF000000u, 1.0f, 0);
    d->SetViewport(10, 10, 20, 20, 0.0f, 1.0f);
    d->SetViewport(0, 0, width, height, 0.0f, 1.0f);
    d->Clear(GpuClear::Target, 0xFFFFFFFFu, 1.0f, 0);
    expect((pixel(d->GetBackBuffer(), 0, 0) == 0xFFFFFFFFu) == (viewportMade == 1), "viewport");
    expect(pixel(d->GetBackBuffer(), 15, 15) == 0xFFFFFFFFu, "viewport before");
  }
  return wrong;
}

// Each size in a process of its own, so that a driver that ends the process fails only its case.
// The longest side is the device's largest texture (8192 at most): the screen and surfaces are
// textures, and the back buffer is the window's screen.
TEST(GLDeviceLimits, SizesBeyondTheDeviceAreRefusedAndLeaveItAsItWas) {
  IPlatformWindow* window = nullptr;
  if (const char* why = OpenGLDeviceWindow<64, 48>(&window)) {
    delete window;
    GTEST_SKIP() << why;
  }
  const int longest = g_pGpuDevice->Caps().maxTextureSize;
  Graphics_ShutdownDevice();
  delete window;
  struct Case {
    long long width, height;  // -1: the longest side, -2: one beyond it
    bool made;
    int viewportMade;  // 1 made, 0 refused, -1 left to the driver
  } cases[] = {
      {2147483647, 480, false, 0}, {480, 2147483647, false, 0}, {33554432, 480, false, 0},
      {100000000, 480, false, 0},  {-1, 480, true, 1},          {480, -1, true, 1},
      {-2, 480, false, -1},        {480, -2, false, -1},
  };
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const Case& c : cases) {
    auto side = [longest](long long v) { return static_cast<int>(v == -1 ? longest : v == -2 ? longest + 1 : v); };
    const int width = side(c.width), height = side(c.height);
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    EXPECT_EXIT(
        {
          IPlatformWindow* child = nullptr;
          if (OpenGLDeviceWindow<64, 48>(&child)) std::_Exit(2);
          const std::string wrong = LimitMismatches(width, height, c.made, c.viewportMade);
          std::fprintf(stderr, "%s", wrong.c_str());
          std::_Exit(wrong.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
  }
  GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
