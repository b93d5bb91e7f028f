/*
 * Walks a syntax tree and writes bytecode for a stack-based virtual machine. Code_Gen_Generate
 * sets up a generator, runs it over the tree and takes the finished buffers; in between, Statement
 * and Expression dispatch recursively on the node kind. While emitting, m_types models the types
 * of the values that will lie on the machine's stack, which decides conversions and the type bits
 * of each instruction. Jumps go through labels that are patched once their place is known. The
 * current break and continue labels and two lists of open switches tell a jump where to go and
 * what to take off the stack first.
 */
#include "core/compiler/Code_Gen.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/compiler/Code_Lex.h"
#include "core/variables/Variable_Access.h"
#include "core/variables/Variable_Names.h"

namespace {

constexpr int kNoType = 15;  // popping an empty type stack
// In the open switch types: a with entered inside a switch.
constexpr int kOpenWith = -1;
// The local a value returned from inside a with inside a switch waits in (no script can name it).
constexpr const char* kReturnLocalName = "$return";

// VT_VARIABLE counts as a number because its real type is known only at run time. VT_BOOL and
// VT_STRING do not, so a logical not leaves them unconverted.
bool IsNumberType(int type) {
  return type == VT_DOUBLE || type == VT_FLOAT || type == VT_INT || type == VT_LONG || type == VT_VARIABLE;
}

// The type of the item the virtual machine leaves for a non-comparison operation, so that the
// type stack always matches the value stack.
int ResultType(uint8_t opcode, int left, int right) {
  // The order of the tests matters: a variable on either side makes the result a variable before
  // any fixed type is considered. Otherwise the wider number wins, so int plus double gives
  // VT_DOUBLE.
  if (left == VT_VARIABLE || right == VT_VARIABLE) return VT_VARIABLE;
  if (opcode == OP_ADD && left == VT_STRING && right == VT_STRING) return VT_STRING;
  if (opcode == OP_MUL && right == VT_STRING && (left == VT_DOUBLE || left == VT_INT)) return VT_STRING;
  if ((opcode == OP_AND || opcode == OP_OR || opcode == OP_XOR) && left == VT_BOOL && right == VT_BOOL) return VT_BOOL;
  if (left == VT_DOUBLE || right == VT_DOUBLE) return VT_DOUBLE;
  if (left == VT_LONG || right == VT_LONG) return VT_LONG;
  return VT_INT;
}

// Within an expression a single = compares, just like ==. Logical and bitwise operators share
// opcodes and differ only in the operand types that Binary has converted to.
uint8_t BinaryOpcode(uint32_t op) {
  switch (op) {
    case TOKEN_ASSIGN:
    case TOKEN_EQUAL: return OP_SEQ;
    case TOKEN_LESS: return OP_SLT;
    case TOKEN_LESS_EQUAL: return OP_SLE;
    case TOKEN_NOT_EQUAL: return OP_SNE;
    case TOKEN_GREATER_EQUAL: return OP_SGE;
    case TOKEN_GREATER: return OP_SGT;
    case TOKEN_AND:
    case TOKEN_BIT_AND: return OP_AND;
    case TOKEN_OR:
    case TOKEN_BIT_OR: return OP_OR;
    case TOKEN_XOR:
    case TOKEN_BIT_XOR: return OP_XOR;
    case TOKEN_PLUS: return OP_ADD;
    case TOKEN_MINUS: return OP_SUB;
    case TOKEN_TIMES: return OP_MUL;
    case TOKEN_DIVIDE: return OP_DIV;
    case TOKEN_DIV: return OP_REM;
    case TOKEN_MOD: return OP_MOD;
    case TOKEN_SHIFT_LEFT: return OP_SHL;
    case TOKEN_SHIFT_RIGHT: return OP_SHR;
    default: return 0;
  }
}

// Relies on the comparison opcodes forming one unbroken range from OP_SLT to OP_SGT.
bool IsComparison(uint8_t opcode) { return opcode >= OP_SLT && opcode <= OP_SGT; }

}  // namespace

// Call once per generator, before anything is emitted: it allocates both buffers and resets the
// stack model, the jump targets and the switch lists.
void CodeGenerator::Init(int32_t codeSize, int32_t debugSize) {
  m_code = new VMWriteBuffer(codeSize);
  m_debug = new VMWriteBuffer(debugSize);
  m_types.clear();
  m_maxDepth = 0;
  m_continueLabel = nullptr;
  m_breakLabel = nullptr;
  m_switchTypes.clear();
  m_openSwitchTypes.clear();
}

// Frees the buffers only if they were not handed over, since TakeBuffers leaves null pointers
// behind.
CodeGenerator::~CodeGenerator() {
  delete m_code;
  delete m_debug;
}

// Passes ownership of both buffers to the caller and ends the generator's use. An empty buffer is
// deleted and reported as null, so the caller has to expect null for either.
void CodeGenerator::TakeBuffers(VMBuffer** code, VMBuffer** debug) {
  m_code->Finish();
  m_debug->Finish();
  *code = m_code;
  *debug = m_debug;
  if (m_code->m_size == 0) {
    delete m_code;
    *code = nullptr;
  }
  if (m_debug->m_size == 0) {
    delete m_debug;
    *debug = nullptr;
  }
  // Without these resets the destructor would delete buffers that now belong to the caller.
  m_code = nullptr;
  m_debug = nullptr;
}

// Also records the greatest depth the model has reached.
void CodeGenerator::PushType(int type) {
  m_types.push_back(type);
  if (static_cast<int32_t>(m_types.size()) > m_maxDepth) m_maxDepth = static_cast<int32_t>(m_types.size());
}

// An empty model yields kNoType instead of reading past the vector.
int CodeGenerator::PopType() {
  if (m_types.empty()) return kNoType;
  int type = m_types.back();
  m_types.pop_back();
  return type;
}

int CodeGenerator::TopType() const { return m_types.empty() ? kNoType : m_types.back(); }

void CodeGenerator::EmitOp(uint8_t opcode, int type) { m_code->Word(VM_MakeWord(opcode, type & 0xF, 0)); }

// Packs two types into one byte, four bits each: low 2 and high 5 give 0x52. For binary operations
// the low one is the right operand, on top of the stack; for OP_CONV it is the source type.
void CodeGenerator::EmitOp2(uint8_t opcode, int lowType, int highType) {
  m_code->Word(VM_MakeWord(opcode, static_cast<uint8_t>((lowType & 0xF) | ((highType & 0xF) << 4)), 0));
}

void CodeGenerator::EmitWithOperand(uint8_t opcode, int type, uint64_t value, int32_t immediate) {
  m_code->Word(VM_MakeWord(opcode, type & 0xF, immediate));
  // The operand follows the instruction word, and its type decides the length. Eight-byte operands
  // are written low word first.
  if (VM_OperandSize(type) == 8) {
    m_code->TwoWords(static_cast<uint32_t>(value), static_cast<uint32_t>(value >> 32));
  } else {
    m_code->Word(static_cast<uint32_t>(value));
  }
}

// Branch distances are counted in words from the branch instruction itself and kept as signed
// 24-bit numbers. A label not yet placed gets a zero distance for now, and the position is noted
// for PlaceLabel.
void CodeGenerator::EmitBranch(uint8_t opcode, CodeLabel* label, uint8_t types) {
  int32_t offset = m_code->Position();
  uint32_t word = (static_cast<uint32_t>(opcode) << 24);
  // These bits normally belong to the distance, so the marker is written only for an OP_POPENV
  // that leaves a with early; such a branch is emitted without a label.
  if (opcode == OP_POPENV && types == kPopEnvBreakTypes) word |= static_cast<uint32_t>(types) << 16;
  if (label != nullptr && label->placed) {
    // A backward jump wraps into 24 bits: from 20 to a label at 8 is -3 words, stored as 0xFFFFFD.
    word |= static_cast<uint32_t>((label->offset - offset) / 4) & 0xFFFFFFu;
  } else if (label != nullptr) {
    label->fixups.push_back(offset);
  }
  m_code->Word(word);
}

// Fixes the label at the current position and completes the branches that were waiting for it.
// Branches emitted later see placed and compute their distance directly.
void CodeGenerator::PlaceLabel(CodeLabel* label) {
  label->offset = m_code->Position();
  label->placed = true;
  for (int32_t fixup : label->fixups) {
    uint32_t word = m_code->WordAt(fixup);
    // Keeps the opcode byte and fills in only the distance: a branch at 12 to a label at 40 gets
    // 7.
    word = (word & 0xFF000000u) | (static_cast<uint32_t>((label->offset - fixup) / 4) & 0xFFFFFFu);
    m_code->PatchWord(fixup, word);
  }
  label->fixups.clear();
}

// Acts on the top of the stack only, so an operand must be converted before the next one is
// pushed. Emits nothing if the type already fits.
void CodeGenerator::ConvertTo(int wanted) {
  int type = PopType();
  if (type != wanted) EmitOp2(OP_CONV, type, wanted);
  PushType(wanted);
}

// Chooses the smallest encoding that holds the value exactly: 100 fits the instruction word, 40000
// takes a VT_INT operand, 3000000000 a VT_LONG and 0.5 a VT_DOUBLE.
void CodeGenerator::Constant(const CodeTreeNode* node) {
  if (node->value.IsString()) {
    int32_t index = m_code->AddString(node->value.text);
    EmitWithOperand(OP_PUSH, VT_STRING, static_cast<uint32_t>(index));
    PushType(VT_STRING);
    return;
  }
  double real = node->value.real;
  // The finite test keeps infinities and NaN away from the integer casts below, whose results
  // would be undefined.
  bool integral = std::isfinite(real) && std::floor(real) == real;
  if (integral && real >= -32768 && real <= 32767) {
    // VT_ERROR in the type bits marks a push whose value sits in the immediate. The machine gets
    // an integer, hence VT_INT in the model.
    m_code->Word(VM_MakeWord(OP_PUSH, VT_ERROR, static_cast<int32_t>(real)));
    PushType(VT_INT);
  } else if (integral && real >= -2147483648.0 && real <= 2147483647.0) {
    EmitWithOperand(OP_PUSH, VT_INT, static_cast<uint32_t>(static_cast<int32_t>(real)));
    PushType(VT_INT);
  } else if (integral && real >= -9223372036854775808.0 && real < 9223372036854775808.0) {
    // The upper bound above is exclusive because 2^63 is representable as a double but does not
    // fit into an int64_t.
    EmitWithOperand(OP_PUSH, VT_LONG, static_cast<uint64_t>(static_cast<int64_t>(real)));
    PushType(VT_LONG);
  } else {
    // Copies the bit pattern rather than converting the number, so the double arrives unchanged.
    uint64_t bits;
    memcpy(&bits, &real, 8);
    EmitWithOperand(OP_PUSH, VT_DOUBLE, bits);
    PushType(VT_DOUBLE);
  }
}

// Emits what a variable access needs on the stack and fills in the operand word and immediate.
void CodeGenerator::TargetAndIndex(const CodeTreeNode* node, uint32_t* operand, int32_t* immediate) {
  uint32_t id = node->op & kVarIdMask;
  *immediate = 0;
  if (node->kind == TREE_VARIABLE_CONST) {
    int64_t target = node->target;
    // Targets from kTargetInstanceBase up are stored relative to it so that more of them fit the
    // 16-bit immediate: base + 5 becomes 5, with kVarInstanceOffset set to mark it.
    int64_t inImmediate = target >= kTargetInstanceBase ? target - kTargetInstanceBase : target;
    if (inImmediate >= -32768 && inImmediate <= 32767) {
      *immediate = static_cast<int32_t>(inImmediate);
      *operand = id | kVarNoIndex | kVarTargetInImmediate | (target >= kTargetInstanceBase ? kVarInstanceOffset : 0);
      return;
    }
    // Too large for the immediate: the target goes on the stack instead.
    EmitWithOperand(OP_PUSH, VT_INT, static_cast<uint32_t>(node->target));
    PopType();  // consumed by the access
    *operand = id | kVarNoIndex;
    return;
  }
  // Here the target is computed at run time. Child 0 gives the target, child 1 the index and child
  // 2 an optional second index.
  Expression(&node->children[0]);
  ConvertTo(VT_INT);
  PopType();
  if (node->count == 1) {
    *operand = id | kVarNoIndex;
    return;
  }
  Expression(&node->children[1]);
  ConvertTo(VT_INT);
  // Two indices are folded into one as first * 32000 + second, so a[2,5] reads element 64005.
  if (node->count == 3) {
    EmitWithOperand(OP_PUSH, VT_INT, 32000);
    PushType(VT_INT);
    EmitOp2(OP_MUL, VT_INT, VT_INT);
    PopType();
    Expression(&node->children[2]);
    ConvertTo(VT_INT);
    EmitOp2(OP_ADD, VT_INT, VT_INT);
    PopType();
  }
  PopType();
  *operand = id;
}

// Target and index go onto the stack first, and the push instruction then replaces them with the
// variable's value.
void CodeGenerator::VariableRead(const CodeTreeNode* node) {
  uint32_t operand = 0;
  int32_t immediate = 0;
  TargetAndIndex(node, &operand, &immediate);
  EmitWithOperand(OP_PUSH, VT_VARIABLE, operand, immediate);
  PushType(VT_VARIABLE);
}

void CodeGenerator::Call(const CodeTreeNode* node) {
  // Arguments are evaluated from last to first, which leaves the first one on top of the stack.
  // Each becomes a VT_VARIABLE, so the callee meets one uniform type.
  for (int32_t i = node->count - 1; i >= 0; --i) {
    Expression(&node->children[i]);
    ConvertTo(VT_VARIABLE);
  }
  // The call consumes its arguments and leaves one result, even when the script ignores it;
  // Statement then discards it.
  for (int32_t i = 0; i < node->count; ++i) PopType();
  EmitWithOperand(OP_CALL, VT_INT, node->op, node->count);
  PushType(VT_VARIABLE);
}

// Logical and bitwise not share OP_NOT, so the type bits tell them apart. That is why the operand
// is converted before the instruction is emitted.
void CodeGenerator::Unary(const CodeTreeNode* node) {
  Expression(&node->children[0]);
  int type = TopType();
  switch (node->op) {
    case TOKEN_NOT:
      if (IsNumberType(type)) ConvertTo(VT_BOOL);
      EmitOp(OP_NOT, TopType());
      break;
    case TOKEN_MINUS:
      EmitOp(OP_NEG, type);
      break;
    case TOKEN_BIT_NOT:
      if (type == VT_DOUBLE || type == VT_FLOAT || type == VT_VARIABLE) ConvertTo(VT_INT);
      EmitOp(OP_NOT, TopType());
      break;
    default:
      break;
  }
}

// Both operands are evaluated in full, also for && and ||: no branch skips the right side.
void CodeGenerator::Binary(const CodeTreeNode* node) {
  uint32_t op = node->op;
  // Converts the operand just emitted to what the operator needs. It runs after each side, because
  // the left value is out of reach once the right one lies above it.
  auto adjust = [&]() {
    int type = TopType();
    switch (op) {
      case TOKEN_AND:
      case TOKEN_OR:
      case TOKEN_XOR:
        if (type != VT_BOOL) ConvertTo(VT_BOOL);
        break;
      case TOKEN_PLUS:
      case TOKEN_MINUS:
      case TOKEN_TIMES:
      case TOKEN_DIVIDE:
      case TOKEN_DIV:
      case TOKEN_MOD:
        // Arithmetic does not work on booleans directly: in (a < b) + 1 the comparison becomes
        // VT_INT first, and so does the sum.
        if (type == VT_BOOL) ConvertTo(VT_INT);
        break;
      case TOKEN_BIT_OR:
      case TOKEN_BIT_AND:
      case TOKEN_BIT_XOR:
      case TOKEN_SHIFT_LEFT:
      case TOKEN_SHIFT_RIGHT:
        if (type != VT_INT) ConvertTo(VT_INT);
        break;
      default:
        break;
    }
  };
  Expression(&node->children[0]);
  adjust();
  Expression(&node->children[1]);
  adjust();
  // The right operand was pushed last, so it comes off first. Swapping these two lines would
  // exchange the type bits.
  int right = PopType();
  int left = PopType();
  uint8_t opcode = BinaryOpcode(op);
  EmitOp2(opcode, right, left);
  PushType(IsComparison(opcode) ? VT_BOOL : ResultType(opcode, left, right));
}

// Callers count on one new value on the stack whatever the node kind, which is why even the
// default case pushes a 0.
void CodeGenerator::Expression(const CodeTreeNode* node) {
  switch (node->kind) {
    case TREE_CONSTANT:
      Constant(node);
      break;
    case TREE_CALL:
      Call(node);
      break;
    case TREE_VARIABLE:
    case TREE_VARIABLE_CONST:
      VariableRead(node);
      break;
    case TREE_UNARY:
      Unary(node);
      break;
    case TREE_BINARY:
      Binary(node);
      break;
    default:
      // A checked tree has no other expression kinds; keep the stacks balanced regardless.
      m_code->Word(VM_MakeWord(OP_PUSH, VT_ERROR, 0));
      PushType(VT_INT);
      break;
  }
}

// Expects the value on the machine's stack already, with its type popped from the model by the
// caller and passed in. Target and index are then pushed above it.
void CodeGenerator::Store(const CodeTreeNode* variable, int valueType) {
  uint32_t operand = 0;
  int32_t immediate = 0;
  TargetAndIndex(variable, &operand, &immediate);
  // The low type bits name the destination, a variable, and the high ones the type of the waiting
  // value.
  m_code->Word(VM_MakeWord(OP_POP, static_cast<uint8_t>(VT_VARIABLE | (valueType << 4)), immediate));
  m_code->Word(operand);
}

void CodeGenerator::Assignment(const CodeTreeNode* node) {
  const CodeTreeNode* variable = &node->children[0];
  const CodeTreeNode* value = &node->children[1];
  uint8_t opcode = 0;
  switch (node->op) {
    case TOKEN_ASSIGN_PLUS: opcode = OP_ADD; break;
    case TOKEN_ASSIGN_MINUS: opcode = OP_SUB; break;
    case TOKEN_ASSIGN_TIMES: opcode = OP_MUL; break;
    case TOKEN_ASSIGN_DIVIDE: opcode = OP_DIV; break;
    case TOKEN_ASSIGN_OR: opcode = OP_OR; break;
    case TOKEN_ASSIGN_AND: opcode = OP_AND; break;
    case TOKEN_ASSIGN_XOR: opcode = OP_XOR; break;
    default: break;
  }
  // No compound operator matched, so this is a plain assignment: evaluate, then store with
  // whatever type the value has.
  if (opcode == 0) {
    Expression(value);
    Store(variable, PopType());
    return;
  }
  VariableRead(variable);
  Expression(value);
  // Only the right side needs adjusting here, since the left was just read as a VT_VARIABLE.
  // Bitwise operators want an integer, and for the others a boolean becomes one.
  int type = TopType();
  if (opcode == OP_OR || opcode == OP_AND || opcode == OP_XOR) {
    if (type != VT_INT && type != VT_LONG) ConvertTo(VT_INT);
  } else if (type == VT_BOOL) {
    ConvertTo(VT_INT);
  }
  int right = PopType();
  PopType();
  EmitOp2(opcode, right, VT_VARIABLE);
  // With a variable on the left the result is a variable too, as in ResultType.
  Store(variable, VT_VARIABLE);
}

// A false condition jumps to the else label. With an else part, the first branch ends in a jump
// over it; without one, the label simply lies after the statement.
void CodeGenerator::If(const CodeTreeNode* node) {
  CodeLabel elseLabel, endLabel;
  elseLabel.name = "Else";
  endLabel.name = "End";
  Expression(&node->children[0]);
  ConvertTo(VT_BOOL);
  PopType();
  EmitBranch(OP_BF, &elseLabel);
  Statement(&node->children[1]);
  if (node->count > 2) {
    EmitBranch(OP_B, &endLabel);
    PlaceLabel(&elseLabel);
    Statement(&node->children[2]);
    PlaceLabel(&endLabel);
  } else {
    PlaceLabel(&elseLabel);
  }
}

// Installs a loop's break and continue targets for the lifetime of the object.
struct LoopScope {
  LoopScope(CodeLabel*& breakSlot, CodeLabel*& continueSlot, std::vector<int>& switchTypes, CodeLabel* end,
            CodeLabel* next)
      : m_break(breakSlot), m_continue(continueSlot), m_switchTypes(switchTypes) {
    // Chains the enclosing break label through the new one, so the destructor can restore it
    // without a saved copy.
    end->previous = breakSlot;
    m_savedContinue = continueSlot;
    breakSlot = end;
    continueSlot = next;
    // Hands the loop an empty list of switches and keeps the outer one aside. A continue in this
    // loop then drops only values of switches opened inside it.
    m_savedSwitchTypes.swap(switchTypes);
  }
  ~LoopScope() {
    // Depends on the slot holding this loop's own label again, so nested scopes have to end in
    // reverse order, as block scoping ensures.
    m_break = m_break->previous;
    m_continue = m_savedContinue;
    m_switchTypes.swap(m_savedSwitchTypes);
  }
  CodeLabel*& m_break;
  CodeLabel*& m_continue;
  CodeLabel* m_savedContinue;
  std::vector<int>& m_switchTypes;
  std::vector<int> m_savedSwitchTypes;
};

void CodeGenerator::While(const CodeTreeNode* node) {
  CodeLabel repeat, end;
  repeat.name = "Repeat";
  end.name = "End";
  // Placed before the condition, since both the end of the body and a continue must test it again.
  PlaceLabel(&repeat);
  Expression(&node->children[0]);
  ConvertTo(VT_BOOL);
  PopType();
  EmitBranch(OP_BF, &end);
  {
    LoopScope scope(m_breakLabel, m_continueLabel, m_switchTypes, &end, &repeat);
    Statement(&node->children[1]);
  }
  EmitBranch(OP_B, &repeat);
  PlaceLabel(&end);
}

void CodeGenerator::DoUntil(const CodeTreeNode* node) {
  // Two labels are needed: the jump back goes to the start of the body, whereas a continue goes to
  // next, where the condition is tested.
  CodeLabel repeat, next, end;
  repeat.name = "Repeat";
  next.name = "Repeat";
  end.name = "End";
  PlaceLabel(&repeat);
  {
    LoopScope scope(m_breakLabel, m_continueLabel, m_switchTypes, &end, &next);
    Statement(&node->children[0]);
  }
  PlaceLabel(&next);
  Expression(&node->children[1]);
  ConvertTo(VT_BOOL);
  PopType();
  // Until repeats while its condition is false, hence the branch on false.
  EmitBranch(OP_BF, &repeat);
  PlaceLabel(&end);
}

// The children are initialiser, condition, step and body. The body is emitted before the step, and
// continue targets the step, as skipping it could leave the loop running forever.
void CodeGenerator::For(const CodeTreeNode* node) {
  CodeLabel start, repeat, end;
  start.name = "Start";
  repeat.name = "Repeat";
  end.name = "End";
  Statement(&node->children[0]);
  PlaceLabel(&start);
  Expression(&node->children[1]);
  ConvertTo(VT_BOOL);
  PopType();
  EmitBranch(OP_BF, &end);
  {
    LoopScope scope(m_breakLabel, m_continueLabel, m_switchTypes, &end, &repeat);
    Statement(&node->children[3]);
  }
  PlaceLabel(&repeat);
  Statement(&node->children[2]);
  EmitBranch(OP_B, &start);
  PlaceLabel(&end);
}

// The remaining count stays on the machine's stack for the whole loop instead of in a variable,
// and the model keeps one VT_INT for it.
void CodeGenerator::Repeat(const CodeTreeNode* node) {
  CodeLabel repeat, next, end;
  repeat.name = "Repeat";
  next.name = "Repeat";
  end.name = "End";
  Expression(&node->children[0]);
  ConvertTo(VT_INT);
  // Tests a copy of the count, so zero or a negative number skips the body with the count still on
  // the stack.
  m_code->Word(VM_MakeWord(OP_DUP, VT_INT, 0));
  EmitWithOperand(OP_PUSH, VT_INT, 0);
  EmitOp2(OP_SLE, VT_INT, VT_INT);
  EmitBranch(OP_BT, &end);
  PlaceLabel(&repeat);
  {
    LoopScope scope(m_breakLabel, m_continueLabel, m_switchTypes, &end, &next);
    Statement(&node->children[1]);
  }
  PlaceLabel(&next);
  // Counts down after each pass: repeat (2) runs the body, gets 1 and jumps back, runs it again,
  // gets 0 and falls through.
  EmitWithOperand(OP_PUSH, VT_INT, 1);
  EmitOp2(OP_SUB, VT_INT, VT_INT);
  m_code->Word(VM_MakeWord(OP_DUP, VT_INT, 0));
  EmitOp2(OP_CONV, VT_INT, VT_BOOL);
  EmitBranch(OP_BT, &repeat);
  PlaceLabel(&end);
  // The skipped loop, the finished loop and a break all arrive here with the count on the stack,
  // so one pop serves them all.
  EmitOp(OP_POPZ, VT_INT);
  PopType();
}

void CodeGenerator::With(const CodeTreeNode* node) {
  CodeLabel start, popEnv, end, cleanUp;
  start.name = "Start";
  popEnv.name = "PopEnv";
  end.name = "End";
  cleanUp.name = "CleanUpEnd";
  Expression(&node->children[0]);
  ConvertTo(VT_INT);
  PopType();
  // OP_PUSHENV carries the distance to the matching OP_POPENV, which in turn points back to the
  // start of the body. A continue also lands on that OP_POPENV.
  EmitBranch(OP_PUSHENV, &popEnv);
  PlaceLabel(&start);
  {
    LoopScope scope(m_breakLabel, m_continueLabel, m_switchTypes, &end, &popEnv);
    // The marker is recorded only when a switch is open, because only then does a switched value
    // lie beneath this with.
    const bool insideSwitch = !m_openSwitchTypes.empty();
    if (insideSwitch) m_openSwitchTypes.push_back(kOpenWith);
    Statement(&node->children[1]);
    if (insideSwitch) m_openSwitchTypes.pop_back();
  }
  PlaceLabel(&popEnv);
  EmitBranch(OP_POPENV, &start);
  // A break needs an exit of its own, with an OP_POPENV that ends the with instead of looping.
  // Normal completion jumps over it, and without a break none of this is emitted.
  if (end.uses > 0 || !end.fixups.empty()) {
    EmitBranch(OP_B, &cleanUp);
    PlaceLabel(&end);
    EmitBranch(OP_POPENV, nullptr, kPopEnvBreakTypes);
    PlaceLabel(&cleanUp);
  } else {
    PlaceLabel(&end);
  }
}

// Emits all the tests first and the bodies after them. The switched value stays on the stack until
// the common end and is popped there once.
void CodeGenerator::Switch(const CodeTreeNode* node) {
  CodeLabel end;
  end.name = "End";
  Expression(&node->children[0]);
  int type = PopType();
  // Only the break target changes: a continue inside a switch still belongs to the loop around it.
  end.previous = m_breakLabel;
  m_breakLabel = &end;
  m_switchTypes.push_back(type);
  m_openSwitchTypes.push_back(type);

  // Sized up front and indexed like the children, so the label addresses stay valid; entry 0 is
  // unused because child 0 is the switched expression.
  std::vector<CodeLabel> clauses(static_cast<size_t>(node->count));
  for (int32_t i = 1; i < node->count; ++i) {
    const CodeTreeNode* child = &node->children[i];
    if (child->kind == TOKEN_CASE || child->kind == TREE_CASE_CONST) {
      clauses[i].name = "Switch Clause";
      // The comparison consumes its operands, so each case tests a duplicate and leaves the
      // original for the next one.
      m_code->Word(VM_MakeWord(OP_DUP, static_cast<uint8_t>(type), 0));
      PushType(type);
      Expression(&child->children[0]);
      int caseType = PopType();
      PopType();
      EmitOp2(OP_SEQ, caseType, type);
      EmitBranch(OP_BT, &clauses[i]);
    } else if (child->kind == TOKEN_DEFAULT) {
      clauses[i].name = "Switch Default";
      EmitBranch(OP_B, &clauses[i]);
    }
  }
  // Reached when no case matched and there is no default.
  EmitBranch(OP_B, &end);
  PushType(type);  // the switched value stays on the stack during the clause bodies

  std::vector<CodeLabel*> pending;
  for (int32_t i = 1; i < node->count; ++i) {
    const CodeTreeNode* child = &node->children[i];
    if (child->kind == TOKEN_CASE || child->kind == TREE_CASE_CONST || child->kind == TOKEN_DEFAULT) {
      // Labels wait until a statement follows, so in "case 1: case 2: x = 1" both lead to the same
      // code.
      pending.push_back(&clauses[i]);
      continue;
    }
    for (CodeLabel* label : pending) PlaceLabel(label);
    pending.clear();
    Statement(child);
  }
  PlaceLabel(&end);
  // Labels with no statement after them land at the end too, where the switched value is still
  // popped.
  for (CodeLabel* label : pending) PlaceLabel(label);
  EmitOp(OP_POPZ, type);
  PopType();
  m_switchTypes.pop_back();
  m_openSwitchTypes.pop_back();
  m_breakLabel = end.previous;
}

// Leaving the code from inside switches drops their switched values, which would otherwise be
// left behind (and a text in one never released). A with entered inside a switch lies over its
// value, so it is left first, as a break out of it would.
void CodeGenerator::DropSwitchedValues() {
  // Goes from the innermost entry outwards, matching the stack order. With switch a, a with and
  // switch b nested, it pops b, leaves the with and then pops a. The lists stay as they are,
  // because the code after the exit or return is still generated inside these switches.
  for (auto it = m_openSwitchTypes.rbegin(); it != m_openSwitchTypes.rend(); ++it) {
    if (*it == kOpenWith) {
      EmitBranch(OP_POPENV, nullptr, kPopEnvBreakTypes);
    } else {
      EmitOp(OP_POPZ, *it);
    }
  }
}

// Detects only withs entered inside an open switch, as With records no others.
bool CodeGenerator::LeavingCrossesWith() const {
  return std::find(m_openSwitchTypes.begin(), m_openSwitchTypes.end(), kOpenWith) != m_openSwitchTypes.end();
}

void CodeGenerator::Return(const CodeTreeNode* node) {
  if (!LeavingCrossesWith()) {
    // Without such a with, the switched values can go first, so the result is computed on a stack
    // already free of them.
    DropSwitchedValues();
    Expression(&node->children[0]);
    ConvertTo(VT_VARIABLE);
    EmitOp(OP_RET, VT_VARIABLE);
    PopType();
    return;
  }
  // The value is made where the return stands (the with's instance is self), waits in a local of
  // its own while the withs are left and the switched values dropped, and is returned from there.
  Expression(&node->children[0]);
  ConvertTo(VT_VARIABLE);
  PopType();
  // Builds the operand that TargetAndIndex would give for an unindexed variable with a constant
  // target. The store and the load below must use the same one.
  const uint32_t local = static_cast<uint32_t>(Code_Variable_Resolve(kReturnLocalName)) | kVarNoIndex |
                         kVarTargetInImmediate;
  m_code->Word(VM_MakeWord(OP_POP, VT_VARIABLE | (VT_VARIABLE << 4), kTargetLocal));
  m_code->Word(local);
  DropSwitchedValues();
  m_code->Word(VM_MakeWord(OP_PUSH, VT_VARIABLE, kTargetLocal));
  m_code->Word(local);
  EmitOp(OP_RET, VT_VARIABLE);
}

void CodeGenerator::Continue() {
  // Outside a loop a continue generates nothing.
  if (m_continueLabel == nullptr) return;
  // Switched values between here and the loop come off the stack first.
  for (auto it = m_switchTypes.rbegin(); it != m_switchTypes.rend(); ++it) EmitOp(OP_POPZ, *it);
  EmitBranch(OP_B, m_continueLabel);
}

// Statements are meant to leave the stack as they found it, so a call's unused result is popped at
// once.
void CodeGenerator::Statement(const CodeTreeNode* node) {
  switch (node->kind) {
    case TREE_CALL:
      Call(node);
      EmitOp(OP_POPZ, VT_VARIABLE);
      PopType();
      break;
    case TREE_ASSIGN:
      Assignment(node);
      break;
    case TOKEN_IF:
      If(node);
      break;
    case TOKEN_WHILE:
      While(node);
      break;
    case TOKEN_DO:
      DoUntil(node);
      break;
    case TOKEN_FOR:
      For(node);
      break;
    case TOKEN_REPEAT:
      Repeat(node);
      break;
    case TOKEN_WITH:
      With(node);
      break;
    case TOKEN_SWITCH:
      Switch(node);
      break;
    case TOKEN_BREAK:
      if (m_breakLabel != nullptr) {
        // Tells With that its early exit is really needed.
        ++m_breakLabel->uses;
        EmitBranch(OP_B, m_breakLabel);
      }
      break;
    case TOKEN_CONTINUE:
      Continue();
      break;
    case TOKEN_EXIT:
      DropSwitchedValues();
      EmitOp(OP_EXIT, VT_INT);
      break;
    case TOKEN_RETURN:
      Return(node);
      break;
    case TOKEN_GLOBALVAR:
      // Generates no code: the names become global as soon as the generator reaches the
      // declaration, whether or not the script ever runs that line.
      for (int32_t i = 0; i < node->count; ++i) Variable_DefineGlobal(static_cast<int32_t>(node->children[i].op));
      break;
    case TREE_BLOCK:
      for (int32_t i = 0; i < node->count; ++i) Statement(&node->children[i]);
      break;
    default:
      break;
  }
}

// A root of any other kind adds no code.
void CodeGenerator::GenProgram(const CodeTreeNode* root) {
  if (root->kind != TREE_BLOCK) return;
  Statement(root);
}

// Leaves the value on the stack as a VT_VARIABLE and emits no return instruction after it.
void CodeGenerator::GenExpressionValue(const CodeTreeNode* node) {
  Expression(node);
  ConvertTo(VT_VARIABLE);
}

// Both results are set to null first, so a missing code object or tree gives null for each. A kind
// that is neither program nor expression generates nothing.
void Code_Gen_Generate(CCode* code, VMBuffer** bytecode, VMBuffer** debugEntries) {
  *bytecode = nullptr;
  *debugEntries = nullptr;
  if (code == nullptr || code->m_tree == nullptr) return;
  CodeGenerator generator;
  generator.Init(16, 16);
  if (code->m_kind == CODE_PROGRAM) {
    generator.GenProgram(code->m_tree);
  } else if (code->m_kind == CODE_EXPRESSION) {
    generator.GenExpressionValue(code->m_tree);
  }
  generator.TakeBuffers(bytecode, debugEntries);
}
