#include "graphics/device/Graphics_Display.h"
#include "shell/Window_Main.h"

#include <gtest/gtest.h>

#include <string>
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

// The two keys of Shift, Control and Alt, overlapped in every order they can go down and up in:
// each key up releases the key of its own hand, and once both are up nothing is held. An order is
// written with L and R for the left and right key going down, l and r for them coming up.
TEST_F(MainWindow, EachModifierKeyUpReleasesItsOwnHandInEveryOrder) {
  struct Modifier {
    SDL_Scancode left, right;
    SDL_Keycode leftCode, rightCode;
    int generic, leftKey, rightKey;
  };
  const Modifier modifiers[] = {
      {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT, SDLK_LSHIFT, SDLK_RSHIFT, 16, 160, 161},
      {SDL_SCANCODE_LCTRL, SDL_SCANCODE_RCTRL, SDLK_LCTRL, SDLK_RCTRL, 17, 162, 163},
      {SDL_SCANCODE_LALT, SDL_SCANCODE_RALT, SDLK_LALT, SDLK_RALT, 18, 164, 165},
  };
  const char* const orders[] = {"LlRr", "LRlr", "LRrl", "RLlr", "RLrl", "RrLl"};
  Win32_ProcessMessages();  // the event queue is ready
  for (const Modifier& m : modifiers) {
    for (const char* order : orders) {
      bool leftDown = false, rightDown = false;
      for (const char* step = order; *step; ++step) {
        const bool left = *step == 'L' || *step == 'l';
        const bool down = *step == 'L' || *step == 'R';
        (left ? leftDown : rightDown) = down;
        PushKeyEvent(down ? SDL_KEYDOWN : SDL_KEYUP, left ? m.left : m.right, left ? m.leftCode : m.rightCode);
        Win32_ProcessMessages();
        IO_StartStep();
        const std::string where = std::to_string(m.generic) + " " + order + " after " + std::string(order, step + 1);
        EXPECT_EQ(IO_KeyDown(m.leftKey), leftDown ? 1 : 0) << where;
        EXPECT_EQ(IO_KeyDown(m.rightKey), rightDown ? 1 : 0) << where;
        EXPECT_EQ(IO_KeyReleased(m.leftKey), left && !down ? 1 : 0) << where;
        EXPECT_EQ(IO_KeyReleased(m.rightKey), !left && !down ? 1 : 0) << where;
      }
      EXPECT_EQ(IO_KeyDown(m.generic), 0) << m.generic << " " << order;
      IO_Clear();
    }
  }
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
