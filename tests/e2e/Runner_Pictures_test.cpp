// Small games started by the real runner that draw with each family at its defaults, nothing set
// up first: their second frame compared with the committed picture in tests/e2e/pictures/. The
// drawn frames are kept in e2e_pictures/ in the working folder for people to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "e2e/E2E_Game.h"
#include "e2e/E2E_Run.h"
#include "gamedata/Writer_Resources.h"
#include "support/Picture_Compare.h"
#include "support/Shader_Programs.h"

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kWhiteRoom = 0xFFFFFF, kBlackRoom = 0;

struct PictureGame {
  const char* name;
  uint32_t roomColour;
  const char* create;
  const char* draw;
  bool physicsRoom = false;
  bool shader = false;
};

const PictureGame kGames[] = {
    // Primitives and text in the default colour and font.
    {"primitives_text", kWhiteRoom, "",
     "draw_circle(30, 30, 20, false); draw_circle(30, 30, 25, true);"
     "draw_ellipse(60, 10, 100, 50, false); draw_rectangle(110, 10, 150, 50, true);"
     "draw_line(10, 60, 150, 70); draw_roundrect(10, 75, 60, 95, false);"
     "draw_triangle(70, 75, 100, 95, 70, 95, true); draw_text(10, 100, \"Text 123\");"},
    // A particle type with a shape and a size, nothing else, and two effects.
    {"particles_effects", kBlackRoom,
     "random_set_seed(5); t = part_type_create(); part_type_shape(t, pt_shape_disk);"
     "part_type_size(t, 0.5, 0.5, 0, 0); ps = part_system_create(); part_particles_create(ps, 40, 60, t, 1);"
     "effect_create_below(ef_ring, 110, 40, 1, c_red); effect_create_above(ef_ellipse, 110, 90, 0, c_lime);",
     ""},
    // A static body with a circle and a box, drawn by the physics debug drawing.
    {"physics_debug", kWhiteRoom,
     "c = physics_fixture_create(); physics_fixture_set_circle_shape(c, 20); physics_fixture_set_density(c, 0);"
     "physics_fixture_bind(c, id); b = physics_fixture_create(); physics_fixture_set_box_shape(b, 40, 8);"
     "physics_fixture_set_density(b, 0); physics_fixture_bind(b, id);",
     "physics_world_draw_debug(phy_debug_render_shapes);", true},
    // 3D: a block whose depth range holds a cylinder's, drawn first: hidden-surface removal keeps
    // the block's front in front of the cylinder drawn after it.
    {"d3d", kWhiteRoom, "",
     "d3d_start(); d3d_set_projection_ortho(0, 0, 160, 120, 0);"
     "draw_set_colour(c_red); d3d_draw_block(20, 40, -40, 100, 80, 40, -1, 1, 1);"
     "draw_set_colour(c_blue); d3d_draw_cylinder(60, 20, -20, 140, 100, 20, -1, 1, 1, true, 24);"
     "draw_set_colour(c_black); d3d_end();"},
    // A game shader that replaces the colour of what is drawn while it is set.
    {"shader", kWhiteRoom, "",
     "shader_set(0); draw_rectangle(20, 20, 80, 80, false); shader_reset(); draw_circle(110, 60, 30, false);",
     false, true},
};

constexpr const char* kPixelProgram = "float4 main(float4 col : COLOR0) : COLOR0 { return float4(1.0, 0.5, col.b, 1.0); }";

class RunnerPictures : public E2EFolderTest {
 protected:
  // Runs the game and gives the path of the frame it saved.
  std::string DrawnFrame(const PictureGame& g) {
    gamedata::Writer writer = E2E_OneRoomGame(E2E_PictureEvents(g.create, g.draw), 0, [&](gamedata::RoomRecord& room) {
      room.colour = g.roomColour;
      room.instances[0].x = 80;
      room.instances[0].y = 60;
      room.physics = g.physicsRoom;
      room.gravityY = 0;
    });
    if (g.shader) {
      gamedata::Shader shader;
      shader.name = "sh_colour";
      shader.sources[4] = kPassVertex;
      shader.sources[5] = kPixelProgram;
      gamedata::AddShader(writer, shader);
    }
    std::string game = WriteGame(writer);
    RunnerProcess runner(m_folder, {"-game", game});
    RunResult result = runner.Wait(60s);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
    return m_saveArea + "/frame.png";
  }
};

TEST_F(RunnerPictures, EachFamilyDrawsAtItsDefaultsAsCommitted) {
  for (const PictureGame& g : kGames) {
    std::string committed = std::string("tests/e2e/pictures/") + g.name + ".png";
    std::string drawn = DrawnFrame(g);
    EXPECT_EQ(testsupport::CompareWithCommitted(drawn, committed, "e2e_pictures", {}), "") << g.name;
  }
}

// The box {left, top, right, bottom} of the pixels of one colour; all -1 when there are none.
std::array<int, 4> BoxOf(const testsupport::Picture& picture, uint32_t rgb) {
  std::array<int, 4> box{-1, -1, -1, -1};
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      if ((picture.At(x, y) & 0xFFFFFFu) != rgb) continue;
      if (box[0] < 0) box = {x, y, x, y};
      box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
    }
  }
  return box;
}

// In 3D mode each instance is drawn at its own depth under the default perspective: the eye at
// (80, 60, -160) over the 160 x 120 room, so depth 0 keeps the room's scale and depth 320 is
// three times as far. The projection keeps room y growing upwards, so the picture is upside down.
TEST_F(RunnerPictures, InstancesInThreeDModeAreDrawnAtTheirOwnDepth) {
  std::vector<gamedata::EventRecord> events = {
      {gamedata::kEventCreate, 0, -1, "d3d_start(); n = 0; if (x > 80) depth = 320;"},
      {gamedata::kEventStep, 0, -1, "n += 1; if (n == 3 && depth == 0) { screen_save(\"frame.png\"); game_end(); }"},
      {kE2EEventDraw, 0, -1,
       "if (depth == 0) draw_set_colour(c_red) else draw_set_colour(c_blue);"
       "draw_rectangle(x - 20, y - 15, x + 20, y + 15, false);"}};
  gamedata::Writer writer = E2E_OneRoomGame(events, 0, [](gamedata::RoomRecord& room) {
    room.colour = kWhiteRoom;
    room.instances = {{30, 25, 0, 100001}, {130, 95, 0, 100002}};
  });
  std::string game = WriteGame(writer);
  RunnerProcess runner(m_folder, {"-game", game});
  RunResult result = runner.Wait(60s);
  ASSERT_EQ(result.exitCode, 0) << result.output;
  testsupport::Picture frame = testsupport::LoadPicture(m_saveArea + "/frame.png");
  ASSERT_TRUE(frame.Valid());
  // Room (10, 10)-(50, 40) at depth 0: screen x 10..50, y 120 - 40 .. 120 - 10.
  // Room (110, 80)-(150, 110) at depth 320: x 80 + (x - 80) / 3, y 60 - (y - 60) / 3.
  const std::pair<uint32_t, std::array<int, 4>> expected[] = {{0xFF0000, {10, 80, 49, 109}},
                                                               {0x0000FF, {90, 43, 103, 53}}};
  for (const auto& [colour, box] : expected) {
    std::array<int, 4> drawn = BoxOf(frame, colour);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(drawn[i], box[i], 1) << std::hex << colour << " side " << i;
  }
}

// The tolerance is tight enough that a small change of a drawing fails: a glyph-sized patch of
// 5 x 5 pixels turned to another colour, anywhere, and the pictures of the other games.
TEST(RunnerPicturesCommitted, ASmallChangeFailsTheComparison) {
  auto load = [](const PictureGame& g) {
    return testsupport::LoadPicture(testsupport::SourcePath(std::string("tests/e2e/pictures/") + g.name + ".png"));
  };
  for (const PictureGame& g : kGames) {
    testsupport::Picture picture = load(g);
    ASSERT_TRUE(picture.Valid()) << g.name;
    EXPECT_EQ(testsupport::ComparePictures(picture, picture, {}), "") << g.name;
    for (auto [px, py] : {std::pair{0, 0}, {picture.width / 2, picture.height / 2}, {picture.width - 5, picture.height - 5}}) {
      testsupport::Picture changed = picture;
      for (int y = py; y < py + 5; ++y)
        for (int x = px; x < px + 5; ++x) changed.pixels[static_cast<size_t>(y) * picture.width + x] ^= 0x808080u;
      EXPECT_NE(testsupport::ComparePictures(picture, changed, {}), "") << g.name << " at " << px << "," << py;
    }
    for (const PictureGame& other : kGames) {
      if (&other == &g) continue;
      EXPECT_NE(testsupport::ComparePictures(picture, load(other), {}), "") << g.name << " " << other.name;
    }
  }
}

}  // namespace
