#include "core/vm/Code_VM.h"

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <memory>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/code/Code_Bridge.h"
#include "core/vm/Code_Debug.h"
#include "core/code/Code_Object.h"
#include "core/vm/Code_VM_Stack.h"
#include "core/vm/Code_VM_Translate.h"
#include "core/Console_Log.h"
#include "core/code/Error_Report.h"
#include "core/Function_Table.h"
#include "core/Memory_Manager.h"
#include "core/Message_Box.h"
#include "core/code/Script_Main.h"
#include "core/variables/Variable_Access.h"
#include "core/variables/Variable_List.h"
#include "core/variables/Variable_Names.h"
#include "core/values/Number_Convert.h"

VMExecState* g_pCurrentExec = nullptr;
int32_t g_ArgumentCount = 0;

namespace {

constexpr size_t kStackChunk = 16 * 1024;
constexpr int32_t kStackHeadroom = 1024;
constexpr size_t kMaxCallDepth = 32768;

bool s_trace = false;
// The slot of each built-in id that names argument0 to argument15 (-1 for the others), found by
// name whenever the built-in table has grown. It covers every id a record reading a built-in of
// self can hold (below kVariableBuiltinLimit), so those records look up without a range test.
int8_t s_argumentSlot[kVariableBuiltinLimit];
int32_t s_argumentTableCount = -1;

void ResolveArgumentIds() {
  int32_t count = Variable_BuiltInCount();
  if (count == s_argumentTableCount) return;
  s_argumentTableCount = count;
  memset(s_argumentSlot, -1, sizeof s_argumentSlot);
  char name[16];
  for (int n = 0; n < kScriptArgumentCount; ++n) {
    snprintf(name, sizeof name, "argument%d", n);
    int32_t id = Variable_BuiltInIndex(name);
    if (id >= 0 && id < kVariableBuiltinCapacity) s_argumentSlot[id] = static_cast<int8_t>(n);
  }
}
char s_lastError[1024] = "";
void (*s_pump)() = nullptr;
// Lists kept for reuse after the outermost run ends.
constexpr size_t kPoolKeep = 64;
constexpr int kLocalCacheSize = 32;
// What an empty slot of a local cache points at: no variable has its id.
VariableNode s_noLocal{nullptr, nullptr, 0, -1, ScriptValue{}};
void EmptyLocalCache(VariableNode** cache) { std::fill(cache, cache + kLocalCacheSize, &s_noLocal); }
// Every local list of the machine is one of these.
struct PooledLocals : CVariableList {
  PooledLocals() { EmptyLocalCache(cache); }
  VariableNode* cache[kLocalCacheSize];
};
std::vector<std::unique_ptr<PooledLocals>> s_localPool;
size_t s_poolDepth = 0;

// Out of line: script calls inline ClearPooled, and most scripts (argument-only ones) leave their
// list empty, so the clearing would only weigh on the call sequence's registers.
[[gnu::noinline]] void ClearFilledPooled(PooledLocals* entry) {
  entry->Clear();
  EmptyLocalCache(entry->cache);
}

inline void ClearPooled(PooledLocals* entry) {
  if (entry->Count() == 0) return;  // an empty list has nothing cached
  ClearFilledPooled(entry);
}

__attribute__((noinline)) void GrowLocalPool() { s_localPool.push_back(std::make_unique<PooledLocals>()); }

// Takes the list of the next depth (cleared) and gives it back: inline, as every script call does both.
__attribute__((always_inline)) inline CVariableList* TakeLocals() {
  if (s_poolDepth == s_localPool.size()) GrowLocalPool();
  PooledLocals* entry = s_localPool[s_poolDepth++].get();
  ClearPooled(entry);
  return entry;
}

// The list of the scripts whose code names no local (VMTranslation::mayUseLocals): always empty,
// shared, and not part of the pool.
PooledLocals s_noLocals;

inline void GiveBackLocals(CVariableList* list) {
  if (list == &s_noLocals) {
    ClearPooled(&s_noLocals);  // nothing to clear unless the code's scan was wrong
    return;
  }
  if (list == nullptr || s_poolDepth == 0) return;
  ClearPooled(static_cast<PooledLocals*>(list));
  --s_poolDepth;
}
int32_t s_nestedRuns = 0;
VMExtensionHooks s_extensionHooks;

using vm::kSlot;
using vm::kVarSize;
using vm::Load;
using vm::Store;

// Copies a whole value between the stack and variables, without a temporary.
__attribute__((always_inline)) inline void CopyValue(void* to, const void* from) { memcpy(to, from, kVarSize); }

// Copies a whole value to where it may overlap: read whole (its first 16 bytes as one vector, the
// widths whole values are copied with), then written, with no temporary left in memory.
__attribute__((always_inline)) inline void MoveValue(void* to, const void* from) {
  static_assert(sizeof(ScriptValue) == 24);
  typedef uint64_t Words __attribute__((vector_size(16)));
  Words head;
  uint64_t tail;
  memcpy(&head, from, 16);
  memcpy(&tail, static_cast<const uint8_t*>(from) + 16, 8);
  memcpy(to, &head, 16);
  memcpy(static_cast<uint8_t*>(to) + 16, &tail, 8);
}

// Writes the real value r as a whole value item (what storing ScriptValue_Real(r) writes): the
// kind and pointer words in one 16-byte store and the real in one 8-byte store, the widths whole
// values are copied with, so that a copy read soon after is forwarded from the stores.
inline void StoreReal(uint8_t* p, double r) {
  static_assert(offsetof(ScriptValue, real) == 16 && sizeof(ScriptValue) == 24);
  const uint64_t zero[2] = {0, 0};
  memcpy(p, zero, 16);
  Store(p + 16, r);
}

void StackOverflow(VMExecState* s, const char* name) {
  snprintf(s_lastError, sizeof(s_lastError), "Stack overflow...");
  MessageBox_ShowFatal("Stack overflow...", name != nullptr ? name : "");
  if (s != nullptr) {
    vm::NoteStop(s, s->pc, false);
    s->aborted = true;
    s->pc = VM_CodeSize(s);
  }
}

// Gives the value stack at least `bytes` free bytes below the stack pointer; false when it cannot
// grow any further.
bool Reserve(VMExecState* s, size_t bytes) {
  while (static_cast<size_t>(s->sp - s->stackArea) < bytes + kStackHeadroom) {
    size_t newSize = s->stackSize + kStackChunk;
    if (newSize > kVMMaxStackBytes) return false;
    uint8_t* area = static_cast<uint8_t*>(MEM_ALLOC(newSize, false));
    memcpy(area + (newSize - s->stackSize), s->stackArea, s->stackSize);
    ptrdiff_t delta = (area + newSize) - (s->stackArea + s->stackSize);
    // Script arguments read where their calls left them on the stack move with it.
    auto follow = [s, delta](ScriptArgumentBlock& block) {
      auto* at = reinterpret_cast<uint8_t*>(block.values);
      if (at >= s->stackArea && at < s->stackArea + s->stackSize)
        block.values = reinterpret_cast<ScriptValue*>(at + delta);
    };
    follow(g_ScriptArguments);
    for (int32_t d = 0; d < s->depth; ++d) follow(s->frames[static_cast<size_t>(d)].arguments);
    s->sp += delta;
    s->initialSp += delta;
    MemoryManager::Free(s->stackArea);
    s->stackArea = area;
    s->stackSize = newSize;
  }
  return true;
}

const char* VariableName(int32_t id) {
  const char* name = id < kVariableBuiltinLimit ? Variable_BuiltInName(id) : Code_Variable_NameOf(id);
  return name != nullptr ? name : "<unknown variable>";
}

// A built-in variable of an instance: its getter answers.
inline bool ReadBuiltin(CRunInstance* instance, int32_t id, int32_t index, ScriptValue* out) {
  if (instance == nullptr) return false;
  const BuiltinVariableEntry* entry = Variable_BuiltInEntry(id);
  return entry != nullptr && entry->getter != nullptr && entry->getter(instance, index, out);
}

bool ReadVariable(VMExecState* s, int32_t target, int32_t id, int32_t index, ScriptValue* out) {
  // Built-in variables are never declared globals.
  if (id < kVariableBuiltinLimit && (target == kTargetImplicit || target == kTargetSelf))
    return ReadBuiltin(s->self, id, index, out);
  switch (target) {
    case kTargetLocal:
      return s->locals != nullptr && s->locals->GetValue(id, index, out);
    case kTargetImplicit:
      if (Variable_IsGlobalDefined(id)) return Variable_ReadGlobal(id, index, out);
      return s->self != nullptr && Variable_ReadInstance(s->self, id, index, out);
    case kTargetGlobal:
      return Variable_ReadGlobal(id, index, out);
    case kTargetNoone:
      *out = ScriptValue_Real(0);
      return true;
    case kTargetSelf:
      return s->self != nullptr && Variable_ReadInstance(s->self, id, index, out);
    case kTargetOther:
      return s->other != nullptr && Variable_ReadInstance(s->other, id, index, out);
    default:
      return Variable_ReadTarget(target, id, index, out);
  }
}

bool WriteVariable(VMExecState* s, int32_t target, int32_t id, int32_t index, const ScriptValue* value) {
  switch (target) {
    case kTargetLocal:
      if (s->locals == nullptr) return false;
      s->locals->SetValue(id, index, value);
      return true;
    case kTargetImplicit:
      if (Variable_IsGlobalDefined(id)) return Variable_WriteGlobal(id, index, value);
      return s->self != nullptr && Variable_WriteInstance(s->self, id, index, value);
    case kTargetGlobal:
      return Variable_WriteGlobal(id, index, value);
    case kTargetNoone:
      return true;
    case kTargetSelf:
      return s->self != nullptr && Variable_WriteInstance(s->self, id, index, value);
    case kTargetOther:
      return s->other != nullptr && Variable_WriteInstance(s->other, id, index, value);
    default:
      return Variable_WriteTarget(target, id, index, value);
  }
}

// The node of local id, using the run's small cache; added when missing if create is true.
VariableNode* LocalNode(VMExecState* s, int32_t id, bool create) {
  VariableNode*& slot = s->localCache[id & (kLocalCacheSize - 1)];
  if (slot->id == id) return slot;
  VariableNode* node = create ? s->locals->FindOrAdd(id) : s->locals->Find(id);
  if (node != nullptr) slot = node;
  return node;
}

// Points the state at the cache of its (pooled) local list.
void ForgetLocalCache(VMExecState* s) { s->localCache = static_cast<PooledLocals*>(s->locals)->cache; }

struct VariableAddress {
  int32_t id;
  int32_t index;
  int32_t target;
};

// Pops the index and target a variable operand asks for.
bool PopAddress(VMExecState* s, uint8_t*& sp, uint32_t word, const uint8_t* operand, VariableAddress* out) {
  uint32_t v = Load<uint32_t>(operand);
  out->id = static_cast<int32_t>(v & kVarIdMask);
  out->index = -1;
  if ((v & kVarNoIndex) == 0) {
    if (!vm::CanPop(s, sp, kSlot)) return false;
    out->index = Load<int32_t>(sp);
    sp += kSlot;
  }
  if ((v & kVarTargetInImmediate) != 0) {
    out->target = VM_Immediate(word);
  } else {
    if (!vm::CanPop(s, sp, kSlot)) return false;
    out->target = Load<int32_t>(sp);
    sp += kSlot;
  }
  if ((v & kVarInstanceOffset) != 0) out->target += kTargetInstanceBase;
  return true;
}

uint8_t* PushVariable(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecState* s) {
  VariableAddress a;
  if (!PopAddress(s, sp, word, operand, &a)) return nullptr;
  if (a.target == kTargetLocal && a.index == -1 && s->locals != nullptr) {
    // The common case of a whole real local: no copy routine needed.
    const VariableNode* node = LocalNode(s, a.id, false);
    if (node != nullptr && node->value.Kind() == VALUE_REAL) {
      sp -= kVarSize;
      Store(sp, node->value);
      return sp;
    }
  }
  ArrayIndexError.failed = 0;
  ScriptValue out = ScriptValue_Real(0);
  if (!ReadVariable(s, a.target, a.id, a.index, &out)) {
    ScriptValue_Free(&out);
    if (ArrayIndexError.failed) {
      vm::Error(s, "Push :: Execution Error - Variable Index [%d,%d] out of range [%d,%d] - %d.%s(%d,%d)",
                ArrayIndexError.row, ArrayIndexError.column, ArrayIndexError.rowCount, ArrayIndexError.rowLength,
                a.target, VariableName(a.id), a.id, a.index);
    } else {
      vm::Error(s, "Push :: Execution Error - Variable Get %d.%s(%d, %d)", a.target, VariableName(a.id), a.id,
                a.index);
    }
    return nullptr;
  }
  sp -= kVarSize;
  Store(sp, out);
  return sp;
}

// Pops an item of the given type as a whole value (texts are taken over).
bool PopAsValue(VMExecState* s, uint8_t*& sp, int type, ScriptValue* out) {
  *out = ScriptValue_Real(0);
  if (type > VT_STRING) {
    vm::Error(s, "Pop :: Execution Engine");
    return false;
  }
  if (!vm::CanPop(s, sp, vm::ItemSize(type))) return false;
  switch (type) {
    case VT_DOUBLE: out->real = Load<double>(sp); break;
    case VT_FLOAT: out->real = Load<float>(sp); break;
    case VT_INT: out->real = Load<int32_t>(sp); break;
    case VT_LONG: out->real = static_cast<double>(Load<int64_t>(sp)); break;
    case VT_BOOL: out->real = Load<int32_t>(sp) != 0 ? 1.0 : 0.0; break;
    case VT_STRING:
      out->kind = VALUE_STRING;
      out->text = Load<char*>(sp);
      break;
    case VT_VARIABLE: *out = Load<ScriptValue>(sp); break;
    default: break;
  }
  sp += vm::ItemSize(type);
  return true;
}

uint8_t* SwapItems(uint32_t word, uint8_t* sp, VMExecState* s) {
  int size = vm::ItemSize(VM_SecondType(word));
  int n = static_cast<int8_t>(word & 0xFF) * 4;
  int move = static_cast<int8_t>((word >> 8) & 0xFF) * 4;
  if (n < 0 || !vm::CanPop(s, sp, size + n)) {
    if (n < 0) vm::Error(s, "Pop :: Execution Error - Instruction malformed");
    return nullptr;
  }
  uint8_t top[sizeof(ScriptValue)];
  memcpy(top, sp, static_cast<size_t>(size));
  memmove(sp, sp + size, static_cast<size_t>(n));
  memcpy(sp + n, top, static_cast<size_t>(size));
  uint8_t* moved = sp + move;
  if (moved > vm::StackTop(s) || moved < s->stackArea) {
    vm::Error(s, "Pop :: Execution Error - Instruction malformed");
    return nullptr;
  }
  return moved;
}

// The error of a store that failed: a refused write, or an index out of range.
void ReportStoreFailure(VMExecState* s, bool ok, int32_t id) {
  if (!ok && !ArrayIndexError.failed) {
    vm::Error(s, "Pop :: Execution Error - Variable set failed %s - read only variable?", VariableName(id));
  } else {
    vm::Error(s, "Pop :: Execution Error - Variable index out of range %s", VariableName(id));
  }
}

uint8_t* PopVariable(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecState* s) {
  int first = VM_FirstType(word);
  if (first == VT_ERROR) return SwapItems(word, sp, s);
  if (first != VT_INT && first != VT_VARIABLE) {
    vm::Error(s, "Pop :: Execution Error - Instruction malformed");
    return nullptr;
  }
  ScriptValue value;
  VariableAddress a;
  if (first == VT_INT) {
    if (!PopAsValue(s, sp, VM_SecondType(word), &value)) return nullptr;
    if (!PopAddress(s, sp, word, operand, &a)) {
      ScriptValue_Free(&value);
      return nullptr;
    }
  } else {
    if (!PopAddress(s, sp, word, operand, &a)) return nullptr;
    if (!PopAsValue(s, sp, VM_SecondType(word), &value)) return nullptr;
  }
  if (a.target == kTargetLocal && a.index == -1 && s->locals != nullptr) {
    // A whole local takes the popped value over (what a copy and a free would leave).
    VariableNode* node = LocalNode(s, a.id, true);
    ScriptValue_Free(&node->value);
    node->value = value;
    return sp;
  }
  ArrayIndexError.failed = 0;
  bool ok = WriteVariable(s, a.target, a.id, a.index, &value);
  ScriptValue_Free(&value);
  if (!ok || ArrayIndexError.failed) {
    ReportStoreFailure(s, ok, a.id);
    return nullptr;
  }
  return sp;
}

uint8_t* Duplicate(uint32_t word, uint8_t* sp, VMExecState* s) {
  int type = VM_FirstType(word);
  int32_t copies = VM_Immediate(word) + 1;
  if (copies <= 0) return sp;
  if (type <= VT_BOOL) {
    size_t block = static_cast<size_t>(copies) * kSlot;
    if (!vm::CanPop(s, sp, static_cast<int>(block))) return nullptr;
    s->sp = sp;
    if (!Reserve(s, block)) {
      StackOverflow(s, s->name);
      return nullptr;
    }
    sp = s->sp;
    memmove(sp - block, sp, block);
    return sp - block;
  }
  if (type != VT_VARIABLE && type != VT_STRING) return sp;
  int size = vm::ItemSize(type);
  if (!vm::CanPop(s, sp, size)) return nullptr;
  s->sp = sp;
  if (!Reserve(s, static_cast<size_t>(copies) * static_cast<size_t>(size))) {
    StackOverflow(s, s->name);
    return nullptr;
  }
  sp = s->sp;
  for (int32_t k = 0; k < copies; ++k) {
    if (type == VT_VARIABLE) {
      ScriptValue top = Load<ScriptValue>(sp);
      ScriptValue copy = ScriptValue_Real(0);
      ScriptValue_Copy(&copy, &top);
      sp -= kVarSize;
      Store(sp, copy);
    } else {
      char* copy = MemoryManager_StrDup(Load<char*>(sp));
      sp -= kSlot;
      Store(sp, copy);
    }
  }
  return sp;
}

void FreeEnvArrays(VMExecState* s, int32_t depth) {
  for (size_t i = s->envArrays.size(); i-- > 0;) {
    if (s->envArrays[i].depth < depth) continue;
    MemoryManager::Free(s->envArrays[i].instances);
    s->envArrays.erase(s->envArrays.begin() + static_cast<ptrdiff_t>(i));
  }
}

void ForgetEnvArray(VMExecState* s, CRunInstance** instances) {
  for (size_t i = s->envArrays.size(); i-- > 0;) {
    if (s->envArrays[i].instances != instances) continue;
    s->envArrays.erase(s->envArrays.begin() + static_cast<ptrdiff_t>(i));
    break;
  }
  MemoryManager::Free(instances);
}

// The call frames are kept for reuse: frames[0, depth) are the live ones.
__attribute__((noinline)) void GrowFrames(VMExecState* s) {
  s->frames.emplace_back();
  s->frameLimit = static_cast<int32_t>(std::min(s->frames.size(), kMaxCallDepth));
}

// Argument slots are tested one test and one fixed-offset read per slot for the first four and by
// a loop past them: calls pass a few values, and a loop's set-up cost more than the reads.
#define VM_FIRST_SLOTS_THEN_LOOP(n, MOVE) \
  do {                                    \
    if ((n) <= 0) break;                  \
    MOVE(0);                              \
    if ((n) <= 1) break;                  \
    MOVE(1);                              \
    if ((n) <= 2) break;                  \
    MOVE(2);                              \
    if ((n) <= 3) break;                  \
    MOVE(3);                              \
    for (int32_t k = 4; k < (n); ++k) MOVE(k); \
  } while (false)

// Whether one of values [0, n) owns something: a real owns nothing, and the kind of a real is 0.
__attribute__((always_inline)) inline bool AnyOwns(const ScriptValue* values, int32_t n) {
  static_assert(VALUE_REAL == 0);
  uint32_t kinds = 0;
#define VM_KIND_OF_SLOT(i) kinds |= values[i].kind
  VM_FIRST_SLOTS_THEN_LOOP(n, VM_KIND_OF_SLOT);
#undef VM_KIND_OF_SLOT
  return (kinds & kValueKindMask) != 0;
}

// True when values [0, n) are all reals without flags, as a built-in's short form takes them.
__attribute__((always_inline)) inline bool AllPlainReals(const ScriptValue* values, int32_t n) {
  uint32_t kinds = 0;
#define VM_KIND_OF_SLOT(i) kinds |= values[i].kind
  VM_FIRST_SLOTS_THEN_LOOP(n, VM_KIND_OF_SLOT);
#undef VM_KIND_OF_SLOT
  return kinds == VALUE_REAL;
}
#undef VM_FIRST_SLOTS_THEN_LOOP

// Copies the numbers of plain reals [0, n), n at most kBuiltinRealFormArgumentsMax; true, for use
// in a condition.
__attribute__((always_inline)) inline bool RealsOf(const ScriptValue* values, int32_t n, double* reals) {
  for (int32_t i = 0; i < n && i < kBuiltinRealFormArgumentsMax; ++i) reals[i] = values[i].real;
  return true;
}

// Frees what values [0, n) own; out of line, since calls mostly pass reals.
[[gnu::noinline]] void FreeOwning(ScriptValue* values, int32_t n) {
  for (int32_t i = 0; i < n; ++i)
    if (values[i].Kind() != VALUE_REAL) ScriptValue_Free(&values[i]);
}

// A call saves self and other, and code to text, as two blocks and its return puts them back:
// both structures lay these fields out alike.
#define VM_SAME_LAYOUT(first, last)                                                         \
  static_assert(offsetof(VMExecState, last) - offsetof(VMExecState, first) ==                \
                offsetof(VMCallFrame, last) - offsetof(VMCallFrame, first))
VM_SAME_LAYOUT(self, other);
VM_SAME_LAYOUT(code, name);
VM_SAME_LAYOUT(code, debug);
VM_SAME_LAYOUT(code, text);
#undef VM_SAME_LAYOUT
constexpr size_t kSelfBlock = offsetof(VMCallFrame, other) + sizeof(CRunInstance*) - offsetof(VMCallFrame, self);
constexpr size_t kCodeBlock = offsetof(VMCallFrame, text) + sizeof(const char*) - offsetof(VMCallFrame, code);
using VMEnteredFields = decltype(VMTranslation::entered);
static_assert(sizeof(VMEnteredFields) == kCodeBlock &&
              offsetof(VMEnteredFields, name) == offsetof(VMExecState, name) - offsetof(VMExecState, code) &&
              offsetof(VMEnteredFields, debug) == offsetof(VMExecState, debug) - offsetof(VMExecState, code) &&
              offsetof(VMEnteredFields, text) == offsetof(VMExecState, text) - offsetof(VMExecState, code));

// Frees the callee's argument values (where its call left them, or in the block they moved to)
// and makes the caller's current again. ownNothing: the caller has seen every one hold a real.
inline void RestoreArguments(const VMCallFrame& f, bool ownNothing = false) {
  ScriptArgumentBlock& current = g_ScriptArguments;
  if (!ownNothing && AnyOwns(current.values, current.used)) FreeOwning(current.values, current.used);
  if (current.owned != nullptr) [[unlikely]] MemoryManager::Free(current.owned);
  current = f.arguments;
}

// Leaves the innermost script call: the caller's state comes back and value takes the place of
// the call's arguments (null: the caller puts it there; the answer is then the stack pointer
// above it).
// f is the innermost frame (passed in by callers that already hold it: the threaded loop is built
// without global CSE, so a second lookup would be computed again).
__attribute__((always_inline)) inline uint8_t* ReturnFromCall(VMExecState* s, const ScriptValue* value,
                                                              const VMCallFrame& f, const uint8_t* stackTop,
                                                              bool argumentsOwnNothing = false) {
  if (!s->envArrays.empty()) FreeEnvArrays(s, s->depth);
  RestoreArguments(f, argumentsOwnNothing);
  GiveBackLocals(s->locals);
  // From the frame's copy: the state's would be read back after the store.
  CVariableList* locals = f.locals;
  s->locals = locals;
  s->localCache = static_cast<PooledLocals*>(locals)->cache;
  s->pc = f.pc;
  memcpy(&s->self, &f.self, kSelfBlock);
  memcpy(&s->code, &f.code, kCodeBlock);
  g_ArgumentCount = f.argCount;
  uint8_t* sp = const_cast<uint8_t*>(stackTop) - f.stackDistance;
  --s->depth;
  if (value == nullptr) return sp;
  sp -= kVarSize;
  memcpy(sp, value, kVarSize);
  return sp;
}

__attribute__((always_inline)) inline uint8_t* ReturnFromCall(VMExecState* s, const ScriptValue* value) {
  return ReturnFromCall(s, value, s->frames[static_cast<size_t>(s->depth) - 1], vm::StackTop(s));
}

__attribute__((always_inline)) inline uint8_t* EnterScript(VMExecState* s, uint8_t* sp, CCode* code, int32_t argc);

__attribute__((always_inline)) inline uint8_t* CallScript(VMExecState* s, uint8_t* sp, int32_t id, int32_t argc) {
  CScript* script = Script_At(id - kFunctionIdScriptBase);
  ScriptValue* args = reinterpret_cast<ScriptValue*>(sp);
  // A call that fails takes its arguments with it, as every failed instruction does its operands.
  if (script == nullptr) {
    FreeOwning(args, argc);
    vm::Error(s, "call to non-existent script\n");
    return nullptr;
  }
  CCode* code = script->m_code;
  if (code == nullptr || code->m_bytecode == nullptr) {
    for (int32_t i = 0; i < argc; ++i) ScriptValue_Free(&args[i]);
    sp += static_cast<size_t>(argc) * kVarSize;
    sp -= kVarSize;
    Store(sp, ScriptValue_Real(0));
    return sp;
  }
  if (static_cast<size_t>(s->depth) >= kMaxCallDepth) {
    FreeOwning(args, argc);
    StackOverflow(s, s->name);
    return nullptr;
  }
  if (argc > kScriptArgumentCount) {
    // The compiler never passes more; foreign bytecode must not write past the argument slots
    // (nor have what it passes taken for values).
    vm::Error(s, "Wrong number of arguments to function or script.");
    return nullptr;
  }
  if (s_trace) g_pConsoleOutput->Log("script call = %s\n", Script_NameOf(id - kFunctionIdScriptBase));
  return EnterScript(s, sp, code, argc);
}

// Enters a script with bytecode whose argc arguments are on top of the stack: the caller's state
// goes into a new call frame. The depth and the argument count are within their limits.
__attribute__((always_inline)) inline uint8_t* EnterScript(VMExecState* s, uint8_t* sp, CCode* code, int32_t argc) {
  ScriptValue* args = reinterpret_cast<ScriptValue*>(sp);
  int32_t depth = s->depth;
  if (depth >= s->frameLimit) GrowFrames(s);  // below the depth limit
  VMCallFrame& f = s->frames[static_cast<size_t>(depth)];
  f.returnRecord = nullptr;
  f.pc = s->pc;
  memcpy(&f.self, &s->self, kSelfBlock);
  memcpy(&f.code, &s->code, kCodeBlock);
  f.argCount = g_ArgumentCount;
  f.locals = s->locals;
  // The arguments stay where they are: the callee reads them there and its items go below them.
  f.arguments = g_ScriptArguments;
  g_ScriptArguments = ScriptArgumentBlock{args, argc, argc, nullptr};
  f.argumentBytes = argc * kVarSize;
  f.stackDistance = static_cast<size_t>(vm::StackTop(s) - sp) - f.argumentBytes;
  s->code = code->m_bytecode;
  s->debug = code->m_debugEntries;
  s->text = code->m_vmText;
  s->name = code->m_compileName != nullptr ? code->m_compileName : "";
  s->pc = 0;  // the line stays 0: no run sets it
  g_ArgumentCount = argc;
  s->locals = TakeLocals();
  ForgetLocalCache(s);
  s->depth = depth + 1;
  return sp;
}

__attribute__((always_inline)) inline uint8_t* Call(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecState* s) {
  if (VM_FirstType(word) != VT_INT) {
    vm::Error(s, "DoCall :: Execution Engine type error");
    return nullptr;
  }
  int32_t id = Load<int32_t>(operand);
  int32_t argc = VM_Immediate(word);
  if (argc < 0) argc = 0;
  if (!vm::CanPop(s, sp, argc * kVarSize)) return nullptr;
  if (id >= kFunctionIdScriptBase && id < kFunctionIdExtensionBase) return CallScript(s, sp, id, argc);
  ScriptValue* args = reinterpret_cast<ScriptValue*>(sp);
  ScriptValue result = ScriptValue_Real(0);
  if (id >= kFunctionIdExtensionBase) {
    if (s_extensionHooks.callDLL != nullptr) s_extensionHooks.callDLL(id - kFunctionIdExtensionBase, argc, args, &result);
  } else {
    const BuiltinFunctionEntry* entry = Code_Function_Entry(id);
    if (s_trace && entry != nullptr) g_pConsoleOutput->Log("func call = %s\n", entry->name);
    if (entry != nullptr && entry->routine != nullptr) {
      s->sp = sp;
      entry->routine(result, s->self, s->other, argc, args);
      g_pCurrentExec = s;
    }
  }
  if (AnyOwns(args, argc)) FreeOwning(args, argc);
  sp += static_cast<size_t>(argc) * kVarSize;
  sp -= kVarSize;
  CopyValue(sp, &result);
  return sp;
}

__attribute__((always_inline)) inline uint8_t* Return(uint32_t word, uint8_t* sp, VMExecState* s) {
  int type = VM_FirstType(word);
  if (s->depth == 0) {
    s->pc = VM_CodeSize(s);
    s->resultReady = type == VT_VARIABLE && sp + kVarSize <= s->initialSp;
    return sp;
  }
  // A whole value (the usual case) needs no conversion.
  ScriptValue value;
  if (type == VT_VARIABLE && sp + kVarSize <= vm::StackTop(s)) {
    value = Load<ScriptValue>(sp);
  } else if (!PopAsValue(s, sp, type, &value)) {
    return nullptr;
  }
  return ReturnFromCall(s, &value);
}

uint8_t* Exit(uint8_t* sp, VMExecState* s) {
  if (s->depth == 0) {
    s->pc = VM_CodeSize(s);
    return sp;
  }
  const ScriptValue zero = ScriptValue_Real(0);
  return ReturnFromCall(s, &zero);
}

void Branch(VMExecState* s, uint32_t word) {
  int64_t target = static_cast<int64_t>(s->pc) - 4 + static_cast<int64_t>(VM_BranchOffset(word)) * 4;
  // A branch outside the code ends it.
  s->pc = (target < 0 || target > VM_CodeSize(s)) ? VM_CodeSize(s) : static_cast<int32_t>(target);
}

void CountBranch(VMExecState* s) {
  if ((++s->branchCount & 4095u) == 0 && s_pump != nullptr) s_pump();
}

uint8_t* PushEnvironment(uint32_t word, uint8_t* sp, VMExecState* s) {
  if (!vm::CanPop(s, sp, kSlot)) return nullptr;
  int32_t target = Load<int32_t>(sp);
  sp += kSlot;
  if (target == kTargetGlobal) {
    vm::Error(s, "Cannot use global in with statement");
    return nullptr;
  }
  if (target == kTargetLocal) {
    vm::Error(s, "Cannot use local in with statement");
    return nullptr;
  }
  CRunInstance* savedSelf = s->self;
  CRunInstance* savedOther = s->other;
  CRunInstance* newOther = s->self;
  // One list reused by every environment: it is copied out before any code runs.
  static std::vector<CRunInstance*> list;
  list.clear();
  IInstanceDirectory* directory = Variable_InstanceDirectory();
  if (target == kTargetSelf || target == kTargetImplicit) {
    if (s->self != nullptr) list.push_back(s->self);
  } else if (target == kTargetOther) {
    if (s->other != nullptr) list.push_back(s->other);
  } else if (directory != nullptr && target == kTargetAll) {
    directory->CollectLive(InstanceWalk::ActiveRoom, 0, false, &list);
  } else if (directory != nullptr && target >= 0 && target < kTargetInstanceBase) {
    directory->CollectLive(InstanceWalk::ObjectInstances, target, false, &list);
    directory->CollectLive(InstanceWalk::PendingObjectChange, target, true, &list);
    directory->CollectLive(InstanceWalk::PendingActivation, target, true, &list);
  } else if (directory != nullptr && target >= kTargetInstanceBase) {
    CRunInstance* instance = directory->FindInstance(target);
    if (instance != nullptr && Variable_IsLive(instance)) list.push_back(instance);
  }
  auto push = [&sp](int64_t word64) {
    sp -= kSlot;
    Store(sp, word64);
  };
  push(reinterpret_cast<intptr_t>(savedSelf));
  push(reinterpret_cast<intptr_t>(savedOther));
  size_t count = list.size();
  if (count == 0) {
    push(0);
    Branch(s, word);
    return sp;
  }
  if (count <= 2) {
    push(0);
    if (count == 2) push(reinterpret_cast<intptr_t>(list[1]));
    s->self = list[0];
  } else {
    // Slot 0 stays null: the walk through the array ends there.
    auto** instances = static_cast<CRunInstance**>(MEM_ALLOC(sizeof(CRunInstance*) * (count + 1), false));
    instances[0] = nullptr;
    memcpy(instances + 1, list.data(), sizeof(CRunInstance*) * count);
    s->envArrays.push_back(VMEnvArray{instances, s->depth});
    push(reinterpret_cast<intptr_t>(instances));
    push(static_cast<int64_t>(count) - 1);
    push(-1);
    s->self = instances[count];
  }
  s->other = target == kTargetOther ? savedSelf : newOther;
  return sp;
}

uint8_t* PopEnvironment(uint32_t word, uint8_t* sp, VMExecState* s) {
  bool leave = ((word >> 16) & 0xFF) == kPopEnvBreakTypes;
  for (;;) {
    if (!vm::CanPop(s, sp, kSlot)) return nullptr;
    int64_t top = Load<int64_t>(sp);
    if (top == -1) {
      if (!vm::CanPop(s, sp, 5 * kSlot)) return nullptr;
      int64_t position = Load<int64_t>(sp + kSlot);
      auto** instances = reinterpret_cast<CRunInstance**>(Load<intptr_t>(sp + 2 * kSlot));
      CRunInstance* next = (!leave && position >= 0) ? instances[position] : nullptr;
      if (next != nullptr) {
        s->self = next;
        Store<int64_t>(sp + kSlot, position - 1);
        Branch(s, word);
        return sp;
      }
      ForgetEnvArray(s, instances);
      s->other = reinterpret_cast<CRunInstance*>(Load<intptr_t>(sp + 3 * kSlot));
      s->self = reinterpret_cast<CRunInstance*>(Load<intptr_t>(sp + 4 * kSlot));
      return sp + 5 * kSlot;
    }
    if (top == 0) {
      if (!vm::CanPop(s, sp, 3 * kSlot)) return nullptr;
      s->other = reinterpret_cast<CRunInstance*>(Load<intptr_t>(sp + kSlot));
      s->self = reinterpret_cast<CRunInstance*>(Load<intptr_t>(sp + 2 * kSlot));
      return sp + 3 * kSlot;
    }
    sp += kSlot;
    if (!leave) {
      s->self = reinterpret_cast<CRunInstance*>(top);
      Branch(s, word);
      return sp;
    }
  }
}

uint8_t* Push(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecState* s) {
  int type = VM_FirstType(word);
  switch (type) {
    case VT_DOUBLE:
    case VT_LONG:
      sp -= kSlot;
      memcpy(sp, operand, 8);
      return sp;
    case VT_INT:
      // Sign-extended, as every other path pushes a 32-bit integer.
      sp -= kSlot;
      Store<int64_t>(sp, Load<int32_t>(operand));
      return sp;
    case VT_BOOL:
    case VT_FLOAT:
      sp -= kSlot;
      Store<uint64_t>(sp, 0);
      memcpy(sp, operand, 4);
      return sp;
    case VT_STRING: {
      const char* text = s->code->StringAt(Load<int32_t>(operand));
      sp -= kSlot;
      Store(sp, MemoryManager_StrDup(text));
      return sp;
    }
    case VT_ERROR:
      sp -= kSlot;
      Store<int64_t>(sp, VM_Immediate(word));
      return sp;
    case VT_VARIABLE:
      return PushVariable(word, sp, operand, s);
    default:
      return sp;
  }
}

// Stops every call of an aborted run: arguments, local lists and instance arrays come back.
void UnwindFrames(VMExecState* s) {
  while (s->depth > 0) {
    VMCallFrame& f = s->frames[static_cast<size_t>(s->depth) - 1];
    RestoreArguments(f);
    VM_GiveBackLocalList(s->locals);
    s->locals = f.locals;
    ForgetLocalCache(s);
    --s->depth;
  }
}

// Takes a real or whole value item of the given type off the stack as a value, or answers false
// for the types the general path converts.
inline bool PopPlainValue(uint8_t*& sp, int type, ScriptValue* out) {
  switch (type) {
    case VT_VARIABLE: *out = Load<ScriptValue>(sp); sp += kVarSize; return true;
    case VT_DOUBLE: *out = ScriptValue_Real(Load<double>(sp)); sp += kSlot; return true;
    case VT_INT: *out = ScriptValue_Real(Load<int32_t>(sp)); sp += kSlot; return true;
    default: return false;
  }
}

constexpr uint32_t kDirectLocal = kVarNoIndex | kVarTargetInImmediate;
// conv.i.v, which follows a whole-number constant passed as an argument.
constexpr uint32_t kConvIntToVariable =
    (uint32_t{OP_CONV} << 24) | (uint32_t{VT_VARIABLE} << 20) | (uint32_t{VT_INT} << 16);
// conv.v.i, which follows a variable read used as a target or an index.
constexpr uint32_t kConvVariableToInt =
    (uint32_t{OP_CONV} << 24) | (uint32_t{VT_INT} << 20) | (uint32_t{VT_VARIABLE} << 16);

// The branch target of a word at pc - 4, or the code size for a target outside the code.
inline int32_t BranchTarget(int32_t pc, uint32_t word, int32_t codeSize) {
  int64_t target = static_cast<int64_t>(pc) - 4 + static_cast<int64_t>(VM_BranchOffset(word)) * 4;
  return (target < 0 || target > codeSize) ? codeSize : static_cast<int32_t>(target);
}

// The node of a local in the run's cache, or null.
__attribute__((always_inline)) inline VariableNode* CachedLocal(VMExecState* s, int32_t id) {
  VariableNode* node = s->localCache[id & (kLocalCacheSize - 1)];
  return node->id == id ? node : nullptr;
}

// CachedLocal for a reader of a plain real (a kind without flags): null as well when the value is
// anything else. The id and the kind are side by side, so one compare tests both.
// A reader of several locals passes the cache it read once.
__attribute__((always_inline)) inline VariableNode* CachedRealLocal(VariableNode* const* cache, int32_t id) {
  static_assert(VALUE_REAL == 0 && offsetof(ScriptValue, kind) == 0 &&
                offsetof(VariableNode, value) == offsetof(VariableNode, id) + sizeof(int32_t));
  VariableNode* node = cache[id & (kLocalCacheSize - 1)];
  uint64_t idAndKind;
  memcpy(&idAndKind, reinterpret_cast<const uint8_t*>(node) + offsetof(VariableNode, id), sizeof idAndKind);
  return idAndKind == static_cast<uint32_t>(id) ? node : nullptr;
}
__attribute__((always_inline)) inline VariableNode* CachedRealLocal(VMExecState* s, int32_t id) {
  return CachedRealLocal(s->localCache, id);
}

// The node of a local holding a real, past the cache when it misses; null for no node or another
// kind.
[[gnu::noinline]] VariableNode* UncachedRealLocal(VMExecState* s, int32_t id) {
  VariableNode* node = LocalNode(s, id, false);
  return node != nullptr && node->value.Kind() == VALUE_REAL ? node : nullptr;
}
__attribute__((always_inline)) inline VariableNode* RealLocal(VMExecState* s, int32_t id) {
  if (VariableNode* node = CachedRealLocal(s, id)) [[likely]] return node;
  return UncachedRealLocal(s, id);
}

// Counts a taken or untaken branch; the message pump runs every 4096 of them.
inline uint32_t CountedBranch(uint32_t branches) {
  if ((++branches & 4095u) == 0 && s_pump != nullptr) s_pump();
  return branches;
}

// When the instruction at pc stores a real into a whole local, puts result there at once and
// answers true (the same result as pushing it and popping it again); the caller skips the store.
inline bool StoreInLocal(VMExecState* s, const uint8_t* code, int32_t pc, int32_t codeSize, double result,
                         bool asVariable) {
  if (pc > codeSize - 8 || s->locals == nullptr) return false;
  uint32_t following = Load<uint32_t>(code + pc);
  if (VM_Opcode(following) != OP_POP || VM_FirstType(following) != VT_VARIABLE ||
      VM_Immediate(following) != kTargetLocal ||
      VM_SecondType(following) != (asVariable ? VT_VARIABLE : VT_DOUBLE))
    return false;
  uint32_t v = Load<uint32_t>(code + pc + 4);
  if ((v & (kDirectLocal | kVarInstanceOffset)) != kDirectLocal) return false;
  int32_t id = static_cast<int32_t>(v & kVarIdMask);
  VariableNode* node = CachedLocal(s, id);
  if (node == nullptr) node = LocalNode(s, id, true);
  if (node->value.Kind() != VALUE_REAL) ScriptValue_Free(&node->value);
  node->value = ScriptValue_Real(result);
  return true;
}

// The node of a user variable of the instance a target names, for the fast paths: self, the
// implicit target when the id is no declared global, and a live instance id. Null when the
// general path must answer (other targets, no node yet and create false).
inline VariableNode* InstanceNode(VMExecState* s, int32_t target, int32_t id, bool create) {
  if (id < kVariableUserBase) return nullptr;
  IInstanceDirectory* directory = Variable_InstanceDirectory();
  if (directory == nullptr) return nullptr;
  CRunInstance* instance = nullptr;
  if (target == kTargetSelf || (target == kTargetImplicit && !Variable_IsGlobalDefined(id))) {
    instance = s->self;
  } else if (target >= kTargetInstanceBase) {
    instance = directory->FindInstance(target);
    if (instance != nullptr && directory->IsMarked(instance)) return nullptr;
  }
  if (instance == nullptr) return nullptr;
  CVariableList* list = directory->VariableList(instance);
  if (list == nullptr) return nullptr;
  return create ? list->FindOrAdd(id) : list->Find(id);
}

// The row and column of the array's rows a whole, non-negative element index names.
struct ElementPlace {
  int32_t row = 0;
  int32_t column = 0;
  int32_t Index() const { return row * kArrayRowStride + column; }
};

// The place of index >= 0: an index below the row stride (every 1-D array's) needs no division.
__attribute__((always_inline)) inline ElementPlace PlaceOfIndex(int32_t index) {
  if (index < kArrayRowStride) return {0, index};
  int32_t row = index / kArrayRowStride;
  return {row, index - row * kArrayRowStride};
}

// The element at a place in an array value, or null (not an array, outside it).
__attribute__((always_inline)) inline const ScriptValue* ArrayElementAt(const ScriptValue* value,
                                                                        const ElementPlace& place) {
  if (!value->IsArray() || value->array == nullptr) return nullptr;
  const ValueArray* array = value->array;
  if (place.row >= array->rowCount || place.column >= array->rows[place.row].length) return nullptr;
  return &array->rows[place.row].items[place.column];
}

// The element an index names in an array value, or null (not an array, outside it).
inline const ScriptValue* ArrayElement(const ScriptValue* value, int32_t index) {
  return index < 0 ? nullptr : ArrayElementAt(value, PlaceOfIndex(index));
}

// The target of a whole-variable operand: from the word's immediate, or the 32-bit integer on top
// of the stack (then *popped is its size). False for an operand with an array index.
inline bool WholeVariableTarget(uint32_t word, uint32_t operand, const uint8_t* sp, const uint8_t* stackTop,
                                int32_t* target, int* popped) {
  if ((operand & kVarNoIndex) == 0) return false;
  if ((operand & kVarTargetInImmediate) != 0) {
    *target = VM_Immediate(word);
    *popped = 0;
  } else {
    if (sp + kSlot > stackTop) return false;
    *target = Load<int32_t>(sp);
    *popped = kSlot;
  }
  if ((operand & kVarInstanceOffset) != 0) *target += kTargetInstanceBase;
  return true;
}

// What a variable push followed by a constant and an operation on the two came to.
struct FusedOperation {
  int kind;       // vm::kFastNone when the instructions do not fit
  int32_t bytes;  // the bytes of the constant and the operation
  double result;
  int popped = 0;  // the bytes of a left operand taken from the stack
};

// A real just read by a variable push (pc is past it) met by a whole-number constant and an
// operation on the two: computed in one step, the same result as pushing both and running the
// operation. Leaves everything else (other instructions, divisors near zero) to the caller.
// Always inlined: as a call it would cost more than it saves.
__attribute__((always_inline)) inline FusedOperation FuseConstantOperation(const uint8_t* code, int32_t pc,
                                                                            int32_t codeSize, double a) {
  FusedOperation fused{vm::kFastNone, 0, 0};
  if (pc > codeSize - 8) return fused;
  uint32_t push = Load<uint32_t>(code + pc);
  int type = VM_FirstType(push);
  if (VM_Opcode(push) != OP_PUSH || (type != VT_ERROR && type != VT_INT)) return fused;
  int32_t operandSize = type == VT_INT ? 4 : 0;
  if (pc + operandSize > codeSize - 8) return fused;
  uint32_t operation = Load<uint32_t>(code + pc + 4 + operandSize);
  uint8_t opcode = VM_Opcode(operation);
  if (opcode < OP_MUL || opcode > OP_SGT || VM_FirstType(operation) != VT_INT ||
      VM_SecondType(operation) != VT_VARIABLE)
    return fused;
  double b = type == VT_INT ? Load<int32_t>(code + pc + 4) : VM_Immediate(push);
  fused.kind = vm::FastRealCompute(opcode, a, b, &fused.result);
  fused.bytes = 8 + operandSize;
  return fused;
}

// A real just read by a variable push (pc is past it) met by an operation on whole values whose
// left operand, a real, is on top of the stack: computed in one step as well. Tries the constant
// form first.
__attribute__((always_inline)) inline FusedOperation FuseRead(const uint8_t* code, int32_t pc, int32_t codeSize,
                                                              const uint8_t* sp, const uint8_t* stackTop,
                                                              double b) {
  FusedOperation fused{vm::kFastNone, 0, 0};
  if (pc > codeSize - 4) return fused;
  uint32_t operation = Load<uint32_t>(code + pc);
  uint8_t opcode = VM_Opcode(operation);
  if (opcode == OP_PUSH) return FuseConstantOperation(code, pc, codeSize, b);
  int leftType = VM_SecondType(operation);
  double a;
  if (opcode < OP_MUL || opcode > OP_SGT || VM_FirstType(operation) != VT_VARIABLE ||
      (leftType != VT_VARIABLE && leftType != VT_DOUBLE) || sp + vm::ItemSize(leftType) > stackTop ||
      !vm::PeekReal(sp, leftType, &a))
    return fused;
  fused.kind = vm::FastRealCompute(opcode, a, b, &fused.result);
  fused.bytes = 4;
  fused.popped = vm::ItemSize(leftType);
  return fused;
}

// Inside the run loop: a real just read by a variable push, taken with the operation after it
// into the loop's shared computing tail when FuseRead can fuse them; otherwise falls through.
#define TAKE_FUSED_READ(value)                                                          \
  do {                                                                                  \
    FusedOperation fused = FuseRead(code, pc, codeSize, sp, stackTop, (value));         \
    if (fused.kind != vm::kFastNone) {                                                  \
      pc += fused.bytes;                                                                \
      fastKind = fused.kind;                                                            \
      fastResult = fused.result;                                                        \
      fastPopped = fused.popped;                                                        \
      fastAsVariable = true;                                                            \
      goto fast;                                                                        \
    }                                                                                   \
  } while (0)

// The run loop keeps its hot state in plain locals and jumps to shared tails instead of calling
// lambdas that capture them: a captured local lives in memory and costs a load and a store at
// every instruction.
void RunLoop(VMExecState* s) {
  // The hot state lives in locals; it goes back to the state around anything that may use it.
  uint8_t* sp = s->sp;
  int32_t pc = s->pc;
  const uint8_t* code = VM_CodeBytes(s);
  int32_t codeSize = VM_CodeSize(s);
  uint8_t* stackLow = s->stackArea + kStackHeadroom;
  const uint8_t* stackTop = vm::StackTop(s);
  uint32_t branches = s->branchCount;
  if (s->aborted) return;
  for (;;) {
    if (pc > codeSize - 4) {
      if (s->depth == 0) break;
      s->pc = pc;
      const ScriptValue zero = ScriptValue_Real(0);
      sp = ReturnFromCall(s, &zero);
      if (s->aborted) break;
      pc = s->pc;
      code = VM_CodeBytes(s);
      codeSize = VM_CodeSize(s);
      continue;
    }
    if (sp < stackLow) {
      s->sp = sp;
      if (!Reserve(s, 0)) {
        vm::NoteStop(s, pc, true);
        StackOverflow(s, s->name);
        break;
      }
      sp = s->sp;
      stackLow = s->stackArea + kStackHeadroom;
      stackTop = vm::StackTop(s);
    }
    uint32_t word = Load<uint32_t>(code + pc);
    pc += 4;
    // While the debugger steps, every instruction takes the general path (the shortcuts below
    // would run several instructions as one); otherwise the flag costs one test.
    if (g_VMStepPending) {
      if (VM_StepLineMode()) {
        s->pc = pc - 4;
        VM_CheckStepLine(s);
      }
      if (g_VMStepPending && VM_TakeSingleStep()) word = 0xFF0F0000u;
      goto general;
    }

    // A fast operation leaves its result's kind, the result, the bytes of its operands (still on
    // the stack) and whether the result is a whole value here, for the tail at `fast`.
    int fastKind;
    double fastResult;
    int fastPopped;
    bool fastAsVariable;

    // The frequent instructions are done here; everything else goes through VM_Step.
    switch (VM_Opcode(word)) {
      case OP_PUSH: {
        int32_t operandSize = 0;
        double constant;
        switch (VM_FirstType(word)) {
          case VT_ERROR:
            constant = VM_Immediate(word);
            break;
          case VT_INT:
            if (pc > codeSize - 4) goto general;
            constant = Load<int32_t>(code + pc);
            operandSize = 4;
            break;
          case VT_DOUBLE:
            if (pc > codeSize - 8) goto general;
            sp -= kSlot;
            memcpy(sp, code + pc, 8);
            pc += 8;
            continue;
          case VT_VARIABLE: {
            if (pc > codeSize - 4) goto general;
            uint32_t v = Load<uint32_t>(code + pc);
            int32_t id = static_cast<int32_t>(v & kVarIdMask);
            if ((v & (kDirectLocal | kVarInstanceOffset)) == kDirectLocal) {
              // A whole variable whose target is in the word (the usual case): locals first.
              int32_t target = VM_Immediate(word);
              if (target == kTargetLocal) {
                if (s->locals == nullptr) goto general;
                const VariableNode* node = RealLocal(s, id);
                if (node == nullptr) goto general;
                pc += 4;
                if (pc <= codeSize - 4 && Load<uint32_t>(code + pc) == kConvVariableToInt) {
                  // Read as an integer (a target or an index): the conversion done at once.
                  pc += 4;
                  sp -= kSlot;
                  Store<int64_t>(sp, Convert::TruncToInt32(node->value.real));
                  continue;
                }
                TAKE_FUSED_READ(node->value.real);
                sp -= kVarSize;
                Store(sp, node->value);
                continue;
              }
              // A built-in variable of self (never a declared global).
              if ((target == kTargetSelf || target == kTargetImplicit) && id < kVariableBuiltinLimit) {
                ScriptValue out = ScriptValue_Real(0);
                int slot = id < kVariableBuiltinCapacity ? s_argumentSlot[id] : -1;
                if (slot >= 0 && s->self != nullptr && Code_ScriptArgument(slot)->Kind() == VALUE_REAL) {
                  // A script argument holding a real: what its getter would copy.
                  out = *Code_ScriptArgument(slot);
                } else if (!ReadBuiltin(s->self, id, -1, &out)) {
                  ScriptValue_Free(&out);
                  goto general;
                }
                pc += 4;
                if (out.Kind() == VALUE_REAL) {
                  TAKE_FUSED_READ(out.real);
                }
                sp -= kVarSize;
                Store(sp, out);
                continue;
              }
              {
                const VariableNode* node = InstanceNode(s, target, id, false);
                if (node == nullptr || node->value.Kind() != VALUE_REAL) goto general;
                pc += 4;
                TAKE_FUSED_READ(node->value.real);
                sp -= kVarSize;
                Store(sp, node->value);
                continue;
              }
            }
            if ((v & (kVarNoIndex | kVarInstanceOffset)) == 0 && s->locals != nullptr) {
              // A real element of a local array: the index on top, the target in the word or below.
              int popped = (v & kVarTargetInImmediate) != 0 ? kSlot : 2 * kSlot;
              if (sp + popped > stackTop) goto general;
              int32_t target = popped == kSlot ? VM_Immediate(word) : Load<int32_t>(sp + kSlot);
              if (target != kTargetLocal) goto general;
              const VariableNode* node = CachedLocal(s, id);
              if (node == nullptr) node = LocalNode(s, id, false);
              const ScriptValue* element = node != nullptr ? ArrayElement(&node->value, Load<int32_t>(sp)) : nullptr;
              if (element == nullptr || element->Kind() != VALUE_REAL) goto general;
              pc += 4;
              sp += popped - kVarSize;
              Store(sp, *element);
              continue;
            }
            int32_t target;
            int popped;
            // Otherwise only whole variables, through an instance id.
            if (!WholeVariableTarget(word, v, sp, stackTop, &target, &popped)) goto general;
            {
              // An instance's variable through its id.
              const VariableNode* node = InstanceNode(s, target, id, false);
              if (node == nullptr || node->value.Kind() != VALUE_REAL) goto general;
              pc += 4;
              sp += popped;
              sp -= kVarSize;
              Store(sp, node->value);
              continue;
            }
          }
          default:
            goto general;
        }
        // A whole-number constant met by an operation on a real: done in one step (the same
        // result as pushing the number and running the operation).
        if (pc <= codeSize - 4 - operandSize) {
          uint32_t following = Load<uint32_t>(code + pc + operandSize);
          if (following == kConvIntToVariable) {
            // A number passed as a whole value (an argument): converted at once.
            pc += operandSize + 4;
            sp -= kVarSize;
            Store(sp, ScriptValue_Real(constant));
            continue;
          }
          uint8_t opcode = VM_Opcode(following);
          int leftType = VM_SecondType(following);
          double a;
          if (opcode >= OP_MUL && opcode <= OP_SGT && VM_FirstType(following) == VT_INT &&
              (leftType == VT_VARIABLE || leftType == VT_DOUBLE) && sp + vm::ItemSize(leftType) <= stackTop &&
              vm::PeekReal(sp, leftType, &a)) {
            fastKind = vm::FastRealCompute(opcode, a, constant, &fastResult);
            if (fastKind != vm::kFastNone) {
              pc += operandSize + 4;
              fastPopped = vm::ItemSize(leftType);
              fastAsVariable = leftType == VT_VARIABLE;
              goto fast;
            }
          }
        }
        sp -= kSlot;
        if (operandSize == 0) {
          Store<int64_t>(sp, VM_Immediate(word));
        } else {
          Store<int64_t>(sp, Load<int32_t>(code + pc));
          pc += 4;
        }
        continue;
      }
      case OP_POP: {
        if (VM_FirstType(word) != VT_VARIABLE || pc > codeSize - 4) break;
        uint32_t v = Load<uint32_t>(code + pc);
        int32_t id = static_cast<int32_t>(v & kVarIdMask);
        int type = VM_SecondType(word);
        // The index (when the operand has one) and the target (when not in the word) are on top,
        // the value below them.
        int popped = 0;
        int32_t index = -1;
        if ((v & kVarNoIndex) == 0) {
          if (sp + kSlot > stackTop) break;
          index = Load<int32_t>(sp);
          popped = kSlot;
        }
        int32_t target = VM_Immediate(word);
        if ((v & kVarTargetInImmediate) == 0) {
          if (sp + popped + kSlot > stackTop) break;
          target = Load<int32_t>(sp + popped);
          popped += kSlot;
        }
        if ((v & kVarInstanceOffset) != 0) target += kTargetInstanceBase;
        if (sp + popped + vm::ItemSize(type) > stackTop) break;
        uint8_t* after = sp + popped;
        ScriptValue value;
        if (!PopPlainValue(after, type, &value)) break;
        if (target == kTargetLocal && s->locals != nullptr) {
          if (index == -1) {
            // A whole local takes the popped value over (what a copy and a free would leave).
            VariableNode* node = CachedLocal(s, id);
            if (node == nullptr) node = LocalNode(s, id, true);
            if (node->value.Kind() != VALUE_REAL) ScriptValue_Free(&node->value);
            node->value = value;
          } else {
            // A real into an element: a whole index never fails.
            if (index < 0 || value.Kind() != VALUE_REAL) break;
            VariableNode* node = CachedLocal(s, id);
            if (node == nullptr) node = LocalNode(s, id, true);
            ScriptValue_WriteElement(&node->value, &value, index);
          }
        } else if (index == -1 && value.Kind() == VALUE_REAL && id < kVariableBuiltinLimit) {
          // A built-in variable of self, through its setter.
          if ((target != kTargetSelf && target != kTargetImplicit) || s->self == nullptr) break;
          const BuiltinVariableEntry* entry = Variable_BuiltInEntry(id);
          if (entry == nullptr || !entry->canSet) break;
          ArrayIndexError.failed = 0;
          bool ok = entry->setter(s->self, -1, &value);
          g_pCurrentExec = s;
          if (!ok || ArrayIndexError.failed) {
            s->pc = pc + 4;  // the stop is told at the end of the pop, its value gone
            ReportStoreFailure(s, ok, id);
            pc = s->pc;
            goto stop;
          }
        } else if (index == -1 && value.Kind() == VALUE_REAL) {
          // A real into an instance's real variable.
          VariableNode* node = InstanceNode(s, target, id, true);
          if (node == nullptr || node->value.Kind() != VALUE_REAL) break;
          node->value = value;
        } else {
          break;
        }
        pc += 4;
        sp = after;
        continue;
      }
      case OP_MUL: case OP_DIV: case OP_MOD: case OP_ADD: case OP_SUB:
      case OP_SLT: case OP_SLE: case OP_SEQ: case OP_SNE: case OP_SGE: case OP_SGT: {
        // Two reals; pairs of integers, texts and the other cases take the general path.
        int rightType = VM_FirstType(word);
        int leftType = VM_SecondType(word);
        if (rightType == VT_INT && leftType == VT_INT) {
          // Integer sums, differences and products wrap to 32 bits; comparisons of two integers
          // are exact as reals. Division and remainders take the general path.
          if (sp + 2 * kSlot > stackTop) break;
          int64_t a = Load<int32_t>(sp + kSlot), b = Load<int32_t>(sp);
          uint8_t opcode = VM_Opcode(word);
          int64_t v;
          if (opcode == OP_ADD) v = a + b;
          else if (opcode == OP_SUB) v = a - b;
          else if (opcode == OP_MUL) v = static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
          else if (opcode >= OP_SLT) {
            fastKind = vm::FastRealCompute(opcode, static_cast<double>(a), static_cast<double>(b), &fastResult);
            fastPopped = 2 * kSlot;
            fastAsVariable = false;
            goto fast;
          } else {
            break;
          }
          sp += kSlot;
          Store<int64_t>(sp, static_cast<int32_t>(static_cast<uint64_t>(v)));
          continue;
        }
        int rightSize = vm::ItemSize(rightType), leftSize = vm::ItemSize(leftType);
        double a, b;
        if (sp + rightSize + leftSize > stackTop || !vm::PeekReal(sp, rightType, &b) ||
            !vm::PeekReal(sp + rightSize, leftType, &a))
          break;
        fastKind = vm::FastRealCompute(VM_Opcode(word), a, b, &fastResult);
        if (fastKind == vm::kFastNone) break;
        fastPopped = rightSize + leftSize;
        fastAsVariable = leftType == VT_VARIABLE || rightType == VT_VARIABLE;
        goto fast;
      }
      case OP_PUSHENV: {
        // A with over one live instance named by its id.
        if (sp + kSlot > stackTop) break;
        int32_t target = Load<int32_t>(sp);
        IInstanceDirectory* directory = Variable_InstanceDirectory();
        if (target < kTargetInstanceBase || directory == nullptr) break;
        CRunInstance* instance = directory->FindInstance(target);
        if (instance == nullptr || !Variable_IsLive(instance)) break;
        Store<int64_t>(sp, reinterpret_cast<intptr_t>(s->self));
        sp -= kSlot;
        Store<int64_t>(sp, reinterpret_cast<intptr_t>(s->other));
        sp -= kSlot;
        Store<int64_t>(sp, 0);
        s->other = s->self;
        s->self = instance;
        continue;
      }
      case OP_POPENV: {
        if (sp + 3 * kSlot <= stackTop && Load<int64_t>(sp) == 0) {
          // The end of a with over one instance (or a break out of it).
          s->other = reinterpret_cast<CRunInstance*>(Load<intptr_t>(sp + kSlot));
          s->self = reinterpret_cast<CRunInstance*>(Load<intptr_t>(sp + 2 * kSlot));
          sp += 3 * kSlot;
          continue;
        }
        // The next instance of a with over three or more: self becomes it and the body runs again.
        if (((word >> 16) & 0xFF) == kPopEnvBreakTypes || sp + 5 * kSlot > stackTop || Load<int64_t>(sp) != -1) break;
        int64_t position = Load<int64_t>(sp + kSlot);
        if (position < 0) break;
        CRunInstance* next = reinterpret_cast<CRunInstance**>(Load<intptr_t>(sp + 2 * kSlot))[position];
        if (next == nullptr) break;
        s->self = next;
        Store<int64_t>(sp + kSlot, position - 1);
        pc = BranchTarget(pc, word, codeSize);
        continue;
      }
      case OP_CONV: {
        // A real value to an integer, a bool or a real, and numbers to a whole value.
        int from = VM_FirstType(word), to = VM_SecondType(word);
        if (from == VT_VARIABLE) {
          if (sp + kVarSize > stackTop || (Load<uint32_t>(sp) & kValueKindMask) != VALUE_REAL) break;
          double real = Load<double>(sp + offsetof(ScriptValue, real));
          if (to == VT_INT) {
            sp += kVarSize - kSlot;
            Store<int64_t>(sp, Convert::TruncToInt32(real));
          } else if (to == VT_BOOL) {
            sp += kVarSize - kSlot;
            Store<int64_t>(sp, std::fabs(real) > 0.5 ? 1 : 0);
          } else if (to == VT_DOUBLE) {
            sp += kVarSize - kSlot;
            Store(sp, real);
          } else {
            break;
          }
          continue;
        }
        if (to == VT_VARIABLE && (from == VT_INT || from == VT_DOUBLE)) {
          if (sp + kSlot > stackTop) break;
          double real = from == VT_INT ? Load<int32_t>(sp) : Load<double>(sp);
          sp -= kVarSize - kSlot;
          Store(sp, ScriptValue_Real(real));
          continue;
        }
        break;
      }
      case OP_CALL: {
        if (VM_FirstType(word) != VT_INT || pc > codeSize - 4) break;
        const uint8_t* operand = code + pc;
        s->pc = pc + 4;
        s->sp = sp;
        uint8_t* next = Call(word, sp, operand, s);
        g_pCurrentExec = s;
        if (next == nullptr || s->aborted) {
          pc = s->pc;
          goto stop;
        }
        sp = next;
        pc = s->pc;
        code = VM_CodeBytes(s);
        codeSize = VM_CodeSize(s);
        stackLow = s->stackArea + kStackHeadroom;
        stackTop = vm::StackTop(s);
        continue;
      }
      case OP_RET: {
        s->pc = pc;
        uint8_t* next = Return(word, sp, s);
        if (next == nullptr || s->aborted) {
          pc = s->pc;
          goto stop;
        }
        sp = next;
        pc = s->pc;
        code = VM_CodeBytes(s);
        codeSize = VM_CodeSize(s);
        continue;
      }
      case OP_B:
        branches = CountedBranch(branches);
        pc = BranchTarget(pc, word, codeSize);
        continue;
      case OP_BT:
      case OP_BF: {
        if (sp + kSlot > stackTop) break;
        branches = CountedBranch(branches);
        bool value = Load<int32_t>(sp) != 0;
        sp += kSlot;
        if (value == (VM_Opcode(word) == OP_BT)) pc = BranchTarget(pc, word, codeSize);
        continue;
      }
      default:
        break;
    }
  general : {
    s->sp = sp;
    s->pc = pc;
    s->branchCount = branches;
    uint8_t* next = VM_Step(word, sp, s);
    g_pCurrentExec = s;
    if (next == nullptr || s->aborted) {
      pc = s->pc;  // the stack as the failed instruction found it
      break;
    }
    sp = next;
    pc = s->pc;
    code = VM_CodeBytes(s);
    codeSize = VM_CodeSize(s);
    branches = s->branchCount;
    stackLow = s->stackArea + kStackHeadroom;
    stackTop = vm::StackTop(s);
    continue;
  }
  fast:
    // The result of a fast operation takes the place of its operands. A comparison followed by
    // a conditional branch takes the branch at once, and a real stored next into a local goes
    // there: the same results as pushing them and popping them again.
    if (fastKind == vm::kFastBool && pc <= codeSize - 4) {
      uint32_t branch = Load<uint32_t>(code + pc);
      uint8_t branchOp = VM_Opcode(branch);
      if (branchOp == OP_BT || branchOp == OP_BF) {
        pc += 4;
        branches = CountedBranch(branches);
        sp += fastPopped;
        if ((fastResult != 0) == (branchOp == OP_BT)) pc = BranchTarget(pc, branch, codeSize);
        continue;
      }
    }
    if (fastKind == vm::kFastReal && StoreInLocal(s, code, pc, codeSize, fastResult, fastAsVariable)) {
      pc += 8;
      sp += fastPopped;
      continue;
    }
    sp = vm::PushFastResult(sp + fastPopped, fastKind, fastResult, fastAsVariable);
  }
stop:
  s->sp = sp;
  s->pc = pc;
  s->branchCount = branches;
}
#undef TAKE_FUSED_READ


bool DebuggerActive() { return g_VMStepPending || g_VMBreakpointsArmed || s_trace; }

// Moved on whenever something other than a pre-decoded record may have run (VMFastNodeCache).
uint32_t s_fastGeneration = 1;
inline void Unsettle() { ++s_fastGeneration; }

// InstanceNode through a record's cache.
__attribute__((always_inline)) inline VariableNode* CachedInstanceNode(VMExecState* s, VMFastNodeCache& cache,
                                                                       int32_t target, int32_t id, bool create) {
  if (cache.generation == s_fastGeneration && cache.target == target && cache.self == s->self) return cache.node;
  VariableNode* node = InstanceNode(s, target, id, create);
  if (node != nullptr) cache = VMFastNodeCache{s_fastGeneration, target, s->self, node};
  return node;
}

// The live instance an id names, for a with over it; the last one found is kept as the nodes are.
uint32_t s_liveGeneration = 0;
int32_t s_liveTarget = 0;
CRunInstance* s_liveInstance = nullptr;

[[gnu::noinline]] CRunInstance* FindLiveInstance(int32_t target) {
  IInstanceDirectory* directory = Variable_InstanceDirectory();
  if (directory == nullptr) return nullptr;
  CRunInstance* instance = directory->FindInstance(target);
  if (instance == nullptr || !Variable_IsLive(instance)) return nullptr;
  s_liveGeneration = s_fastGeneration;
  s_liveTarget = target;
  s_liveInstance = instance;
  return instance;
}

__attribute__((always_inline)) inline CRunInstance* LiveInstanceOf(int32_t target) {
  if (s_liveGeneration == s_fastGeneration && s_liveTarget == target) return s_liveInstance;
  return FindLiveInstance(target);
}

// A script argument slot read by a record (FS_ARGUMENT) when it was passed, holds a real and self
// is there (a read without self goes to the general path, whose getter refuses it), else null. A
// slot not passed, which is rare, is read as 0 there: pointing at a zero here costs every read.
__attribute__((always_inline)) inline const ScriptValue* ArgumentReal(const VMExecState* s, int slot) {
  if (static_cast<uint32_t>(slot) >= static_cast<uint32_t>(g_ScriptArguments.used)) return nullptr;
  const ScriptValue* value = &g_ScriptArguments.values[slot];
  return s->self != nullptr && value->Kind() == VALUE_REAL ? value : nullptr;
}

// A whole variable read by a super-instruction, as a real: false when the variable is missing or
// holds something else (the super-instruction then runs its first instruction alone).
__attribute__((always_inline)) inline bool ReadSourceReal(VMExecState* s, uint8_t source, int32_t id,
                                                          int32_t target, const int8_t* argument,
                                                          VMFastNodeCache& cache, double* out) {
  // Tested in this order, locals first: a switch would test the other kinds before them.
  if (source == FS_LOCAL) {
    const VariableNode* node = RealLocal(s, id);
    if (node == nullptr) return false;
    *out = node->value.real;
    return true;
  }
  if (source == FS_ARGUMENT) {
    // The record's slot read here only: locals, the usual source, do not load it.
    const ScriptValue* value = ArgumentReal(s, *argument);
    if (value == nullptr) return false;
    *out = value->real;
    return true;
  }
  switch (source) {
    case FS_BUILTIN: {
      int slot = s_argumentSlot[id];  // a built-in read record's id
      if (slot >= 0 && s->self != nullptr && Code_ScriptArgument(slot)->Kind() == VALUE_REAL) {
        *out = Code_ScriptArgument(slot)->real;
        return true;
      }
      ScriptValue value = ScriptValue_Real(0);
      bool ok = ReadBuiltin(s->self, id, -1, &value) && value.Kind() == VALUE_REAL;
      if (!ok) {
        ScriptValue_Free(&value);
        return false;
      }
      *out = value.real;
      return true;
    }
    default: {
      const VariableNode* node = CachedInstanceNode(s, cache, target, id, false);
      if (node == nullptr || node->value.Kind() != VALUE_REAL) return false;
      *out = node->value.real;
      return true;
    }
  }
}

// a + b, a - b or a * b, for records made only with one of these (FK_SHORT_CALL_UPDATE,
// FK_ARGUMENTS_OP_OP_RET): operations that never fail on reals, without FastRealCompute's checks.
__attribute__((always_inline)) inline double ShortOperation(uint8_t op, double a, double b) {
  return op == OP_ADD ? a + b : op == OP_SUB ? a - b : a * b;
}

// Replaces the operands of a fast operation (already read) by its result, as PushFastResult.
inline uint8_t* PushResult(uint8_t* sp, int kind, double result, bool asVariable) {
  if (kind == vm::kFastBool) {
    sp -= kSlot;
    Store<uint64_t>(sp, result != 0 ? 1 : 0);
  } else if (asVariable) {
    sp -= kVarSize;
    StoreReal(sp, result);
  } else {
    sp -= kSlot;
    Store(sp, result);
  }
  return sp;
}

// The real value a whole variable read finds in place (a local, a script argument, an instance's
// variable), or null.
__attribute__((always_inline)) inline const ScriptValue* SourceValue(VMExecState* s, uint8_t source, int32_t id,
                                                                     int32_t target,
                                                                     const int8_t* argument,
                                                                     VMFastNodeCache& cache) {
  const ScriptValue* value = nullptr;
  if (source == FS_LOCAL) {
    const VariableNode* node = CachedLocal(s, id);
    if (node == nullptr) node = LocalNode(s, id, false);
    value = node != nullptr ? &node->value : nullptr;
  } else if (source == FS_ARGUMENT) {
    return ArgumentReal(s, *argument);
  } else if (source == FS_BUILTIN) {
    int slot = s_argumentSlot[id];  // a built-in read record's id
    value = slot >= 0 && s->self != nullptr ? Code_ScriptArgument(slot) : nullptr;
  } else {
    const VariableNode* node = CachedInstanceNode(s, cache, target, id, false);
    value = node != nullptr ? &node->value : nullptr;
  }
  return value != nullptr && value->Kind() == VALUE_REAL ? value : nullptr;
}

// The real values of a FK_SRC_SRC record's two reads (source, then source2), or false. Two locals,
// the usual pair, are looked up without going through the other kinds of source.
__attribute__((always_inline)) inline bool TwoSourceValues(VMExecState* s, const VMFastInsn* ip,
                                                           const ScriptValue** first, const ScriptValue** second) {
  static_assert(FS_LOCAL == 0 && offsetof(VMFastInsn, source2) == offsetof(VMFastInsn, source) + 1,
                "two sources are tested at once, in one load");
  uint16_t sources;
  memcpy(&sources, &ip->source, sizeof sources);
  if (sources == 0) {
    const VariableNode* a = RealLocal(s, ip->id);
    if (a == nullptr) return false;
    const VariableNode* b = RealLocal(s, ip->storeId);
    if (b == nullptr) return false;
    *first = &a->value;
    *second = &b->value;
    return true;
  }
  // Two script arguments (a script reading its own), with one test of self and of both kinds.
  static_assert(FS_ARGUMENT == (FS_LOCAL | FS_BUILTIN | FS_INSTANCE), "only a pair of argument sources has every bit of FS_ARGUMENT");
  if ((ip->source & ip->source2) == FS_ARGUMENT) {
    const ScriptValue* a = Code_ScriptArgument(ip->argument);
    const ScriptValue* b = Code_ScriptArgument(ip->argument2);
    if (s->self == nullptr || ((a->kind | b->kind) & kValueKindMask) != VALUE_REAL) return false;
    *first = a;
    *second = b;
    return true;
  }
  *first = SourceValue(s, ip->source, ip->id, ip->target, &ip->argument, ip->readCache);
  *second = SourceValue(s, ip->source2, ip->storeId, ip->storeTarget, &ip->argument2, ip->storeCache);
  return *first != nullptr && *second != nullptr;
}

__attribute__((always_inline)) inline bool ReadSourceReal(VMExecState* s, const VMFastInsn* ip, double* out) {
  return ReadSourceReal(s, ip->source, ip->id, ip->target, &ip->argument, ip->readCache, out);
}

// Puts a real into a whole local, as a pop of it would. Kept out of line, so that the threaded
// loop carries only the store into a cached local that holds a real.
[[gnu::noinline, gnu::cold]] void StoreRealInNewLocal(VMExecState* s, int32_t id, double value) {
  VariableNode* node = CachedLocal(s, id);
  if (node == nullptr) node = LocalNode(s, id, true);
  if (node->value.Kind() != VALUE_REAL) ScriptValue_Free(&node->value);
  StoreReal(reinterpret_cast<uint8_t*>(&node->value), value);
}

__attribute__((always_inline)) inline void StoreRealInLocal(VMExecState* s, int32_t id, double value) {
  VariableNode* node = CachedRealLocal(s, id);
  if (node != nullptr) [[likely]] {
    StoreReal(reinterpret_cast<uint8_t*>(&node->value), value);
    return;
  }
  StoreRealInNewLocal(s, id, value);
}

// Puts a real into an element of a local array (the local made when missing) where
// StoreRealElement could not: out of line, as the array grows only now and then.
[[gnu::noinline]] void StoreRealInNewElement(VMExecState* s, int32_t id, int32_t index, double real) {
  VariableNode* node = LocalNode(s, id, true);
  ScriptValue value = ScriptValue_Real(real);
  ScriptValue_WriteElement(&node->value, &value, index);
}

// A real as a whole element index, as Convert::TruncToInt32 makes it: the processor's conversion
// gives the same value, the indefinite one included, without range tests.
__attribute__((always_inline)) inline int32_t IndexOfReal(double value) {
#if defined(__SSE2__)
  return _mm_cvttsd_si32(_mm_set_sd(value));
#else
  return Convert::TruncToInt32(value);
#endif
}

// The rows below which row * stride + column cannot leave the 32-bit integers.
constexpr int32_t kDirectRows = INT32_MAX / kArrayRowStride;

// The element place a FK_ELEM_* record reads from locals: a local as an integer, or row * C +
// column in 32-bit integers as the integer multiply and add would leave it (a 2-D index by the
// row stride names its row and column as they stand). False when a local is missing or holds
// something other than a real, or the index is negative. known, known2: locals the caller found
// already, or null; they serve the index's reads of the same locals (known the row's, known2 the
// column's).
__attribute__((always_inline)) inline bool ElementPlaceOf(VMExecState* s, const VMFastInsn* ip,
                                                          const VariableNode* known, const VariableNode* known2,
                                                          ElementPlace* place) {
  const VariableNode* row = known != nullptr && known->id == ip->id ? known : CachedRealLocal(s, ip->id);
  if (row == nullptr || row->value.Kind() != VALUE_REAL) return false;
  int32_t first = IndexOfReal(row->value.real);
  if (ip->dimensions == 1) {
    if (first < 0) return false;
    *place = PlaceOfIndex(first);
    return true;
  }
  const VariableNode* column =
      known2 != nullptr && known2->id == ip->storeId ? known2 : CachedRealLocal(s, ip->storeId);
  if (column == nullptr || column->value.Kind() != VALUE_REAL) return false;
  int32_t second = IndexOfReal(column->value.real);
  int32_t stride = static_cast<int32_t>(ip->constant);
  if (stride == kArrayRowStride && static_cast<uint32_t>(first) < kDirectRows &&
      static_cast<uint32_t>(second) < static_cast<uint32_t>(kArrayRowStride)) {
    *place = {first, second};
    return true;
  }
  uint64_t product = static_cast<uint64_t>(static_cast<int64_t>(first)) *
                     static_cast<uint64_t>(static_cast<int64_t>(stride));
  int64_t sum = static_cast<int64_t>(static_cast<int32_t>(product)) + second;
  int32_t index = static_cast<int32_t>(static_cast<uint64_t>(sum));
  if (index < 0) return false;
  *place = PlaceOfIndex(index);
  return true;
}

// The instance target a FK_LOCAL_* record takes from a local (as conv.v.i and the variable
// operand's offset would make it); false when the local is missing or not a real.
__attribute__((always_inline)) inline bool LocalInstanceTarget(VMExecState* s, int32_t id, uint32_t operand,
                                                               int32_t* target) {
  const VariableNode* node = CachedRealLocal(s, id);
  if (node == nullptr) return false;
  *target = Convert::TruncToInt32(node->value.real) + ((operand & kVarInstanceOffset) != 0 ? kTargetInstanceBase : 0);
  return true;
}
__attribute__((always_inline)) inline bool LocalInstanceTarget(VMExecState* s, const VMFastInsn* ip,
                                                               int32_t* target) {
  return LocalInstanceTarget(s, ip->id, ip->operand, target);
}

// One argument of a short call as a plain real, or false when its local is missing or holds
// anything but a plain real (a real with flags is passed as it is, through the routine). LOCAL:
// the argument is known to be a local's value.
template <bool LOCAL>
__attribute__((always_inline)) inline bool ShortArgument(VariableNode* const* cache, const VMShortArgument& argument,
                                                         double* out) {
  double value = argument.constant;
  if (LOCAL || argument.form != SA_CONSTANT) {
    const VariableNode* node = CachedRealLocal(cache, argument.id);
    if (node == nullptr) return false;
    value = node->value.real * argument.scale + argument.offset;
  }
  *out = value;
  return true;
}

// The COUNT arguments of a short form's call read in place, or false when one is not a plain
// real. The form is given 0 past them. LOCALS: the call's arguments are all locals' values.
template <int COUNT, bool LOCALS>
__attribute__((always_inline)) inline bool ShortArguments(VariableNode* const* cache, const VMShortCall* call,
                                                          double* args) {
  static_assert(COUNT >= 1 && COUNT <= kVMShortArgumentsMax);
  for (int k = 0; k < kVMShortArgumentsMax; ++k) {
    if (k >= COUNT) args[k] = 0;
    else if (!ShortArgument<LOCALS>(cache, call->arguments[k], &args[k])) return false;
  }
  return true;
}

// Writes a real over a real element of an array the value alone holds, in a row that exists and
// within its block, as ScriptValue_WriteElement would (a write past the row's length lengthens it
// to the index); false, changing nothing, where that has more to do.
inline bool StoreRealElement(ScriptValue* dest, ElementPlace place, double real) {
  if (!dest->IsArray() || dest->array == nullptr || dest->array->refCount != 1) return false;
  ValueArray* array = dest->array;
  int32_t column = place.column;
  if (place.row >= array->rowCount) return false;
  ValueArrayRow& target = array->rows[place.row];
  bool lengthens = column >= target.length;
  if (lengthens && (static_cast<size_t>(column) + 1) * sizeof(ScriptValue) > MemoryManager::GetSize(target.items))
    return false;
  ScriptValue* item = &target.items[column];
  if (item->Kind() != VALUE_REAL) return false;
  if (lengthens) target.length = column + 1;
  StoreReal(reinterpret_cast<uint8_t*>(item), real);
  return true;
}

// The element of a local array at a place, or null (no such local, no array, outside it).
__attribute__((always_inline)) inline const ScriptValue* LocalElement(VMExecState* s, int32_t id,
                                                                      const ElementPlace& place) {
  const VariableNode* node = CachedLocal(s, id);
  if (node == nullptr) node = LocalNode(s, id, false);
  return node != nullptr ? ArrayElementAt(&node->value, place) : nullptr;
}

// Puts a real into an element of a local array: in place when it can, else out of line.
__attribute__((always_inline)) inline void StoreRealInElement(VMExecState* s, int32_t id, const ElementPlace& place,
                                                             double real) {
  VariableNode* node = CachedLocal(s, id);
  if (node == nullptr || !StoreRealElement(&node->value, place, real))
    StoreRealInNewElement(s, id, place.Index(), real);
}

// Appends a text to the text a value alone holds, leaving what `value = value + tail` would: no
// copy of the value shares its block, so none sees the change. The block grows with room kept in
// reserve and is marked with its text's length, so that a run of appends copies each piece once
// and never scans the text. False, changing nothing, for a value without text or with a block the
// memory manager does not hold.
[[gnu::noinline]] bool AppendToOwnText(ScriptValue* value, const char* tail, size_t tailLength) {
  char* text = value->text;
  if (text == nullptr || !MemoryManager::IsManaged(text)) return false;
  size_t length;
  if (!MemoryManager::MarkedTextLength(text, &length)) length = strlen(text);
  if (tailLength == 0) return true;
  text = static_cast<char*>(MEM_REALLOC(text, length + tailLength + 1));
  memcpy(text + length, tail, tailLength);
  text[length + tailLength] = '\0';
  MemoryManager::MarkTextLength(text);
  value->text = text;
  return true;
}

// The node of the variable an append record reads (a local, or a user variable of self, of an
// instance id or of the globals), or null when it has none or the general path must find it.
VariableNode* AppendNode(VMExecState* s, const VMFastInsn* ip, int32_t target) {
  if (target == kTargetLocal) {
    VariableNode* node = CachedLocal(s, ip->id);
    return node != nullptr ? node : LocalNode(s, ip->id, false);
  }
  if (target == kTargetGlobal || (target == kTargetImplicit && Variable_IsGlobalDefined(ip->id))) {
    CVariableList* globals = Variable_GlobalList();
    return globals != nullptr ? globals->Find(ip->id) : nullptr;
  }
  return CachedInstanceNode(s, ip->readCache, target, ip->id, false);
}

// The value of the whole variable an append record names, or null.
ScriptValue* AppendHolder(VMExecState* s, const VMFastInsn* ip) {
  VariableNode* node = AppendNode(s, ip, ip->target);
  return node != nullptr ? &node->value : nullptr;
}

// A value holding a text of the memory manager's, which an append may grow.
inline bool HoldsOwnText(const ScriptValue* value) {
  return value != nullptr && value->Kind() == VALUE_STRING && value->text != nullptr &&
         MemoryManager::IsManaged(value->text);
}

// The element a FK_ELEM_APPEND_OPEN record reads, when it holds a text of its own in an array that
// its variable alone holds (so that no other holder sees the append), or null. Its index, and its
// target unless the word names it, are on the stack: *popped is their bytes, *array the array.
[[gnu::noinline]] ScriptValue* AppendElement(VMExecState* s, const VMFastInsn* ip, const uint8_t* sp,
                                             const uint8_t* stackTop, int* popped, ValueArray** array) {
  const bool inWord = (ip->operand & kVarTargetInImmediate) != 0;
  *popped = inWord ? kSlot : 2 * kSlot;
  if (sp + *popped > stackTop) return nullptr;
  int32_t index = Load<int32_t>(sp);
  int32_t target = inWord ? VM_Immediate(ip->word) : Load<int32_t>(sp + kSlot);
  if ((ip->operand & kVarInstanceOffset) != 0) target += kTargetInstanceBase;
  VariableNode* node = AppendNode(s, ip, target);
  if (node == nullptr || !node->value.IsArray() || node->value.array == nullptr || node->value.array->refCount != 1)
    return nullptr;
  auto* element = const_cast<ScriptValue*>(ArrayElement(&node->value, index));
  if (!HoldsOwnText(element)) return nullptr;
  *array = node->value.array;
  return element;
}

// True when form is the translation of the buffer's present bytes.
inline bool IsCurrentForm(const VMTranslation* form, const VMBuffer* code) {
  return form != nullptr && form->bytes == code->m_data && form->size == code->m_size;
}

// EnterScript from the script call record `call` of the pre-decoded form `from` into the callee's
// current form (its entered fields filled), whose records go on at once: the frame is there
// (depth below frameLimit), the counts come from the record, and the return goes on at the record
// after the call. A callee whose code names no local shares the always empty list.
__attribute__((always_inline)) inline void EnterTranslated(VMExecState* s, uint8_t* sp, const VMFastInsn* call,
                                                           VMTranslation* from, const VMTranslation* form,
                                                           const uint8_t* stackTop) {
  const int32_t depth = s->depth;
  const int32_t argc = call->target;
  const int32_t bytes = call->argumentBytes;
  VMCallFrame& f = s->frames[static_cast<size_t>(depth)];
  f.pc = call->pc + 8;
  f.returnRecord = call + 1;  // the call record itself just before it: the return reads its kind
  f.returnForm = from;
  f.returnGeneration = s_fastGeneration;
  memcpy(&f.self, &s->self, kSelfBlock);
  memcpy(&f.code, &s->code, kCodeBlock);
  f.argCount = g_ArgumentCount;
  f.locals = s->locals;
  f.arguments = g_ScriptArguments;
  f.argumentBytes = bytes;
  f.stackDistance = static_cast<size_t>(stackTop - sp) - static_cast<size_t>(bytes);
  g_ScriptArguments = ScriptArgumentBlock{reinterpret_cast<ScriptValue*>(sp), argc, argc, nullptr};
  g_ArgumentCount = argc;
  memcpy(&s->code, &form->entered, kCodeBlock);
  s->pc = 0;
  PooledLocals* locals = form->mayUseLocals ? static_cast<PooledLocals*>(TakeLocals()) : &s_noLocals;
  s->locals = locals;
  s->localCache = locals->cache;
  s->depth = depth + 1;
}

// The two real operands of an operation on the stack (the right one on top) and the bytes they
// take; false when one is not a real or the stack holds too little. Two whole values, the usual
// pair after variable reads and calls, are read without decoding their types.
__attribute__((always_inline)) inline bool PeekOperands(const VMFastInsn* ip, const uint8_t* sp,
                                                        const uint8_t* stackTop, double* a, double* b,
                                                        int* popped) {
  static_assert(VALUE_REAL == 0, "two kinds are tested at once");
  if (ip->leftType == VT_VARIABLE && ip->rightType == VT_VARIABLE) {
    if (sp + 2 * kVarSize > stackTop ||
        ((Load<uint32_t>(sp) | Load<uint32_t>(sp + kVarSize)) & kValueKindMask) != VALUE_REAL)
      return false;
    *b = Load<double>(sp + offsetof(ScriptValue, real));
    *a = Load<double>(sp + kVarSize + offsetof(ScriptValue, real));
    *popped = 2 * kVarSize;
    return true;
  }
  int rightSize = vm::ItemSize(ip->rightType);
  int leftSize = vm::ItemSize(ip->leftType);
  *popped = rightSize + leftSize;
  return sp + rightSize + leftSize <= stackTop && vm::PeekReal(sp, ip->rightType, b) &&
         vm::PeekReal(sp + rightSize, ip->leftType, a);
}

// The comparison of a loop's test, as vm::FastRealTest makes it: a - b < -e and b - a > e are the
// same test (rounding is symmetric), and the second needs no negated epsilon.
__attribute__((always_inline)) inline bool StepTestHolds(uint8_t op, double a, double b) {
  switch (op) {
    case OP_SLT: return b - a > g_MathEpsilon;
    case OP_SGE: return b - a <= g_MathEpsilon;
    default: return vm::FastRealTest(op, a, b);
  }
}

// True when this branch is the one at which the message pump runs.
__attribute__((always_inline)) inline bool PumpDue(uint32_t* branches) { return (++*branches & 4095u) == 0 && s_pump != nullptr; }

// Runs the pre-decoded form of the code (direct-threaded: each record holds the address of the
// code that performs it) until the run ends, stops, or a debugger needs the general path; the
// state then says where the general loop goes on. Every record does what its instructions do on
// the general path; a record whose short path does not apply goes there itself.
// Handlers whose operation is part of their kind: one copy per operation, so that the
// computation needs no dispatch of its own.
#define HANDLE_OP_REAL(S, OPV) \
L_OP_REAL_##S: \
{ \
  int popped = 0; \
  double a = 0, b = 0, result = 0; \
  if (!PeekOperands(ip, sp, stackTop, &a, &b, &popped)) \
    goto L_GENERIC; \
  int kind = vm::FastRealCompute(OPV, a, b, &result); \
  if (kind == vm::kFastNone) goto L_GENERIC; \
  sp = PushResult(sp + popped, kind, result, ip->asVariable); \
  ADVANCE(1); \
}

#define HANDLE_SRC_OPC_BRANCH(S, OPV) \
L_SRC_OPC_BRANCH_##S: \
{ \
  double a = 0; \
  if (!ReadSourceReal(s, ip, &a)) goto* ip->plain; \
  bool holds = vm::FastRealTest(OPV, a, ip->constant); \
  pump = PumpDue(&branches); \
  ip = holds == (ip->branchOp == OP_BT) ? ip->jumpTo : ip + 4; \
  AFTER_PUMP(); \
  DISPATCH(); \
}

#define HANDLE_SRC_OPC_STORE_B(S, OPV) \
L_SRC_OPC_STORE_##S: \
L_SRC_OPC_STORE_B_##S: \
{ \
  double a = 0, result = 0; \
  if (!ReadSourceReal(s, ip, &a) || vm::FastRealCompute(OPV, a, ip->constant, &result) == vm::kFastNone) \
    goto* ip->plain; \
  if (ip->storeTarget == kTargetLocal) { \
    StoreRealInLocal(s, ip->storeId, result); \
  } else { \
    VariableNode* store = CachedInstanceNode(s, ip->storeCache, ip->storeTarget, ip->storeId, true); \
    if (store == nullptr || store->value.Kind() != VALUE_REAL) goto* ip->plain; \
    StoreReal(reinterpret_cast<uint8_t*>(&store->value), result); \
  } \
  if (ip->kind == FK_SRC_OPC_STORE) ADVANCE(4); \
  pump = PumpDue(&branches); \
  ip = ip->jumpTo; \
  AFTER_PUMP(); \
  DISPATCH(); \
}

// A local updated in place (`i += 1`, then the jump back when the loop's step): one look-up
// serves the read and the store.
#define HANDLE_LOCAL_STEP(S, OPV) \
L_LOCAL_STEP_##S: \
L_LOCAL_STEP_B_##S: \
{ \
  double result = 0; \
  VariableNode* node = RealLocal(s, ip->id); \
  if (node == nullptr || \
      vm::FastRealCompute(OPV, node->value.real, ip->constant, &result) == vm::kFastNone) \
    goto* ip->plain; \
  StoreReal(reinterpret_cast<uint8_t*>(&node->value), result); \
  if (ip->kind == FK_LOCAL_STEP) ADVANCE(4); \
  pump = PumpDue(&branches); \
  ip = ip->jumpTo; \
  AFTER_PUMP(); \
  DISPATCH(); \
}

// A loop's step whose jump back lands on the loop's test of the same local (at jumpTo): the value
// just stored is what the test reads, so the test is made here with the one look-up; JUMPS is
// whether the test's branch jumps when the comparison holds (bt). Both branches are counted at
// once; when the pump falls due on either, the count goes back to the step's and step_test_pump
// lets the test run as its own record, so that the pump sees the location it always saw.
#define LOCAL_STEP_TEST(OPV, JUMPS, node) \
  double value = node->value.real + ip->constant; \
  node->value.real = value; \
  ip = ip->jumpTo; \
  branches += 2; \
  if ((branches & 4094u) == 0) [[unlikely]] goto step_test_pump; \
  /* the loop goes on, as a rule: its body in line */ \
  if (StepTestHolds(OPV, value, ip->constant) != (JUMPS)) [[likely]] ADVANCE(4); \
  ip = ip->jumpTo; \
  DISPATCH();
#define HANDLE_LOCAL_STEP_TEST(LABEL, OPV, JUMPS) \
LABEL: \
{ \
  VariableNode* node = CachedRealLocal(s, ip->id); \
  if (node == nullptr) [[unlikely]] { \
    node = LocalNode(s, ip->id, false); \
    /* a real without flags: only its number changes */ \
    if (node == nullptr || node->value.kind != VALUE_REAL) goto* ip->plain; \
  } \
  LOCAL_STEP_TEST(OPV, JUMPS, node) \
}

// FK_LOCALS_ADD_STEP: the sum, then the step after it (its record at +4) as FK_LOCAL_STEP_TEST does
// for the comparison OPV. When the test sends the loop back to this record (a body of this one
// statement), the passes go on here, the two locals in registers, until the test fails or the pump
// falls due; a step whose local the cache does not hold as a real runs as its own record. A sum of
// a local with itself or into the step's local takes one pass through the locals at a time.
#define HANDLE_LOCALS_ADD_STEP(S, OPV) \
L_LOCALS_ADD_STEP_##S: \
{ \
  VariableNode* const* cache = s->localCache; \
  VariableNode* updated = CachedRealLocal(cache, ip->id); \
  const VariableNode* operand = CachedRealLocal(cache, ip->storeId); \
  if (updated == nullptr || operand == nullptr) goto* ip->other; \
  const VMFastInsn* step = ip + 4; \
  VariableNode* counter = CachedRealLocal(cache, step->id); \
  if (counter == nullptr || counter == updated || operand == updated) [[unlikely]] { \
    updated->value.real += operand->value.real; \
    ip = step; \
    if (counter == nullptr) DISPATCH(); \
    LOCAL_STEP_TEST(OPV, false, counter) \
  } \
  const VMFastInsn* test = step->jumpTo; \
  const bool again = test + 4 == ip; \
  const bool addsCounter = operand == counter; \
  const double added = operand->value.real; \
  double sum = updated->value.real; \
  double value = counter->value.real; \
  for (;;) { \
    sum += addsCounter ? value : added; \
    value += step->constant; \
    branches += 2; \
    if ((branches & 4094u) == 0) [[unlikely]] { \
      updated->value.real = sum; \
      counter->value.real = value; \
      ip = test; \
      goto step_test_pump; \
    } \
    bool holds = StepTestHolds(OPV, value, test->constant); \
    if (!holds || !again) [[unlikely]] { \
      updated->value.real = sum; \
      counter->value.real = value; \
      ip = holds ? test + 4 : test->jumpTo; \
      DISPATCH(); \
    } \
  } \
}

// A short call of COUNT arguments updating a local with its result (`s += f(m, i)`); LOCALS as
// ShortArguments takes it. Until the form takes the call nothing has happened, and the record runs
// as it did before.
#define HANDLE_SHORT_CALL_UPDATE(LABEL, COUNT, LOCALS) \
LABEL: \
{ \
  const VMShortCall* call = ip->shortCall; \
  double args[kVMShortArgumentsMax]; \
  VariableNode* const* cache = s->localCache; \
  if (!ShortArguments<COUNT, LOCALS>(cache, call, args)) goto* ip->other; \
  VariableNode* updated = CachedRealLocal(cache, ip->id); \
  if (updated == nullptr) goto* ip->other; \
  BuiltinRealAnswer answer = Code_CallRealForm(call->realForm, args); \
  if (!answer.made) goto* ip->other; \
  /* a real without flags: only its number changes */ \
  updated->value.real = ShortOperation(call->op, updated->value.real, answer.real); \
  ip = call->call + 3; /* past the operation and the pop */ \
  DISPATCH(); \
}

// A short call of COUNT arguments whose result is dropped (`ds_map_add(m, i, v);`).
#define HANDLE_SHORT_CALL_STATEMENT(LABEL, COUNT, LOCALS) \
LABEL: \
{ \
  const VMShortCall* call = ip->shortCall; \
  double args[kVMShortArgumentsMax]; \
  if (!ShortArguments<COUNT, LOCALS>(s->localCache, call, args) || !Code_CallRealForm(call->realForm, args).made) \
    goto* ip->other; \
  ip = call->call + 2; /* past the popz */ \
  DISPATCH(); \
}

#define HANDLE_SRC_OPC(S, OPV) \
L_SRC_OPC_##S: \
{ \
  double a = 0, result = 0; \
  if (!ReadSourceReal(s, ip, &a)) goto* ip->plain; \
  int kind = vm::FastRealCompute(OPV, a, ip->constant, &result); \
  if (kind == vm::kFastNone) goto* ip->plain; \
  CHECK_STACK(); \
  sp = PushResult(sp, kind, result, true); \
  ADVANCE(3); \
}

#define HANDLE_OPC(S, OPV) \
L_OPC_##S: \
{ \
  int leftSize = vm::ItemSize(ip->leftType); \
  double a = 0, result = 0; \
  if (sp + leftSize > stackTop || !vm::PeekReal(sp, ip->leftType, &a)) goto* ip->plain; \
  int kind = vm::FastRealCompute(OPV, a, ip->constant, &result); \
  if (kind == vm::kFastNone) goto* ip->plain; \
  CHECK_STACK(); \
  sp = PushResult(sp + leftSize, kind, result, ip->leftType == VT_VARIABLE); \
  ADVANCE(2); \
}

#define HANDLE_SRC_OPV(S, OPV) \
L_SRC_OPV_##S: \
{ \
  int leftSize = vm::ItemSize(ip->leftType); \
  double a = 0, b = 0, result = 0; \
  if (sp + leftSize > stackTop || !vm::PeekReal(sp, ip->leftType, &a) || !ReadSourceReal(s, ip, &b)) \
    goto* ip->plain; \
  int kind = vm::FastRealCompute(OPV, a, b, &result); \
  if (kind == vm::kFastNone) goto* ip->plain; \
  CHECK_STACK(); \
  sp = PushResult(sp + leftSize, kind, result, true); \
  ADVANCE(2); \
}

#define HANDLE_OP_STORE_LOCAL(S, OPV) \
L_OP_STORE_LOCAL_##S: \
{ \
  int popped = 0; \
  double a = 0, b = 0, result = 0; \
  if (!PeekOperands(ip, sp, stackTop, &a, &b, &popped)) \
    goto* ip->plain; \
  if (vm::FastRealCompute(OPV, a, b, &result) == vm::kFastNone) goto* ip->plain; \
  StoreRealInLocal(s, ip->storeId, result); \
  sp += popped; \
  ADVANCE(2); \
}

#define HANDLE_LOCALS_UPDATE(S, OPV) \
L_LOCALS_UPDATE_##S: \
{ \
  VariableNode* const* cache = s->localCache; \
  VariableNode* updated = CachedRealLocal(cache, ip->id); \
  const VariableNode* operand = CachedRealLocal(cache, ip->storeId); \
  double result = 0; \
  if (updated == nullptr || operand == nullptr || \
      vm::FastRealCompute(OPV, updated->value.real, operand->value.real, &result) == vm::kFastNone) \
    goto* ip->other; \
  updated->value.real = result; \
  ADVANCE(4); \
}

#define HANDLE_OP_BRANCH(S, OPV) \
L_OP_BRANCH_##S: \
{ \
  int popped = 0; \
  double a = 0, b = 0; \
  if (!PeekOperands(ip, sp, stackTop, &a, &b, &popped)) \
    goto* ip->plain; \
  bool holds = vm::FastRealTest(OPV, a, b); \
  sp += popped; \
  pump = PumpDue(&branches); \
  ip = holds == (ip->branchOp == OP_BT) ? ip->jumpTo : ip + 2; \
  AFTER_PUMP(); \
  DISPATCH(); \
}

// `t.a op= u.b` on two real variables: the first variable's node takes the result, as the store
// into the variable just read would.
#define HANDLE_LOCAL_INST_UPDATE(S, OPV) \
L_LOCAL_INST_UPDATE_##S: \
{ \
  int32_t target = 0, source = 0; \
  double result = 0; \
  if (!LocalInstanceTarget(s, ip, &target) || \
      !LocalInstanceTarget(s, ip->arrayId, static_cast<uint32_t>(ip->raw), &source)) \
    goto* ip->plain; \
  VariableNode* store = CachedInstanceNode(s, ip->readCache, target, ip->storeId, false); \
  const VariableNode* read = CachedInstanceNode(s, ip->storeCache, source, ip->storeTarget, false); \
  if (store == nullptr || read == nullptr || store->value.Kind() != VALUE_REAL || read->value.Kind() != VALUE_REAL || \
      vm::FastRealCompute(OPV, store->value.real, read->value.real, &result) == vm::kFastNone) \
    goto* ip->plain; \
  StoreReal(reinterpret_cast<uint8_t*>(&store->value), result); \
  ADVANCE(10); \
}

// `a op= b` on two built-in variables of self holding reals: both getters, then a's setter as the
// pop would call it (a failed store ends the run there).
#define HANDLE_BUILTIN_UPDATE(S, OPV) \
L_BUILTIN_UPDATE_##S: \
{ \
  const BuiltinVariableEntry* entry = Variable_BuiltInEntry(ip->id); \
  double a = 0, b = 0, result = 0; \
  if (entry == nullptr || !entry->canSet || s->self == nullptr || \
      !ReadSourceReal(s, FS_BUILTIN, ip->id, ip->target, &ip->argument, ip->readCache, &a) || \
      !ReadSourceReal(s, FS_BUILTIN, ip->storeId, ip->storeTarget, &ip->argument2, ip->storeCache, &b) || \
      vm::FastRealCompute(OPV, a, b, &result) == vm::kFastNone) \
    goto* ip->plain; \
  ScriptValue value = ScriptValue_Real(result); \
  ArrayIndexError.failed = 0; \
  s->pc = ip[3].pc + 8; \
  s->sp = sp; \
  bool ok = entry->setter(s->self, -1, &value); \
  Unsettle(); \
  g_pCurrentExec = s; \
  if (!ok || ArrayIndexError.failed) { \
    ReportStoreFailure(s, ok, ip->id); \
    s->sp = sp - kVarSize; /* where the pop would have found its value */ \
    return; \
  } \
  ADVANCE(4); \
}

// op.v.v; ret.v: the result takes the operands' place and the return goes on at once.
#define HANDLE_OP_RET(S, OPV) \
L_OP_RET_##S: \
{ \
  double a = 0, b = 0, result = 0; \
  if (sp + 2 * kVarSize > stackTop || !vm::PeekReal(sp, VT_VARIABLE, &b) || \
      !vm::PeekReal(sp + kVarSize, VT_VARIABLE, &a) || vm::FastRealCompute(OPV, a, b, &result) == vm::kFastNone) \
    goto* ip->plain; \
  sp += kVarSize; \
  ++ip; \
  if (s->depth > 0) { \
    /* The result goes to the caller as it is, without a trip through the stack. */ \
    RETURN_TO_CALLER(StoreReal(reinterpret_cast<uint8_t*>(&store->value), result), StoreReal(sp, result)); \
  } \
  StoreReal(sp, result); \
  goto ret_general; \
}

// `return a op2 (b op c)` on three script arguments holding reals: the result goes to the caller
// without a trip through the stack. Self is tested as each read tests it (the getter refuses a read
// without one); a slot not passed, another value, a failed operation or a return from the
// outermost code runs the instructions one by one.
#define HANDLE_ARGUMENTS_OP_OP_RET(S, OPV) \
L_ARGUMENTS_OP_OP_RET_##S: \
{ \
  double inner = 0; \
  /* Every slot passed, the usual call: one test of the count for the three. The stack needs no */ \
  /* room: the value returned takes the place of the arguments, at least one as that test says. */ \
  const int32_t used = g_ScriptArguments.used; \
  if (ip->argumentsTop >= used) goto* ip->plain; \
  const ScriptValue* values = g_ScriptArguments.values; \
  const ScriptValue* a = &values[ip->argument]; \
  const ScriptValue* b = &values[ip->argument2]; \
  const ScriptValue* c = &values[ip->argument3]; \
  if (s->self == nullptr || ((a->kind | b->kind | c->kind) & kValueKindMask) != VALUE_REAL || \
      vm::FastRealCompute(OPV, b->real, c->real, &inner) != vm::kFastReal) \
    goto* ip->plain; \
  const double result = ShortOperation(ip->op2, a->real, inner); \
  /* Tested last, so that no register holds the depth across the reads. */ \
  if (s->depth == 0) goto* ip->plain; \
  RETURN_TO_CALLER_FROM(StoreReal(reinterpret_cast<uint8_t*>(&store->value), result), StoreReal(sp, result), \
                        used == ip->everySlotAt); \
}

// Leaves a script call (depth above 0) from a ret whose value STORE_IN_LOCAL puts into `store`,
// a local holding a real, or PUSH puts at sp: the arguments are freed first, the value takes the
// last one's place. A caller that runs in its pre-decoded form goes on at once; a pop of the
// result into a local holding a real (which owns nothing) is made here.
#define RETURN_TO_CALLER(STORE_IN_LOCAL, PUSH) RETURN_TO_CALLER_FROM(STORE_IN_LOCAL, PUSH, false)
// ARGUMENTS_OWN_NOTHING: the arguments are known to hold reals, which need no freeing.
#define RETURN_TO_CALLER_FROM(STORE_IN_LOCAL, PUSH, ARGUMENTS_OWN_NOTHING) \
  { \
    const VMCallFrame& frame = s->frames[static_cast<size_t>(s->depth) - 1]; \
    const VMFastInsn* back = frame.returnGeneration == s_fastGeneration ? frame.returnRecord : nullptr; \
    VMTranslation* backForm = frame.returnForm; \
    sp = ReturnFromCall(s, nullptr, frame, stackTop, ARGUMENTS_OWN_NOTHING); \
    if (back != nullptr) { \
      /* Nothing but pre-decoded records ran since the call: the caller's form is still there. */ \
      t = backForm; \
      ip = back; \
      if (back[-1].kind == FK_CALL_POP_LOCAL) { \
        VariableNode* store = CachedRealLocal(s, back[-1].storeId); \
        if (store != nullptr) { \
          STORE_IN_LOCAL; \
          ADVANCE(1); \
        } \
      } \
      sp -= kVarSize; \
      PUSH; \
      DISPATCH(); \
    } \
    sp -= kVarSize; \
    PUSH; \
    goto returned_to_state; \
  }

// FK_ELEM_PUSH; op; pop into a local: the element read in place is the right operand of the real
// on top, the result goes to the local and the left operand is popped, as the three records would.
#define HANDLE_ELEM_OP_STORE(S, OPV) \
L_ELEM_OP_STORE_##S: \
{ \
  ElementPlace place; \
  double a = 0, result = 0; \
  if (sp + kVarSize > stackTop || !vm::PeekReal(sp, VT_VARIABLE, &a) || \
      !ElementPlaceOf(s, ip, nullptr, nullptr, &place)) \
    goto* ip->plain; \
  const ScriptValue* element = LocalElement(s, ip->arrayId, place); \
  if (element == nullptr || element->Kind() != VALUE_REAL || \
      vm::FastRealCompute(OPV, a, element->real, &result) != vm::kFastReal) \
    goto* ip->plain; \
  ip = ip->nextRecord; \
  StoreRealInLocal(s, ip->storeId, result); \
  sp += kVarSize; \
  ip = ip->nextRecord; \
  DISPATCH(); \
}

// FK_SRC_OPV; FK_ELEM_STORE: the result of the operation goes into the element without being
// pushed; a real into an element at a whole index never fails.
#define HANDLE_SRC_OPV_ELEM_STORE(S, OPV) \
L_SRC_OPV_ELEM_STORE_##S: \
{ \
  int leftSize = vm::ItemSize(ip->leftType); \
  ElementPlace place; \
  double a = 0, b = 0, result = 0; \
  const VMFastInsn* store = ip->nextRecord; \
  if (sp + leftSize > stackTop || !vm::PeekReal(sp, ip->leftType, &a) || !ReadSourceReal(s, ip, &b) || \
      vm::FastRealCompute(OPV, a, b, &result) != vm::kFastReal || !ElementPlaceOf(s, store, nullptr, nullptr, &place)) \
    goto* ip->plain; \
  StoreRealInElement(s, store->arrayId, place, result); \
  sp += leftSize; \
  ip = store->nextRecord; \
  DISPATCH(); \
}

// A local read (ip) and FK_ELEM_OP_STORE (the record after it): the local is the left operand.
#define HANDLE_LOCAL_ELEM_OP_STORE(S, OPV) \
L_LOCAL_ELEM_OP_STORE_##S: \
{ \
  const VMFastInsn* read = ip + 1; \
  VariableNode* local = CachedLocal(s, ip->id); \
  ElementPlace place; \
  double result = 0; \
  if (local == nullptr || local->value.kind != VALUE_REAL || !ElementPlaceOf(s, read, nullptr, nullptr, &place)) \
    goto* ip->other; \
  const ScriptValue* element = LocalElement(s, read->arrayId, place); \
  if (element == nullptr || element->Kind() != VALUE_REAL || \
      vm::FastRealCompute(OPV, local->value.real, element->real, &result) != vm::kFastReal) \
    goto* ip->other; \
  ip = read->nextRecord; \
  if (ip->storeId == local->id) /* the usual update of the local read (a plain real), found already */ \
    local->value.real = result; \
  else \
    StoreRealInLocal(s, ip->storeId, result); \
  ip = ip->nextRecord; \
  DISPATCH(); \
}

// A local read (ip) and FK_SRC_OPV_ELEM_STORE (the record after it): the local is the left operand.
#define HANDLE_LOCAL_OPV_ELEM_STORE(S, OPV) \
L_LOCAL_OPV_ELEM_STORE_##S: \
{ \
  const VMFastInsn* operation = ip + 1; \
  const VMFastInsn* store = operation->nextRecord; \
  const VariableNode* local = CachedLocal(s, ip->id); \
  /* a second local, read here so that the index may use it too (`a[i, j] = i + j`) */ \
  const VariableNode* second = operation->source == FS_LOCAL ? CachedLocal(s, operation->id) : nullptr; \
  ElementPlace place; \
  double b = 0, result = 0; \
  if (second != nullptr && second->value.Kind() == VALUE_REAL) { \
    b = second->value.real; \
  } else { \
    second = nullptr; \
    if (!ReadSourceReal(s, operation, &b)) goto* ip->other; \
  } \
  if (local == nullptr || local->value.kind != VALUE_REAL || \
      vm::FastRealCompute(OPV, local->value.real, b, &result) != vm::kFastReal || \
      !ElementPlaceOf(s, store, local, second, &place)) \
    goto* ip->other; \
  StoreRealInElement(s, store->arrayId, place, result); \
  ip = store->nextRecord; \
  DISPATCH(); \
}

__attribute__((optimize("no-gcse", "no-tree-slp-vectorize"))) void RunTranslated(VMExecState* s) {
  // One row per kind, one column per operation (VM_FastOpIndex).
#define SAME(L) &&L, &&L, &&L, &&L, &&L, &&L, &&L, &&L, &&L, &&L, &&L
// a short call's handlers, by its arguments (VM_ShortCallVariant)
#define SHORT_CALL_COUNTS(L) \
  &&L##_LOCALS_1, &&L##_LOCALS_2, &&L##_LOCALS_3, &&L##_LOCALS_4, &&L##_1, &&L##_2, &&L##_3, &&L##_4, &&L_GENERIC, \
      &&L_GENERIC, &&L_GENERIC
#define VARIANTS(L) &&L##_MUL, &&L##_DIV, &&L##_MOD, &&L##_ADD, &&L##_SUB, &&L##_SLT, &&L##_SLE, &&L##_SEQ, \
                    &&L##_SNE, &&L##_SGE, &&L##_SGT
  static const void* const kHandlers[FK_COUNT * kVMFastOpVariants] = {
      SAME(L_GENERIC),
      SAME(L_END),
      SAME(L_HANDOVER),
      SAME(L_PUSH_RAW),
      SAME(L_PUSH_LOCAL),
      SAME(L_PUSH_BUILTIN),
      SAME(L_PUSH_INST),
      SAME(L_PUSH_INST_STACK),
      SAME(L_PUSH_LOCAL_ELEM),
      SAME(L_POP_LOCAL),
      SAME(L_POP_ANY),
      SAME(L_OP_II),
      VARIANTS(L_OP_REAL),
      SAME(L_CONV),
      SAME(L_B),
      SAME(L_BT),
      SAME(L_BF),
      SAME(L_CALL),
      SAME(L_RET),
      SAME(L_PUSHENV),
      SAME(L_POPENV),
      SAME(L_POPZ),
      VARIANTS(L_SRC_OPC_BRANCH),
      VARIANTS(L_SRC_OPC_STORE),
      VARIANTS(L_SRC_OPC),
      VARIANTS(L_OPC),
      VARIANTS(L_SRC_OPV),
      VARIANTS(L_OP_STORE_LOCAL),
      VARIANTS(L_OP_BRANCH),
      SAME(L_LOCAL_CONV_I),
      SAME(L_CONST_CONV_V),
      VARIANTS(L_SRC_OPC_STORE_B),
      SAME(L_SRC_SRC),
      SAME(L_INDEX2),
      SAME(L_ELEM_PUSH),
      SAME(L_ELEM_STORE),
      SAME(L_LOCAL_INST_READ),
      SAME(L_LOCAL_INST_STORE),
      SAME(L_LOCAL_PUSHENV),
      SAME(L_APPEND_TEXT),
      VARIANTS(L_LOCAL_INST_UPDATE),
      VARIANTS(L_BUILTIN_UPDATE),
      SAME(L_CALL),  // FK_CALL_POP_LOCAL: the return does the pop
      VARIANTS(L_OP_RET),
      SAME(L_SRC_SRC_CALL),
      VARIANTS(L_LOCAL_STEP),
      VARIANTS(L_LOCAL_STEP_B),
      &&L_GENERIC, &&L_GENERIC, &&L_GENERIC, &&L_GENERIC, &&L_GENERIC,  // FK_LOCAL_STEP_TEST: comparisons
      &&L_LOCAL_STEP_TEST_SLT, &&L_LOCAL_STEP_TEST_SLE, &&L_LOCAL_STEP_TEST_SEQ, &&L_LOCAL_STEP_TEST_SNE,
      &&L_LOCAL_STEP_TEST_SGE, &&L_LOCAL_STEP_TEST_SGT,
      SAME(L_APPEND_OPEN),
      SAME(L_APPEND_CLOSE),
      VARIANTS(L_ELEM_OP_STORE),
      VARIANTS(L_SRC_OPV_ELEM_STORE),
      SHORT_CALL_COUNTS(L_SHORT_CALL_UPDATE),
      VARIANTS(L_LOCAL_ELEM_OP_STORE),
      VARIANTS(L_LOCAL_OPV_ELEM_STORE),
      SAME(L_LOCAL_ELEM_STORE),
      &&L_GENERIC, &&L_GENERIC, &&L_GENERIC, &&L_GENERIC, &&L_GENERIC,  // FK_LOCAL_STEP_TEST_BT: comparisons
      &&L_LOCAL_STEP_TEST_BT_SLT, &&L_LOCAL_STEP_TEST_BT_SLE, &&L_LOCAL_STEP_TEST_BT_SEQ,
      &&L_LOCAL_STEP_TEST_BT_SNE, &&L_LOCAL_STEP_TEST_BT_SGE, &&L_LOCAL_STEP_TEST_BT_SGT,
      &&L_ARGUMENTS_OP_OP_RET_MUL, &&L_ARGUMENTS_OP_OP_RET_DIV, &&L_ARGUMENTS_OP_OP_RET_MOD,  // never a comparison
      &&L_ARGUMENTS_OP_OP_RET_ADD, &&L_ARGUMENTS_OP_OP_RET_SUB, &&L_GENERIC, &&L_GENERIC, &&L_GENERIC, &&L_GENERIC,
      &&L_GENERIC, &&L_GENERIC,
      SHORT_CALL_COUNTS(L_SHORT_CALL_STATEMENT),
      SAME(L_ARGUMENT_RET),
      SAME(L_ELEM_APPEND_OPEN),
      &&L_LOCALS_UPDATE_MUL, &&L_LOCALS_UPDATE_DIV, &&L_LOCALS_UPDATE_MOD, &&L_LOCALS_UPDATE_ADD,  // never a comparison
      &&L_LOCALS_UPDATE_SUB, &&L_GENERIC, &&L_GENERIC, &&L_GENERIC, &&L_GENERIC, &&L_GENERIC, &&L_GENERIC,
      &&L_GENERIC, &&L_GENERIC, &&L_GENERIC, &&L_GENERIC, &&L_GENERIC,  // FK_LOCALS_ADD_STEP: comparisons
      &&L_LOCALS_ADD_STEP_SLT, &&L_LOCALS_ADD_STEP_SLE, &&L_LOCALS_ADD_STEP_SEQ, &&L_LOCALS_ADD_STEP_SNE,
      &&L_LOCALS_ADD_STEP_SGE, &&L_LOCALS_ADD_STEP_SGT,
  };
#undef SAME
#undef SHORT_CALL_COUNTS
#undef VARIANTS
  static_assert(kVMShortArgumentsMax == 4, "short-call handlers for each argument count");
  static_assert(FK_SHORT_CALL_STATEMENT == 58 && FK_ARGUMENT_RET == 59 && FK_ELEM_APPEND_OPEN == 60 &&
                    FK_LOCALS_UPDATE == 61 && FK_LOCALS_ADD_STEP == 62 && FK_COUNT == 63,
                "one row per kind, in order");
  // Every run and call has a local list, which the records below take for granted.
  if (s->aborted || s->locals == nullptr) return;
  Unsettle();  // anything may have happened since the last run
  uint8_t* sp = s->sp;
  uint8_t* stackLow = s->stackArea + kStackHeadroom;
  const uint8_t* stackTop = vm::StackTop(s);
  uint32_t branches = s->branchCount;
  // The form running, of the buffer t->entered.code, which the state's code is while it runs.
  VMTranslation* t = nullptr;
  const VMFastInsn* ip = nullptr;
  bool pump = false;
  uint8_t* next = nullptr;

#define DISPATCH() goto* ip->handler
#define ADVANCE(n) \
  do {             \
    ip += (n);     \
    DISPATCH();    \
  } while (0)
  // The value stack keeps its headroom before anything is pushed.
#define CHECK_STACK()                   \
  if (sp < stackLow) {                  \
    s->sp = sp;                         \
    if (!Reserve(s, 0)) {               \
      vm::NoteStop(s, ip->pc, true);    \
      StackOverflow(s, s->name);        \
      goto stop;                        \
    }                                   \
    sp = s->sp;                         \
    stackLow = s->stackArea + kStackHeadroom; \
    stackTop = vm::StackTop(s);         \
  }
  // After the message pump ran at a branch, a debugger that became active takes over.
#define AFTER_PUMP()                     \
  if (pump) {                            \
    s->sp = sp;                          \
    s->pc = ip->pc;                      \
    s->branchCount = branches;           \
    s_pump();                            \
    Unsettle();                          \
    g_pCurrentExec = s;                  \
    if (DebuggerActive()) return;        \
  }

resync:
  // The state's code and program counter name the next instruction.
  if (DebuggerActive()) goto stop;
  if (t == nullptr || s->code != t->entered.code) {
    VMBuffer* code = s->code;
    if (code == nullptr) goto stop;
    t = code->m_translation;
    if (!IsCurrentForm(t, code)) t = VM_TranslationOf(code, kHandlers);
    if (t == nullptr) goto stop;
  }
  {
    int32_t record = t->RecordAt(s->pc);
    if (record < 0) goto stop;
    ip = t->insns.data() + record;
  }
  DISPATCH();

L_GENERIC:
  CHECK_STACK();
  s->sp = sp;
  s->pc = ip->pc + 4;
  s->branchCount = branches;
  next = VM_Step(ip->word, sp, s);
  Unsettle();
  g_pCurrentExec = s;
  if (next == nullptr || s->aborted) return;  // the stack as the failed instruction found it
  sp = next;
  branches = s->branchCount;
  stackLow = s->stackArea + kStackHeadroom;
  stackTop = vm::StackTop(s);
  goto resync;

L_END:
  if (s->depth == 0) goto stop_here;
  s->pc = ip->pc;
  {
    const ScriptValue zero = ScriptValue_Real(0);
    sp = ReturnFromCall(s, &zero);
  }
  if (s->aborted) goto stop;
  goto resync;

L_HANDOVER:
  goto stop_here;

L_PUSH_RAW:
  CHECK_STACK();
  sp -= kSlot;
  Store<uint64_t>(sp, ip->raw);
  ADVANCE(1);

L_PUSH_LOCAL:
{
  const VariableNode* node = RealLocal(s, ip->id);
  if (node == nullptr) goto L_GENERIC;
  CHECK_STACK();
  sp -= kVarSize;
  CopyValue(sp, &node->value);
  ADVANCE(1);
}

L_PUSH_BUILTIN: {
  CHECK_STACK();
  if (ip->argument >= 0) {
    // A script argument holding a real: what its getter would copy.
    const ScriptValue* argument = ArgumentReal(s, ip->argument);
    if (argument != nullptr) {
      sp -= kVarSize;
      CopyValue(sp, argument);
      ADVANCE(1);
    }
  }
  ScriptValue value = ScriptValue_Real(0);
  if (!ReadBuiltin(s->self, ip->id, -1, &value)) {
    ScriptValue_Free(&value);
    goto L_GENERIC;
  }
  sp -= kVarSize;
  Store(sp, value);
  ADVANCE(1);
}

L_PUSH_INST:
{
  const VariableNode* node = CachedInstanceNode(s, ip->readCache, ip->target, ip->id, false);
  if (node == nullptr || node->value.Kind() != VALUE_REAL) goto L_GENERIC;
  CHECK_STACK();
  sp -= kVarSize;
  CopyValue(sp, &node->value);
  ADVANCE(1);
}

L_PUSH_INST_STACK: {
  if (sp + kSlot > stackTop) goto L_GENERIC;
  int32_t target = Load<int32_t>(sp) + ((ip->operand & kVarInstanceOffset) != 0 ? kTargetInstanceBase : 0);
  const VariableNode* node = CachedInstanceNode(s, ip->readCache, target, ip->id, false);
  if (node == nullptr || node->value.Kind() != VALUE_REAL) goto L_GENERIC;
  CHECK_STACK();
  sp += kSlot;
  sp -= kVarSize;
  CopyValue(sp, &node->value);
  ADVANCE(1);
}

L_PUSH_LOCAL_ELEM: {
  // A real element of a local array: the index on top, the target in the word or below.
  int popped = (ip->operand & kVarTargetInImmediate) != 0 ? kSlot : 2 * kSlot;
  if (sp + popped > stackTop) goto L_GENERIC;
  int32_t target = popped == kSlot ? ip->target : Load<int32_t>(sp + kSlot);
  if (target != kTargetLocal) goto L_GENERIC;
  const VariableNode* node = CachedLocal(s, ip->id);
  if (node == nullptr) node = LocalNode(s, ip->id, false);
  const ScriptValue* element = node != nullptr ? ArrayElement(&node->value, Load<int32_t>(sp)) : nullptr;
  if (element == nullptr || element->Kind() != VALUE_REAL) goto L_GENERIC;
  CHECK_STACK();
  sp += popped - kVarSize;
  CopyValue(sp, element);
  ADVANCE(1);
}

L_POP_LOCAL: {
  // A whole local takes the popped value over (what a copy and a free would leave).
  if (sp + vm::ItemSize(ip->valueType) > stackTop) goto L_GENERIC;
  VariableNode* store = CachedLocal(s, ip->id);
  if (store == nullptr) store = LocalNode(s, ip->id, true);
  if (store->value.Kind() != VALUE_REAL) ScriptValue_Free(&store->value);
  if (ip->valueType == VT_VARIABLE) {
    CopyValue(&store->value, sp);
    sp += kVarSize;
  } else {
    ScriptValue value;
    PopPlainValue(sp, ip->valueType, &value);
    CopyValue(&store->value, &value);
  }
  ADVANCE(1);
}

L_POP_ANY: {
  // The index (when the operand has one) and the target (when not in the word) are on top, the
  // value below them.
  uint32_t v = ip->operand;
  int32_t id = ip->id;
  int popped = 0;
  int32_t index = -1;
  if ((v & kVarNoIndex) == 0) {
    if (sp + kSlot > stackTop) goto L_GENERIC;
    index = Load<int32_t>(sp);
    popped = kSlot;
  }
  int32_t target = ip->target;
  if ((v & kVarTargetInImmediate) == 0) {
    if (sp + popped + kSlot > stackTop) goto L_GENERIC;
    target = Load<int32_t>(sp + popped);
    popped += kSlot;
  }
  if ((v & kVarInstanceOffset) != 0) target += kTargetInstanceBase;
  if (sp + popped + vm::ItemSize(ip->valueType) > stackTop) goto L_GENERIC;
  uint8_t* after = sp + popped;
  ScriptValue value;
  PopPlainValue(after, ip->valueType, &value);
  VariableNode* store;
  if (target == kTargetLocal) {
    if (index == -1) {
      store = CachedLocal(s, id);
      if (store == nullptr) store = LocalNode(s, id, true);
      if (store->value.Kind() != VALUE_REAL) ScriptValue_Free(&store->value);
      store->value = value;
    } else {
      // A real into an element: a whole index never fails.
      if (index < 0 || value.Kind() != VALUE_REAL) goto L_GENERIC;
      store = CachedLocal(s, id);
      if (store == nullptr) store = LocalNode(s, id, true);
      ScriptValue_WriteElement(&store->value, &value, index);
    }
  } else if (index == -1 && value.Kind() == VALUE_REAL && id < kVariableBuiltinLimit) {
    // A built-in variable of self, through its setter.
    if ((target != kTargetSelf && target != kTargetImplicit) || s->self == nullptr) goto L_GENERIC;
    const BuiltinVariableEntry* entry = Variable_BuiltInEntry(id);
    if (entry == nullptr || !entry->canSet) goto L_GENERIC;
    ArrayIndexError.failed = 0;
    s->pc = ip->pc + 8;
    s->sp = sp;
    bool ok = entry->setter(s->self, -1, &value);
    Unsettle();
    g_pCurrentExec = s;
    if (!ok || ArrayIndexError.failed) {
      ReportStoreFailure(s, ok, id);
      return;
    }
  } else if (index == -1 && value.Kind() == VALUE_REAL) {
    // A real into an instance's real variable.
    store = CachedInstanceNode(s, ip->storeCache, target, id, true);
    if (store == nullptr || store->value.Kind() != VALUE_REAL) goto L_GENERIC;
    store->value = value;
  } else {
    goto L_GENERIC;
  }
  sp = after;
  ADVANCE(1);
}

L_OP_II: {
  // Integer sums, differences and products wrap to 32 bits; comparisons of two integers are
  // exact as reals.
  if (sp + 2 * kSlot > stackTop) goto L_GENERIC;
  int64_t x = Load<int32_t>(sp + kSlot), y = Load<int32_t>(sp);
  int64_t r = 0;
  switch (ip->op) {
    case OP_ADD: r = x + y; break;
    case OP_SUB: r = x - y; break;
    case OP_MUL: r = static_cast<int64_t>(static_cast<uint64_t>(x) * static_cast<uint64_t>(y)); break;
    default:
      double result = 0;
      int kind = vm::FastRealCompute(ip->op, static_cast<double>(x), static_cast<double>(y), &result);
      sp = PushResult(sp + 2 * kSlot, kind, result, false);
      ADVANCE(1);
  }
  sp += kSlot;
  Store<int64_t>(sp, static_cast<int32_t>(static_cast<uint64_t>(r)));
  ADVANCE(1);
}

L_CONV:
{
  // leftType is the type converted from, rightType the type converted to.
  if (ip->leftType == VT_VARIABLE) {
    if (sp + kVarSize > stackTop || (Load<uint32_t>(sp) & kValueKindMask) != VALUE_REAL) goto L_GENERIC;
    double a = Load<double>(sp + offsetof(ScriptValue, real));
    sp += kVarSize - kSlot;
    if (ip->rightType == VT_INT) {
      Store<int64_t>(sp, Convert::TruncToInt32(a));
    } else if (ip->rightType == VT_BOOL) {
      Store<int64_t>(sp, std::fabs(a) > 0.5 ? 1 : 0);
    } else {
      Store(sp, a);
    }
    ADVANCE(1);
  }
  if (sp + kSlot > stackTop) goto L_GENERIC;
  CHECK_STACK();
  double a = ip->leftType == VT_INT ? Load<int32_t>(sp) : Load<double>(sp);
  sp -= kVarSize - kSlot;
  StoreReal(sp, a);
  ADVANCE(1);
}

L_B:
  pump = PumpDue(&branches);
  ip = ip->jumpTo;
  AFTER_PUMP();
  DISPATCH();

L_BT:
L_BF: {
  if (sp + kSlot > stackTop) goto L_GENERIC;
  pump = PumpDue(&branches);
  bool taken = (Load<int32_t>(sp) != 0) == (VM_Opcode(ip->word) == OP_BT);
  sp += kSlot;
  ip = taken ? ip->jumpTo : ip + 1;
  AFTER_PUMP();
  DISPATCH();
}

L_CALL: {
  // A script call pushes nothing here: the callee's records make their own room.
  if (ip->scriptCall) {
    // A script with bytecode: its pre-decoded form goes on at once. Everything else (no such
    // script, no bytecode, too many arguments or calls) through Call.
    if (ip->calleeGeneration != s_fastGeneration) {
      CScript* script = Script_At(ip->id - kFunctionIdScriptBase);
      CCode* callee = script != nullptr ? script->m_code : nullptr;
      VMBuffer* calleeBuffer = callee != nullptr ? callee->m_bytecode : nullptr;
      VMTranslation* calleeForm = calleeBuffer != nullptr ? calleeBuffer->m_translation : nullptr;
      if (calleeBuffer != nullptr && !IsCurrentForm(calleeForm, calleeBuffer))
        calleeForm = VM_TranslationOf(calleeBuffer, kHandlers);
      // More arguments than slots: through Call, which refuses them.
      ip->callee = calleeForm != nullptr && ip->target <= kScriptArgumentCount ? callee : nullptr;
      if (ip->callee != nullptr) {
        calleeForm->entered.code = calleeBuffer;
        calleeForm->entered.name = callee->m_compileName != nullptr ? callee->m_compileName : "";
        calleeForm->entered.debug = callee->m_debugEntries;
        calleeForm->entered.text = callee->m_vmText;
      }
      ip->calleeForm = ip->callee != nullptr ? calleeForm : nullptr;  // set together: one is tested
      ip->calleeGeneration = s_fastGeneration;
    }
    VMTranslation* form = ip->calleeForm;
    // At the frame limit (a new depth, or the deepest allowed), through Call as well.
    if (form != nullptr && sp + ip->argumentBytes <= stackTop && s->depth < s->frameLimit) {
      EnterTranslated(s, sp, ip, t, form, stackTop);
      t = form;
      ip = t->insns.data();
      DISPATCH();
    }
  }
}
  CHECK_STACK();
  if (static_cast<uint32_t>(ip->id) < static_cast<uint32_t>(kFunctionIdScriptBase)) {
    if (ip->realForm != nullptr) goto call_real_form;
    goto call_builtin;
  }
call_general:
  s->pc = ip->pc + 8;
  s->sp = sp;
  next = Call(ip->word, sp, reinterpret_cast<const uint8_t*>(&ip->id), s);
  Unsettle();
  g_pCurrentExec = s;
  if (next == nullptr || s->aborted) return;
  sp = next;
  stackLow = s->stackArea + kStackHeadroom;
  stackTop = vm::StackTop(s);
  if (s->code == t->entered.code && s->pc == ip->pc + 8 && !DebuggerActive()) ADVANCE(1);  // no script ran
  goto resync;

call_builtin: {
  // A built-in function: what Call does for one, without its checks that the record already
  // answers (the operand type, the argument count) and without the trace.
  const BuiltinFunctionEntry* entry = Code_Function_Entry(ip->id);
  int32_t argc = ip->target;
  if (entry == nullptr || entry->routine == nullptr || s_trace || sp + argc * kVarSize > stackTop) goto call_general;
  auto* args = reinterpret_cast<ScriptValue*>(sp);
  ScriptValue result = ScriptValue_Real(0);
  s->pc = ip->pc + 8;
  s->sp = sp;
  entry->routine(result, s->self, s->other, argc, args);
  g_pCurrentExec = s;
  argc = ip->target;
  if (AnyOwns(args, argc)) [[unlikely]] FreeOwning(args, argc);
  sp += static_cast<size_t>(argc) * kVarSize;
  Unsettle();
  if (!s->aborted && s->code == t->entered.code && s->pc == ip->pc + 8 && !DebuggerActive()) {
    // The routine left this state where it was and armed no debugger: the next record follows.
    // A real result of a call made as a statement is dropped at once, as its pop would.
    if (ip[1].kind == FK_POPZ && result.Kind() == VALUE_REAL) ADVANCE(2);
    sp -= kVarSize;
    CopyValue(sp, &result);
    ADVANCE(1);
  }
  sp -= kVarSize;
  CopyValue(sp, &result);
  if (s->aborted) return;
  // Otherwise the state says where to go on.
  stackLow = s->stackArea + kStackHeadroom;
  stackTop = vm::StackTop(s);
  goto resync;
}

call_real_form: {
  // A built-in with a short form: it touches nothing of this run (no error, no code, no
  // debugger), so when it takes the call only the arguments, all reals, go and the result comes.
  // A call it declines goes to the routine.
  int32_t argc = ip->target;  // at most kBuiltinRealFormArgumentsMax (the translation's bound)
  auto* args = reinterpret_cast<ScriptValue*>(sp);
  double reals[kBuiltinRealFormArgumentsMax] = {};
  BuiltinRealAnswer answer{};
  if (sp + argc * kVarSize <= stackTop && AllPlainReals(args, argc) && RealsOf(args, argc, reals) &&
      (answer = Code_CallRealForm(ip->realForm, reals)).made) {
    sp += static_cast<size_t>(argc) * kVarSize;
    if (ip[1].kind == FK_POPZ) ADVANCE(2);
    sp -= kVarSize;
    StoreReal(sp, answer.real);
    ADVANCE(1);
  }
  CHECK_STACK();
  goto call_builtin;
}

HANDLE_SHORT_CALL_UPDATE(L_SHORT_CALL_UPDATE_LOCALS_1, 1, true)
HANDLE_SHORT_CALL_UPDATE(L_SHORT_CALL_UPDATE_LOCALS_2, 2, true)
HANDLE_SHORT_CALL_UPDATE(L_SHORT_CALL_UPDATE_LOCALS_3, 3, true)
HANDLE_SHORT_CALL_UPDATE(L_SHORT_CALL_UPDATE_LOCALS_4, 4, true)
HANDLE_SHORT_CALL_UPDATE(L_SHORT_CALL_UPDATE_1, 1, false)
HANDLE_SHORT_CALL_UPDATE(L_SHORT_CALL_UPDATE_2, 2, false)
HANDLE_SHORT_CALL_UPDATE(L_SHORT_CALL_UPDATE_3, 3, false)
HANDLE_SHORT_CALL_UPDATE(L_SHORT_CALL_UPDATE_4, 4, false)
HANDLE_SHORT_CALL_STATEMENT(L_SHORT_CALL_STATEMENT_LOCALS_1, 1, true)
HANDLE_SHORT_CALL_STATEMENT(L_SHORT_CALL_STATEMENT_LOCALS_2, 2, true)
HANDLE_SHORT_CALL_STATEMENT(L_SHORT_CALL_STATEMENT_LOCALS_3, 3, true)
HANDLE_SHORT_CALL_STATEMENT(L_SHORT_CALL_STATEMENT_LOCALS_4, 4, true)
HANDLE_SHORT_CALL_STATEMENT(L_SHORT_CALL_STATEMENT_1, 1, false)
HANDLE_SHORT_CALL_STATEMENT(L_SHORT_CALL_STATEMENT_2, 2, false)
HANDLE_SHORT_CALL_STATEMENT(L_SHORT_CALL_STATEMENT_3, 3, false)
HANDLE_SHORT_CALL_STATEMENT(L_SHORT_CALL_STATEMENT_4, 4, false)

L_RET:
  if (ip->valueType != VT_VARIABLE || sp + kVarSize > stackTop) goto ret_general;
  if (s->depth > 0) {
    // The usual return of a whole value to a caller that runs in its pre-decoded form. The value
    // goes straight to where the caller takes it (at or above it: the callee's stack is below).
    uint8_t* value = sp;
    RETURN_TO_CALLER(CopyValue(&store->value, value), MoveValue(sp, value));
  }
  goto ret_general;
returned_to_state:  // back in a caller that did not call from its current pre-decoded form
  t = s->code != nullptr ? s->code->m_translation : nullptr;
  if (!IsCurrentForm(t, s->code)) {
    t = nullptr;  // made again at resync
    goto resync;
  }
  {
    int32_t record = t->RecordAt(s->pc);
    if (record < 0) goto resync;
    ip = t->insns.data() + record;
  }
  DISPATCH();
ret_general:
  s->pc = ip->pc + 4;
  next = Return(ip->word, sp, s);
  if (next == nullptr || s->aborted) {
    s->sp = sp;
    return;
  }
  sp = next;
  goto resync;

L_PUSHENV: {
  // A with over one live instance named by its id.
  if (sp + kSlot > stackTop) goto L_GENERIC;
  int32_t target = Load<int32_t>(sp);
  if (target < kTargetInstanceBase) goto L_GENERIC;
  CRunInstance* instance = LiveInstanceOf(target);
  if (instance == nullptr) goto L_GENERIC;
  CHECK_STACK();
  Store<int64_t>(sp, reinterpret_cast<intptr_t>(s->self));
  sp -= kSlot;
  Store<int64_t>(sp, reinterpret_cast<intptr_t>(s->other));
  sp -= kSlot;
  Store<int64_t>(sp, 0);
  s->other = s->self;
  s->self = instance;
  ADVANCE(1);
}

L_POPENV: {
  if (sp + 3 * kSlot <= stackTop && Load<int64_t>(sp) == 0) {
    // The end of a with over one instance (or a break out of it).
    s->other = reinterpret_cast<CRunInstance*>(Load<intptr_t>(sp + kSlot));
    s->self = reinterpret_cast<CRunInstance*>(Load<intptr_t>(sp + 2 * kSlot));
    sp += 3 * kSlot;
    ADVANCE(1);
  }
  // The next instance of a with over three or more: self becomes it and the body runs again.
  if (((ip->word >> 16) & 0xFF) == kPopEnvBreakTypes || sp + 5 * kSlot > stackTop || Load<int64_t>(sp) != -1)
    goto L_GENERIC;
  int64_t position = Load<int64_t>(sp + kSlot);
  if (position < 0) goto L_GENERIC;
  CRunInstance* instance = reinterpret_cast<CRunInstance**>(Load<intptr_t>(sp + 2 * kSlot))[position];
  if (instance == nullptr) goto L_GENERIC;
  s->self = instance;
  Store<int64_t>(sp + kSlot, position - 1);
  ip = ip->jumpTo;
  DISPATCH();
}

L_POPZ:
  // An unused real result owns nothing: it is dropped here; anything else through the general path.
  if (sp + kVarSize > stackTop || Load<ScriptValue>(sp).Kind() != VALUE_REAL) goto L_GENERIC;
  sp += kVarSize;
  ADVANCE(1);

HANDLE_OP_REAL(MUL, OP_MUL)
HANDLE_OP_REAL(DIV, OP_DIV)
HANDLE_OP_REAL(MOD, OP_MOD)
HANDLE_OP_REAL(ADD, OP_ADD)
HANDLE_OP_REAL(SUB, OP_SUB)
HANDLE_OP_REAL(SLT, OP_SLT)
HANDLE_OP_REAL(SLE, OP_SLE)
HANDLE_OP_REAL(SEQ, OP_SEQ)
HANDLE_OP_REAL(SNE, OP_SNE)
HANDLE_OP_REAL(SGE, OP_SGE)
HANDLE_OP_REAL(SGT, OP_SGT)

HANDLE_SRC_OPC_BRANCH(MUL, OP_MUL)
HANDLE_SRC_OPC_BRANCH(DIV, OP_DIV)
HANDLE_SRC_OPC_BRANCH(MOD, OP_MOD)
HANDLE_SRC_OPC_BRANCH(ADD, OP_ADD)
HANDLE_SRC_OPC_BRANCH(SUB, OP_SUB)
HANDLE_SRC_OPC_BRANCH(SLT, OP_SLT)
HANDLE_SRC_OPC_BRANCH(SLE, OP_SLE)
HANDLE_SRC_OPC_BRANCH(SEQ, OP_SEQ)
HANDLE_SRC_OPC_BRANCH(SNE, OP_SNE)
HANDLE_SRC_OPC_BRANCH(SGE, OP_SGE)
HANDLE_SRC_OPC_BRANCH(SGT, OP_SGT)


HANDLE_SRC_OPC_STORE_B(MUL, OP_MUL)
HANDLE_SRC_OPC_STORE_B(DIV, OP_DIV)
HANDLE_SRC_OPC_STORE_B(MOD, OP_MOD)
HANDLE_SRC_OPC_STORE_B(ADD, OP_ADD)
HANDLE_SRC_OPC_STORE_B(SUB, OP_SUB)
HANDLE_SRC_OPC_STORE_B(SLT, OP_SLT)
HANDLE_SRC_OPC_STORE_B(SLE, OP_SLE)
HANDLE_SRC_OPC_STORE_B(SEQ, OP_SEQ)
HANDLE_SRC_OPC_STORE_B(SNE, OP_SNE)
HANDLE_SRC_OPC_STORE_B(SGE, OP_SGE)
HANDLE_SRC_OPC_STORE_B(SGT, OP_SGT)

HANDLE_LOCAL_STEP(MUL, OP_MUL)
HANDLE_LOCAL_STEP(DIV, OP_DIV)
HANDLE_LOCAL_STEP(MOD, OP_MOD)
HANDLE_LOCAL_STEP(ADD, OP_ADD)
HANDLE_LOCAL_STEP(SUB, OP_SUB)
HANDLE_LOCAL_STEP(SLT, OP_SLT)
HANDLE_LOCAL_STEP(SLE, OP_SLE)
HANDLE_LOCAL_STEP(SEQ, OP_SEQ)
HANDLE_LOCAL_STEP(SNE, OP_SNE)
HANDLE_LOCAL_STEP(SGE, OP_SGE)
HANDLE_LOCAL_STEP(SGT, OP_SGT)

HANDLE_LOCAL_STEP_TEST(L_LOCAL_STEP_TEST_SLT, OP_SLT, false)
HANDLE_LOCAL_STEP_TEST(L_LOCAL_STEP_TEST_SLE, OP_SLE, false)
HANDLE_LOCAL_STEP_TEST(L_LOCAL_STEP_TEST_SEQ, OP_SEQ, false)
HANDLE_LOCAL_STEP_TEST(L_LOCAL_STEP_TEST_SNE, OP_SNE, false)
HANDLE_LOCAL_STEP_TEST(L_LOCAL_STEP_TEST_SGE, OP_SGE, false)
HANDLE_LOCAL_STEP_TEST(L_LOCAL_STEP_TEST_SGT, OP_SGT, false)
HANDLE_LOCAL_STEP_TEST(L_LOCAL_STEP_TEST_BT_SLT, OP_SLT, true)
HANDLE_LOCAL_STEP_TEST(L_LOCAL_STEP_TEST_BT_SLE, OP_SLE, true)
HANDLE_LOCAL_STEP_TEST(L_LOCAL_STEP_TEST_BT_SEQ, OP_SEQ, true)
HANDLE_LOCAL_STEP_TEST(L_LOCAL_STEP_TEST_BT_SNE, OP_SNE, true)
HANDLE_LOCAL_STEP_TEST(L_LOCAL_STEP_TEST_BT_SGE, OP_SGE, true)
HANDLE_LOCAL_STEP_TEST(L_LOCAL_STEP_TEST_BT_SGT, OP_SGT, true)

HANDLE_LOCALS_ADD_STEP(SLT, OP_SLT)
HANDLE_LOCALS_ADD_STEP(SLE, OP_SLE)
HANDLE_LOCALS_ADD_STEP(SEQ, OP_SEQ)
HANDLE_LOCALS_ADD_STEP(SNE, OP_SNE)
HANDLE_LOCALS_ADD_STEP(SGE, OP_SGE)
HANDLE_LOCALS_ADD_STEP(SGT, OP_SGT)

step_test_pump:
  // The two branches of a step and its test, counted at once, reached a multiple of 4096: the
  // jump back is counted here (the pump at the test when due), the test's branch by its record.
  branches -= 2;
  pump = PumpDue(&branches);
  AFTER_PUMP();
  DISPATCH();

HANDLE_SRC_OPC(MUL, OP_MUL)
HANDLE_SRC_OPC(DIV, OP_DIV)
HANDLE_SRC_OPC(MOD, OP_MOD)
HANDLE_SRC_OPC(ADD, OP_ADD)
HANDLE_SRC_OPC(SUB, OP_SUB)
HANDLE_SRC_OPC(SLT, OP_SLT)
HANDLE_SRC_OPC(SLE, OP_SLE)
HANDLE_SRC_OPC(SEQ, OP_SEQ)
HANDLE_SRC_OPC(SNE, OP_SNE)
HANDLE_SRC_OPC(SGE, OP_SGE)
HANDLE_SRC_OPC(SGT, OP_SGT)

HANDLE_OPC(MUL, OP_MUL)
HANDLE_OPC(DIV, OP_DIV)
HANDLE_OPC(MOD, OP_MOD)
HANDLE_OPC(ADD, OP_ADD)
HANDLE_OPC(SUB, OP_SUB)
HANDLE_OPC(SLT, OP_SLT)
HANDLE_OPC(SLE, OP_SLE)
HANDLE_OPC(SEQ, OP_SEQ)
HANDLE_OPC(SNE, OP_SNE)
HANDLE_OPC(SGE, OP_SGE)
HANDLE_OPC(SGT, OP_SGT)

HANDLE_SRC_OPV(MUL, OP_MUL)
HANDLE_SRC_OPV(DIV, OP_DIV)
HANDLE_SRC_OPV(MOD, OP_MOD)
HANDLE_SRC_OPV(ADD, OP_ADD)
HANDLE_SRC_OPV(SUB, OP_SUB)
HANDLE_SRC_OPV(SLT, OP_SLT)
HANDLE_SRC_OPV(SLE, OP_SLE)
HANDLE_SRC_OPV(SEQ, OP_SEQ)
HANDLE_SRC_OPV(SNE, OP_SNE)
HANDLE_SRC_OPV(SGE, OP_SGE)
HANDLE_SRC_OPV(SGT, OP_SGT)

HANDLE_OP_RET(MUL, OP_MUL)
HANDLE_OP_RET(DIV, OP_DIV)
HANDLE_OP_RET(MOD, OP_MOD)
HANDLE_OP_RET(ADD, OP_ADD)
HANDLE_OP_RET(SUB, OP_SUB)
HANDLE_OP_RET(SLT, OP_SLT)  // the comparisons are never fused with a ret.v (their result is no whole value)
HANDLE_OP_RET(SLE, OP_SLE)
HANDLE_OP_RET(SEQ, OP_SEQ)
HANDLE_OP_RET(SNE, OP_SNE)
HANDLE_OP_RET(SGE, OP_SGE)
HANDLE_OP_RET(SGT, OP_SGT)

HANDLE_ARGUMENTS_OP_OP_RET(MUL, OP_MUL)
HANDLE_ARGUMENTS_OP_OP_RET(DIV, OP_DIV)
HANDLE_ARGUMENTS_OP_OP_RET(MOD, OP_MOD)
HANDLE_ARGUMENTS_OP_OP_RET(ADD, OP_ADD)
HANDLE_ARGUMENTS_OP_OP_RET(SUB, OP_SUB)

L_ARGUMENT_RET: {
  // A script argument holding a real returned to a caller: it goes there without a trip through
  // the stack. The return writes below the caller's items, where a push would have checked room.
  CHECK_STACK();
  const ScriptValue* argument = ArgumentReal(s, ip->argument);
  if (argument == nullptr || s->depth == 0) goto* ip->plain;
  const double result = argument->real;
  ++ip;
  RETURN_TO_CALLER(StoreReal(reinterpret_cast<uint8_t*>(&store->value), result), StoreReal(sp, result));
}

HANDLE_OP_STORE_LOCAL(MUL, OP_MUL)
HANDLE_OP_STORE_LOCAL(DIV, OP_DIV)
HANDLE_OP_STORE_LOCAL(MOD, OP_MOD)
HANDLE_OP_STORE_LOCAL(ADD, OP_ADD)
HANDLE_OP_STORE_LOCAL(SUB, OP_SUB)
HANDLE_OP_STORE_LOCAL(SLT, OP_SLT)
HANDLE_OP_STORE_LOCAL(SLE, OP_SLE)
HANDLE_OP_STORE_LOCAL(SEQ, OP_SEQ)
HANDLE_OP_STORE_LOCAL(SNE, OP_SNE)
HANDLE_OP_STORE_LOCAL(SGE, OP_SGE)
HANDLE_OP_STORE_LOCAL(SGT, OP_SGT)

HANDLE_LOCALS_UPDATE(MUL, OP_MUL)
HANDLE_LOCALS_UPDATE(DIV, OP_DIV)
HANDLE_LOCALS_UPDATE(MOD, OP_MOD)
HANDLE_LOCALS_UPDATE(ADD, OP_ADD)
HANDLE_LOCALS_UPDATE(SUB, OP_SUB)

HANDLE_OP_BRANCH(MUL, OP_MUL)
HANDLE_OP_BRANCH(DIV, OP_DIV)
HANDLE_OP_BRANCH(MOD, OP_MOD)
HANDLE_OP_BRANCH(ADD, OP_ADD)
HANDLE_OP_BRANCH(SUB, OP_SUB)
HANDLE_OP_BRANCH(SLT, OP_SLT)
HANDLE_OP_BRANCH(SLE, OP_SLE)
HANDLE_OP_BRANCH(SEQ, OP_SEQ)
HANDLE_OP_BRANCH(SNE, OP_SNE)
HANDLE_OP_BRANCH(SGE, OP_SGE)
HANDLE_OP_BRANCH(SGT, OP_SGT)

HANDLE_LOCAL_INST_UPDATE(MUL, OP_MUL)
HANDLE_LOCAL_INST_UPDATE(DIV, OP_DIV)
HANDLE_LOCAL_INST_UPDATE(MOD, OP_MOD)
HANDLE_LOCAL_INST_UPDATE(ADD, OP_ADD)
HANDLE_LOCAL_INST_UPDATE(SUB, OP_SUB)
HANDLE_LOCAL_INST_UPDATE(SLT, OP_SLT)
HANDLE_LOCAL_INST_UPDATE(SLE, OP_SLE)
HANDLE_LOCAL_INST_UPDATE(SEQ, OP_SEQ)
HANDLE_LOCAL_INST_UPDATE(SNE, OP_SNE)
HANDLE_LOCAL_INST_UPDATE(SGE, OP_SGE)
HANDLE_LOCAL_INST_UPDATE(SGT, OP_SGT)

HANDLE_BUILTIN_UPDATE(MUL, OP_MUL)
HANDLE_BUILTIN_UPDATE(DIV, OP_DIV)
HANDLE_BUILTIN_UPDATE(MOD, OP_MOD)
HANDLE_BUILTIN_UPDATE(ADD, OP_ADD)
HANDLE_BUILTIN_UPDATE(SUB, OP_SUB)
HANDLE_BUILTIN_UPDATE(SLT, OP_SLT)
HANDLE_BUILTIN_UPDATE(SLE, OP_SLE)
HANDLE_BUILTIN_UPDATE(SEQ, OP_SEQ)
HANDLE_BUILTIN_UPDATE(SNE, OP_SNE)
HANDLE_BUILTIN_UPDATE(SGE, OP_SGE)
HANDLE_BUILTIN_UPDATE(SGT, OP_SGT)

HANDLE_ELEM_OP_STORE(MUL, OP_MUL)
HANDLE_ELEM_OP_STORE(DIV, OP_DIV)
HANDLE_ELEM_OP_STORE(MOD, OP_MOD)
HANDLE_ELEM_OP_STORE(ADD, OP_ADD)
HANDLE_ELEM_OP_STORE(SUB, OP_SUB)
HANDLE_ELEM_OP_STORE(SLT, OP_SLT)
HANDLE_ELEM_OP_STORE(SLE, OP_SLE)
HANDLE_ELEM_OP_STORE(SEQ, OP_SEQ)
HANDLE_ELEM_OP_STORE(SNE, OP_SNE)
HANDLE_ELEM_OP_STORE(SGE, OP_SGE)
HANDLE_ELEM_OP_STORE(SGT, OP_SGT)

HANDLE_SRC_OPV_ELEM_STORE(MUL, OP_MUL)
HANDLE_SRC_OPV_ELEM_STORE(DIV, OP_DIV)
HANDLE_SRC_OPV_ELEM_STORE(MOD, OP_MOD)
HANDLE_SRC_OPV_ELEM_STORE(ADD, OP_ADD)
HANDLE_SRC_OPV_ELEM_STORE(SUB, OP_SUB)
HANDLE_SRC_OPV_ELEM_STORE(SLT, OP_SLT)
HANDLE_SRC_OPV_ELEM_STORE(SLE, OP_SLE)
HANDLE_SRC_OPV_ELEM_STORE(SEQ, OP_SEQ)
HANDLE_SRC_OPV_ELEM_STORE(SNE, OP_SNE)
HANDLE_SRC_OPV_ELEM_STORE(SGE, OP_SGE)
HANDLE_SRC_OPV_ELEM_STORE(SGT, OP_SGT)

HANDLE_LOCAL_ELEM_OP_STORE(MUL, OP_MUL)
HANDLE_LOCAL_ELEM_OP_STORE(DIV, OP_DIV)
HANDLE_LOCAL_ELEM_OP_STORE(MOD, OP_MOD)
HANDLE_LOCAL_ELEM_OP_STORE(ADD, OP_ADD)
HANDLE_LOCAL_ELEM_OP_STORE(SUB, OP_SUB)
HANDLE_LOCAL_ELEM_OP_STORE(SLT, OP_SLT)
HANDLE_LOCAL_ELEM_OP_STORE(SLE, OP_SLE)
HANDLE_LOCAL_ELEM_OP_STORE(SEQ, OP_SEQ)
HANDLE_LOCAL_ELEM_OP_STORE(SNE, OP_SNE)
HANDLE_LOCAL_ELEM_OP_STORE(SGE, OP_SGE)
HANDLE_LOCAL_ELEM_OP_STORE(SGT, OP_SGT)

HANDLE_LOCAL_OPV_ELEM_STORE(MUL, OP_MUL)
HANDLE_LOCAL_OPV_ELEM_STORE(DIV, OP_DIV)
HANDLE_LOCAL_OPV_ELEM_STORE(MOD, OP_MOD)
HANDLE_LOCAL_OPV_ELEM_STORE(ADD, OP_ADD)
HANDLE_LOCAL_OPV_ELEM_STORE(SUB, OP_SUB)
HANDLE_LOCAL_OPV_ELEM_STORE(SLT, OP_SLT)
HANDLE_LOCAL_OPV_ELEM_STORE(SLE, OP_SLE)
HANDLE_LOCAL_OPV_ELEM_STORE(SEQ, OP_SEQ)
HANDLE_LOCAL_OPV_ELEM_STORE(SNE, OP_SNE)
HANDLE_LOCAL_OPV_ELEM_STORE(SGE, OP_SGE)
HANDLE_LOCAL_OPV_ELEM_STORE(SGT, OP_SGT)

L_LOCAL_ELEM_STORE:
{
  // A local read (ip) and FK_ELEM_STORE of its value (the record after it).
  const VMFastInsn* store = ip + 1;
  const VariableNode* local = CachedRealLocal(s, ip->id);
  ElementPlace place;
  if (local == nullptr || !ElementPlaceOf(s, store, local, nullptr, &place))
    goto* ip->other;
  StoreRealInElement(s, store->arrayId, place, local->value.real);
  ip = store->nextRecord;
  DISPATCH();
}

L_LOCAL_CONV_I:
{
  const VariableNode* node = RealLocal(s, ip->id);
  if (node == nullptr) goto* ip->plain;
  CHECK_STACK();
  sp -= kSlot;
  Store<int64_t>(sp, Convert::TruncToInt32(node->value.real));
  ADVANCE(2);
}

L_CONST_CONV_V:
  CHECK_STACK();
  sp -= kVarSize;
  StoreReal(sp, ip->constant);
  ADVANCE(2);

// Pushes the record's two variable reads, or hands the record to its first instruction alone.
#define PUSH_TWO_SOURCES() \
  { \
    const ScriptValue* first = nullptr; \
    const ScriptValue* second = nullptr; \
    CHECK_STACK(); /* first: growing the stack moves the arguments read there */ \
    if (!TwoSourceValues(s, ip, &first, &second)) goto* ip->plain; \
    sp -= 2 * kVarSize; \
    CopyValue(sp + kVarSize, first); \
    CopyValue(sp, second); \
  }

L_SRC_SRC:
  PUSH_TWO_SOURCES();
  ADVANCE(2);

L_SRC_SRC_CALL:
{
  // The two reads, then the built-in call's own path (what L_CALL does for a built-in).
  PUSH_TWO_SOURCES();
  ip += 2;
  if (ip->realForm != nullptr) goto call_real_form;
  CHECK_STACK();
  goto call_builtin;
}

L_INDEX2:
{
  // row * C + column in 32-bit integers, as the integer multiply and add would leave it.
  const VariableNode* row = CachedRealLocal(s, ip->id);
  const VariableNode* column = CachedRealLocal(s, ip->storeId);
  if (row == nullptr || column == nullptr) goto* ip->plain;
  uint64_t product = static_cast<uint64_t>(static_cast<int64_t>(Convert::TruncToInt32(row->value.real))) *
                     static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(ip->constant)));
  int64_t sum = static_cast<int64_t>(static_cast<int32_t>(product)) + Convert::TruncToInt32(column->value.real);
  CHECK_STACK();
  sp -= kSlot;
  Store<int64_t>(sp, static_cast<int32_t>(static_cast<uint64_t>(sum)));
  ADVANCE(7);
}

L_ELEM_PUSH:
{
  ElementPlace place;
  if (!ElementPlaceOf(s, ip, nullptr, nullptr, &place)) goto* ip->plain;
  const ScriptValue* element = LocalElement(s, ip->arrayId, place);
  if (element == nullptr || element->Kind() != VALUE_REAL) goto* ip->plain;
  CHECK_STACK();
  sp -= kVarSize;
  CopyValue(sp, element);
  ip = ip->nextRecord;
  DISPATCH();
}

L_ELEM_STORE:
{
  // The value is on top; a real into an element at a whole index never fails.
  ElementPlace place;
  if (sp + vm::ItemSize(ip->valueType) > stackTop || !ElementPlaceOf(s, ip, nullptr, nullptr, &place))
    goto* ip->plain;
  uint8_t* after = sp;
  ScriptValue value;
  PopPlainValue(after, ip->valueType, &value);
  if (value.Kind() != VALUE_REAL) goto* ip->plain;
  VariableNode* node = CachedLocal(s, ip->arrayId);
  if (node == nullptr) node = LocalNode(s, ip->arrayId, true);
  if (!StoreRealElement(&node->value, place, value.real)) ScriptValue_WriteElement(&node->value, &value, place.Index());
  sp = after;
  ip = ip->nextRecord;
  DISPATCH();
}

L_LOCAL_INST_READ:
{
  int32_t target;
  if (!LocalInstanceTarget(s, ip, &target)) goto* ip->plain;
  const VariableNode* node = CachedInstanceNode(s, ip->storeCache, target, ip->storeId, false);
  if (node == nullptr || node->value.Kind() != VALUE_REAL) goto* ip->plain;
  CHECK_STACK();
  sp -= kVarSize;
  CopyValue(sp, &node->value);
  ADVANCE(3);
}

L_LOCAL_INST_STORE:
{
  // A real into an instance's real variable; the value is on top.
  int32_t target;
  if (sp + vm::ItemSize(ip->valueType) > stackTop || !LocalInstanceTarget(s, ip, &target)) goto* ip->plain;
  uint8_t* after = sp;
  ScriptValue value;
  PopPlainValue(after, ip->valueType, &value);
  if (value.Kind() != VALUE_REAL) goto* ip->plain;
  VariableNode* store = CachedInstanceNode(s, ip->storeCache, target, ip->storeId, true);
  if (store == nullptr || store->value.Kind() != VALUE_REAL) goto* ip->plain;
  CopyValue(&store->value, &value);
  sp = after;
  ADVANCE(3);
}

L_LOCAL_PUSHENV:
{
  // A with over the one live instance whose id a local holds.
  int32_t target;
  if (!LocalInstanceTarget(s, ip, &target) || target < kTargetInstanceBase) goto* ip->plain;
  CRunInstance* instance = LiveInstanceOf(target);
  if (instance == nullptr) goto* ip->plain;
  CHECK_STACK();
  sp -= 3 * kSlot;
  Store<int64_t>(sp + 2 * kSlot, reinterpret_cast<intptr_t>(s->self));
  Store<int64_t>(sp + kSlot, reinterpret_cast<intptr_t>(s->other));
  Store<int64_t>(sp, 0);
  s->other = s->self;
  s->self = instance;
  ADVANCE(3);
}

L_APPEND_TEXT: {
  ScriptValue* held = AppendHolder(s, ip);
  const char* tail = s->code->StringAt(static_cast<int32_t>(ip->raw));
  if (!HoldsOwnText(held) || tail == nullptr || !AppendToOwnText(held, tail, strlen(tail))) goto* ip->plain;
  ADVANCE(4);
}

L_APPEND_OPEN: {
  ScriptValue* held;
  if (ip->target == kTargetLocal) {
    // Any kind: the local usually holds the text appended to.
    VariableNode* node = CachedLocal(s, ip->id);
    if (node == nullptr) node = LocalNode(s, ip->id, false);
    if (node != nullptr && node->value.Kind() == VALUE_REAL) {
      // A number added to: the read as FK_PUSH_LOCAL makes it.
      CHECK_STACK();
      sp -= kVarSize;
      CopyValue(sp, &node->value);
      ADVANCE(1);
    }
    held = node != nullptr ? &node->value : nullptr;
  } else {
    held = AppendHolder(s, ip);
  }
  if (!HoldsOwnText(held)) goto* ip->plain;
  CHECK_STACK();
  sp -= kVarSize;
  ScriptValue mark{};
  mark.kind = vm::kDeferredRead;
  mark.pointer = held;
  Store(sp, mark);
  ADVANCE(1);
}

L_ELEM_APPEND_OPEN: {
  // The mark takes the place of the element's address.
  CHECK_STACK();
  int popped = 0;
  ValueArray* array = nullptr;
  ScriptValue* held = AppendElement(s, ip, sp, stackTop, &popped, &array);
  if (held == nullptr) goto* ip->plain;
  sp += popped - kVarSize;
  ScriptValue mark{};
  mark.kind = vm::kDeferredRead;
  mark.pointer = held;
  Store(sp, mark);
  Store(sp + offsetof(ScriptValue, real), array);
  ADVANCE(1);
}

L_APPEND_CLOSE: {
  // The added item on top, the mark below it when the read was deferred; else the add as it was.
  int addedSize = vm::ItemSize(ip->rightType);
  uint8_t* markAt = sp + addedSize;
  if (markAt + kVarSize > stackTop || Load<uint32_t>(markAt) != vm::kDeferredRead) goto* ip->other;
  auto* held = Load<ScriptValue*>(markAt + offsetof(ScriptValue, pointer));
  // An element's mark names its array in the real's place: an array shared since the read (a
  // call given it may have kept it) takes the add as it was, and the store copies the array.
  const auto* array = Load<const ValueArray*>(markAt + offsetof(ScriptValue, real));
  if (array != nullptr && array->refCount != 1) {
    vm::SettleDeferredRead(markAt, stackTop);
    goto* ip->other;
  }
  char* tail = nullptr;
  if (ip->rightType == VT_STRING) {
    tail = Load<char*>(sp);
  } else if ((Load<uint32_t>(sp) & kValueKindMask) == VALUE_STRING) {
    tail = Load<char*>(sp + offsetof(ScriptValue, text));
  } else {
    vm::SettleDeferredRead(markAt, stackTop);
    goto* ip->other;
  }
  if (!HoldsOwnText(held) || !AppendToOwnText(held, tail != nullptr ? tail : "", tail != nullptr ? strlen(tail) : 0)) {
    vm::SettleDeferredRead(markAt, stackTop);
    goto* ip->other;
  }
  MemoryManager::Free(tail);
  sp = markAt + kVarSize;
  ip = ip->nextRecord;  // past the store
  DISPATCH();
}

stop_here:
  s->pc = ip->pc;
stop:
  s->sp = sp;
  s->branchCount = branches;
#undef DISPATCH
#undef PUSH_TWO_SOURCES
#undef ADVANCE
#undef CHECK_STACK
#undef AFTER_PUMP
}

}  // namespace

namespace vm {

void Error(VMExecState* s, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(s_lastError, sizeof(s_lastError), format, args);
  va_end(args);
  s->aborted = true;
  VM_Error(s, "%s", s_lastError);
  s->aborted = true;
  s->pc = VM_CodeSize(s);
}

}  // namespace vm

uint8_t* VM_ExecuteInstruction(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecState* s) {
  uint8_t opcode = VM_Opcode(word);
  switch (opcode) {
    case OP_CONV: case OP_MUL: case OP_DIV: case OP_REM: case OP_MOD: case OP_ADD: case OP_SUB:
    case OP_AND: case OP_OR: case OP_XOR: case OP_NEG: case OP_NOT: case OP_SHL: case OP_SHR:
    case OP_SLT: case OP_SLE: case OP_SEQ: case OP_SNE: case OP_SGE: case OP_SGT:
      return vm::ExecuteOperation(word, sp, s);
    case OP_POP:
      return PopVariable(word, sp, operand, s);
    case OP_DUP:
      return Duplicate(word, sp, s);
    case OP_RET:
      return Return(word, sp, s);
    case OP_EXIT:
      return Exit(sp, s);
    case OP_POPZ: {
      int type = VM_FirstType(word);
      int size = vm::ItemSize(type);
      if (!vm::CanPop(s, sp, size)) return nullptr;
      vm::FreeItem(sp, type);
      return sp + size;
    }
    case OP_B:
      CountBranch(s);
      Branch(s, word);
      return sp;
    case OP_BT:
    case OP_BF: {
      CountBranch(s);
      if (!vm::CanPop(s, sp, kSlot)) return nullptr;
      bool value = Load<int32_t>(sp) != 0;
      if (value == (opcode == OP_BT)) Branch(s, word);
      return sp + kSlot;
    }
    case OP_PUSHENV:
      return PushEnvironment(word, sp, s);
    case OP_POPENV:
      return PopEnvironment(word, sp, s);
    case OP_PUSH:
      return Push(word, sp, operand, s);
    case OP_CALL:
      return Call(word, sp, operand, s);
    case OP_BREAK:
      return VM_Break(word, sp, s);
    default:
      return sp;
  }
}

uint8_t* VM_Step(uint32_t word, uint8_t* sp, VMExecState* s) {
  const uint8_t* operand = nullptr;
  if ((VM_Opcode(word) & 0x40) != 0) {
    int size = VM_OperandSize(VM_FirstType(word));
    if (s->pc > VM_CodeSize(s) - size) {
      s->pc = VM_CodeSize(s);  // a cut-off operand ends the code
      return sp;
    }
    operand = VM_CodeBytes(s) + s->pc;
    s->pc += size;
  }
  return VM_ExecuteInstruction(word, sp, operand, s);
}

CVariableList* VM_TakeLocalList() { return TakeLocals(); }

void VM_GiveBackLocalList(CVariableList* list) { GiveBackLocals(list); }

int VM_ArgumentSlotOf(int32_t id) { return id >= 0 && id < kVariableBuiltinLimit ? s_argumentSlot[id] : -1; }

void VM_Run(const char* name, CRunInstance* self, CRunInstance* other, VMBuffer* code, ScriptValue* result,
            VMBuffer* debug, const char* text) {
  if (s_trace) g_pConsoleOutput->Log("script = %s\n", name != nullptr ? name : "");
  if (code == nullptr || code->m_data == nullptr || code->m_size < 4) return;
  if (s_nestedRuns >= kVMMaxNestedRuns) {
    StackOverflow(nullptr, name);
    return;
  }
  ResolveArgumentIds();
  VMExecState state;
  state.stackSize = kStackChunk;
  state.stackArea = static_cast<uint8_t*>(MEM_ALLOC(kStackChunk, false));
  state.sp = state.stackArea + kStackChunk - 16;
  state.initialSp = state.sp;
  state.self = self;
  state.other = other;
  state.code = code;
  state.debug = debug;
  state.text = text;
  state.name = name != nullptr ? name : "";
  state.frames.reserve(16);
  int32_t savedArgumentCount = g_ArgumentCount;
  state.locals = VM_TakeLocalList();
  ForgetLocalCache(&state);
  VMExecState* outer = g_pCurrentExec;
  g_pCurrentExec = &state;
  ++s_nestedRuns;

  // The pre-decoded form runs while no debugger needs the general loop, which then goes on.
  if (!DebuggerActive()) RunTranslated(&state);
  RunLoop(&state);

  if (state.aborted) {
    vm::FreeStoppedStack(&state);
    UnwindFrames(&state);
  }
  FreeEnvArrays(&state, 0);
  g_ArgumentCount = savedArgumentCount;
  bool valueOnTop = !state.aborted && (state.resultReady || state.initialSp - state.sp == kVarSize);
  if (valueOnTop) {
    ScriptValue top = Load<ScriptValue>(state.sp);
    if (result != nullptr) {
      ScriptValue_Free(result);
      *result = top;
    } else {
      ScriptValue_Free(&top);
    }
  }
  VM_GiveBackLocalList(state.locals);
  MemoryManager::Free(state.stackArea);
  --s_nestedRuns;
  if (s_nestedRuns == 0 && s_poolDepth == 0 && s_localPool.size() > kPoolKeep) s_localPool.resize(kPoolKeep);
  g_pCurrentExec = outer;
}

void VM_SetTrace(bool on) { s_trace = on; }
const char* VM_LastErrorText() { return s_lastError; }
void VM_ClearLastError() { s_lastError[0] = '\0'; }
void VM_SetMessagePump(void (*pump)()) { s_pump = pump; }
void VM_SetExtensionHooks(const VMExtensionHooks& hooks) { s_extensionHooks = hooks; }
const VMExtensionHooks& VM_ExtensionHooks() { return s_extensionHooks; }
