// The game-data block: the whole chunk file in one private writable block, reached only through
// bounds-checked accessors by file offset. Offsets stay offsets; nothing is turned into a pointer
// inside the block. The block is either bytes of its own or a copy-on-write mapping of the file,
// in which the few patched pages are private and the rest stay shared and unread until used.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace PlatformFiles {
class FileMapping;
}

class ChunkBlock {
 public:
  ChunkBlock();
  explicit ChunkBlock(std::vector<uint8_t> bytes);
  // The block is the mapped bytes (at most 4 GB: offsets are 32-bit).
  explicit ChunkBlock(std::unique_ptr<PlatformFiles::FileMapping> mapping);
  ChunkBlock(ChunkBlock&& other) noexcept;
  ChunkBlock& operator=(ChunkBlock&& other) noexcept;
  ChunkBlock(const ChunkBlock&) = delete;
  ChunkBlock& operator=(const ChunkBlock&) = delete;
  ~ChunkBlock();

  uint32_t Size() const { return m_size; }
  bool Empty() const { return m_size == 0; }
  // True when [offset, offset + length) lies inside the block.
  bool Contains(uint32_t offset, uint32_t length) const { return offset <= m_size && length <= m_size - offset; }
  // True when the block maps its file rather than holding a copy.
  bool Mapped() const { return m_mapping != nullptr; }
  // Gives back the memory of bytes that are read no more, for a mapped block (a copy keeps
  // them): they read the same afterwards, from the file. Bytes that were written, or handed out
  // writable, since the block was made are kept whatever the range.
  void ReleaseUnwritten(uint32_t offset, uint32_t length);
  // The same for bytes given by address: nothing unless they lie inside the block.
  void ReleaseUnwritten(const uint8_t* bytes, size_t length);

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
  std::unique_ptr<PlatformFiles::FileMapping> m_mapping;
  uint8_t* m_data = nullptr;  // the copy's or the mapping's first byte
  uint32_t m_size = 0;
  // Every byte written or handed out writable lies in [m_writtenFrom, m_writtenTo).
  uint32_t m_writtenFrom = UINT32_MAX, m_writtenTo = 0;
  void NoteWritable(uint32_t offset, uint32_t length);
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
