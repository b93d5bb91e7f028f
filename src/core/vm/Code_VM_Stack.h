// Shared inner workings of the virtual machine: stack items and error raising.
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/vm/Code_VM.h"
#include "core/Function_Math.h"

namespace vm {

constexpr int kSlot = 8;
constexpr int kVarSize = static_cast<int>(sizeof(ScriptValue));

template <typename T>
inline T Load(const uint8_t* p) {
  T value;
  memcpy(&value, p, sizeof(T));
  return value;
}
template <typename T>
inline void Store(uint8_t* p, T value) {
  memcpy(p, &value, sizeof(T));
}

inline int ItemSize(int type) { return type == VT_VARIABLE ? kVarSize : kSlot; }

// The first byte past the current value-stack area.
inline uint8_t* StackTop(const VMExecState* s) { return s->stackArea + s->stackSize; }

// Formats and raises a run-time error; the run stops afterwards.
void Error(VMExecState* s, const char* format, ...) __attribute__((format(printf, 2, 3)));

// True when n more bytes can be popped.
inline bool CanPop(VMExecState* s, uint8_t* sp, int n) {
  if (sp + n <= StackTop(s)) return true;
  Error(s, "Stack underflow");
  return false;
}

// Frees what an item of the given type owns.
void FreeItem(uint8_t* item, int type);

// Records where a run stops (see VMExecState::stopPc); the first stop of a run counts.
inline void NoteStop(VMExecState* s, int32_t pc, bool before) {
  if (s->stopPc >= 0) return;
  s->stopPc = pc;
  s->stopBefore = before;
}

// Frees the texts and values that the value stack of an aborted run still holds, at every call
// depth; a level whose layout cannot be told from its code is left as it is.
void FreeStoppedStack(VMExecState* s);

// One operation of the value set (conv ... sgt, neg, not): the new stack pointer, or null
// after an error.
uint8_t* ExecuteOperation(uint32_t word, uint8_t* sp, VMExecState* s);

// A real operand read in place: doubles, 32-bit integers and real values.
inline bool PeekReal(const uint8_t* p, int type, double* out) {
  switch (type) {
    case VT_DOUBLE:
      *out = Load<double>(p);
      return true;
    case VT_INT:
      *out = Load<int32_t>(p);
      return true;
    case VT_VARIABLE:
      // The whole kind word: a real carrying flags (a deferred read's mark) is no plain real.
      if (Load<uint32_t>(p) != VALUE_REAL) return false;
      *out = Load<double>(p + offsetof(ScriptValue, real));
      return true;
    default:
      return false;
  }
}

// A variable item standing for a read of a text variable that an append consumes: the kind word
// (flags over the real kind, so that releasing it frees nothing) and, in the pointer word, the
// variable's value. An append finds it under the item it adds; any other operation that meets it
// takes the variable's value first (SettleDeferredRead).
constexpr uint32_t kDeferredRead = 0x25000000u | VALUE_REAL;

// Puts a copy of the value a deferred read names in its item's place; other items stay as they are.
inline void SettleDeferredRead(uint8_t* item, const uint8_t* stackTop) {
  if (item + kVarSize > stackTop || Load<uint32_t>(item) != kDeferredRead) return;
  const auto* held = Load<const ScriptValue*>(item + offsetof(ScriptValue, pointer));
  ScriptValue copy{};
  ScriptValue_Copy(&copy, held);
  Store(item, copy);
}

enum FastResult { kFastNone = 0, kFastReal = 1, kFastBool = 2 };

// The frequent operations on two reals: answers kFastNone when the general path must handle them
// (other operations, divisors near zero), else the kind of *result (a real, or 1/0 for a bool).
// Always inlined: it runs once per arithmetic instruction and a call costs as much as the work.
__attribute__((always_inline)) inline int FastRealCompute(uint8_t opcode, double a, double b, double* result) {
  switch (opcode) {
    case OP_ADD: *result = a + b; return kFastReal;
    case OP_SUB: *result = a - b; return kFastReal;
    case OP_MUL: *result = a * b; return kFastReal;
    case OP_DIV:
      if (std::fabs(b) < 1e-10) return kFastNone;
      *result = a / b;
      return kFastReal;
    case OP_MOD:
      if (std::fabs(b) < 1e-10) return kFastNone;
      // Whole non-negative numbers give fmod's exact answer through the integer remainder.
      if (a >= 0 && a < 2147483648.0 && b > -2147483648.0 && b < 2147483648.0 &&
          static_cast<double>(static_cast<int32_t>(a)) == a && static_cast<double>(static_cast<int32_t>(b)) == b &&
          static_cast<int32_t>(b) != -1) {
        *result = static_cast<double>(static_cast<int32_t>(a) % static_cast<int32_t>(b));
      } else {
        *result = std::fmod(a, b);
      }
      return kFastReal;
    // Comparisons under the math epsilon; each its own case so that one jump reaches it.
    case OP_SLT: *result = a - b < -g_MathEpsilon ? 1 : 0; return kFastBool;
    case OP_SLE: *result = a - b <= g_MathEpsilon ? 1 : 0; return kFastBool;
    case OP_SEQ: {
      double d = a - b;
      *result = -g_MathEpsilon < d && d < g_MathEpsilon ? 1 : 0;
      return kFastBool;
    }
    case OP_SNE: {
      double d = a - b;
      *result = d < -g_MathEpsilon || d > g_MathEpsilon ? 1 : 0;
      return kFastBool;
    }
    case OP_SGE: *result = a - b >= -g_MathEpsilon ? 1 : 0; return kFastBool;
    case OP_SGT: *result = a - b > g_MathEpsilon ? 1 : 0; return kFastBool;
    default:
      return kFastNone;
  }
}

// A comparison of two reals as FastRealCompute makes it, answered as a truth value (what a
// branch on its result needs); other operations answer whether their result is not zero.
__attribute__((always_inline)) inline bool FastRealTest(uint8_t opcode, double a, double b) {
  switch (opcode) {
    case OP_SLT: return a - b < -g_MathEpsilon;
    case OP_SLE: return a - b <= g_MathEpsilon;
    case OP_SEQ: {
      double d = a - b;
      return -g_MathEpsilon < d && d < g_MathEpsilon;
    }
    case OP_SNE: {
      double d = a - b;
      return d < -g_MathEpsilon || d > g_MathEpsilon;
    }
    case OP_SGE: return a - b >= -g_MathEpsilon;
    case OP_SGT: return a - b > g_MathEpsilon;
    default: {
      double result = 0;
      FastRealCompute(opcode, a, b, &result);
      return result != 0;
    }
  }
}

// Replaces the items of a fast operation (already read) by its result.
inline uint8_t* PushFastResult(uint8_t* sp, int kind, double result, bool asVariable) {
  if (kind == kFastBool) {
    sp -= kSlot;
    Store<uint64_t>(sp, result != 0 ? 1 : 0);
  } else if (asVariable) {
    sp -= kVarSize;
    Store(sp, ScriptValue_Real(result));
  } else {
    sp -= kSlot;
    Store(sp, result);
  }
  return sp;
}

// The frequent operations on reals, without the general operand decoding. Answers null when the
// general path must handle the pair (integer pairs, strings, divisors near zero, other ops).
inline uint8_t* FastReal(uint32_t word, uint8_t* sp, const uint8_t* stackTop) {
  int rightType = VM_FirstType(word);
  int leftType = VM_SecondType(word);
  if (rightType == VT_INT && leftType == VT_INT) return nullptr;
  int rightSize = ItemSize(rightType), leftSize = ItemSize(leftType);
  if (sp + rightSize + leftSize > stackTop) return nullptr;
  double a, b, result;
  if (!PeekReal(sp, rightType, &b) || !PeekReal(sp + rightSize, leftType, &a)) return nullptr;
  int kind = FastRealCompute(VM_Opcode(word), a, b, &result);
  if (kind == kFastNone) return nullptr;
  return PushFastResult(sp + rightSize + leftSize, kind, result,
                        leftType == VT_VARIABLE || rightType == VT_VARIABLE);
}

}  // namespace vm
