#include "core/code/Code_Object.h"

#include <cctype>
#include <cstring>

#include "core/code/Error_Report.h"
#include "core/Memory_Manager.h"

ScriptValue g_ScriptArguments[kScriptArgumentCount];
int32_t g_ScriptArgumentsUsed = 0;

namespace {

CodeEngineHooks g_engine;
bool g_vmOn = true;
CCode* g_indexedHead = nullptr;
int32_t g_indexedCount = 0;

constexpr int kCollectStep = 512;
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
      ScriptValue_Copy(&m_constant, &tree->value);
      m_kind = CODE_CONSTANT;
    }
  }
  m_compiled = true;
  if (g_vmOn) {
    MemoryManager::Free(m_vmText);
    m_vmText = MemoryManager_StrDup(m_text);
    if (m_kind != CODE_CONSTANT && m_tree && g_engine.generate) g_engine.generate(this, &m_bytecode, &m_debugEntries);
  }
  return true;
}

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

bool Code_Exec_RunReport(CRunInstance* self, CRunInstance* other, CCode* code, ScriptValue* result) {
  if (Code_Exec_Run(self, other, code, result)) return true;
  const char* text = Code_Error_LastText();
  Code_Error_Report(text ? text : "", false);
  Code_Error_ClearAbort();
  return false;
}

bool Code_Exec_RunOrError(CRunInstance* self, CRunInstance* other, CCode* code, ScriptValue* result) {
  if (Code_Exec_Run(self, other, code, result)) return true;
  if (result) {
    ScriptValue_Free(result);
    *result = ScriptValue_String("ERROR");
  }
  return false;
}

void CodeTreeNode_FreeValues(CodeTreeNode* node) {
  if (!node) return;
  for (int32_t i = 0; node->children && i < node->count; ++i) CodeTreeNode_FreeValues(&node->children[i]);
  ScriptValue_Free(&node->value);
}

void CodeTreeNode_CollectArrays(CodeTreeNode* node, CodeTreeNode*** start, int* count, int* capacity) {
  if (!node || !node->children) return;
  for (int i = 0; i < *count; ++i)
    if ((*start)[i] == node->children) return;  // shared: entered and walked once
  if (*count >= *capacity) {
    *capacity += kCollectStep;
    *start = static_cast<CodeTreeNode**>(MEM_REALLOC(*start, sizeof(CodeTreeNode*) * static_cast<size_t>(*capacity)));
  }
  (*start)[(*count)++] = node->children;
  for (int32_t i = 0; i < node->count; ++i) CodeTreeNode_CollectArrays(&node->children[i], start, count, capacity);
}

void CodeTreeNode_Destroy(CodeTreeNode* root, bool freeRoot) {
  if (!root) return;
  CodeTreeNode_FreeValues(root);
  CodeTreeNode** arrays = nullptr;
  int count = 0;
  int capacity = 0;
  CodeTreeNode_CollectArrays(root, &arrays, &count, &capacity);
  for (int i = 0; i < count; ++i) MemoryManager::Free(arrays[i]);
  MemoryManager::Free(arrays);
  ScriptValue_Free(&root->value);
  root->children = nullptr;
  root->count = 0;
  if (freeRoot) MemoryManager::Free(root);
}

void CodeTreeNode_Reset(CodeTreeNode* root, int capacity) {
  if (!root) return;
  CodeTreeNode_Destroy(root, false);
  *root = CodeTreeNode{};
  root->kind = -1;
  if (capacity > 0)
    root->children = static_cast<CodeTreeNode*>(MEM_ALLOC(sizeof(CodeTreeNode) * static_cast<size_t>(capacity), true));
}

void Code_FreeScriptArguments() {
  for (ScriptValue& argument : g_ScriptArguments) {
    ScriptValue_Free(&argument);
    argument = ScriptValue{};
  }
  g_ScriptArgumentsUsed = 0;
}
