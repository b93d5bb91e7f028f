// Particles in the real runner, headless: the game's source calls the particle built-ins, the
// step updates the systems, and a room change empties the effect systems but keeps them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "e2e/E2E_Game.h"
#include "e2e/E2E_Run.h"

namespace {

using namespace std::chrono_literals;

// Create: on the first entry of the room an effect (21 particles in the above system, 1) and a
// system of its own (2) streaming 3 long-lived particles per step. Step 10 of each entry writes
// the counts; the first restarts the room, the second ends the game.
const char* kCreate =
    "if (!variable_global_exists(\"runs\")) { global.runs = 0; }"
    "global.runs += 1; n = 0;"
    "if (global.runs == 1) {"
    "  effect_create_above(ef_explosion, 80, 60, 2, c_red);"
    "  t = part_type_create(); part_type_life(t, 1000, 1000);"
    "  global.ps = part_system_create();"
    "  e = part_emitter_create(global.ps);"
    "  part_emitter_region(global.ps, e, 0, 10, 0, 10, ps_shape_rectangle, ps_distr_linear);"
    "  part_emitter_stream(global.ps, e, t, 3);"
    "}";
const char* kStep =
    "n += 1;"
    "if (n == 10) {"
    "  f = file_text_open_append(\"counts.txt\");"
    "  file_text_write_string(f, string(global.ps) + \":\" + string(part_particles_count(1)) + \",\""
    "    + string(part_particles_count(global.ps)) + \",\" + string(part_system_exists(1)) + \";\");"
    "  file_text_close(f);"
    "  if (global.runs == 1) { room_restart(); } else { game_end(); }"
    "}";

class RunnerParticles : public E2EFolderTest {};

TEST_F(RunnerParticles, GameCodeMakesUpdatesAndClearsParticles) {
  gamedata::Writer writer = E2E_OneRoomGame({{0, 0, -1, kCreate}, {3, 0, -1, kStep}});
  std::string game = WriteGame(writer);
  RunnerProcess runner(m_folder, {"-game", game});
  RunResult result = runner.Wait(60s);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  std::ifstream in(m_saveArea + "/counts.txt");
  std::stringstream text;
  text << in.rdbuf();
  // The step's events run before the particle stage, and the step that asks for the room change
  // stops before it: 9 streaming updates in each entry. The effect's particles went with the
  // room change; its system stayed.
  EXPECT_EQ(text.str(), "2:21,27,1;2:0,54,1;") << result.output;
}

}  // namespace
