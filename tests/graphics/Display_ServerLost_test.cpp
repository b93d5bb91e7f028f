// The display's modes through a real X server that goes away: the connection is given up, the
// process is not ended by it.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/display/xrandr/Display_XRandRSettings.h"
#include "support/Process_State.h"
#include "support/X_Server_Process.h"

namespace {

TEST(DisplayServerLost, ModesAskedOfAServerThatIsGoneFailWithoutEndingTheProcess) {
  testsupport::XvfbProcess xvfb;
  if (!xvfb.Running()) GTEST_SKIP() << "no Xvfb";
  const pid_t server = xvfb.Pid();
  EXPECT_EXIT(
      {
        setenv("DISPLAY", xvfb.Name().c_str(), 1);
        DisplaySettings::Backend* backend = DisplaySettings::XRandRBackend();
        DisplaySettings::Mode mode;
        if (!backend || !backend->CurrentMode(&mode)) std::_Exit(2);
        kill(server, SIGKILL);
        while (testsupport::ProcessRunning(server)) usleep(10000);
        const bool read = backend->CurrentMode(&mode);
        const bool set = backend->SetMode(mode);
        std::fprintf(stderr, "read %d, set %d\n", read, set);
        std::exit(7);
      },
      testing::ExitedWithCode(7), "^read 0, set 0\n$");
}

}  // namespace
