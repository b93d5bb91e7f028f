/*
 * Holds the loaded game data and hands out values from it by file offset, checking each access
 * against the block's size. Whether the bytes sit in a vector or in a file mapping, the accessors
 * see only one data pointer and one size. Writes, and requests for writable bytes, widen a single
 * recorded span, and ReleaseUnwritten drops mapped pages only outside it. ChunkCursor sits on top:
 * Take checks and advances the position, then the block's own reader fetches the value. A failed
 * cursor stays failed, so its results count only once Ok() has been checked.
 */
#include "world/gamedata/Chunk_Block.h"

#include <cstring>

#include "platform/files/Platform_Mapping.h"

ChunkBlock::ChunkBlock() = default;

// The members are initialised in the order the class declares them, so m_bytes already owns the
// storage when its pointer and size are taken. Moving m_data or m_size above m_bytes in the class
// would break this.
ChunkBlock::ChunkBlock(std::vector<uint8_t> bytes)
    : m_bytes(std::move(bytes)), m_data(m_bytes.data()), m_size(static_cast<uint32_t>(m_bytes.size())) {}

ChunkBlock::ChunkBlock(std::unique_ptr<PlatformFiles::FileMapping> mapping) : m_mapping(std::move(mapping)) {
  // A null mapping, or one too large for 32-bit offsets, leaves an empty block that no longer
  // counts as mapped, so callers should test Empty().
  if (!m_mapping || m_mapping->Size() > UINT32_MAX) {
    m_mapping.reset();
    return;
  }
  m_data = m_mapping->Data();
  m_size = static_cast<uint32_t>(m_mapping->Size());
}

// A moved vector keeps its storage, so the data pointer moves with it.
ChunkBlock::ChunkBlock(ChunkBlock&& other) noexcept
    : m_bytes(std::move(other.m_bytes)), m_mapping(std::move(other.m_mapping)), m_data(other.m_data),
      m_size(other.m_size), m_writtenFrom(other.m_writtenFrom), m_writtenTo(other.m_writtenTo) {
  // The source becomes an empty block whose reads fail, instead of one still pointing at storage
  // it no longer owns.
  other.m_data = nullptr;
  other.m_size = 0;
}

ChunkBlock& ChunkBlock::operator=(ChunkBlock&& other) noexcept {
  // Without this test, moving a block onto itself would clear its own pointer and size at the end.
  if (this == &other) return *this;
  m_bytes = std::move(other.m_bytes);
  m_mapping = std::move(other.m_mapping);
  m_data = other.m_data;
  m_size = other.m_size;
  m_writtenFrom = other.m_writtenFrom;
  m_writtenTo = other.m_writtenTo;
  other.m_data = nullptr;
  other.m_size = 0;
  return *this;
}

ChunkBlock::~ChunkBlock() = default;

// There is one span, not a list. Writing 4 bytes at 100 and 2 bytes at 5000 records [100, 5002),
// so the untouched bytes between are kept too. Callers check the bounds first, which keeps the sum
// from wrapping.
void ChunkBlock::NoteWritable(uint32_t offset, uint32_t length) {
  if (offset < m_writtenFrom) m_writtenFrom = offset;
  if (offset + length > m_writtenTo) m_writtenTo = offset + length;
}

void ChunkBlock::ReleaseUnwritten(uint32_t offset, uint32_t length) {
  if (!m_mapping || !Contains(offset, length)) return;
  uint32_t end = offset + length;
  // In a block that was never written the span starts at UINT32_MAX and ends at 0, so the whole
  // range is dropped here.
  if (end <= m_writtenFrom || offset >= m_writtenTo) {
    m_mapping->DropPages(offset, length);
    return;
  }
  // Only the parts on either side of the written span.
  if (offset < m_writtenFrom) m_mapping->DropPages(offset, m_writtenFrom - offset);
  if (end > m_writtenTo) m_mapping->DropPages(m_writtenTo, end - m_writtenTo);
}

void ChunkBlock::ReleaseUnwritten(const uint8_t* bytes, size_t length) {
  uintptr_t at = reinterpret_cast<uintptr_t>(bytes), start = reinterpret_cast<uintptr_t>(m_data);
  // The order of the tests matters: each subtraction is reached only after an earlier test has
  // shown that it cannot wrap.
  if (!m_data || at < start || at - start > m_size || length > m_size - (at - start)) return;
  ReleaseUnwritten(static_cast<uint32_t>(at - start), static_cast<uint32_t>(length));
}

namespace {

// The size is compared by subtraction because offset plus size could wrap near the 32-bit limit.
// With 10 bytes, a 4-byte read at 8 fails, as only 2 remain. A failed read sets out to zero.
template <typename T>
bool ReadValue(const uint8_t* bytes, uint32_t size, uint32_t offset, T& out) {
  if (offset > size || sizeof(T) > size - offset) {
    out = T{};
    return false;
  }
  // Copying bytes allows offsets that are not aligned for the type. The value is taken in the
  // machine's own byte order.
  std::memcpy(&out, bytes + offset, sizeof(T));
  return true;
}

// A write that does not fit changes nothing, not even the part that would have fitted.
template <typename T>
bool WriteValue(uint8_t* bytes, uint32_t size, uint32_t offset, T value) {
  if (offset > size || sizeof(T) > size - offset) return false;
  std::memcpy(bytes + offset, &value, sizeof(T));
  return true;
}

}  // namespace

bool ChunkBlock::ReadU8(uint32_t offset, uint8_t& out) const { return ReadValue(m_data, m_size, offset, out); }
bool ChunkBlock::ReadU16(uint32_t offset, uint16_t& out) const { return ReadValue(m_data, m_size, offset, out); }
bool ChunkBlock::ReadI16(uint32_t offset, int16_t& out) const { return ReadValue(m_data, m_size, offset, out); }
bool ChunkBlock::ReadU32(uint32_t offset, uint32_t& out) const { return ReadValue(m_data, m_size, offset, out); }
bool ChunkBlock::ReadI32(uint32_t offset, int32_t& out) const { return ReadValue(m_data, m_size, offset, out); }
bool ChunkBlock::ReadF32(uint32_t offset, float& out) const { return ReadValue(m_data, m_size, offset, out); }
bool ChunkBlock::ReadF64(uint32_t offset, double& out) const { return ReadValue(m_data, m_size, offset, out); }
bool ChunkBlock::WriteU16(uint32_t offset, uint16_t value) {
  if (!WriteValue(m_data, m_size, offset, value)) return false;
  NoteWritable(offset, sizeof value);
  return true;
}

bool ChunkBlock::WriteU32(uint32_t offset, uint32_t value) {
  if (!WriteValue(m_data, m_size, offset, value)) return false;
  NoteWritable(offset, sizeof value);
  return true;
}

const uint8_t* ChunkBlock::Bytes(uint32_t offset, uint32_t length) const {
  return Contains(offset, length) ? m_data + offset : nullptr;
}

uint8_t* ChunkBlock::MutableBytes(uint32_t offset, uint32_t length) {
  if (!Contains(offset, length)) return nullptr;
  // The span is widened when the pointer is handed out, because writes made through it later
  // cannot be seen here.
  NoteWritable(offset, length);
  return m_data + offset;
}

const char* ChunkBlock::StringAt(uint32_t offset) const {
  if (offset == 0 || offset >= m_size) return nullptr;
  // The terminator must lie inside the block, so ordinary string functions can run on the result
  // without leaving it.
  const void* end = std::memchr(m_data + offset, 0, m_size - offset);
  return end ? reinterpret_cast<const char*>(m_data + offset) : nullptr;
}

bool ChunkBlock::ReadOffsetList(uint32_t offset, uint32_t end, std::vector<uint32_t>& out) const {
  out.clear();
  if (end > m_size) end = m_size;
  uint32_t count = 0;
  if (offset > end || end - offset < 4 || !ReadU32(offset, count)) return false;
  // Dividing the room avoids the overflow that count times 4 could cause. A 20-byte range leaves
  // 16 after the count, so at most 4 offsets pass. Testing before the resize also stops a wild
  // count from allocating memory.
  if (count > (end - offset - 4) / 4) return false;
  out.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    ReadU32(offset + 4 + i * 4, out[i]);
    if (out[i] >= m_size) {
      out.clear();
      return false;
    }
  }
  return true;
}

// The cursor keeps a reference, so the block must outlive it and must not be moved meanwhile. A
// range that does not fit gives a cursor that has already failed, with nothing remaining.
ChunkCursor::ChunkCursor(const ChunkBlock& block, uint32_t offset, uint32_t end)
    : m_block(block), m_position(offset), m_end(end), m_ok(true) {
  if (m_end > block.Size() || m_position > m_end) {
    m_ok = false;
    m_position = m_end = 0;
  }
}

// The position never passes the end, so the subtraction cannot wrap. A failed take leaves both the
// position and at unchanged.
bool ChunkCursor::Take(uint32_t bytes, uint32_t& at) {
  if (!m_ok || bytes > m_end - m_position) {
    m_ok = false;
    return false;
  }
  at = m_position;
  m_position += bytes;
  return true;
}

uint8_t ChunkCursor::U8() {
  uint32_t at;
  uint8_t value = 0;
  if (Take(1, at)) m_block.ReadU8(at, value);
  return value;
}

uint16_t ChunkCursor::U16() {
  uint32_t at;
  uint16_t value = 0;
  if (Take(2, at)) m_block.ReadU16(at, value);
  return value;
}

// The same bits are read as signed, so 0xFFFF becomes -1.
int16_t ChunkCursor::I16() { return static_cast<int16_t>(U16()); }

uint32_t ChunkCursor::U32() {
  uint32_t at;
  uint32_t value = 0;
  if (Take(4, at)) m_block.ReadU32(at, value);
  return value;
}

int32_t ChunkCursor::I32() { return static_cast<int32_t>(U32()); }

float ChunkCursor::F32() {
  uint32_t at;
  float value = 0;
  if (Take(4, at)) m_block.ReadF32(at, value);
  return value;
}

double ChunkCursor::F64() {
  uint32_t at;
  double value = 0;
  if (Take(8, at)) m_block.ReadF64(at, value);
  return value;
}

// Null can mean an offset of 0, a bad offset or an earlier failure; only Ok() separates the first
// from the others.
const char* ChunkCursor::String() {
  uint32_t offset = U32();
  if (offset == 0) return nullptr;
  const char* text = m_block.StringAt(offset);
  if (!text) m_ok = false;
  return text;
}

std::string ChunkCursor::Text() {
  const char* text = String();
  return text ? std::string(text) : std::string();
}

uint32_t ChunkCursor::Offset() {
  uint32_t offset = U32();
  if (offset >= m_block.Size()) {
    m_ok = false;
    return 0;
  }
  return offset;
}

std::vector<uint32_t> ChunkCursor::OffsetList() {
  std::vector<uint32_t> list;
  if (!m_ok) return list;
  if (!m_block.ReadOffsetList(m_position, m_end, list)) {
    m_ok = false;
    return list;
  }
  // The list took 4 bytes for its count and 4 for each offset, so three offsets move the cursor by
  // 16.
  m_position += 4 + static_cast<uint32_t>(list.size()) * 4;
  return list;
}

void ChunkCursor::Skip(uint32_t bytes) {
  uint32_t at;
  // The returned position is not needed; skipping past the end fails the cursor just as a read
  // would.
  Take(bytes, at);
}
