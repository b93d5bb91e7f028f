// Plugs the compiler, the code generator, the virtual machine and the code-tree interpreter into
// the code objects and the error reporter.
#include <algorithm>
#include <cstring>

#include "core/compiler/Code_Check.h"
#include "core/vm/Code_Debug.h"
#include "core/compiler/Code_Gen.h"
#include "core/compiler/Code_Lex.h"
#include "core/code/Code_Object.h"
#include "core/compiler/Code_Parse.h"
#include "core/compiler/Code_Tree.h"
#include "core/vm/Code_VM.h"
#include "core/vm/Code_VM_Stack.h"
#include "core/Console_Log.h"
#include "core/code/Error_Report.h"
#include "core/Memory_Manager.h"
#include "core/variables/Variable_Access.h"

namespace {

// Lexer, name resolution, parser and tree checks over the code's text.
CodeTreeNode* ParseCode(CCode* code, bool isExpression) {
  CodeStackScope scope;
  CodeTokenList tokens;
  ResolvedTokenList resolved;
  auto* root = static_cast<CodeTreeNode*>(MEM_ALLOC(sizeof(CodeTreeNode), true));
  CodeTree_Init(root, 0);
  bool ok = Code_Phase1_Tokenize(code, &tokens) && Code_Phase2_Resolve(code, &tokens, &resolved);
  if (ok) {
    ok = isExpression ? Code_Phase3_ParseExpression(code, &resolved, root)
                      : Code_Phase3_ParseProgram(code, &resolved, root);
  }
  ok = ok && Code_Phase4_Check(code, root);
  CodeTokenList_Free(&tokens);
  ResolvedTokenList_Free(&resolved);
  if (ok) return root;
  CodeTree_Clear(root);
  MemoryManager::Free(root);
  return nullptr;
}

void Generate(CCode* code, VMBuffer** bytecode, VMBuffer** debugEntries) {
  Code_Gen_Generate(code, bytecode, debugEntries);
  if (*bytecode != nullptr) VM_RegisterCode(*bytecode);
}

void FreeBuffer(VMBuffer* buffer) {
  VM_UnregisterCode(buffer);
  delete buffer;
}

// The debug entry of the instruction before a program counter (the one running or the call made).
const VMDebugEntry* EntryBefore(const VMBuffer* debug, int32_t pc, VMDebugEntry* storage) {
  return VM_FindDebugEntry(debug, pc > 0 ? pc - 4 : 0, storage);
}

bool ActiveRun(const char** name, int* line, const char** sourceLine) {
  VMExecState* s = g_pCurrentExec;
  if (s == nullptr) return false;
  VMDebugEntry storage;
  const VMDebugEntry* entry = EntryBefore(s->debug, s->pc, &storage);
  *name = s->name;
  *line = VM_LineOfEntry(entry, s->text);
  *sourceLine = VM_SourceLineText(entry, s->text);
  return true;
}

void WriteCallStack(tagIConsole* report) {
  VMExecState* s = g_pCurrentExec;
  if (s == nullptr || s->frames.empty()) return;
  char dashes[93];
  memset(dashes, '-', 92);
  dashes[92] = '\0';
  report->Log("%s\n", dashes);
  // The running code's own line, from its debug entries as for its callers (the run state's line
  // word is never moved from 0).
  VMDebugEntry storage;
  report->Log("stack frame is\n%s (line %d)\n", s->name, VM_LineOfEntry(EntryBefore(s->debug, s->pc, &storage), s->text));
  // Frames past the depth are kept for reuse and belong to calls that have returned.
  for (size_t i = std::min(s->frames.size(), static_cast<size_t>(s->depth)); i-- > 0;) {
    const VMCallFrame& f = s->frames[i];
    if (f.code == nullptr) break;
    const VMDebugEntry* entry = EntryBefore(f.debug, f.pc, &storage);
    report->Log("called from - %s (line %d) - %s\n", f.name, VM_LineOfEntry(entry, f.text),
                VM_SourceLineText(entry, f.text));
  }
}

CVariableList* ActiveLocals() { return g_pCurrentExec != nullptr ? g_pCurrentExec->locals : nullptr; }
CRunInstance* ActiveSelf() { return g_pCurrentExec != nullptr ? g_pCurrentExec->self : nullptr; }

void StopRun(VMExecState* state) {
  if (state == nullptr) state = g_pCurrentExec;
  if (state == nullptr) return;
  vm::NoteStop(state, state->pc, false);  // the program counter is past the failing instruction
  state->aborted = true;
  state->pc = VM_CodeSize(state);
}

}  // namespace

void VM_InstallHooks() {
  CodeEngineHooks hooks = Code_EngineHooks();
  hooks.parse = ParseCode;
  hooks.generate = Generate;
  hooks.vmRun = VM_Run;
  hooks.treeRun = Code_Tree_Run;
  hooks.freeBuffer = FreeBuffer;
  Code_SetEngineHooks(hooks);

  VMReportHooks report = Code_Error_VMHooks();
  report.activeRun = ActiveRun;
  report.writeCallStack = WriteCallStack;
  report.activeLocals = ActiveLocals;
  report.activeSelf = ActiveSelf;
  report.stopRun = StopRun;
  Code_Error_SetVMHooks(report);
}
