// Files through the real runner: what a game leaves open is still written, whichever way it ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "e2e/E2E_Game.h"
#include "e2e/E2E_Run.h"

namespace {

using namespace std::chrono_literals;

class RunnerFiles : public E2EFolderTest {
 protected:
  std::string Saved(const std::string& name) const {
    std::ifstream in(m_saveArea + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

// A file written is put in place when it is closed; the ones a game never closes are closed for
// it at its end, also on a fatal error's way out.
TEST_F(RunnerFiles, FilesLeftOpenAreWrittenWhenTheGameEnds) {
  struct Case {
    const char* name;
    const char* end;
    int exitCode;
  };
  const Case cases[] = {
      {"game_end", "game_end();", 0},
      {"fatal run-time error", "var word; word = \"text\"; word = word - 4;", 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(m_saveArea);
    std::string create = std::string(
                             "t = file_text_open_write(\"open.txt\"); file_text_write_string(t, \"text\");"
                             "b = file_bin_open(\"open.bin\", 1); file_bin_write_byte(b, 65);") +
                         c.end;
    gamedata::Writer writer = E2E_OneRoomGame({{gamedata::kEventCreate, 0, -1, create}});
    std::string game = WriteGame(writer);
    RunnerProcess runner(m_folder, {"-noerrors", "-game", game});
    RunResult result = runner.Wait(60s);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
    EXPECT_EQ(Saved("open.txt"), "text") << result.output;
    EXPECT_EQ(Saved("open.bin"), "A") << result.output;
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_saveArea))
      if (entry.path().filename().string().rfind("open.", 0) == 0) names.insert(entry.path().filename());
    EXPECT_EQ(names, (std::set<std::string>{"open.bin", "open.txt"}));  // nothing half-written left behind
  }
}

}  // namespace
