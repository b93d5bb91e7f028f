// The runner's folders as a player's environment gives them: the game folder from a relative
// game file name, and the save folder when the user's folders cannot hold one.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "e2e/E2E_Game.h"
#include "e2e/E2E_Run.h"

namespace {

using namespace std::chrono_literals;

// Sets (or with nullopt unsets) a variable of this process, which the runner inherits, until the
// end of the scope.
class EnvironmentChange {
 public:
  EnvironmentChange(const char* name, std::optional<std::string> value) : m_name(name) {
    if (const char* old = getenv(name)) m_old = old;
    value ? setenv(name, value->c_str(), 1) : unsetenv(name);
  }
  ~EnvironmentChange() { m_old ? setenv(m_name, m_old->c_str(), 1) : unsetenv(m_name); }

 private:
  const char* m_name;
  std::optional<std::string> m_old;
};

using RunnerFolders = E2EFolderTest;

// A game named by a relative path, also a bare name run from the game's own folder, has that
// folder, made absolute, as its game folder: it reads files shipped beside it and nothing from
// the root of the file system.
TEST_F(RunnerFolders, ARelativeGameFileNameGivesTheAbsoluteFolderOfTheGame) {
  const std::string report =
      "s = working_directory + \"|\";"
      "f = file_text_open_read(\"beside.txt\");"
      "if (f >= 0) { s += file_text_read_string(f); file_text_close(f); } else { s += \"missing\"; }"
      "g = file_text_open_read(\"etc/hostname\"); if (g >= 0) { file_text_close(g); }"
      "p = file_text_open_read(\"etc/passwd\"); if (p >= 0) { file_text_close(p); }"
      "show_debug_message(\"folders:\" + s + \"|\" + string(g) + \"|\" + string(p) + \":end\"); game_end();";
  struct Case {
    const char* gameFolder;  // inside the test's folder
    const char* workFolder;  // where the runner starts
    const char* name;        // as given to -game
  } cases[] = {{"", "", "game.win"},
               {"", "", "./game.win"},
               {"sub", "", "sub/game.win"},
               {"x", "w", "../x/game.win"},
               {"x y", "w", "../x y/./game.win"}};
  for (const Case& c : cases) {
    std::string folder = c.gameFolder[0] ? m_folder + "/" + c.gameFolder : m_folder;
    std::string work = c.workFolder[0] ? m_folder + "/" + c.workFolder : m_folder;
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(work);
    gamedata::Writer writer = E2E_OneRoomGame({{gamedata::kEventCreate, 0, -1, report}});
    std::string error;
    ASSERT_TRUE(writer.WriteFile(folder + "/game.win", &error)) << error;
    std::ofstream(folder + "/beside.txt") << "shipped";
    RunnerProcess runner(work, {"-game", c.name});
    RunResult result = runner.Wait(60s);
    EXPECT_EQ(result.exitCode, 0) << c.name << "\n" << result.output;
    EXPECT_NE(result.output.find("folders:" + folder + "|shipped|-1|-1:end"), std::string::npos)
        << c.name << "\n" << result.output;
  }
}

TEST_F(RunnerFolders, StartUpSaysOnceWhenNoSaveFolderCanBeMade) {
  std::ofstream(m_folder + "/a_file") << "in the way";
  gamedata::Writer writer = E2E_OneRoomGame({{gamedata::kEventCreate, 0, -1, "game_end();"}});
  std::string game = WriteGame(writer);
  const std::string line = "No save folder: " + m_folder + "/a_file/data/E2E cannot be made; the game cannot save files\n";
  {
    EnvironmentChange data("XDG_DATA_HOME", m_folder + "/a_file/data");
    RunnerProcess runner(m_folder, {"-game", game});
    RunResult result = runner.Wait(60s);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    size_t at = result.output.find(line);
    ASSERT_NE(at, std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("No save folder", at + 1), std::string::npos) << result.output;
  }
  // A folder that is not there yet but can be made is not reported. (Without HOME the folder
  // lies in the user's real home, which a test must not write into: the file layer's tests cover
  // that case.)
  EnvironmentChange data("XDG_DATA_HOME", m_folder + "/not/yet");
  RunnerProcess runner(m_folder, {"-game", game});
  RunResult result = runner.Wait(60s);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output.find("No save folder"), std::string::npos) << result.output;
}

}  // namespace
