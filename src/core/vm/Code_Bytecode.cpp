/*
 * Holds bytecode as a byte buffer with a string table, and provides the means to build, inspect
 * and print it. A writer appends words and can later patch those already written; both first drop
 * the buffer's translation, which would otherwise still reflect the old words. Debug entries lie
 * in a buffer of their own and link a code offset to a position in the source text, from which the
 * line is worked out. The disassembler decodes one instruction at a time and passes on the offset
 * of the next.
 */
#include "core/vm/Code_Bytecode.h"

#include <cstdio>
#include <cstring>

#include "core/vm/Code_Debug.h"
#include "core/vm/Code_VM_Translate.h"
#include "core/Memory_Manager.h"

// Every item takes at least one 8-byte slot, so that reals, texts and whole values stay aligned.
int VM_StackItemSize(int type) {
  return type == VT_VARIABLE ? static_cast<int>(sizeof(ScriptValue)) : 8;
}

VMBuffer::~VMBuffer() {
  // A debugger location must never reach a buffer that is gone.
  VM_UnregisterCode(this);
  VM_DropTranslation(this);
  // Bytes and strings have separate ownership flags, so a buffer can free one and leave the other
  // alone.
  if (m_owns) MemoryManager::Free(m_data);
  if (m_ownsStrings) {
    for (int32_t i = 0; i < m_stringCount; ++i) MemoryManager::Free(m_strings[i]);
    MemoryManager::Free(m_strings);
  }
}

uint32_t VMBuffer::WordAt(int32_t offset) const {
  uint32_t word = 0;
  // All 4 bytes must fit: with m_size 8 the last offset read is 4, and beyond that the result is
  // 0. The copy also works at unaligned offsets.
  if (offset >= 0 && offset <= m_size - 4) memcpy(&word, m_data + offset, 4);
  return word;
}

const char* VMBuffer::StringAt(int32_t index) const {
  if (index < 0 || index >= m_stringCount) return nullptr;
  return m_strings[index];
}

VMWriteBuffer::VMWriteBuffer(int32_t capacity) {
  // Must be above zero, because Reserve grows the capacity by doubling it and would never get away
  // from 0.
  m_capacity = capacity > 0 ? capacity : 16;
  m_data = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(m_capacity), true));
  m_owns = true;
  m_ownsStrings = true;
}

void VMWriteBuffer::Reserve(int32_t bytes) {
  if (m_position + bytes <= m_capacity) return;
  // Doubling in 64 bits lets the limit be checked before the cast back. With capacity 16, position
  // 12 and 24 more bytes, 36 are needed, so it goes to 32 and then 64.
  int64_t capacity = m_capacity;
  while (capacity < static_cast<int64_t>(m_position) + bytes) capacity *= 2;
  if (capacity > 0x7FFFFFFF) MemoryManager::OutOfMemory();
  m_data = static_cast<uint8_t*>(MEM_REALLOC(m_data, static_cast<size_t>(capacity)));
  m_capacity = static_cast<int32_t>(capacity);
}

void VMWriteBuffer::Words(const uint32_t* words, int count) {
  VM_DropTranslation(this);
  Reserve(count * 4);
  memcpy(m_data + m_position, words, static_cast<size_t>(count) * 4);
  m_position += count * 4;
  // The size follows the write position, so WordAt can read the new words at once.
  m_size = m_position;
}

void VMWriteBuffer::Word(uint32_t word) { Words(&word, 1); }

void VMWriteBuffer::TwoWords(uint32_t low, uint32_t high) {
  uint32_t words[2] = {low, high};
  Words(words, 2);
}

void VMWriteBuffer::Real(double value) {
  uint32_t words[2];
  memcpy(words, &value, 8);
  Words(words, 2);
}

void VMWriteBuffer::FloatAsReal(float value) { Real(static_cast<double>(value)); }

void VMWriteBuffer::Bool(bool value) { Word(value ? 1u : 0u); }

// Overwrites a word that was already appended, such as one whose final value was not known at the
// time. Offsets outside the written part are ignored.
void VMWriteBuffer::PatchWord(int32_t offset, uint32_t word) {
  VM_DropTranslation(this);
  if (offset >= 0 && offset <= m_position - 4) memcpy(m_data + offset, &word, 4);
}

// Stores a copy and returns the index by which StringAt finds it. Equal texts are not merged, so
// each call adds an entry; the table grows to 8, 16, 32 and so on.
int32_t VMWriteBuffer::AddString(const char* text) {
  if (m_stringCount == m_stringCapacity) {
    m_stringCapacity = m_stringCapacity == 0 ? 8 : m_stringCapacity * 2;
    m_strings = static_cast<char**>(MEM_REALLOC(m_strings, sizeof(char*) * static_cast<size_t>(m_stringCapacity)));
  }
  m_strings[m_stringCount] = MemoryManager_StrDup(text != nullptr ? text : "");
  return m_stringCount++;
}

// Finds the last entry at or before offset. Entries must be sorted by codeOffset, since the scan
// stops at the first one beyond it: with entries at 0, 12 and 40, offset 20 gives the one at 12.
// The result points to storage, which the caller must keep alive, and is null when no entry
// qualifies.
const VMDebugEntry* VM_FindDebugEntry(const VMBuffer* debug, int32_t offset, VMDebugEntry* storage) {
  if (debug == nullptr || debug->m_data == nullptr) return nullptr;
  int32_t count = debug->m_size / static_cast<int32_t>(sizeof(VMDebugEntry));
  bool found = false;
  for (int32_t i = 0; i < count; ++i) {
    VMDebugEntry entry;
    memcpy(&entry, debug->m_data + i * sizeof(VMDebugEntry), sizeof(entry));
    if (entry.codeOffset > offset) break;
    *storage = entry;
    found = true;
  }
  return found ? storage : nullptr;
}

int VM_LineOfEntry(const VMDebugEntry* entry, const char* text) {
  if (entry == nullptr) return -1;
  if (text == nullptr) return 0;
  int32_t length = static_cast<int32_t>(strlen(text));
  int32_t position = entry->textPosition;
  if (position >= length) position = length - 1;
  int line = 0;
  for (int32_t i = 1; i <= position; ++i)
    if (text[i] == '\n') ++line;
  return line;
}

const char* VM_SourceLineText(const VMDebugEntry* entry, const char* text) {
  // Shared by all calls: the next call overwrites the text returned by this one, so a caller that
  // keeps it must copy it. Longer lines are cut to 255 characters.
  static char s_line[256];
  if (entry == nullptr || text == nullptr) return "<unknown source line>";
  // The line that VM_LineOfEntry names.
  int line = VM_LineOfEntry(entry, text);
  const char* start = text;
  for (int i = 0; i < line && start != nullptr; ++i) {
    start = strchr(start, '\n');
    if (start != nullptr) ++start;
  }
  if (start == nullptr) start = text;
  // Stopping at either character leaves out the line ending in Windows style texts too.
  size_t length = strcspn(start, "\r\n");
  if (length > 255) length = 255;
  memcpy(s_line, start, length);
  s_line[length] = '\0';
  return s_line;
}

namespace {

// Null for an unknown opcode, which VM_DisassembleOne then prints as op and two hex digits.
const char* Mnemonic(uint8_t opcode) {
  switch (opcode) {
    case OP_CONV: return "conv";
    case OP_MUL: return "mul";
    case OP_DIV: return "div";
    case OP_REM: return "rem";
    case OP_MOD: return "mod";
    case OP_ADD: return "add";
    case OP_SUB: return "sub";
    case OP_AND: return "and";
    case OP_OR: return "or";
    case OP_XOR: return "xor";
    case OP_NEG: return "neg";
    case OP_NOT: return "not";
    case OP_SHL: return "shl";
    case OP_SHR: return "shr";
    case OP_SLT: return "slt";
    case OP_SLE: return "sle";
    case OP_SEQ: return "seq";
    case OP_SNE: return "sne";
    case OP_SGE: return "sge";
    case OP_SGT: return "sgt";
    case OP_POP: return "pop";
    case OP_DUP: return "dup";
    case OP_RET: return "ret";
    case OP_EXIT: return "exit";
    case OP_POPZ: return "popz";
    case OP_B: return "b";
    case OP_BT: return "bt";
    case OP_BF: return "bf";
    case OP_PUSHENV: return "pushenv";
    case OP_POPENV: return "popenv";
    case OP_PUSH: return "push";
    case OP_CALL: return "call";
    case OP_BREAK: return "break";
    default: return nullptr;
  }
}

const char* Suffix(int type) {
  static const char* const kSuffixes[16] = {".d", ".f", ".i", ".l", ".b", ".v", ".s", ".7",
                                            ".8", ".9", ".10", ".11", ".12", ".13", ".14", ".e"};
  // The mask keeps the index within the 16 suffixes.
  return kSuffixes[type & 0xF];
}

}  // namespace

// Builds the text from the mnemonic, the type suffixes and the operand. next receives the offset
// just after the instruction, which is 4 bytes on plus the size of an operand if there is one.
std::string VM_DisassembleOne(const VMBuffer* code, int32_t offset, int32_t* next) {
  uint32_t word = code->WordAt(offset);
  uint8_t opcode = VM_Opcode(word);
  int32_t after = offset + 4;
  char text[160];
  const char* name = Mnemonic(opcode);
  std::string line;
  if (name == nullptr) {
    snprintf(text, sizeof(text), "op%02X", opcode);
    line = text;
  } else {
    line = name;
  }
  if (VM_IsBranch(opcode)) {
    // Branches count 4-byte words from the branch itself: at offset 40, a branch offset of -3
    // leads to 28.
    int32_t target = offset + VM_BranchOffset(word) * 4;
    // This marker in bits 16 to 23 sets apart the form of popenv that is shown without a target.
    if (opcode == OP_POPENV && ((word >> 16) & 0xFF) == kPopEnvBreakTypes) {
      line += " break";
    } else {
      snprintf(text, sizeof(text), " %d", target);
      line += text;
    }
  } else if ((opcode & 0x80) != 0) {
    line += Suffix(VM_FirstType(word));
  } else if (opcode >= 3) {
    line += Suffix(VM_FirstType(word));
    line += Suffix(VM_SecondType(word));
  }
  if (opcode == OP_PUSH && VM_FirstType(word) == VT_ERROR) {
    snprintf(text, sizeof(text), " %d", VM_Immediate(word));
    line += text;
  }
  if (opcode == OP_DUP || opcode == OP_BREAK || opcode == OP_CALL) {
    snprintf(text, sizeof(text), " %d", VM_Immediate(word));
    // Adding 1 skips the leading space, so a call with 2 arguments shows argc2.
    line += opcode == OP_CALL ? std::string(" argc") + (text + 1) : std::string(text);
  }
  if ((opcode & 0x40) != 0 && VM_OperandSize(VM_FirstType(word)) > 0) {
    int type = VM_FirstType(word);
    int size = VM_OperandSize(type);
    uint8_t operand[8] = {};
    // An operand cut off by the end of the code is shown as zero rather than read past the buffer.
    if (after + size <= code->m_size) memcpy(operand, code->m_data + after, static_cast<size_t>(size));
    after += size;
    int32_t i32;
    memcpy(&i32, operand, 4);
    // The operand of a variable access packs the id together with flags that tell whether the
    // target and the array index come from the stack.
    if (opcode == OP_POP || (opcode == OP_PUSH && type == VT_VARIABLE)) {
      uint32_t v = static_cast<uint32_t>(i32);
      snprintf(text, sizeof(text), " var %u", v & kVarIdMask);
      line += text;
      if ((v & kVarTargetInImmediate) != 0) {
        // With kVarInstanceOffset set, the immediate holds the target less 100000, so 5 is shown
        // as 100005.
        int32_t target = VM_Immediate(word) + ((v & kVarInstanceOffset) != 0 ? 100000 : 0);
        snprintf(text, sizeof(text), " target %d", target);
        line += text;
      } else {
        line += " target stack";
      }
      line += (v & kVarNoIndex) != 0 ? "" : " index stack";
    } else if (type == VT_DOUBLE) {
      double d;
      memcpy(&d, operand, 8);
      // Seventeen significant digits are enough to tell any two doubles apart.
      snprintf(text, sizeof(text), " %.17g", d);
      line += text;
    } else if (type == VT_LONG) {
      int64_t l;
      memcpy(&l, operand, 8);
      snprintf(text, sizeof(text), " %lld", static_cast<long long>(l));
      line += text;
    } else if (type == VT_FLOAT) {
      float f;
      memcpy(&f, operand, 4);
      snprintf(text, sizeof(text), " %g", static_cast<double>(f));
      line += text;
    } else if (type == VT_STRING) {
      // The operand is an index into the string table, not the text itself.
      const char* s = code->StringAt(i32);
      line += " \"";
      line += s != nullptr ? s : "<bad string>";
      line += "\"";
    } else {
      snprintf(text, sizeof(text), " %d", i32);
      line += text;
    }
  }
  if (next != nullptr) *next = after;
  return line;
}

std::string VM_Disassemble(const VMBuffer* code) {
  std::string out;
  if (code == nullptr) return out;
  int32_t offset = 0;
  char prefix[24];
  // An instruction starts with a whole word, so fewer than 4 remaining bytes end the listing. Each
  // pass moves on by at least 4, so the loop finishes.
  while (offset + 4 <= code->m_size) {
    int32_t next = offset;
    std::string line = VM_DisassembleOne(code, offset, &next);
    snprintf(prefix, sizeof(prefix), "%d: ", offset);
    out += prefix;
    out += line;
    out += '\n';
    offset = next;
  }
  return out;
}
