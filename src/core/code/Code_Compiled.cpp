/*
 * Holds the installed records of a precompiled game and answers questions about them, with null,
 * false or 0 when nothing is installed.
 */
#include "core/code/Code_Compiled.h"

#include "core/Memory_Manager.h"

namespace {

const CompiledGameInfo* g_info = nullptr;
const CompiledScriptTable* g_table = nullptr;

}  // namespace

ScriptValue* g_GlobalSlots = nullptr;
int32_t g_GlobalSlotCount = 0;

void Code_Compiled_Install(const CompiledGameInfo* info, const CompiledScriptTable* table) {
  // Only the pointers are kept, so both records must outlive their use here.
  g_info = info;
  g_table = table;
}

const CompiledGameInfo* Code_Compiled_Info() { return g_info; }
const CompiledScriptTable* Code_Compiled_Table() { return g_table; }

bool Code_Compiled_IsNative() { return g_info && g_info->embeddedData; }

const CompiledScriptEntry* Code_Compiled_Entry(int32_t codeIndex) {
  if (!g_table || !g_table->entries || codeIndex < 0 || codeIndex >= g_table->count) return nullptr;
  return &g_table->entries[codeIndex];
}

// A negative count reads as 0.
int32_t Code_Compiled_InstanceSlotCount() { return g_info && g_info->instanceSlotCount > 0 ? g_info->instanceSlotCount : 0; }

void Code_Compiled_CreateGlobalSlots() {
  // Existing slots are kept on a second call, so pointers into the block stay valid.
  if (g_GlobalSlots || !g_info || g_info->globalSlotCount <= 0) return;
  g_GlobalSlotCount = g_info->globalSlotCount;
  g_GlobalSlots = static_cast<ScriptValue*>(
      MEM_ALLOC(sizeof(ScriptValue) * static_cast<size_t>(g_GlobalSlotCount), true));
}
