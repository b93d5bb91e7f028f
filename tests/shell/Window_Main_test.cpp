#include "graphics/device/Graphics_Display.h"
#include "shell/Window_Main.h"

#include <gtest/gtest.h>

#include <thread>

#include "shell/IO_Input.h"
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

TEST_F(MainWindow, MouseToRoomScalesOrMapsThroughViews) {
  g_WindowSettings.surfaceWidth = 1280;  // the window shows the surface at half size
  g_WindowSettings.surfaceHeight = 960;
  int rx = 0, ry = 0;
  Window_MouseToRoom(100, 50, &rx, &ry);
  EXPECT_EQ(rx, 200);
  EXPECT_EQ(ry, 100);

  g_WindowSettings.surfaceWidth = 640;
  g_WindowSettings.surfaceHeight = 480;
  // View 0 shows room (1000, 2000)-(1320, 2240) in the port at (0, 0) of size 640x480.
  Window_SetViewMapping(0, 0, 0, 640, 480, 1000, 2000, 320, 240, 0, 0);
  EXPECT_EQ(Window_ViewMappingCount(), 1);
  Window_MouseToRoom(100, 50, &rx, &ry);
  EXPECT_EQ(rx, 1050);
  EXPECT_EQ(ry, 2025);
  int wx = 0, wy = 0;
  Window_RoomToWindow(0, 1050, 2025, &wx, &wy);
  EXPECT_EQ(wx, 100);
  EXPECT_EQ(wy, 50);
  Window_ClearViewMapping(0);
  Window_ClearViewMapping(0);
  EXPECT_EQ(Window_ViewMappingCount(), 0);
}

}  // namespace
