// The window layer's own X connection through a server that goes away: its questions fail, the
// process is not ended by it.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/window/x11/Window_X11Keyboard.h"
#include "platform/window/x11/Window_X11Pointer.h"
#include "support/Process_State.h"
#include "support/X_Server_Process.h"

namespace {

TEST(WindowX11ServerLost, QuestionsToAServerThatIsGoneFailWithoutEndingTheProcess) {
  testsupport::XvfbProcess xvfb;
  if (!xvfb.Running()) GTEST_SKIP() << "no Xvfb";
  const pid_t server = xvfb.Pid();
  // A fresh process: the connection is the process's, and this one's may be another server's.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("DISPLAY", xvfb.Name().c_str(), 1);
        int x = -1;
        int y = -1;
        const char* const name = "AC01";
        int32_t character = 0;
        if (!X11Pointer_Query(&x, &y) || !X11Keyboard_KeyCharacters(&name, 1, &character) || character != 'a')
          std::_Exit(2);
        kill(server, SIGKILL);
        while (testsupport::ProcessRunning(server)) usleep(10000);
        X11Keyboard_IsNumLockLocked();
        const bool pointer = X11Pointer_Query(&x, &y);
        const bool characters = X11Keyboard_KeyCharacters(&name, 1, &character);
        const int keypad = X11Keyboard_KeypadGivesDigit("KP1");
        std::fprintf(stderr, "pointer %d, characters %d, keypad %d\n", pointer, characters, keypad);
        std::exit(7);
      },
      testing::ExitedWithCode(7), "^pointer 0, characters 0, keypad -1\n$");
  GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
