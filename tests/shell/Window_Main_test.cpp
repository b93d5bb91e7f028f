#include "graphics/device/Graphics_Display.h"
#include "shell/Window_Main.h"

#include <gtest/gtest.h>

#include <thread>

#include "input/IO_Input.h"
#include "shell/Window_Key_Events.h"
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
  static WindowEvent Key(WindowEvent::Kind kind, int vk, bool extended = false, bool repeat = false, bool alt = false) {
    WindowEvent e{kind};
    e.vk = vk;
    e.extended = extended;
    e.repeat = repeat;
    e.alt = alt;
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
  Window_HandleEvent(Key(WindowEvent::KeyDown, 13, false, false, true));
  EXPECT_FALSE(Window_GetFullscreen());
  Window_HandleEvent(Key(WindowEvent::KeyUp, 13));
  g_GameOptions.altEnterSwitches = true;
  Window_HandleEvent(Key(WindowEvent::KeyDown, 13, false, false, true));
  EXPECT_TRUE(Window_GetFullscreen());
  EXPECT_TRUE(g_Run.deviceResetRequested);
}

// Alt is read from the Enter key's own event, not from the last step's keys: Alt and Enter
// pressed as one quick chord reach the window before any step latches Alt, and Alt let go since
// the last step no longer makes Enter switch.
TEST_F(MainWindow, AltEnterReadsAltFromTheEnterKeysOwnEvent) {
  Win32_ProcessMessages();  // the event queue is ready
  PushKeyEvent(SDL_KEYDOWN, SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT);
  PushKeyEvent(SDL_KEYDOWN, SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT);
  Win32_ProcessMessages();
  EXPECT_TRUE(Window_GetFullscreen()) << "the chord";
  PushKeyEvent(SDL_KEYUP, SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT);
  Win32_ProcessMessages();
  IO_StartStep();
  ASSERT_EQ(IO_KeyDown(18), 1);

  Window_SetFullscreen(false);
  PushKeyEvent(SDL_KEYUP, SDL_SCANCODE_LALT, SDLK_LALT, KMOD_NONE);
  PushKeyEvent(SDL_KEYDOWN, SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_NONE);
  Win32_ProcessMessages();
  EXPECT_FALSE(Window_GetFullscreen()) << "Enter after Alt was let go";
  PushKeyEvent(SDL_KEYUP, SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_NONE);
  Win32_ProcessMessages();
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
