// Shared set-up for the game's tests: the game file built once, the game's built-ins (the real
// math family, and recording stand-ins for families this test program does not register), and
// the game loaded in compiled mode with its routines bound.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "audio/Audio_Module.h"
#include "audio/Audio_Sound.h"
#include "core/code/Code_Object.h"
#include "core/Console_Log.h"
#include "core/Function_Math.h"
#include "core/Function_Table.h"
#include "game/Game_Tables.h"
#include "game_content/Content_Game.h"
#include "world/gamedata/Chunk_Readers.h"
#include "world/gamedata/Game_Load.h"
#include "world/objects/Object_Main.h"
#include "world/rooms/Room_Main.h"
#include "world/variables/Variable_BuiltIn.h"
#include "world/run/World_Directory.h"

class QuietConsole : public tagIConsole {
 public:
  void Log(const char*, ...) override {}
};

inline const std::vector<uint8_t>& GameFile() {
  static const std::vector<uint8_t> bytes = game_content::BuildGameFile();
  return bytes;
}

// A call of a stand-in built-in: its name, its real arguments (0 for a string) and the text of
// each string argument ("" for a real).
struct BuiltinCall {
  std::string name;
  std::vector<double> args;
  std::vector<std::string> texts;
};
inline std::vector<BuiltinCall>& RecordedCalls() {
  static std::vector<BuiltinCall> calls;
  return calls;
}
// What a stand-in returns, by name, from its arguments (0 when not set).
using StandInResult = std::function<double(const std::vector<double>& args)>;
inline std::map<std::string, StandInResult>& StandInResults() {
  static std::map<std::string, StandInResult> results;
  return results;
}
inline size_t CallCount(const std::string& name) {
  size_t n = 0;
  for (const BuiltinCall& call : RecordedCalls()) n += call.name == name;
  return n;
}

template <int N>
void StandIn(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  BuiltinCall call{g_GameFunctionRefs[N].name, {}, {}};
  for (int i = 0; i < argc; ++i) {
    call.args.push_back(args[i].IsReal() ? args[i].real : 0.0);
    call.texts.push_back(args[i].IsString() && args[i].text ? args[i].text : "");
  }
  RecordedCalls().push_back(call);
  auto found = StandInResults().find(call.name);
  result.real = found == StandInResults().end() ? 0.0 : found->second(call.args);
}

template <int... N>
void RegisterStandIns(std::integer_sequence<int, N...>) {
  const BuiltinRoutine routines[] = {StandIn<N>...};
  for (int i = 0; i < kGameFunctionCount; ++i) {
    int32_t id = -1;
    if (!Code_Function_Lookup(g_GameFunctionRefs[i].name, &id)) Code_Function_Register(g_GameFunctionRefs[i].name, routines[i], -1);
  }
}

// The function table is never cleared, so the registration happens once per test program.
inline void RegisterGameBuiltins() {
  static bool done = false;
  if (done) return;
  done = true;
  Variable_BuiltIn_Init();
  int32_t id = -1;
  if (!Code_Function_Lookup("sqrt", &id)) Function_Math_Init();
  RegisterStandIns(std::make_integer_sequence<int, kGameFunctionCount>());
}

// Loads the game file through the real loader in compiled mode, with the game's records installed.
class GameFixture : public testing::Test {
 protected:
  void SetUp() override {
    m_saved = g_pConsoleOutput;
    g_pConsoleOutput = &m_console;
    RegisterGameBuiltins();
    RecordedCalls().clear();
    StandInResults().clear();
    // Loading must fill every reference.
    for (BuiltinFunctionRef& ref : g_GameFunctionRefs) ref.index = 0;
    for (VariableRef& ref : g_GameVariableRefs) ref.id = 0;
    GameData_Reset();
    Chunk_ClearReaders();
    GameLoad_SetHooks(GameLoadHooks{});
    World_Init();
    Audio_InstallLoaderHooks();
    m_info = Game_CompiledInfo(GameFile().data(), static_cast<uint32_t>(GameFile().size()));
    Game_Install(&m_info);
    ASSERT_TRUE(RunnerLoadGame()) << GameData_LastError();
    ASSERT_TRUE(Runner_ReadHeaderChunks()) << GameData_LastError();
    ASSERT_TRUE(LoadGameData()) << GameData_LastError();
  }
  void TearDown() override {
    Room_FreeAll();
    Object_FreeAll();
    Audio_FreeSounds();
    GameData_Reset();
    Chunk_ClearReaders();
    Code_Compiled_Install(nullptr, nullptr);
    GameData_SetCompiledReferences(nullptr, nullptr);
    CodeEngineHooks engine = Code_EngineHooks();
    engine.codeEntry = nullptr;
    Code_SetEngineHooks(engine);
    g_pConsoleOutput = m_saved;
  }

  QuietConsole m_console;
  tagIConsole* m_saved = nullptr;
  CompiledGameInfo m_info{};
};
