/*
 * Keeps the built-ins in one growing array in which a built-in's position is its id, so the order
 * of registration fixes the ids. A lookup turns a name into an id by asking the script hook, then
 * the extension hook, then the array. The id's range then tells which of the three owns it.
 */
#include "core/Function_Table.h"

#include <cstring>

#include "core/Memory_Manager.h"

namespace {

constexpr int32_t kGrowBy = 500;
constexpr int32_t kUnknownArgCount = -100;

int32_t g_capacity = 0;
FunctionLookupHooks g_hooks;

}  // namespace

BuiltinFunctionEntry* g_FunctionEntries = nullptr;
int32_t g_FunctionCount = 0;

void Code_Function_SetLookupHooks(const FunctionLookupHooks& hooks) { g_hooks = hooks; }
const FunctionLookupHooks& Code_Function_LookupHooks() { return g_hooks; }

void Code_Function_Register(const char* name, BuiltinRoutine routine, int argumentCount, BuiltinRealForm realForm) {
  if (g_FunctionCount >= g_capacity) {
    // After Code_Function_Free the count stays while the block is gone: grow past the count.
    while (g_FunctionCount >= g_capacity) g_capacity += kGrowBy;
    // Growth may move the array, so an entry pointer obtained earlier must not be kept across a
    // registration. The 501st entry raises the capacity from 500 to 1000.
    g_FunctionEntries = static_cast<BuiltinFunctionEntry*>(
        MEM_REALLOC(g_FunctionEntries, static_cast<size_t>(g_capacity) * sizeof(BuiltinFunctionEntry)));
  }
  BuiltinFunctionEntry& entry = g_FunctionEntries[g_FunctionCount];
  std::memset(entry.name, 0, sizeof entry.name);
  if (name) std::strncpy(entry.name, name, sizeof entry.name - 1);
  entry.routine = routine;
  entry.argumentCount = argumentCount;
  // A short form receives four numbers but no count, so a built-in that takes any number of
  // arguments is stored without one.
  entry.realForm = argumentCount >= 0 ? realForm : nullptr;
  ++g_FunctionCount;
}

bool Code_Function_Lookup(const char* name, int32_t* outId) {
  *outId = -1;
  if (!name || !*name) return false;
  if (g_hooks.scriptIndexOf) {
    int index = g_hooks.scriptIndexOf(name);
    if (index >= 0) {
      *outId = kFunctionIdScriptBase + index;
      return true;
    }
  }
  if (g_hooks.extensionFindFunction) {
    int index = g_hooks.extensionFindFunction(name);
    if (index >= 0) {
      *outId = kFunctionIdExtensionBase + index;
      return true;
    }
  }
  // Names compare case-sensitively, and of two equal names the one registered first wins.
  for (int32_t i = 0; i < g_FunctionCount; ++i) {
    if (std::strcmp(g_FunctionEntries[i].name, name) == 0) {
      *outId = i;
      return true;
    }
  }
  return false;
}

int32_t Code_Function_ArgCount(int32_t id) {
  // The higher range is tested first because extension ids also exceed the script base: 500003
  // asks the hook about index 3, while 100007 gives -1.
  if (id >= kFunctionIdExtensionBase) {
    return g_hooks.extensionArgCount ? g_hooks.extensionArgCount(id - kFunctionIdExtensionBase)
                                     : kUnknownArgCount;
  }
  if (id >= kFunctionIdScriptBase) return -1;
  if (id >= 0 && id < g_FunctionCount) return g_FunctionEntries[id].argumentCount;
  return kUnknownArgCount;
}

void Code_Function_Free() {
  MemoryManager::Free(g_FunctionEntries);
  g_FunctionEntries = nullptr;
  g_capacity = 0;  // the entry count is kept, as the table is never refilled
}
