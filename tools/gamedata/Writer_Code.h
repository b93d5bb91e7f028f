// Bytecode for the code entries of a chunk file. Variable and function references are recorded by
// name; the writer links them into the VARI and FUNC chains when it lays the file out.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gamedata {

enum Type : uint8_t {
  kTypeDouble = 0,
  kTypeFloat = 1,
  kTypeInt = 2,
  kTypeLong = 3,
  kTypeBool = 4,
  kTypeVariable = 5,
  kTypeString = 6,
  kTypeImmediate = 0xF,
};

enum Opcode : uint8_t {
  kOpConv = 0x03,
  kOpMul = 0x04,
  kOpAdd = 0x08,
  kOpSub = 0x09,
  kOpCmpEq = 0x13,
  kOpPop = 0x41,
  kOpDup = 0x82,
  kOpRet = 0x9D,
  kOpExit = 0x9E,
  kOpPopz = 0x9F,
  kOpBranch = 0xB7,
  kOpBranchTrue = 0xB8,
  kOpBranchFalse = 0xB9,
  kOpPush = 0xC0,
  kOpCall = 0xDA,
  kOpBreak = 0xFF,
};

// Top bits of a variable operand.
enum : uint32_t {
  kVarTargetImmediate = 0x20000000,  // the target is the instruction's immediate
  kVarInstanceId = 0x40000000,       // 100000 is added to the target
  kVarNoIndex = 0x80000000,          // the whole value, no array index
};

// Targets of a variable.
enum : int16_t { kSelf = -1, kOther = -2, kGlobal = -5, kLocal = -7 };

class CodeBuilder {
 public:
  // One instruction word: opcode, first and second type, 16-bit immediate.
  CodeBuilder& Op(uint8_t opcode, uint8_t type1 = 0, uint8_t type2 = 0, int16_t immediate = 0);
  CodeBuilder& Word(uint32_t word);
  CodeBuilder& PushDouble(double value);
  CodeBuilder& PushInt(int32_t value);
  CodeBuilder& PushImmediate(int16_t value);
  // push.s: the operand is the text's index in the string table.
  CodeBuilder& PushString(std::string_view text);
  // push.v and pop.v.v of a named variable; `bits` are the operand's top bits.
  CodeBuilder& PushVar(std::string_view name, int16_t target = kSelf,
                       uint32_t bits = kVarTargetImmediate | kVarNoIndex);
  CodeBuilder& PopVar(std::string_view name, int16_t target = kSelf,
                      uint32_t bits = kVarTargetImmediate | kVarNoIndex);
  // call.i of a named function with `argc` arguments on the stack.
  CodeBuilder& Call(std::string_view function, int16_t argc);
  // A branch `words` instruction words away from itself.
  CodeBuilder& Branch(uint8_t opcode, int32_t words);
  CodeBuilder& Popz(uint8_t type = kTypeVariable) { return Op(kOpPopz, type); }
  CodeBuilder& Exit() { return Op(kOpExit, kTypeInt); }
  CodeBuilder& Ret() { return Op(kOpRet, kTypeVariable); }

  uint32_t Size() const { return static_cast<uint32_t>(m_bytes.size()); }
  const std::vector<uint8_t>& Bytes() const { return m_bytes; }

  struct NameRef {
    uint32_t at;  // the referencing instruction's offset in the code
    std::string name;
    bool function;
  };
  struct StringRef {
    uint32_t at;  // the operand's offset in the code
    std::string text;
  };
  const std::vector<NameRef>& Names() const { return m_names; }
  const std::vector<StringRef>& Strings() const { return m_strings; }

 private:
  CodeBuilder& Operand32(uint32_t value);
  std::vector<uint8_t> m_bytes;
  std::vector<NameRef> m_names;
  std::vector<StringRef> m_strings;
};

}  // namespace gamedata
