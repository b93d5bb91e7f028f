// Sizes from a game's numbers that reach the graphics device, asked for through the real runner:
// the window (and its back buffer), a surface, a capture of a surface into a sprite and a view
// port. A size the device cannot make fails, the game goes on with the window as it was, and a
// later size within reach is made.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "e2e/E2E_Game.h"
#include "e2e/E2E_Run.h"

namespace {

using namespace std::chrono_literals;

struct SizeCase {
  const char* change;  // window_set_size or window_set_rectangle (at 0, 0)
  long long width, height;
  bool window, surface, capture;  // whether each is made at that size
};

class RunnerWindowSizes : public E2EFolderTest {
 protected:
  // Runs a game that asks for the size in its third step for the window, then in its fifth for a
  // surface, a capture of a new 64x64 surface and the first view's port; in its seventh it turns the
  // views off and asks for a 320x240 window. Each step logs what it found.
  void Check(const SizeCase& c) {
    const std::string w = std::to_string(c.width), h = std::to_string(c.height);
    const std::string change = std::string(c.change) + (std::string(c.change) == "window_set_rectangle" ? "(0, 0, " : "(") +
                               w + ", " + h + ")";
    SCOPED_TRACE(change);
    const std::string window =
        "show_debug_message(\"window \" + string(window_get_width()) + \" \" + string(window_get_height()) + \" \" + "
        "string(draw_getpixel(5, 5)));";
    const std::string step =
        "n += 1;"
        "if (n == 3) " + change + ";"
        "if (n == 5) {" + window +
        "  t = surface_create(" + w + ", " + h + "); show_debug_message(\"surface \" + string(t >= 0));"
        "  if (t >= 0) surface_free(t);"
        "  s = surface_create(64, 64); sp = sprite_create_from_surface(s, 0, 0, " + w + ", " + h + ", 0, 0, 0, 0);"
        "  show_debug_message(\"capture \" + string(sprite_get_number(sp)));"
        "  view_enabled = true; view_visible[0] = true; view_xport[0] = 10; view_wport[0] = " + w + ";"
        "  view_hport[0] = " + h + ";"
        "}"
        "if (n == 7) { view_enabled = false; window_set_size(320, 240); }"
        "if (n == 9) {" + window + " game_end(); }";
    gamedata::Writer writer = E2E_OneRoomGame({{gamedata::kEventCreate, 0, -1, "n = 0;"},
                                               {gamedata::kEventStep, 0, -1, step},
                                               {kE2EEventDraw, 0, -1, "draw_set_colour(c_red); draw_rectangle(0, 0, 20, 20, false);"}});
    std::string game = WriteGame(writer);
    RunnerProcess runner(m_folder, {"-noerrors", "-game", game});
    RunResult result = runner.Wait(60s);
    ASSERT_FALSE(result.signalled) << "ended by signal " << result.signal << "\n" << result.output;
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output.find("Reset() Failed: 88760868") == std::string::npos, c.window) << result.output;
    const std::string made = c.window ? w + " " + h : "160 120";
    const std::vector<std::string> expected = {"window " + made + " 255", std::string("surface ") + (c.surface ? "1" : "0"),
                                               std::string("capture ") + (c.capture ? "1" : "0"), "window 320 240 255"};
    EXPECT_EQ(Logged(result.output), expected) << result.output;
  }

  // The lines the game logged, in order.
  static std::vector<std::string> Logged(const std::string& output) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
      for (const char* start : {"window ", "surface ", "capture "})
        if (line.rfind(start, 0) == 0) lines.push_back(line);
    return lines;
  }
};

TEST_F(RunnerWindowSizes, SizesFarBeyondTheDeviceFailAndTheGameGoesOn) {
  const SizeCase cases[] = {
      {"window_set_size", 2147483647, 480, false, false, false},
      {"window_set_size", 480, 2147483647, false, false, false},
      {"window_set_size", 33554432, 480, false, false, false},
      {"window_set_size", 100000000, 480, false, false, false},
      {"window_set_rectangle", 480, 2147483647, false, false, false},
  };
  for (const SizeCase& c : cases) Check(c);
}

// The window and surfaces reach 8192 pixels a side (the longest render target; the GL drivers the
// runner is made for allow at least that); a capture reaches the longest side of an image.
TEST_F(RunnerWindowSizes, TheLargestSizesAreMadeAndOneBeyondFails) {
  const SizeCase cases[] = {
      {"window_set_size", 8192, 480, true, true, true},
      {"window_set_size", 480, 8192, true, true, true},
      {"window_set_size", 8193, 480, false, false, true},
      {"window_set_size", 16384, 480, false, false, true},
      {"window_set_size", 16385, 480, false, false, false},
  };
  for (const SizeCase& c : cases) Check(c);
}

}  // namespace
