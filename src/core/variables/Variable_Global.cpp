/*
 * Owns the list of global variables and, beside it, one byte per user id that records whether the
 * id was declared global. Defining a global sets the byte and makes the node, while plain reads
 * and writes touch only the list. Saving writes the list, the flag count and then the flags, and
 * loading must read them in that same order.
 */
#include <cstddef>
#include <vector>

#include "core/variables/Variable_Access.h"
#include "core/variables/Variable_List.h"
#include "core/variables/Variable_List_Buffer.h"

namespace {

constexpr size_t kInitialFlags = 10000;
constexpr size_t kFlagGrowth = 1000;

CVariableList* g_globals = nullptr;

}  // namespace

std::vector<uint8_t> g_GlobalDeclared;  // declared flags by id - 100000

CVariableList* Variable_GlobalList() {
  // Reads before PrepareGame (tools, tests) find an empty list rather than nothing.
  if (!g_globals) g_globals = new CVariableList;
  return g_globals;
}

int32_t Variable_GlobalFlagCount() { return static_cast<int32_t>(g_GlobalDeclared.size()); }

bool Variable_ReadGlobal(int32_t id, int32_t arrayIndex, ScriptValue* out) {
  return Variable_GlobalList()->GetValue(id, arrayIndex, out);
}

bool Variable_WriteGlobal(int32_t id, int32_t arrayIndex, const ScriptValue* value) {
  Variable_GlobalList()->SetValue(id, arrayIndex, value);
  return true;
}

VariableNode* Variable_DefineGlobal(int32_t id) {
  if (id < kVariableUserBase) return nullptr;
  // Id 100003 uses flag 3. With the 10000 initial flags, id 110000 is the first to grow the
  // vector, to 11000.
  size_t position = static_cast<size_t>(id - kVariableUserBase);
  while (position >= g_GlobalDeclared.size()) g_GlobalDeclared.resize(g_GlobalDeclared.size() + kFlagGrowth, 0);
  g_GlobalDeclared[position] = 1;
  return Variable_GlobalList()->FindOrAdd(id);
}

void Variable_CreateGlobals() {
  delete g_globals;
  g_globals = new CVariableList;
  g_GlobalDeclared.assign(kInitialFlags, 0);
}

void Variable_FreeAll() {
  Variable_FreeBuiltInNames();
  delete g_globals;
  g_globals = nullptr;
  // Swapping with an empty vector releases the storage, which clear() would keep.
  std::vector<uint8_t>().swap(g_GlobalDeclared);
}

bool Variable_SaveGlobals(IBuffer* buffer) {
  if (!Variable_GlobalList()->SaveToBuffer(buffer)) return false;
  VariableBuffer_WriteInt(buffer, static_cast<int32_t>(g_GlobalDeclared.size()));
  for (uint8_t flag : g_GlobalDeclared) VariableBuffer_WriteInt(buffer, flag ? 1 : 0);
  return true;
}

bool Variable_LoadGlobals(IBuffer* buffer) {
  if (!Variable_GlobalList()->LoadFromBuffer(buffer)) return false;
  int32_t count;
  if (!VariableBuffer_ReadInt(buffer, &count)) return false;
  // Each flag takes 4 bytes, so a corrupt count is refused before it can cause a huge allocation.
  if (count < 0 || static_cast<int64_t>(count) * 4 > VariableBuffer_BytesLeft(buffer)) return false;
  // Flags go into a temporary first: a failure midway keeps the old flags, although the list has
  // already been replaced.
  std::vector<uint8_t> flags(static_cast<size_t>(count));
  for (uint8_t& flag : flags) {
    int32_t read;
    if (!VariableBuffer_ReadInt(buffer, &read)) return false;
    flag = read != 0 ? 1 : 0;
  }
  g_GlobalDeclared.swap(flags);
  return true;
}
