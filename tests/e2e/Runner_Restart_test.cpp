// A game that restarts itself through the real runner: what it measures goes on after the restart.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "e2e/E2E_Game.h"
#include "e2e/E2E_Run.h"

namespace {

using namespace std::chrono_literals;

class RunnerRestart : public E2EFolderTest {};

// Every step after the restart reads the time since the step before it, which is never negative.
TEST_F(RunnerRestart, DeltaTimeAfterARestartIsTheTimeSinceTheStepBefore) {
  const std::string create =
      "if (!variable_global_exists(\"runs\")) global.runs = 0;"
      "global.runs += 1; n = 0;";
  const std::string step =
      "n += 1;"
      "if (global.runs == 2) show_debug_message(\"delta \" + string(delta_time));"
      "if (global.runs == 1 && n == 30) game_restart();"
      "if (global.runs == 2 && n == 5) game_end();";
  gamedata::Writer writer =
      E2E_OneRoomGame({{gamedata::kEventCreate, 0, -1, create}, {gamedata::kEventStep, 0, -1, step}});
  std::string game = WriteGame(writer);
  RunnerProcess runner(m_folder, {"-noerrors", "-game", game});
  RunResult result = runner.Wait(60s);
  ASSERT_EQ(result.exitCode, 0) << result.output;
  std::vector<long long> deltas;
  std::istringstream lines(result.output);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("delta ", 0) == 0) deltas.push_back(std::stoll(line.substr(6)));
  ASSERT_EQ(deltas.size(), 5u) << result.output;
  for (long long delta : deltas) EXPECT_GT(delta, 0) << result.output;
}

// Data structures are kept by a restart and past the game's end: their ids stay, new ones take the
// lowest free ids, and destroying one nested in another frees both, in a step or the Game End event.
TEST_F(RunnerRestart, DataStructuresOutliveARestartAndTheGameEnd) {
  enum : int32_t { kEventOther = 7, kOtherGameEnd = 3 };
  const std::string create =
      "if (!variable_global_exists(\"runs\")) global.runs = 0;"
      "global.runs += 1; n = 0;";
  const std::string step =
      "n += 1;"
      "if (global.runs == 1 && n == 1) {"
      "  global.m = json_decode('{\"x\":[{\"k\":1},[2]]}');"
      "  global.l = ds_list_create(); ds_list_add(global.l, 7);"
      "  global.c = ds_list_create(); ds_list_add(global.c, 8); ds_list_add(global.c, 9);"
      "  game_restart();"
      "}"
      "if (global.runs == 2 && n == 1) {"
      "  show_debug_message(\"kept \" + json_encode(global.m) + \" \" + string(ds_list_size(global.l)) + \" \" +"
      "                     string(ds_list_find_value(global.c, 1)));"
      "  show_debug_message(\"new \" + string(ds_list_create()) + \" \" + string(ds_map_create()));"
      "  ds_map_destroy(global.m);"
      "  show_debug_message(\"freed \" + string(ds_list_create()) + \" \" + string(ds_map_create()));"
      "  global.k = json_decode('{\"y\":[[1],{\"z\":2}]}');"
      "  show_debug_message(\"decoded \" + string(global.k) + \" \" + string(ds_map_find_value(global.k, \"y\")));"
      "  game_end();"
      "}";
  // A restart performs the Game End event too: only the real end acts.
  const std::string gameEnd =
      "if (global.runs == 2) {"
      "  ds_map_destroy(global.k);"
      "  show_debug_message(\"end \" + string(ds_list_create()) + \" \" + string(ds_map_create()));"
      "}";
  gamedata::Writer writer = E2E_OneRoomGame({{gamedata::kEventCreate, 0, -1, create},
                                             {gamedata::kEventStep, 0, -1, step},
                                             {kEventOther, kOtherGameEnd, -1, gameEnd}});
  RunnerProcess runner(m_folder, {"-noerrors", "-game", WriteGame(writer)});
  RunResult result = runner.Wait(60s);
  ASSERT_EQ(result.exitCode, 0) << result.output;
  for (const char* line : {"kept { \"x\": [ { \"k\": 1.000000 }, [ 2.000000 ] ] } 1 9", "new 4 2", "freed 0 0",
                           "decoded 3 5", "end 1 1"})
    EXPECT_NE(result.output.find(std::string("\n") + line + "\n"), std::string::npos) << line << "\n" << result.output;
}

}  // namespace
