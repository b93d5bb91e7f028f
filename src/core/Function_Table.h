// The built-in function table: every module registers its built-ins here by name at start-up;
// the compiler, the game-data link-up and the debugger look them up, and code calls them by id.
#pragma once
#include <cstdint>

#include "core/values/Value_Script.h"

class CRunInstance;

// (result, self, other, argument count, arguments). The caller zero-fills the result, owns the
// arguments and frees them after the call.
using BuiltinRoutine = void (*)(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc,
                                ScriptValue* args);

// A built-in's short form for a call whose arguments are all plain reals: made when it made the
// whole call and its result is the real it answers, with no error, no code run and nothing
// changed but the built-in's own data; not made when it did nothing, and the routine then makes
// the call. It takes the arguments' numbers only, in registers (those past the built-in's count
// are 0), and answers in registers: a call in a loop then keeps its numbers out of memory.
struct BuiltinRealAnswer {
  double real;
  bool made;
};
using BuiltinRealForm = BuiltinRealAnswer (*)(double a0, double a1, double a2, double a3);
constexpr int kBuiltinRealFormArgumentsMax = 4;
// Calls a short form with args[0, kBuiltinRealFormArgumentsMax).
inline BuiltinRealAnswer Code_CallRealForm(BuiltinRealForm form, const double* args) {
  return form(args[0], args[1], args[2], args[3]);
}

struct BuiltinFunctionEntry {
  char name[64];
  BuiltinRoutine routine;
  int32_t argumentCount;  // -1: any number
  BuiltinRealForm realForm;  // null: none; only for a fixed argument count
};

constexpr int32_t kFunctionIdScriptBase = 100000;
constexpr int32_t kFunctionIdExtensionBase = 500000;

void Code_Function_Register(const char* name, BuiltinRoutine routine, int argumentCount,
                            BuiltinRealForm realForm = nullptr);
bool Code_Function_Lookup(const char* name, int32_t* outId);
int32_t Code_Function_ArgCount(int32_t id);
void Code_Function_Free();

// Direct access by index for the callers that run code; inline, as they ask on every call.
extern BuiltinFunctionEntry* g_FunctionEntries;
extern int32_t g_FunctionCount;
inline int32_t Code_Function_Count() { return g_FunctionCount; }
inline const BuiltinFunctionEntry* Code_Function_Entry(int32_t id) {  // null when out of range
  if (id < 0 || id >= g_FunctionCount || !g_FunctionEntries) return nullptr;
  return &g_FunctionEntries[id];
}

// The script table and the extension packages answer the first two look-up steps. They install
// these hooks when they initialise; without them those steps find nothing.
struct FunctionLookupHooks {
  int (*scriptIndexOf)(const char* name) = nullptr;          // script index or -1
  int (*extensionFindFunction)(const char* name) = nullptr;  // extension function index or -1
  int (*extensionArgCount)(int index) = nullptr;             // -100 when no package has it
};
void Code_Function_SetLookupHooks(const FunctionLookupHooks& hooks);
const FunctionLookupHooks& Code_Function_LookupHooks();
