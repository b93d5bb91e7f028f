// The game's window on a real X server while windows of others come and go: a question about a
// window that is already gone, as a manager's frame taken off while the video layer reads the
// window's moves, does not end the process.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/window/Window_Platform.h"
#include "support/X_Server_Process.h"

// Last: Xlib's macros (None, Status, Bool) would clash with names in the headers above.
#include <X11/Xlib.h>

namespace {

TEST(WindowX11Frames, AQuestionAboutAWindowThatIsGoneDoesNotEndTheProcess) {
  // The death test runs this again in a fresh process (the video layer and Xlib's error handling
  // are the process's), which uses the server started here rather than one of its own that would
  // outlive it.
  constexpr const char* kServer = "WINDOW_X11_FRAMES_SERVER";
  std::optional<testsupport::XvfbProcess> xvfb;
  std::string name;
  if (const char* given = std::getenv(kServer)) {
    name = given;
  } else {
    xvfb.emplace();
    if (!xvfb->Running()) GTEST_SKIP() << "no Xvfb";
    name = xvfb->Name();
    setenv(kServer, name.c_str(), 1);
  }
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("DISPLAY", name.c_str(), 1);
        if (!Window_Create("frames", 64, 48)) std::_Exit(2);
        // A window of another client, gone before the question, as a frame the manager destroyed.
        Display* other = XOpenDisplay(name.c_str());
        if (!other) std::_Exit(3);
        const Window root = DefaultRootWindow(other);
        const Window gone = XCreateSimpleWindow(other, root, 0, 0, 1, 1, 0, 0, 0);
        XDestroyWindow(other, gone);
        int x = 0;
        int y = 0;
        Window child = 0;
        XTranslateCoordinates(other, gone, root, 0, 0, &x, &y, &child);
        XSync(other, False);
        std::fprintf(stderr, "went on\n");
        std::_Exit(7);
      },
      testing::ExitedWithCode(7), "went on\n$");
  GTEST_FLAG_SET(death_test_style, style);
  unsetenv(kServer);
}

}  // namespace
