// The game-data block: the whole chunk file in one private writable block, reached only through
// bounds-checked accessors by file offset. Offsets stay offsets; nothing is turned into a pointer
// inside the block.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class ChunkBlock {
 public:
  ChunkBlock() = default;
  explicit ChunkBlock(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}

  uint32_t Size() const { return static_cast<uint32_t>(m_bytes.size()); }
  bool Empty() const { return m_bytes.empty(); }
  // True when [offset, offset + length) lies inside the block.
  bool Contains(uint32_t offset, uint32_t length) const {
    return offset <= m_bytes.size() && length <= m_bytes.size() - offset;
  }

  bool ReadU8(uint32_t offset, uint8_t& out) const;
  bool ReadU16(uint32_t offset, uint16_t& out) const;
  bool ReadI16(uint32_t offset, int16_t& out) const;
  bool ReadU32(uint32_t offset, uint32_t& out) const;
  bool ReadI32(uint32_t offset, int32_t& out) const;
  bool ReadF32(uint32_t offset, float& out) const;
  bool ReadF64(uint32_t offset, double& out) const;
  bool WriteU16(uint32_t offset, uint16_t value);
  bool WriteU32(uint32_t offset, uint32_t value);

  // The bytes [offset, offset + length), or null when they are not all inside the block.
  const uint8_t* Bytes(uint32_t offset, uint32_t length) const;
  uint8_t* MutableBytes(uint32_t offset, uint32_t length);

  // The zero-terminated text whose first character is at `offset`, or null when the offset is 0,
  // past the end, or the text has no terminator inside the block.
  const char* StringAt(uint32_t offset) const;

  // An offset list at `offset`: u32 count, then count u32 offsets. Fails when the list does not
  // fit before `end` or an offset (other than 0) points outside the block.
  bool ReadOffsetList(uint32_t offset, uint32_t end, std::vector<uint32_t>& out) const;

 private:
  std::vector<uint8_t> m_bytes;
};

// Sequential reading of a record with a sticky failure: after the first read that leaves the
// allowed range every further read yields 0 and Ok() is false, so a reader checks once at the end.
class ChunkCursor {
 public:
  ChunkCursor(const ChunkBlock& block, uint32_t offset, uint32_t end);
  // A cursor limited by the block itself.
  ChunkCursor(const ChunkBlock& block, uint32_t offset) : ChunkCursor(block, offset, block.Size()) {}

  uint8_t U8();
  uint16_t U16();
  int16_t I16();
  uint32_t U32();
  int32_t I32();
  float F32();
  double F64();
  // A string field: null for offset 0; a bad offset fails the cursor and yields null.
  const char* String();
  // A string field as an owned text ("" for offset 0).
  std::string Text();
  // An offset field: 0, or an offset inside the block; anything else fails the cursor.
  uint32_t Offset();
  // An offset list read at the cursor (count, then the offsets).
  std::vector<uint32_t> OffsetList();
  void Skip(uint32_t bytes);

  uint32_t Position() const { return m_position; }
  uint32_t Remaining() const { return m_ok ? m_end - m_position : 0; }
  bool Ok() const { return m_ok; }
  void Fail() { m_ok = false; }

 private:
  bool Take(uint32_t bytes, uint32_t& at);

  const ChunkBlock& m_block;
  uint32_t m_position;
  uint32_t m_end;
  bool m_ok;
};
