// Code objects: a piece of code the engine runs for a self and an other instance, made from
// source text or from a code index of the game data (native routine or bytecode).
#pragma once
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/code/Code_Compiled.h"
#include "core/values/Value_Script.h"

class CRunInstance;
class VMBuffer;
class CCode;

// The node of the compiler's code tree. A parent owns its child array (one contiguous
// memory-manager block; child arrays may be shared between nodes) and each node owns its value.
// A root that is freed with the tree is a memory-manager block too.
struct CodeTreeNode {
  int32_t kind;     // -1 while unset
  uint32_t op;      // operator token kind, function id, variable id or assignment operator
  int32_t target;   // constant target of a variable node
  ScriptValue value;
  int32_t count;    // number of children
  CodeTreeNode* children;
  int32_t position; // character position reported by errors about this node
};

// The child arrays of a tree, each once (arrays may be shared between nodes), in the order first
// reached, with how many of each array's nodes have been walked.
struct CodeTreeArrays {
  std::vector<CodeTreeNode*> arrays;
  std::unordered_map<const CodeTreeNode*, int32_t> entered;
};

// These walks enter every node once and look each child array up once per node that holds it, so
// their cost is in proportion to the tree; the counted ones answer their steps (nodes entered
// plus array look-ups).
void CodeTreeNode_FreeValues(CodeTreeNode* node);
int64_t CodeTreeNode_CollectArrays(CodeTreeNode* node, CodeTreeArrays* into);
// Frees every value and every child array (each once), and the root when asked.
int64_t CodeTreeNode_Destroy(CodeTreeNode* root, bool freeRoot);
void CodeTreeNode_Reset(CodeTreeNode* root, int capacity);

enum CodeKind : int32_t { CODE_PROGRAM = 1, CODE_EXPRESSION = 2, CODE_CONSTANT = 3 };

// The compiler, the virtual machine and the code-tree interpreter plug in here at start-up.
// A missing hook means that form of code cannot be built or run: such code runs as no code.
struct CodeEngineHooks {
  // Lexer, name checks, parser and tree checks: the tree of the text (kind PROGRAM or EXPRESSION),
  // or null with the error recorded through Code_Error_Compile.
  CodeTreeNode* (*parse)(CCode* code, bool isExpression) = nullptr;
  // Code generator: the bytecode and debug entries of a compiled tree (either may be left null;
  // empty bytecode is left null).
  void (*generate)(CCode* code, VMBuffer** bytecode, VMBuffer** debugEntries) = nullptr;
  // Virtual machine run (result may be null).
  void (*vmRun)(const char* name, CRunInstance* self, CRunInstance* other, VMBuffer* code, ScriptValue* result,
                VMBuffer* debugEntries, const char* text) = nullptr;
  // Code-tree interpreter: runs code's tree (expression into result); false on an error.
  bool (*treeRun)(CRunInstance* self, CRunInstance* other, CCode* code, ScriptValue* result) = nullptr;
  // Releases a code buffer.
  void (*freeBuffer)(VMBuffer* buffer) = nullptr;
  // The bytecode of CODE entry codeIndex (false when the game data has no such entry): its name,
  // its bytecode buffer, its debug entries (null without debug information) and source text.
  // The buffers belong to the code object (they wrap the game data's bytes without owning them).
  bool (*codeEntry)(int32_t codeIndex, const char** name, VMBuffer** bytecode, VMBuffer** debugEntries,
                    const char** text) = nullptr;
};
void Code_SetEngineHooks(const CodeEngineHooks& hooks);
const CodeEngineHooks& Code_EngineHooks();

// On at start-up; "-oldexec" turns it off and code runs on the code-tree interpreter.
void Code_SetVirtualMachineOn(bool on);
bool Code_VirtualMachineOn();

class CCode {
 public:
  // From source text: kind EXPRESSION or PROGRAM, not compiled, not in the global list.
  CCode(const char* text, bool isExpression);
  // From a code index of the game data: compiled, linked at the head of the global list.
  CCode(int32_t codeIndex, bool isExpression);
  virtual ~CCode();
  CCode(const CCode&) = delete;
  CCode& operator=(const CCode&) = delete;

  bool Compile(const char* name);
  const char* GetText() const { return m_text; }

  CCode* m_next = nullptr;
  const char* m_entryName = nullptr;  // borrowed
  int32_t m_kind = CODE_PROGRAM;
  bool m_compiled = false;
  char* m_text = nullptr;             // owned; never null
  CodeTreeNode* m_tree = nullptr;     // owned
  ScriptValue m_constant{};           // kind CONSTANT only
  VMBuffer* m_bytecode = nullptr;
  VMBuffer* m_debugEntries = nullptr;
  char* m_vmText = nullptr;           // owned copy the debug entries point into
  char* m_compileName = nullptr;      // owned
  int32_t m_codeIndex = -1;
  const CompiledScriptEntry* m_compiledEntry = nullptr;
  bool m_builtFromText = false;
};

// The list of index-built code objects.
CCode* Code_IndexedList();
int32_t Code_IndexedCount();

bool Code_Exec_Run(CRunInstance* self, CRunInstance* other, CCode* code, ScriptValue* result);
bool Code_Exec_RunReport(CRunInstance* self, CRunInstance* other, CCode* code, ScriptValue* result);
bool Code_Exec_RunOrError(CRunInstance* self, CRunInstance* other, CCode* code, ScriptValue* result);

// The argument values of the running script (argument0 to argument15): slots [0, used) of
// values; the slots from used up read as the real 0. A script call by the virtual machine leaves
// its arguments where they are on the value stack, so values may have room for fewer than 16; a
// write past that room moves them to a block of their own (owned), freed with them.
constexpr int kScriptArgumentCount = 16;
struct ScriptArgumentBlock {
  ScriptValue* values = nullptr;
  int32_t used = 0;
  int32_t room = 0;
  ScriptValue* owned = nullptr;
};
extern ScriptArgumentBlock g_ScriptArguments;
extern const ScriptValue g_ScriptArgumentZero;  // what a slot past the used ones reads
// Argument n (0 to 15) as read: its value, or the real 0 past the used slots. Inline, as the run
// loop reads arguments through it; one unsigned test also turns a negative n away.
inline const ScriptValue* Code_ScriptArgument(int n) {
  return static_cast<uint32_t>(n) < static_cast<uint32_t>(g_ScriptArguments.used) ? &g_ScriptArguments.values[n]
                                                                                   : &g_ScriptArgumentZero;
}
// Argument n (0 to 15) ready to be written: the slots up to it hold values.
ScriptValue* Code_ScriptArgumentToWrite(int n);
// Frees what a block's values own and the block itself when it is its own.
void Code_ReleaseScriptArguments(ScriptArgumentBlock* block);
// Frees the current arguments and makes the process's own empty block current.
void Code_FreeScriptArguments();
