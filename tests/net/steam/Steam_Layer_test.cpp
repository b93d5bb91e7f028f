// The Steam layer's start-up without and with a client, statistics, overlay, screenshots, cloud
// files and workshop publishing, seen through the steam_* built-ins.
#include <fstream>

#include "net/steam/Steam_Fixture.h"
#include "net/steam/Steam_RemoteStorage.h"

using namespace steamtest;
using testsupport::CallBuiltin;
using testsupport::CallReal;
using testsupport::Val;

namespace {

// The number of arguments counts too: the registration test compares it with the count the
// built-in was registered with.
struct BuiltinCall {
  const char* name;
  std::vector<Val> args;
};

// Every built-in but steam_initialised, with arguments of the right kinds.
std::vector<BuiltinCall> AllBuiltins() {
  // The order is part of the test. The registration test expects each id to be one above the id
  // before it, so a new built-in belongs here at the place where it is registered.
  return {
      {"steam_activate_overlay", {0}},      {"steam_is_overlay_enabled", {}},
      {"steam_is_overlay_activated", {}},   {"steam_get_persona_name", {}},
      {"steam_is_cloud_enabled_for_app", {}}, {"steam_is_cloud_enabled_for_account", {}},
      {"steam_file_persisted", {"a"}},      {"steam_get_quota_total", {}},
      {"steam_get_quota_free", {}},         {"steam_file_write", {"a", "b", 1}},
      {"steam_file_write_file", {"a", "b"}}, {"steam_file_read", {"a"}},
      {"steam_file_delete", {"a"}},         {"steam_file_exists", {"a"}},
      {"steam_file_size", {"a"}},           {"steam_file_share", {"a"}},
      {"steam_publish_workshop_file", {"a", "", "t", "d"}}, {"steam_is_screenshot_requested", {}},
      {"steam_send_screenshot", {"a", 1, 1}}, {"steam_is_user_logged_on", {}},
      {"steam_get_user_steam_id", {}},      {"steam_set_achievement", {"a"}},
      {"steam_get_achievement", {"a"}},     {"steam_clear_achievement", {"a"}},
      {"steam_set_stat_int", {"a", 1}},     {"steam_set_stat_float", {"a", 1}},
      {"steam_set_stat_avg_rate", {"a", 1, 1}}, {"steam_get_stat_int", {"a"}},
      {"steam_get_stat_float", {"a"}},      {"steam_get_stat_avg_rate", {"a"}},
      {"steam_reset_all_stats", {}},        {"steam_reset_all_stats_achievements", {}},
      {"steam_stats_ready", {}},            {"steam_create_leaderboard", {"a", 1, 1}},
      {"steam_upload_score", {"a", 1}},     {"steam_download_scores_around_user", {"a", 1, 2}},
      {"steam_download_scores", {"a", 1, 2}}, {"steam_download_friends_scores", {"a"}},
  };
}

// These two give an empty string when Steam is off. The other built-ins in the list give -1.
bool IsTextResult(const std::string& name) { return name == "steam_get_persona_name" || name == "steam_file_read"; }

class SteamLayer : public SteamTest {};

TEST_F(SteamLayer, BuiltinsAreRegisteredInTheirOrder) {
  std::vector<BuiltinCall> calls = AllBuiltins();
  // Index 4 puts it right after steam_get_persona_name, its place in the registration order. The
  // list's 38 entries and this one make the 39 checked below.
  calls.insert(calls.begin() + 4, BuiltinCall{"steam_initialised", {}});
  ASSERT_EQ(calls.size(), 39u);
  // Other families may have registered before this one in the same process: the ids run on
  // from wherever the first one landed.
  int32_t previous = -1;
  for (const BuiltinCall& call : calls) {
    int32_t id = -1;
    ASSERT_TRUE(Code_Function_Lookup(call.name, &id)) << call.name;
    // The first id is taken as it comes, because previous is still -1. From the second on, a gap
    // or a swap shows as a wrong id.
    if (previous >= 0) {
      EXPECT_EQ(id, previous + 1) << call.name;
    }
    EXPECT_EQ(Code_Function_ArgCount(id), static_cast<int32_t>(call.args.size())) << call.name;
    previous = id;
  }
}

TEST_F(SteamLayer, WithoutAnApplicationIdSteamStaysOffAndEveryBuiltinGivesItsDefault) {
  // Undoes the id that SetUp stored. With 0, start-up ends before the id file is written, the
  // library is loaded or a line is logged, which the next four checks confirm.
  g_GameHeader.steamAppId = 0;
  Steam_Init();
  EXPECT_FALSE(std::filesystem::exists(folder / "steam_appid.txt"));
  EXPECT_FALSE(fake.loaded);
  EXPECT_EQ(output.text, "");
  EXPECT_EQ(CallReal("steam_initialised", {}), 0);
  for (const BuiltinCall& call : AllBuiltins()) {
    Val result = CallBuiltin(call.name, call.args);
    if (IsTextResult(call.name)) {
      // The type is checked apart from the text, so that a number in place of the empty string
      // does not pass.
      EXPECT_TRUE(result.isString()) << call.name;
      EXPECT_EQ(result.str(), "") << call.name;
    } else {
      EXPECT_EQ(result.real(), -1) << call.name;
    }
  }
  EXPECT_EQ(errors.text, "");
  EXPECT_EQ(Http_FirstRequest(), nullptr);  // no download request was made
}

// The platform's own backend, with no library in the program's folder.
TEST_F(SteamLayer, WithAnIdAndNoLibraryTheFailureIsLoggedAndSteamStaysOff) {
  // Takes the fake out again after SetUp put it in, so the load really is attempted and fails.
  Steam_SetBackend(nullptr);
  g_GameHeader.steamAppId = 250900;
  Steam_Init();
  std::string file = (folder / "steam_appid.txt").string();
  // The file holds the bare digits, with no line end after them.
  EXPECT_EQ(ReadFile(file), "250900");
  EXPECT_EQ(output.text, "steamfile:" + file + "\nSteam_Init\nERROR: Failed to load steam_api.dll error 2\n" +
                             "SteamInit failed: Error loading steam_api.dll\n");
  EXPECT_FALSE(Steam_IsInitialised());
  EXPECT_EQ(CallReal("steam_initialised", {}), 0);
  EXPECT_EQ(CallBuiltin("steam_get_persona_name", {}).str(), "");
  Steam_Update();  // the game runs on
  output.text.clear();
  // The attempt itself is remembered, not its success: Steam_IsInitialised is still false here,
  // yet the second call stops at once with the same line as after a good start.
  Steam_Init();  // a failed start-up is not tried again
  EXPECT_EQ(output.text, "Steam already initialised\n");
}

// Each case breaks one later stage of the start-up: loading the library, finding its entry points,
// initialising the client. The two log lines of the binding case show that the search goes on
// after the first missing entry, so one run names them both. A client that fails to initialise
// adds no line of its own.
TEST_F(SteamLayer, StartUpFailuresLogTheirReason) {
  struct Case {
    const char* what;
    void (*setup)(FakeSteamBackend&);
    const char* log;
  };
  const Case cases[] = {
      {"library", [](FakeSteamBackend& f) { f.loadFails = true; },
       "ERROR: Failed to load steam_api.dll error 2\nSteamInit failed: Error loading steam_api.dll\n"},
      {"binding", [](FakeSteamBackend& f) { f.missingEntries = {"SteamUtils", "SteamAPI_RegisterCallResult"}; },
       "ERROR: Failed to find function SteamUtils error 127\n"
       "ERROR: Failed to find function SteamAPI_RegisterCallResult error 127\n"
       "SteamInit failed: Failed to find steam api functions\n"},
      {"client", [](FakeSteamBackend& f) { f.initFails = true; }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSteamBackend backend;
    c.setup(backend);
    // A failed start is not repeated by Steam_Init alone, yet each round expects the full log from
    // "steamfile:" on. The loop therefore relies on setting a backend to make a new start
    // possible.
    Steam_SetBackend(&backend);
    output.text.clear();
    Steam_Init();
    EXPECT_FALSE(Steam_IsInitialised());
    EXPECT_FALSE(backend.loaded);  // the library was freed
    EXPECT_EQ(backend.RegisteredCallbacks(), 0u);
    std::string expected = "steamfile:" + (folder / "steam_appid.txt").string() + "\nSteam_Init\n" + c.log;
    EXPECT_EQ(output.text, expected);
    // The local backend is destroyed at the end of the round, so the layer has to be pointed back
    // at the fixture's fake before that.
    Steam_SetBackend(&fake);
  }
}

TEST_F(SteamLayer, AnUnwritableIdFileIsLoggedAndStartUpGoesOn) {
  std::string missing = (folder / "no_such_folder").string();
  // The folder is not created, so opening the file inside it fails.
  Steam_SetProgramFolder(missing);
  Steam_Init();
  // Searches for the line instead of comparing the whole output, since the start-up goes on and
  // may log more.
  EXPECT_NE(output.text.find("Failed to open " + missing + "/steam_appid.txt\n"), std::string::npos) << output.text;
  EXPECT_TRUE(Steam_IsInitialised());
}

TEST_F(SteamLayer, StartUpSetsUpTheHandlersAndShutdownRemovesThem) {
  Steam_Init();
  EXPECT_TRUE(Steam_IsInitialised());
  EXPECT_EQ(CallReal("steam_initialised", {}), 1);
  EXPECT_NE(fake.warningHook, nullptr);
  EXPECT_TRUE(fake.screenshotsHooked);
  EXPECT_EQ(fake.RegisteredCallbacks(), 5u);  // statistics (3), screenshots, overlay
  // A second start while running has to leave the first one alone: it logs its one line and does
  // nothing else to the output.
  output.text.clear();
  Steam_Init();
  EXPECT_EQ(output.text, "Steam already initialised\n");
  Steam_Shutdown();
  EXPECT_FALSE(Steam_IsInitialised());
  EXPECT_FALSE(fake.initialised);
  // Both kinds of handler must be gone, because the client would otherwise still hold handlers of
  // a layer that has ended.
  EXPECT_EQ(fake.RegisteredCallbacks(), 0u);
  EXPECT_EQ(fake.RegisteredCallResults(), 0u);
}

TEST_F(SteamLayer, StatisticsWaitForTheClientThenSetReadAndStore) {
  // The fake knows just the names set here. A name outside these maps, such as "unknown" below,
  // stands for a statistic the game has not defined.
  fake.intStats = {{"kills", 3}};
  fake.floatStats = {{"distance", 1.5f}, {"rate", 0}};
  fake.achievements = {{"WIN", false}};
  Steam_Init();
  // Before the statistics arrive nothing is read or changed.
  EXPECT_EQ(CallReal("steam_stats_ready", {}), 0);
  // With Steam running but the statistics still on their way, the answer is 0. That differs from
  // the -1 given when Steam is off, so a script can tell the two apart.
  EXPECT_EQ(CallBuiltin("steam_set_stat_int", {"kills", 9}).real(), 0);
  EXPECT_EQ(CallBuiltin("steam_set_achievement", {"WIN"}).real(), 0);
  EXPECT_EQ(CallBuiltin("steam_get_stat_int", {"kills"}).real(), 0);
  EXPECT_EQ(CallReal("steam_reset_all_stats", {}), 0);
  // Looks into the fake itself, because a return value of 0 alone would not show that the client's
  // data stayed as it was.
  EXPECT_EQ(fake.intStats["kills"], 3);
  EXPECT_FALSE(fake.achievements["WIN"]);
  Pump();
  EXPECT_NE(output.text.find("Received stats and achievements from Steam\n"), std::string::npos);
  EXPECT_EQ(CallReal("steam_stats_ready", {}), 1);

  EXPECT_EQ(CallBuiltin("steam_set_stat_int", {"kills", 8.5}).real(), 1);  // rounded half to even
  EXPECT_EQ(CallBuiltin("steam_get_stat_int", {"kills"}).real(), 8);
  // The value passes through a float. 2.25 is exact in binary, so it can be compared for equality
  // after the round trip, which a value like 0.1 could not.
  EXPECT_EQ(CallBuiltin("steam_set_stat_float", {"distance", 2.25}).real(), 1);
  EXPECT_EQ(CallBuiltin("steam_get_stat_float", {"distance"}).real(), 2.25);
  // The average is the count divided by the time: 10 / 4 = 2.5.
  EXPECT_EQ(CallBuiltin("steam_set_stat_avg_rate", {"rate", 10, 4}).real(), 1);
  EXPECT_EQ(CallBuiltin("steam_get_stat_avg_rate", {"rate"}).real(), 2.5);
  // An unknown name fails with 0 on setting and reads as 0, so a read alone cannot tell a missing
  // statistic from one that is zero.
  EXPECT_EQ(CallBuiltin("steam_set_stat_int", {"unknown", 1}).real(), 0);
  EXPECT_EQ(CallBuiltin("steam_get_stat_float", {"unknown"}).real(), 0);
  EXPECT_EQ(CallBuiltin("steam_get_achievement", {"WIN"}).real(), 0);
  EXPECT_EQ(CallBuiltin("steam_set_achievement", {"WIN"}).real(), 1);
  EXPECT_EQ(CallBuiltin("steam_get_achievement", {"WIN"}).real(), 1);
  EXPECT_EQ(CallBuiltin("steam_clear_achievement", {"WIN"}).real(), 1);
  EXPECT_EQ(CallBuiltin("steam_get_achievement", {"WIN"}).real(), 0);

  // The changes are stored at the next step, and only once.
  output.text.clear();
  // Five successful changes were made above, three statistics and two achievement calls, and they
  // share a single store. The second step shows that the mark is cleared once the client has taken
  // the store.
  Pump(2);
  EXPECT_EQ(fake.storeCalls, 1);
  EXPECT_EQ(output.text, "StoreStats called\nStoreStats - success\n");
}

TEST_F(SteamLayer, AStoreTheClientRefusesIsTriedAgainNextStep) {
  fake.intStats = {{"kills", 0}};
  StartWithStats();
  // With the store refused, the change stays marked, so the two steps make two attempts. Once the
  // client accepts, the first of the next three steps makes the third attempt and the other two
  // make none: 2 + 1 = 3.
  fake.storeResult = false;
  CallBuiltin("steam_set_stat_int", {"kills", 1});
  Pump(2);
  EXPECT_EQ(fake.storeCalls, 2);
  fake.storeResult = true;
  Pump(3);
  EXPECT_EQ(fake.storeCalls, 3);
}

TEST_F(SteamLayer, StatisticsResultsAreLoggedOnlyForThisGame) {
  struct Case {
    int32_t result;
    const char* log;
  };
  const Case cases[] = {{k_EResultOK, "StoreStats - success\n"},
                        {k_EResultInvalidParam, "StoreStats - some failed to validate\n"},
                        {2, "Error storing stats\n"}};
  fake.intStats = {{"kills", 0}};
  StartWithStats();
  for (const Case& c : cases) {
    // The store is accepted in each case. What varies is the result in the answer that comes
    // later, so the "called" line stays the same and just the line after it changes.
    fake.storedResult = c.result;
    CallBuiltin("steam_set_stat_int", {"kills", 1});
    output.text.clear();
    // Two steps are enough for both the store and its answer.
    Pump(2);
    EXPECT_EQ(output.text, std::string("StoreStats called\n") + c.log);
  }
  // Another game's statistics change nothing here.
  fake.appId = 481;
  fake.statsResult = 2;
  // The request is made while the fake carries id 481, and the id goes back to 480 before the
  // step. The answer then belongs to another game while the layer still runs as 480, and even its
  // failing result must leave no line.
  fake.RequestCurrentStats();
  fake.appId = 480;
  output.text.clear();
  Pump();
  EXPECT_EQ(output.text, "");
}

TEST_F(SteamLayer, ResetsMarkTheStatisticsForStoring) {
  fake.achievements = {{"WIN", true}};
  StartWithStats();
  // Both resets answer 1 at once, but the client is asked to store at the next step, and one store
  // covers the two.
  EXPECT_EQ(CallReal("steam_reset_all_stats", {}), 1);
  EXPECT_EQ(CallReal("steam_reset_all_stats_achievements", {}), 1);
  // The flag tells the client whether achievements are reset too: false for the plain reset, true
  // for the second built-in. "WIN" is therefore cleared by the second call.
  EXPECT_EQ(fake.resets, (std::vector<bool>{false, true}));
  EXPECT_FALSE(fake.achievements["WIN"]);
  Pump();
  EXPECT_EQ(fake.storeCalls, 1);
}

TEST_F(SteamLayer, OverlayPagesUserAndFriends) {
  StartWithStats();
  // The argument is an index into a fixed list of six pages, 0 for "Friends" up to 5 for
  // "Achievements". Scripts pass the bare number, so changing the order would open other pages for
  // them.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(CallReal("steam_activate_overlay", {double(i)}), 1) << i;
  EXPECT_EQ(fake.overlayPages, (std::vector<std::string>{"Friends", "Community", "Players", "Settings",
                                                        "OfficialGameGroup", "Achievements"}));
  // 6 and -1 lie just outside the list, and 1e12 does not fit in 32 bits. They are refused with 0,
  // not with the -1 of a wrong argument type.
  for (double index : {6.0, -1.0, 1e12}) EXPECT_EQ(CallReal("steam_activate_overlay", {index}), 0) << index;
  EXPECT_EQ(CallReal("steam_activate_overlay", {0.4}), 1);  // rounded to 0
  EXPECT_EQ(CallReal("steam_is_overlay_enabled", {}), 1);
  EXPECT_EQ(CallReal("steam_is_overlay_activated", {}), 0);
  // The layer learns of the overlay through a callback, so the built-in's answer changes after the
  // next step and not when the event is queued.
  fake.QueueOverlayActivated(true);
  Pump();
  EXPECT_EQ(CallReal("steam_is_overlay_activated", {}), 1);
  fake.QueueOverlayActivated(false);
  Pump();
  EXPECT_EQ(CallReal("steam_is_overlay_activated", {}), 0);
  EXPECT_EQ(output.text, "Steam overlay now active\nSteam overlay now inactive\n");

  EXPECT_EQ(CallBuiltin("steam_get_persona_name", {}).str(), "Player");
  EXPECT_EQ(CallReal("steam_is_user_logged_on", {}), 1);
  // Doubles of this size, between 2^56 and 2^57, lie 16 apart. The id ending in 123 therefore
  // becomes the one ending in 128, and a script cannot get the exact id from this number.
  fake.steamId = 76561198000000123ull;  // beyond 2^53: the nearest double
  EXPECT_EQ(CallReal("steam_get_user_steam_id", {}), static_cast<double>(76561198000000123ull));
  // Stands for a client that does not offer its friends interface. The name then falls back to
  // "Unknown" and the overlay call reports 0.
  fake.noFriends = true;
  EXPECT_EQ(CallBuiltin("steam_get_persona_name", {}).str(), "Unknown");
  EXPECT_EQ(CallReal("steam_activate_overlay", {0}), 0);
}

TEST_F(SteamLayer, BuiltinsCheckTheirArguments) {
  StartWithStats();
  // A failed check gives the same default as when Steam is off: -1 here, and an empty string from
  // steam_file_read below.
  EXPECT_EQ(CallBuiltin("steam_file_exists", {1}).real(), -1);
  EXPECT_TRUE(errors.Take("Illegal argument type"));
  EXPECT_EQ(CallBuiltin("steam_file_read", {"a", "b"}).str(), "");
  EXPECT_TRUE(errors.Take("Illegal argument count"));
  // Text is not converted, even when it spells a valid index. The empty page list below shows that
  // the check comes before the call to the client.
  EXPECT_EQ(CallBuiltin("steam_activate_overlay", {"0"}).real(), -1);
  EXPECT_TRUE(errors.Take("Illegal argument type"));
  EXPECT_TRUE(fake.overlayPages.empty());
  errors.text.clear();
  EXPECT_EQ(CallBuiltin("steam_initialised", {1, 2}).real(), 1);  // no check at all
  EXPECT_EQ(errors.text, "");
}

TEST_F(SteamLayer, AScreenshotRequestIsTakenOnce) {
  StartWithStats();
  EXPECT_EQ(CallReal("steam_is_screenshot_requested", {}), 0);
  fake.QueueScreenshotRequested();
  Pump();
  // Reading the flag clears it, so the second read gives 0 with no step in between. A script that
  // needs the answer twice has to keep it.
  EXPECT_EQ(CallReal("steam_is_screenshot_requested", {}), 1);
  EXPECT_EQ(CallReal("steam_is_screenshot_requested", {}), 0);
}

TEST_F(SteamLayer, ScreenshotsAreFoundInTheSaveAreaFirst) {
  StartWithStats();
  std::ofstream(folder / "game" / "shot.png") << "game";
  // The handle has its top bit set: 0x80000001 is 2147483649, more than a signed 32-bit number
  // holds. It has to be converted as unsigned, or the script would get a negative number, which
  // looks like a failure.
  EXPECT_EQ(CallBuiltin("steam_send_screenshot", {"shot.png", 640, 480}).real(), 0x80000001u);
  // From here on the file exists in both folders. The contents differ, so the checks below show
  // which of the two was sent.
  std::ofstream(folder / "save" / "shot.png") << "save";
  EXPECT_EQ(CallBuiltin("steam_send_screenshot", {"shot.png", 640, 480}).real(), 0x80000002u);
  ASSERT_EQ(fake.screenshots.size(), 2u);
  EXPECT_EQ(ReadFile(fake.screenshots[0]), "game");
  EXPECT_EQ(ReadFile(fake.screenshots[1]), "save");
  EXPECT_EQ(CallBuiltin("steam_send_screenshot", {"none.png", 1, 1}).real(), -1);
  EXPECT_TRUE(output.Take("steam_send_screenshot: failed to find file none.png\n"));
  EXPECT_EQ(CallBuiltin("steam_send_screenshot", {"../outside.png", 1, 1}).real(), -1);
}

TEST_F(SteamLayer, CloudFilesWriteReadAndDelete) {
  StartWithStats();
  // The third argument is the number of characters to write, so 5 keeps "hello" out of the eleven
  // given.
  EXPECT_EQ(CallBuiltin("steam_file_write", {"save.txt", "hello world", 5}).real(), 1);
  EXPECT_EQ(CallBuiltin("steam_file_exists", {"save.txt"}).real(), 1);
  EXPECT_EQ(CallBuiltin("steam_file_persisted", {"save.txt"}).real(), 1);
  EXPECT_EQ(CallBuiltin("steam_file_size", {"save.txt"}).real(), 5);
  EXPECT_EQ(CallBuiltin("steam_file_read", {"save.txt"}).str(), "hello");
  // The size never reaches past the text.
  EXPECT_EQ(CallBuiltin("steam_file_write", {"long.txt", "abc", 100}).real(), 1);
  EXPECT_EQ(fake.files["long.txt"], "abc");
  // A negative size counts as 0. The write still succeeds and leaves an empty file.
  EXPECT_EQ(CallBuiltin("steam_file_write", {"neg.txt", "abc", -4}).real(), 1);
  EXPECT_EQ(fake.files["neg.txt"], "");
  EXPECT_EQ(CallBuiltin("steam_file_read", {"neg.txt"}).str(), "");  // an empty file reads as nothing
  EXPECT_EQ(CallBuiltin("steam_file_delete", {"save.txt"}).real(), 1);
  EXPECT_EQ(CallBuiltin("steam_file_exists", {"save.txt"}).real(), 0);
  // A second delete finds nothing and answers 0, so the result tells whether a file was removed.
  EXPECT_EQ(CallBuiltin("steam_file_delete", {"save.txt"}).real(), 0);
  output.text.clear();
  EXPECT_EQ(CallBuiltin("steam_file_read", {"save.txt"}).str(), "");
  EXPECT_EQ(output.text, "File read failed: file does not exist\n");
  EXPECT_EQ(CallReal("steam_get_quota_total", {}), 1000000);
  EXPECT_EQ(CallReal("steam_get_quota_free", {}), 999000);
  fake.cloudApp = false;
  EXPECT_EQ(CallReal("steam_is_cloud_enabled_for_app", {}), 0);
  EXPECT_EQ(CallReal("steam_is_cloud_enabled_for_account", {}), 1);
  // Three bytes against a quota of two. The client's refusal comes back to the script as 0.
  fake.quotaAvailable = 2;  // the client refuses what does not fit
  EXPECT_EQ(CallBuiltin("steam_file_write", {"big.txt", "abc", 3}).real(), 0);
}

TEST_F(SteamLayer, LocalFilesAreWrittenToTheCloudWhole) {
  StartWithStats();
  // The length 3 is given because the text holds a zero byte. Without it the string would end
  // after "a", and the test could not show that the file is copied as bytes instead of as a C
  // string.
  std::ofstream(folder / "game" / "level.dat", std::ios::binary) << std::string("a\0b", 3);
  EXPECT_EQ(CallBuiltin("steam_file_write_file", {"remote.dat", "level.dat"}).real(), 1);
  EXPECT_EQ(fake.files["remote.dat"], std::string("a\0b", 3));
  EXPECT_EQ(CallBuiltin("steam_file_write_file", {"remote.dat", "missing.dat"}).real(), 0);
  EXPECT_TRUE(output.Take("Failed to find local file missing.dat\n"));
}

TEST_F(SteamLayer, FileSharesNeedALoggedOnUserAndAWrittenFile) {
  StartWithStats();
  // Placed in the fake directly, so the share can be tested without a steam_file_write first.
  fake.files["a.txt"] = "x";
  fake.loggedOn = false;
  EXPECT_EQ(CallBuiltin("steam_file_share", {"a.txt"}).real(), 0);
  EXPECT_TRUE(output.Take("File share failed: must be logged on\n"));
  fake.loggedOn = true;
  EXPECT_EQ(CallBuiltin("steam_file_share", {"b.txt"}).real(), 0);
  EXPECT_TRUE(output.Take("File share failed: \"b.txt\" does not exist, must write first\n"));
  // A result of 1 means that the upload was sent, not that it worked. The three calls return the
  // same value, although the fake is set to succeed, to fail with code 15 and to fail in transfer.
  // The outcomes come as log lines in the step below, in the order of the calls.
  EXPECT_EQ(CallBuiltin("steam_file_share", {"a.txt"}).real(), 1);
  fake.shareResult = 15;
  EXPECT_EQ(CallBuiltin("steam_file_share", {"a.txt"}).real(), 1);
  fake.shareIoFailure = true;
  EXPECT_EQ(CallBuiltin("steam_file_share", {"a.txt"}).real(), 1);
  Pump();
  EXPECT_EQ(output.text,
            "Uploading a.txt to cloud...\nUploading a.txt to cloud...\nUploading a.txt to cloud...\n"
            "File share success\nFile share failed with error: 15\nFile share failed : IO Failure\n");
}

TEST_F(SteamLayer, AWorkshopPublishSharesItsFilesThenPublishes) {
  StartWithStats();
  fake.files = {{"item.bin", "1"}, {"preview.png", "2"}};
  // The empty second name means that there is no preview, so just one file is shared.
  EXPECT_EQ(CallBuiltin("steam_publish_workshop_file", {"item.bin", "", "Title", "Text"}).real(), 1);
  EXPECT_EQ(fake.shares, (std::vector<std::string>{"item.bin"}));
  EXPECT_TRUE(SteamRemoteStorage_PublishInProgress());
  // One publish runs at a time. The refusal leaves the running one untouched, as the steps below
  // show.
  EXPECT_EQ(CallBuiltin("steam_publish_workshop_file", {"item.bin", "", "Title", "Text"}).real(), 0);
  EXPECT_TRUE(output.Take("Workshop publish already in progress...\n"));
  Pump();  // the share result: the publish is sent
  EXPECT_EQ(fake.publishes, 1);
  Pump();  // the publish result
  EXPECT_FALSE(SteamRemoteStorage_PublishInProgress());
  // Take removed the "already in progress" line alone, so the "uploading" line logged before it is
  // still here.
  EXPECT_EQ(output.text, "workshop publish - uploading to cloud...\nFile share success\nworkshop publish success\n");

  // With a preview both files are shared; a failed share ends the publish unpublished.
  output.text.clear();
  fake.shareResult = 9;
  EXPECT_EQ(CallBuiltin("steam_publish_workshop_file", {"item.bin", "preview.png", "T", "D"}).real(), 1);
  // One share from the first publish and two from this one.
  EXPECT_EQ(fake.shares.size(), 3u);
  // Both answers are failures and both are logged. The publish is given up without being sent, so
  // the count of publishes stays at 1, and the layer is free for the next one.
  Pump(2);
  EXPECT_EQ(fake.publishes, 1);
  EXPECT_FALSE(SteamRemoteStorage_PublishInProgress());
  EXPECT_EQ(output.text, "workshop publish - uploading to cloud...\nFile share failed with error: 9\n"
                         "File share failed with error: 9\n");

  // Refusals.
  output.text.clear();
  // The preview has to be in the cloud before the call. A missing one is refused at once, so there
  // is no upload and no later result to wait for.
  EXPECT_EQ(CallBuiltin("steam_publish_workshop_file", {"item.bin", "nope.png", "T", "D"}).real(), 0);
  EXPECT_TRUE(output.Take("Write file \"nope.png\" to remote storage first\n"));
  fake.loggedOn = false;
  EXPECT_EQ(CallBuiltin("steam_publish_workshop_file", {"item.bin", "", "T", "D"}).real(), 0);
  EXPECT_TRUE(output.Take("Workshop publish error - user must be logged on\n"));
  fake.loggedOn = true;
  fake.shareResult = k_EResultOK;
  // Here the share works and the publish itself fails. The call had already answered 1, so the
  // script does not see the failure in its result. The in-progress mark must still be cleared, or
  // later publishes would be refused.
  fake.publishResult = 2;
  EXPECT_EQ(CallBuiltin("steam_publish_workshop_file", {"item.bin", "", "T", "D"}).real(), 1);
  Pump(2);
  EXPECT_TRUE(output.Take("Error publishing to workshop - error code 2\n"));
  EXPECT_FALSE(SteamRemoteStorage_PublishInProgress());
}

}  // namespace
