// Saved games through the real runner: what one run saves, the next run of the game loads.
#include <gtest/gtest.h>

#include <string>

#include "e2e/E2E_Game.h"
#include "e2e/E2E_Run.h"

namespace {

using namespace std::chrono_literals;

class RunnerSaves : public E2EFolderTest {};

// The first run destroys one of its two instances and saves in the same step, so the save holds
// that instance marked for deletion; the second run loads it, steps on and ends cleanly, with the
// destroyed instance gone and the saved state back.
TEST_F(RunnerSaves, ASaveMadeInTheStepOfADestroyLoadsInTheNextRun) {
  const char* create = "saved_world = 0; asked = 0; ticks = 0;";
  const char* step =
      "if (id == 100001) {"
      "  if (saved_world) {"
      "    ticks += 1;"
      "    if (ticks == 3) {"
      "      show_debug_message(\"after load: \" + string(instance_number(obj_only)) + \" \" + string(score)"
      "                         + \" \" + string(instance_exists(100002)) + \" \" + string(x));"
      "      game_end();"
      "    }"
      "  } else if (file_exists(\"slot.sav\")) {"
      "    if (!asked) { asked = 1; game_load(\"slot.sav\"); }"
      "  } else {"
      "    with (100002) instance_destroy();"
      "    score = 77; x = 21;"
      "    saved_world = 1; game_save(\"slot.sav\"); saved_world = 0;"
      "    show_debug_message(\"saved\");"
      "    game_end();"
      "  }"
      "}";
  gamedata::Writer writer =
      E2E_OneRoomGame({{gamedata::kEventCreate, 0, -1, create}, {gamedata::kEventStep, 0, -1, step}}, 0,
                      [](gamedata::RoomRecord& room) { room.instances.push_back({40, 8, 0, 100002}); });
  std::string game = WriteGame(writer);

  RunResult first = RunnerProcess(m_folder, {"-game", game}).Wait(60s);
  ASSERT_EQ(first.exitCode, 0) << first.output;
  ASSERT_NE(first.output.find("saved\n"), std::string::npos) << first.output;

  RunResult second = RunnerProcess(m_folder, {"-game", game}).Wait(60s);
  EXPECT_FALSE(second.signalled) << second.output;
  EXPECT_EQ(second.exitCode, 0) << second.output;
  EXPECT_NE(second.output.find("after load: 1 77 0 21\n"), std::string::npos) << second.output;
}

}  // namespace
