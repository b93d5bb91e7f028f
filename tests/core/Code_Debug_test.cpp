#include <string>

#include "Code_VM_fixture.h"
#include "core/vm/Code_Debug.h"
#include "library/Buffer_Interface.h"
#include "core/Console_Log.h"

namespace {

class CodeDebug : public CodeTest {
 protected:
  void SetUp() override {
    CodeTest::SetUp();
    VM_Init();
    VM_SetBreakHandler([](VMExecState*) { ++s_breaks; });
    s_breaks = 0;
  }
  void TearDown() override {
    VM_SetBreakHandler(nullptr);
    VM_ClearBreakpoints();
    CodeTest::TearDown();
  }
  static inline int s_breaks = 0;

  // The location of the n-th instruction of code's bytecode.
  static uint32_t Location(CCode* code, int n) {
    int32_t offset = 0;
    for (int i = 0; i < n; ++i) VM_DisassembleOne(code->m_bytecode, offset, &offset);
    return (VM_CodeNumber(code->m_bytecode) << kCodeLocationShift) | static_cast<uint32_t>(offset);
  }
  // The location of the first instruction whose listing starts with mnemonic, after skip such.
  static uint32_t LocationOf(CCode* code, const char* mnemonic, int skip = 0) {
    int n = 0;
    for (int32_t offset = 0; offset < code->m_bytecode->m_size; ++n) {
      std::string line = VM_DisassembleOne(code->m_bytecode, offset, &offset);
      if (line.rfind(mnemonic, 0) == 0 && skip-- == 0) break;
    }
    return Location(code, n);
  }
  std::string RunCode(CCode* code) {
    ScriptValue result = ScriptValue_Real(0);
    Code_Exec_Run(self->Handle(), self->Handle(), code, &result);
    std::string text = ValueText(result);
    ScriptValue_Free(&result);
    return text;
  }
};

TEST_F(CodeDebug, BreakpointsUseOurLocationNumbers) {
  CCode* code = Compile("n = 0; repeat (3) n += 1.5; return n;", true);
  ASSERT_NE(code, nullptr);
  ASSERT_NE(VM_CodeNumber(code->m_bytecode), 0u);
  // The third instruction of the loop body adds a real operand: push.d 1.5 (an instruction with an operand).
  uint32_t location = Location(code, 8);
  VM_AddBreakpoint(location);
  VM_AddBreakpoint(location);
  EXPECT_EQ(VM_BreakpointCount(), 1);
  // Foreign numbers: no such code, beyond the code, inside an instruction's operand.
  VM_AddBreakpoint(0x7FF00000u);
  VM_AddBreakpoint(location + 0x80000);
  VM_AddBreakpoint(location + 4);
  EXPECT_EQ(VM_BreakpointCount(), 1);
  VM_ArmBreakpoints();
  EXPECT_EQ(RunCode(code), "4.5");  // each pass runs the planted instruction once
  EXPECT_EQ(s_breaks, 3);
  VM_DisarmBreakpoints();
  VM_RemoveBreakpoint(location);
  EXPECT_EQ(VM_BreakpointCount(), 0);
  s_breaks = 0;
  EXPECT_EQ(RunCode(code), "4.5");
  EXPECT_EQ(s_breaks, 0);
}

// The run loop does some pairs of instructions in one step; a breakpoint on the second one of a
// pair still stops there, and the answer stays the same.
TEST_F(CodeDebug, BreakpointsInsideShortcutPairsStop) {
  const struct {
    const char* source;
    const char* mnemonic;  // the first instruction starting so, after the first `skip` ones
    int skip;
    int breaks;
    const char* result;
  } kCases[] = {
      {"var i; i = 0; repeat (3) i = i + 1; return i;", "push.e 1", 0, 3, "3"},       // read, constant, operation
      {"var i; i = 0; repeat (3) i = i + 1; return i;", "add.i.v", 0, 3, "3"},        // the operation itself
      {"var i; i = 0; repeat (3) i = i + 1; return i;", "pop.v.v", 0, 3, "3"},        // a result stored at once
      {"var i; i = 0; while (i < 4) i += 1; return i;", "bf", 0, 5, "4"},             // comparison and branch
      {"var i, j; i = 1; j = 2; repeat (3) i = i + j; return i;", "add.v.v", 0, 3, "7"},  // read, operation
      {"var a, i; i = 1; a[i] = 5; return a[i] + 1;", "conv.v.i", 0, 1, "6"},        // a read as an integer
      {"return vmt_sum(2, 3);", "conv.i.v", 1, 1, "5"},                           // a number as an argument
      {"var a, i; i = 1; a[i] = 5; return a[i] + 1;", "conv.v.i", 1, 1, "6"},
      {"var i, s; s = 0; for (i = 0; i < 3; i += 1) s += i; return s;", "b ", 0, 3, "3"},  // a loop's step, jump
      {"var a, b; a = 1; b = 2; return vmt_sum(a, b);", "push.v", 1, 1, "3"},           // two reads
      {"var s; s = 0; repeat (3) s = vmt_sum(s, 1); return s;", "pop.v.v", 0, 3, "3"},  // a call's result stored
      {"var a, b; a = 1; b = 2; return a + b;", "ret.v", 0, 1, "3"},                     // an operation returned
      // A loop's step that makes the loop's test: each instruction of the test still stops.
      {"var i, s; s = 0; for (i = 0; i < 3; i += 1) s += i; return s;", "push.v", 0, 4, "3"},
      {"var i, s; s = 0; for (i = 0; i < 3; i += 1) s += i; return s;", "slt", 0, 4, "3"},
      {"var i, s; s = 0; for (i = 0; i < 3; i += 1) s += i; return s;", "bf", 0, 4, "3"},
  };
  for (const auto& c : kCases) {
    CCode* code = Compile(c.source, true);
    ASSERT_NE(code, nullptr);
    VM_AddBreakpoint(LocationOf(code, c.mnemonic, c.skip));
    VM_ArmBreakpoints();
    s_breaks = 0;
    EXPECT_EQ(RunCode(code), c.result) << c.source << " at " << c.mnemonic;
    EXPECT_EQ(s_breaks, c.breaks) << c.source << " at " << c.mnemonic;
    VM_DisarmBreakpoints();
    VM_ClearBreakpoints();
  }
}

// Code that already ran (and so has its pre-decoded form) stops at breakpoints armed before its
// run or by a built-in function in the middle of it.
TEST_F(CodeDebug, BreakpointsStopCodeThatRanBefore) {
  static bool registered = false;
  if (!registered) {
    registered = true;
    Code_Function_Register(
        "vmt_arm", [](ScriptValue& result, CRunInstance*, CRunInstance*, int, ScriptValue*) {
          VM_ArmBreakpoints();
          result = ScriptValue_Real(0);
        }, 0);
  }
  for (bool armedByTheCode : {false, true}) {
    CCode* code = Compile("var i; i = vmt_arm(); while (i < 3) i = i + 1; return i;", true);
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(RunCode(code), "3");
    VM_AddBreakpoint(LocationOf(code, "add.i.v"));
    if (!armedByTheCode) VM_ArmBreakpoints();
    s_breaks = 0;
    EXPECT_EQ(RunCode(code), "3");
    EXPECT_EQ(s_breaks, 3) << (armedByTheCode ? "armed by the code" : "armed before the run");
    VM_DisarmBreakpoints();
    VM_ClearBreakpoints();
    s_breaks = 0;
    EXPECT_EQ(RunCode(code), "3");
    EXPECT_EQ(s_breaks, 0);
  }
}

// The message pump runs every 4096 branches and may arm breakpoints (the debugger polls there):
// the rest of the run stops at them.
TEST_F(CodeDebug, BreakpointsArmedByTheMessagePumpStop) {
  CCode* code = Compile("var i; i = 0; while (i < 5000) i = i + 1; return i;", true);
  ASSERT_NE(code, nullptr);
  VM_AddBreakpoint(LocationOf(code, "add.i.v"));
  VM_SetMessagePump([] { VM_ArmBreakpoints(); });
  s_breaks = 0;
  EXPECT_EQ(RunCode(code), "5000");
  EXPECT_GT(s_breaks, 0);
  EXPECT_LT(s_breaks, 5000);
  VM_SetMessagePump(nullptr);
  VM_DisarmBreakpoints();
}

// The pump falls due on a loop's jump back (two branches a pass) or on its test (three): either
// way the breakpoint it arms on the test stops at every test from then on.
TEST_F(CodeDebug, BreakpointsOnALoopsTestArmedByTheMessagePumpStop) {
  const struct {
    const char* source;
    int breaks;
  } kCases[] = {
      {"var i; for (i = 0; i < 5000; i += 1) {} return i;", 2953},
      {"var i, s; s = 0; for (i = 0; i < 5000; i += 1) if (i < 0) s = 1; return i;", 3635},
  };
  VM_SetMessagePump([] { VM_ArmBreakpoints(); });
  for (const auto& c : kCases) {
    CCode* code = Compile(c.source, true);
    ASSERT_NE(code, nullptr);
    VM_AddBreakpoint(LocationOf(code, "push.v"));
    s_breaks = 0;
    EXPECT_EQ(RunCode(code), "5000") << c.source;
    EXPECT_EQ(s_breaks, c.breaks) << c.source;
    VM_DisarmBreakpoints();
    VM_ClearBreakpoints();
  }
  VM_SetMessagePump(nullptr);
}

// A single step asked for by a built-in in the middle of a loop stops at the next instruction.
TEST_F(CodeDebug, SingleStepAskedForByABuiltInStops) {
  static bool registered = false;
  if (!registered) {
    registered = true;
    Code_Function_Register(
        "vmt_step", [](ScriptValue& result, CRunInstance*, CRunInstance*, int, ScriptValue*) {
          VM_RequestSingleStep();
          result = ScriptValue_Real(0);
        }, 0);
  }
  CCode* code = Compile("var i, s; s = 0; for (i = 0; i < 4; i += 1) { s += i; if (i == 1) vmt_step(); } return s;", true);
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(RunCode(code), "6");
  EXPECT_EQ(s_breaks, 1);
  EXPECT_FALSE(VM_SingleStepRequested());
}

TEST_F(CodeDebug, SingleStepRunsOneInstructionThroughTheBreakPath) {
  CCode* code = Compile("a = 2; return a * 3;", true);
  ASSERT_NE(code, nullptr);
  VM_RequestSingleStep();
  EXPECT_EQ(RunCode(code), "6");
  EXPECT_EQ(s_breaks, 1);
  EXPECT_FALSE(VM_SingleStepRequested());
}

TEST_F(CodeDebug, StepLineStopsAtTheNextLine) {
  CCode* code = Compile("a = 1;\nb = 2;\nreturn a + b;", true);
  ASSERT_NE(code, nullptr);
  // The generator writes no debug entries; the debugger's come from the game data.
  const VMDebugEntry entries[] = {{0, 0}, {8, 7}, {16, 14}};
  VMBuffer debug(reinterpret_cast<uint8_t*>(const_cast<VMDebugEntry*>(entries)), sizeof entries, false);
  VMExecState start;
  start.text = code->m_vmText;
  start.debug = &debug;
  start.pc = 0;
  VM_StepLine(&start);
  ScriptValue result = ScriptValue_Real(0);
  VM_Run("test", self->Handle(), self->Handle(), code->m_bytecode, &result, &debug, code->m_vmText);
  EXPECT_EQ(result.real, 3);
  EXPECT_EQ(s_breaks, 1);
  EXPECT_FALSE(VM_StepLineMode());
}

TEST_F(CodeDebug, DebugEntryLookups) {
  const VMDebugEntry entries[] = {{8, 0}, {16, 7}};
  VMBuffer debug(reinterpret_cast<uint8_t*>(const_cast<VMDebugEntry*>(entries)), sizeof entries, false);
  VMDebugEntry storage;
  EXPECT_EQ(VM_FindDebugEntry(&debug, 4, &storage), nullptr);
  EXPECT_EQ(VM_FindDebugEntry(nullptr, 4, &storage), nullptr);
  ASSERT_NE(VM_FindDebugEntry(&debug, 20, &storage), nullptr);
  EXPECT_EQ(storage.textPosition, 7);
  const char* text = "a = 1;\r\nb = 2;";
  EXPECT_EQ(VM_LineOfEntry(&storage, text), 1);
  EXPECT_STREQ(VM_SourceLineText(&storage, text), "b = 2;");
  EXPECT_STREQ(VM_SourceLineText(nullptr, text), "<unknown source line>");
  EXPECT_EQ(VM_LineOfEntry(nullptr, text), -1);
}

uint32_t ReadU32(IBuffer* buffer) {
  ScriptValue v = ScriptValue_Real(0);
  buffer->Read(BUFFER_U32, v);
  return static_cast<uint32_t>(v.real);
}

TEST_F(CodeDebug, VariableListDump) {
  CVariableList list;
  ScriptValue text = ScriptValue_String("abc");
  list.SetValue(100123, -1, &text);
  ScriptValue_Free(&text);
  IBuffer* buffer = Buffer_New(64, BUFFER_GROW, 1);
  VM_WriteVariableList(buffer, &list);
  // The text ends in a zero: L bytes in all, as every text the debugger sends.
  EXPECT_EQ(buffer->GetPosition(), 4 * 4 + 4);
  buffer->Seek(0, 0);
  EXPECT_EQ(ReadU32(buffer), 1u);
  EXPECT_EQ(ReadU32(buffer), 100123u);
  EXPECT_EQ(ReadU32(buffer), 1u);
  EXPECT_EQ(ReadU32(buffer), 4u);
  std::string chars;
  for (int i = 0; i < 3; ++i) {
    ScriptValue c = ScriptValue_Real(0);
    buffer->Read(BUFFER_U8, c);
    chars += static_cast<char>(c.real);
  }
  EXPECT_EQ(chars, "abc");
  delete buffer;
}

TEST_F(CodeDebug, StateDumpWithoutARunStillWritesGlobals) {
  ScriptValue v = ScriptValue_Real(2.5);
  Variable_WriteGlobal(100200, -1, &v);
  IBuffer* buffer = Buffer_New(64, BUFFER_GROW, 1);
  VM_WriteDebugState(buffer);
  buffer->Seek(0, 0);
  EXPECT_EQ(ReadU32(buffer), 0xFFFFFFFFu);
  EXPECT_EQ(ReadU32(buffer), 1u);
  EXPECT_EQ(ReadU32(buffer), 100200u);
  delete buffer;
}

}  // namespace

namespace {

std::string g_callStack;

// vmt_stack(): keeps the call-stack section of an error report as it stands (registered once).
void RegisterStackRecorder() {
  int32_t id = -1;
  if (Code_Function_Lookup("vmt_stack", &id)) return;
  Code_Function_Register(
      "vmt_stack",
      [](ScriptValue& result, CRunInstance*, CRunInstance*, int, ScriptValue*) {
        TErrStreamConsole report;
        Code_Error_VMHooks().writeCallStack(&report);
        g_callStack = report.Text() != nullptr ? report.Text() : "";
        result = ScriptValue_Real(0);
      },
      0);
}

TEST_F(CodeDebug, ReportsListTheCallStack) {
  RegisterStackRecorder();
  ScriptChunk chunk;
  chunk.Add("inner", "vmt_stack(); return 1;");
  chunk.Add("outer", "return inner() + 1;");
  ASSERT_TRUE(chunk.Load());
  ASSERT_TRUE(Script_Prepare());
  EXPECT_EQ(Run("return outer();", true), "2");
  EXPECT_NE(g_callStack.find("stack frame is\nScript.inner (line -1)\n"), std::string::npos) << g_callStack;
  size_t outer = g_callStack.find("called from - Script.outer (line -1)");
  size_t main = g_callStack.find("called from - test (line -1)");
  EXPECT_NE(outer, std::string::npos) << g_callStack;
  EXPECT_NE(main, std::string::npos) << g_callStack;
  EXPECT_LT(outer, main);

  // After a deeper call has returned, a shallow one lists only its own callers.
  chunk.Add("shallow", "vmt_stack(); return 3;");
  ASSERT_TRUE(chunk.Load());
  ASSERT_TRUE(Script_Prepare());
  EXPECT_EQ(Run("var a; a = outer(); return shallow() + a;", true), "5");
  EXPECT_NE(g_callStack.find("stack frame is\nScript.shallow (line -1)\n"), std::string::npos) << g_callStack;
  EXPECT_EQ(g_callStack.find("Script.outer"), std::string::npos) << g_callStack;
  EXPECT_NE(g_callStack.find("called from - test (line -1)"), std::string::npos) << g_callStack;
}

TEST_F(CodeDebug, TheStackFrameLineIsTheLineRunningInTheScript) {
  RegisterStackRecorder();
  ScriptChunk chunk;
  chunk.Add("third", "a = 1;\nb = 2;\nvmt_stack(); return 1;");
  ASSERT_TRUE(chunk.Load());
  ASSERT_TRUE(Script_Prepare());
  // Debug entries as the game data gives them: every instruction of the script is on its third line.
  CCode* script = Script_At(Script_IndexOf("third"))->m_code;
  ASSERT_NE(script, nullptr);
  static const VMDebugEntry kEntries[] = {{0, 14}};
  script->m_debugEntries =
      new VMBuffer(reinterpret_cast<uint8_t*>(const_cast<VMDebugEntry*>(kEntries)), sizeof kEntries, false);
  EXPECT_EQ(Run("return third();", true), "1");
  EXPECT_NE(g_callStack.find("stack frame is\nScript.third (line 2)\n"), std::string::npos) << g_callStack;
}

}  // namespace
