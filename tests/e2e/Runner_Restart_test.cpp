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

}  // namespace
