/*
 * Covers the life of a code object: building it from a table index or from source, compiling,
 * running, reporting errors and freeing its tree. The fixture clears the engine hooks and restores
 * them afterwards, so each of its tests installs just the parser or compiled tables it needs.
 * Native event routines log their calls in g_calls, which shows which routine ran and for which
 * instances. The tree tests count memory blocks before and after freeing.
 */
#include "core/code/Code_Object.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Code_VM_fixture.h"

#include "core/code/Code_Compiled.h"
#include "core/code/Error_Report.h"
#include "core/Memory_Manager.h"

namespace {

// One logged call of a native event routine; routine is the position of that routine's entry in
// kEntries.
struct Call {
  int routine;
  CRunInstance* self;
  CRunInstance* other;
};
std::vector<Call> g_calls;

void EventA(CRunInstance* self, CRunInstance* other) { g_calls.push_back({0, self, other}); }
void EventB(CRunInstance* self, CRunInstance* other) { g_calls.push_back({1, self, other}); }
void ScriptC(CRunInstance*, CRunInstance*, ScriptValue* result, int, ScriptValue**) { result->real = 99; }

// The order matters, because code objects are built from an entry's position here. Events fill the
// second field and scripts the third, so entry 2 has no event routine.
const CompiledScriptEntry kEntries[] = {
    {"qvs_Object_a_Create_0", EventA, nullptr},
    {"qvs_Object_a_Step_0", EventB, nullptr},
    {"qvs_Script_c", nullptr, ScriptC},
};
const CompiledScriptTable kTable{kEntries, 3};
const uint8_t kData[8] = {'F', 'O', 'R', 'M'};
const CompiledGameInfo kInfo{0, 0, sizeof kData, kData};

// Makes a distinct pointer to stand for an instance. It points at an int, so it may be compared
// and passed on but must not be read as a CRunInstance.
CRunInstance* Fake(int& storage) { return reinterpret_cast<CRunInstance*>(&storage); }

class CodeObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved before the hooks are cleared below, so that TearDown can put back what other tests
    // rely on.
    saved = Code_EngineHooks();
    Code_Error_ResetState();
    Code_SetEngineHooks({});
    Code_SetVirtualMachineOn(true);
    g_calls.clear();
  }
  void TearDown() override {
    // The tables, hooks and machine switch outlive a test, so each is set back here even if the
    // test changed it midway.
    Code_Compiled_Install(nullptr, nullptr);
    Code_SetEngineHooks(saved);
    Code_SetVirtualMachineOn(true);
    Code_Error_ResetState();
  }
  CodeEngineHooks saved;
};

TEST_F(CodeObjectTest, IndexBuiltCodeRunsItsNativeRoutineForSelfAndOther) {
  Code_Compiled_Install(&kInfo, &kTable);
  int s = 0, o = 0;
  {
    // Both objects live in this inner block so that their destructors run before the checks after
    // it, which expect an empty list.
    CCode create(0, false);
    CCode step(1, false);
    EXPECT_EQ(Code_IndexedCount(), 2);
    // The object built last heads the list.
    EXPECT_EQ(Code_IndexedList(), &step);
    EXPECT_STREQ(step.m_entryName, "qvs_Object_a_Step_0");
    EXPECT_TRUE(step.m_compiled);
    EXPECT_STREQ(step.GetText(), "");

    ScriptValue result = ScriptValue_Real(5);
    // The second run swaps self and other and uses the other entry, so a mixed-up argument order
    // or a wrong routine would show in the log.
    EXPECT_TRUE(Code_Exec_Run(Fake(s), Fake(o), &step, &result));
    EXPECT_TRUE(Code_Exec_Run(Fake(o), Fake(s), &create, &result));
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0].routine, 1);
    EXPECT_EQ(g_calls[0].self, Fake(s));
    EXPECT_EQ(g_calls[0].other, Fake(o));
    EXPECT_EQ(g_calls[1].routine, 0);
    EXPECT_EQ(g_calls[1].self, Fake(o));
    EXPECT_EQ(result.real, 5);  // a native event leaves the result alone

    // The native routine is also what runs when the tree interpreter is chosen.
    Code_SetVirtualMachineOn(false);
    EXPECT_TRUE(Code_Exec_Run(Fake(s), Fake(o), &create, nullptr));
    EXPECT_EQ(g_calls.size(), 3u);
  }
  EXPECT_EQ(Code_IndexedCount(), 0);
  EXPECT_EQ(Code_IndexedList(), nullptr);
}

TEST_F(CodeObjectTest, IndicesOutsideTheTablesAndScriptEntriesRunNothing) {
  Code_Compiled_Install(&kInfo, &kTable);
  int s = 0;
  // The table has three entries, so 3 is the first index past its end. Such code gets no entry,
  // yet running it succeeds and does nothing.
  for (int32_t index : {-1, 3, 1000}) {
    CCode code(index, false);
    EXPECT_EQ(code.m_compiledEntry, nullptr) << index;
    EXPECT_TRUE(Code_Exec_Run(Fake(s), Fake(s), &code, nullptr));
  }
  CCode script(2, false);  // a script's routine is never called as an event routine
  EXPECT_TRUE(Code_Exec_Run(Fake(s), Fake(s), &script, nullptr));
  EXPECT_TRUE(g_calls.empty());

  Code_Compiled_Install(nullptr, nullptr);  // bytecode mode without the game's CODE entries
  CCode missing(7, false);
  EXPECT_EQ(missing.m_bytecode, nullptr);
  EXPECT_EQ(missing.m_entryName, nullptr);
  EXPECT_TRUE(Code_Exec_Run(Fake(s), Fake(s), &missing, nullptr));
}

// Stands in for the parser and ignores the source, giving a root that holds the real 5. The root
// is allocated from the memory manager because it is handed over to the caller.
CodeTreeNode* ParseAsConstant(CCode*, bool) {
  auto* root = static_cast<CodeTreeNode*>(MEM_ALLOC(sizeof(CodeTreeNode), true));
  root->kind = 5;
  root->value = ScriptValue_Real(5);
  return root;
}

// Fails the way a parser does: it records an error at a character index and returns null.
CodeTreeNode* ParseFails(CCode* code, bool) {
  Code_Error_Compile(code, 3, "unexpected symbol");
  return nullptr;
}

TEST_F(CodeObjectTest, ConstantExpressionsRunWithoutAnExecutor) {
  CodeEngineHooks hooks;
  hooks.parse = ParseAsConstant;
  Code_SetEngineHooks(hooks);
  CCode code("2 + 3", true);
  EXPECT_EQ(code.m_kind, CODE_EXPRESSION);
  ASSERT_TRUE(code.Compile("constant"));
  EXPECT_EQ(code.m_kind, CODE_CONSTANT);
  for (bool vm : {true, false}) {
    Code_SetVirtualMachineOn(vm);
    // Starting with a text proves that the run replaces the old value, type included, in both
    // modes.
    ScriptValue result = ScriptValue_String("old");
    EXPECT_TRUE(Code_Exec_Run(nullptr, nullptr, &code, &result));
    ASSERT_TRUE(result.IsReal());
    EXPECT_EQ(result.real, 5);
  }
}

TEST_F(CodeObjectTest, CompileNamesRecompilingAndStaleErrors) {
  CCode code("x = 1", false);
  ASSERT_TRUE(code.Compile("my \tscript\n name"));  // no compiler installed: compiles to no code
  // Each blank, tab and line break becomes one underscore, so the blank and tab after "my" give
  // two.
  EXPECT_STREQ(code.m_compileName, "my__script__name");
  EXPECT_TRUE(Code_Exec_Run(nullptr, nullptr, &code, nullptr));

  // A second compile is refused, but the object stays marked as compiled from the first one.
  EXPECT_FALSE(code.Compile("again"));
  EXPECT_NE(std::string(Code_Error_LastText()).find("Internal Error: Recompiling compiled code."), std::string::npos);
  EXPECT_TRUE(code.m_compiled);

  // A failed run leaves the abort flag set; the next compile still records its own error.
  CodeEngineHooks hooks;
  hooks.parse = ParseFails;
  Code_SetEngineHooks(hooks);
  Code_Error_SetAbort();
  CCode broken("a b", false);
  EXPECT_FALSE(broken.Compile("broken"));
  // The parser reported index 3, and the message counts from one, so it says position 4.
  EXPECT_STREQ(Code_Error_LastText(), "Error in code at line 1:\n   a b\n\nat position 4: unexpected symbol");
}

TEST_F(CodeObjectTest, TreeInterpreterRefusesUncompiledCodeAndMissingInstances) {
  Code_SetVirtualMachineOn(false);
  int s = 0;
  CCode code("x = 1", false);
  EXPECT_FALSE(Code_Exec_Run(Fake(s), Fake(s), &code, nullptr));
  EXPECT_NE(std::string(Code_Error_LastText()).find("Internal Error: Executing non-compiled code->"), std::string::npos);

  ScriptValue result{};
  // This variant also fails, but puts the text "ERROR" in the result, which the caller must then
  // free.
  EXPECT_FALSE(Code_Exec_RunOrError(Fake(s), Fake(s), &code, &result));
  ASSERT_TRUE(result.IsString());
  EXPECT_STREQ(result.text, "ERROR");
  ScriptValue_Free(&result);

  ASSERT_TRUE(code.Compile("x"));
  // The code is compiled by now, so the missing other instance is the one reason left to refuse
  // the run.
  EXPECT_FALSE(Code_Exec_Run(Fake(s), nullptr, &code, nullptr));
  EXPECT_NE(std::string(Code_Error_LastText()).find("Internal Error: Executing code for nil instance."),
            std::string::npos);
}

TEST_F(CodeObjectTest, RunReportShowsTheFailureAndClearsTheAbortFlag) {
  Code_SetVirtualMachineOn(false);
  // With dialogs off, the report is still recorded, and the checks below read it back.
  Code_Error_SetDialogOn(false);
  CCode code("x", false);
  EXPECT_FALSE(Code_Exec_RunReport(nullptr, nullptr, &code, nullptr));
  EXPECT_FALSE(Code_Error_Aborted());
  EXPECT_TRUE(Code_Error_Shown());
  EXPECT_NE(std::string(Code_Error_LastShown()).find("Internal Error: Executing non-compiled code->"),
            std::string::npos);
  EXPECT_FALSE(Code_Error_Stopped());
}

TEST(CodeTree, DestroyFreesSharedChildArraysOnce) {
  // root -> [a, b]; a and b share one child array holding a string constant.
  auto* root = static_cast<CodeTreeNode*>(MEM_ALLOC(sizeof(CodeTreeNode), true));
  auto* pair = static_cast<CodeTreeNode*>(MEM_ALLOC(2 * sizeof(CodeTreeNode), true));
  auto* leaf = static_cast<CodeTreeNode*>(MEM_ALLOC(sizeof(CodeTreeNode), true));
  leaf->value = ScriptValue_String("shared");
  root->count = 2;
  root->children = pair;
  for (int i = 0; i < 2; ++i) {
    // Both nodes point at the same array, so freeing it once per parent would release it twice.
    pair[i].count = 1;
    pair[i].children = leaf;
  }
  int64_t before = MemoryManager::BlocksInUse();
  CodeTreeNode_Destroy(root, true);
  EXPECT_EQ(MemoryManager::BlocksInUse(), before - 4);  // root, pair, leaf, text

  CodeTreeNode kept{};
  kept.children = static_cast<CodeTreeNode*>(MEM_ALLOC(sizeof(CodeTreeNode), true));
  kept.count = 1;
  // Reset leaves an empty node of kind -1 with room for eight children. The node itself is on the
  // stack, so just its child array is freed below.
  CodeTreeNode_Reset(&kept, 8);
  EXPECT_EQ(kept.kind, -1);
  EXPECT_EQ(kept.count, 0);
  ASSERT_NE(kept.children, nullptr);
  EXPECT_GE(MemoryManager::GetSize(kept.children), 8 * sizeof(CodeTreeNode));
  MemoryManager::Free(kept.children);
}

// The distinct nodes, child arrays and texts below root, each shared array counted once.
struct TreeCensus {
  // nodes starts at 1 because the root is in no child array.
  int64_t nodes = 1, arrays = 0, texts = 0;
};
// Walks the tree with its own list of pending nodes instead of recursion, so depth costs no call
// stack. A child array already seen is skipped together with its nodes. For the shared tree in the
// test above it finds 4 nodes, 2 arrays and 1 text.
TreeCensus CountTree(const CodeTreeNode* root) {
  TreeCensus census;
  std::set<const CodeTreeNode*> seen;
  std::vector<const CodeTreeNode*> pending = {root};
  while (!pending.empty()) {
    const CodeTreeNode* at = pending.back();
    pending.pop_back();
    census.texts += at->value.IsString() && at->value.text ? 1 : 0;
    if (!at->children || !seen.insert(at->children).second) continue;
    ++census.arrays;
    census.nodes += at->count;
    for (int32_t i = 0; i < at->count; ++i) pending.push_back(&at->children[i]);
  }
  return census;
}

// Freeing enters each node once and looks each array up once: its steps stay in proportion to
// the tree, where checking each array against all those collected before grew with its square.
TEST_F(CodeTest, RoomCreationCodeOfAHundredThousandLinesFreesInStepsInProportionToItsTree) {
  std::string text;
  for (int i = 0; i < 100000; ++i) text += "name = \"line\";\n";
  // Compiled with false, the code keeps its tree in m_tree, which this test needs.
  CCode* code = Compile(text.c_str(), false);
  ASSERT_NE(code, nullptr) << lastError;
  ASSERT_NE(code->m_tree, nullptr);
  TreeCensus census = CountTree(code->m_tree);
  ASSERT_GT(census.nodes, 200000);
  ASSERT_GT(census.texts, 0);
  int64_t before = MemoryManager::BlocksInUse();
  int64_t steps = CodeTreeNode_Destroy(code->m_tree, true);
  // The tree was freed by hand, so the pointer is cleared to keep later cleanup of the code from
  // reaching it.
  code->m_tree = nullptr;
  // Each array and each text is one block, and the root is one more. The shared tree above fits
  // this too: 2 arrays, 1 text and the root make 4.
  EXPECT_EQ(MemoryManager::BlocksInUse(), before - census.arrays - census.texts - 1);
  EXPECT_LE(steps, 2 * census.nodes);
}

TEST(CodeScriptArguments, FreeReleasesWhatTheSlotsHold) {
  *Code_ScriptArgumentToWrite(3) = ScriptValue_String("arg");
  Code_FreeScriptArguments();
  EXPECT_EQ(g_ScriptArguments.used, 0);
  // After freeing, the slot no longer holds the text and reads as a real value.
  EXPECT_EQ(Code_ScriptArgument(3)->Kind(), VALUE_REAL);
}

}  // namespace
