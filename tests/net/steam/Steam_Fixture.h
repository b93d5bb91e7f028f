// Steam tests: the layer started on the fake client in a temporary program folder, with the
// output console captured and the "Steam" events collected as the game would see them.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/Console_Log.h"
#include "core/code/Error_Report.h"
#include "library/DS_Map.h"
#include "library/DS_Values.h"
#include "library/LoadSave_Paths.h"
#include "net/Http_Request.h"
#include "net/Net_Fixture.h"
#include "net/steam/Function_Steam.h"
#include "net/steam/Steam_Leaderboard.h"
#include "net/steam/Steam_Main.h"
#include "platform/steam/fake/Steam_Fake.h"
#include "support/Builtin_Call.h"
#include "world/gamedata/Game_Header.h"

namespace steamtest {

// One asynchronous event: its number and its map's values by key.
struct AsyncEvent {
  int number = 0;
  std::map<std::string, testsupport::Val> values;
  double Real(const std::string& key) const { return values.count(key) ? values.at(key).real() : -999; }
  std::string Text(const std::string& key) const { return values.count(key) ? values.at(key).str() : "<none>"; }
  bool IsText(const std::string& key) const { return values.count(key) && values.at(key).isString(); }
};

// Console, directories, backend and application id are process-wide, so SetUp swaps them and
// TearDown puts them back. Without that, one test's state would reach the next test in the same
// process.
class SteamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureFamily("steam_initialised", Function_Steam_Init);
    // Process id plus test name keeps test processes that run side by side out of each other's
    // files.
    folder = std::filesystem::temp_directory_path() /
             ("steam_test_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "game");
    std::filesystem::create_directories(folder / "save");
    oldGame = LoadSave_GetGameDirectory();
    oldSave = LoadSave_GetSaveDirectory();
    LoadSave_SetGameDirectory((folder / "game").c_str());
    LoadSave_SetSaveDirectory((folder / "save").c_str());
    oldOutput = g_pConsoleOutput;
    oldError = g_pConsoleError;
    g_pConsoleOutput = &output;
    g_pConsoleError = &errors;
    Code_Error_ResetState();
    Steam_SetProgramFolder(folder.string());
    Steam_SetBackend(&fake);
    g_GameHeader.steamAppId = 480;
    s_self = this;
  }
  void TearDown() override {
    // This runs after tests that never started Steam or already shut it down, so Steam_Shutdown
    // has to accept both. It comes while the fake is still the backend and the captures are in
    // place.
    Steam_Shutdown();
    CollectEvents();  // leaves no finished request behind
    Steam_SetBackend(nullptr);
    Steam_SetProgramFolder("");
    g_GameHeader.steamAppId = 0;
    g_pConsoleOutput = oldOutput;
    g_pConsoleError = oldError;
    LoadSave_SetGameDirectory(oldGame.c_str());
    LoadSave_SetSaveDirectory(oldSave.c_str());
    std::filesystem::remove_all(folder);
    s_self = nullptr;
  }

  // Starts on the fake client and lets the statistics arrive.
  void StartWithStats() {
    Steam_Init();
    ASSERT_TRUE(Steam_IsInitialised());
    Pump();
    // Drops the start-up lines, so a test can compare the whole output with just what it caused
    // itself.
    output.text.clear();
  }

  static void Pump(int steps = 1) {
    for (int i = 0; i < steps; ++i) Steam_Update();
  }

  // The asynchronous stage: every finished request becomes an event.
  int CollectEvents() {
    // The hooks capture nothing and reach the running test through s_self, which is why TearDown
    // collects before clearing it. Record reads the map id that setAsyncLoad left, so that hook
    // has to run before performAsyncEvent.
    HttpCollectHooks hooks;
    hooks.setAsyncLoad = [](int32_t map) {
      if (s_self) s_self->asyncLoad = map;
    };
    hooks.performAsyncEvent = [](int32_t number) {
      if (s_self) s_self->Record(number);
    };
    return Http_CollectComplete(hooks);
  }

  void Record(int number) {
    AsyncEvent event;
    event.number = number;
    CDS_HashMap* map = g_DSMaps.Get(asyncLoad);
    ASSERT_NE(map, nullptr);
    map->ForEach([&](const DSMapEntry& entry) {
      testsupport::Val value;
      ScriptValue_Copy(&value.v, &entry.value);
      // A key without text is filed under the empty string, since building a std::string from a
      // null pointer is undefined.
      event.values[entry.key.text ? entry.key.text : ""] = value;
    });
    events.push_back(event);
  }

  std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // A member of the fixture, so it lives through TearDown, which detaches it from the layer before
  // it is destroyed.
  FakeSteamBackend fake;
  nettest::Capture output, errors;
  std::filesystem::path folder;
  std::vector<AsyncEvent> events;
  int32_t asyncLoad = -1;

 private:
  tagIConsole* oldOutput = nullptr;
  tagIConsole* oldError = nullptr;
  std::string oldGame, oldSave;
  static inline SteamTest* s_self = nullptr;
};

}  // namespace steamtest
