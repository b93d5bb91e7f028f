// Feeds arbitrary text to the script compiler as a program and as an expression, and runs what
// compiles on the virtual machine under an instruction and memory budget: stepped through the
// general path, then on the run loop's short paths, which must agree.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/compiler/Code_Check.h"
#include "core/vm/Code_Debug.h"
#include "core/code/Code_Object.h"
#include "core/vm/Code_VM.h"
#include "core/code/Error_Report.h"
#include "core/Function_Table.h"
#include "core/Memory_Manager.h"
#include "core/Script_Arguments_fake.h"
#include "core/Variable_Access_fake.h"

namespace {

constexpr int kStepBudget = 20000;
constexpr int64_t kMemoryBudget = 64 * 1024 * 1024;
int g_steps = 0;

bool Constant(const char* name, ScriptValue* out) {
  static const struct {
    const char* name;
    double value;
  } kConstants[] = {{"self", -1}, {"other", -2}, {"all", -3}, {"noone", -4}, {"global", -5}, {"local", -7}};
  for (const auto& c : kConstants) {
    if (std::strcmp(c.name, name) == 0) {
      *out = ScriptValue_Real(c.value);
      return true;
    }
  }
  return false;
}

// Every instruction of a stepped run passes the break path; a run that takes too long or too much
// memory stops.
bool g_overBudget = false;
void Budget(VMExecState* state) {
  if (++g_steps > kStepBudget || MemoryManager::BytesInUse() > kMemoryBudget) {
    g_overBudget = true;
    state->aborted = true;
    state->pc = VM_CodeSize(state);
    return;
  }
  VM_RequestSingleStep();
}

// A few scripts the fuzzed text can call (compiler_fuzz.dict names them): they read their
// arguments, write them in place and past the count, pass them on and call themselves.
void AddScripts() {
  CodeTest_RegisterArgumentVariables();
  FunctionLookupHooks hooks;
  hooks.scriptIndexOf = Script_IndexOf;
  Code_Function_SetLookupHooks(hooks);
  const char* const scripts[][2] = {
      {"fz_add", "return argument0 + argument1;"},
      {"fz_madd", "return argument0 - argument1 * argument2;"},
      {"fz_write", "argument3 = argument0; argument1 += 1; return fz_add(argument1, argument3) + argument_count;"},
      {"fz_down", "if argument0 <= 0 return argument1; return fz_down(argument0 - 1, argument1 + argument2, argument2);"},
  };
  static ScriptChunk chunk;  // the scripts keep what they were loaded from
  for (const auto& script : scripts) chunk.Add(script[0], script[1]);
  if (!chunk.Load() || !Script_Prepare()) __builtin_trap();
  atexit(Script_FreeAll);
}

// A built-in with a short form, as the data structures have: fz_tally(a, b) adds a + 10b to a
// running total and answers it (a text counts as -100); its short form declines a negative a.
// fz_total() reads the total. The run loop calls the short form where it can, so the stepped and
// the short paths must reach the same total.
double g_total = 0;
void AddBuiltins() {
  Code_Function_Register(
      "fz_tally",
      [](ScriptValue& result, CRunInstance*, CRunInstance*, int, ScriptValue* args) {
        auto real = [](const ScriptValue& v) { return v.IsReal() ? v.real : -100.0; };
        g_total += real(args[0]) + 10 * real(args[1]);
        result = ScriptValue_Real(g_total);
      },
      2,
      [](double a, double b, double, double) {
        if (a < 0) return BuiltinRealAnswer{0, false};
        g_total += a + 10 * b;
        return BuiltinRealAnswer{g_total, true};
      });
  Code_Function_Register(
      "fz_total",
      [](ScriptValue& result, CRunInstance*, CRunInstance*, int, ScriptValue*) { result = ScriptValue_Real(g_total); },
      0);
}

FakeWorld* World() {
  static FakeWorld* world = [] {
    auto* w = new FakeWorld();
    w->Add(100001, 0);
    w->Add(100002, 0);
    w->Add(100003, 1);
    VM_InstallHooks();
    Code_Compile_SetConstantResolver(Constant);
    AddScripts();
    AddBuiltins();
    Code_Error_SetDialogOn(false);
    // Run-time errors stop the run instead of ending the process, as during a debugger evaluation.
    Code_Error_SetDebuggerEvaluating(true);
    VM_SetBreakHandler(Budget);
    return w;
  }();
  return world;
}

// One operation can ask for gigabytes, which ends the process through the out-of-memory report by
// design: a repeated text (even while folding constants) or a far array element. Texts that can
// repeat a string are skipped; texts with array indices are compiled but not run.
bool MayRepeatText(const char* text) {
  return std::strpbrk(text, "\"'") != nullptr && std::strchr(text, '*') != nullptr;
}

// Empties the globals, the argument slots and every instance's variables, so that each run starts
// alike.
void ResetWorld(FakeWorld* world) {
  Variable_CreateGlobals();
  Code_FreeScriptArguments();
  g_total = 0;
  for (FakeInstance& instance : world->instances) instance.variables.Clear();
}

// Runs code from a reset world, instruction by instruction through the general path when stepped
// (under the budget), else on the run loop's short paths. Answers the result and the error text.
std::string Run(CCode* code, FakeWorld* world, bool stepped) {
  ResetWorld(world);
  g_steps = 0;
  g_overBudget = false;
  VM_Init();
  VM_ClearLastError();
  if (stepped) VM_RequestSingleStep();
  ScriptValue result = ScriptValue_Real(0);
  Code_Exec_Run(world->instances.front().Handle(), world->instances.front().Handle(), code, &result);
  char number[64];
  snprintf(number, sizeof number, "%.17g", result.real);
  std::string answer = result.IsString() ? (result.text != nullptr ? result.text : "<null>")
                       : result.IsArray() ? "<array>"
                                          : number;
  ScriptValue_Free(&result);
  VM_Init();
  return answer + "|" + VM_LastErrorText();
}

// A program that ends within the budget when stepped runs again on the short paths: both runs must
// give the same answer and the same error.
void CompileAndRun(const char* text, bool expression, FakeWorld* world) {
  CCode code(text, expression);
  if (!code.Compile("fuzz") || std::strchr(text, '[') != nullptr) return;
  std::string stepped = Run(&code, world, true);
  if (g_overBudget) return;
  if (Run(&code, world, false) != stepped) __builtin_trap();
}

}  // namespace

// Weak: the ordinary build links every fuzz source into one program beside the others.
extern "C" __attribute__((weak)) int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FakeWorld* world = World();
  std::string text(reinterpret_cast<const char*>(data), size);
  text.resize(std::strlen(text.c_str()));
  if (MayRepeatText(text.c_str())) return 0;
  CompileAndRun(text.c_str(), false, world);
  CompileAndRun(text.c_str(), true, world);
  return 0;
}
