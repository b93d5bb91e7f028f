/*
 * Checks the high score table through its script functions and its C++ interface: the order of
 * entries, the bytes of the saved file, what is kept of damaged data, and how the table is drawn.
 * The table, its texts, its changed flag and its drawing hooks are global, so the fixture resets
 * the table and texts before each test and points the save directory at a fresh temporary one.
 * Score_SaveOnExit writes the file only after a change, so tests add an entry before they expect
 * one.
 */
#include "shell/HighScore_Table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <tuple>
#include <vector>
#include <string>

#include "library/LoadSave_Paths.h"
#include "platform/files/Platform_Files.h"
#include "shell/Dialog_Test_Support.h"
#include "support/Capture_Console.h"
#include "support/Write_Failures.h"

using shelltest::Call;

namespace {

class HighScores : public testing::Test {
 protected:
  void SetUp() override {
    shelltest::EnsureRegistered();
    root = PlatformFiles::MakeUniqueDirectory(PlatformFiles::TempRoot(), "hiscore_test_");
    ASSERT_FALSE(root.empty());
    ASSERT_TRUE(PlatformFiles::MakeDirectory(root + "/game"));
    ASSERT_TRUE(PlatformFiles::MakeDirectory(root + "/save"));
    LoadSave_SetGameDirectory((root + "/game").c_str());
    LoadSave_SetSaveDirectory((root + "/save").c_str());
    // The texts come before the reset, because clearing the table fills it with the empty name
    // that is set at that moment.
    Score_SetStrings("", "<nobody>", "press <Escape> to close");
    Score_Reset();
    Score_ReadBytes(nullptr, 0);  // clears the changed flag
  }
  void TearDown() override {
    // TearDown also runs when SetUp failed to make the directory, and there is then no tree to
    // delete.
    if (!root.empty()) PlatformFiles::DeleteTree(root);
  }
  std::string FilePath() const { return root + "/save/hiscore.dat"; }
  std::string ReadFile() const {
    std::ifstream in(FilePath(), std::ios::binary);
    // Tells a file that was never written from one that is empty.
    if (!in) return "<missing>";
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::string root;
};

TEST_F(HighScores, EqualScoresLandBelowAndLowScoresChangeNothing) {
  Call("highscore_add", {"first", 100});
  Call("highscore_add", {"second", 100});
  EXPECT_EQ(Call("highscore_name", {1}).str(), "first");
  EXPECT_EQ(Call("highscore_name", {2}).str(), "second");
  // Counted from 0, unlike the script functions: the second entry is position 1 here and 2 in
  // highscore_name.
  EXPECT_EQ(Score_LastPosition(), 1);
  EXPECT_EQ(Call("highscore_value", {3}).real(), 0);
  EXPECT_EQ(Call("highscore_name", {3}).str(), "<nobody>");
  EXPECT_EQ(Call("highscore_value", {11}).real(), 0);
  EXPECT_EQ(Call("highscore_name", {0}).str(), "");

  // Two entries of 100 leave eight places, so the first eight fillers fill the table and the last
  // two, equal to its lowest score, are turned away.
  for (int i = 0; i < 10; ++i) Call("highscore_add", {"filler", 50});
  // Saving clears the changed flag, so the check below sees only what adding the low score did.
  Score_SaveOnExit();
  Call("highscore_add", {"low", 10});
  EXPECT_FALSE(Score_Changed());
  EXPECT_EQ(Call("highscore_value", {10}).real(), 50);
}

TEST_F(HighScores, ARunThatInsertsNothingWritesNoFile) {
  Call("highscore_clear", {});
  // Clearing alone does not count as a change worth saving.
  Score_SaveOnExit();
  EXPECT_EQ(ReadFile(), "<missing>");
}

TEST_F(HighScores, FileStartsWithMagicAndItsLengthAndReadsBack) {
  Call("highscore_add", {"ten", 10});   // the score's bytes hold a line feed
  Score_Add(nullptr, 5);                // an entry without a name
  Call("highscore_add", {"big", 70000});
  Score_SaveOnExit();
  std::string bytes = ReadFile();
  ASSERT_GE(bytes.size(), 8u);
  EXPECT_EQ(bytes.substr(0, 4), "HISC");
  // The length is stored low byte first and covers the whole file, header included. Each char goes
  // through uint8_t so that bytes from 0x80 up do not turn negative.
  uint32_t stored = static_cast<uint8_t>(bytes[4]) | static_cast<uint8_t>(bytes[5]) << 8 |
                    static_cast<uint8_t>(bytes[6]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(bytes[7])) << 24;
  EXPECT_EQ(stored, bytes.size());
  EXPECT_FALSE(Score_Changed());

  Score_Reset();
  Score_Load();
  EXPECT_EQ(Score_GetValue(1), 70000);
  EXPECT_STREQ(Score_GetName(2), "ten");
  EXPECT_EQ(Score_GetValue(2), 10);
  // An entry added without a name comes back as null, which keeps it apart from an unused place
  // with its placeholder text.
  EXPECT_EQ(Score_GetName(3), nullptr);
  EXPECT_EQ(Score_GetValue(3), 5);
  EXPECT_STREQ(Score_GetName(4), "<nobody>");
}

TEST_F(HighScores, ForeignShortOrOverlongFilesKeepWhatTheyCannotRead) {
  std::vector<uint8_t> good;
  Score_Set(1, "keep", 9);
  Score_Add("second", 3);
  // These bytes hold a score of 9 in first place, so reading any of the copy that lacks its last
  // byte would show up as something other than 0.
  good = Score_WriteBytes();

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int32_t firstScore;
  } cases[] = {
      {"foreign magic", {'N', 'O', 'P', 'E', 8, 0, 0, 0}, 0},
      {"shorter than its length", std::vector<uint8_t>(good.begin(), good.end() - 1), 0},
      {"empty", {}, 0},
  };
  for (const Case& c : cases) {
    Score_Reset();
    Score_ReadBytes(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
    EXPECT_EQ(Score_GetValue(1), c.firstScore) << c.what;
    EXPECT_STREQ(Score_GetName(1), "<nobody>") << c.what;
  }

  // A name longer than 256 bytes stops the reading; earlier entries stay read.
  std::vector<uint8_t> bad = {'H', 'I', 'S', 'C', 0, 0, 0, 0, 1, 0, 0, 0, 'a', 7, 0, 0, 0, 0x01, 0x01, 0, 0};
  // The length has to match, here 21 bytes, or the data would be refused before its entries. The
  // first entry is name length 1, 'a' and score 7; the second claims 0x0101 = 257 bytes, one too
  // many.
  bad[4] = static_cast<uint8_t>(bad.size());
  Score_Reset();
  Score_ReadBytes(bad.data(), static_cast<int32_t>(bad.size()));
  EXPECT_STREQ(Score_GetName(1), "a");
  EXPECT_EQ(Score_GetValue(1), 7);
  EXPECT_STREQ(Score_GetName(2), "<nobody>");
}

// The file keeps names of at most 256 bytes: a longer one is written cut to the whole characters
// that fit, so that it and the entries after it are read back.
TEST_F(HighScores, ALongNameIsWrittenCutToWholeCharactersAndTheTableStillReadsBack) {
  std::string chinese;
  for (int i = 0; i < 100; ++i) chinese += "\xe4\xb8\xad";  // 300 bytes
  const std::string ascii(300, 'a');
  Call("highscore_add", {chinese.c_str(), 30});
  Call("highscore_add", {ascii.c_str(), 20});
  Call("highscore_add", {"short", 10});
  EXPECT_EQ(Call("highscore_name", {1}).str(), chinese);  // the table itself keeps it whole
  std::vector<uint8_t> bytes = Score_WriteBytes();
  Score_Reset();
  Score_ReadBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
  // Each character takes 3 bytes, and 85 of them make 255; a cut at 256 would split the next one.
  EXPECT_EQ(Score_GetName(1), chinese.substr(0, 255));
  EXPECT_EQ(Score_GetValue(1), 30);
  EXPECT_EQ(Score_GetName(2), ascii.substr(0, 256));
  EXPECT_STREQ(Score_GetName(3), "short");
  EXPECT_EQ(Score_GetValue(3), 10);
  EXPECT_STREQ(Score_GetName(4), "<nobody>");
}

// The table written at exit over an old one that can get no replacement beside it (no free
// inode) is written over it, as it is where there is room, and the console says so once; a
// table that cannot be written at all is named on the console.
TEST_F(HighScores, ATableThatCanGetNoReplacementIsWrittenOverTheOldOne) {
  Call("highscore_add", {"first", 100});
  Score_SaveOnExit();
  const std::string written = ReadFile();
  const std::string save = root + "/save";
  for (bool existing : {true, false}) {
    SCOPED_TRACE(existing ? "over an old table" : "a new table");
    int status = testsupport::RunOnSmallFileSystem(save, 256 * 1024, [&] {
      // Written before the inodes run out, so the old file has one to be overwritten through.
      // Being longer than the new table, it would leave a tail behind if it were not shortened.
      if (existing) std::ofstream(FilePath()) << "old table, longer than the new one: " << std::string(200, 'o');
      testsupport::UseEveryInode(save);
      CapturedOutput console;
      // The save above cleared the changed flag, so the entry is added again to give the exit
      // something to write.
      Score_Reset();
      Call("highscore_add", {"first", 100});
      Score_SaveOnExit();
      const std::string said =
          existing ? "File " + FilePath() + " is written in place: no replacement can be made (No space left on device)\n"
                   : "Error writing file " + FilePath() + ": No space left on device\n";
      // Comparing the whole console text also catches a message that is printed twice.
      bool held = ReadFile() == (existing ? written : "<missing>") && console.text == said;
      if (!held) std::fprintf(stderr, "file of %zu bytes\nconsole:\n%s\n", ReadFile().size(), console.text.c_str());
      return held ? 0 : 1;
    }, 8);
    if (status == testsupport::kNoSmallFileSystem) GTEST_SKIP() << "no private tmpfs can be mounted here";
    EXPECT_EQ(status, 0);
  }
}

TEST_F(HighScores, NewEmptyNameFillsTheClearedTable) {
  Call("highscore_set_strings", {"Best", "---", "bye"});
  Call("highscore_clear", {});
  EXPECT_EQ(Call("highscore_name", {5}).str(), "---");
  Call("highscore_set_strings", {1, 2, 3});  // not texts: the settings become null
  Call("highscore_clear", {});
  EXPECT_EQ(Call("highscore_name", {5}).str(), "");
  EXPECT_FALSE(Score_Display().hasCaption);
}

TEST_F(HighScores, DrawingPutsNamesLeftAndScoresRightAligned) {
  // Static, so the hook can reach it without a capture; it is emptied first in case the test is
  // repeated in one process.
  static std::vector<std::tuple<float, float, std::string>> drawn;
  drawn.clear();
  HighScoreHooks hooks;
  hooks.drawText = [](float x, float y, const char* text) { drawn.emplace_back(x, y, text); };
  hooks.textWidth = [](const char* text) { return 10.0f * static_cast<float>(std::strlen(text)); };
  Score_SetHooks(hooks);
  Score_Set(1, "ann", 250);
  Call("draw_highscore", {10, 20, 210, 220});
  // The hooks are global and would otherwise still be called by later tests.
  Score_SetHooks(HighScoreHooks());
  ASSERT_EQ(drawn.size(), 20u);
  EXPECT_EQ(drawn[0], std::make_tuple(10.0f, 20.0f, std::string("ann")));
  // At 10 units a character "250" is 30 wide, so it starts at 210 - 30 = 180 to end on the right
  // edge.
  EXPECT_EQ(drawn[1], std::make_tuple(180.0f, 20.0f, std::string("250")));
  // Ten rows share the height, (220 - 20) / 10 = 20 each, which puts the second row at 40. Name
  // and score alternate, so index 2 is that row's name.
  EXPECT_EQ(std::get<1>(drawn[2]), 40.0f);
}

}  // namespace
