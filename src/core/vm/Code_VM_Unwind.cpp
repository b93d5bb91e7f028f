// Freeing what the value stack of a stopped run still owns. Stack items carry no record of their
// kinds, and the run loops keep none, so the layout of each call depth's part of the stack is
// worked out from its code instead: the kinds of the items every instruction finds, followed
// along every path from the start, as the code generator laid them out. Only stopped runs pay.
#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/Function_Table.h"
#include "core/Memory_Manager.h"
#include "core/vm/Code_Debug.h"
#include "core/vm/Code_VM_Stack.h"

namespace vm {

namespace {

// What an item is, for freeing it: a plain 8-byte slot, an owned text, a whole value, or a with
// environment record (three to five slots, told apart by its top slot).
enum ItemKind : uint8_t { kPlain, kText, kValue, kEnv };
using Layout = std::vector<uint8_t>;  // oldest item first

uint8_t KindOf(int type) {
  if (type == VT_VARIABLE) return kValue;
  return type == VT_STRING ? kText : kPlain;
}

bool IsOperandType(int type) { return type <= VT_STRING || type == VT_ERROR; }

struct Instruction {
  int32_t start;
  int32_t end;
  uint32_t word;
  const uint8_t* operand;  // null when the instruction has none
};

// The stack effect of one instruction: what it takes, and the layouts it leaves on the way to the
// next instruction and to its branch target.
struct Effect {
  bool known = true;
  int popped = 0;  // items taken
  bool falls = true;
  bool branches = false;
  Layout next;
  Layout taken;
};

bool Take(Layout& items, uint8_t kind, int* popped) {
  if (items.empty() || items.back() != kind) return false;
  items.pop_back();
  ++*popped;
  return true;
}

// The kind of an operation's result: a comparison's truth value; else a whole value when either
// operand is one, or by the pair.
uint8_t ResultKind(uint8_t opcode, int right, int left) {
  if (opcode >= OP_SLT && opcode <= OP_SGT) return kPlain;
  if (right == VT_VARIABLE || left == VT_VARIABLE) return kValue;
  if (opcode == OP_ADD && left == VT_STRING && right == VT_STRING) return kText;
  bool count = left == VT_DOUBLE || left == VT_INT || left == VT_ERROR;
  if (opcode == OP_MUL && right == VT_STRING && count) return kText;
  return kPlain;
}

// The swap form of pop (first type VT_ERROR): the top item sinks below the items of n bytes.
bool Swap(uint32_t word, Layout& items) {
  int size = ItemSize(VM_SecondType(word));
  int n = static_cast<int8_t>(word & 0xFF) * 4;
  int move = static_cast<int8_t>((word >> 8) & 0xFF) * 4;
  if (n < 0 || move != 0 || items.empty()) return false;
  uint8_t top = items.back();
  if (top == kEnv || (top == kValue) != (size == kVarSize)) return false;
  size_t k = items.size() - 1;
  int bytes = 0;
  while (bytes < n && k > 0) {
    uint8_t kind = items[--k];
    if (kind == kEnv) return false;
    bytes += kind == kValue ? kVarSize : kSlot;
  }
  if (bytes != n) return false;
  items.pop_back();
  items.insert(items.begin() + static_cast<ptrdiff_t>(k), top);
  return true;
}

Effect Apply(const Instruction& in, const Layout& before) {
  Effect e;
  Layout& items = e.next;
  items = before;
  uint32_t word = in.word;
  uint8_t opcode = VM_Opcode(word);
  int first = VM_FirstType(word), second = VM_SecondType(word);
  auto fail = [&e] {
    e.known = false;
    return e;
  };
  switch (opcode) {
    case OP_CONV:
      if (first == second) break;
      if (first > VT_STRING || second > VT_STRING || !Take(items, KindOf(first), &e.popped)) return fail();
      items.push_back(KindOf(second));
      break;
    case OP_NEG:
    case OP_NOT:
      if (first > VT_STRING) break;
      if (!Take(items, KindOf(first), &e.popped)) return fail();
      items.push_back(KindOf(first));
      break;
    case OP_MUL: case OP_DIV: case OP_REM: case OP_MOD: case OP_ADD: case OP_SUB: case OP_AND: case OP_OR:
    case OP_XOR: case OP_SHL: case OP_SHR: case OP_SLT: case OP_SLE: case OP_SEQ: case OP_SNE: case OP_SGE:
    case OP_SGT:
      if (!IsOperandType(first) || !IsOperandType(second) || !Take(items, KindOf(first), &e.popped) ||
          !Take(items, KindOf(second), &e.popped))
        return fail();
      items.push_back(ResultKind(opcode, first, second));
      break;
    case OP_PUSH:
      if (first == VT_VARIABLE) {
        uint32_t v = Load<uint32_t>(in.operand);
        if ((v & kVarNoIndex) == 0 && !Take(items, kPlain, &e.popped)) return fail();
        if ((v & kVarTargetInImmediate) == 0 && !Take(items, kPlain, &e.popped)) return fail();
        items.push_back(kValue);
      } else if (IsOperandType(first)) {
        items.push_back(KindOf(first));
      }
      break;
    case OP_POP: {
      if (first == VT_ERROR) {
        if (!Swap(word, items)) return fail();
        break;
      }
      if ((first != VT_INT && first != VT_VARIABLE) || second > VT_STRING) return fail();
      uint32_t v = Load<uint32_t>(in.operand);
      if (first == VT_INT && !Take(items, KindOf(second), &e.popped)) return fail();
      if ((v & kVarNoIndex) == 0 && !Take(items, kPlain, &e.popped)) return fail();
      if ((v & kVarTargetInImmediate) == 0 && !Take(items, kPlain, &e.popped)) return fail();
      if (first == VT_VARIABLE && !Take(items, KindOf(second), &e.popped)) return fail();
      break;
    }
    case OP_DUP: {
      int32_t copies = VM_Immediate(word) + 1;
      if (copies <= 0) break;
      if (first <= VT_BOOL) {
        // A block of slots: plain items only (a text copied this way would be owned twice).
        if (static_cast<size_t>(copies) > items.size()) return fail();
        for (size_t k = items.size() - static_cast<size_t>(copies); k < items.size(); ++k)
          if (items[k] != kPlain) return fail();
        items.insert(items.end(), static_cast<size_t>(copies), kPlain);
      } else if (first == VT_VARIABLE || first == VT_STRING) {
        if (items.empty() || items.back() != KindOf(first)) return fail();
        items.insert(items.end(), static_cast<size_t>(copies), KindOf(first));
      }
      break;
    }
    case OP_RET:
      if (first <= VT_STRING && !Take(items, KindOf(first), &e.popped)) return fail();
      e.falls = false;
      break;
    case OP_EXIT:
      e.falls = false;
      break;
    case OP_POPZ:
      if (!Take(items, KindOf(first), &e.popped)) return fail();
      break;
    case OP_B:
      e.falls = false;
      e.branches = true;
      break;
    case OP_BT:
    case OP_BF:
      if (!Take(items, kPlain, &e.popped)) return fail();
      e.branches = true;
      break;
    case OP_CALL: {
      if (first != VT_INT) return fail();
      int32_t argc = std::max(VM_Immediate(word), 0);
      for (int32_t k = 0; k < argc; ++k)
        if (!Take(items, kValue, &e.popped)) return fail();
      items.push_back(kValue);
      break;
    }
    case OP_PUSHENV:
      // No instance branches to the popenv; either way the record is there.
      if (!Take(items, kPlain, &e.popped)) return fail();
      items.push_back(kEnv);
      e.branches = true;
      break;
    case OP_POPENV:
      // The next instance branches back with the record kept; the last one goes on without it.
      if (items.empty() || items.back() != kEnv) return fail();
      e.taken = items;
      items.pop_back();
      e.popped = 1;
      e.branches = ((word >> 16) & 0xFF) != kPopEnvBreakTypes;
      break;
    default:
      break;  // break, and words the machine passes over
  }
  if (e.branches && opcode != OP_POPENV) e.taken = items;
  return e;
}

// The layouts the reachable instructions of one code find.
class CodeLayout {
 public:
  explicit CodeLayout(const VMBuffer* code) { m_known = Decode(code) && Follow(code->m_size); }

  // The instruction that starts or ends at pc; null also when the layout is not known.
  const Instruction* StartingAt(int32_t pc) const { return Find(pc, &Instruction::start); }
  const Instruction* EndingAt(int32_t pc) const { return Find(pc, &Instruction::end); }

  // The items an instruction finds, or null when no path reaches it.
  const Layout* Before(const Instruction* in) const {
    const auto& layout = m_before[static_cast<size_t>(in - m_instructions.data())];
    return layout ? &*layout : nullptr;
  }

 private:
  bool Decode(const VMBuffer* code) {
    int32_t size = code->m_size;
    for (int32_t pc = 0; pc <= size - 4;) {
      uint32_t word = Load<uint32_t>(code->m_data + pc);
      Instruction in{pc, pc + 4, word, nullptr};
      if ((VM_Opcode(word) & 0x40) != 0) {
        int operandSize = VM_OperandSize(VM_FirstType(word));
        if (in.end > size - operandSize) {
          m_cutAt = pc;  // a cut-off operand ends the code
          m_instructions.push_back(in);
          break;
        }
        in.operand = code->m_data + in.end;
        in.end += operandSize;
      }
      m_instructions.push_back(in);
      pc = in.end;
    }
    m_before.resize(m_instructions.size());
    return !m_instructions.empty();
  }

  const Instruction* Find(int32_t pc, int32_t Instruction::*field) const {
    if (!m_known) return nullptr;
    auto at = std::lower_bound(m_instructions.begin(), m_instructions.end(), pc,
                               [field](const Instruction& in, int32_t value) { return in.*field < value; });
    return at != m_instructions.end() && (*at).*field == pc ? &*at : nullptr;
  }

  // Hands a layout to the instruction at pc: false when a path already brought another one there.
  bool Reach(int32_t pc, const Layout& layout, std::vector<size_t>* pending) {
    if (pc >= m_codeSize) return true;  // the code ends there
    const Instruction* in = Find(pc, &Instruction::start);
    if (in == nullptr) return false;
    auto& slot = m_before[static_cast<size_t>(in - m_instructions.data())];
    if (slot) return *slot == layout;
    slot = layout;
    pending->push_back(static_cast<size_t>(in - m_instructions.data()));
    return true;
  }

  bool Follow(int32_t codeSize) {
    m_codeSize = codeSize;
    m_known = true;  // Find serves the walk
    std::vector<size_t> pending;
    if (!Reach(0, Layout{}, &pending)) return false;
    while (!pending.empty()) {
      size_t index = pending.back();
      pending.pop_back();
      const Instruction& in = m_instructions[index];
      if (in.start == m_cutAt) continue;
      Effect e = Apply(in, *m_before[index]);
      if (!e.known) return false;
      if (e.falls && !Reach(in.end, e.next, &pending)) return false;
      if (e.branches) {
        int64_t target = static_cast<int64_t>(in.start) + static_cast<int64_t>(VM_BranchOffset(in.word)) * 4;
        if (target < 0 || target > codeSize) target = codeSize;
        if (!Reach(static_cast<int32_t>(target), e.taken, &pending)) return false;
      }
    }
    return true;
  }

  std::vector<Instruction> m_instructions;
  std::vector<std::optional<Layout>> m_before;
  int32_t m_codeSize = 0;
  int32_t m_cutAt = -1;
  bool m_known = false;
};

using OwnedItems = std::vector<std::pair<uint8_t*, uint8_t>>;

// Adds the owned items among `items` (oldest first), which fill [top, base) exactly, to owned.
// False, adding nothing, when they do not fill it.
bool CollectOwned(const Layout& items, uint8_t* top, const uint8_t* base, OwnedItems* owned) {
  size_t kept = owned->size();
  uint8_t* at = top;
  for (size_t k = items.size(); k-- > 0;) {
    uint8_t kind = items[k];
    int size = kind == kValue ? kVarSize : kSlot;
    if (kind == kEnv) {
      // Top slot 0: nothing waits; -1: an array of instances; else the one instance waiting.
      if (at + kSlot > base) break;
      int64_t mark = Load<int64_t>(at);
      size = (mark == 0 ? 3 : mark == -1 ? 5 : 4) * kSlot;
    }
    if (at + size > base) break;
    if (kind == kText || kind == kValue) owned->emplace_back(at, kind);
    at += size;
  }
  if (at == base) return true;
  owned->resize(kept);
  return false;
}

// The layout left by an instruction that failed: what it found, less what it took.
bool Remaining(const CodeLayout& layout, const Instruction* in, Layout* items, int* popped) {
  const Layout* before = in != nullptr ? layout.Before(in) : nullptr;
  if (before == nullptr) return false;
  Effect e = Apply(*in, *before);
  if (!e.known) return false;
  *popped = e.popped;
  items->assign(before->begin(), before->end() - e.popped);
  return true;
}

int Bytes(const Layout& items, size_t from) {
  int bytes = 0;
  for (size_t k = from; k < items.size(); ++k) {
    if (items[k] == kEnv) return -1;
    bytes += items[k] == kValue ? kVarSize : kSlot;
  }
  return bytes;
}

// The innermost depth, where the run stopped.
void CollectStopped(const CodeLayout& layout, VMExecState* s, const uint8_t* base, OwnedItems* owned) {
  if (s->stopPc < 0) return;
  if (s->stopBefore) {
    const Instruction* in = layout.StartingAt(s->stopPc);
    const Layout* items = in != nullptr ? layout.Before(in) : nullptr;
    if (items != nullptr) CollectOwned(*items, s->sp, base, owned);
    return;
  }
  // The failed instruction's operands are gone; the stack pointer is where it found them.
  const Instruction* in = layout.EndingAt(s->stopPc);
  Layout items;
  int popped = 0;
  if (!Remaining(layout, in, &items, &popped)) return;
  const Layout* before = layout.Before(in);
  int operandBytes = Bytes(*before, before->size() - static_cast<size_t>(popped));
  if (operandBytes < 0) return;
  uint8_t* top = s->sp + operandBytes;
  if (!CollectOwned(items, top, base, owned)) return;
  // A built-in stopped the run from inside its call: its result was put in the arguments' place.
  int32_t id = VM_Opcode(in->word) == OP_CALL ? Load<int32_t>(in->operand) : kFunctionIdScriptBase;
  if (id < kFunctionIdScriptBase || id >= kFunctionIdExtensionBase) owned->emplace_back(top - kVarSize, kValue);
}

}  // namespace

void FreeStoppedStack(VMExecState* s) {
  // Armed breakpoints hide the instructions under them.
  const bool armed = g_VMBreakpointsArmed;
  if (armed) VM_DisarmBreakpoints();
  std::unordered_map<const VMBuffer*, std::unique_ptr<CodeLayout>> layouts;
  auto layoutOf = [&layouts](const VMBuffer* code) -> const CodeLayout& {
    auto& slot = layouts[code];
    if (!slot) slot = std::make_unique<CodeLayout>(code);
    return *slot;
  };
  uint8_t* stackTop = StackTop(s);
  OwnedItems owned;
  for (int32_t level = s->depth; level >= 0; --level) {
    // A called level's items end where its arguments start: those go with the frames.
    const VMCallFrame* entry = level == 0 ? nullptr : &s->frames[static_cast<size_t>(level) - 1];
    const uint8_t* base = entry == nullptr ? s->initialSp : stackTop - entry->stackDistance - entry->argumentBytes;
    if (level == s->depth) {
      if (s->code != nullptr) CollectStopped(layoutOf(s->code), s, base, &owned);
      continue;
    }
    // A caller waits in its call, whose arguments went to the callee.
    const VMCallFrame& f = s->frames[static_cast<size_t>(level)];
    if (f.code == nullptr) continue;
    const CodeLayout& layout = layoutOf(f.code);
    const Instruction* call = layout.EndingAt(f.pc);
    Layout items;
    int popped = 0;
    if (call == nullptr || VM_Opcode(call->word) != OP_CALL || !Remaining(layout, call, &items, &popped)) continue;
    CollectOwned(items, stackTop - f.stackDistance, base, &owned);
  }
  for (auto& [at, kind] : owned) {
    if (kind == kText) {
      MemoryManager::Free(Load<char*>(at));
    } else {
      ScriptValue value = Load<ScriptValue>(at);
      ScriptValue_Free(&value);
    }
  }
  if (armed) VM_ArmBreakpoints();
}

}  // namespace vm
