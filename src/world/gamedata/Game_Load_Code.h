// The code of the game data: the CODE chunk's entries, and the links of their variable, function
// and string references.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "world/gamedata/Chunk_Readers.h"

struct GameCodeEntry {
  const char* name;       // inside the block; null when the entry has no name
  uint32_t recordOffset;  // the code record
  uint32_t offset;        // first byte of the instruction stream
  uint32_t length;        // bytes of the instruction stream
};

// The code entries and where their instructions lie, so that link chains can be checked.
class CodeIndex {
 public:
  // Reads the CODE chunk's list and walks every entry's instructions. Fails with a message for an
  // entry outside the block or an instruction that runs past its entry's end.
  bool Build(const ChunkBlock& block, const ChunkSpan& chunk, std::string& error);
  void Clear();
  // Drops what only the links need (after the second pass), keeping the entries.
  void ReleaseLinkData();

  const std::vector<GameCodeEntry>& Entries() const { return m_entries; }
  // True when an instruction with a 4-byte operand starts at `offset` inside an entry.
  bool IsOperandInstruction(uint32_t offset) const {
    return offset < m_operandStarts.size() && m_operandStarts[offset];
  }
  // Where each string operand lies (file offsets of the operand words).
  const std::vector<uint32_t>& StringOperands() const { return m_stringOperands; }

 private:
  std::vector<GameCodeEntry> m_entries;
  std::vector<bool> m_operandStarts;
  std::vector<uint32_t> m_stringOperands;
};

// Links every VARI record: each instruction of its chain gets the variable's id in the low 29 bits
// of its operand. `resolve` gives the id of a name (negative: unknown). Fails with a message for a
// chain step that leaves the code, a chain that loops, or an unknown name.
bool VARI_Load(ChunkBlock& block, const ChunkSpan& chunk, const CodeIndex& code, int32_t (*resolve)(const char*),
               std::string& error);

// Links every FUNC record: each call of its chain gets the function's id as its operand.
bool Code_LinkFunctions(ChunkBlock& block, const ChunkSpan& chunk, const CodeIndex& code,
                        int32_t (*lookup)(const char*), std::string& error);

// String operands hold indices into the string table; checks every one of them against its size.
// The virtual machine resolves them through the string table.
bool Code_CheckStringRefs(const ChunkBlock& block, const CodeIndex& code, uint32_t stringCount, std::string& error);
