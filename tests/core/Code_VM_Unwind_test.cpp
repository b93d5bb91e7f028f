// A run stopped by an error, or stopped from outside between two instructions, frees what its
// value stack still holds: texts and values at every call depth, above with records, switched
// values and loop counters, on each of the machine's paths. Counted through the memory manager, so
// that the check holds in every build.
#include <memory>
#include <string>

#include "Code_VM_fixture.h"
#include "core/Memory_Manager.h"

namespace {

// How the machine runs the code: its pre-decoded form; the general loop with its shortcuts (taken
// while a breakpoint is armed, here one in other code); or every instruction stepped.
enum class Path { kPreDecoded, kGeneralLoop, kStepped };

int g_stepsBeforeStop = -1;  // the stepped path stops the run before this step (none when < 0)
int g_steps = 0;

void StepHandler(VMExecState* state) {
  if (++g_steps > g_stepsBeforeStop && g_stepsBeforeStop >= 0) {
    // What a debugger or an instruction budget does to stop a run from outside.
    state->aborted = true;
    state->pc = VM_CodeSize(state);
    return;
  }
  VM_RequestSingleStep();
}

class StoppedRunTest : public CodeTest {
 protected:
  void SetUp() override {
    CodeTest::SetUp();
    FakeBuiltins_Register();
    static bool registered = false;
    if (!registered) {
      registered = true;
      // vmt_fail_give(t, flag): gives a copy of t and, when flag is set, stops the run.
      Code_Function_Register(
          "vmt_fail_give",
          [](ScriptValue& result, CRunInstance*, CRunInstance*, int, ScriptValue* args) {
            ScriptValue_Free(&result);
            ScriptValue_Copy(&result, &args[0]);
            if (args[1].real != 0) VM_Error(g_pCurrentExec, "vmt_fail_give stopped the run");
          },
          2);
    }
    ScriptChunk chunk;
    chunk.Add("boom", "var t; t = 'x'; return vmt_text('in') + (t - 1);");
    chunk.Add("deep", "if argument0 <= 0 return boom('arg'); return vmt_text('d') + deep(argument0 - 1);");
    chunk.Add("forever", "return vmt_text('f') + forever(argument0 + 1);");
    chunk.Add("join", "return argument0 + argument1;");
    chunk.Add("moved", "argument4 = 'v'; return boom(argument0 + argument4);");
    chunk.Add("nest",
              "if argument0 <= 0 return 'in' + vmt_text(argument1); return vmt_text('d') + nest(argument0 - 1, argument1);");
    ASSERT_TRUE(chunk.Load());
    ASSERT_TRUE(Script_Prepare());
    world.Add(100002, 4);
    world.Add(100003, 4);
    for (int32_t id : {100004, 100005, 100006}) world.Add(id, 9);
    m_elsewhere.Word(VM_MakeWord(OP_EXIT, 0, 0));
    m_elsewhere.Finish();
  }
  void TearDown() override {
    VM_ClearBreakpoints();
    VM_UnregisterCode(&m_elsewhere);
    CodeTest::TearDown();
  }

  // Runs code on a path as a debugger evaluation (errors stop the run); answers the error, or
  // "stopped".
  std::string RunOn(CCode* code, Path path) {
    VM_ClearLastError();
    Code_Error_SetDebuggerEvaluating(true);
    if (path == Path::kGeneralLoop) {
      VM_AddBreakpoint(VM_RegisterCode(&m_elsewhere) << kCodeLocationShift);
      VM_ArmBreakpoints();
    } else if (path == Path::kStepped) {
      g_steps = 0;
      VM_SetBreakHandler(StepHandler);
      VM_RequestSingleStep();
    }
    ScriptValue result = ScriptValue_Real(0);
    Code_Exec_Run(self->Handle(), self->Handle(), code, &result);
    ScriptValue_Free(&result);
    VM_SetBreakHandler(nullptr);
    VM_DisarmBreakpoints();
    VM_Init();  // no step pending, no breakpoint
    Code_Error_SetDebuggerEvaluating(false);
    // A built-in that stops the run leaves no machine error of its own.
    if (VM_LastErrorText()[0] == '\0') return Code_Error_Aborted() ? "stopped" : "";
    return VM_LastErrorText();
  }

  // The blocks a run leaves behind, once the code's first run has made what runs keep (its
  // pre-decoded form, pooled lists, variables).
  int64_t BlocksLeft(CCode* code, Path path) {
    RunOn(code, path);
    const int64_t before = MemoryManager::BlocksInUse();
    RunOn(code, path);
    RunOn(code, path);
    return MemoryManager::BlocksInUse() - before;
  }

  VMWriteBuffer m_elsewhere{16};
};

TEST_F(StoppedRunTest, ErrorsFreeWhatTheStackHolds) {
  const struct {
    const char* what;
    const char* source;
    const char* error;
  } cases[] = {
      {"texts below a failed operation", "var a; a = 'x'; return ('k' + vmt_text('j')) + 'l' + (a - 1);",
       "DoSub :: Execution Engine"},
      {"a text left of an array", "var a, b; a[0] = 1; b = 'x'; return b + a;", "illegal array use"},
      {"a text below a failed comparison", "var a; a = 'x'; return vmt_text('k') + (a < 1);",
       "DoSet :: Invalid comparison type"},
      {"the value switched on", "var a, b; a = 'x'; switch (vmt_text('s')) { case 's!': b = a - 1; }",
       "DoSub :: Execution Engine"},
      {"inside a with over one instance", "var a; a = 'x'; with (self) return vmt_text('w') + (a - 1);",
       "DoSub :: Execution Engine"},
      {"inside a with over two instances, the second waiting",
       "var a; a = 'x'; with (4) return vmt_text('w') + (a - 1);", "DoSub :: Execution Engine"},
      {"inside a with over two instances, at the second",
       "var a; a = 'x'; global.n = 0; with (4) { global.n += 1; if (global.n == 2) return vmt_text('w') + (a - 1); }",
       "DoSub :: Execution Engine"},
      {"inside a with over three instances", "var a; a = 'x'; with (9) return vmt_text('w') + (a - 1);",
       "DoSub :: Execution Engine"},
      {"inside withs and a repeat",
       "var a; a = 'x'; repeat (2) with (self) with (4) return vmt_text('r') + vmt_text('w') + (a - 1);",
       "DoSub :: Execution Engine"},
      {"a failed read", "var a; a[2] = 1; return vmt_text('k') + a[5];", "Push :: Execution Error - Variable Index"},
      {"a failed store into a read-only variable", "switch (vmt_text('s')) { default: fake_fps = 3; }",
       "Pop :: Execution Error - Variable set failed"},
      {"a failed update of a read-only variable",
       "switch (vmt_text('s')) { default: fake_x = 1; fake_fps += fake_x; }",
       "Pop :: Execution Error - Variable set failed"},
      {"a built-in given texts that stops the run",
       "return vmt_text('a') + vmt_fail_give('b' + vmt_text('c'), 1);", "stopped"},
      {"a built-in given no value that stops the run", "return vmt_text('a') + vmt_fail(1);", "stopped"},
      {"nested script calls", "return vmt_text('out') + deep(3);", "DoSub :: Execution Engine"},
      {"a script whose arguments moved to a block of their own", "return vmt_text('out') + moved('t', 'u');",
       "DoSub :: Execution Engine"},
      {"scripts calling themselves past the depth limit", "return vmt_text('top') + forever(0);", "Stack overflow..."},
  };
  for (Path path : {Path::kPreDecoded, Path::kGeneralLoop, Path::kStepped}) {
    for (const auto& c : cases) {
      CCode* code = Compile(c.source, true);
      ASSERT_NE(code, nullptr) << c.what << ": " << lastError;
      EXPECT_EQ(RunOn(code, path).rfind(c.error, 0), 0u) << c.what << ": " << VM_LastErrorText();
      EXPECT_EQ(BlocksLeft(code, path), 0) << c.what << " (path " << static_cast<int>(path) << ")";
    }
  }
}

// Stopped from outside before each of its instructions in turn, a run frees what it holds there.
TEST_F(StoppedRunTest, StopsBetweenInstructionsFreeWhatTheStackHolds) {
  CCode* code = Compile(
      "var a, s; a = 'x'; s = ''; "
      "switch (vmt_text('s')) { default: with (4) repeat (2) s += vmt_text(a) + join(a, 'y'); } return s + nest(1, a);",
      true);
  ASSERT_NE(code, nullptr) << lastError;
  g_stepsBeforeStop = -1;
  ASSERT_EQ(RunOn(code, Path::kStepped), "");
  const int steps = g_steps;
  ASSERT_GT(steps, 50);
  for (int stop = 0; stop < steps; ++stop) {
    g_stepsBeforeStop = stop;
    EXPECT_EQ(BlocksLeft(code, Path::kStepped), 0) << "stopped before step " << stop;
  }
  g_stepsBeforeStop = -1;
}

}  // namespace
