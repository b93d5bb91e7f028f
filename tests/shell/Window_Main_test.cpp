#include "graphics/device/Graphics_Display.h"
#include "shell/Window_Main.h"

#include <gtest/gtest.h>

#include <thread>

#include "input/IO_Input.h"
#include "world/gamedata/Game_Options.h"

namespace {

class MainWindow : public testing::Test {
 protected:
  void SetUp() override {
    IO_Clear();
    IO_StartStep();
    Window_ClearViewMappings();
    Window_SetPortScale(1, 1);
    g_WindowSettings.clientWidth = g_WindowSettings.surfaceWidth = 640;
    g_WindowSettings.clientHeight = g_WindowSettings.surfaceHeight = 480;
    g_WindowSettings.fullscreen = false;
    g_Run.deviceResetRequested = false;
    g_GameOptions.altEnterSwitches = true;
    g_Running = 1;
  }
  static WindowEvent Key(WindowEvent::Kind kind, int vk, bool extended = false, bool repeat = false) {
    WindowEvent e{kind};
    e.vk = vk;
    e.extended = extended;
    e.repeat = repeat;
    return e;
  }
};

TEST_F(MainWindow, ModifierKeysReportBothCodes) {
  Window_HandleEvent(Key(WindowEvent::KeyDown, 16, true));
  IO_StartStep();
  EXPECT_EQ(IO_KeyDown(16), 1);
  EXPECT_EQ(IO_KeyDown(161), 1);
  EXPECT_EQ(IO_KeyDown(160), 0);
  Window_HandleEvent(Key(WindowEvent::KeyUp, 16, true));
  IO_StartStep();
  EXPECT_EQ(IO_KeyDown(16), 0);
  EXPECT_EQ(IO_KeyDown(161), 0);
  EXPECT_EQ(IO_KeyReleased(161), 1);

  Window_HandleEvent(Key(WindowEvent::KeyDown, 17));
  Window_HandleEvent(Key(WindowEvent::KeyDown, 18, true));
  IO_StartStep();
  EXPECT_EQ(IO_KeyDown(162), 1);
  EXPECT_EQ(IO_KeyDown(165), 1);
}

TEST_F(MainWindow, AltEnterFollowsTheGameOption) {
  Window_HandleEvent(Key(WindowEvent::KeyDown, 18));
  IO_StartStep();
  g_GameOptions.altEnterSwitches = false;
  Window_HandleEvent(Key(WindowEvent::KeyDown, 13));
  EXPECT_FALSE(Window_GetFullscreen());
  Window_HandleEvent(Key(WindowEvent::KeyUp, 13));
  g_GameOptions.altEnterSwitches = true;
  Window_HandleEvent(Key(WindowEvent::KeyDown, 13));
  EXPECT_TRUE(Window_GetFullscreen());
  EXPECT_TRUE(g_Run.deviceResetRequested);
}

TEST_F(MainWindow, CloseStopsTheLoopAndCursorConstantsAreKept) {
  Window_HandleEvent(WindowEvent{WindowEvent::Close});
  EXPECT_EQ(g_Running, 0);
  Window_SetCursor(5);
  EXPECT_EQ(Window_GetCursor(), 5);
  Window_SetCursor(-20);
  EXPECT_EQ(Window_GetCursor(), -20);
}

// The timer waits on the window: an event arriving during the wait ends it at once, and stays
// queued for the pump that follows.
TEST_F(MainWindow, AnEventEndsTheWindowsWaitAndReachesThePump) {
  Win32_ProcessMessages();
  IO_StartStep();
  std::thread poster([] { Window_PostKey(65, true); });
  bool arrived = Window_WaitEvent(60000000);  // a bound only a hang reaches
  poster.join();
  EXPECT_TRUE(arrived);
  Win32_ProcessMessages();
  IO_StartStep();
  EXPECT_EQ(IO_KeyPressed(65), 1);
  Window_PostKey(65, false);
  Win32_ProcessMessages();
}

}  // namespace
