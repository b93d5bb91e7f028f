// Pixels a game started by the real runner draws and reads back at the edges of the drawing rules:
// points and lines one pixel right of and below their coordinates, a line's last pixel, the
// half-pixel offset of surfaces and of enlarged views, a run-time sprite's texture on a primitive,
// and pixel reads through an enlarged view.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "e2e/E2E_Game.h"
#include "e2e/E2E_Run.h"

namespace {

using namespace std::chrono_literals;

class RunnerPixelRules : public E2EFolderTest {
 protected:
  // Runs a one-room game (white room) to its end and gives the "name=value;" pairs it wrote to
  // probes.txt.
  std::map<std::string, std::string> Probe(const std::string& create, const std::string& step, const std::string& draw,
                                           const std::function<void(gamedata::RoomRecord&)>& adjust = {}) {
    std::vector<gamedata::EventRecord> events = {
        {gamedata::kEventCreate, 0, -1, "n = 0; s = \"\";" + create},
        {gamedata::kEventStep, 0, -1,
         "n += 1;" + step +
             "if (n == 3) { f = file_text_open_write(\"probes.txt\"); file_text_write_string(f, s); file_text_close(f);"
             " game_end(); }"},
        {kE2EEventDraw, 0, -1, draw}};
    gamedata::Writer writer = E2E_OneRoomGame(events, 0, [&](gamedata::RoomRecord& room) {
      room.colour = 0xFFFFFF;
      if (adjust) adjust(room);
    });
    return RunToProbes(writer);
  }

  // Runs a game that writes "name=value;" pairs to probes.txt and ends, and gives the pairs.
  std::map<std::string, std::string> RunToProbes(gamedata::Writer& writer) {
    std::string game = WriteGame(writer);
    RunnerProcess runner(m_folder, {"-game", game});
    RunResult result = runner.Wait(60s);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    std::ifstream in(m_saveArea + "/probes.txt");
    std::stringstream text;
    text << in.rdbuf();
    std::map<std::string, std::string> pairs;
    std::string pair;
    while (std::getline(text, pair, ';')) {
      size_t eq = pair.find('=');
      if (eq != std::string::npos) pairs[pair.substr(0, eq)] = pair.substr(eq + 1);
    }
    EXPECT_FALSE(pairs.empty()) << result.output;
    return pairs;
  }
};

// Each probe reads the pixel the rules give and the one a fault would give instead (white, 16777215,
// where nothing was drawn on the white room; black, 0, where the probe drew).
const char* kScreenProbes =
    "if (n != 1) exit;"
    "draw_point(10.01, 10.01); s += \"point=\" + string(draw_getpixel(11, 11)) + \",\" + string(draw_getpixel(10, 10)) + \";\";"
    "draw_line(29.01, 20, 29.01, 30); s += \"column=\" + string(draw_getpixel(30, 25)) + \",\" + string(draw_getpixel(29, 25)) + \";\";"
    "draw_line(9.5, 40.5, 19.5, 40.5); s += \"line_end=\" + string(draw_getpixel(20, 41)) + \",\" + string(draw_getpixel(21, 41)) + \";\";"
    "draw_line_colour(40.5, 9.5, 40.5, 19.5, c_black, c_black); s += \"vertical_end=\" + string(draw_getpixel(41, 20)) + \";\";"
    "draw_rectangle_colour(100, 20, 110, 30, c_black, c_black, c_black, c_black, true);"
    "s += \"outline=\" + string(draw_getpixel(111, 25)) + \",\" + string(draw_getpixel(105, 31)) + \",\" + string(draw_getpixel(110, 25)) + \";\";"
    // A 64 x 64 surface in the 160 x 120 room: the point lands at (11, 11), the line on row 56.
    "t = surface_create(64, 64); surface_set_target(t); draw_clear(c_black); draw_set_colour(c_white);"
    "draw_point(10, 10); draw_line(0, 55, 9, 55); draw_set_colour(c_black); surface_reset_target();"
    "s += \"surface=\" + string(surface_getpixel(t, 11, 11)) + \",\" + string(surface_getpixel(t, 10, 10))"
    "  + \",\" + string(surface_getpixel(t, 5, 56)) + \",\" + string(surface_getpixel(t, 5, 55)) + \";\";"
    // A sprite made at run time from a red part of a surface, drawn on a primitive with u, v 0..1.
    "surface_set_target(t); draw_clear(c_red); surface_reset_target();"
    "spr = sprite_create_from_surface(t, 0, 0, 10, 10, false, false, 0, 0); tex = sprite_get_texture(spr, 0);"
    "draw_set_colour(c_white); draw_primitive_begin_texture(pr_trianglestrip, tex);"
    "draw_vertex_texture(120, 80, 0, 0); draw_vertex_texture(140, 80, 1, 0);"
    "draw_vertex_texture(120, 100, 0, 1); draw_vertex_texture(140, 100, 1, 1); draw_primitive_end();"
    "s += \"sprite_texture=\" + string(tex >= 2048) + \",\" + string(draw_getpixel(138, 98)) + \";\";"
    "draw_set_colour(c_black);";

TEST_F(RunnerPixelRules, PointsLinesSurfacesAndRunTimeTexturesLandOnTheirPixels) {
  std::map<std::string, std::string> found = Probe("", "", kScreenProbes);
  const std::map<std::string, std::string> expected = {
      {"point", "0,16777215"},       {"column", "0,16777215"},     {"line_end", "0,16777215"},
      {"vertical_end", "0"},         {"outline", "0,0,16777215"},  {"surface", "16777215,0,16777215,0"},
      {"sprite_texture", "1,255"},
  };
  for (const auto& [name, value] : expected) EXPECT_EQ(found[name], value) << name;
}

// Views enlarge the room twice: the port is not the view's size, so no half-pixel offset applies,
// to the screen as to the view drawn into a surface. A square from room x 10.25 covers window and
// surface columns 21 to 34, and reading the room position 10.4 reads window column 21.
TEST_F(RunnerPixelRules, EnlargedViewsOnTheScreenAndOnASurface) {
  const char* create = "t = surface_create(160, 120); view_surface_id[1] = t;";
  const char* step =
      "if (n == 2) {"
      "  s += \"screen=\" + string(draw_getpixel(10.4, 5)) + \",\" + string(draw_getpixel(10.2, 5))"
      "    + \",\" + string(draw_getpixel(17.1, 5)) + \";\";"
      "  s += \"surface=\" + string(surface_getpixel(t, 21, 10)) + \",\" + string(surface_getpixel(t, 20, 10))"
      "    + \",\" + string(surface_getpixel(t, 34, 10)) + \",\" + string(surface_getpixel(t, 35, 10)) + \";\";"
      "}";
  const char* draw = "draw_set_colour(c_red); draw_rectangle(10.25, 4, 17.25, 11, false);";
  std::map<std::string, std::string> found = Probe(create, step, draw, [](gamedata::RoomRecord& room) {
    room.viewsEnabled = true;
    room.views.resize(2);
    for (gamedata::RoomViewRecord& view : room.views) {
      view.visible = true;
      view.viewWidth = 80;
      view.viewHeight = 60;
      view.portWidth = 160;
      view.portHeight = 120;
    }
  });
  EXPECT_EQ(found["screen"], "255,16777215,255");
  EXPECT_EQ(found["surface"], "255,16777215,255,16777215");  // the view is cleared to the room colour
}

// The draw of a room entered by room_goto_next is a frame of its own: its first Draw event reads
// the new (green) room and what it drew itself, not the red frame before, and draws into a surface.
TEST_F(RunnerPixelRules, TheFirstDrawAfterAChangeOfRoomReadsTheNewRoom) {
  gamedata::Writer writer = E2E_OneRoomGame({{gamedata::kEventStep, 0, -1, "room_goto_next();"}}, 0,
                                            [](gamedata::RoomRecord& room) { room.colour = 0x0000FF; });
  gamedata::ObjectRecord probe;
  probe.name = "obj_probe";
  probe.events = {
      {gamedata::kEventCreate, 0, -1, "d = 0; s = \"\";"},
      {gamedata::kEventStep, 0, -1,
       "f = file_text_open_write(\"probes.txt\"); file_text_write_string(f, s); file_text_close(f); game_end();"},
      {kE2EEventDraw, 0, -1,
       "if (d == 0) {"
       "  draw_set_colour(c_white); draw_rectangle(0, 0, 3, 3, false);"
       "  s += \"room=\" + string(draw_getpixel(80, 60)) + \";drawn=\" + string(draw_getpixel(1, 1)) + \";\";"
       "  t = surface_create(8, 8); surface_set_target(t); draw_clear(c_blue); surface_reset_target();"
       "  s += \"surface=\" + string(surface_getpixel(t, 4, 4)) + \";\";"
       "}"
       "d += 1;"}};
  gamedata::AddObject(writer, probe);
  gamedata::RoomRecord green = E2E_Room("room_green", 1, 100002);
  green.colour = 0x00FF00;
  gamedata::AddRoom(writer, green);
  writer.SetHeader(E2E_Header({0, 1}));
  std::map<std::string, std::string> found = RunToProbes(writer);
  EXPECT_EQ(found["room"], "65280");
  EXPECT_EQ(found["drawn"], "16777215");
  EXPECT_EQ(found["surface"], "16711680");
}

}  // namespace
