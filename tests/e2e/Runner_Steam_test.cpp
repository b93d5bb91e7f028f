// A game that names a Steam application, run where the client library is absent: the id file is
// written beside the program, the failure is logged and the game runs on without Steam.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "e2e/E2E_Game.h"
#include "e2e/E2E_Run.h"
#include "support/Test_Programs.h"

namespace {

using namespace std::chrono_literals;

class RunnerSteam : public E2EFolderTest {};

TEST_F(RunnerSteam, WithoutTheLibraryTheGameRunsOnWithoutSteam) {
  gamedata::Writer writer = E2E_OneRoomGame({}, 480);
  std::string game = WriteGame(writer);
  // A copy of the runner, so that its folder (where the id file goes) is the test's own.
  std::string program = m_folder + "/runner";
  std::filesystem::copy_file(testsupport::kRunnerProgram, program);
  RunnerProcess runner(m_folder, {"-game", game}, program);
  ASSERT_TRUE(runner.WaitForOutput("Entering main loop.", 60s)) << runner.Output();
  runner.Terminate();
  RunResult result = runner.Wait(30s);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  std::string expected = "Shaders..steamfile:" + m_folder + "/steam_appid.txt\nSteam_Init\n" +
                         "ERROR: Failed to load steam_api.dll error 2\nSteamInit failed: Error loading steam_api.dll\n" +
                         "Nimbo..";
  EXPECT_NE(result.output.find(expected), std::string::npos) << result.output;
  std::ifstream in(m_folder + "/steam_appid.txt", std::ios::binary);
  std::stringstream id;
  id << in.rdbuf();
  EXPECT_EQ(id.str(), "480");
}

}  // namespace
