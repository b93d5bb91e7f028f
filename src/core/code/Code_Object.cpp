/*
 * Turns source text or a code index into runnable code and runs it as a native routine, as
 * bytecode or as a code tree. Text-built code must go through Compile first, while index-built
 * code is ready from its constructor. Code_Exec_Run picks the executor, and its two wrappers
 * differ in how they treat a failure. The compiler and both interpreters are reached only through
 * g_engine, so the hooks must be set before code is compiled or run. The tree functions share one
 * walk, and script arguments live in a global block whose storage can change.
 */
#include "core/code/Code_Object.h"

#include <cctype>
#include <cstring>

#include "core/code/Error_Report.h"
#include "core/Memory_Manager.h"

namespace {
// The arguments of code run outside any script call.
ScriptValue s_processArguments[kScriptArgumentCount];
}  // namespace

ScriptArgumentBlock g_ScriptArguments{s_processArguments, 0, kScriptArgumentCount, nullptr};
const ScriptValue g_ScriptArgumentZero = ScriptValue_Real(0);

// n must be 0 to 15. Skipped slots are filled on the way: with used 2 and n 4, slots 2 to 4 become
// the real 0 and used becomes 5. A block of its own has room for 16, so the values are moved at
// most once.
ScriptValue* Code_ScriptArgumentToWrite(int n) {
  ScriptArgumentBlock& block = g_ScriptArguments;
  if (n >= block.room) {
    // Arguments left on the value stack: they move, and the items they leave there own nothing.
    auto* own = static_cast<ScriptValue*>(MEM_ALLOC(sizeof(ScriptValue) * kScriptArgumentCount, false));
    for (int32_t i = 0; i < block.used; ++i) {
      own[i] = block.values[i];
      block.values[i] = ScriptValue_Real(0);
    }
    block.values = own;
    block.room = kScriptArgumentCount;
    block.owned = own;
  }
  for (int32_t i = block.used; i <= n; ++i) block.values[i] = ScriptValue_Real(0);
  if (block.used <= n) block.used = n + 1;
  return &block.values[n];
}

// values and room keep their old settings, so once an owned block has been freed the caller must
// install another before arguments are used again, as Code_FreeScriptArguments does.
void Code_ReleaseScriptArguments(ScriptArgumentBlock* block) {
  for (int32_t i = 0; i < block->used; ++i) ScriptValue_Free(&block->values[i]);
  block->used = 0;
  if (block->owned != nullptr) {
    MemoryManager::Free(block->owned);
    block->owned = nullptr;
  }
}

namespace {

CodeEngineHooks g_engine;
bool g_vmOn = true;
CCode* g_indexedHead = nullptr;
int32_t g_indexedCount = 0;

constexpr int32_t kNodeConstant = 5;

void FreeBuffer(VMBuffer*& buffer) {
  if (buffer && g_engine.freeBuffer) g_engine.freeBuffer(buffer);
  buffer = nullptr;
}

void CopyInto(ScriptValue* result, const ScriptValue* value) {
  if (!result) return;
  ScriptValue_Free(result);
  *result = ScriptValue{};
  ScriptValue_Copy(result, value);
}

}  // namespace

void Code_SetEngineHooks(const CodeEngineHooks& hooks) { g_engine = hooks; }
const CodeEngineHooks& Code_EngineHooks() { return g_engine; }
void Code_SetVirtualMachineOn(bool on) { g_vmOn = on; }
bool Code_VirtualMachineOn() { return g_vmOn; }
CCode* Code_IndexedList() { return g_indexedHead; }
int32_t Code_IndexedCount() { return g_indexedCount; }

CCode::CCode(const char* text, bool isExpression)
    : m_kind(isExpression ? CODE_EXPRESSION : CODE_PROGRAM),
      m_text(MemoryManager_StrDup(text ? text : "")),
      m_builtFromText(true) {}

CCode::CCode(int32_t codeIndex, bool isExpression)
    : m_kind(isExpression ? CODE_EXPRESSION : CODE_PROGRAM), m_compiled(true), m_codeIndex(codeIndex) {
  const char* text = "";
  if (Code_Compiled_IsNative()) {
    // An index outside the compiled-script table binds to nothing and runs as no code.
    m_compiledEntry = Code_Compiled_Entry(codeIndex);
    m_entryName = m_compiledEntry ? m_compiledEntry->name : nullptr;
  } else if (g_engine.codeEntry) {
    const char* entryText = nullptr;
    if (g_engine.codeEntry(codeIndex, &m_entryName, &m_bytecode, &m_debugEntries, &entryText) && entryText)
      text = entryText;
  }
  m_text = MemoryManager_StrDup(text);
  m_next = g_indexedHead;
  g_indexedHead = this;
  ++g_indexedCount;
}

CCode::~CCode() {
  if (!m_builtFromText) {
    // Following the address of each link lets the head and a middle element be unlinked the same
    // way.
    for (CCode** link = &g_indexedHead; *link; link = &(*link)->m_next) {
      if (*link == this) {
        *link = m_next;
        --g_indexedCount;
        break;
      }
    }
  }
  if (m_tree) CodeTreeNode_Destroy(m_tree, true);
  ScriptValue_Free(&m_constant);
  FreeBuffer(m_bytecode);
  FreeBuffer(m_debugEntries);
  MemoryManager::Free(m_text);
  MemoryManager::Free(m_vmText);
  MemoryManager::Free(m_compileName);
}

bool CCode::Compile(const char* name) {
  // Errors of an earlier run must not stand in for this compile's own.
  Code_Error_ClearAbort();
  MemoryManager::Free(m_compileName);
  m_compileName = MemoryManager_StrDup(name ? name : "");
  for (char* c = m_compileName; *c; ++c)
    if (std::isspace(static_cast<unsigned char>(*c))) *c = '_';

  if (m_compiled) {
    Code_Error_Compile(this, 0, "Internal Error: Recompiling compiled code.");
    return false;
  }
  // Without a compiler the text compiles to no code.
  if (g_engine.parse) {
    CodeTreeNode* tree = g_engine.parse(this, m_kind == CODE_EXPRESSION);
    if (!tree) return false;
    m_tree = tree;
    if (m_kind == CODE_EXPRESSION && tree->kind == kNodeConstant) {
      // A copy, because the destructor frees the tree's value and m_constant separately.
      ScriptValue_Copy(&m_constant, &tree->value);
      m_kind = CODE_CONSTANT;
    }
  }
  m_compiled = true;
  // Bytecode is made only while the virtual machine is on. Code compiled with it off and run after
  // it is switched on has none, so unless it is a constant the run does nothing and still returns
  // true.
  if (g_vmOn) {
    MemoryManager::Free(m_vmText);
    m_vmText = MemoryManager_StrDup(m_text);
    if (m_kind != CODE_CONSTANT && m_tree && g_engine.generate) g_engine.generate(this, &m_bytecode, &m_debugEntries);
  }
  return true;
}

// True means that no failure was detected, not that code ran: null code, a native entry without a
// routine and missing bytecode all give true, and vmRun returns nothing to check. Only the tree
// path demands compiled code and non-null instances, and its constant test comes first, so
// constants need no instances.
bool Code_Exec_Run(CRunInstance* self, CRunInstance* other, CCode* code, ScriptValue* result) {
  Code_Error_ClearAbort();
  if (!code) return true;
  // A native routine is the only form such code has, whichever executor is chosen.
  if (code->m_compiledEntry && code->m_kind != CODE_CONSTANT) {
    if (code->m_compiledEntry->routine) code->m_compiledEntry->routine(self, other);
    return true;
  }
  if (g_vmOn) {
    if (code->m_kind == CODE_CONSTANT) {
      CopyInto(result, &code->m_constant);
    } else if (code->m_bytecode && g_engine.vmRun) {
      g_engine.vmRun(code->m_compileName ? code->m_compileName : (code->m_entryName ? code->m_entryName : ""), self,
                     other, code->m_bytecode, result, code->m_debugEntries, code->m_vmText ? code->m_vmText : code->m_text);
    }
    return true;
  }
  if (!code->m_compiled) {
    Code_Error_Compile(code, 0, "Internal Error: Executing non-compiled code->");
    return false;
  }
  if (code->m_kind == CODE_CONSTANT) {
    CopyInto(result, &code->m_constant);
    return true;
  }
  if (!self || !other) {
    Code_Error_Compile(code, 0, "Internal Error: Executing code for nil instance.");
    return false;
  }
  if (result) {
    ScriptValue_Free(result);
    *result = ScriptValue{};
  }
  if (!code->m_tree || !g_engine.treeRun) return true;
  return g_engine.treeRun(self, other, code, result);
}

// Reports the failure as non-fatal, then clears the abort flag so that the next compile error can
// be recorded.
bool Code_Exec_RunReport(CRunInstance* self, CRunInstance* other, CCode* code, ScriptValue* result) {
  if (Code_Exec_Run(self, other, code, result)) return true;
  const char* text = Code_Error_LastText();
  Code_Error_Report(text ? text : "", false);
  Code_Error_ClearAbort();
  return false;
}

// Reports nothing and leaves the abort flag as the run left it; the caller learns of the failure
// from the return value and the string in result.
bool Code_Exec_RunOrError(CRunInstance* self, CRunInstance* other, CCode* code, ScriptValue* result) {
  if (Code_Exec_Run(self, other, code, result)) return true;
  if (result) {
    ScriptValue_Free(result);
    *result = ScriptValue_String("ERROR");
  }
  return false;
}

namespace {

// Enters every node below and including node once, calling enter on each, and adds each child
// array not collected yet to into. Answers its steps: nodes entered plus array look-ups.
template <typename Enter>
int64_t WalkTree(CodeTreeNode* node, CodeTreeArrays* into, Enter enter) {
  // An explicit stack replaces recursion, so a deep tree cannot exhaust the call stack. A root
  // with two leaves costs 4 steps: three nodes and one look-up.
  int64_t steps = 0;
  std::vector<CodeTreeNode*> pending;
  if (node) pending.push_back(node);
  while (!pending.empty()) {
    CodeTreeNode* at = pending.back();
    pending.pop_back();
    ++steps;
    enter(at);
    if (!at->children || at->count <= 0) continue;
    ++steps;
    auto [known, added] = into->entered.try_emplace(at->children, 0);
    // A shared array is walked once; a longer view of it adds only the nodes not walked yet.
    int32_t walked = known->second;
    if (added) into->arrays.push_back(at->children);
    if (at->count <= walked) continue;
    known->second = at->count;
    // Pushed last to first so that the first child is entered next. If one node views 2 elements
    // of an array and a later one views 5, the second visit pushes only elements 2 to 4.
    for (int32_t i = at->count - 1; i >= walked; --i) pending.push_back(&at->children[i]);
  }
  return steps;
}

}  // namespace

int64_t CodeTreeNode_CollectArrays(CodeTreeNode* node, CodeTreeArrays* into) {
  return WalkTree(node, into, [](CodeTreeNode*) {});
}

void CodeTreeNode_FreeValues(CodeTreeNode* node) {
  CodeTreeArrays collected;
  WalkTree(node, &collected, [](CodeTreeNode* at) { ScriptValue_Free(&at->value); });
}

// Nodes live inside the child arrays, so no array is freed until the walk is over; freeing earlier
// would leave pending pointers into released memory. The root is freed apart from the arrays, and
// with freeRoot false it stays, without children.
int64_t CodeTreeNode_Destroy(CodeTreeNode* root, bool freeRoot) {
  if (!root) return 0;
  CodeTreeArrays collected;
  int64_t steps = WalkTree(root, &collected, [](CodeTreeNode* at) { ScriptValue_Free(&at->value); });
  for (CodeTreeNode* array : collected.arrays) MemoryManager::Free(array);
  root->children = nullptr;
  root->count = 0;
  if (freeRoot) MemoryManager::Free(root);
  return steps;
}

// The root must already be initialised, as its old contents are released first. count stays 0
// whatever the capacity.
void CodeTreeNode_Reset(CodeTreeNode* root, int capacity) {
  if (!root) return;
  CodeTreeNode_Destroy(root, false);
  *root = CodeTreeNode{};
  root->kind = -1;
  if (capacity > 0)
    root->children = static_cast<CodeTreeNode*>(MEM_ALLOC(sizeof(CodeTreeNode) * static_cast<size_t>(capacity), true));
}

void Code_FreeScriptArguments() {
  Code_ReleaseScriptArguments(&g_ScriptArguments);
  g_ScriptArguments = ScriptArgumentBlock{s_processArguments, 0, kScriptArgumentCount, nullptr};
}
