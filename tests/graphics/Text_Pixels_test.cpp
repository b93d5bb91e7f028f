// Text on real pixels (OpenGL in an offscreen window) with the default font: each glyph lands on
// its cell, lines break at "#", and alignment moves them.
#include "Graphics_Fixture.h"
#include "graphics/debug/Debug_Overlay.h"
#include "graphics/text/Font_Main.h"
#include "graphics/text/Text_Layout.h"

namespace {

class TextPixelsTest : public GLDeviceTest {
 protected:
  void SetUp() override {
    GLDeviceTest::SetUp();
    if (IsSkipped()) return;
    DebugOverlay_MakeFontTexture();
    Font_FreeDefault();
    g_TextState = TextState();
    RenderState_SetInterpolation(false);
    Draw_SetColour(0xFFFFFF);
  }
  void TearDown() override {
    Font_FreeDefault();
    g_TextState = TextState();
    GLDeviceTest::TearDown();
  }

  uint32_t At(int x, int y) { return Graphics_GetPixel(x, y); }
};

// Code 127 is a 5 x 7 box whose pattern starts 1 right and 2 down in its 7 x 12 glyph.
TEST_F(TextPixelsTest, GlyphsLinesAndAlignmentOnPixels) {
  struct Case {
    const char* what;
    int halign, valign;
    float x, y;
    int boxLeft, boxTop;  // of the first box
  };
  const Case cases[] = {
      {"left, top", 0, 0, 4, 4, 5, 6},
      {"right: the 7-wide line ends at x", 2, 0, 20, 4, 14, 6},
      {"bottom: two lines of 12 end at y", 0, 2, 4, 30, 5, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Draw_Clear(0xFF000000u);
    Text_SetHAlign(c.halign);
    Text_SetVAlign(c.valign);
    Text_Draw(c.x, c.y, "\x7f#\x7f", -1, -1);
    Graphics_FlushBatch();
    EXPECT_EQ(At(c.boxLeft, c.boxTop), 0xFFFFFFu);
    EXPECT_EQ(At(c.boxLeft + 4, c.boxTop + 6), 0xFFFFFFu);
    EXPECT_EQ(At(c.boxLeft + 2, c.boxTop + 3), 0u);  // inside the box
    EXPECT_EQ(At(c.boxLeft - 1, c.boxTop), 0u);
    EXPECT_EQ(At(c.boxLeft + 5, c.boxTop), 0u);
    EXPECT_EQ(At(c.boxLeft, c.boxTop + 12), 0xFFFFFFu);  // the second line
  }
}

TEST_F(TextPixelsTest, ColourFormsBlendAcrossTheLine) {
  Draw_Clear(0xFF000000u);
  Text_DrawColour(4, 4, "\x7f\x7f", -1, -1, 0x0000FF, 0xFF0000, 0xFF0000, 0x0000FF, 1.0);
  Graphics_FlushBatch();
  uint32_t left = At(5, 6), right = At(16, 6);
  EXPECT_GT(left & 0xFF, 0xC0u);  // mostly red at the start
  EXPECT_GT(right >> 16 & 0xFF, 0xC0u);  // mostly blue at the end
}

}  // namespace
