/*
 * Keeps a fixed-capacity table of built-in variables in which a variable's position serves as its
 * id. Registration appends a name with its getter and setter, and lookups scan only the counted
 * part. Freeing drops the names but leaves the accessors at their positions.
 */
#include <cstring>

#include "core/Memory_Manager.h"
#include "core/variables/Variable_Access.h"

BuiltinVariableEntry g_BuiltInEntries[kVariableBuiltinCapacity];
int32_t g_BuiltInCount = 0;

void Variable_RegisterBuiltIn(const char* name, BuiltinVariableGet getter, BuiltinVariableSet setter) {
  if (g_BuiltInCount >= kVariableBuiltinCapacity) {
    Common_ShowMessageBox("INTERNAL ERROR: Adding too many variables");
    return;
  }
  BuiltinVariableEntry& entry = g_BuiltInEntries[g_BuiltInCount];
  MemoryManager::Free(entry.name);
  entry.name = MemoryManager_StrDup(name ? name : "");
  entry.getter = getter;
  entry.setter = setter;
  // A null setter makes the variable read-only: Variable_WriteInstance tests canSet before it
  // calls the setter.
  entry.canSet = setter != nullptr;
  ++g_BuiltInCount;
}

int32_t Variable_BuiltInIndex(const char* name) {
  if (!name) return -1;
  // The scan runs in registration order, so the earlier entry wins when two share a name.
  for (int32_t i = 0; i < g_BuiltInCount; ++i)
    if (g_BuiltInEntries[i].name && std::strcmp(g_BuiltInEntries[i].name, name) == 0) return i;
  return -1;
}

const char* Variable_BuiltInName(int32_t index) {
  if (index < 0 || index >= g_BuiltInCount || !g_BuiltInEntries[index].name) return "<unknown built-in variable>";
  return g_BuiltInEntries[index].name;
}

int32_t Variable_BuiltInCount() { return g_BuiltInCount; }

// The entries stay counted: the ids of registered variables never change during the process.
void Variable_FreeBuiltInNames() {
  for (int32_t i = 0; i < g_BuiltInCount; ++i) {
    MemoryManager::Free(g_BuiltInEntries[i].name);
    g_BuiltInEntries[i].name = nullptr;
  }
}
