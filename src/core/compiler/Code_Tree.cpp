/*
 * Walks the finished code tree recursively and carries out each node directly. Code_Tree_Run sets
 * up a TreeContext and hands the root to Evaluate for an expression or to Run for a program.
 * Statements go through Run and values through Evaluate, and the two call each other through Call,
 * Assign and the loop functions. Control flow travels as an int status: anything but kNormal stops
 * the enclosing blocks until a loop, a switch or Code_Tree_Run absorbs it. Variables are handled
 * in two steps, Resolve to work out an address, then a read or write through that address.
 */
#include "core/compiler/Code_Tree.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/compiler/Code_Check.h"
#include "core/compiler/Code_Lex.h"
#include "core/code/Code_Object.h"
#include "core/compiler/Code_Parse.h"
#include "core/vm/Code_VM.h"
#include "core/code/Error_Report.h"
#include "core/Function_Table.h"
#include "core/values/Number_Convert.h"
#include "core/code/Script_Main.h"
#include "core/values/Value_Operators.h"
#include "core/variables/Variable_Access.h"
#include "core/variables/Variable_List.h"
#include "core/variables/Variable_Names.h"

namespace {

// kNormal must stay 0 and the rest nonzero, since blocks stop at the first status that is not
// kNormal. kBreak and kContinue are consumed by the nearest loop (a switch consumes only kBreak),
// while kExit and kError pass through to Code_Tree_Run.
enum : int { kNormal = 0, kError = -1, kExit = -2, kBreak = -3, kContinue = -4 };

// State shared by the whole walk. With swaps self and other for the length of its body and puts
// them back. locals stays null until the first write to a local, and result is null when the
// caller wants no return value.
struct TreeContext {
  CRunInstance* self;
  CRunInstance* other;
  CVariableList* locals;
  CCode* code;
  ScriptValue* result;
};

// Records the error at the node's position and returns kError, so callers can report and leave in
// one statement.
int Fail(TreeContext* c, const CodeTreeNode* node, const char* message) {
  Code_Error_Compile(c->code, node->position, message);
  return kError;
}

// Whatever out holds is freed before it is overwritten, so callers must pass an initialised value,
// and they must free it afterwards even when kError comes back.
int Evaluate(TreeContext* c, const CodeTreeNode* node, ScriptValue* out);
int Run(TreeContext* c, const CodeTreeNode* node);

// Evaluates node, which must give a real.
int EvaluateReal(TreeContext* c, const CodeTreeNode* node, const char* wrongType, double* out) {
  ScriptValue v = ScriptValue_Real(0);
  if (Evaluate(c, node, &v) != kNormal) {
    ScriptValue_Free(&v);
    return kError;
  }
  // The kind is noted before the free, because v must not be inspected once it has been released.
  bool isReal = v.IsReal();
  *out = v.real;
  ScriptValue_Free(&v);
  return isReal ? kNormal : Fail(c, node, wrongType);
}

// Evaluates the arguments from left to right, stopping at the first failure, then picks the callee
// by id range: built-ins lie below kFunctionIdScriptBase, scripts below kFunctionIdExtensionBase
// and extension functions from there on. The base is subtracted for the last two, so the first
// script is number 0.
int Call(TreeContext* c, const CodeTreeNode* node, ScriptValue* out) {
  if (Code_NativeStackExhausted()) return Fail(c, node, "Stack overflow...");
  ScriptValue args[kScriptArgumentCount] = {};
  int argc = node->count < kScriptArgumentCount ? node->count : kScriptArgumentCount;
  int status = kNormal;
  for (int i = 0; i < argc && status == kNormal; ++i) status = Evaluate(c, &node->children[i], &args[i]);
  int32_t id = static_cast<int32_t>(node->op);
  if (status == kNormal) {
    // The result starts as real 0, which is what the caller sees if the built-in entry or the
    // extension hook is absent. It is reset only after the arguments have been evaluated.
    ScriptValue_Free(out);
    *out = ScriptValue_Real(0);
    if (id < kFunctionIdScriptBase) {
      const BuiltinFunctionEntry* entry = Code_Function_Entry(id);
      if (entry != nullptr && entry->routine != nullptr) entry->routine(*out, c->self, c->other, argc, args);
    } else if (id < kFunctionIdExtensionBase) {
      if (!Script_Call(id - kFunctionIdScriptBase, c->self, c->other, argc, out, args)) status = kError;
    } else {
      const VMExtensionHooks& hooks = VM_ExtensionHooks();
      if (hooks.callFunction != nullptr &&
          !hooks.callFunction(id - kFunctionIdExtensionBase, c->self, c->other, argc, args, out))
        status = kError;
    }
  }
  // All slots are freed, not just the first argc; the zero initialisation above gives the unused
  // ones a defined state.
  for (ScriptValue& arg : args) ScriptValue_Free(&arg);
  return status;
}

// A variable reference with its subexpressions already evaluated. Assign uses one Address for both
// the read and the write of a compound assignment, so index expressions run only once.
struct Address {
  int32_t target;
  int32_t id;
  int32_t index;
  bool indexed;  // an index expression was written
};

// Child 0 of a TREE_VARIABLE gives the target and children 1 and 2 the optional indices; a
// TREE_VARIABLE_CONST carries its target in the node and takes no index here.
int Resolve(TreeContext* c, const CodeTreeNode* node, Address* a) {
  a->id = static_cast<int32_t>(node->op);
  a->index = 0;
  a->indexed = false;
  if (node->kind == TREE_VARIABLE_CONST) {
    a->target = node->target;
    return kNormal;
  }
  double target = 0;
  if (EvaluateReal(c, &node->children[0], "Wrong type of variable index", &target) != kNormal) return kError;
  a->target = Convert::RoundToInt32(target);
  int32_t indices[2] = {0, 0};
  for (int32_t i = 1; i < node->count && i < 3; ++i) {
    double index = 0;
    if (EvaluateReal(c, &node->children[i], "Wrong type of array index", &index) != kNormal) return kError;
    int32_t rounded = Convert::RoundToInt32(index);
    if (rounded < 0) return Fail(c, &node->children[i], "Negative array index");
    // The upper bound keeps rows apart: a larger column would run into the next row of the
    // flattened index.
    if (rounded >= kArrayRowStride) return Fail(c, &node->children[i], "Array index >= 32000");
    indices[i - 1] = rounded;
  }
  a->indexed = node->count > 1;
  // Two indices are folded into one number. With the stride of 32000 that the message above names,
  // [2, 5] becomes 2 * 32000 + 5 = 64005, while a single index is used as it is.
  a->index = node->count == 3 ? indices[0] * kArrayRowStride + indices[1] : indices[0];
  return kNormal;
}

bool ReadLocal(TreeContext* c, const Address& a, ScriptValue* out) {
  if (c->locals != nullptr) return c->locals->GetValue(a.id, a.index, out);
  // No local has been written yet: read as an empty list would answer.
  if (Variable_UnsetIsError()) return false;
  *out = ScriptValue_Real(0);
  return true;
}

// Returns false when the variable cannot be read, including when self or other is null;
// ReadVariable turns that into the error message.
bool ReadAddress(TreeContext* c, const Address& a, ScriptValue* out) {
  switch (a.target) {
    case kTargetLocal: return ReadLocal(c, a, out);
    case kTargetNoone: return false;
    case kTargetImplicit:
      // A name declared with globalvar takes precedence over an instance variable of the same id.
      // WriteAddress applies the same order, so reads and writes reach the same variable.
      if (Variable_IsGlobalDefined(a.id)) return Variable_ReadGlobal(a.id, a.index, out);
      return c->self != nullptr && Variable_ReadInstance(c->self, a.id, a.index, out);
    case kTargetSelf: return c->self != nullptr && Variable_ReadInstance(c->self, a.id, a.index, out);
    case kTargetGlobal: return Variable_ReadGlobal(a.id, a.index, out);
    case kTargetOther: return c->other != nullptr && Variable_ReadInstance(c->other, a.id, a.index, out);
    default: return Variable_ReadTarget(a.target, a.id, a.index, out);
  }
}

int ReadVariable(TreeContext* c, const CodeTreeNode* node, const Address& a, ScriptValue* out) {
  ScriptValue_Free(out);
  *out = ScriptValue_Real(0);
  if (ReadAddress(c, a, out)) return kNormal;
  // Built-in variables and user variables take their names from different tables, split at
  // kVariableBuiltinLimit.
  const char* name = a.id < kVariableBuiltinLimit ? Variable_BuiltInName(a.id) : Code_Variable_NameOf(a.id);
  std::string message = std::string("Unknown variable ") + (name != nullptr ? name : "");
  if (a.indexed) message += " or array index out of bounds";
  return Fail(c, node, message.c_str());
}

// Takes the address by value, because the index may be changed below and the caller's copy must
// stay as it was.
bool WriteAddress(TreeContext* c, Address a, const ScriptValue* value) {
  // Without an index a user variable takes the whole value unless it holds an array, whose
  // element 0 is written instead.
  if (!a.indexed && a.id >= kVariableBuiltinLimit) {
    ScriptValue current = ScriptValue_Real(0);
    Address whole = a;
    // Index -1 stands for the whole variable rather than one element. The probe goes through
    // ReadAddress, so an unset variable merely counts as not being an array and raises no error
    // here.
    whole.index = -1;
    bool isArray = ReadAddress(c, whole, &current) && current.IsArray();
    ScriptValue_Free(&current);
    a.index = isArray ? 0 : -1;
  }
  switch (a.target) {
    case kTargetLocal:
      // The list is created on the first write, so a run that sets no locals allocates none.
      // Code_Tree_Run deletes it.
      if (c->locals == nullptr) c->locals = new CVariableList();
      c->locals->SetValue(a.id, a.index, value);
      return true;
    case kTargetImplicit:
      if (Variable_IsGlobalDefined(a.id)) return Variable_WriteGlobal(a.id, a.index, value);
      return c->self != nullptr && Variable_WriteInstance(c->self, a.id, a.index, value);
    case kTargetGlobal: return Variable_WriteGlobal(a.id, a.index, value);
    case kTargetSelf: return c->self != nullptr && Variable_WriteInstance(c->self, a.id, a.index, value);
    case kTargetOther: return c->other != nullptr && Variable_WriteInstance(c->other, a.id, a.index, value);
    default: return Variable_WriteTarget(a.target, a.id, a.index, value);
  }
}

// Leaves the value of the node in out. Operators work in place: the left operand is evaluated into
// out and the operator then replaces it with the result.
int Evaluate(TreeContext* c, const CodeTreeNode* node, ScriptValue* out) {
  switch (node->kind) {
    case TREE_CONSTANT:
      ScriptValue_Free(out);
      *out = ScriptValue_Real(0);
      ScriptValue_Copy(out, &node->value);
      return kNormal;
    case TREE_CALL:
      return Call(c, node, out);
    case TREE_VARIABLE:
    case TREE_VARIABLE_CONST: {
      Address a;
      if (Resolve(c, node, &a) != kNormal) return kError;
      return ReadVariable(c, node, a, out);
    }
    case TREE_UNARY:
      if (Evaluate(c, &node->children[0], out) != kNormal) return kError;
      return Code_Operator_Unary(c->code, node->position, static_cast<int>(node->op), out) ? kNormal : kError;
    case TREE_BINARY: {
      if (Evaluate(c, &node->children[0], out) != kNormal) return kError;
      ScriptValue right = ScriptValue_Real(0);
      // The right operand is evaluated whatever the left one gave, so logical operators do not
      // short-circuit and side effects on the right still happen.
      int status = Evaluate(c, &node->children[1], &right);
      if (status == kNormal &&
          !Code_Operator_Binary(c->code, node->position, static_cast<int>(node->op), out, &right))
        status = kError;
      ScriptValue_Free(&right);
      return status;
    }
    default:
      return Fail(c, node, "(Sub-)expression expected.");
  }
}

int Assign(TreeContext* c, const CodeTreeNode* node) {
  const CodeTreeNode* variable = &node->children[0];
  Address a;
  // The target is resolved before the right-hand side, so calls inside index expressions run
  // before calls in the assigned value.
  if (Resolve(c, variable, &a) != kNormal) return kError;
  ScriptValue value = ScriptValue_Real(0);
  int status = Evaluate(c, &node->children[1], &value);
  int op = 0;
  switch (node->op) {
    case TOKEN_ASSIGN_PLUS: op = TOKEN_PLUS; break;
    case TOKEN_ASSIGN_MINUS: op = TOKEN_MINUS; break;
    case TOKEN_ASSIGN_TIMES: op = TOKEN_TIMES; break;
    case TOKEN_ASSIGN_DIVIDE: op = TOKEN_DIVIDE; break;
    case TOKEN_ASSIGN_OR: op = TOKEN_BIT_OR; break;
    case TOKEN_ASSIGN_AND: op = TOKEN_BIT_AND; break;
    case TOKEN_ASSIGN_XOR: op = TOKEN_BIT_XOR; break;
    default: break;
  }
  // For a compound assignment the current value is the left operand. With x at 10, x -= 3 loads 10
  // into current, combines it with 3 and stores 7. The read comes after the right-hand side has
  // run, so a change made to x there is seen.
  if (status == kNormal && op != 0) {
    ScriptValue current = ScriptValue_Real(0);
    status = ReadVariable(c, variable, a, &current);
    if (status == kNormal && !Code_Operator_Binary(c->code, node->children[1].position, op, &current, &value))
      status = kError;
    ScriptValue_Free(&value);
    // Ownership moves from current to value, whose old content was freed just above; the single
    // free at the end then covers both paths.
    value = current;
  }
  if (status == kNormal && !WriteAddress(c, a, &value)) status = Fail(c, node, "Cannot assign to the variable");
  ScriptValue_Free(&value);
  return status;
}

// The end of one round of a loop body: true to go on, false to stop with *status.
bool LoopGoesOn(int result, int* status) {
  // A continue has already cut the body short, so here it counts as a normal end of the round. A
  // break ends the loop with kNormal, and exit or an error is passed on unchanged.
  if (result == kNormal || result == kContinue) return true;
  *status = result == kBreak ? kNormal : result;
  return false;
}

int While(TreeContext* c, const CodeTreeNode* node) {
  for (;;) {
    double condition = 0;
    if (EvaluateReal(c, &node->children[0], "bool expression expected", &condition) != kNormal) return kError;
    // The condition is narrowed to float first, so a value just under one half can still count as
    // true: 0.4999999999 becomes 0.5f and the loop goes on.
    if (static_cast<float>(condition) < 0.5f) return kNormal;
    int status = kNormal;
    if (!LoopGoesOn(Run(c, &node->children[1]), &status)) return status;
  }
}

// The body runs before the first test, and a continue in it still leads to the test of the until
// condition.
int DoUntil(TreeContext* c, const CodeTreeNode* node) {
  for (;;) {
    int status = kNormal;
    if (!LoopGoesOn(Run(c, &node->children[0]), &status)) return status;
    double condition = 0;
    if (EvaluateReal(c, &node->children[1], "bool expression expected", &condition) != kNormal) return kError;
    if (static_cast<float>(condition) >= 0.5f) return kNormal;
  }
}

// The children are the initial statement, the condition, the step and the body, in that order. The
// body is child 3 but runs before the step, child 2.
int For(TreeContext* c, const CodeTreeNode* node) {
  int status = Run(c, &node->children[0]);
  if (status != kNormal) return status;
  for (;;) {
    double condition = 0;
    if (EvaluateReal(c, &node->children[1], "Expression expected", &condition) != kNormal) return kError;
    if (static_cast<float>(condition) < 0.5f) return kNormal;
    if (!LoopGoesOn(Run(c, &node->children[3]), &status)) return status;
    // Reached after a continue as well, so the step is not skipped; a break leaves above without
    // running it.
    status = Run(c, &node->children[2]);
    if (status != kNormal) return status;
  }
}

int Repeat(TreeContext* c, const CodeTreeNode* node) {
  double count = 0;
  if (EvaluateReal(c, &node->children[0], "Repeat count must be a number", &count) != kNormal) return kError;
  // The count is evaluated and rounded once, so changing its variables in the body does not alter
  // the number of rounds. Zero or a negative count runs nothing.
  int32_t rounds = Convert::RoundToInt32(count);
  for (int32_t k = 0; k < rounds; ++k) {
    int status = kNormal;
    if (!LoopGoesOn(Run(c, &node->children[1]), &status)) return status;
  }
  return kNormal;
}

bool CollectLive(CRunInstance* instance, void* context) {
  if (Variable_IsLive(instance)) static_cast<std::vector<CRunInstance*>*>(context)->push_back(instance);
  return true;
}

// Gathers the matching instances first and then runs the body once for each, with that instance as
// self and the surrounding self as other.
int With(TreeContext* c, const CodeTreeNode* node) {
  double value = 0;
  if (EvaluateReal(c, &node->children[0], "Object id expected", &value) != kNormal) return kError;
  int32_t target = Convert::RoundToInt32(value);
  if (target == kTargetGlobal) return Fail(c, node, "Cannot use global in with statement.");
  if (target == kTargetLocal) return Fail(c, node, "Cannot use local in with statement.");
  // The list is filled before the body first runs, so instances the body creates do not join this
  // loop.
  std::vector<CRunInstance*> instances;
  IInstanceDirectory* directory = Variable_InstanceDirectory();
  if (target >= kTargetInstanceBase) {
    CRunInstance* instance = directory != nullptr ? directory->FindInstance(target) : nullptr;
    if (instance != nullptr && Variable_IsLive(instance)) instances.push_back(instance);
  } else if (target >= 0) {
    if (directory != nullptr) directory->Walk(InstanceWalk::ObjectInstances, target, CollectLive, &instances);
  } else if (target == kTargetAll) {
    if (directory != nullptr) directory->Walk(InstanceWalk::ActiveRoom, 0, CollectLive, &instances);
  } else if (target == kTargetOther) {
    // Any negative target not named in this chain falls through to the last branch and means the
    // current self.
    if (c->other != nullptr) instances.push_back(c->other);
  } else if (target != kTargetNoone) {
    if (c->self != nullptr) instances.push_back(c->self);
  }
  CRunInstance* savedSelf = c->self;
  CRunInstance* savedOther = c->other;
  int status = kNormal;
  for (CRunInstance* instance : instances) {
    c->other = c->self;
    c->self = instance;
    status = Run(c, &node->children[1]);
    // Both are restored before the status is looked at, so break, exit and errors also leave the
    // context as it was.
    c->self = savedSelf;
    c->other = savedOther;
    if (status == kContinue) continue;
    if (status == kBreak) return kNormal;
    if (status != kNormal) return status;
  }
  // A continue in the last round would otherwise leak out to an enclosing loop.
  return status == kContinue ? kNormal : status;
}

// Values of different kinds are never equal, so the number 1 does not match the string "1". Reals
// are compared exactly, and a null text equals only another null text.
bool SameValue(const ScriptValue& a, const ScriptValue& b) {
  if (a.Kind() != b.Kind()) return false;
  if (a.IsString()) {
    if (a.text == nullptr || b.text == nullptr) return a.text == b.text;
    return strcmp(a.text, b.text) == 0;
  }
  return a.real == b.real;
}

bool IsLabel(const CodeTreeNode* node) {
  return node->kind == TOKEN_CASE || node->kind == TREE_CASE_CONST || node->kind == TOKEN_DEFAULT;
}

// Child 0 is the tested value; labels and statements follow as one flat list. The first pass finds
// the starting label, the second runs statements from there, falling through later labels until a
// break.
int Switch(TreeContext* c, const CodeTreeNode* node) {
  ScriptValue value = ScriptValue_Real(0);
  if (Evaluate(c, &node->children[0], &value) != kNormal) {
    ScriptValue_Free(&value);
    return kError;
  }
  int32_t start = -1;
  int status = kNormal;
  for (int32_t i = 1; i < node->count && start < 0 && status == kNormal; ++i) {
    const CodeTreeNode* child = &node->children[i];
    if (child->kind == TOKEN_DEFAULT) {
      // Labels are tried in written order and default ends the search, so a case written after
      // default is never compared.
      start = i;
    } else if (child->kind == TREE_CASE_CONST) {
      if (SameValue(value, child->children[0].value)) start = i;
    } else if (child->kind == TOKEN_CASE) {
      ScriptValue label = ScriptValue_Real(0);
      status = Evaluate(c, &child->children[0], &label);
      if (status == kNormal && SameValue(value, label)) start = i;
      ScriptValue_Free(&label);
    }
  }
  ScriptValue_Free(&value);
  if (status != kNormal || start < 0) return status;
  for (int32_t i = start + 1; i < node->count; ++i) {
    if (IsLabel(&node->children[i])) continue;
    status = Run(c, &node->children[i]);
    if (status == kBreak) return kNormal;
    // A continue is not consumed by the switch; it goes out to the loop around it.
    if (status != kNormal) return status;
  }
  return kNormal;
}

int Run(TreeContext* c, const CodeTreeNode* node) {
  // Nested statements and script calls recurse on the native stack, so exhaustion is caught here
  // and in Call and becomes a script error.
  if (Code_NativeStackExhausted()) return Fail(c, node, "Stack overflow...");
  switch (node->kind) {
    case TREE_BLOCK:
      for (int32_t i = 0; i < node->count; ++i) {
        int status = Run(c, &node->children[i]);
        if (status != kNormal) return status;
      }
      return kNormal;
    case TREE_CALL: {
      ScriptValue discard = ScriptValue_Real(0);
      int status = Call(c, node, &discard);
      ScriptValue_Free(&discard);
      return status;
    }
    case TREE_ASSIGN:
      return Assign(c, node);
    case TOKEN_IF: {
      double condition = 0;
      if (EvaluateReal(c, &node->children[0], "Expression expected", &condition) != kNormal) return kError;
      // This test uses double and a strict comparison, unlike the loops: a condition of exactly
      // 0.5 takes the else branch here but keeps a while loop running.
      if (condition > 0.5) return Run(c, &node->children[1]);
      return node->count > 2 ? Run(c, &node->children[2]) : kNormal;
    }
    case TOKEN_WHILE: return While(c, node);
    case TOKEN_DO: return DoUntil(c, node);
    case TOKEN_FOR: return For(c, node);
    case TOKEN_REPEAT: return Repeat(c, node);
    case TOKEN_WITH: return With(c, node);
    case TOKEN_SWITCH: return Switch(c, node);
    case TOKEN_EXIT: return kExit;
    case TOKEN_BREAK: return kBreak;
    case TOKEN_CONTINUE: return kContinue;
    case TOKEN_RETURN:
      // With nowhere to put the value the expression is still evaluated, for its side effects and
      // errors. Both paths return kExit, so return unwinds loops and blocks just as exit does.
      if (c->result == nullptr) {
        ScriptValue discard = ScriptValue_Real(0);
        int status = Evaluate(c, &node->children[0], &discard);
        ScriptValue_Free(&discard);
        return status == kNormal ? kExit : kError;
      }
      return Evaluate(c, &node->children[0], c->result) == kNormal ? kExit : kError;
    case TOKEN_GLOBALVAR:
      // Each child's op is a variable id. From here on Variable_IsGlobalDefined decides where an
      // unqualified access to it goes, so the statement takes effect when it is executed.
      for (int32_t i = 0; i < node->count; ++i) Variable_DefineGlobal(static_cast<int32_t>(node->children[i].op));
      return kNormal;
    case TOKEN_VAR:
    case TREE_EMPTY_STATEMENT:
      return kNormal;
    case TOKEN_CASE:
    case TREE_CASE_CONST:
      return Fail(c, node, "Case statement only allowed inside switch statement.");
    case TOKEN_DEFAULT:
      return Fail(c, node, "Default statement only allowed inside switch statement.");
    default:
      return Fail(c, node, "Statement expected.");
  }
}

}  // namespace

// A missing code object or tree counts as success and leaves result untouched.
bool Code_Tree_Run(CRunInstance* self, CRunInstance* other, CCode* code, ScriptValue* result) {
  if (code == nullptr || code->m_tree == nullptr) return true;
  CodeStackScope scope;
  // Locals start out null for every run, so they do not carry over from one run to the next.
  TreeContext c{self, other, nullptr, code, result};
  const CodeTreeNode* root = code->m_tree;
  int status;
  if (code->m_kind == CODE_EXPRESSION) {
    ScriptValue discard = ScriptValue_Real(0);
    status = Evaluate(&c, root, result != nullptr ? result : &discard);
    ScriptValue_Free(&discard);
  } else if (root->kind == TREE_BLOCK) {
    status = Run(&c, root);
  } else if (root->kind == TREE_EMPTY_PROGRAM) {
    status = kNormal;
  } else {
    status = Fail(&c, root, "This is not a program.");
  }
  delete c.locals;
  // Only kError is a failure: exit, return and even a stray break or continue at the top level end
  // the run successfully.
  return status != kError;
}
