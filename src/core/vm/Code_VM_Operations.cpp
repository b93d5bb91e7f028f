// The value operations of the virtual machine: conversion, arithmetic, bitwise logic, shifts,
// negation and the comparisons, chosen by the pair of operand types.
#include <cinttypes>
#include <cstdarg>
#include <cstddef>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/code/Code_Bridge.h"
#include "core/vm/Code_VM_Stack.h"
#include "core/Function_Math.h"
#include "core/Memory_Manager.h"
#include "core/values/Number_Convert.h"

namespace vm {

namespace {

struct Operand {
  int type;  // after unwrapping: double, float, int, long, bool or string
  bool wasVariable;
  double d;
  float f;
  int32_t i;
  int64_t l;
  char* s;
};

void FreeOperand(Operand* op) {
  if (op->type == VT_STRING) {
    MemoryManager::Free(op->s);
    op->s = nullptr;
  }
}

// Pops one operand of the given stack type, unwrapping a variable item.
bool PopOperand(VMExecState* s, uint8_t*& sp, int type, Operand* out, const char* malformed) {
  *out = Operand{type, false, 0, 0, 0, 0, nullptr};
  if (!CanPop(s, sp, ItemSize(type))) return false;
  switch (type) {
    case VT_DOUBLE: out->d = Load<double>(sp); break;
    case VT_FLOAT: out->f = Load<float>(sp); break;
    case VT_INT:
    case VT_BOOL:
    case VT_ERROR: out->i = Load<int32_t>(sp); if (type == VT_ERROR) out->type = VT_INT; break;
    case VT_LONG: out->l = Load<int64_t>(sp); break;
    case VT_STRING: out->s = Load<char*>(sp); break;
    case VT_VARIABLE: {
      ScriptValue v = Load<ScriptValue>(sp);
      sp += kVarSize;
      out->wasVariable = true;
      if (v.Kind() == VALUE_REAL) {
        out->type = VT_DOUBLE;
        out->d = v.real;
        return true;
      }
      if (v.Kind() == VALUE_STRING) {
        out->type = VT_STRING;
        out->s = v.text;
        return true;
      }
      out->type = -1;
      const bool isArray = v.Kind() == VALUE_ARRAY;
      ScriptValue_Free(&v);
      Error(s, "%s", malformed != nullptr ? malformed : (isArray ? "illegal array use" : "Malformed variable"));
      return false;
    }
    default:
      Error(s, "Malformed variable");
      return false;
  }
  sp += kSlot;
  return true;
}

// Frees an operand left on the stack by an operation that fails, when the stack holds it.
void ReleaseItem(VMExecState* s, uint8_t* item, int type) {
  if (item + ItemSize(type) <= StackTop(s)) FreeItem(item, type);
}

bool IsNumber(int type) { return type == VT_DOUBLE || type == VT_INT || type == VT_LONG; }

int NumericResult(int left, int right) {
  if (left == VT_DOUBLE || right == VT_DOUBLE) return VT_DOUBLE;
  if (left == VT_LONG || right == VT_LONG) return VT_LONG;
  return VT_INT;
}

double AsDouble(const Operand& op) {
  switch (op.type) {
    case VT_DOUBLE: return op.d;
    case VT_FLOAT: return op.f;
    case VT_LONG: return static_cast<double>(op.l);
    default: return op.i;
  }
}

int64_t AsInt64(const Operand& op) {
  switch (op.type) {
    case VT_DOUBLE: return Convert::TruncToInt64(op.d);
    case VT_FLOAT: return Convert::TruncToInt64(op.f);
    case VT_LONG: return op.l;
    default: return op.i;
  }
}

int32_t AsInt32(const Operand& op) {
  switch (op.type) {
    case VT_DOUBLE: return Convert::TruncToInt32(op.d);
    case VT_FLOAT: return Convert::TruncToInt32(op.f);
    case VT_LONG: return static_cast<int32_t>(static_cast<uint64_t>(op.l));
    default: return op.i;
  }
}

// Pushes a result: a whole value when either operand was a variable item, else a plain item.
uint8_t* PushResult(uint8_t* sp, const Operand& result, bool asVariable) {
  if (asVariable) {
    ScriptValue v = ScriptValue_Real(0);
    if (result.type == VT_STRING) {
      v.kind = VALUE_STRING;
      v.text = result.s;
    } else {
      v.real = AsDouble(result);
    }
    sp -= kVarSize;
    Store(sp, v);
    return sp;
  }
  sp -= kSlot;
  Store<uint64_t>(sp, 0);
  switch (result.type) {
    case VT_DOUBLE: Store(sp, result.d); break;
    case VT_FLOAT: Store(sp, result.f); break;
    case VT_LONG: Store(sp, result.l); break;
    case VT_STRING: Store(sp, result.s); break;
    default: Store(sp, result.i); break;
  }
  return sp;
}

Operand Number(int type, double d, int64_t l) {
  Operand r{type, false, d, 0, static_cast<int32_t>(static_cast<uint64_t>(l)), l, nullptr};
  return r;
}

char* RepeatText(VMExecState* s, const char* text, double count) {
  (void)s;
  int64_t times = Convert::TruncToInt64(count);
  size_t length = text != nullptr ? strlen(text) : 0;
  if (times <= 0 || length == 0) return MemoryManager_StrDup("");
  // The size is computed in 64 bits; results beyond 2 GB go the out-of-memory way.
  if (static_cast<uint64_t>(times) > 0x7FFFFFFFull / length) MemoryManager::OutOfMemory();
  size_t total = static_cast<size_t>(times) * length;
  char* out = static_cast<char*>(MEM_ALLOC(total + 1, false));
  for (int64_t k = 0; k < times; ++k) memcpy(out + static_cast<size_t>(k) * length, text, length);
  out[total] = '\0';
  return out;
}

const char* OpName(uint8_t opcode) {
  switch (opcode) {
    case OP_ADD: return "DoAdd";
    case OP_SUB: return "DoSub";
    case OP_MUL: return "DoMul";
    case OP_DIV: return "DoDiv";
    case OP_REM: return "DoRem";
    case OP_MOD: return "DoMod";
    case OP_AND: return "DoAnd";
    case OP_OR: return "DoOr";
    case OP_XOR: return "DoXor";
    case OP_SHL: return "DoShl";
    case OP_SHR: return "DoShr";
    default: return "DoOp";
  }
}

void PairError(VMExecState* s, uint8_t opcode) {
  if (opcode == OP_SUB) {
    Error(s, "DoSub:: Execution Error");
  } else {
    Error(s, "%s :: Execution Error", OpName(opcode));
  }
}

// Shifts with one defined answer for every count: counts outside 0-63 shift everything out
// (0, or the sign for a right shift of a negative number).
int64_t Shift64(int64_t value, int64_t count, bool left) {
  if (count < 0 || count >= 64) return left ? 0 : (value < 0 ? -1 : 0);
  if (left) return static_cast<int64_t>(static_cast<uint64_t>(value) << count);
  return value >> count;
}

bool Arithmetic(VMExecState* s, uint8_t opcode, Operand& left, Operand& right, Operand* result) {
  if (left.type == VT_STRING || right.type == VT_STRING) {
    if (opcode == OP_ADD && left.type == VT_STRING && right.type == VT_STRING) {
      char* joined = VM_ConcatStrings(left.s, right.s);
      *result = Operand{VT_STRING, false, 0, 0, 0, 0, joined != nullptr ? joined : MemoryManager_StrDup("")};
      return true;
    }
    if (opcode == OP_MUL && right.type == VT_STRING && (left.type == VT_DOUBLE || left.type == VT_INT)) {
      *result = Operand{VT_STRING, false, 0, 0, 0, 0, RepeatText(s, right.s, AsDouble(left))};
      return true;
    }
    if (opcode == OP_ADD || opcode == OP_MUL) {
      PairError(s, opcode);
    } else {
      Error(s, "%s :: Execution Engine - Cannot operate on string type", OpName(opcode));
    }
    return false;
  }
  if ((opcode == OP_AND || opcode == OP_OR || opcode == OP_XOR) && left.type == VT_BOOL && right.type == VT_BOOL) {
    int32_t a = left.i, b = right.i;
    int32_t v = opcode == OP_AND ? (a & b) : opcode == OP_OR ? (a | b) : (a ^ b);
    *result = Number(VT_BOOL, v, v);
    return true;
  }
  if (!IsNumber(left.type) || !IsNumber(right.type)) {
    PairError(s, opcode);
    return false;
  }
  int type = NumericResult(left.type, right.type);
  switch (opcode) {
    case OP_ADD:
    case OP_SUB:
    case OP_MUL: {
      if (type == VT_DOUBLE) {
        double a = AsDouble(left), b = AsDouble(right);
        double v = opcode == OP_ADD ? a + b : opcode == OP_SUB ? a - b : a * b;
        *result = Number(VT_DOUBLE, v, 0);
      } else {
        uint64_t a = static_cast<uint64_t>(AsInt64(left)), b = static_cast<uint64_t>(AsInt64(right));
        int64_t v = static_cast<int64_t>(opcode == OP_ADD ? a + b : opcode == OP_SUB ? a - b : a * b);
        if (type == VT_INT) v = static_cast<int32_t>(static_cast<uint64_t>(v));
        *result = Number(type, static_cast<double>(v), v);
      }
      return true;
    }
    case OP_DIV: {
      if (type == VT_DOUBLE) {
        double b = AsDouble(right);
        if (std::fabs(b) < 1e-10) {
          Error(s, "DoDiv :: Divide by zero");
          return false;
        }
        *result = Number(VT_DOUBLE, AsDouble(left) / b, 0);
        return true;
      }
      int64_t a = AsInt64(left), b = AsInt64(right);
      if (b == 0) {
        Error(s, "DoDiv :: Divide by zero");
        return false;
      }
      int64_t v = (b == -1) ? static_cast<int64_t>(0 - static_cast<uint64_t>(a)) : a / b;
      if (type == VT_INT) v = static_cast<int32_t>(static_cast<uint64_t>(v));
      *result = Number(type, static_cast<double>(v), v);
      return true;
    }
    case OP_REM: {
      bool wide = left.type == VT_LONG || right.type == VT_LONG;
      int64_t a = wide ? AsInt64(left) : AsInt32(left);
      int64_t b = wide ? AsInt64(right) : AsInt32(right);
      if (b == 0) {
        Error(s, "DoRem :: Divide by zero");
        return false;
      }
      int64_t v = (b == -1) ? static_cast<int64_t>(0 - static_cast<uint64_t>(a)) : a / b;
      if (!wide || type == VT_INT) v = static_cast<int32_t>(static_cast<uint64_t>(v));
      *result = Number(type, static_cast<double>(v), v);
      return true;
    }
    case OP_MOD: {
      if (type == VT_DOUBLE) {
        double b = AsDouble(right);
        if (std::fabs(b) < 1e-10) {
          Error(s, "DoMod :: Divide by zero");
          return false;
        }
        *result = Number(VT_DOUBLE, std::fmod(AsDouble(left), b), 0);
        return true;
      }
      int64_t a = AsInt64(left), b = AsInt64(right);
      if (b == 0) {
        Error(s, "DoMod :: Divide by zero");
        return false;
      }
      int64_t v = (b == -1) ? 0 : a % b;
      *result = Number(type, static_cast<double>(v), v);
      return true;
    }
    case OP_AND:
    case OP_OR:
    case OP_XOR: {
      int64_t a = AsInt64(left), b = AsInt64(right);
      int64_t v = opcode == OP_AND ? (a & b) : opcode == OP_OR ? (a | b) : (a ^ b);
      if (type == VT_INT) v = static_cast<int32_t>(static_cast<uint64_t>(v));
      *result = Number(type, static_cast<double>(v), v);
      return true;
    }
    case OP_SHL:
    case OP_SHR: {
      bool isLeft = opcode == OP_SHL;
      int64_t count = AsInt64(right);
      int64_t v;
      if (left.type == VT_INT) {
        uint32_t a = static_cast<uint32_t>(left.i);
        int32_t n = static_cast<int32_t>(count & 31);
        v = isLeft ? static_cast<int32_t>(a << n) : (left.i >> n);
      } else {
        v = Shift64(AsInt64(left), count, isLeft);
      }
      if (type == VT_INT) v = static_cast<int32_t>(static_cast<uint64_t>(v));
      *result = Number(type, static_cast<double>(v), v);
      return true;
    }
    default:
      PairError(s, opcode);
      return false;
  }
}

int CompareTexts(const char* a, const char* b) {
  bool aEmpty = a == nullptr || *a == '\0';
  bool bEmpty = b == nullptr || *b == '\0';
  if (a == nullptr || b == nullptr) {
    if (aEmpty && bEmpty) return 0;
    return 1;  // the left side counts as the greater, whichever side has no text
  }
  int c = strcmp(a, b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool IsComparableNumber(int type) {
  return type == VT_DOUBLE || type == VT_FLOAT || type == VT_INT || type == VT_LONG;
}

bool Compare(VMExecState* s, uint8_t opcode, const Operand& left, const Operand& right, bool* out) {
  bool numbers = (IsComparableNumber(left.type) && IsComparableNumber(right.type)) ||
                 (left.type == VT_BOOL && (right.type == VT_BOOL || right.type == VT_INT)) ||
                 (right.type == VT_BOOL && left.type == VT_INT);
  if (numbers) {
    double d = AsDouble(left) - AsDouble(right);
    double e = g_MathEpsilon;
    switch (opcode) {
      case OP_SLT: *out = d < -e; break;
      case OP_SLE: *out = d <= e; break;
      case OP_SEQ: *out = -e < d && d < e; break;
      case OP_SNE: *out = d < -e || d > e; break;
      case OP_SGE: *out = d >= -e; break;
      default: *out = d > e; break;
    }
    return true;
  }
  if (left.type == VT_STRING && right.type == VT_STRING) {
    int c = CompareTexts(left.s, right.s);
    switch (opcode) {
      case OP_SLT: *out = c < 0; break;
      case OP_SLE: *out = c <= 0; break;
      case OP_SEQ: *out = c == 0; break;
      case OP_SNE: *out = c != 0; break;
      case OP_SGE: *out = c >= 0; break;
      default: *out = c > 0; break;
    }
    return true;
  }
  Error(s, "DoSet :: Invalid comparison type");
  return false;
}

uint8_t* Binary(uint32_t word, uint8_t* sp, VMExecState* s) {
  if (VM_Opcode(word) == OP_ADD && VM_SecondType(word) == VT_VARIABLE)
    SettleDeferredRead(sp + ItemSize(VM_FirstType(word)), StackTop(s));
  if (uint8_t* fast = FastReal(word, sp, StackTop(s))) return fast;
  uint8_t opcode = VM_Opcode(word);
  const char* malformed = opcode == OP_MUL ? "Variable is malformed" : nullptr;
  Operand right, left;
  uint8_t* rightAt = sp;
  if (!PopOperand(s, sp, VM_FirstType(word), &right, malformed)) {
    // The malformed right operand is gone; the left one goes too, as a failed operation keeps none.
    if (sp != rightAt) ReleaseItem(s, sp, VM_SecondType(word));
    return nullptr;
  }
  if (!PopOperand(s, sp, VM_SecondType(word), &left, malformed)) {
    FreeOperand(&right);
    return nullptr;
  }
  bool asVariable = left.wasVariable || right.wasVariable;
  if (opcode >= OP_SLT && opcode <= OP_SGT) {
    bool answer = false;
    bool ok = Compare(s, opcode, left, right, &answer);
    FreeOperand(&left);
    FreeOperand(&right);
    if (!ok) return nullptr;
    sp -= kSlot;
    Store<uint64_t>(sp, answer ? 1 : 0);
    return sp;
  }
  Operand result{};
  bool ok = Arithmetic(s, opcode, left, right, &result);
  FreeOperand(&left);
  FreeOperand(&right);
  if (!ok) return nullptr;
  return PushResult(sp, result, asVariable);
}

// A unary operation met a variable that is not a real: releases it and reports why.
uint8_t* UnaryOnNonReal(VMExecState* s, ScriptValue v, const char* stringError) {
  const bool isArray = v.Kind() == VALUE_ARRAY, isString = v.Kind() == VALUE_STRING;
  ScriptValue_Free(&v);
  if (isString) Error(s, "%s", stringError);
  else Error(s, "%s", isArray ? "illegal array use" : "Malformed variable");
  return nullptr;
}

uint8_t* Negate(uint32_t word, uint8_t* sp, VMExecState* s) {
  int type = VM_FirstType(word);
  if (type > VT_STRING) return sp;
  if (!CanPop(s, sp, ItemSize(type))) return nullptr;
  switch (type) {
    case VT_DOUBLE: Store(sp, -Load<double>(sp)); break;
    case VT_FLOAT: Store(sp, -Load<float>(sp)); break;
    case VT_INT:
    case VT_BOOL: Store(sp, static_cast<int32_t>(0u - static_cast<uint32_t>(Load<int32_t>(sp)))); break;
    case VT_LONG: Store(sp, static_cast<int64_t>(0u - static_cast<uint64_t>(Load<int64_t>(sp)))); break;
    case VT_VARIABLE: {
      ScriptValue v = Load<ScriptValue>(sp);
      if (v.Kind() == VALUE_REAL) {
        v.real = -v.real;
        Store(sp, v);
        break;
      }
      return UnaryOnNonReal(s, v, "DoNeg :: Execution Engine - Cannot operate on string type");
    }
    default:
      MemoryManager::Free(Load<char*>(sp));
      Error(s, "DoNeg :: Execution Engine - Cannot operate on string type");
      return nullptr;
  }
  return sp;
}

uint8_t* Not(uint32_t word, uint8_t* sp, VMExecState* s) {
  int type = VM_FirstType(word);
  if (type > VT_STRING) return sp;
  if (!CanPop(s, sp, ItemSize(type))) return nullptr;
  switch (type) {
    case VT_DOUBLE: Store(sp, static_cast<double>(~Convert::TruncToInt64(Load<double>(sp)))); break;
    case VT_FLOAT: Store(sp, static_cast<float>(~Convert::TruncToInt32(Load<float>(sp)))); break;
    case VT_INT: Store(sp, ~Load<int32_t>(sp)); break;
    case VT_LONG: Store(sp, ~Load<int64_t>(sp)); break;
    case VT_BOOL: Store<int32_t>(sp, Load<int32_t>(sp) == 0 ? 1 : 0); break;
    case VT_VARIABLE: {
      ScriptValue v = Load<ScriptValue>(sp);
      if (v.Kind() == VALUE_REAL) {
        v.real = static_cast<double>(~Convert::TruncToInt64(v.real));
        Store(sp, v);
        break;
      }
      return UnaryOnNonReal(s, v, "DoNot :: Execution Engine - Cannot operate on string type");
    }
    default:
      MemoryManager::Free(Load<char*>(sp));
      Error(s, "DoNot :: Execution Engine - Cannot operate on string type");
      return nullptr;
  }
  return sp;
}

char* FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
char* FormatText(const char* format, ...) {
  char buffer[64];
  va_list args;
  va_start(args, format);
  vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  return MemoryManager_StrDup(buffer);
}

// The integer a text parses to, kept to 32 bits.
int32_t ParseInt32(const char* text) {
  if (text == nullptr) return 0;
  long long v = strtoll(text, nullptr, 10);
  return static_cast<int32_t>(static_cast<uint64_t>(v));
}

double ParseReal(const char* text) { return text != nullptr ? strtod(text, nullptr) : 0.0; }

bool IsTrueText(const char* text) { return text != nullptr && strcmp(text, "true") == 0; }

uint8_t* Convert(uint32_t word, uint8_t* sp, VMExecState* s) {
  int from = VM_FirstType(word);
  int to = VM_SecondType(word);
  if (from == to) return sp;
  if (to > VT_STRING || from > VT_STRING) {
    if (from <= VT_STRING) ReleaseItem(s, sp, from);
    Error(s, "DoConv :: Execution Error");
    return nullptr;
  }
  if (!CanPop(s, sp, ItemSize(from))) return nullptr;
  // Read the source into a neutral form.
  double real = 0;
  int64_t integer = 0;
  char* text = nullptr;
  bool isText = false;
  bool isBool = false;
  switch (from) {
    case VT_DOUBLE: real = Load<double>(sp); break;
    case VT_FLOAT: real = Load<float>(sp); break;
    case VT_INT: integer = Load<int32_t>(sp); real = static_cast<double>(integer); break;
    case VT_LONG: integer = Load<int64_t>(sp); real = static_cast<double>(integer); break;
    case VT_BOOL: integer = Load<int32_t>(sp) != 0 ? 1 : 0; real = static_cast<double>(integer); isBool = true; break;
    case VT_STRING: text = Load<char*>(sp); isText = true; break;
    case VT_VARIABLE: {
      ScriptValue v = Load<ScriptValue>(sp);
      if (v.Kind() == VALUE_REAL) {
        real = v.real;
      } else if (v.Kind() == VALUE_STRING) {
        text = v.text;
        isText = true;
      } else {
        ScriptValue_Free(&v);
        Error(s, "Malformed variable");
        return nullptr;
      }
      break;
    }
    default: break;
  }
  sp += ItemSize(from);
  sp -= ItemSize(to);
  Store<uint64_t>(sp, 0);
  const bool fromInteger = from == VT_INT || from == VT_LONG || from == VT_BOOL;
  switch (to) {
    case VT_DOUBLE:
      Store(sp, isText ? ParseReal(text) : real);
      break;
    case VT_FLOAT:
      Store(sp, static_cast<float>(isText ? ParseReal(text) : real));
      break;
    case VT_INT: {
      int32_t v;
      if (isText) v = ParseInt32(text);
      else if (fromInteger) v = static_cast<int32_t>(static_cast<uint64_t>(integer));
      else v = Convert::TruncToInt32(real);
      Store(sp, v);
      break;
    }
    case VT_LONG: {
      int64_t v;
      if (isText) v = ParseInt32(text);
      else if (fromInteger) v = integer;
      else v = Convert::TruncToInt64(real);
      Store(sp, v);
      break;
    }
    case VT_BOOL: {
      bool v;
      if (isText) v = IsTrueText(text);
      else if (fromInteger) v = integer != 0;
      else if (from == VT_VARIABLE) v = std::fabs(real) > 0.5;
      else v = real > 0.5;
      Store<int32_t>(sp, v ? 1 : 0);
      break;
    }
    case VT_VARIABLE: {
      ScriptValue v = ScriptValue_Real(real);
      if (isText) {
        v.kind = VALUE_STRING;
        v.text = text;
        text = nullptr;  // taken over
      }
      Store(sp, v);
      break;
    }
    case VT_STRING: {
      char* out;
      if (isText) {
        out = text;
        text = nullptr;
      } else if (isBool) {
        out = MemoryManager_StrDup(integer != 0 ? "true" : "false");
      } else if (from == VT_INT) {
        out = FormatText("%d", static_cast<int32_t>(integer));
      } else if (from == VT_LONG) {
        out = FormatText("%lld", static_cast<long long>(integer));
      } else {
        out = FormatText("%g", real);
      }
      Store(sp, out);
      break;
    }
    default:
      break;
  }
  MemoryManager::Free(text);  // texts consumed by the conversion
  return sp;
}

}  // namespace

void FreeItem(uint8_t* item, int type) {
  if (type == VT_VARIABLE) {
    ScriptValue v = Load<ScriptValue>(item);
    ScriptValue_Free(&v);
  } else if (type == VT_STRING) {
    MemoryManager::Free(Load<char*>(item));
  }
}

uint8_t* ExecuteOperation(uint32_t word, uint8_t* sp, VMExecState* s) {
  switch (VM_Opcode(word)) {
    case OP_CONV: return Convert(word, sp, s);
    case OP_NEG: return Negate(word, sp, s);
    case OP_NOT: return Not(word, sp, s);
    default: return Binary(word, sp, s);
  }
}

}  // namespace vm
