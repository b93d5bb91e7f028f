// Display: mode choice, the letterbox of keep-aspect, scene begin and end.
#include "Graphics_Fixture.h"
#include "platform/display/fake/Display_FakeSettings.h"

namespace {

DisplayModeEntry Mode(int width, int height, int bits = 32, int refresh = 60) {
  return DisplayModeEntry{static_cast<uint16_t>(width), static_cast<uint16_t>(height), static_cast<uint8_t>(bits),
                          static_cast<uint8_t>(refresh), 0, 0};
}

}  // namespace

TEST(Display, ModeChoiceFitsFirstThenTakesTheClosestArea) {
  std::vector<DisplayModeEntry> modes = {Mode(640, 480), Mode(1024, 768), Mode(800, 600)};
  const DisplayModeEntry* chosen = Display_SelectMode(modes, 800, 600);
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(chosen->width, 800);
  chosen = Display_SelectMode(modes, 700, 500);
  EXPECT_EQ(chosen->width, 800);
  // Nothing fits 1200 x 400: 800 x 600 has the area closest to 480,000, 1024 x 768 to 786,000.
  EXPECT_EQ(Display_SelectMode(modes, 1200, 400)->width, 800);
  EXPECT_EQ(Display_SelectMode(modes, 1600, 480)->width, 1024);
  // On an equal area a later 32-bit mode wins over a 16-bit one.
  std::vector<DisplayModeEntry> tied = {Mode(640, 480, 16, 60), Mode(480, 640, 32, 60)};
  EXPECT_EQ(Display_SelectMode(tied, 4000, 4000), &tied[1]);
  EXPECT_EQ(Display_SelectMode({}, 640, 480), nullptr);
}

TEST(Display, KeepAspectLetterboxesTheImage) {
  DisplayState saved = g_Display;
  DisplayWindowSettings savedWindow = g_WindowSettings;
  g_Display.keepAspect = true;
  g_Display.outputWidth = 1280;
  g_Display.outputHeight = 720;
  g_WindowSettings.surfaceWidth = 640;
  g_WindowSettings.surfaceHeight = 480;
  int x = -1, y = -1;
  Display_LetterboxOffset(&x, &y);
  EXPECT_EQ(x, 160);
  EXPECT_EQ(y, 0);
  g_Display.outputWidth = 640;
  g_Display.outputHeight = 960;
  Display_LetterboxOffset(&x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 240);
  g_Display.keepAspect = false;
  Display_LetterboxOffset(&x, &y);
  EXPECT_EQ(x + y, 0);
  g_Display = saved;
  g_WindowSettings = savedWindow;
}

// The screen texture reaches the back buffer by a copy when it fills it pixel for pixel and
// nothing would change a pixel; otherwise it is drawn as a quad.
TEST_F(NullDeviceTest, AFrameDrawsIntoTheScreenTextureAndCopiesItToTheBackBuffer) {
  struct Case {
    const char* name;
    void (*change)();
    bool copied;
  } cases[] = {
      {"pixel for pixel", [] {}, true},
      {"alpha test on", [] { RenderState_SetAlphaTest(true); }, false},
      {"fog on", [] { RenderState_SetFog(true, 0xFF, 0, 100); }, false},
      {"colour write masked", [] { RenderState_SetColourWrite(true, true, true, false); }, false},
      {"window twice the size", [] { g_Display.outputWidth *= 2; }, false},
  };
  for (const Case& c : cases) {
    int savedWidth = g_Display.outputWidth;
    RenderSettings savedSettings = g_RenderSettings;
    c.change();
    device->ClearLog();
    EXPECT_EQ(device->GetRenderTarget(0), g_Display.screenTexture->surface) << c.name;
    Draw_Point(1, 1);
    Graphics_EndFrame(true);
    EXPECT_EQ(device->GetRenderTarget(0), device->GetBackBuffer()) << c.name;
    auto draws = Draws();
    ASSERT_EQ(draws.size(), c.copied ? 1u : 2u) << c.name;
    if (!c.copied) {
      EXPECT_EQ(draws[1]->a, GpuPrim::TriangleFan) << c.name;  // the screen quad
      EXPECT_EQ(draws[1]->texture0, g_Display.screenTexture->texture) << c.name;
    }
    GpuSurfaceId level0 = device->GetTextureSurface(g_Display.screenTexture->texture, 0);
    bool copiedToBack = false;
    for (const GpuNullCall* call : device->Of(GpuNullCall::StretchRect))
      copiedToBack = copiedToBack || (call->a == level0 && call->b == device->GetBackBuffer());
    EXPECT_EQ(copiedToBack, c.copied) << c.name;
    EXPECT_EQ(device->Count(GpuNullCall::Present), 1u) << c.name;
    EXPECT_EQ(g_Batch.type, -1) << c.name;
    g_Display.outputWidth = savedWidth;
    g_RenderSettings = savedSettings;
    RenderState_ApplyAll();
    Graphics_BeginFrame();
  }
}

TEST_F(NullDeviceTest, ASurfaceLeftTargetedIsDroppedAtTheFrameEnd) {
  int surface = Surface_Create(8, 8);
  ASSERT_TRUE(Surface_SetTarget(surface));
  Graphics_EndFrame(false);
  EXPECT_EQ(device->GetRenderTarget(0), device->GetBackBuffer());
  EXPECT_EQ(Graphics_RenderTargetDepth(), 0);
  Graphics_BeginFrame();
  EXPECT_EQ(device->GetRenderTarget(0), g_Display.screenTexture->surface);
}

// A size asked for that is larger than the display: the drawing surface takes it, and so does the
// screen size the room draws into, or the room would land shrunk in a corner of the surface.
TEST_F(NullDeviceTest, ASizeAskedForBeyondTheDisplayIsTheScreenSizeToo) {
  FakeDisplaySettings display;
  display.current = {400, 300, 32, 60};
  display.modes = {display.current};
  DisplaySettings::Install(&display);
  Graphics_EndFrame(false);
  g_WindowSettings.requestedWidth = 800;
  g_WindowSettings.requestedHeight = 600;
  EXPECT_TRUE(Graphics::ResetDevice());
  int width = 0, height = 0;
  Graphics_GetScreenSize(&width, &height);
  EXPECT_EQ(width, 800);
  EXPECT_EQ(height, 600);
  EXPECT_EQ(g_WindowSettings.surfaceWidth, 800);
  ASSERT_NE(g_Display.screenTexture, nullptr);
  EXPECT_EQ(g_Display.screenTexture->Width(), 800);
  EXPECT_EQ(g_Display.screenTexture->Height(), 600);
  Graphics_BeginFrame();
  DisplaySettings::Install(nullptr);
}
