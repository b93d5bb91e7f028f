// What a game started by the real runner finds without setting anything up: the drawing defaults,
// and the modules that reach graphics and the game through hooks installed at start-up (the
// high-score table's drawing and current score, the virtual keys' sizes and drawing).
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "e2e/E2E_Game.h"
#include "e2e/E2E_Run.h"
#include "support/Picture_Compare.h"

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kWhiteRoom = 0xFFFFFF, kGreyRoom = 0x808080;

class RunnerDefaults : public E2EFolderTest {
 protected:
  // Runs the game to its end; false (with the reason recorded) when it did not end cleanly.
  void Run(const std::vector<gamedata::EventRecord>& events, uint32_t roomColour) {
    gamedata::Writer writer = E2E_OneRoomGame(events, 0, [&](gamedata::RoomRecord& room) { room.colour = roomColour; });
    std::string game = WriteGame(writer);
    RunnerProcess runner(m_folder, {"-game", game});
    RunResult result = runner.Wait(60s);
    m_output = result.output;
    EXPECT_EQ(result.exitCode, 0) << m_output;
  }

  std::string Saved(const std::string& name) const {
    std::ifstream in(m_saveArea + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // "name=value;" pairs written by the game.
  std::map<std::string, std::string> Pairs(const std::string& name) const {
    std::map<std::string, std::string> pairs;
    std::stringstream text(Saved(name));
    std::string pair;
    while (std::getline(text, pair, ';')) {
      size_t eq = pair.find('=');
      if (eq != std::string::npos) pairs[pair.substr(0, eq)] = pair.substr(eq + 1);
    }
    return pairs;
  }

  std::string m_output;
};

// The first frame's draw event reads the state and probes what the defaults draw on a white room:
// a filled circle and ellipse at the circle precision, a filled rectangle in the blend mode, and
// text in the default font at its alignment (left and top: ink right of and below its point).
const char* kProbeDefaults =
    "if (n != 1) exit;"
    "s = \"colour=\" + string(draw_get_colour()) + \";alpha=\" + string(draw_get_alpha())"
    "  + \";alpha_test=\" + string(draw_get_alpha_test()) + \";alpha_ref=\" + string(draw_get_alpha_test_ref_value())"
    "  + \";gui=\" + string(display_get_gui_width()) + \"x\" + string(display_get_gui_height())"
    "  + \";window_colour=\" + string(window_get_colour());"
    "draw_circle(20, 20, 10, false); s += \";circle=\" + string(draw_getpixel(20, 20)) + \",\" + string(draw_getpixel(20, 12));"
    "draw_ellipse(40, 10, 70, 30, false); s += \";ellipse=\" + string(draw_getpixel(55, 20));"
    "draw_rectangle(80, 10, 90, 20, false); s += \";blend=\" + string(draw_getpixel(85, 15));"
    "s += \";text_size=\" + string(string_width(\"MM\")) + \"x\" + string(string_height(\"M\"));"
    "draw_text(100, 60, \"MM\");"
    "before = 0; after = 0; above = 0; below = 0;"
    "for (i = 1; i <= 12; i += 1) {"
    "  if (draw_getpixel(100 - i, 64) != c_white) before += 1;"
    "  if (draw_getpixel(100 + i, 64) != c_white) after += 1;"
    "  if (draw_getpixel(103, 60 - i) != c_white) above += 1;"
    "  if (draw_getpixel(103, 60 + i) != c_white) below += 1;"
    "}"
    "s += \";text_left=\" + string(before) + \",\" + string(after > 0) + \";text_top=\" + string(above) + \",\" + string(below > 0);"
    "f = file_text_open_write(\"defaults.txt\"); file_text_write_string(f, s + \";\"); file_text_close(f);";

TEST_F(RunnerDefaults, AGameStartsWithEveryDrawingDefault) {
  Run(E2E_PictureEvents("", kProbeDefaults), kWhiteRoom);
  std::map<std::string, std::string> found = Pairs("defaults.txt");
  const std::map<std::string, std::string> expected = {
      {"colour", "0"},            // black
      {"alpha", "1"},
      {"alpha_test", "0"},
      {"alpha_ref", "0"},
      {"gui", "160x120"},         // the back buffer's size until the game sets one
      {"window_colour", "16777215"},  // the options' default, white
      {"circle", "0,0"},          // drawn, filled black: the circle precision is set
      {"ellipse", "0"},
      {"blend", "0"},             // opaque black over white: the normal blend mode
      {"text_size", "14x12"},     // the built-in default font
      {"text_left", "0,1"},       // left-aligned
      {"text_top", "0,1"},        // top-aligned
  };
  for (const auto& [name, value] : expected) EXPECT_EQ(found[name], value) << name << "\n" << Saved("defaults.txt");
}

// The high-score table as a user meets it: highscore_add_current adds the game's score under
// "DEFAULT", and draw_highscore draws every entry's name and score with the current (default) font
// and colour. A shown virtual key is laid out in the GUI size (80 x 60, half the back buffer) and
// drawn white over the frame at twice its GUI position and size.
const char* kScoresCreate =
    "display_set_gui_size(80, 60);"
    "k = virtual_key_add(10, 10, 20, 10, ord(\"A\")); virtual_key_show(k);"
    "highscore_clear(); score = 777; highscore_add_current(); highscore_add(\"abcdef\", 12345);"
    "f = file_text_open_write(\"scores.txt\");"
    "file_text_write_string(f, string(highscore_value(1)) + \" \" + highscore_name(1) + \",\""
    "  + string(highscore_value(2)) + \" \" + highscore_name(2) + \",\" + highscore_name(3));"
    "file_text_close(f);";

TEST_F(RunnerDefaults, HighScoresAndVirtualKeysWorkThroughTheInstalledHooks) {
  Run(E2E_PictureEvents(kScoresCreate, "draw_highscore(70, 0, 160, 120);"), kGreyRoom);
  EXPECT_EQ(Saved("scores.txt"), "12345 abcdef,777 DEFAULT,<nobody>") << m_output;

  testsupport::Picture frame = testsupport::LoadPicture(m_saveArea + "/frame.png");
  ASSERT_TRUE(frame.Valid()) << m_output;
  auto colour = [&](int x, int y) { return frame.At(x, y) & 0xFFFFFF; };
  // Every line of the table holds ink at its left (the name) and at its right (the score).
  for (int line = 0; line < 10; ++line) {
    int nameInk = 0, scoreInk = 0;
    for (int y = line * 12; y < line * 12 + 12; ++y)
      for (int x = 70; x < 160; ++x) {
        if (colour(x, y) != 0) continue;
        (x < 110 ? nameInk : scoreInk) += 1;
      }
    EXPECT_GT(nameInk, 0) << "line " << line;
    EXPECT_GT(scoreInk, 0) << "line " << line;
  }
  // The key covers (20, 20) to (60, 40) in back-buffer pixels, and nothing around it.
  for (int y = 20; y < 40; ++y)
    for (int x = 20; x < 60; ++x) ASSERT_EQ(colour(x, y), 0xFFFFFFu) << x << "," << y;
  for (auto [x, y] : {std::pair{18, 30}, {61, 30}, {40, 18}, {40, 41}, {10, 10}})
    EXPECT_EQ(colour(x, y), 0x808080u) << x << "," << y;
}

}  // namespace
