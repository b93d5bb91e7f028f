// The bytecode of the virtual machine: instruction words, opcodes, type codes, operands, debug
// entries, the code buffers, and a disassembler.
#pragma once
#include <cstdint>
#include <string>

#include "core/values/Value_Script.h"

enum VMOpcode : uint8_t {
  OP_CONV = 0x03,
  OP_MUL = 0x04,
  OP_DIV = 0x05,
  OP_REM = 0x06,
  OP_MOD = 0x07,
  OP_ADD = 0x08,
  OP_SUB = 0x09,
  OP_AND = 0x0A,
  OP_OR = 0x0B,
  OP_XOR = 0x0C,
  OP_NEG = 0x0D,
  OP_NOT = 0x0E,
  OP_SHL = 0x0F,
  OP_SHR = 0x10,
  OP_SLT = 0x11,
  OP_SLE = 0x12,
  OP_SEQ = 0x13,
  OP_SNE = 0x14,
  OP_SGE = 0x15,
  OP_SGT = 0x16,
  OP_POP = 0x41,
  OP_DUP = 0x82,
  OP_RET = 0x9D,
  OP_EXIT = 0x9E,
  OP_POPZ = 0x9F,
  OP_B = 0xB7,
  OP_BT = 0xB8,
  OP_BF = 0xB9,
  OP_PUSHENV = 0xBB,
  OP_POPENV = 0xBC,
  OP_PUSH = 0xC0,
  OP_CALL = 0xDA,
  OP_BREAK = 0xFF,
};

enum VMType : uint8_t {
  VT_DOUBLE = 0,
  VT_FLOAT = 1,
  VT_INT = 2,
  VT_LONG = 3,
  VT_BOOL = 4,
  VT_VARIABLE = 5,
  VT_STRING = 6,
  VT_ERROR = 0xF,  // the immediate itself
};

// Variable operand bits.
constexpr uint32_t kVarIdMask = 0x1FFFFFFFu;
constexpr uint32_t kVarTargetInImmediate = 1u << 29;
constexpr uint32_t kVarInstanceOffset = 1u << 30;
constexpr uint32_t kVarNoIndex = 1u << 31;

// popenv with this type byte leaves the environment at once.
constexpr uint32_t kPopEnvBreakTypes = 0xF0;

inline uint32_t VM_MakeWord(uint8_t opcode, uint8_t types, int32_t immediate) {
  return (static_cast<uint32_t>(opcode) << 24) | (static_cast<uint32_t>(types) << 16) |
         (static_cast<uint32_t>(immediate) & 0xFFFFu);
}
inline uint8_t VM_Opcode(uint32_t word) { return static_cast<uint8_t>(word >> 24); }
inline uint8_t VM_FirstType(uint32_t word) { return (word >> 16) & 0xF; }
inline uint8_t VM_SecondType(uint32_t word) { return (word >> 20) & 0xF; }
inline int32_t VM_Immediate(uint32_t word) { return static_cast<int16_t>(word & 0xFFFF); }
inline int32_t VM_BranchOffset(uint32_t word) { return static_cast<int32_t>(word << 8) >> 8; }
inline bool VM_IsBranch(uint8_t opcode) { return (opcode & 0xA0) == 0xA0; }

// Operand bytes that follow an instruction of this first type.
inline int VM_OperandSize(int type) {
  static constexpr int8_t kSizes[16] = {8, 4, 4, 8, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  return kSizes[type & 0xF];
}
// Bytes an item of this type takes on the value stack of this build.
int VM_StackItemSize(int type);

struct VMDebugEntry {
  int32_t codeOffset;
  int32_t textPosition;
};

struct VMTranslation;

class VMBuffer {
 public:
  VMBuffer() = default;
  // A view of bytes owned elsewhere (the game data), or a block it takes over when owns is true.
  VMBuffer(uint8_t* data, int32_t size, bool owns) : m_size(size), m_data(data), m_owns(owns) {}
  virtual ~VMBuffer();
  VMBuffer(const VMBuffer&) = delete;
  VMBuffer& operator=(const VMBuffer&) = delete;

  int32_t m_size = 0;
  uint8_t* m_data = nullptr;
  bool m_owns = true;
  // The texts that string operands index (owned when m_ownsStrings).
  char** m_strings = nullptr;
  int32_t m_stringCount = 0;
  bool m_ownsStrings = false;
  // The pre-decoded form the virtual machine made of these bytes (owned; dropped on a write).
  VMTranslation* m_translation = nullptr;

  uint32_t WordAt(int32_t offset) const;
  const char* StringAt(int32_t index) const;  // null when out of range
};

class VMWriteBuffer : public VMBuffer {
 public:
  explicit VMWriteBuffer(int32_t capacity);
  void Words(const uint32_t* words, int count);
  void Word(uint32_t word);
  void TwoWords(uint32_t low, uint32_t high);
  void Real(double value);
  void FloatAsReal(float value);
  void Bool(bool value);
  void PatchWord(int32_t offset, uint32_t word);
  // Adds a text to the string table and returns its index.
  int32_t AddString(const char* text);
  int32_t Position() const { return m_position; }
  // The final size is the write position.
  void Finish() { m_size = m_position; }

 private:
  void Reserve(int32_t bytes);
  int32_t m_position = 0;
  int32_t m_capacity = 0;
  int32_t m_stringCapacity = 0;
};

const VMDebugEntry* VM_FindDebugEntry(const VMBuffer* debug, int32_t offset, VMDebugEntry* storage);
int VM_LineOfEntry(const VMDebugEntry* entry, const char* text);
const char* VM_SourceLineText(const VMDebugEntry* entry, const char* text);

// One line per instruction: "offset: mnemonic operands".
std::string VM_Disassemble(const VMBuffer* code);
std::string VM_DisassembleOne(const VMBuffer* code, int32_t offset, int32_t* next);
