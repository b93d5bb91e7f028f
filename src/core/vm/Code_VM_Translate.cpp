#include "core/vm/Code_VM_Translate.h"

#include <algorithm>
#include <cstring>

#include "core/Function_Table.h"
#include "core/values/Value_Script.h"
#include "core/variables/Variable_Access.h"

namespace {

uint32_t WordAt(const uint8_t* bytes, int32_t at) {
  uint32_t word;
  memcpy(&word, bytes + at, 4);
  return word;
}

bool IsRealType(int type) { return type == VT_VARIABLE || type == VT_DOUBLE || type == VT_INT; }

// The operations the run loop computes at once on reals (FastRealCompute).
bool IsFastOperation(uint8_t opcode) {
  return opcode == OP_MUL || opcode == OP_DIV || opcode == OP_MOD || opcode == OP_ADD || opcode == OP_SUB ||
         (opcode >= OP_SLT && opcode <= OP_SGT);
}
bool IsComparison(uint8_t opcode) { return opcode >= OP_SLT && opcode <= OP_SGT; }

void ClassifyPushVariable(VMFastInsn& in) {
  uint32_t v = in.operand;
  in.id = static_cast<int32_t>(v & kVarIdMask);
  bool offset = (v & kVarInstanceOffset) != 0;
  if ((v & kVarNoIndex) != 0) {
    if ((v & kVarTargetInImmediate) == 0) {
      in.kind = FK_PUSH_INST_STACK;
      return;
    }
    in.target = VM_Immediate(in.word) + (offset ? kTargetInstanceBase : 0);
    if (!offset && in.target == kTargetLocal) {
      in.kind = FK_PUSH_LOCAL;
    } else if (!offset && (in.target == kTargetSelf || in.target == kTargetImplicit) &&
               in.id < kVariableBuiltinLimit) {
      in.kind = FK_PUSH_BUILTIN;
      in.argument = static_cast<int8_t>(VM_ArgumentSlotOf(in.id));
    } else {
      in.kind = FK_PUSH_INST;
    }
    return;
  }
  if (!offset) {
    in.kind = FK_PUSH_LOCAL_ELEM;
    in.target = VM_Immediate(in.word);
  }
}

void ClassifyPush(VMFastInsn& in, const uint8_t* bytes) {
  const uint8_t* operand = bytes + in.pc + 4;
  switch (VM_FirstType(in.word)) {
    case VT_DOUBLE:
    case VT_LONG:
      memcpy(&in.raw, operand, 8);
      in.kind = FK_PUSH_RAW;
      break;
    case VT_INT: {
      int32_t value;
      memcpy(&value, operand, 4);
      in.raw = static_cast<uint64_t>(static_cast<int64_t>(value));
      in.constant = value;
      in.kind = FK_PUSH_RAW;
      break;
    }
    case VT_BOOL:
    case VT_FLOAT: {
      uint32_t bits;
      memcpy(&bits, operand, 4);
      in.raw = bits;
      in.kind = FK_PUSH_RAW;
      break;
    }
    case VT_ERROR:
      in.raw = static_cast<uint64_t>(static_cast<int64_t>(VM_Immediate(in.word)));
      in.constant = VM_Immediate(in.word);
      in.kind = FK_PUSH_RAW;
      break;
    case VT_VARIABLE:
      memcpy(&in.operand, operand, 4);
      ClassifyPushVariable(in);
      break;
    case VT_STRING: {
      // Pushed through the general path; the index is kept for FK_LOCAL_APPEND_TEXT.
      int32_t index;
      memcpy(&index, operand, 4);
      in.raw = static_cast<uint64_t>(static_cast<int64_t>(index));
      break;
    }
    default:
      break;  // texts through the general path
  }
}

void ClassifyPop(VMFastInsn& in, const uint8_t* bytes) {
  if (VM_FirstType(in.word) != VT_VARIABLE) return;
  memcpy(&in.operand, bytes + in.pc + 4, 4);
  in.valueType = VM_SecondType(in.word);
  if (!IsRealType(in.valueType)) return;
  in.id = static_cast<int32_t>(in.operand & kVarIdMask);
  in.target = VM_Immediate(in.word);
  constexpr uint32_t kDirect = kVarNoIndex | kVarTargetInImmediate;
  if ((in.operand & (kDirect | kVarInstanceOffset)) == kDirect && in.target == kTargetLocal) {
    in.kind = FK_POP_LOCAL;
  } else {
    in.kind = FK_POP_ANY;
  }
}

void ClassifyOperation(VMFastInsn& in) {
  uint8_t opcode = VM_Opcode(in.word);
  if (!IsFastOperation(opcode)) return;
  in.op = opcode;
  in.rightType = VM_FirstType(in.word);
  in.leftType = VM_SecondType(in.word);
  if (in.rightType == VT_INT && in.leftType == VT_INT) {
    if (opcode == OP_ADD || opcode == OP_SUB || opcode == OP_MUL || IsComparison(opcode)) in.kind = FK_OP_II;
    return;
  }
  if (IsRealType(in.rightType) && IsRealType(in.leftType)) {
    in.kind = FK_OP_REAL;
    in.asVariable = in.rightType == VT_VARIABLE || in.leftType == VT_VARIABLE;
  }
}

void ClassifyConversion(VMFastInsn& in) {
  int from = VM_FirstType(in.word), to = VM_SecondType(in.word);
  if ((from == VT_VARIABLE && (to == VT_INT || to == VT_BOOL || to == VT_DOUBLE)) ||
      (to == VT_VARIABLE && (from == VT_INT || from == VT_DOUBLE))) {
    in.kind = FK_CONV;
    in.leftType = static_cast<uint8_t>(from);
    in.rightType = static_cast<uint8_t>(to);
  }
}

// Sets the kind and decoded operands of one instruction whose operand (if any) is within the code.
void Classify(VMFastInsn& in, const uint8_t* bytes) {
  uint8_t opcode = VM_Opcode(in.word);
  switch (opcode) {
    case OP_PUSH: ClassifyPush(in, bytes); break;
    case OP_POP: ClassifyPop(in, bytes); break;
    case OP_CONV: ClassifyConversion(in); break;
    case OP_B: in.kind = FK_B; break;
    case OP_BT: in.kind = FK_BT; break;
    case OP_BF: in.kind = FK_BF; break;
    case OP_CALL:
      if (VM_FirstType(in.word) != VT_INT) break;
      memcpy(&in.id, bytes + in.pc + 4, 4);
      in.target = std::max(VM_Immediate(in.word), 0);  // the argument count
      in.scriptCall = in.id >= kFunctionIdScriptBase && in.id < kFunctionIdExtensionBase;
      in.argumentBytes = in.target * static_cast<int32_t>(sizeof(ScriptValue));
      in.kind = FK_CALL;
      if (const BuiltinFunctionEntry* entry = in.id < kFunctionIdScriptBase ? Code_Function_Entry(in.id) : nullptr;
          entry != nullptr && entry->argumentCount == in.target && in.target <= kBuiltinRealFormArgumentsMax)
        in.realForm = entry->realForm;
      break;
    case OP_RET:
      in.kind = FK_RET;
      in.valueType = VM_FirstType(in.word);  // the returned item's type
      break;
    case OP_PUSHENV: in.kind = FK_PUSHENV; break;
    case OP_POPENV: in.kind = FK_POPENV; break;
    case OP_POPZ:
      if (VM_FirstType(in.word) == VT_VARIABLE) in.kind = FK_POPZ;
      break;
    default:
      if (opcode >= OP_MUL && opcode <= OP_SGT) ClassifyOperation(in);
      break;
  }
}

// The patterns look at each record's kind on its own (plainKind): records are fused from the last
// one back, so a follower may already head a super-instruction of its own.
bool IsSource(const VMFastInsn& in) {
  return in.plainKind == FK_PUSH_LOCAL || in.plainKind == FK_PUSH_BUILTIN || in.plainKind == FK_PUSH_INST;
}
uint8_t SourceOf(const VMFastInsn& in) {
  if (in.plainKind == FK_PUSH_BUILTIN) return in.argument >= 0 ? FS_ARGUMENT : FS_BUILTIN;
  return in.plainKind == FK_PUSH_LOCAL ? FS_LOCAL : FS_INSTANCE;
}
// push.e or push.i: a whole-number constant.
bool IsWholeConstant(const VMFastInsn& in) {
  int type = VM_FirstType(in.word);
  return in.plainKind == FK_PUSH_RAW && (type == VT_ERROR || type == VT_INT);
}
// An operation on a real value (left) and a whole-number constant (right).
bool IsConstantOperation(const VMFastInsn& in, bool leftMayBeReal) {
  return in.plainKind == FK_OP_REAL && in.rightType == VT_INT &&
         (in.leftType == VT_VARIABLE || (leftMayBeReal && in.leftType == VT_DOUBLE));
}
bool IsConditional(const VMFastInsn& in) { return in.plainKind == FK_BT || in.plainKind == FK_BF; }
// A pop of a whole value into a whole local or a user variable of the instance the word names.
bool IsSimpleStore(const VMFastInsn& in) {
  constexpr uint32_t kDirect = kVarNoIndex | kVarTargetInImmediate;
  if ((in.plainKind != FK_POP_LOCAL && in.plainKind != FK_POP_ANY) || in.valueType != VT_VARIABLE) return false;
  if (in.plainKind == FK_POP_LOCAL) return true;
  return (in.operand & (kDirect | kVarInstanceOffset)) == kDirect && in.id >= kVariableUserBase;
}

// A read of a whole local or of a whole user variable whose target is in the word: a variable
// that may hold a text appended to.
bool IsTextHolderRead(const VMFastInsn& in) {
  constexpr uint32_t kDirect = kVarNoIndex | kVarTargetInImmediate;
  if (in.plainKind == FK_PUSH_LOCAL) return true;
  return in.plainKind == FK_PUSH_INST && (in.operand & kDirect) == kDirect && in.id >= kVariableUserBase;
}

// A store of a whole value into the variable the read names.
bool IsStoreBack(const VMFastInsn& read, const VMFastInsn& store) {
  return VM_Opcode(store.word) == OP_POP && VM_FirstType(store.word) == VT_VARIABLE &&
         VM_SecondType(store.word) == VT_VARIABLE && store.operand == read.operand &&
         VM_Immediate(store.word) == VM_Immediate(read.word);
}

// Records i to i + 3 add a text constant to a variable and store the sum back into it.
bool IsTextConstantAppend(const std::vector<VMFastInsn>& insns, size_t i, size_t count) {
  if (i + 3 >= count || !IsTextHolderRead(insns[i])) return false;
  const VMFastInsn& text = insns[i + 1];
  const VMFastInsn& add = insns[i + 2];
  return VM_Opcode(text.word) == OP_PUSH && VM_FirstType(text.word) == VT_STRING && VM_Opcode(add.word) == OP_ADD &&
         VM_FirstType(add.word) == VT_STRING && VM_SecondType(add.word) == VT_VARIABLE &&
         IsStoreBack(insns[i], insns[i + 3]);
}

// Built-ins that only compute on their arguments: they run no game code and change no variable.
bool IsPureBuiltin(int32_t id) {
  static const char* const kPure[] = {"string", "real", "chr", "ansi_char", "ord", "string_char_at",
                                      "string_copy", "string_upper", "string_lower", "string_repeat",
                                      "string_format", "string_length", "string_digits", "floor", "round"};
  const BuiltinFunctionEntry* entry = Code_Function_Entry(id);
  if (entry == nullptr) return false;
  for (const char* name : kPure)
    if (strcmp(entry->name, name) == 0) return true;
  return false;
}

// The items an instruction of an expression takes from the stack and leaves on it; false for an
// instruction that is no part of one (stores, branches, environment changes and the rest).
bool ExpressionStackEffect(const VMFastInsn& in, int* pops, int* pushes) {
  uint8_t opcode = VM_Opcode(in.word);
  *pushes = 1;
  if (opcode == OP_PUSH) {
    *pops = 0;
    if (VM_FirstType(in.word) == VT_VARIABLE) {
      if ((in.operand & kVarNoIndex) == 0) *pops = (in.operand & kVarTargetInImmediate) != 0 ? 1 : 2;
      else if ((in.operand & kVarTargetInImmediate) == 0) *pops = 1;
    }
    return true;
  }
  if (opcode == OP_CONV || opcode == OP_NEG || opcode == OP_NOT) {
    *pops = 1;
    return true;
  }
  if ((opcode >= OP_MUL && opcode <= OP_XOR) || opcode == OP_SHL || opcode == OP_SHR ||
      (opcode >= OP_SLT && opcode <= OP_SGT)) {
    *pops = 2;
    return true;
  }
  if (in.plainKind == FK_CALL) {
    *pops = in.target;
    return true;
  }
  return false;
}

// When record i reads a variable that the records after it add one value to and store back, with
// nothing between that could change the variable or be reached by a branch: the add's record,
// else 0. Between the read and the add, a local can only be read (the calls made there have
// locals of their own); another variable rules out calls but for the pure built-ins.
size_t FindAppend(const std::vector<VMFastInsn>& insns, size_t i, size_t count, const std::vector<bool>& reached) {
  constexpr size_t kLongest = 64;
  if (!IsTextHolderRead(insns[i])) return 0;
  bool local = insns[i].plainKind == FK_PUSH_LOCAL;
  int depth = 0;  // items above the read's
  for (size_t k = i + 1; k + 1 < count && k <= i + kLongest; ++k) {
    const VMFastInsn& in = insns[k];
    int pops, pushes;
    if (reached[k] || !ExpressionStackEffect(in, &pops, &pushes)) return 0;
    if (in.plainKind == FK_CALL && !local && (in.scriptCall || !IsPureBuiltin(in.id))) return 0;
    if (pops > depth) {
      // Only an item that may hold a text: adding a number is no append.
      int added = VM_FirstType(in.word);
      bool isAppend = depth == 1 && VM_Opcode(in.word) == OP_ADD && VM_SecondType(in.word) == VT_VARIABLE &&
                      (added == VT_STRING || added == VT_VARIABLE) && !reached[k + 1] &&
                      IsStoreBack(insns[i], insns[k + 1]);
      return isAppend ? k : 0;
    }
    depth += pushes - pops;
  }
  return 0;
}

// Makes records i (a read) and add (the add found by FindAppend) an append. A record between
// them heading a super-instruction that takes in the add goes back to its plain form, so that
// the add's record always runs.
void FuseAppend(std::vector<VMFastInsn>& insns, size_t i, size_t add) {
  for (size_t k = i + 1; k < add; ++k) {
    if (static_cast<size_t>(insns[k].next) > add) {
      insns[k].kind = insns[k].plainKind;
      insns[k].next = static_cast<int32_t>(k + 1);
    }
  }
  VMFastInsn& open = insns[i];
  open.kind = FK_APPEND_OPEN;
  open.next = static_cast<int32_t>(i + 1);
  VMFastInsn& close = insns[add];
  close.otherKind = close.kind;
  close.kind = FK_APPEND_CLOSE;
  close.rightType = static_cast<uint8_t>(VM_FirstType(close.word));
  close.next = static_cast<int32_t>(add + 2);
}

// A read of an array element whose index (and target, unless the word names it) is on the stack.
bool IsElementRead(const VMFastInsn& in) {
  return VM_Opcode(in.word) == OP_PUSH && VM_FirstType(in.word) == VT_VARIABLE && (in.operand & kVarNoIndex) == 0;
}

// A record that computes part of an element's address the same way each time while no variable is
// stored: a number, a read of a whole variable the word names (a script argument among the
// built-ins), a conversion or an operation. *readsOther is set for a read of anything but a local.
bool IsSteadyAddressPart(const VMFastInsn& in, bool* readsOther) {
  uint8_t opcode = VM_Opcode(in.word);
  if (opcode == OP_CONV || opcode == OP_NEG || opcode == OP_NOT || (opcode >= OP_MUL && opcode <= OP_SGT))
    return true;
  if (opcode != OP_PUSH) return false;
  if (VM_FirstType(in.word) != VT_VARIABLE) return VM_FirstType(in.word) != VT_STRING;
  if (in.plainKind == FK_PUSH_LOCAL) return true;
  *readsOther = true;
  return in.plainKind == FK_PUSH_INST || (in.plainKind == FK_PUSH_BUILTIN && in.argument >= 0);
}

// Records a and b are the same instruction with the same operand.
bool SameInstruction(const VMFastInsn& a, const VMFastInsn& b) {
  return a.word == b.word && a.operand == b.operand && a.raw == b.raw;
}

// When record i reads an array element that the records after it add one value to and store back
// into the same element, its address computed again by the same records as before the read: the
// add's record (the store's in *store), else 0. The address must come out the same both times, so
// it reads only numbers and whole variables, which nothing between the read and the store may
// change: between the read and the add (with no branch landing there), only an element of a local
// array with an address from locals allows calls, as a local does in FindAppend.
size_t FindElementAppend(const std::vector<VMFastInsn>& insns, size_t i, size_t count,
                         const std::vector<bool>& reached, size_t* store) {
  constexpr size_t kLongest = 64;
  constexpr size_t kLongestAddress = 16;
  const VMFastInsn& read = insns[i];
  if (!IsElementRead(read)) return 0;
  bool calls = false;
  size_t add = 0;
  int depth = 0;  // items above the read's
  for (size_t k = i + 1; k + 1 < count && k <= i + kLongest && add == 0; ++k) {
    const VMFastInsn& in = insns[k];
    int pops, pushes;
    if (reached[k] || !ExpressionStackEffect(in, &pops, &pushes)) return 0;
    calls = calls || (in.plainKind == FK_CALL && (in.scriptCall || !IsPureBuiltin(in.id)));
    if (pops > depth) {
      int added = VM_FirstType(in.word);
      if (depth != 1 || VM_Opcode(in.word) != OP_ADD || VM_SecondType(in.word) != VT_VARIABLE ||
          (added != VT_STRING && added != VT_VARIABLE))
        return 0;
      add = k;
    }
    depth += pushes - pops;
  }
  if (add == 0) return 0;
  // The address again, then the store. Its first item is the target unless the word names it.
  const int items = (read.operand & kVarTargetInImmediate) != 0 ? 1 : 2;
  bool readsOther = false;
  bool local = items == 1 ? VM_Immediate(read.word) == kTargetLocal
                          : IsWholeConstant(insns[add + 1]) && insns[add + 1].constant == kTargetLocal;
  local = local && (read.operand & kVarInstanceOffset) == 0;
  depth = 0;
  for (size_t k = add + 1; k < count && k <= add + 1 + kLongestAddress; ++k) {
    const VMFastInsn& in = insns[k];
    int pops, pushes;
    if (reached[k]) return 0;
    if (depth == items && IsStoreBack(read, in)) {
      // The same records before the read, none of them but the first a branch's landing, made its
      // address.
      size_t length = k - (add + 1);
      if (length > i) return 0;
      for (size_t n = 0; n < length; ++n)
        if (!SameInstruction(insns[i - length + n], insns[add + 1 + n]) || (n > 0 && reached[i - length + n]))
          return 0;
      if (reached[i]) return 0;
      if (calls && (!local || readsOther)) return 0;
      *store = k;
      return add;
    }
    if (!IsSteadyAddressPart(in, &readsOther) || !ExpressionStackEffect(in, &pops, &pushes) || pops > depth) return 0;
    // Past the target, an item under the index's would be the target itself.
    if (items == 2 && k > add + 1 && depth - pops < 1) local = false;
    depth += pushes - pops;
  }
  return 0;
}

// Makes records i (an element's read), add and store (found by FindElementAppend) an append to the
// element: as FuseAppend, with the add going on past the store.
void FuseElementAppend(std::vector<VMFastInsn>& insns, size_t i, size_t add, size_t store) {
  FuseAppend(insns, i, add);
  insns[i].kind = FK_ELEM_APPEND_OPEN;
  insns[add].next = static_cast<int32_t>(store + 1);
}

// Records i to i + 3 read two built-in variables of self, compute on them and store the result
// into the first one.
bool IsBuiltinUpdate(const std::vector<VMFastInsn>& insns, size_t i, size_t count) {
  if (i + 3 >= count) return false;
  const VMFastInsn& first = insns[i];
  const VMFastInsn& second = insns[i + 1];
  const VMFastInsn& operation = insns[i + 2];
  const VMFastInsn& store = insns[i + 3];
  constexpr uint32_t kDirect = kVarNoIndex | kVarTargetInImmediate;
  return first.plainKind == FK_PUSH_BUILTIN && second.plainKind == FK_PUSH_BUILTIN &&
         operation.plainKind == FK_OP_REAL && !IsComparison(operation.op) && operation.leftType == VT_VARIABLE &&
         operation.rightType == VT_VARIABLE && store.plainKind == FK_POP_ANY && store.valueType == VT_VARIABLE &&
         (store.operand & (kDirect | kVarInstanceOffset)) == kDirect && store.id == first.id &&
         (store.target == kTargetSelf || store.target == kTargetImplicit);
}

// Record `end` - 2 reads a whole local and record `end` - 1 converts it to an integer.
bool IsLocalAsInteger(const std::vector<VMFastInsn>& insns, size_t end, size_t count) {
  if (end > count || end < 2) return false;
  const VMFastInsn& read = insns[end - 2];
  const VMFastInsn& conversion = insns[end - 1];
  return read.plainKind == FK_PUSH_LOCAL && conversion.plainKind == FK_CONV && conversion.leftType == VT_VARIABLE &&
         conversion.rightType == VT_INT;
}
bool IsIntegerOperation(const std::vector<VMFastInsn>& insns, size_t at, size_t count, uint8_t opcode) {
  return at < count && insns[at].plainKind == FK_OP_II && insns[at].op == opcode;
}

// A local array's element through an index and a target on the stack.
bool IsLocalElementAccess(const VMFastInsn& in) {
  constexpr uint32_t kForm = kVarNoIndex | kVarTargetInImmediate | kVarInstanceOffset;
  return (in.plainKind == FK_PUSH_LOCAL_ELEM || (in.plainKind == FK_POP_ANY && IsRealType(in.valueType))) &&
         (in.operand & kForm) == 0;
}

// Record i, a FK_LOCAL_INST_READ, followed by a second one, an operation on the two and a store
// back into the variable the first read (the same local, variable and offset): `t.a op= u.b`.
void FuseInstanceUpdate(std::vector<VMFastInsn>& insns, size_t i, size_t count) {
  if (i + 7 >= count) return;
  VMFastInsn& in = insns[i];
  const VMFastInsn& second = insns[i + 3];
  const VMFastInsn& operation = insns[i + 6];
  const VMFastInsn& store = insns[i + 7];
  constexpr uint32_t kOffset = kVarInstanceOffset;
  if (second.kind != FK_LOCAL_INST_READ || operation.kind != FK_OP_REAL || IsComparison(operation.op) ||
      operation.leftType != VT_VARIABLE || operation.rightType != VT_VARIABLE || store.kind != FK_LOCAL_INST_STORE ||
      store.valueType != VT_VARIABLE || store.id != in.id || store.storeId != in.storeId ||
      (store.operand & kOffset) != (in.operand & kOffset))
    return;
  in.kind = FK_LOCAL_INST_UPDATE;
  in.op = operation.op;
  in.arrayId = second.id;
  in.storeTarget = second.storeId;
  in.raw = second.operand;
  in.next = static_cast<int32_t>(i + 10);
}

// push.e local, then the index of an element from locals (a local as an integer, or FK_INDEX2's
// seven records), then a read or a store of a local array's element with both on the stack.
bool FuseElement(std::vector<VMFastInsn>& insns, size_t i, size_t count) {
  VMFastInsn& in = insns[i];
  if (in.constant != kTargetLocal || VM_FirstType(in.word) != VT_ERROR) return false;
  size_t access;
  if (i + 1 < count && insns[i + 1].kind == FK_INDEX2) {
    in.dimensions = 2;
    in.id = insns[i + 1].id;
    in.storeId = insns[i + 1].storeId;
    in.constant = insns[i + 1].constant;
    access = i + 8;
  } else if (IsLocalAsInteger(insns, i + 3, count)) {
    in.dimensions = 1;
    in.id = insns[i + 1].id;
    access = i + 3;
  } else {
    return false;
  }
  if (access >= count || !IsLocalElementAccess(insns[access]) || insns[access].kind != insns[access].plainKind) {
    in.dimensions = 0;
    in.id = in.storeId = 0;
    in.constant = kTargetLocal;
    return false;
  }
  in.kind = insns[access].plainKind == FK_PUSH_LOCAL_ELEM ? FK_ELEM_PUSH : FK_ELEM_STORE;
  in.arrayId = insns[access].id;
  in.valueType = insns[access].valueType;
  in.next = static_cast<int32_t>(access + 1);
  // The read's update takes in the add and the pop after it, yet keeps next at the add: when that
  // add closes an append (FuseAppend) the record stays, and its handler, which takes only a plain
  // real on the stack, leaves an append's mark to the plain path.
  const VMFastInsn* after = access + 1 < count ? &insns[access + 1] : nullptr;
  if (in.kind == FK_ELEM_PUSH && after != nullptr && after->kind == FK_OP_STORE_LOCAL &&
      after->leftType == VT_VARIABLE && after->rightType == VT_VARIABLE) {
    in.kind = FK_ELEM_OP_STORE;
    in.op = after->op;
  }
  return true;
}

// The operations FK_SHORT_CALL_UPDATE and FK_ARGUMENTS_OP_OP_RET make themselves: they never fail
// on reals.
bool IsShortOperation(uint8_t op) { return op == OP_ADD || op == OP_SUB || op == OP_MUL; }

// Record i becomes FK_ARGUMENTS_OP_OP_RET where the records from i on read three script arguments,
// apply two operations on whole values and return the result.
bool FuseArgumentsReturn(std::vector<VMFastInsn>& insns, size_t i, size_t count) {
  if (i + 5 >= count) return false;
  const VMFastInsn* r = &insns[i];
  for (int k = 0; k < 3; ++k)
    if (r[k].plainKind != FK_PUSH_BUILTIN || r[k].argument < 0) return false;
  auto onWholeValues = [](const VMFastInsn& in) {
    return in.plainKind == FK_OP_REAL && !IsComparison(in.op) && in.leftType == VT_VARIABLE &&
           in.rightType == VT_VARIABLE;
  };
  // The last operation one that never fails on reals: the handler carries only those.
  if (!onWholeValues(r[3]) || !onWholeValues(r[4]) || !IsShortOperation(r[4].op) || r[5].plainKind != FK_RET ||
      r[5].valueType != VT_VARIABLE)
    return false;
  VMFastInsn& in = insns[i];
  in.kind = FK_ARGUMENTS_OP_OP_RET;
  in.argument2 = r[1].argument;
  in.argument3 = r[2].argument;
  in.argumentsTop = std::max({in.argument, in.argument2, in.argument3});
  bool distinct = in.argument != in.argument2 && in.argument != in.argument3 && in.argument2 != in.argument3;
  in.everySlotAt = distinct && in.argumentsTop == 2 ? 3 : -1;
  in.op = r[3].op;
  in.op2 = r[4].op;
  in.next = static_cast<int32_t>(i + 6);
  return true;
}

// Turns record i into a super-instruction where the records from i on fit one.
// reached: the records a branch lands on.
void Fuse(std::vector<VMFastInsn>& insns, size_t i, size_t count, const std::vector<bool>& reached) {
  VMFastInsn& in = insns[i];
  auto at = [&](size_t k) -> const VMFastInsn* { return i + k < count ? &insns[i + k] : nullptr; };
  const VMFastInsn* b = at(1);
  const VMFastInsn* c = at(2);
  const VMFastInsn* d = at(3);
  if (b == nullptr) return;
  if (size_t store = 0, add = FindElementAppend(insns, i, count, reached, &store); add != 0) {
    FuseElementAppend(insns, i, add, store);
    return;
  }
  if (IsSource(in)) {
    in.source = SourceOf(in);
    if (IsBuiltinUpdate(insns, i, count)) {
      in.kind = FK_BUILTIN_UPDATE;
      in.op = c->op;
      in.storeId = b->id;
      in.storeTarget = b->target;
      in.next = static_cast<int32_t>(i + 4);
      return;
    }
    if (IsTextConstantAppend(insns, i, count)) {
      in.kind = FK_APPEND_TEXT;
      in.raw = b->raw;
      in.next = static_cast<int32_t>(i + 4);
      return;
    }
    if (size_t add = FindAppend(insns, i, count, reached); add != 0) {
      FuseAppend(insns, i, add);
      return;
    }
    if (IsWholeConstant(*b) && c != nullptr && IsConstantOperation(*c, false)) {
      in.constant = b->constant;
      in.op = c->op;
      if (d != nullptr && IsComparison(c->op) && IsConditional(*d)) {
        in.kind = FK_SRC_OPC_BRANCH;
        in.branchOp = d->plainKind == FK_BT ? OP_BT : OP_BF;
        in.jump = d->jump;
        in.next = static_cast<int32_t>(i + 4);
      } else if (d != nullptr && !IsComparison(c->op) && IsSimpleStore(*d)) {
        in.kind = FK_SRC_OPC_STORE;
        in.storeId = d->id;
        in.storeTarget = d->target;
        in.next = static_cast<int32_t>(i + 4);
        const VMFastInsn* e = at(4);
        if (e != nullptr && e->plainKind == FK_B) {
          in.kind = FK_SRC_OPC_STORE_B;
          in.jump = e->jump;
          in.next = static_cast<int32_t>(i + 5);
        }
        if (in.source == FS_LOCAL && in.storeTarget == kTargetLocal && in.storeId == in.id)
          in.kind = in.kind == FK_SRC_OPC_STORE ? FK_LOCAL_STEP : FK_LOCAL_STEP_B;
      } else {
        in.kind = FK_SRC_OPC;
        in.next = static_cast<int32_t>(i + 3);
      }
      return;
    }
    if (b->plainKind == FK_OP_REAL && b->rightType == VT_VARIABLE &&
        (b->leftType == VT_VARIABLE || b->leftType == VT_DOUBLE)) {
      in.kind = FK_SRC_OPV;
      in.op = b->op;
      in.leftType = b->leftType;
      in.next = static_cast<int32_t>(i + 2);
      if (c != nullptr && c->kind == FK_ELEM_STORE && c->valueType == VT_VARIABLE && !IsComparison(in.op))
        in.kind = FK_SRC_OPV_ELEM_STORE;
      return;
    }
    if (in.plainKind == FK_PUSH_LOCAL && IsLocalAsInteger(insns, i + 2, count) && IsWholeConstant(insns[i + 2]) &&
        IsIntegerOperation(insns, i + 3, count, OP_MUL) && IsLocalAsInteger(insns, i + 6, count) &&
        IsIntegerOperation(insns, i + 6, count, OP_ADD)) {
      in.kind = FK_INDEX2;
      in.constant = insns[i + 2].constant;
      in.storeId = insns[i + 4].id;
      in.next = static_cast<int32_t>(i + 7);
      return;
    }
    if (IsLocalAsInteger(insns, i + 2, count) && c != nullptr) {
      // An instance id in a local: a variable of that instance read or stored, or a with over it.
      constexpr uint32_t kStackTarget = kVarNoIndex | kVarTargetInImmediate;
      bool wholeFromStack = (c->operand & kStackTarget) == kVarNoIndex;
      if (c->plainKind == FK_PUSH_INST_STACK) {
        in.kind = FK_LOCAL_INST_READ;
      } else if (c->plainKind == FK_POP_ANY && wholeFromStack && c->id >= kVariableUserBase) {
        in.kind = FK_LOCAL_INST_STORE;
        in.valueType = c->valueType;
      } else if (c->plainKind == FK_PUSHENV) {
        in.kind = FK_LOCAL_PUSHENV;
      }
      if (in.kind != in.plainKind) {
        in.storeId = c->id;
        in.operand = c->operand;
        in.next = static_cast<int32_t>(i + 3);
        if (in.kind == FK_LOCAL_INST_READ) FuseInstanceUpdate(insns, i, count);
        return;
      }
    }
    if (in.plainKind == FK_PUSH_LOCAL && b->plainKind == FK_CONV && b->leftType == VT_VARIABLE &&
        b->rightType == VT_INT) {
      in.kind = FK_LOCAL_CONV_I;
      in.next = static_cast<int32_t>(i + 2);
      return;
    }
    if (FuseArgumentsReturn(insns, i, count)) return;
    if (in.source == FS_ARGUMENT && b->plainKind == FK_RET && b->valueType == VT_VARIABLE) {
      in.kind = FK_ARGUMENT_RET;
      in.next = static_cast<int32_t>(i + 2);
      return;
    }
    if (IsSource(*b) && b->kind == b->plainKind) {
      // Two reads in a row, the second not the start of a super-instruction of its own.
      in.kind = FK_SRC_SRC;
      in.source2 = SourceOf(*b);
      in.argument2 = b->argument;
      in.storeId = b->id;
      in.storeTarget = b->target;
      in.next = static_cast<int32_t>(i + 2);
      if (c != nullptr && c->kind == FK_CALL &&
          static_cast<uint32_t>(c->id) < static_cast<uint32_t>(kFunctionIdScriptBase)) {
        in.kind = FK_SRC_SRC_CALL;
        in.next = static_cast<int32_t>(i + 3);
      }
    }
    return;
  }
  if (IsWholeConstant(in)) {
    if (FuseElement(insns, i, count)) return;
    if (IsConstantOperation(*b, true)) {
      in.kind = FK_OPC;
      in.op = b->op;
      in.leftType = b->leftType;
      in.next = static_cast<int32_t>(i + 2);
    } else if (b->plainKind == FK_CONV && b->leftType == VT_INT && b->rightType == VT_VARIABLE) {
      in.kind = FK_CONST_CONV_V;
      in.next = static_cast<int32_t>(i + 2);
    }
    return;
  }
  if ((in.plainKind == FK_OP_REAL || in.plainKind == FK_OP_II) && IsComparison(in.op) && IsConditional(*b)) {
    in.kind = FK_OP_BRANCH;
    in.branchOp = b->plainKind == FK_BT ? OP_BT : OP_BF;
    in.jump = b->jump;
    in.next = static_cast<int32_t>(i + 2);
    return;
  }
  if (in.plainKind == FK_OP_REAL && !IsComparison(in.op) && in.leftType == VT_VARIABLE &&
      in.rightType == VT_VARIABLE && b->plainKind == FK_RET && b->valueType == VT_VARIABLE) {
    in.kind = FK_OP_RET;
    in.next = static_cast<int32_t>(i + 2);
    return;
  }
  if (in.plainKind == FK_CALL && b->plainKind == FK_POP_LOCAL && b->valueType == VT_VARIABLE) {
    in.kind = FK_CALL_POP_LOCAL;
    in.storeId = b->id;
    in.next = static_cast<int32_t>(i + 2);
    return;
  }
  if (in.plainKind == FK_OP_REAL && !IsComparison(in.op) && b->plainKind == FK_POP_LOCAL &&
      b->valueType == (in.asVariable ? VT_VARIABLE : VT_DOUBLE)) {
    in.kind = FK_OP_STORE_LOCAL;
    in.storeId = b->id;
    in.next = static_cast<int32_t>(i + 2);
  }
}

// The real a push of a number leaves: push.i and push.e (whole numbers) or push.d.
bool PushedConstant(const VMFastInsn& in, double* value) {
  if (in.plainKind != FK_PUSH_RAW) return false;
  int type = VM_FirstType(in.word);
  if (type == VT_ERROR || type == VT_INT) {
    *value = in.constant;
    return true;
  }
  if (type != VT_DOUBLE) return false;
  memcpy(value, &in.raw, sizeof *value);
  return true;
}
// The operand type an operation or a conversion gives a pushed number.
int PushedType(const VMFastInsn& in) { return VM_FirstType(in.word) == VT_DOUBLE ? VT_DOUBLE : VT_INT; }

// The argument of local id alone (op 0) or with op (add, sub or mul) on constant.
VMShortArgument ShortLocalArgument(int32_t id, uint8_t op, double constant) {
  VMShortArgument argument{SA_LOCAL, id};
  if (op == OP_MUL) argument.scale = constant;
  if (op == OP_ADD) argument.offset = constant;
  if (op == OP_SUB) argument.offset = -constant;
  return argument;
}

// The records from k on that leave one whole real value for a call, as FK_SHORT_CALL_UPDATE reads it:
// how many they are (0: none such).
size_t ShortArgumentAt(const std::vector<VMFastInsn>& insns, size_t k, size_t count, VMShortArgument* out) {
  if (k + 1 >= count) return 0;
  const VMFastInsn& in = insns[k];
  const VMFastInsn& b = insns[k + 1];
  double constant = 0;
  if (in.plainKind == FK_PUSH_LOCAL) {
    if (k + 2 < count && PushedConstant(b, &constant) && insns[k + 2].plainKind == FK_OP_REAL) {
      const VMFastInsn& operation = insns[k + 2];
      if (!IsShortOperation(operation.op) || operation.leftType != VT_VARIABLE ||
          operation.rightType != PushedType(b))
        return 0;
      *out = ShortLocalArgument(in.id, operation.op, constant);
      return 3;
    }
    // The local alone; a constant after it is the next argument, which the next read takes.
    *out = ShortLocalArgument(in.id, 0, 0);
    return 1;
  }
  if (PushedConstant(in, &constant) && b.plainKind == FK_CONV && b.leftType == PushedType(in) &&
      b.rightType == VT_VARIABLE) {
    *out = VMShortArgument{SA_CONSTANT, 0, constant};
    return 2;
  }
  return 0;
}

// The argument reads from record i on and the call of a built-in with a short form they end at:
// the call's record, or 0 when the records are no such reads and call.
size_t ShortCallFrom(const std::vector<VMFastInsn>& insns, size_t i, size_t count, VMShortCall* call) {
  VMShortArgument pushed[kVMShortArgumentsMax];  // in the order pushed: the last argument first
  size_t k = i;
  int n = 0;
  while (k < count && insns[k].plainKind != FK_CALL) {
    size_t used = n < kVMShortArgumentsMax ? ShortArgumentAt(insns, k, count, &pushed[n]) : 0;
    if (used == 0) return 0;
    k += used;
    ++n;
  }
  if (k >= count || n == 0 || insns[k].realForm == nullptr || insns[k].target != n) return 0;
  call->callRecord = static_cast<int32_t>(k);
  call->realForm = insns[k].realForm;
  call->count = n;
  call->locals = true;
  for (int a = 0; a < n; ++a) {
    call->arguments[a] = pushed[n - 1 - a];
    if (call->arguments[a].form != SA_LOCAL) call->locals = false;
  }
  return k;
}

// Record i becomes a short call of kind, which runs as the record's kind before when the form
// cannot take the call.
void MakeShortCall(VMTranslation* t, size_t i, const VMShortCall& call, uint16_t kind) {
  t->shortCalls.push_back(call);
  VMFastInsn& in = t->insns[i];
  in.otherKind = in.kind;
  in.kind = kind;
  in.shortCall = &t->shortCalls.back();
}

// Record i becomes FK_SHORT_CALL_UPDATE where it reads a whole local that the records after it
// update with the result of a short form's call.
void FuseShortCallUpdate(VMTranslation* t, size_t i, size_t count) {
  std::vector<VMFastInsn>& insns = t->insns;
  VMShortCall call;
  size_t k = insns[i].plainKind == FK_PUSH_LOCAL ? ShortCallFrom(insns, i + 1, count, &call) : 0;
  if (k == 0 || k + 2 >= count) return;
  const VMFastInsn& operation = insns[k + 1];
  const VMFastInsn& store = insns[k + 2];
  if (operation.plainKind != FK_OP_REAL || !IsShortOperation(operation.op) || operation.leftType != VT_VARIABLE ||
      operation.rightType != VT_VARIABLE || store.plainKind != FK_POP_LOCAL || store.valueType != VT_VARIABLE ||
      store.id != insns[i].id)
    return;
  call.op = operation.op;
  MakeShortCall(t, i, call, FK_SHORT_CALL_UPDATE);
}

// Record i becomes FK_SHORT_CALL_STATEMENT where it is the first argument read of a short form's
// call whose result the record after the call drops.
void FuseShortCallStatement(VMTranslation* t, size_t i, size_t count) {
  std::vector<VMFastInsn>& insns = t->insns;
  if (insns[i].kind == FK_SHORT_CALL_UPDATE) return;
  VMShortCall call;
  size_t k = ShortCallFrom(insns, i, count, &call);
  if (k == 0 || k + 1 >= count || insns[k + 1].kind != FK_POPZ) return;
  MakeShortCall(t, i, call, FK_SHORT_CALL_STATEMENT);
}

// A loop's step `i += C` (or -=) and jump whose target tests that same local against a constant:
// the step makes the test itself. Runs once every record is fused, since the test comes first.
void FuseStepAndTest(std::vector<VMFastInsn>& insns, VMFastInsn& in) {
  if (in.kind != FK_LOCAL_STEP_B || (in.op != OP_ADD && in.op != OP_SUB)) return;
  const VMFastInsn& test = insns[static_cast<size_t>(in.jump)];
  if (test.kind != FK_SRC_OPC_BRANCH || test.source != FS_LOCAL || test.id != in.id) return;
  // One handler per branch form, so that the loop's pass tests no branch kind.
  in.kind = test.branchOp == OP_BT ? FK_LOCAL_STEP_TEST_BT : FK_LOCAL_STEP_TEST;
  if (in.op == OP_SUB) in.constant = -in.constant;  // a - c and a + -c are the same double
  in.op = test.op;
}

// A local added to by another local just before a loop's step that makes its test: one record does
// both. Runs once the steps are fused.
void FuseUpdateAndStep(std::vector<VMFastInsn>& insns, size_t i, size_t count) {
  VMFastInsn& in = insns[i];
  if (in.kind != FK_LOCALS_UPDATE || in.op != OP_ADD || i + 4 >= count || insns[i + 4].kind != FK_LOCAL_STEP_TEST)
    return;
  in.kind = FK_LOCALS_ADD_STEP;
  in.op = insns[i + 4].op;  // the handler's variant
}

// A read of a whole local whose value the super-instruction after it takes from the top of the
// stack: the record reads the local itself. Runs once every record is fused, as the follower's
// kind must be its last.
void FuseLocalOperand(std::vector<VMFastInsn>& insns, size_t i, size_t count) {
  VMFastInsn& in = insns[i];
  if (i + 1 >= count || in.plainKind != FK_PUSH_LOCAL || (in.kind != FK_PUSH_LOCAL && in.kind != FK_APPEND_OPEN))
    return;
  const VMFastInsn& taker = insns[i + 1];
  uint16_t kind;
  if (taker.kind == FK_ELEM_OP_STORE) {
    kind = FK_LOCAL_ELEM_OP_STORE;
  } else if (taker.kind == FK_SRC_OPV_ELEM_STORE && taker.leftType == VT_VARIABLE) {
    kind = FK_LOCAL_OPV_ELEM_STORE;
  } else if (taker.kind == FK_ELEM_STORE && taker.valueType == VT_VARIABLE) {
    kind = FK_LOCAL_ELEM_STORE;
  } else {
    return;
  }
  in.otherKind = in.kind;
  in.kind = kind;
  in.op = taker.op;  // the handler's variant (the plain and other kinds have one for every op)
}

// Record i becomes FK_LOCALS_UPDATE where it reads a whole local that the records after it update
// with another whole local: `s += i`. Runs once the record is fused otherwise, which it then runs
// for values other than plain reals.
void FuseLocalsUpdate(std::vector<VMFastInsn>& insns, size_t i, size_t count) {
  if (i + 3 >= count) return;
  VMFastInsn& in = insns[i];
  const VMFastInsn& second = insns[i + 1];
  const VMFastInsn& operation = insns[i + 2];
  const VMFastInsn& store = insns[i + 3];
  if (in.plainKind != FK_PUSH_LOCAL || second.plainKind != FK_PUSH_LOCAL || operation.plainKind != FK_OP_REAL ||
      IsComparison(operation.op) || operation.leftType != VT_VARIABLE || operation.rightType != VT_VARIABLE ||
      store.plainKind != FK_POP_LOCAL || store.valueType != VT_VARIABLE || store.id != in.id)
    return;
  in.otherKind = in.kind;
  in.kind = FK_LOCALS_UPDATE;
  in.op = operation.op;
  in.storeId = second.id;
  in.next = static_cast<int32_t>(i + 4);
}

// Whether the instruction word at pc may reach a local variable (conservatively: a variable
// operand whose target is the local one or is taken from the stack).
bool MayUseLocals(uint32_t word, const uint8_t* operand) {
  uint8_t opcode = VM_Opcode(word);
  if ((opcode != OP_PUSH && opcode != OP_POP) || VM_FirstType(word) != VT_VARIABLE) return false;
  uint32_t v;
  memcpy(&v, operand, 4);
  if ((v & kVarInstanceOffset) != 0) return false;
  return (v & kVarTargetInImmediate) == 0 || VM_Immediate(word) == kTargetLocal;
}

VMTranslation* Translate(const VMBuffer* code) {
  auto* t = new VMTranslation;
  t->bytes = code->m_data;
  t->size = code->m_size;
  const uint8_t* bytes = code->m_data;
  int32_t size = code->m_size;
  t->recordOfWord.assign(static_cast<size_t>(size / 4 + 1), -1);
  bool mayUseLocals = false;
  for (int32_t pc = 0; pc <= size - 4;) {
    VMFastInsn in;
    in.pc = pc;
    in.word = WordAt(bytes, pc);
    int32_t length = 4;
    bool cutOff = false;
    if ((VM_Opcode(in.word) & 0x40) != 0) {
      int32_t operandSize = VM_OperandSize(VM_FirstType(in.word));
      cutOff = pc + 4 > size - operandSize;
      length += operandSize;
    }
    if (!cutOff) Classify(in, bytes);  // a cut-off operand ends the code through the general path
    mayUseLocals = mayUseLocals || cutOff || MayUseLocals(in.word, bytes + pc + 4);
    t->recordOfWord[static_cast<size_t>(pc) >> 2] = static_cast<int32_t>(t->insns.size());
    t->insns.push_back(in);
    if (cutOff) break;
    pc += length;
  }
  size_t count = t->insns.size();
  t->endRecord = static_cast<int32_t>(count);
  VMFastInsn end;
  end.kind = end.plainKind = FK_END;
  end.pc = size;
  t->insns.push_back(end);
  for (size_t i = 0; i < count; ++i) {
    VMFastInsn& in = t->insns[i];
    in.plainKind = in.kind;
    in.next = static_cast<int32_t>(i + 1);
    if (!VM_IsBranch(VM_Opcode(in.word))) continue;
    int64_t target = static_cast<int64_t>(in.pc) + static_cast<int64_t>(VM_BranchOffset(in.word)) * 4;
    if (target < 0 || target > size) target = size;
    int32_t record = t->RecordAt(static_cast<int32_t>(target));
    if (record < 0) {
      // A branch into an operand: the general loop decodes from there.
      VMFastInsn handover;
      handover.kind = handover.plainKind = FK_HANDOVER;
      handover.pc = static_cast<int32_t>(target);
      mayUseLocals = true;  // what the general loop decodes from there is not known here
      record = static_cast<int32_t>(t->insns.size());
      t->insns.push_back(handover);
    }
    t->insns[i].jump = record;
  }
  std::vector<bool> reached(t->insns.size(), false);
  for (size_t i = 0; i < count; ++i)
    if (VM_IsBranch(VM_Opcode(t->insns[i].word))) reached[static_cast<size_t>(t->insns[i].jump)] = true;
  for (size_t i = count; i-- > 0;) {
    Fuse(t->insns, i, count, reached);
    FuseLocalsUpdate(t->insns, i, count);
    FuseShortCallUpdate(t, i, count);
    FuseShortCallStatement(t, i, count);
  }
  for (size_t i = 0; i < count; ++i) FuseStepAndTest(t->insns, t->insns[i]);
  for (size_t i = 0; i < count; ++i) FuseUpdateAndStep(t->insns, i, count);
  for (size_t i = 0; i < count; ++i) FuseLocalOperand(t->insns, i, count);
  t->mayUseLocals = mayUseLocals;
  return t;
}

}  // namespace

VMTranslation* VM_TranslationOf(VMBuffer* code, const void* const* handlers) {
  if (code == nullptr || code->m_data == nullptr || code->m_size < 4) return nullptr;
  VMTranslation* t = code->m_translation;
  if (t != nullptr && t->bytes == code->m_data && t->size == code->m_size) return t;
  VM_DropTranslation(code);
  t = Translate(code);
  for (VMFastInsn& in : t->insns) {
    int variant = VM_FastOpIndex(in.op);
    bool shortCall = in.kind == FK_SHORT_CALL_UPDATE || in.kind == FK_SHORT_CALL_STATEMENT;
    in.handler = handlers[in.kind * kVMFastOpVariants + (shortCall ? VM_ShortCallVariant(*in.shortCall) : variant)];
    in.plain = handlers[in.plainKind * kVMFastOpVariants + variant];
    in.other = handlers[in.otherKind * kVMFastOpVariants + variant];
    in.jumpTo = &t->insns[static_cast<size_t>(in.jump)];
    in.nextRecord = &t->insns[std::min(static_cast<size_t>(in.next), t->insns.size() - 1)];
  }
  for (VMShortCall& call : t->shortCalls) call.call = &t->insns[static_cast<size_t>(call.callRecord)];
  t->entered.code = code;
  code->m_translation = t;
  return t;
}

void VM_DropTranslation(VMBuffer* code) {
  delete code->m_translation;
  code->m_translation = nullptr;
}
