// Shared set-up for the loader tests: a console that keeps what is logged, fake look-ups, and a
// clean loader state around each test.
#pragma once
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/code/Code_Object.h"
#include "core/Console_Log.h"
#include "core/Function_Table.h"
#include "gamedata/Writer_File.h"
#include "world/gamedata/Chunk_Readers.h"
#include "world/gamedata/Game_Header.h"
#include "world/gamedata/Game_Load.h"

class CaptureConsole : public tagIConsole {
 public:
  void Log(const char* format, ...) override __attribute__((format(printf, 2, 3))) {
    char buffer[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    text += buffer;
  }
  std::string text;
};

// Variables known to the tests' fake registry: "x" is 100000, "y" 100001, "hp" 100002.
inline int32_t FakeResolveVariable(const char* name) {
  static const std::map<std::string, int32_t> ids = {{"x", 100000}, {"y", 100001}, {"hp", 100002}};
  auto found = ids.find(name);
  return found == ids.end() ? -1 : found->second;
}

inline void NoRoutine(ScriptValue&, CRunInstance*, CRunInstance*, int, ScriptValue*) {}

class GameLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = g_pConsoleOutput;
    g_pConsoleOutput = &console;
    GameData_Reset();
    Chunk_ClearReaders();
    GameLoadHooks hooks;
    hooks.resolveVariable = FakeResolveVariable;
    GameLoad_SetHooks(hooks);
    // The function table is never refilled, so the tests' built-ins are registered once.
    for (const char* name : {"show_message", "instance_create"}) {
      if (FunctionId(name) < 0) Code_Function_Register(name, NoRoutine, -1);
    }
  }
  void TearDown() override {
    g_pConsoleOutput = saved;
    GameData_Reset();
    Chunk_ClearReaders();
    GameLoad_SetHooks(GameLoadHooks{});
    // The header pass plugs the loader's code entries into the code objects; unplug them.
    CodeEngineHooks engine = Code_EngineHooks();
    engine.codeEntry = nullptr;
    Code_SetEngineHooks(engine);
  }

  static int32_t FunctionId(const char* name) {
    int32_t id = -1;
    Code_Function_Lookup(name, &id);
    return id;
  }

  // Puts the bytes in place of the loaded block, as RunnerLoadGame would.
  static void UseBlock(std::vector<uint8_t> bytes) { GameData_Block() = ChunkBlock(std::move(bytes)); }

  // Both passes over the bytes; false when either fails.
  static bool LoadBoth(std::vector<uint8_t> bytes) {
    UseBlock(std::move(bytes));
    return Runner_ReadHeaderChunks() && LoadGameData();
  }

  static uint32_t Word(const std::vector<uint8_t>& bytes, uint32_t at) {
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
  }
  static void SetWord(std::vector<uint8_t>& bytes, uint32_t at, uint32_t value) {
    std::memcpy(bytes.data() + at, &value, 4);
  }

  CaptureConsole console;
  tagIConsole* saved = nullptr;
};
