// Files through the real runner: what a game leaves open is still written, whichever way it ends.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/E2E_Game.h"
#include "e2e/E2E_Run.h"
#include "support/Write_Failures.h"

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


// A write past the process's file-size limit fails and is reported as a full disk is; the game
// goes on and the old file stays.
TEST_F(RunnerFiles, AWritePastTheFileSizeLimitIsReportedAndTheGameGoesOn) {
  std::filesystem::create_directories(m_saveArea);
  std::ofstream(m_saveArea + "/big.txt") << "old";
  gamedata::Writer writer = E2E_OneRoomGame(
      {{gamedata::kEventCreate, 0, -1,
        "s = \"0123456789\"; for (i = 0; i < 15; i += 1) s += s; "
        "f = file_text_open_write(\"big.txt\"); file_text_write_string(f, s); file_text_close(f); "
        "show_debug_message(\"still running\"); game_end();"}});
  std::string game = WriteGame(writer);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit lowered = saved;
  lowered.rlim_cur = 256 * 1024;  // the runner's start is limited, not this process's later writes
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lowered), 0);
  RunnerProcess runner(m_folder, {"-game", game});
  setrlimit(RLIMIT_FSIZE, &saved);
  RunResult result = runner.Wait(60s);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("Error writing file " + m_saveArea + "/big.txt: File too large\n"), std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find("still running"), std::string::npos) << result.output;
  EXPECT_EQ(Saved("big.txt"), "old");
}

// The replacements a killed run left in the save area are removed when the game next starts;
// one that another running process is writing stays.
TEST_F(RunnerFiles, TheNextStartRemovesReplacementsThatAKilledRunLeft) {
  std::filesystem::create_directories(m_saveArea + "/sub");
  for (const char* name : {".unfinished-Stale123", "sub/.unfinished-Stale456", ".unfinished-Live0000", "kept.txt"})
    std::ofstream(m_saveArea + "/" + name) << "x";
  int live = open((m_saveArea + "/.unfinished-Live0000").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(live, LOCK_EX), 0);
  gamedata::Writer writer = E2E_OneRoomGame({{gamedata::kEventCreate, 0, -1, "game_end();"}});
  std::string game = WriteGame(writer);
  RunnerProcess runner(m_folder, {"-game", game});
  RunResult result = runner.Wait(60s);
  close(live);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  std::set<std::string> left;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(m_saveArea))
    left.insert(std::filesystem::relative(entry.path(), m_saveArea).string());
  EXPECT_EQ(left, (std::set<std::string>{".unfinished-Live0000", "kept.txt", "playerachievementcache.dat", "sub"}));
}

// The high-score table a game leaves at its end is the one the next start begins with: a score
// added in the second run takes its place among the first run's, which are not lost.
TEST_F(RunnerFiles, TheHighScoreTableComesBackOnTheNextStart) {
  const char* runs[] = {
      "highscore_add(\"first\", 500); highscore_add(\"second\", 10); game_end();",
      "s = \"\"; for (i = 1; i <= 3; i += 1) s += highscore_name(i) + \" \" + string(highscore_value(i)) + \";\";"
      "f = file_text_open_write(\"seen.txt\"); file_text_write_string(f, s); file_text_close(f);"
      "highscore_add(\"third\", 200); game_end();",
  };
  for (const char* create : runs) {
    gamedata::Writer writer = E2E_OneRoomGame({{gamedata::kEventCreate, 0, -1, create}});
    std::string game = WriteGame(writer);
    RunnerProcess runner(m_folder, {"-game", game});
    RunResult result = runner.Wait(60s);
    ASSERT_EQ(result.exitCode, 0) << result.output;
  }
  EXPECT_EQ(Saved("seen.txt"), "first 500;second 10;<nobody> 0;");
  // The file the second run wrote holds all three, best first.
  std::string table = Saved("hiscore.dat");
  size_t first = table.find("first"), third = table.find("third"), second = table.find("second");
  ASSERT_NE(second, std::string::npos) << table;
  EXPECT_LT(first, third);
  EXPECT_LT(third, second);
}

// Where the save area takes no new file (no free inode left), every writer a game has writes its
// file over the old one, as it writes it where there is room, and the output says so once for
// each: text, binary and single files, the ini file, a saved buffer, a saved game and the
// high-score table at the game's end.
TEST_F(RunnerFiles, WhereNoReplacementCanBeMadeEveryWriterWritesItsFileInPlace) {
  const char* files[] = {"t.txt", "b.bin", "s.txt", "g.ini", "buf.dat", "save.sav", "hiscore.dat"};
  gamedata::Writer writer = E2E_OneRoomGame(
      {{gamedata::kEventCreate, 0, -1,
        "t = file_text_open_write(\"t.txt\"); file_text_write_string(t, \"text\"); file_text_close(t);"
        "b = file_bin_open(\"b.bin\", 1); file_bin_write_byte(b, 65); file_bin_close(b);"
        "file_open_write(\"s.txt\"); file_write_string(\"single\"); file_close();"
        "ini_open(\"g.ini\"); ini_write_string(\"s\", \"k\", \"v\"); ini_close();"
        "buf = buffer_create(4, 1, 1); buffer_write(buf, 11, \"buf\"); buffer_save(buf, \"buf.dat\");"
        "game_save(\"save.sav\"); highscore_add(\"me\", 100); game_end();"}});
  const std::string game = WriteGame(writer);
  auto prepare = [&] {
    for (const char* name : files) std::ofstream(m_saveArea + "/" + name) << std::string(300, 'o');
    std::ofstream(m_saveArea + "/playerachievementcache.dat");  // as the game leaves it: not written again
  };
  std::filesystem::create_directories(m_saveArea);
  prepare();
  RunnerProcess roomy(m_folder, {"-game", game});
  RunResult result = roomy.Wait(60s);
  ASSERT_EQ(result.exitCode, 0) << result.output;
  ASSERT_EQ(result.output.find("in place"), std::string::npos) << result.output;
  std::vector<std::string> expected;
  for (const char* name : files) expected.push_back(Saved(name));

  const testsupport::NoNewFiles& full = testsupport::kNoNewFiles[0];
  int status = testsupport::RunOnSmallFileSystem(m_saveArea, 1024 * 1024, [&] {
    prepare();
    full.Make(m_saveArea);
    RunnerProcess runner(m_folder, {"-game", game});
    RunResult cramped = runner.Wait(60s);
    int failures = cramped.exitCode == 0 ? 0 : 1;
    for (size_t i = 0; i < std::size(files); ++i) {
      const std::string line = "File " + m_saveArea + "/" + files[i] +
                               " is written in place: no replacement can be made (" + full.reason + ")\n";
      size_t at = cramped.output.find(line);
      if (Saved(files[i]) != expected[i] || at == std::string::npos ||
          cramped.output.find(line, at + 1) != std::string::npos) {
        ++failures;
        std::fprintf(stderr, "%s: %zu bytes (%zu expected)\n", files[i], Saved(files[i]).size(), expected[i].size());
      }
    }
    if (failures) std::fprintf(stderr, "output:\n%s\n", cramped.output.c_str());
    return failures == 0 ? 0 : 1;
  }, full.inodes);
  if (status == testsupport::kNoSmallFileSystem) GTEST_SKIP() << "no private tmpfs can be mounted here";
  EXPECT_EQ(status, 0);
}

}  // namespace
