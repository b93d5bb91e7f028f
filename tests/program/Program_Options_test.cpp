// The game's options reach what acts on them when the real start-up runs: the window colour
// around a letterboxed image, and the user constants.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/compiler/Code_Constant.h"
#include "graphics/device/Graphics_Device.h"
#include "graphics/device/Graphics_Display.h"
#include "platform/gpu/Gpu_Device.h"
#include "program/Program_Start.h"
#include "shell/Window_Main.h"
#include "world/run/Run_Main.h"

namespace {

constexpr uint32_t kWindowColour = 0x203040;  // engine colour, 0xBBGGRR
constexpr uint32_t kInfoFullScreen = 0x01, kInfoKeepAspect = 0x10;

// A square game at full screen with keep-aspect on, so that the image is letterboxed on a wider
// desktop, and options of its own.
gamedata::Writer SquareGameWithOptions() {
  gamedata::Writer writer = E2E_OneRoomGame({});
  gamedata::Header header = E2E_Header();
  header.windowWidth = header.windowHeight = 120;
  header.infoFlags = kInfoFullScreen | kInfoKeepAspect;
  writer.SetHeader(header);
  gamedata::Options options;
  options.words[8] = kWindowColour;
  options.constants = {{"speed_max", "5"}};
  writer.SetOptions(options);
  return writer;
}

// The engine colour (0xBBGGRR) of a back-buffer pixel.
uint32_t BackBufferPixel(int x, int y) {
  uint8_t bgra[4] = {};
  if (!g_pGpuDevice->ReadSurface(g_pGpuDevice->GetBackBuffer(), GpuRect{x, y, x + 1, y + 1}, bgra, 4)) return ~0u;
  return static_cast<uint32_t>(bgra[2]) | static_cast<uint32_t>(bgra[1]) << 8 | static_cast<uint32_t>(bgra[0]) << 16;
}

using ProgramOptions = ProgramStartTest;

TEST_F(ProgramOptions, TheWindowColourAndTheUserConstantsReachTheirOwnersAtStart) {
  gamedata::Writer writer = SquareGameWithOptions();
  ASSERT_NO_FATAL_FAILURE(Start(writer));
  EXPECT_EQ(Window_GetColour(), kWindowColour);
  EXPECT_NE(Code_Constant_LookupNoCase("speed_max"), nullptr);

  Run_Frame();
  int left = 0, top = 0;
  Display_LetterboxOffset(&left, &top);
  ASSERT_GT(left + top, 0) << "the desktop is as square as the game: no bars to look at";
  int width = g_Display.outputWidth, height = g_Display.outputHeight;
  // Bars of the window colour on both sides (or above and below), the black room between them.
  const int midX = width / 2, midY = height / 2;
  if (left > 0) {
    EXPECT_EQ(BackBufferPixel(left / 2, midY), kWindowColour);
    EXPECT_EQ(BackBufferPixel(width - 1 - left / 2, midY), kWindowColour);
  } else {
    EXPECT_EQ(BackBufferPixel(midX, top / 2), kWindowColour);
    EXPECT_EQ(BackBufferPixel(midX, height - 1 - top / 2), kWindowColour);
  }
  EXPECT_EQ(BackBufferPixel(midX, midY), 0u);
}

}  // namespace
