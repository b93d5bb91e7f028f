// The pre-decoded form of a code object's bytecode, made when the code first runs: one record per
// instruction with its operands decoded once and the address of the code that performs it, and
// super-instructions for the frequent runs of two to four instructions. The bytecode stays the
// stored form: every record keeps the byte offset of its instruction, so the run can go back to
// the general path at any instruction.
#pragma once
#include <cstdint>
#include <deque>
#include <vector>

#include "core/Function_Table.h"
#include "core/vm/Code_Bytecode.h"

// What a record does. The run loop holds one handler per kind.
enum VMFastKind : uint16_t {
  FK_GENERIC,        // through the general path (VM_Step)
  FK_END,            // the end of the code
  FK_HANDOVER,       // a branch into the middle of an instruction: the general loop goes on
  FK_PUSH_RAW,       // push of a number: the 8 bytes of its item
  FK_PUSH_LOCAL,     // push.v of a whole local
  FK_PUSH_BUILTIN,   // push.v of a whole built-in variable of self
  FK_PUSH_INST,      // push.v of a whole user variable of the instance the word names
  FK_PUSH_INST_STACK,  // push.v of a whole user variable of the instance on the stack
  FK_PUSH_LOCAL_ELEM,  // push.v of an element of a local array
  FK_POP_LOCAL,      // pop.v of a whole value, real or int into a whole local
  FK_POP_ANY,        // pop.v: the other variables the run loop stores at once
  FK_OP_II,          // add, sub, mul and comparisons of two 32-bit integers
  FK_OP_REAL,        // mul ... sgt on reals, 32-bit integers and real values
  FK_CONV,           // conv between real values, reals, integers and bools
  FK_B,
  FK_BT,
  FK_BF,
  FK_CALL,           // call of a script or a built-in function
  FK_RET,
  FK_PUSHENV,
  FK_POPENV,
  FK_POPZ,           // popz of a whole value (a call's unused result)
  // Super-instructions. "SRC" is a whole variable read: a local, a built-in of self or a user
  // variable of the instance the word names (VMFastInsn::source).
  FK_SRC_OPC_BRANCH,  // push.v SRC; push C; compare.i.v; bt/bf
  FK_SRC_OPC_STORE,   // push.v SRC; push C; op.i.v; pop.v.v into a local or an instance variable
  FK_SRC_OPC,         // push.v SRC; push C; op.i.v
  FK_OPC,             // push C; op.i.v (the left operand already on the stack)
  FK_SRC_OPV,         // push.v SRC; op.v.v (the left operand already on the stack)
  FK_OP_STORE_LOCAL,  // op; pop.v into a whole local
  FK_OP_BRANCH,       // compare; bt/bf
  FK_LOCAL_CONV_I,    // push.v local; conv.v.i
  FK_CONST_CONV_V,    // push C; conv.i.v
  FK_SRC_OPC_STORE_B,  // FK_SRC_OPC_STORE; b (the step at the end of a loop)
  FK_SRC_SRC,         // push.v SRC; push.v SRC2 (the second source in source2, storeId, storeTarget)
  FK_INDEX2,          // push.v local; conv.v.i; push C; mul.i.i; push.v local2; conv.v.i; add.i.i (a 2-D index)
  FK_ELEM_PUSH,       // push.e local; an index from locals (1-D or FK_INDEX2); push.v of a local array's element
  FK_ELEM_STORE,      // push.e local; an index from locals; pop.v into a local array's element
  FK_LOCAL_INST_READ,   // push.v local; conv.v.i; push.v of the variable storeId of that instance
  FK_LOCAL_INST_STORE,  // push.v local; conv.v.i; pop.v into the variable storeId of that instance
  FK_LOCAL_PUSHENV,     // push.v local; conv.v.i; pushenv
  // push.v V; push.s C; add.s.v; pop.v.v into V, a whole local or user variable (raw: C's index).
  FK_APPEND_TEXT,
  // FK_LOCAL_INST_READ of variable storeId; FK_LOCAL_INST_READ of variable storeTarget through the
  // local arrayId (operand in raw); op.v.v; FK_LOCAL_INST_STORE into the first variable read:
  // `t.a op= u.b`.
  FK_LOCAL_INST_UPDATE,
  // push.v built-in A of self; push.v built-in B of self (storeId); op.v.v; pop.v.v into A: `a op= b`
  // through the getters and A's setter.
  FK_BUILTIN_UPDATE,
  FK_CALL_POP_LOCAL,    // call; pop.v.v into a whole local (storeId): a script's result goes straight there
  FK_OP_RET,            // op.v.v (not a comparison); ret.v
  // FK_SRC_SRC; call of a built-in function (the call's record at +2): its arguments' last reads.
  FK_SRC_SRC_CALL,
  // FK_SRC_OPC_STORE and FK_SRC_OPC_STORE_B reading and storing the same local (`i += 1`).
  FK_LOCAL_STEP,
  FK_LOCAL_STEP_B,
  // FK_LOCAL_STEP_B adding or subtracting (constant: what is added) whose jump lands on a
  // FK_SRC_OPC_BRANCH testing the same local: op is that test's comparison, whose branch is a bf
  // (FK_LOCAL_STEP_TEST_BT for a bt).
  FK_LOCAL_STEP_TEST,
  // push.v V ... add.?.v; pop.v.v into V: a text appended to the variable V (a whole local or user
  // variable) with an expression between that cannot change V. The read (FK_APPEND_OPEN) leaves a
  // mark naming V's value in place of a copy, and the add (FK_APPEND_CLOSE, the store's record at
  // +1) appends to V's own text; either takes its plain path when V or the added item holds no text.
  FK_APPEND_OPEN,
  FK_APPEND_CLOSE,
  // FK_ELEM_PUSH; op.v.v; pop.v.v into a whole local (FK_OP_STORE_LOCAL, the record at next): the
  // element is the right operand, the left one already on the stack (`s += a[i, j]`).
  FK_ELEM_OP_STORE,
  // FK_SRC_OPV (not a comparison); FK_ELEM_STORE (the record at next): the result goes straight
  // into the element (`a[i, j] = i + j`).
  FK_SRC_OPV_ELEM_STORE,
  // push.v local L; the reads of a built-in's arguments (whole locals, constants, a local plus,
  // minus or times a constant); its call; add, sub or mul.v.v; pop.v.v into L: `s += f(i)` where
  // the built-in has a short form for plain reals (shortCall). The arguments are read in place,
  // and when L or an argument holds anything but a plain real, or the form declines, the record
  // runs as its kind before (otherKind).
  FK_SHORT_CALL_UPDATE,
  // push.v of a whole local (a plain read or an append's, otherKind) followed by a record that
  // takes its value from the top of the stack, which then reads the local itself:
  FK_LOCAL_ELEM_OP_STORE,   // FK_ELEM_OP_STORE after it (`s += a[i, j]`)
  FK_LOCAL_OPV_ELEM_STORE,  // FK_SRC_OPV_ELEM_STORE after it (`a[i, j] = i + j`)
  FK_LOCAL_ELEM_STORE,      // FK_ELEM_STORE of a whole value after it (`a[i] = i`)
  FK_LOCAL_STEP_TEST_BT,    // FK_LOCAL_STEP_TEST whose test branches on a bt
  // push.v of three script arguments A, B, C (argument, argument2, argument3); op.v.v; op2.v.v
  // (neither a comparison); ret.v: `return a op2 (b op c)` computed without the stack.
  FK_ARGUMENTS_OP_OP_RET,
  // The reads of a built-in's arguments, its call and popz, as FK_SHORT_CALL_UPDATE reads them: a
  // call whose result is dropped (`ds_map_add(m, i, i * 2);`).
  FK_SHORT_CALL_STATEMENT,
  FK_ARGUMENT_RET,  // push.v of a script argument; ret.v (`return argument0`)
  // push.v of an array element (its index, and its target unless the word names it, on the
  // stack) ... add.?.v; the same records computing the element's address again; pop.v.v into the
  // element: a text appended to an element. The read (this record) leaves a mark naming the element
  // and its array in place of a copy, where the array is its variable's alone and the element holds
  // a text; the add (FK_APPEND_CLOSE, whose next is past the store) appends to the element's text.
  FK_ELEM_APPEND_OPEN,
  // push.v local L; push.v local M; op.v.v (not a comparison); pop.v.v into L: `L op= M` computed
  // in place on two plain reals, else the record's kind before (otherKind).
  FK_LOCALS_UPDATE,
  // FK_LOCALS_UPDATE adding, followed by a FK_LOCAL_STEP_TEST (whose comparison is op): the last
  // statement of a loop's body and the loop's step in one record (`for (...) s += i`).
  FK_LOCALS_ADD_STEP,
  FK_COUNT
};

// How a short call finds one argument: a constant, or a whole local (id) alone or with a constant
// added, subtracted or multiplied (`i * 2`). The local's value is taken times scale plus offset,
// which gives the same double as each of these without a branch: x * 1 and x + -0 are x (-0 and
// NaN included), and x - c is x + -c.
enum VMShortArgumentForm : uint8_t { SA_LOCAL, SA_CONSTANT };
struct VMShortArgument {
  uint8_t form = SA_CONSTANT;
  int32_t id = 0;
  double constant = 0;
  double scale = 1;
  double offset = -0.0;
};
constexpr int kVMShortArgumentsMax = kBuiltinRealFormArgumentsMax;
struct VMShortCall {
  const struct VMFastInsn* call = nullptr;  // the call's record
  BuiltinRealForm realForm = nullptr;  // its short form, one load nearer
  int32_t callRecord = 0;
  int32_t count = 0;
  uint8_t op = 0;  // what the result does to the local
  bool locals = false;  // every argument is a local's value (SA_LOCAL)
  VMShortArgument arguments[kVMShortArgumentsMax];  // in argument order; the constant 0 past count
};

// FS_ARGUMENT: a built-in of self that names one of the script argument slots (the record's slot
// or slot2), found when the code was translated.
enum VMFastSource : uint8_t { FS_LOCAL, FS_BUILTIN, FS_INSTANCE, FS_ARGUMENT };

// The run loop has one handler per kind and operation (mul, div, mod, add, sub, slt ... sgt):
// handlers[kind * kVMFastOpVariants + VM_FastOpIndex(op)], the same one for kinds without one.
constexpr int kVMFastOpVariants = 11;
inline int VM_FastOpIndex(uint8_t op) {
  switch (op) {
    case OP_MUL: return 0;
    case OP_DIV: return 1;
    case OP_MOD: return 2;
    case OP_ADD: return 3;
    case OP_SUB: return 4;
    default: return op >= OP_SLT && op <= OP_SGT ? 5 + (op - OP_SLT) : 0;
  }
}
// A short call's record has one handler per argument count instead, so that it reads only the
// arguments the call has, and those for calls whose arguments are all locals need not test each
// one's form: handlers[kind * kVMFastOpVariants + variant], the first kVMShortArgumentsMax variants
// for calls whose arguments are all locals.
static_assert(2 * kVMShortArgumentsMax <= kVMFastOpVariants);
inline int VM_ShortCallVariant(const VMShortCall& call) {
  return (call.locals ? 0 : kVMShortArgumentsMax) + call.count - 1;
}

// The node an instance-variable access found, kept while nothing but pre-decoded records ran:
// valid while `generation` is the run loop's current one (moved on by every call out, general
// step and message pump, which are what can add or remove instances and variables) and the target
// and self are the same.
struct VMFastNodeCache {
  uint32_t generation = 0;
  int32_t target = 0;
  const void* self = nullptr;
  struct VariableNode* node = nullptr;
};

struct VMFastInsn {
  const void* handler = nullptr;  // the run loop's code for kind
  const void* plain = nullptr;    // its code for plainKind (a super-instruction that cannot run)
  // FK_APPEND_CLOSE: the code of the kind the add had before (otherKind), for an add that appends
  // nothing; FK_LOCALS_UPDATE: the code of the read's kind before, for values other than reals.
  const void* other = nullptr;
  const VMFastInsn* jumpTo = nullptr;  // the records of jump and next, filled with the handlers
  const VMFastInsn* nextRecord = nullptr;
  uint16_t kind = FK_GENERIC;
  uint16_t plainKind = FK_GENERIC;  // the kind of this instruction on its own
  uint16_t otherKind = FK_GENERIC;
  int32_t pc = 0;                   // byte offset of the instruction word
  uint32_t word = 0;
  int32_t next = 0;    // the record after this one, or after a super-instruction's last
  int32_t jump = 0;    // a branch's record (the end or a hand-over record outside the code)
  int32_t id = 0;      // variable id, function id
  int32_t target = 0;  // a variable's target (kTarget..., an instance id)
  int32_t storeId = 0;      // the variable a super-instruction stores into
  int32_t storeTarget = 0;
  uint32_t operand = 0;     // the variable operand
  uint8_t source = FS_LOCAL;
  uint8_t source2 = FS_LOCAL;
  // The script argument slot a built-in read names (FS_ARGUMENT, FK_PUSH_BUILTIN), of the first
  // and the second source; -1 for other built-ins.
  int8_t argument = -1;
  int8_t argument2 = -1;
  int8_t argument3 = -1;  // FK_ARGUMENTS_OP_OP_RET: the third read's slot
  uint8_t op2 = 0;        // FK_ARGUMENTS_OP_OP_RET: the operation applied last
  int8_t argumentsTop = -1;  // FK_ARGUMENTS_OP_OP_RET: the highest of its three slots
  // FK_ARGUMENTS_OP_OP_RET: the count passed at which its three slots are every one passed (3
  // when they are 0, 1 and 2 in any order), else -1.
  int8_t everySlotAt = -1;
  uint8_t op = 0;           // the operation of a super-instruction
  uint8_t branchOp = 0;     // OP_BT or OP_BF
  uint8_t leftType = 0, rightType = 0;  // an operation's operand types (left = second type)
  uint8_t valueType = 0;                // a pop's value type, a ret's returned type
  uint8_t dimensions = 0;               // FK_ELEM_*: 1 (index from local id) or 2 (as FK_INDEX2)
  int32_t arrayId = 0;                  // FK_ELEM_*: the local array
  bool asVariable = false;              // an operation's result is a whole value
  uint64_t raw = 0;  // a pushed item's 8 bytes
  double constant = 0;
  // FK_CALL: whether the id names a script, and the bytes the arguments take on the stack.
  bool scriptCall = false;
  int32_t argumentBytes = 0;
  // FK_CALL of a script: the script's code and pre-decoded form found in this fast generation.
  mutable uint32_t calleeGeneration = 0;
  mutable class CCode* callee = nullptr;
  mutable VMTranslation* calleeForm = nullptr;
  // FK_CALL of a built-in called with its own argument count: its short form for plain reals.
  BuiltinRealForm realForm = nullptr;
  const VMShortCall* shortCall = nullptr;  // FK_SHORT_CALL_UPDATE, FK_SHORT_CALL_STATEMENT
  mutable VMFastNodeCache readCache;   // the variable read (id, target)
  mutable VMFastNodeCache storeCache;  // the variable stored or read second (storeId, storeTarget)
};

struct VMTranslation {
  const uint8_t* bytes = nullptr;  // the bytecode translated (its buffer's data and size)
  int32_t size = 0;
  std::vector<VMFastInsn> insns;   // in code order; then the end record, then hand-over records
  std::vector<int32_t> recordOfWord;  // by byte offset / 4: the record of an instruction start, or -1
  std::deque<VMShortCall> shortCalls;  // what the short-call records point to (kept in place)
  int32_t endRecord = 0;
  // What the state holds while a script call runs this code (its code, name, debug entries and
  // text, in the order of VMExecState's fields): the code is the buffer translated, set with the
  // form; the rest is filled by the run loop when a call finds it.
  struct {
    VMBuffer* code = nullptr;
    const char* name = "";
    VMBuffer* debug = nullptr;
    const char* text = nullptr;
  } entered;
  // Whether the code may read or write a local variable: false only when no variable operand can
  // name the local target (from its word or the stack) and every branch lands on an instruction.
  bool mayUseLocals = true;

  // The record that runs the code at byte offset pc: the end record past the code, -1 for an
  // offset inside an instruction.
  int32_t RecordAt(int32_t pc) const {
    if (pc > size - 4) return endRecord;
    if (pc < 0 || (pc & 3) != 0) return -1;
    return recordOfWord[static_cast<size_t>(pc) >> 2];
  }
};

// The translation of a buffer, made or remade when its bytes changed; handlers (kVMFastOpVariants
// per kind) fill each record's handler. Null for a buffer without code.
VMTranslation* VM_TranslationOf(VMBuffer* code, const void* const* handlers);
// The script argument slot (0 to 15) whose value built-in variable id reads, or -1: what the run
// loop found by name in the built-in table. An id once found keeps its slot.
int VM_ArgumentSlotOf(int32_t id);
// Frees a buffer's translation (its destructor and writes call it).
void VM_DropTranslation(VMBuffer* code);
