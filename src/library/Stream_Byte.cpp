/*
 * Keeps one block of bytes and one position that reads and writes share, with numbers stored
 * lowest byte first and text stored after a 32-bit length. The block's size is also the stream's
 * size: no separate count of written bytes exists, so growth by doubling shows up in GetSize and
 * BytesLeft. The block is either owned or, after an attaching CopyFrom, borrowed from another
 * stream, and m_external tells which. Writes go through MakeRoom, which grows the block, while
 * reads stop at its end.
 */
#include "library/Stream_Byte.h"

#include <algorithm>
#include <cstring>

#include "core/Memory_Manager.h"
#include "library/LoadSave_Files.h"

CByteStream::CByteStream(int64_t capacity) {
  if (capacity > 0) {
    m_data = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(capacity), true));
    m_capacity = capacity;
  }
}

CByteStream::~CByteStream() { Free(); }

int64_t CByteStream::BytesLeft() const {
  // SetPosition and Seek do not limit the position, so it can be negative or past the end here.
  if (m_position < 0 || m_position >= m_capacity) return 0;
  return m_capacity - m_position;
}

// Whence 0 counts from the start, 1 from the position and 2 from the end: with 10 bytes, Seek(-4,
// 2) gives 6. Other values leave the position alone.
int64_t CByteStream::Seek(int64_t offset, int whence) {
  switch (whence) {
    case 0: m_position = offset; break;
    case 1: m_position += offset; break;
    case 2: m_position = m_capacity + offset; break;
    default: break;
  }
  return m_position;
}

// A write at a negative position has nowhere to go; a write past the end fills the gap with zeros.
bool CByteStream::MakeRoom(int64_t length) {
  if (m_position < 0) return false;
  if (m_capacity - m_position >= length) return true;
  // With 16 bytes and the position at 14, writing 10 needs 24 and the block doubles to 32; writing
  // 40 needs 54, which is more than double, so it becomes 54.
  int64_t grown = std::max(2 * m_capacity, m_position + length);
  // A borrowed block belongs to the other stream and must not be reallocated here, so growing
  // moves the bytes to a block this stream owns. Writes that fit return earlier and change the
  // lender's bytes.
  if (m_external) {
    auto* block = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(grown), true));
    if (m_capacity > 0) std::memcpy(block, m_data, static_cast<size_t>(m_capacity));
    m_data = block;
    m_external = false;
  } else {
    m_data = static_cast<uint8_t*>(MEM_REALLOC(m_data, static_cast<size_t>(grown)));
  }
  m_capacity = grown;
  return true;
}

int32_t CByteStream::Write(const void* bytes, int32_t length) {
  if (length <= 0 || !bytes || !MakeRoom(length)) return 0;
  std::memcpy(m_data + m_position, bytes, static_cast<size_t>(length));
  m_position += length;
  return length;
}

void CByteStream::WriteInt(int32_t value) {
  uint8_t bytes[4];
  // The unsigned cast makes the shifts well defined for negative values; 258 is written as 2, 1,
  // 0, 0.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
  Write(bytes, 4);
}

void CByteStream::WriteDouble(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, 8);
  uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
  Write(bytes, 8);
}

// Null is written like empty text, as a zero length alone. No terminator is stored: "ab" takes 6
// bytes, four for the length and two for the letters.
void CByteStream::WriteString(const char* text) {
  size_t length = text ? std::strlen(text) : 0;
  WriteInt(static_cast<int32_t>(length));
  if (length > 0) Write(text, static_cast<int32_t>(length));
}

int32_t CByteStream::Read(void* destination, int32_t length) {
  if (!destination) return 0;
  // A request for more than is left is cut short, so callers must look at the returned count.
  int64_t n = std::min<int64_t>(BytesLeft(), length);
  if (n <= 0) return 0;
  std::memcpy(destination, m_data + m_position, static_cast<size_t>(n));
  m_position += n;
  return static_cast<int32_t>(n);
}

int32_t CByteStream::ReadInt() {
  if (m_position >= m_capacity) return 0;
  // A negative position also lands here, because BytesLeft is then 0.
  if (BytesLeft() < 4) {
    m_position = m_capacity;
    return 0;
  }
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(m_data[m_position + i]) << (8 * i);
  m_position += 4;
  return static_cast<int32_t>(value);
}

double CByteStream::ReadDouble() {
  if (m_position >= m_capacity) return 0;
  if (BytesLeft() < 8) {
    m_position = m_capacity;
    return 0;
  }
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(m_data[m_position + i]) << (8 * i);
  m_position += 8;
  double value;
  std::memcpy(&value, &bits, 8);
  return value;
}

char* CByteStream::ReadString() {
  if (BytesLeft() < 4) {
    m_position = m_capacity;
    return nullptr;
  }
  int32_t length = ReadInt();
  // Empty text written by WriteString therefore comes back as null, with the position just after
  // its length.
  if (length <= 0) return nullptr;
  auto* text = static_cast<char*>(MEM_ALLOC(static_cast<size_t>(length) + 1, true));
  Read(text, length);
  return text;
}

int64_t CByteStream::ToHex(char** out) const {
  static const char kDigits[] = "0123456789ABCDEF";
  if (m_position <= 0) {
    *out = nullptr;
    // The return value is the position, not the number of bytes rendered, and can exceed the
    // latter after a seek past the end.
    return m_position;
  }
  // Only bytes that exist are rendered, even when the position was sought past the end.
  int64_t count = std::min(m_position, m_capacity);
  auto* text = static_cast<char*>(MEM_ALLOC(static_cast<size_t>(2 * count + 1), true));
  for (int64_t i = 0; i < count; ++i) {
    // The high four bits come first, so the byte 171 becomes "AB". The caller owns the text.
    text[2 * i] = kDigits[m_data[i] >> 4];
    text[2 * i + 1] = kDigits[m_data[i] & 15];
  }
  *out = text;
  return m_position;
}

namespace {
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
}  // namespace

void CByteStream::FromHex(const char* text) {
  // Null or empty text leaves the present contents in place, while text without a valid pair
  // empties the stream.
  if (!text || !*text) return;
  size_t length = std::strlen(text);
  int64_t pairs = 0;
  // Counting first gives the exact block size. Pairs start at even offsets: "4G41" has one valid
  // pair, "41", which decodes to 65. An odd last character is ignored.
  for (size_t i = 0; i + 1 < length; i += 2)
    if (HexDigit(text[i]) >= 0 && HexDigit(text[i + 1]) >= 0) ++pairs;
  Free();
  if (pairs > 0) m_data = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(pairs), true));
  m_capacity = pairs;
  // Free leaves the position alone, so it is reset here.
  m_position = 0;
  // Valid pairs are decoded in order; pairs holding other characters are skipped.
  int64_t out = 0;
  for (size_t i = 0; i + 1 < length && out < pairs; i += 2) {
    int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
    if (hi >= 0 && lo >= 0) m_data[out++] = static_cast<uint8_t>(hi << 4 | lo);
  }
}

int64_t CByteStream::CopyFrom(CByteStream* source, int64_t size, bool attach) {
  if (size == 0) {
    m_external = false;
    source->m_position = 0;
    int64_t written = Write(source->m_data, static_cast<int32_t>(source->m_capacity));
    source->m_position = source->m_capacity;
    return written;
  }
  int64_t available = source->BytesLeft();
  // Attaching 20 bytes from a source of 10 at position 4 borrows 6: size and position here become
  // 6 and the source moves to 10. A reader must first seek back to 0, and the source must keep its
  // block while it is borrowed.
  if (attach) {
    Free();
    size = std::min(size, available);
    m_external = true;
    m_data = size > 0 ? source->m_data + source->m_position : nullptr;
    m_capacity = m_position = std::max<int64_t>(size, 0);
    source->m_position += m_capacity;
    return m_capacity;
  }
  m_external = false;
  size = std::min(size, available);
  if (size <= 0) return 0;
  int64_t written = Write(source->m_data + source->m_position, static_cast<int32_t>(size));
  source->m_position += size;
  return written;
}

bool CByteStream::LoadFile(const char* name, int64_t skip) {
  Free();
  int32_t size = 0;
  uint8_t* file = LoadSave_ReadFromSaveArea(name, &size);
  if (!file) file = LoadSave_ReadFromBundle(name, &size);
  if (!file) return false;
  // A skip equal to the file's size is accepted and gives an empty stream.
  if (skip < 0 || skip > size) {
    MemoryManager::Free(file);
    return false;
  }
  int64_t length = size - skip;
  if (length > 0) {
    // The remainder gets its own block because m_data has to be the start of an allocation for
    // Free and MEM_REALLOC to work.
    m_data = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(length), true));
    std::memcpy(m_data, file + skip, static_cast<size_t>(length));
  }
  m_capacity = length;
  MemoryManager::Free(file);
  return true;
}

void CByteStream::Free() {
  // A borrowed block is just forgotten, as its lender frees it.
  if (!m_external) MemoryManager::Free(m_data);
  m_data = nullptr;
  m_capacity = 0;
  m_external = false;
}

void CByteStream::Delete(CByteStream* stream) {
  if (!stream) return;
  delete stream;  // the destructor frees the data
}

void CByteStream::BuildUnscrambleTable(uint32_t seed, uint8_t table[256]) {
  // The scrambler replaces byte b by perm[b]; unscrambling maps perm[b] back to b.
  uint8_t perm[256];
  for (int i = 0; i < 256; ++i) perm[i] = static_cast<uint8_t>(i);
  uint32_t state = seed;
  for (int i = 255; i > 0; --i) {
    // The state advances before its first use, and the lowest 8 bits, which repeat quickly in this
    // kind of generator, are dropped. Changing the constants, the shift or the loop's direction
    // gives another table, and data scrambled earlier could no longer be restored.
    state = state * 1664525u + 1013904223u;
    int j = static_cast<int>((state >> 8) % static_cast<uint32_t>(i + 1));
    std::swap(perm[i], perm[j]);
  }
  // This inverts the permutation: if perm[65] is 200, table[200] is 65.
  for (int i = 0; i < 256; ++i) table[perm[i]] = static_cast<uint8_t>(i);
}

void CByteStream::Unscramble(uint32_t seed, int64_t start, int64_t count) {
  uint8_t table[256];
  BuildUnscrambleTable(seed, table);
  // Start is raised to 0 before count is added, so start -5 with count 10 covers bytes 0 to 9.
  if (start < 0) start = 0;
  int64_t end = count <= 0 ? m_capacity : std::min(m_capacity, start + count);
  for (int64_t i = start; i < end; ++i) m_data[i] = table[m_data[i]];
}
