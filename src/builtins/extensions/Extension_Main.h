// Extensions: packages of files from the game data's EXTN chunk whose functions the script
// language reaches by name (after the scripts, before the built-ins) and by id from 500000 on.
// A file is a native library whose functions go through the external-call layer, or a file of
// script functions; the game data carries no code for the latter, so they never run here.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/values/Value_Script.h"
#include "world/gamedata/Chunk_Readers.h"

class CRunInstance;

constexpr int kExtensionArgumentKinds = 16;
constexpr int32_t kExtensionMaxId = 1 << 20;  // ids size the call tables: larger ones are refused
constexpr const char* kReservedMaker = "NimboGames";

struct CExtensionFunction {
  std::string name;
  std::string externalName;
  int32_t callKind = 0;  // 12: cdecl, anything else: stdcall
  int32_t id = -1;
  int32_t argumentCount = -1;
  int32_t argumentKinds[kExtensionArgumentKinds];  // 1 string, 2 real
  int32_t resultKind = 2;                          // 1 string, 2 real
  CExtensionFunction() { std::fill(std::begin(argumentKinds), std::end(argumentKinds), 2); }
  int32_t KindOf(int index) const { return index >= 0 && index < kExtensionArgumentKinds ? argumentKinds[index] : 2; }
};

struct CExtensionFile {
  std::string fileName;
  int32_t kind = 0;  // 1 native library, 2 script functions; others are kept and ignored
  std::string initName;
  std::string finalName;
  std::vector<CExtensionFunction> functions;
};

struct CExtensionPackage {
  std::string name;
  std::string maker;
  std::vector<CExtensionFile> files;
};

// The EXTN reader: every record, count and text is checked against the game data.
bool Extension_Load(ChunkBlock& block, const ChunkPayload& chunk);
// Defines the native functions of every package but the reserved maker's.
bool Extension_Prepare();
void Extension_Reset();

// The id of the first function of that name, or -1.
int Extension_FindFunction(const char* name);
// The argument count of the function with that id; -100 when no package has it.
int Extension_GetArgCount(int id);
// A copy of the name, or empty when no function has that id.
std::string Extension_GetFunctionName(int id);
// Calls a native extension function; false when the id is outside the tables or names a
// script function.
bool Extension_CallDLL(int id, int argc, ScriptValue* args, ScriptValue* result);
bool Extension_CallFunction(int id, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args,
                            ScriptValue* result);
// At game start and end: every file's initialisation / finalisation function. False (after a
// fatal error) when one cannot be found or fails.
bool Extension_RunInitFunctions();
bool Extension_RunFinalFunctions();

// The package table (a skipped package is null after Extension_Prepare).
const std::vector<std::unique_ptr<CExtensionPackage>>& Extension_Packages();
