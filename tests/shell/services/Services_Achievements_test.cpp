/*
 * Checks a queue of achievement posts that is kept in memory and mirrored to a file in the save
 * area. The tests plant file bytes, load them, then compare the entries and the file after ticks,
 * adds or shutdown. The queue is global state shared by the tests, so the fixture resets it around
 * each one. The last test drives the send cycle by hand: log in, process, answer, process again.
 */
#include "shell/services/Services_Achievements.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "library/File_Test_Fixture.h"
#include "shell/services/Services_Main.h"

namespace {

class AchievementCache : public FileAreas {
 protected:
  void SetUp() override {
    FileAreas::SetUp();
    AchievementCache_Reset();
    // Empty hooks replace those an earlier test set, so its recorder is not called from here.
    AchievementCache_SetSendHooks(AchievementSendHooks{});
  }
  void TearDown() override {
    AchievementCache_Reset();
    FileAreas::TearDown();
  }
  std::string File() { return Read(save + "/playerachievementcache.dat"); }
};

// Four bytes, a NUL-ended text, four bytes: 4 + 2 + 4 = 10. The literal is split because "\x00a"
// would read as one hex escape, and the length is given because the bytes hold NULs.
const std::string kOneEntry("\x01\x00\x00\x00" "a\x00" "\x05\x00\x00\x00", 10);

TEST_F(AchievementCache, ARunLeavesTheFileByteIdentical) {
  Write(save + "/playerachievementcache.dat", kOneEntry);
  AchievementCache_Load();
  EXPECT_EQ(File(), kOneEntry);
  for (int step = 0; step < 3; ++step) Services_Tick();  // never logged in here: never sent
  Services_Shutdown();
  EXPECT_EQ(File(), kOneEntry);
  ASSERT_EQ(AchievementCache_Entries().size(), 1u);
  EXPECT_EQ(AchievementCache_Entries()[0].text, "a");
}

// The file is replaced or removed behind the cache's back: shutdown writes the queue again,
// changed or not.
TEST_F(AchievementCache, ShutdownAlwaysWritesTheQueue) {
  const std::string path = save + "/playerachievementcache.dat";
  for (const std::string& start : {std::string(), kOneEntry}) {
    AchievementCache_Reset();
    Write(path, start);
    AchievementCache_Load();
    Write(path, "replaced");
    Services_Shutdown();
    EXPECT_EQ(File(), start) << start.size();
    std::filesystem::remove(path);
    // The first shutdown must leave the queue in memory, or this one could not restore the removed
    // file.
    Services_Shutdown();
    EXPECT_EQ(File(), start) << start.size();
  }
}

TEST_F(AchievementCache, AnIncompleteLastEntryIsDropped) {
  // The cuts end inside the leading number (3), after the text but before its NUL (5), and one
  // byte short of the closing number (9).
  for (size_t cut : {size_t{3}, size_t{5}, size_t{9}}) {
    AchievementCache_Reset();
    Write(save + "/playerachievementcache.dat", kOneEntry + kOneEntry.substr(0, cut));
    AchievementCache_Load();
    EXPECT_EQ(AchievementCache_Entries().size(), 1u) << cut;
    // No shutdown has run: loading alone already rewrites the file without the partial entry.
    EXPECT_EQ(File(), kOneEntry) << cut;
  }
}

TEST_F(AchievementCache, NoFileLeavesTheQueueEmptyAndShutdownWritesAnEmptyFile) {
  AchievementCache_Load();
  EXPECT_TRUE(AchievementCache_Entries().empty());
  EXPECT_EQ(File(), "<missing>");
  Services_Shutdown();
  EXPECT_EQ(File(), "");
}

// A run that never read the queue (one that found no game data, so no save area) writes no file.
TEST_F(AchievementCache, AQueueNeverReadIsNotWritten) {
  Services_Shutdown();
  EXPECT_EQ(File(), "<missing>");
  EXPECT_EQ(output.text, "");
}

TEST_F(AchievementCache, AddsStopPastTheLimit) {
  std::string full;
  for (int i = 0; i < kAchievementCacheLimit; ++i) full += kOneEntry;
  Write(save + "/playerachievementcache.dat", full);
  AchievementCache_Load();
  AchievementCache_Add(1, "x", 0);  // the count was 2048: appended
  EXPECT_EQ(AchievementCache_Entries().size(), 2049u);
  AchievementCache_Add(1, "x", 0);  // 2049: ignored
  EXPECT_EQ(AchievementCache_Entries().size(), 2049u);
  // The added entry also takes 4 + 2 + 4 bytes, and it reaches the file without a shutdown.
  EXPECT_EQ(File().size(), 2049u * 10);
}

// The send cycle a platform with an achievement service would run.
std::string g_sent;
TEST_F(AchievementCache, AFailedPostWaitsAndGoesBehindTheOthers) {
  AchievementSendHooks hooks;
  hooks.send = [](const char* text, int32_t value) { g_sent += std::string(text) + "=" + std::to_string(value) + ";"; };
  AchievementCache_SetSendHooks(hooks);
  AchievementCache_Add(1, "first", 1);
  AchievementCache_Add(4, "second", 2);
  AchievementCache_SetLoggedIn(true);
  // The record is a global that outlives the test, so it is emptied before the first counted send.
  g_sent.clear();
  AchievementCache_Process();
  EXPECT_EQ(g_sent, "first=1;");
  AchievementCache_Answer(false);
  AchievementCache_Process();
  ASSERT_EQ(AchievementCache_Entries().size(), 2u);
  // The failed "first" stays queued but moves behind "second", which therefore goes out next.
  EXPECT_EQ(AchievementCache_Entries()[0].text, "second");
  for (int i = 0; i <= 600; ++i) AchievementCache_Process();  // the wait
  AchievementCache_Process();
  EXPECT_EQ(g_sent, "first=1;second=2;");
  AchievementCache_Answer(true);
  AchievementCache_Process();
  ASSERT_EQ(AchievementCache_Entries().size(), 1u);
  EXPECT_EQ(File(), std::string("\x01\x00\x00\x00" "first\x00" "\x01\x00\x00\x00", 14));
}

}  // namespace
