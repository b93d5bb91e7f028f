/*
 * Gives each token its meaning before parsing, and afterwards folds constants and settles variable
 * targets in the finished tree. Code_Phase2_Resolve and Code_Phase4_Check share one failure flag,
 * which each clears on entry, so a result must be read before the next phase starts. The tree walk
 * visits children before their parent, letting a folded result take part in the next fold above
 * it. The flag, the declared local ids and the stack base are file-wide, so two compiles must not
 * overlap.
 */
#include "core/compiler/Code_Check.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/code/Code_Object.h"
#include "core/compiler/Code_Parse.h"
#include "core/code/Error_Report.h"
#include "core/Function_Table.h"
#include "core/Memory_Manager.h"
#include "core/values/Number_Convert.h"
#include "core/values/Value_Operators.h"
#include "core/variables/Variable_Names.h"

namespace {
bool s_compileFailed = false;
ConstantResolver s_constantResolver = nullptr;
// Ids declared with "var" in the code being checked.
std::vector<int32_t> s_localVars;
}  // namespace

void Code_Compile_Error(CCode* code, int32_t position, const char* message) {
  s_compileFailed = true;
  Code_Error_Compile(code, position, message);
}

bool Code_Compile_HasError() { return s_compileFailed; }

namespace {
// Native stack the nested code may use below the outermost scope.
constexpr uintptr_t kNativeStackBudget = 3u * 1024u * 1024u;
// Frame address of the outermost open scope, or 0 when none is open.
uintptr_t s_stackBase = 0;
}  // namespace

// Only the first scope sets the base. Nested ones leave it alone, so everything nested draws on a
// single budget.
CodeStackScope::CodeStackScope() : m_outermost(s_stackBase == 0) {
  if (m_outermost) s_stackBase = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
}

CodeStackScope::~CodeStackScope() {
  // If an inner scope cleared the base, the rest of the outer recursion would run without a limit.
  if (m_outermost) s_stackBase = 0;
}

// Without an open scope there is no base to measure from, so the answer is false.
bool Code_NativeStackExhausted() {
  if (s_stackBase == 0) return false;
  uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  // Assumes a stack that grows downwards. The first comparison keeps the unsigned subtraction from
  // wrapping; use beyond 3145728 bytes counts as exhausted.
  return here < s_stackBase && s_stackBase - here > kNativeStackBudget;
}
void Code_Compile_ClearError() { s_compileFailed = false; }
void Code_Compile_SetConstantResolver(ConstantResolver resolver) { s_constantResolver = resolver; }

// "$1F" gives 1 * 16 + 15 = 31, and "2.75" gives 2 + 7 * 0.1 + 5 * 0.01. Characters are not
// validated, so the text must already be a number token; empty text gives 0.
double Code_Phase2_NumberValue(const char* text) {
  double value = 0;
  double scale = 1;
  bool hex = false;
  bool fraction = false;
  for (const char* p = text; *p != '\0'; ++p) {
    char c = *p;
    if (c == '$') {
      hex = true;
      continue;
    }
    if (c == '.') {
      fraction = true;
      scale = 1;
      continue;
    }
    int digit = c - '0';
    if (hex) {
      if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      value = value * 16 + digit;
    } else if (fraction) {
      scale /= 10;
      value = value + digit * scale;
    } else {
      value = value * 10 + digit;
    }
  }
  return value;
}

// The values are freed before the array that holds them. The list ends up empty and can be filled
// again.
void ResolvedTokenList_Free(ResolvedTokenList* list) {
  for (int32_t i = 0; i < list->count; ++i) ScriptValue_Free(&list->tokens[i].value);
  MemoryManager::Free(list->tokens);
  list->tokens = nullptr;
  list->count = 0;
}

// A called name is looked up among functions only, and failing that is an error. Any other name is
// tried as a constant first, so a constant hides a variable of the same name, and what remains
// becomes a variable without an error.
static bool ResolveIdentifier(CCode* code, const CodeToken& token, bool isCall, ResolvedToken* out) {
  if (isCall) {
    int32_t id = 0;
    if (!Code_Function_Lookup(token.text, &id)) {
      std::string message = std::string("Unknown function or script: ") + token.text;
      Code_Compile_Error(code, token.position, message.c_str());
      out->kind = -1;
      return false;
    }
    out->kind = TOKEN_FUNCTION;
    out->id = id;
    return true;
  }
  if (s_constantResolver != nullptr && s_constantResolver(token.text, &out->value)) {
    out->kind = TOKEN_CONSTANT;
    return true;
  }
  out->kind = TOKEN_VARIABLE;
  out->id = Code_Variable_Resolve(token.text);
  return true;
}

bool Code_Phase2_Resolve(CCode* code, const CodeTokenList* tokens, ResolvedTokenList* resolved) {
  Code_Compile_ClearError();
  ResolvedTokenList_Free(resolved);
  // The extra entry keeps the allocation above zero bytes for an empty token list; it is not
  // included in count.
  resolved->tokens = static_cast<ResolvedToken*>(MEM_ALLOC(sizeof(ResolvedToken) * (tokens->count + 1), true));
  resolved->count = tokens->count;
  for (int32_t i = 0; i < tokens->count; ++i) {
    const CodeToken& token = tokens->tokens[i];
    ResolvedToken* out = &resolved->tokens[i];
    out->position = token.position;
    out->kind = token.kind;
    switch (token.kind) {
      case TOKEN_IDENTIFIER: {
        // An identifier directly followed by an opening bracket is a call. The bound check covers
        // an identifier that is the last token.
        bool isCall = i + 1 < tokens->count && tokens->tokens[i + 1].kind == TOKEN_OPEN;
        if (!ResolveIdentifier(code, token, isCall, out)) return false;
        break;
      }
      case TOKEN_NUMBER:
        // Literals get the same kind as named constants, so later steps need not tell them apart.
        out->kind = TOKEN_CONSTANT;
        out->value = ScriptValue_Real(Code_Phase2_NumberValue(token.text));
        break;
      case TOKEN_STRING:
        out->kind = TOKEN_CONSTANT;
        out->value = ScriptValue_String(token.text);
        break;
      default:
        break;
    }
  }
  return !s_compileFailed;
}

void Code_LocalVars_Reset() { s_localVars.clear(); }

void Code_LocalVars_Add(const CodeTreeNode* varNode) {
  // In the children of a "var" node, op holds the variable id.
  for (int32_t i = 0; i < varNode->count; ++i) s_localVars.push_back(static_cast<int32_t>(varNode->children[i].op));
}

bool Code_LocalVars_Contains(int32_t id) {
  for (int32_t local : s_localVars)
    if (local == id) return true;
  return false;
}

namespace {

// Replaces node by its constant value, dropping its children.
void BecomeConstant(CodeTreeNode* node, ScriptValue* value) {
  // The children go first, so the new value must not share storage with them; Check passes in a
  // separate copy for that reason.
  for (int32_t i = 0; i < node->count; ++i) CodeTree_Clear(&node->children[i]);
  MemoryManager::Free(node->children);
  node->children = nullptr;
  node->count = 0;
  ScriptValue_Free(&node->value);
  // Ownership moves to the node. The caller's value is then reset to a plain 0, so the contents
  // are not freed twice.
  node->value = *value;
  *value = ScriptValue_Real(0);
  node->kind = TREE_CONSTANT;
}

// Settles where a variable lives when its target is already a constant; a computed target is left
// for run time.
void CheckVariable(CCode* code, CodeTreeNode* node) {
  CodeTreeNode* target = &node->children[0];
  if (target->kind != TREE_CONSTANT) return;
  // Only an implicit target becomes local. A variable written with an explicit target keeps it,
  // even if its id was declared with "var".
  if (target->value.IsReal() && target->value.real == kTargetImplicit &&
      Code_LocalVars_Contains(static_cast<int32_t>(node->op)))
    target->value.real = kTargetLocal;
  // A node with further children keeps its kind, though its target may just have been changed to
  // local.
  if (node->count != 1) return;
  if (!target->value.IsReal()) {
    Code_Compile_Error(code, target->position, "Left hand side must be a real value.");
    return;
  }
  // With a single constant child, the target number is stored in the node itself, rounded to an
  // integer.
  node->kind = TREE_VARIABLE_CONST;
  node->target = Convert::RoundToInt32(target->value.real);
}

// Children are handled in order, so a "var" affects only the nodes visited after it; an earlier
// use of the same name keeps its implicit target.
void Check(CCode* code, CodeTreeNode* node) {
  if (Code_NativeStackExhausted()) {
    Code_Compile_Error(code, node->position, "Stack overflow...");
    return;
  }
  // Stops at the first failure, and the test after the loop keeps the parents from working on a
  // half-checked subtree.
  for (int32_t i = 0; i < node->count && !s_compileFailed; ++i) Check(code, &node->children[i]);
  if (s_compileFailed) return;
  switch (node->kind) {
    case TOKEN_VAR:
      Code_LocalVars_Add(node);
      break;
    case TREE_VARIABLE:
      CheckVariable(code, node);
      break;
    case TREE_UNARY:
      if (node->children[0].kind == TREE_CONSTANT) {
        ScriptValue value = ScriptValue_Real(0);
        // The operator overwrites its operand with the result, so it works on a copy and the child
        // stays intact if it fails.
        ScriptValue_Copy(&value, &node->children[0].value);
        if (Code_Operator_Unary(code, node->children[0].position, static_cast<int>(node->op), &value)) {
          BecomeConstant(node, &value);
        } else {
          ScriptValue_Free(&value);
          s_compileFailed = true;
        }
      }
      break;
    case TREE_BINARY:
      // In 1 + (2 * 3) the inner node has already become the constant 6 when the outer one is
      // reached, which then folds to 7.
      if (node->children[0].kind == TREE_CONSTANT && node->children[1].kind == TREE_CONSTANT) {
        ScriptValue value = ScriptValue_Real(0);
        ScriptValue_Copy(&value, &node->children[0].value);
        // The left copy receives the result, while the right operand is passed in place. Errors
        // are placed at the right operand.
        if (Code_Operator_Binary(code, node->children[1].position, static_cast<int>(node->op), &value,
                                 &node->children[1].value)) {
          BecomeConstant(node, &value);
        } else {
          ScriptValue_Free(&value);
          s_compileFailed = true;
        }
      }
      break;
    case TOKEN_CASE:
      // A label that is constant, possibly only after folding, gets its own node kind.
      if (node->count == 1 && node->children[0].kind == TREE_CONSTANT) node->kind = TREE_CASE_CONST;
      break;
    default:
      break;
  }
}

}  // namespace

bool Code_Phase4_Check(CCode* code, CodeTreeNode* root) {
  // Clearing the ids keeps the "var" declarations of previously checked code from making names
  // local here.
  Code_LocalVars_Reset();
  Code_Compile_ClearError();
  // Must be open before Check starts, as the depth test does nothing without a base.
  CodeStackScope scope;
  Check(code, root);
  return !s_compileFailed;
}
