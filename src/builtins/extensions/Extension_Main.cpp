/*
 * Reads extension packages from a game-data chunk, gives their native functions external-call
 * entries and routes calls by function id to those entries. Extension_Load fills g_packages, then
 * Extension_Prepare sizes and fills g_dllIndex from it; before that step the index is empty and a
 * call by id returns false. Look-ups by name or id walk packages, files and functions in stored
 * order, and the first match wins. The initialisation and finalisation runs use the same tables,
 * so they too belong after Extension_Prepare.
 */
#include "builtins/extensions/Extension_Main.h"

#include <algorithm>
#include <cstdio>

#include "core/code/Error_Report.h"
#include "core/code/Script_Main.h"
#include "builtins/extensions/External_Calls.h"
#include "world/instances/Instance_Class.h"

namespace {

constexpr int kNoSuchFunction = -100;
constexpr int32_t kDllFile = 1;
constexpr int32_t kCdecl = 12;

std::vector<std::unique_ptr<CExtensionPackage>> g_packages;
// The external-call entry of each function id (-1: none), made by Extension_Prepare. Script
// functions never compile (they have no code), so every id counts as a native one.
std::vector<int32_t> g_dllIndex;

// A record offset of a list: inside the chunk (0 is a missing record).
bool InChunk(const ChunkPayload& chunk, uint32_t offset) {
  // The lower bound is tested first, so the subtraction cannot wrap. With a span at 100 of length
  // 50, offset 149 passes and 150 does not, as 150 - 100 is not below 50.
  return offset >= chunk.span.offset && offset - chunk.span.offset < chunk.span.length;
}

// A std::string must not be built from a null pointer, so a null text becomes an empty one.
std::string TextOr(const char* text) { return text ? text : ""; }

// The reads follow the record's layout, each moving the cursor on, so their order must not change.
bool ReadFunction(const ChunkBlock& block, const ChunkPayload& chunk, uint32_t offset, CExtensionFunction* f) {
  ChunkCursor c(block, offset, chunk.span.offset + chunk.span.length);
  f->name = TextOr(c.String());
  f->id = c.I32();
  f->callKind = c.I32();
  f->resultKind = c.I32();
  f->externalName = TextOr(c.String());
  uint32_t count = c.U32();
  // The count is checked before the loop at four bytes a kind: with 40 bytes left, 10 kinds pass
  // and 11 are refused.
  if (!c.Ok() || count > c.Remaining() / 4) return false;
  f->argumentCount = static_cast<int32_t>(count);
  for (uint32_t i = 0; i < count; ++i) {
    int32_t kind = c.I32();
    // Kinds past the sixteenth are read but dropped, while argumentCount keeps the full number;
    // KindOf answers 2 for those.
    if (i < kExtensionArgumentKinds) f->argumentKinds[i] = kind;
  }
  // Ids index g_dllIndex directly, so a negative one must not get through, and the upper limit
  // bounds the size of that table.
  return c.Ok() && f->id >= 0 && f->id <= kExtensionMaxId;
}

// The record holds the finalisation name before the initialisation name. One bad function record
// fails the whole file, and through ReadPackage the whole load.
bool ReadFile(const ChunkBlock& block, const ChunkPayload& chunk, uint32_t offset, CExtensionFile* file) {
  ChunkCursor c(block, offset, chunk.span.offset + chunk.span.length);
  file->fileName = TextOr(c.String());
  file->finalName = TextOr(c.String());
  file->initName = TextOr(c.String());
  file->kind = c.I32();
  std::vector<uint32_t> functions = c.OffsetList();
  if (!c.Ok()) return false;
  for (uint32_t record : functions) {
    if (record == 0) continue;
    CExtensionFunction f;
    if (!InChunk(chunk, record) || !ReadFunction(block, chunk, record, &f)) return false;
    file->functions.push_back(std::move(f));
  }
  return true;
}

bool ReadPackage(const ChunkBlock& block, const ChunkPayload& chunk, uint32_t offset, CExtensionPackage* package) {
  ChunkCursor c(block, offset, chunk.span.offset + chunk.span.length);
  package->maker = TextOr(c.String());
  package->name = TextOr(c.String());
  std::vector<uint32_t> files = c.OffsetList();
  if (!c.Ok()) return false;
  for (uint32_t record : files) {
    if (record == 0) continue;
    CExtensionFile file;
    if (!InChunk(chunk, record) || !ReadFile(block, chunk, record, &file)) return false;
    package->files.push_back(std::move(file));
  }
  return true;
}

// The pointer leads into g_packages and holds only until that table is changed or reset.
const CExtensionFunction* FunctionWithId(int id) {
  for (const auto& package : g_packages) {
    if (!package) continue;
    for (const CExtensionFile& file : package->files) {
      for (const CExtensionFunction& f : file.functions) {
        if (f.id == id) return &f;
      }
    }
  }
  return nullptr;
}

// Ids in gaps between real functions also pass; their entry is -1, which DLL_Call answers with 0.
bool InTables(int id) { return id >= 0 && static_cast<size_t>(id) < g_dllIndex.size(); }

// One file's initialisation or finalisation function: a script of that name, else the package's
// function of that name (native ones are called, script ones are not run).
bool RunFileFunction(const CExtensionPackage& package, const std::string& name, const char* missingFormat) {
  int script = Script_IndexOf(name.c_str());
  if (script >= 0) {
    // No game instance is involved here, so one blank instance serves as both self and other.
    CRunInstance blank(0, 0, 0, -1, false);
    ScriptValue result{};
    bool ran = Script_Call(script, &blank, &blank, 0, &result, nullptr);
    ScriptValue_Free(&result);
    if (!ran) {
      const char* error = Code_Error_LastText();
      Code_Error_Show(error ? error : "", true);
      return false;
    }
    return true;
  }
  for (const CExtensionFile& file : package.files) {
    for (const CExtensionFunction& f : file.functions) {
      if (f.name != name) continue;
      // Finding the function counts as success whatever the call does: with an entry of -1 nothing
      // runs and the result is still true.
      if (InTables(f.id)) {
        ScriptValue result{};
        DLL_Call(g_dllIndex[static_cast<size_t>(f.id)], 0, nullptr, &result);
        ScriptValue_Free(&result);
      }
      return true;
    }
  }
  char message[512];
  std::snprintf(message, sizeof message, missingFormat, name.c_str());
  Code_Error_Show(message, true);
  return false;
}

// An empty name means the file has no such function. The first failure ends the run, so the
// functions of later files are not called.
bool RunFileFunctions(bool init) {
  for (const auto& package : g_packages) {
    if (!package) continue;
    for (const CExtensionFile& file : package->files) {
      const std::string& name = init ? file.initName : file.finalName;
      if (name.empty()) continue;
      if (!RunFileFunction(*package, name, init ? "Could not locate initialization function %s"
                                                : "Could not locate finalization function %s")) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

// Only the tables here are emptied; the external-call entries and their open libraries stay until
// DLL_FreeAll.
void Extension_Reset() {
  g_packages.clear();
  g_dllIndex.clear();
}

// All or nothing: one bad record empties the table again, so no half-read package list is left
// behind.
bool Extension_Load(ChunkBlock& block, const ChunkPayload& chunk) {
  Extension_Reset();
  for (uint32_t record : chunk.list) {
    if (record == 0) {
      // A missing record keeps its place as a null, so a package's index stays equal to its
      // position in the chunk's list.
      g_packages.push_back(nullptr);
      continue;
    }
    auto package = std::make_unique<CExtensionPackage>();
    if (!InChunk(chunk, record) || !ReadPackage(block, chunk, record, package.get())) {
      Extension_Reset();
      return false;
    }
    g_packages.push_back(std::move(package));
  }
  return true;
}

bool Extension_Prepare() {
  // Starting at -1 makes the table size 0 when there are no functions.
  int32_t largest = -1;
  for (auto& package : g_packages) {
    // The reserved maker's package is dropped before the ids are measured; its slot stays as a
    // null, so the others keep their index.
    if (package && package->maker == kReservedMaker) package.reset();
    if (!package) continue;
    for (const CExtensionFile& file : package->files) {
      for (const CExtensionFunction& f : file.functions) largest = std::max(largest, f.id);
    }
  }
  // The table is indexed by the id itself: a largest id of 500002 gives 500003 entries, all -1
  // until a definition fills them.
  g_dllIndex.assign(static_cast<size_t>(largest + 1), -1);
  for (const auto& package : g_packages) {
    if (!package) continue;
    for (const CExtensionFile& file : package->files) {
      if (file.kind != kDllFile) continue;  // script files carry no code in the game data
      for (const CExtensionFunction& f : file.functions) {
        int32_t kinds[kExternalMaxArguments] = {};
        // The clamp keeps the loop inside kinds. A function with 17 arguments is not defined at
        // all and its entry is -1.
        int32_t count = std::clamp(f.argumentCount, 0, kExternalMaxArguments);
        // The chunk's kinds 1 and 2 become the external-call layer's 1 and 0.
        for (int32_t i = 0; i < count; ++i) kinds[i] = f.KindOf(i) == 1 ? 1 : 0;
        // The library is named by its plain file name: it is looked for in the game's folder.
        g_dllIndex[static_cast<size_t>(f.id)] =
            f.argumentCount > kExternalMaxArguments
                ? -1
                : DLL_Define(file.fileName.c_str(), f.externalName.c_str(), f.callKind == kCdecl ? 0 : 1, count,
                             kinds, f.resultKind == 1);
      }
    }
  }
  // A library or routine that cannot be found does not fail this step; its entry is -1.
  return true;
}

int Extension_FindFunction(const char* name) {
  if (!name) return -1;
  for (const auto& package : g_packages) {
    if (!package) continue;
    for (const CExtensionFile& file : package->files) {
      for (const CExtensionFunction& f : file.functions) {
        if (f.name == name) return f.id;
      }
    }
  }
  return -1;
}

int Extension_GetArgCount(int id) {
  const CExtensionFunction* f = FunctionWithId(id);
  return f ? f->argumentCount : kNoSuchFunction;
}

std::string Extension_GetFunctionName(int id) {
  const CExtensionFunction* f = FunctionWithId(id);
  return f ? f->name : std::string();
}

// True says only that the id lies in the table. When it is false, the result is left untouched.
bool Extension_CallDLL(int id, int argc, ScriptValue* args, ScriptValue* result) {
  if (!InTables(id)) return false;
  DLL_Call(g_dllIndex[static_cast<size_t>(id)], argc, args, result);
  return true;
}

bool Extension_CallFunction(int id, CRunInstance*, CRunInstance*, int argc, ScriptValue* args, ScriptValue* result) {
  // A script function would need code, which the game data never gives: it cannot be called.
  return Extension_CallDLL(id, argc, args, result);
}

bool Extension_RunInitFunctions() { return RunFileFunctions(true); }
bool Extension_RunFinalFunctions() { return RunFileFunctions(false); }

const std::vector<std::unique_ptr<CExtensionPackage>>& Extension_Packages() { return g_packages; }
