// The game's scripts: named bodies of code that game code calls like functions.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/code/Code_Compiled.h"
#include "core/values/Value_Script.h"

class CCode;
class CByteStream;
class CRunInstance;

class CScript {
 public:
  CScript() = default;
  virtual ~CScript();
  CScript(const CScript&) = delete;
  CScript& operator=(const CScript&) = delete;

  // name: borrowed (lives in the game data). source: copied; null in the code-index modes.
  void LoadFromChunk(const char* name, const char* source, int32_t codeIndex);
  bool Prepare();
  const char* GetSource() const;

  CByteStream* m_stream = nullptr;  // owned
  CCode* m_code = nullptr;          // owned
  const CompiledScriptEntry* m_compiled = nullptr;
  char* m_text = nullptr;           // owned source text
  int32_t m_codeIndex = -1;         // in the modes that have one
  const char* m_name = nullptr;
};

void Script_Reset();
// The SCPT chunk: payload holds a count and one offset per record, each relative to base (the
// game-data block of baseLength bytes). When codeIndexMode is true the second word of a record is
// a code index, else the offset of the source text. False when an offset or text runs outside
// the block.
bool Script_LoadChunk(const uint8_t* payload, uint32_t payloadLength, const uint8_t* base, size_t baseLength,
                      bool codeIndexMode);
bool Script_Prepare();
// Runs script index with argc (at most 16) argument values; false on a run-time error or when
// there is no such script.
bool Script_Call(int32_t index, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* result,
                 const ScriptValue* args);

// Indexed by script index; null where none is defined. Read inline, as every script call looks
// its script up.
extern std::vector<CScript*> g_Scripts;

bool Script_IsDefined(int32_t index);
inline CScript* Script_At(int32_t index) {
  return index >= 0 && static_cast<size_t>(index) < g_Scripts.size() ? g_Scripts[index] : nullptr;
}
const char* Script_NameOf(int32_t index);
// Fits FunctionLookupHooks::scriptIndexOf.
int Script_IndexOf(const char* name);
int32_t Script_Count();
void Script_FreeAll();
void Script_Shutdown();
