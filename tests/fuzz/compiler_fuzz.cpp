// Feeds arbitrary text to the script compiler as a program and as an expression, and runs what
// compiles on the virtual machine under an instruction and memory budget.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/compiler/Code_Check.h"
#include "core/vm/Code_Debug.h"
#include "core/code/Code_Object.h"
#include "core/vm/Code_VM.h"
#include "core/code/Error_Report.h"
#include "core/Memory_Manager.h"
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

// Every instruction passes the break path; a run that takes too long or too much memory stops.
void Budget(VMExecState* state) {
  if (++g_steps > kStepBudget || MemoryManager::BytesInUse() > kMemoryBudget) {
    state->aborted = true;
    state->pc = state->codeSize;
    return;
  }
  VM_RequestSingleStep();
}

FakeWorld* World() {
  static FakeWorld* world = [] {
    auto* w = new FakeWorld();
    w->Add(100001, 0);
    w->Add(100002, 0);
    w->Add(100003, 1);
    VM_InstallHooks();
    Code_Compile_SetConstantResolver(Constant);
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

void CompileAndRun(const char* text, bool expression, CRunInstance* self) {
  CCode code(text, expression);
  if (!code.Compile("fuzz") || std::strchr(text, '[') != nullptr) return;
  g_steps = 0;
  VM_Init();
  VM_RequestSingleStep();
  ScriptValue result = ScriptValue_Real(0);
  Code_Exec_Run(self, self, &code, &result);
  ScriptValue_Free(&result);
  VM_Init();
}

}  // namespace

// Weak: the ordinary build links every fuzz source into one program beside the others.
extern "C" __attribute__((weak)) int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FakeWorld* world = World();
  std::string text(reinterpret_cast<const char*>(data), size);
  text.resize(std::strlen(text.c_str()));
  Variable_CreateGlobals();
  for (FakeInstance& instance : world->instances) instance.variables.Clear();
  if (MayRepeatText(text.c_str())) return 0;
  CRunInstance* self = world->instances.front().Handle();
  CompileAndRun(text.c_str(), false, self);
  CompileAndRun(text.c_str(), true, self);
  return 0;
}
