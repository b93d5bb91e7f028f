// Leaderboards: lookups with the pending list, uploads with their retries, downloads delivered as
// "Steam" events with the entries' JSON text, and the cache's bound.
#include "net/steam/Steam_Fixture.h"

using namespace steamtest;
using testsupport::CallBuiltin;
using testsupport::CallReal;

namespace {

// Each test begins with Steam running, the statistics received and an empty output, so the output
// checks see leaderboard lines alone.
class SteamLeaderboard : public SteamTest {
 protected:
  void SetUp() override {
    SteamTest::SetUp();
    StartWithStats();
  }
  // Steps until the collected events reach count (a few steps at most).
  void StepUntilEvents(size_t count) {
    for (int i = 0; i < 10 && events.size() < count; ++i) {
      Pump();
      CollectEvents();
    }
  }
};

TEST_F(SteamLeaderboard, ADownloadBeforeTheBoardIsKnownDeliversItsEventAfterTheLookup) {
  fake.AddBoard("Scores", 3);
  fake.friendNames = {{1000, "Ann"}, {1001, "Bob"}, {1002, "Cy"}};
  // Read before the call, because the built-in returns the id of the request it makes and the
  // event carries the same id.
  int32_t next = Http_NextRequestId();
  EXPECT_EQ(CallBuiltin("steam_download_scores", {"Scores", 1, 10}).real(), next);
  EXPECT_EQ(fake.finds, 1);
  // The lookup has gone out, but the download waits until the board is known.
  EXPECT_TRUE(fake.downloads.empty());
  EXPECT_EQ(CollectEvents(), 0);  // nothing is collected while the request waits
  StepUntilEvents(1);
  ASSERT_EQ(events.size(), 1u);
  ASSERT_EQ(fake.downloads.size(), 1u);
  EXPECT_EQ(fake.downloads[0].type, kLeaderboardGlobal);
  EXPECT_EQ(fake.downloads[0].start, 1);
  EXPECT_EQ(fake.downloads[0].end, 10);
  const AsyncEvent& e = events[0];
  EXPECT_EQ(e.number, 69);
  EXPECT_EQ(e.values.size(), 5u);
  EXPECT_EQ(e.Real("id"), next);
  EXPECT_EQ(e.Real("status"), 0);
  EXPECT_EQ(e.Text("lb_name"), "Scores");
  EXPECT_EQ(e.Real("num_entries"), 3);
  EXPECT_EQ(e.Text("entries"),
            "{\n\"entries\": [\n"
            "{ \"name\":\"Ann\" , \"score\":30 , \"rank\":1 },\n"
            "{ \"name\":\"Bob\" , \"score\":20 , \"rank\":2 },\n"
            "{ \"name\":\"Cy\" , \"score\":10 , \"rank\":3 }\n"
            "]}");
  EXPECT_EQ(output.text, "found leaderboard: Scores\nSending queued LB get: Scores, " + std::to_string(next) +
                             ", 0, 1, 10 \ngot scores for lb:Scores 3 entries\n");
  // A delivered request has to leave the request list, or the next collection could find it again.
  EXPECT_EQ(Http_FirstRequest(), nullptr);
}

TEST_F(SteamLeaderboard, DownloadKindsAndRangesReachTheClient) {
  fake.AddBoard("B", 1);
  // Makes the board known first, so the two downloads below reach the client at once and can be
  // checked without a step.
  CallBuiltin("steam_create_leaderboard", {"B", 1, 1});
  Pump();  // found
  CallBuiltin("steam_download_scores_around_user", {"B", -2.5, 2.5});
  CallBuiltin("steam_download_friends_scores", {"B"});
  ASSERT_EQ(fake.downloads.size(), 2u);
  EXPECT_EQ(fake.downloads[0].type, kLeaderboardAroundUser);
  EXPECT_EQ(fake.downloads[0].start, -2);  // halves to even
  EXPECT_EQ(fake.downloads[0].end, 2);
  EXPECT_EQ(fake.downloads[1].type, kLeaderboardFriends);
  // The friends download takes no range from the script, and zeros are passed for both ends.
  EXPECT_EQ(fake.downloads[1].start, 0);
  EXPECT_EQ(fake.downloads[1].end, 0);
  StepUntilEvents(2);
  EXPECT_EQ(events.size(), 2u);
}

TEST_F(SteamLeaderboard, EntriesTextHandlesNamesCountsAndEmptyBoards) {
  struct Case {
    const char* what;
    int entries;
    std::string name;
    double count;
    std::string json;
  };
  const Case cases[] = {
      {"no entries", 0, "", 0, "{\n\"entries\": [\n]}"},
      {"quote and backslash", 1, "a\"b\\c", 1, "{\n\"entries\": [\n{ \"name\":\"a\\\"b\\\\c\" , \"score\":10 , \"rank\":1 }\n]}"},
      {"control characters", 1, "x\ny\t\x01", 1,
       "{\n\"entries\": [\n{ \"name\":\"x\\ny\\t\\u0001\" , \"score\":10 , \"rank\":1 }\n]}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    events.clear();
    // Each case uses a board of its own, because a name seen before would already be known with
    // its old entry count.
    std::string board = std::string("board ") + c.what;
    fake.AddBoard(board, c.entries);
    // 1000 is the user of the fake's first entry, so this name lands in the text under test.
    fake.friendNames[1000] = c.name;
    CallBuiltin("steam_download_scores", {board.c_str(), 0, 10});
    StepUntilEvents(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Real("num_entries"), c.count);
    EXPECT_EQ(events[0].Text("entries"), c.json);
  }
}

TEST_F(SteamLeaderboard, AtMostAHundredEntriesAreDelivered) {
  fake.AddBoard("Big", 150);
  CallBuiltin("steam_download_scores", {"Big", 1, 150});
  StepUntilEvents(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Real("num_entries"), 100);
  std::string json = events[0].Text("entries");
  size_t objects = 0;
  // Counts the openings of the entries, so the number of objects is checked apart from
  // num_entries.
  for (size_t at = json.find("{ \"name\""); at != std::string::npos; at = json.find("{ \"name\"", at + 1)) ++objects;
  EXPECT_EQ(objects, 100u);
  // The fake's scores fall by 10 per rank and end at 10, so 150 entries start at 1500 and rank 100
  // has 1500 - 99 * 10 = 510. The closing bracket right after it shows that the text ends there
  // without a comma.
  EXPECT_NE(json.find("\"score\":510 , \"rank\":100 }\n]}"), std::string::npos);
}

TEST_F(SteamLeaderboard, FailedDownloadsReportStatusMinusOne) {
  // A board that does not exist fails its waiting downloads and drops its waiting uploads.
  CallBuiltin("steam_upload_score", {"Nowhere", 5});
  int32_t id = static_cast<int32_t>(CallBuiltin("steam_download_scores", {"Nowhere", 1, 5}).real());
  // The upload and the download wait on the same entry, since both name the same board.
  EXPECT_EQ(SteamLeaderboard_CacheCount(), 1);
  StepUntilEvents(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Real("id"), id);
  EXPECT_EQ(events[0].Real("status"), -1);
  // The keys are present with the number 0. A missing key would read as -999 here, so a script can
  // read them after a failure too.
  for (const char* key : {"lb_name", "num_entries", "entries"}) {
    EXPECT_FALSE(events[0].IsText(key)) << key;
    EXPECT_EQ(events[0].Real(key), 0) << key;
  }
  EXPECT_TRUE(output.Take("Failed to find leaderboard \"Nowhere\"\n"));
  // A board that was not found leaves the cache, so its name does not keep one of the limited
  // places.
  EXPECT_EQ(SteamLeaderboard_CacheCount(), 0);
  EXPECT_TRUE(fake.uploads.empty());

  // A download the client fails.
  fake.AddBoard("Flaky", 2);
  // One failure is enough to end the download. Unlike lookups and uploads it is not tried again,
  // or the second attempt would have succeeded.
  fake.downloadIoFailures = 1;
  CallBuiltin("steam_download_scores", {"Flaky", 1, 5});
  StepUntilEvents(2);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].Real("status"), -1);
  EXPECT_TRUE(output.Take("Download leaderboard scores: IO Failure\n"));
}

TEST_F(SteamLeaderboard, QueuedUploadsAreSentOnceTheBoardIsFound) {
  fake.AddBoard("Scores");
  EXPECT_EQ(CallBuiltin("steam_upload_score", {"Scores", 5}).real(), 1);
  EXPECT_EQ(CallBuiltin("steam_upload_score", {"Scores", 7.5}).real(), 1);
  EXPECT_EQ(fake.finds, 1);  // one lookup for both
  EXPECT_TRUE(fake.uploads.empty());
  // The first step brings the lookup's answer and sends both waiting scores. The second brings
  // their results.
  Pump();
  ASSERT_EQ(fake.uploads.size(), 2u);
  EXPECT_EQ(fake.uploads[0].score, 8);  // newest first; 7.5 rounds to even
  EXPECT_EQ(fake.uploads[1].score, 5);
  EXPECT_EQ(fake.uploads[0].method, k_ELeaderboardUploadScoreMethodKeepBest);
  Pump();
  EXPECT_EQ(output.text,
            "found leaderboard: Scores\nSending queued LB post: Scores, 8 \nSending queued LB post: Scores, 5 \n"
            "uploaded score 8 to lb Scores\nuploaded score 5 to lb Scores\n");
  // The board is known now: an upload goes straight out.
  CallBuiltin("steam_upload_score", {"Scores", 9});
  EXPECT_EQ(fake.uploads.size(), 3u);
  EXPECT_EQ(fake.finds, 1);
}

TEST_F(SteamLeaderboard, FailingUploadsAreRetriedAndGivenUpAfterTheirAttempts) {
  fake.AddBoard("Scores");
  CallBuiltin("steam_create_leaderboard", {"Scores", 1, 0});
  Pump();
  // The call sends the first attempt, which fails. The steps then bring a second failure and a
  // third attempt that succeeds, so three uploads reach the client.
  fake.uploadFailures = 2;
  CallBuiltin("steam_upload_score", {"Scores", 40});
  Pump(3);
  EXPECT_EQ(fake.uploads.size(), 3u);
  EXPECT_NE(output.text.find("Failed to upload score 40 to \"Scores\"\nRetrying upload...\n"), std::string::npos);
  EXPECT_NE(output.text.find("uploaded score 40 to lb Scores\n"), std::string::npos);

  output.text.clear();
  fake.uploads.clear();
  fake.uploadFailures = 1000;
  CallBuiltin("steam_upload_score", {"Scores", 41});
  // The three steps beyond the limit would reveal a sixth upload if the layer did not stop at
  // five.
  Pump(kLeaderboardUploadAttempts + 3);
  EXPECT_EQ(fake.uploads.size(), static_cast<size_t>(kLeaderboardUploadAttempts));
  EXPECT_NE(output.text.find("Upload of score 41 to \"Scores\" failed after 5 attempts\n"), std::string::npos)
      << output.text;
  EXPECT_EQ(fake.RegisteredCallResults(), 0u);
}

TEST_F(SteamLeaderboard, LookupsAreRetriedAfterAnIoFailure) {
  fake.AddBoard("Scores", 1);
  // Two failed lookups and one that works make three. The download keeps waiting through the
  // retries and still ends in one event.
  fake.findIoFailures = 2;
  CallBuiltin("steam_download_scores", {"Scores", 1, 1});
  StepUntilEvents(1);
  EXPECT_EQ(fake.finds, 3);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Real("status"), 0);
  EXPECT_TRUE(output.Take("IO Error finding leaderboard \"Scores\" - retrying\n"));
}

TEST_F(SteamLeaderboard, CreateAsksOnceAndMakesTheBoard) {
  EXPECT_EQ(CallBuiltin("steam_create_leaderboard", {"New", 1, 1}).real(), 1);
  // The first lookup has not been answered yet, so this call sends nothing and still reports
  // success.
  EXPECT_EQ(CallBuiltin("steam_create_leaderboard", {"New", 1, 1}).real(), 1);
  EXPECT_EQ(fake.createFinds, 1);
  Pump();
  EXPECT_EQ(fake.boards.count("New"), 1u);
  EXPECT_EQ(CallBuiltin("steam_create_leaderboard", {"New", 1, 1}).real(), 1);
  EXPECT_EQ(fake.createFinds, 1);
  // A board being looked up for use may still be created; what waits for it is kept although
  // the plain lookup finds nothing.
  CallBuiltin("steam_upload_score", {"Other", 1});
  // Two lookups are now out for one name. The plain one fails first, but the waiting upload must
  // outlive that answer, because the creating lookup is still to come and will find the board.
  EXPECT_EQ(CallBuiltin("steam_create_leaderboard", {"Other", 1, 1}).real(), 1);
  EXPECT_EQ(fake.createFinds, 2);
  Pump(2);
  EXPECT_EQ(fake.uploads.size(), 1u);
  EXPECT_TRUE(output.Take("Failed to find leaderboard \"Other\"\nfound leaderboard: Other\n"));
}

TEST_F(SteamLeaderboard, EverythingNeedsALoggedOnUser) {
  fake.loggedOn = false;
  EXPECT_EQ(CallBuiltin("steam_create_leaderboard", {"B", 1, 1}).real(), 0);
  EXPECT_EQ(CallBuiltin("steam_upload_score", {"B", 1}).real(), 0);
  // Gives -1 where the other two give 0, because this built-in otherwise returns a request id. No
  // request is made, so no event will follow.
  EXPECT_EQ(CallBuiltin("steam_download_scores", {"B", 1, 1}).real(), -1);
  EXPECT_EQ(output.text, "Create leaderboard failed: must be logged on\nUpload score failed: must be logged on\n"
                         "Download scores failed: must be logged on\n");
  EXPECT_EQ(SteamLeaderboard_CacheCount(), 0);
  EXPECT_EQ(Http_FirstRequest(), nullptr);
}

TEST_F(SteamLeaderboard, TheCacheHoldsAtMost31Boards) {
  // No step is taken inside the loop, so all the lookups are still open when it ends and no place
  // can be reused.
  for (int i = 0; i < kLeaderboardCacheSize; ++i) {
    std::string name = "board" + std::to_string(i);
    fake.AddBoard(name);
    ASSERT_EQ(CallBuiltin("steam_create_leaderboard", {name.c_str(), 1, 1}).real(), 1);
  }
  EXPECT_EQ(SteamLeaderboard_CacheCount(), 31);
  // While all 31 are being looked up a new name is refused; its download fails at once.
  EXPECT_EQ(CallBuiltin("steam_create_leaderboard", {"late", 1, 1}).real(), 0);
  EXPECT_EQ(CallBuiltin("steam_upload_score", {"late", 1}).real(), 0);
  CallBuiltin("steam_download_scores", {"late", 1, 1});
  // The event is there without a step, since the request fails during the call. The script still
  // gets its answer by the usual way, as an event with status -1.
  EXPECT_EQ(CollectEvents(), 1);
  EXPECT_EQ(events[0].Real("status"), -1);
  EXPECT_EQ(SteamLeaderboard_CacheCount(), 31);
  // Once boards are found, a new name takes the place of one of them.
  Pump();
  fake.AddBoard("late", 1);
  CallBuiltin("steam_download_scores", {"late", 1, 1});
  // The count stays at 31 because a board that was found gives up its place. Boards still being
  // looked up were not replaced above.
  EXPECT_EQ(SteamLeaderboard_CacheCount(), 31);
  StepUntilEvents(2);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].Real("status"), 0);
}

TEST_F(SteamLeaderboard, ShutdownDropsWaitingRequestsAndHandlers) {
  // The board was not added to the fake and no step is taken, so both calls are still waiting when
  // the shutdown comes.
  CallBuiltin("steam_download_scores", {"Waiting", 1, 1});
  CallBuiltin("steam_upload_score", {"Waiting", 1});
  ASSERT_NE(Http_FirstRequest(), nullptr);
  Steam_Shutdown();
  // The waiting request is removed outright, so it does not turn into a failure event after the
  // shutdown.
  EXPECT_EQ(Http_FirstRequest(), nullptr);
  EXPECT_EQ(SteamLeaderboard_CacheCount(), 0);
  EXPECT_EQ(fake.RegisteredCallResults(), 0u);
  Pump();  // the late answer reaches no one
}

}  // namespace
