/*
 * Appends instructions to one byte buffer and notes beside it where names and strings are used.
 * Those offsets let the operands be linked later, so each must be taken at the right moment around
 * Op. The methods return the builder, so calls can be chained.
 */
#include "gamedata/Writer_Code.h"

#include <cstring>

namespace gamedata {

CodeBuilder& CodeBuilder::Word(uint32_t word) {
  uint8_t raw[4];
  std::memcpy(raw, &word, 4);
  m_bytes.insert(m_bytes.end(), raw, raw + 4);
  return *this;
}

CodeBuilder& CodeBuilder::Operand32(uint32_t value) { return Word(value); }

// Pushing the immediate 5 gives 0xC00F0005. The uint16_t cast stops a negative immediate from
// spreading ones over the type and opcode bits.
CodeBuilder& CodeBuilder::Op(uint8_t opcode, uint8_t type1, uint8_t type2, int16_t immediate) {
  return Word(static_cast<uint32_t>(opcode) << 24 | static_cast<uint32_t>(type2 & 0xF) << 20 |
              static_cast<uint32_t>(type1 & 0xF) << 16 | static_cast<uint16_t>(immediate));
}

CodeBuilder& CodeBuilder::PushDouble(double value) {
  Op(kOpPush, kTypeDouble);
  uint8_t raw[8];
  std::memcpy(raw, &value, 8);
  m_bytes.insert(m_bytes.end(), raw, raw + 8);
  return *this;
}

CodeBuilder& CodeBuilder::PushInt(int32_t value) {
  return Op(kOpPush, kTypeInt).Operand32(static_cast<uint32_t>(value));
}

CodeBuilder& CodeBuilder::PushImmediate(int16_t value) { return Op(kOpPush, kTypeImmediate, 0, value); }

CodeBuilder& CodeBuilder::PushString(std::string_view text) {
  Op(kOpPush, kTypeString);
  // Size() is read after Op, so it marks the operand; the name references read it before Op and
  // mark the instruction.
  m_strings.push_back(StringRef{Size(), std::string(text)});
  return Operand32(0);
}

CodeBuilder& CodeBuilder::PushVar(std::string_view name, int16_t target, uint32_t bits) {
  m_names.push_back(NameRef{Size(), std::string(name), false});
  return Op(kOpPush, kTypeVariable, 0, target).Operand32(bits & 0xE0000000u);
}

CodeBuilder& CodeBuilder::PopVar(std::string_view name, int16_t target, uint32_t bits) {
  m_names.push_back(NameRef{Size(), std::string(name), false});
  return Op(kOpPop, kTypeVariable, kTypeVariable, target).Operand32(bits & 0xE0000000u);
}

CodeBuilder& CodeBuilder::Call(std::string_view function, int16_t argc) {
  m_names.push_back(NameRef{Size(), std::string(function), true});
  return Op(kOpCall, kTypeInt, 0, argc).Operand32(0);
}

CodeBuilder& CodeBuilder::Branch(uint8_t opcode, int32_t words) {
  // The distance is signed and cut to 24 bits: -2 becomes 0xFFFFFE, leaving the opcode byte
  // intact.
  return Word(static_cast<uint32_t>(opcode) << 24 | (static_cast<uint32_t>(words) & 0xFFFFFF));
}

}  // namespace gamedata
