/*
 * Maps where every instruction of the code chunk lies, then uses that map to rewrite operands
 * inside the loaded block. References to one variable or function form a chain: each operand first
 * holds the distance to the next reference, and linking replaces it with an id. CodeIndex::Build
 * must therefore run before VARI_Load and Code_LinkFunctions, which share WalkChain and differ
 * only in how they patch a word. Code_CheckStringRefs changes nothing and only compares the
 * operands that Build collected with the table size. Failures return false with the reason in
 * error.
 */
#include "world/gamedata/Game_Load_Code.h"

#include "core/vm/Code_Bytecode.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <unordered_set>

namespace {

constexpr uint32_t kLinkRecordSize = 12;
constexpr uint8_t kOperandFlag = 0x40;
constexpr int kTypeString = 6;

// A formatted message of any length (names in the data are not limited).
__attribute__((format(printf, 1, 2))) std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  // The first vsnprintf only measures and uses up args, so the second call needs its own copy.
  va_copy(again, args);
  int size = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(size > 0 ? static_cast<size_t>(size) : 0, '\0');
  if (size > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  return text;
}

struct LinkRecord {
  const char* name;
  uint32_t count;
  uint32_t first;
};

// Only the name is judged here; count and first are taken as read, and WalkChain checks every
// offset that comes from them.
bool ReadLinkRecord(const ChunkBlock& block, uint32_t at, LinkRecord& out) {
  uint32_t nameOffset = 0;
  block.ReadU32(at, nameOffset);
  block.ReadU32(at + 4, out.count);
  block.ReadU32(at + 8, out.first);
  out.name = block.StringAt(nameOffset);
  return out.name != nullptr;
}

// Walks one reference chain, handing each operand's offset to `patch`, which returns the distance
// to the next reference. Every step must land on an instruction with an operand inside the code,
// and no instruction may be met twice.
template <typename Patch>
bool WalkChain(ChunkBlock& block, const CodeIndex& code, const LinkRecord& record, Patch patch, std::string& error) {
  // Stopping at the first repeat bounds the walk even when a damaged record has a huge count. It
  // also keeps a patched operand from being read again as a distance.
  std::unordered_set<uint32_t> visited;
  // Held in 64 bits so that adding a signed distance cannot wrap before the range check.
  int64_t at = record.first;
  for (uint32_t i = 0; i < record.count; ++i) {
    if (at < 0 || at > UINT32_MAX || !code.IsOperandInstruction(static_cast<uint32_t>(at))) {
      error = Format("The references of %s leave the code (step %u)", record.name, i);
      return false;
    }
    if (!visited.insert(static_cast<uint32_t>(at)).second) {
      error = Format("The references of %s run in a loop (step %u)", record.name, i);
      return false;
    }
    // The patch overwrites the distance, so it must return the old one. An instruction at 1000 has
    // its operand at 1004; distance 24 leads to the instruction at 1024. The distance of the last
    // reference is added but not followed, since count ends the loop.
    at += patch(block, static_cast<uint32_t>(at) + 4);
  }
  return true;
}

}  // namespace

void CodeIndex::Clear() {
  m_entries.clear();
  m_operandStarts.clear();
  m_stringOperands.clear();
}

void CodeIndex::ReleaseLinkData() {
  // Swapping with an empty vector gives the memory back, where clear would normally keep the
  // capacity. IsOperandInstruction answers false for every offset from here on, so linking needs a
  // new Build.
  std::vector<bool>().swap(m_operandStarts);
  std::vector<uint32_t>().swap(m_stringOperands);
}

bool CodeIndex::Build(const ChunkBlock& block, const ChunkSpan& chunk, std::string& error) {
  Clear();
  std::vector<uint32_t> list;
  if (!block.ReadOffsetList(chunk.offset, chunk.offset + chunk.length, list)) {
    error = "The code chunk's list does not fit in the file";
    return false;
  }
  // One flag per byte of the whole block, so that file offsets index it directly.
  m_operandStarts.assign(block.Size(), false);
  for (uint32_t record : list) {
    GameCodeEntry entry{nullptr, record, record + 8, 0};
    uint32_t nameOffset = 0;
    if (record == 0 || !block.ReadU32(record, nameOffset) || !block.ReadU32(record + 4, entry.length) ||
        entry.length > INT32_MAX || !block.Contains(entry.offset, entry.length)) {
      error = Format("Code entry at offset %u lies outside the file", record);
      Clear();
      return false;
    }
    entry.name = block.StringAt(nameOffset);
    // A zero name offset is a valid entry without a name; any other offset must lead to a string.
    if (nameOffset != 0 && !entry.name) {
      error = Format("Code entry at offset %u has a bad name", record);
      Clear();
      return false;
    }
    for (uint32_t at = 0; at < entry.length;) {
      uint32_t word = 0;
      if (entry.length - at < 4) {
        error = Format("Code entry at offset %u ends inside an instruction", record);
        Clear();
        return false;
      }
      block.ReadU32(entry.offset + at, word);
      // The opcode is the top byte and the type is bits 16 to 19. Word 0x41060000 has opcode 0x41,
      // which contains the operand flag, and type 6, a string; with a 4-byte operand the walk
      // moves on by 8.
      uint8_t opcode = static_cast<uint8_t>(word >> 24);
      int type = static_cast<int>((word >> 16) & 0xF);
      uint32_t size = (opcode & kOperandFlag) ? static_cast<uint32_t>(VM_OperandSize(type)) : 0;
      // The check above guarantees at least 4 bytes left, so this subtraction cannot wrap.
      if (entry.length - at - 4 < size) {
        error = Format("Code entry at offset %u ends inside an instruction", record);
        Clear();
        return false;
      }
      if (size == 4) m_operandStarts[entry.offset + at] = true;
      if (size == 4 && type == kTypeString) m_stringOperands.push_back(entry.offset + at + 4);
      at += 4 + size;
    }
    m_entries.push_back(entry);
  }
  return true;
}

// Works in place and stops at the first failure, with earlier records already linked. A block must
// not be linked twice, because patched operands no longer hold distances.
bool VARI_Load(ChunkBlock& block, const ChunkSpan& chunk, const CodeIndex& code, int32_t (*resolve)(const char*),
               std::string& error) {
  if (chunk.length % kLinkRecordSize != 0) {
    error = "The variable chunk's length is not a whole number of records";
    return false;
  }
  for (uint32_t at = chunk.offset; at < chunk.offset + chunk.length; at += kLinkRecordSize) {
    LinkRecord record{};
    if (!ReadLinkRecord(block, at, record)) {
      error = Format("A variable record at offset %u names a string outside the file", at);
      return false;
    }
    int32_t id = resolve ? resolve(record.name) : -1;
    if (id < 0) {
      error = Format("Error on load\nUnable to find variable %s\n", record.name);
      return false;
    }
    auto patch = [id](ChunkBlock& data, uint32_t operand) -> int64_t {
      uint32_t word = 0;
      data.ReadU32(operand, word);
      // The top 3 bits belong to the instruction and are kept. With id 5, word 0x80000018 becomes
      // 0x80000005 and the distance returned is 24.
      data.WriteU32(operand, (word & 0xE0000000u) | (static_cast<uint32_t>(id) & 0x1FFFFFFFu));
      // The low 29 bits are the signed distance to the next reference.
      return static_cast<int32_t>(word << 3) >> 3;
    };
    if (!WalkChain(block, code, record, patch, error)) return false;
  }
  return true;
}

bool Code_LinkFunctions(ChunkBlock& block, const ChunkSpan& chunk, const CodeIndex& code,
                        int32_t (*lookup)(const char*), std::string& error) {
  if (chunk.length % kLinkRecordSize != 0) {
    error = "The function chunk's length is not a whole number of records";
    return false;
  }
  for (uint32_t at = chunk.offset; at < chunk.offset + chunk.length; at += kLinkRecordSize) {
    LinkRecord record{};
    if (!ReadLinkRecord(block, at, record)) {
      error = Format("A function record at offset %u names a string outside the file", at);
      return false;
    }
    int32_t id = lookup ? lookup(record.name) : -1;
    if (id < 0) {
      error = Format("Error on load\nUnable to find function %s\n", record.name);
      return false;
    }
    auto patch = [id](ChunkBlock& data, uint32_t operand) -> int64_t {
      uint32_t word = 0;
      data.ReadU32(operand, word);
      // Unlike a variable operand, the whole word is the distance and the whole word becomes the
      // id.
      data.WriteU32(operand, static_cast<uint32_t>(id));
      return static_cast<int32_t>(word);
    };
    if (!WalkChain(block, code, record, patch, error)) return false;
  }
  return true;
}

bool Code_CheckStringRefs(const ChunkBlock& block, const CodeIndex& code, uint32_t stringCount, std::string& error) {
  for (uint32_t operand : code.StringOperands()) {
    uint32_t index = 0;
    block.ReadU32(operand, index);
    // Indices start at zero, so a table of 10 strings accepts 0 to 9.
    if (index >= stringCount) {
      error = Format("A string operand at offset %u names string %u, past the string table", operand, index);
      return false;
    }
  }
  return true;
}
