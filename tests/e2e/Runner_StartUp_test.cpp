// The runner started headless on small written games: start-up stages, shutdown on request, and
// damaged game data stopping start-up with a message.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "e2e/E2E_Game.h"
#include "e2e/E2E_Run.h"

namespace {

using namespace std::chrono_literals;

class RunnerStartUp : public E2EFolderTest {
 protected:
  static gamedata::Writer OneRoomGame() { return E2E_OneRoomGame({}); }
};

TEST_F(RunnerStartUp, RunsTheStagesEntersTheLoopAndStopsOnRequest) {
  gamedata::Writer writer = OneRoomGame();
  std::string game = WriteGame(writer);
  RunnerProcess runner(m_folder, {"-game", game});
  ASSERT_TRUE(runner.WaitForOutput("Entering main loop.", 60s)) << runner.Output();
  runner.Terminate();
  RunResult result = runner.Wait(30s);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  std::string stages[] = {"Get Resolution\n", "HighScore..", "Game..", "Math..", "Graphic..", "Action..", "File..",
                          "Resource..", "Interaction..", "3D..", "Particle..", "Misc..", "DS..", "Sound..", "DPlay..",
                          "Physics..", "Gamepad..", "Buffers..", "Networking..", "Shaders..", "Nimbo..", "Fini\n",
                          "Create Window\n", "Init Graphics\n", "IO Init\n", "VM Init\n",
                          "Do The Work\n",    "Process Chunk: GEN8", "PrepareGame()\n", "Run_Start\n",
                          "StartGame()\n",    "StartGame() - DONE\n"};
  size_t at = 0;
  for (const std::string& stage : stages) {
    size_t found = result.output.find(stage, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << stage << "\n" << result.output;
    at = found;
  }
}

// What the runner made is freed by its end, on the plain way out and on a fatal error's: under
// the leak checker a run that leaves memory behind ends with the checker's own exit code.
TEST_F(RunnerStartUp, AGameOfScriptsEndsCleanlyBothByItselfAndOnAFatalError) {
  struct Case {
    const char* name;
    const char* create;
    int exitCode;
  };
  const Case cases[] = {
      {"game_end", "scr_end(c_speed);", 0},
      {"fatal error", "show_error(\"stop\", true);", 0},
      {"run-time error", "var t; t = \"text\"; t = t - c_speed;", 255},
      {"frozen vertex buffer never deleted",
       "vertex_format_begin(); vertex_format_add_position(); f = vertex_format_end();"
       "b = vertex_create_buffer(); vertex_begin(b, f); vertex_position(b, 1, 2); vertex_end(b);"
       "vertex_freeze(b); game_end();",
       0},
  };
  for (const Case& c : cases) {
    gamedata::Writer writer = E2E_OneRoomGame({{gamedata::kEventCreate, 0, -1, c.create}});
    gamedata::AddScriptSource(writer, "scr_end", "var a; a = argument0; game_end();");
    gamedata::Options options;
    options.constants = {{"c_speed", "4"}, {"c_name", "fast"}};
    writer.SetOptions(options);
    std::string game = WriteGame(writer);
    RunnerProcess runner(m_folder, {"-noerrors", "-game", game});
    RunResult result = runner.Wait(60s);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.name << "\n" << result.output;
    EXPECT_EQ(result.output.find("LeakSanitizer"), std::string::npos) << c.name << "\n" << result.output;
  }
}

TEST_F(RunnerStartUp, DamagedGameDataStopsStartUpWithAMessage) {
  gamedata::Writer writer = OneRoomGame();
  std::string game = WriteGame(writer);
  std::filesystem::resize_file(game, std::filesystem::file_size(game) - 9);  // FORM length now disagrees
  RunnerProcess runner(m_folder, {"-game", game});
  RunResult result = runner.Wait(60s);
  EXPECT_EQ(result.exitCode, 1) << result.output;
  EXPECT_NE(result.output.find("FORM"), std::string::npos) << result.output;
  EXPECT_EQ(result.output.find("Entering main loop."), std::string::npos) << result.output;
  // No frame ran: the summary shows the statistics' start values.
  EXPECT_NE(result.output.find("minFPS, maxFPS, avgFPS\n2147483647, -2147483648, 30\n"), std::string::npos)
      << result.output;
}

TEST_F(RunnerStartUp, DataWinBesideTheWorkingFolderIsNotTakenForTheProgramFolder) {
  // "data.win" is looked for beside the program, not in the working folder: with neither a
  // "-game" option nor a carried game the player is asked for a file; headless, nothing is
  // chosen and the program ends with exit code 1.
  gamedata::Writer writer = OneRoomGame();
  WriteGame(writer, "data.win");
  RunnerProcess runner(m_folder, {});
  RunResult result = runner.Wait(60s);
  EXPECT_EQ(result.exitCode, 1) << result.output;
  // The process ends at once: the chooser's question is the last thing the runner logs, and
  // nothing is shut down.
  const std::string asked = "RunnerLoadGame: \n";
  ASSERT_NE(result.output.find(asked), std::string::npos) << result.output;
  EXPECT_EQ(result.output.substr(result.output.find(asked) + asked.size()), "") << result.output;
}

}  // namespace
