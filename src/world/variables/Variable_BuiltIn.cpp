#include "world/variables/Variable_BuiltIn.h"

#include "core/variables/Variable_Access.h"

namespace {

BuiltinVariableHooks g_hooks;
int32_t g_asyncLoad = -1;

}  // namespace

// The table is filled once for the life of the process; the ids of its entries never change.
void Variable_BuiltIn_Init() {
  if (Variable_BuiltInIndex("x") >= 0) return;
  Variable_RegisterInstanceBuiltIns();
  Variable_RegisterGlobalBuiltIns();
}

void Variable_SetBuiltInHooks(const BuiltinVariableHooks& hooks) { g_hooks = hooks; }
const BuiltinVariableHooks& Variable_BuiltInHooks() { return g_hooks; }

void Variable_SetAsyncLoad(int32_t mapIndex) { g_asyncLoad = mapIndex; }
int32_t Variable_AsyncLoad() { return g_asyncLoad; }
