// Shared inner workings of the virtual machine: stack items and error raising.
#pragma once
#include <cstdint>
#include <cstring>

#include "core/Code_VM.h"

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

// One operation of the value set (conv ... sgt, neg, not): the new stack pointer, or null
// after an error.
uint8_t* ExecuteOperation(uint32_t word, uint8_t* sp, VMExecState* s);

}  // namespace vm
