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
// destroyed instance gone and the saved state back: the score, the instance's variables and
// position, its path, timeline and alarm.
TEST_F(RunnerSaves, ASaveMadeInTheStepOfADestroyLoadsInTheNextRun) {
  const char* create = "saved_world = 0; asked = 0; ticks = 0;";
  const char* step =
      "if (id == 100001) {"
      "  if (saved_world) {"
      "    ticks += 1;"
      "    if (ticks == 1) {"
      "      show_debug_message(\"loaded: \" + string(score) + \" \" + string(x) + \" \" + string(path_index) + \" \""
      "                         + string(path_position) + \" \" + string(timeline_index) + \" \""
      "                         + string(timeline_position) + \" \" + string(alarm[0]));"
      "    }"
      "    if (ticks == 3) {"
      "      show_debug_message(\"after load: \" + string(instance_number(obj_only)) + \" \""
      "                         + string(instance_exists(100002)));"
      "      game_end();"
      "    }"
      "  } else if (file_exists(\"slot.sav\")) {"
      "    if (!asked) { asked = 1; game_load(\"slot.sav\"); }"
      "  } else {"
      "    with (100002) instance_destroy();"
      "    path_start(path_line, 2, 0, true); path_position = 0.25;"
      "    timeline_index = tl_far; timeline_running = true; timeline_position = 5;"
      "    alarm[0] = 40;"
      "    score = 77; x = 21;"
      "    saved_world = 1; game_save(\"slot.sav\"); saved_world = 0;"
      "    show_debug_message(\"saved\");"
      "    game_end();"
      "  }"
      "}";
  gamedata::Writer writer =
      E2E_OneRoomGame({{gamedata::kEventCreate, 0, -1, create},
                       {gamedata::kEventStep, 0, -1, step},
                       {gamedata::kEventAlarm, 0, -1, "score += 1;"}},
                      0, [](gamedata::RoomRecord& room) { room.instances.push_back({40, 8, 0, 100002}); });
  gamedata::PathRecord path;
  path.name = "path_line";
  path.points = {{0, 0, 100}, {100, 0, 100}};
  gamedata::AddPath(writer, path);
  gamedata::TimelineRecord timeline;
  timeline.name = "tl_far";
  timeline.moments = {{1000, -1, "score += 1;"}};
  gamedata::AddTimeline(writer, timeline);
  std::string game = WriteGame(writer);

  RunResult first = RunnerProcess(m_folder, {"-game", game}).Wait(60s);
  ASSERT_EQ(first.exitCode, 0) << first.output;
  ASSERT_NE(first.output.find("saved\n"), std::string::npos) << first.output;

  RunResult second = RunnerProcess(m_folder, {"-game", game}).Wait(60s);
  EXPECT_FALSE(second.signalled) << second.output;
  EXPECT_EQ(second.exitCode, 0) << second.output;
  // The load's step has run its timeline and alarm stages, but not yet its motion.
  EXPECT_NE(second.output.find("loaded: 77 21 0 0.25 0 6 39\n"), std::string::npos) << second.output;
  EXPECT_NE(second.output.find("after load: 1 0\n"), std::string::npos) << second.output;
}

}  // namespace
