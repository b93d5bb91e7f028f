// The records through which the engine reaches a game compiled ahead of time into native routines,
// and through which those routines reach back (their reference tables and variable slots).
#pragma once
#include <cstdint>

#include "core/values/Value_Script.h"

class CRunInstance;

// The routine of an object event: (self, other), no result.
using CompiledScriptFn = void (*)(CRunInstance* self, CRunInstance* other);
// The routine of a script: (self, other, result, argument count, pointers to the arguments).
// A distinct type from the event routine, so one can never be called as the other.
using CompiledScriptCallFn = void (*)(CRunInstance* self, CRunInstance* other, ScriptValue* result, int argc,
                                      ScriptValue** args);

// One pair per code index. An event entry fills `routine`; a script entry fills `scriptRoutine`.
struct CompiledScriptEntry {
  const char* name;
  CompiledScriptFn routine;
  CompiledScriptCallFn scriptRoutine;
};

// The table carries its length: a code index outside it binds to nothing.
struct CompiledScriptTable {
  const CompiledScriptEntry* entries;
  int32_t count;
};

struct CompiledGameInfo {
  int32_t globalSlotCount;
  int32_t instanceSlotCount;
  uint32_t embeddedDataSize;
  const uint8_t* embeddedData;  // non-null selects native mode
};

// The compiled game's tables of built-in functions and variables, filled by name at load.
struct BuiltinFunctionRef {
  const char* name;
  int32_t index;
};
struct VariableRef {
  const char* name;
  int32_t id;
};

// The program that carries a compiled game installs its records before the game data is read;
// a program without one leaves them null (bytecode or source mode).
void Code_Compiled_Install(const CompiledGameInfo* info, const CompiledScriptTable* table);
const CompiledGameInfo* Code_Compiled_Info();
const CompiledScriptTable* Code_Compiled_Table();
// True when the compiled game's data is present.
bool Code_Compiled_IsNative();
// Entry `codeIndex` of the compiled-script table, or null when there is none.
const CompiledScriptEntry* Code_Compiled_Entry(int32_t codeIndex);
int32_t Code_Compiled_InstanceSlotCount();

// The game's global slots: allocated and zeroed once (when the game has global slots and none
// exist yet), then alive for the process.
extern ScriptValue* g_GlobalSlots;
extern int32_t g_GlobalSlotCount;
void Code_Compiled_CreateGlobalSlots();
