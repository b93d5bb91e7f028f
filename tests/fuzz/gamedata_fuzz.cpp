// Feeds arbitrary bytes to the game-data loader as the whole game file (both chunk passes) and as
// a debug information file.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/vm/Code_Bytecode.h"
#include "core/Console_Log.h"
#include "world/gamedata/Chunk_Block.h"
#include "world/gamedata/Game_Load.h"

namespace {

class QuietConsole : public tagIConsole {
 public:
  void Log(const char*, ...) override {}
};

// Every name is a known variable, so the link chains are walked rather than refused.
int32_t AnyVariable(const char*) { return 100000; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QuietConsole quiet;
  g_pConsoleOutput = &quiet;
  g_pConsoleError = &quiet;
  GameLoadHooks hooks;
  hooks.resolveVariable = AnyVariable;
  GameLoad_SetHooks(hooks);

  GameData_Reset();
  GameData_Block() = ChunkBlock(std::vector<uint8_t>(data, data + size));
  if (Runner_ReadHeaderChunks() && LoadGameData()) {
    for (size_t i = 0; i < GameData_Code().size(); ++i) {
      VMBuffer* bytecode = nullptr;
      VMBuffer* debugEntries = nullptr;
      GameData_CodeEntry(static_cast<int32_t>(i), nullptr, &bytecode, &debugEntries, nullptr);
      delete bytecode;
      delete debugEntries;
    }
  }

  ChunkBlock debug(std::vector<uint8_t>(data, data + size));
  Runner_LoadDebugFile(debug);
  return 0;
}
