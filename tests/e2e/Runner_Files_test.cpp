// Files through the real runner: what a game leaves open is still written, whichever way it ends.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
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

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// On a full copy-on-write disk (btrfs) whose save folder takes no new names, writing over a file
// would need fresh room that is not there: every whole-file writer keeps its old file whole and
// says why once (the ini file, a saved buffer, a saved game, a model, file_copy, the high-score
// table and the achievement cache at the game's end), and file_copy answers -1.
TEST_F(RunnerFiles, OnAFullCopyOnWriteDiskEveryWholeFileWriterKeepsItsOldFileOrWritesTheNewWhole) {
  const char* files[] = {"g.ini", "buf.dat", "save.sav", "m.d3d", "copy.dat", "hiscore.dat",
                         "playerachievementcache.dat"};
  gamedata::Writer writer = E2E_OneRoomGame(
      {{gamedata::kEventCreate, 0, -1,
        "ini_open(\"g.ini\"); ini_write_string(\"s\", \"k\", \"v\"); ini_close();"
        "buf = buffer_create(4, 1, 1); buffer_write(buf, 11, \"buf\"); buffer_save(buf, \"buf.dat\");"
        "game_save(\"save.sav\");"
        "m = d3d_model_create(); d3d_model_block(m, 0, 0, 0, 1, 1, 1, 1, 1); d3d_model_save(m, \"m.d3d\");"
        "show_debug_message(\"file_copy gave \" + string(file_copy(\"source.dat\", \"copy.dat\")));"
        "highscore_add(\"me\", 100); game_end();"}});
  const std::string game = WriteGame(writer);
  const std::string old(20000, 'o');
  auto prepare = [&] {
    for (const char* name : files) std::ofstream(m_saveArea + "/" + name) << old;
    std::ofstream(m_saveArea + "/source.dat") << "copied";
  };
  // What each file becomes where nothing stands in the way.
  std::filesystem::create_directories(m_saveArea);
  prepare();
  RunnerProcess roomy(m_folder, {"-game", game});
  ASSERT_EQ(roomy.Wait(60s).exitCode, 0);
  std::vector<std::string> expected;
  for (const char* name : files) expected.push_back(Saved(name));
  int status = testsupport::RunOnSmallBtrfs(m_saveArea, [&] {
    prepare();
    testsupport::FillFileSystem(m_saveArea);
    chmod(m_saveArea.c_str(), 0555);
    if (!testsupport::DropPermissionOverridesForPrograms()) return 2;
    RunnerProcess runner(m_folder, {"-game", game});
    RunResult result = runner.Wait(60s);
    int failures = result.exitCode == 0 && result.output.find("file_copy gave -1\n") != std::string::npos ? 0 : 1;
    const std::string kept = "No space left on device; no replacement can be made (Permission denied), so the old "
                             "file is kept\n";
    for (size_t i = 0; i < std::size(files); ++i) {
      const std::string path = m_saveArea + "/" + files[i];
      // Kept whole, with the failure said once; or (content that finds room, as the queue's
      // empty one) written whole in place, said once.
      std::string line = Saved(files[i]) == expected[i]
                             ? "File " + path + " is written in place: no replacement can be made (Permission denied)\n"
                         : std::string(files[i]) == "save.sav" ? "_WriteFile: " + kept
                                                               : "Error writing file " + path + ": " + kept;
      bool whole = Saved(files[i]) == old || Saved(files[i]) == expected[i];
      if (!whole || Occurrences(result.output, line) != 1 || Occurrences(result.output, path) > 1) {
        ++failures;
        std::fprintf(stderr, "%s: %zu bytes\n", files[i], Saved(files[i]).size());
      }
    }
    if (failures) std::fprintf(stderr, "output:\n%s\n", result.output.c_str());
    chmod(m_saveArea.c_str(), 0755);
    return failures == 0 ? 0 : 1;
  });
  if (status == testsupport::kNoSmallFileSystem) GTEST_SKIP() << testsupport::kNoBtrfs;
  EXPECT_EQ(status, 0);
}

// A game that writes its files every step where no replacement can be made hears once for each
// file that it is written in place, not at every write.
TEST_F(RunnerFiles, AFileWrittenInPlaceEveryStepIsSaidOnce) {
  const char* files[] = {"t.txt", "g.ini", "buf.dat", "save.sav"};
  gamedata::Writer writer = E2E_OneRoomGame(
      {{gamedata::kEventCreate, 0, -1, "n = 0; buf = buffer_create(4, 1, 1); buffer_write(buf, 11, \"buf\");"},
       {gamedata::kEventStep, 0, -1,
        "t = file_text_open_write(\"t.txt\"); file_text_write_string(t, string(n)); file_text_close(t);"
        "ini_open(\"g.ini\"); ini_write_real(\"s\", \"k\", n); ini_close();"
        "buffer_save(buf, \"buf.dat\"); game_save(\"save.sav\");"
        "n += 1; if (n == 30) game_end();"}});
  const std::string game = WriteGame(writer);
  std::filesystem::create_directories(m_saveArea);
  const testsupport::NoNewFiles& full = testsupport::kNoNewFiles[0];
  int status = testsupport::RunOnSmallFileSystem(m_saveArea, 1024 * 1024, [&] {
    for (const char* name : files) std::ofstream(m_saveArea + "/" + name) << "old";
    std::ofstream(m_saveArea + "/playerachievementcache.dat");
    full.Make(m_saveArea);
    RunnerProcess runner(m_folder, {"-game", game});
    RunResult result = runner.Wait(60s);
    int failures = result.exitCode == 0 && Saved("t.txt") == "29" ? 0 : 1;
    for (const char* name : files) {
      const std::string line = "File " + m_saveArea + "/" + name + " is written in place: no replacement can be made (" +
                               full.reason + ")\n";
      if (Occurrences(result.output, line) != 1) {
        ++failures;
        std::fprintf(stderr, "%s: said %zu times\n", name, Occurrences(result.output, line));
      }
    }
    if (failures) std::fprintf(stderr, "output:\n%s\n", result.output.c_str());
    return failures == 0 ? 0 : 1;
  }, full.inodes);
  if (status == testsupport::kNoSmallFileSystem) GTEST_SKIP() << "no private tmpfs can be mounted here";
  EXPECT_EQ(status, 0);
}

// A run that finds no game data has no save area: it writes no file there and says nothing of one.
TEST_F(RunnerFiles, ARunWithoutGameDataWritesNoFile) {
  RunnerProcess runner(m_folder, {"-game", m_folder + "/missing.win"});
  RunResult result = runner.Wait(60s);
  EXPECT_NE(result.output.find("No game data could be read"), std::string::npos) << result.output;
  EXPECT_EQ(result.output.find("Error writing"), std::string::npos) << result.output;
  EXPECT_FALSE(std::filesystem::exists(m_saveArea));
}

}  // namespace
