// The game's options reach what acts on them when the real start-up runs: the window colour
// around a letterboxed image, and the user constants.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/compiler/Code_Constant.h"
#include "e2e/E2E_Game.h"
#include "graphics/device/Graphics_Device.h"
#include "graphics/device/Graphics_Display.h"
#include "platform/gpu/Gpu_Device.h"
#include "program/Program_Main.h"
#include "settings/Settings_CommandLine.h"
#include "shell/Window_Main.h"
#include "world/run/Run_Main.h"

namespace {

constexpr uint32_t kWindowColour = 0x203040;  // engine colour, 0xBBGGRR
constexpr uint32_t kInfoFullScreen = 0x01, kInfoKeepAspect = 0x10;

class ProgramOptions : public E2EFolderTest {
 protected:
  // A square game at full screen with keep-aspect on, so that the image is letterboxed on a wider
  // desktop, and options of its own.
  void Start() {
    gamedata::Writer writer = E2E_OneRoomGame({});
    gamedata::Header header;
    header.gameName = header.displayName = "E2E";
    header.windowWidth = header.windowHeight = 120;
    header.infoFlags = kInfoFullScreen | kInfoKeepAspect;
    header.roomOrder = {0};
    writer.SetHeader(header);
    gamedata::Options options;
    options.words[8] = kWindowColour;
    options.constants = {{"speed_max", "5"}};
    writer.SetOptions(options);
    std::string game = WriteGame(writer);
    // A game path kept from a start-up earlier in this process would win over "-game".
    g_GameDataPath.clear();
    std::vector<std::string> args = {"runner", "-game", game};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    bool started = false;
    ASSERT_TRUE(Main_Open(static_cast<int>(argv.size()), argv.data(), &started));
    m_open = true;
    ASSERT_TRUE(started);
  }
  void TearDown() override {
    if (m_open) Main_Close();
    E2EFolderTest::TearDown();
  }
  bool m_open = false;
};

// The engine colour (0xBBGGRR) of a back-buffer pixel.
uint32_t BackBufferPixel(int x, int y) {
  uint8_t bgra[4] = {};
  if (!g_pGpuDevice->ReadSurface(g_pGpuDevice->GetBackBuffer(), GpuRect{x, y, x + 1, y + 1}, bgra, 4)) return ~0u;
  return static_cast<uint32_t>(bgra[2]) | static_cast<uint32_t>(bgra[1]) << 8 | static_cast<uint32_t>(bgra[0]) << 16;
}

TEST_F(ProgramOptions, TheWindowColourAndTheUserConstantsReachTheirOwnersAtStart) {
  ASSERT_NO_FATAL_FAILURE(Start());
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
