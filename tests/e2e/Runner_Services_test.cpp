// The platform services across a whole run: the achievement cache in the save area.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "e2e/E2E_Game.h"
#include "e2e/E2E_Run.h"

namespace {

using namespace std::chrono_literals;

class RunnerServices : public E2EFolderTest {};

TEST_F(RunnerServices, TheAchievementCacheIsByteIdenticalAfterARun) {
  const std::string entry("\x01\x00\x00\x00" "a\x00" "\x05\x00\x00\x00", 10);
  std::filesystem::create_directories(m_saveArea);
  std::string cache = m_saveArea + "/playerachievementcache.dat";
  std::ofstream(cache, std::ios::binary) << entry;
  gamedata::Writer writer = E2E_OneRoomGame({});
  std::string game = WriteGame(writer);
  RunnerProcess runner(m_folder, {"-game", game});
  ASSERT_TRUE(runner.WaitForOutput("Entering main loop.", 60s)) << runner.Output();
  runner.Terminate();
  RunResult result = runner.Wait(30s);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  std::ifstream in(cache, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), entry);
}

}  // namespace
