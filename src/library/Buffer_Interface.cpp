/*
 * Holds the bytes, position and wrap bookkeeping shared by the buffer classes, and the operations
 * that work on whole ranges. Typed reads and writes in the subclasses first align and wrap the
 * position here, and growing goes through Resize, which replaces the block. Resize also serves
 * copies from outside memory, from other buffers and from decoded text, which all meet in
 * Buffer_CopyInto. Encoding and digests work on a byte range and leave the position alone. Since
 * the block can be replaced, a data pointer taken before a resize must not be used after it.
 */
#include "library/Buffer_Interface.h"

#include <algorithm>
#include <cstring>

#include "core/Memory_Manager.h"
#include "core/text/Text_Base64.h"
#include "library/Buffer_Items.h"
#include "library/Digest_MD5.h"
#include "library/Digest_SHA1.h"

namespace {

// Positions are 32-bit; the block also holds the alignment slack.
constexpr int64_t kMaxBufferSize = INT32_MAX - kBufferMaxAlignment;

// Gives the smallest power of two that is not below the request, from 1 to 1024: 6 becomes 8, 0 or
// a negative number becomes 1, 5000 becomes 1024. AlignAddress and AlignPosition mask with
// alignment - 1, which works only for powers of two.
int32_t RoundAlignment(int32_t requested) {
  int32_t alignment = 1;
  while (alignment < requested && alignment < kBufferMaxAlignment) alignment <<= 1;
  return alignment;
}

// The upper cap keeps size + alignment within 32 bits when the block size is computed.
int32_t ClampSize(int32_t size) {
  if (size < 0) return 0;
  return static_cast<int32_t>(std::min<int64_t>(size, kMaxBufferSize));
}

// Skips at most alignment - 1 bytes, which the extra alignment bytes of the block cover. With
// alignment 8, an address ending in 0x05 moves on 3 bytes to 0x08.
uint8_t* AlignAddress(uint8_t* raw, int32_t alignment) {
  auto address = reinterpret_cast<uintptr_t>(raw);
  uintptr_t aligned = (address + uintptr_t(alignment) - 1) & ~(uintptr_t(alignment) - 1);
  return raw + (aligned - address);
}

// a mod b in 0..b-1 for b > 0.
int64_t Modulo(int64_t a, int64_t b) {
  // The remainder takes the sign of a, so -3 % 8 is -3 and needs the added b to become 5.
  int64_t r = a % b;
  return r < 0 ? r + b : r;
}

}  // namespace

IBuffer::IBuffer(int32_t size, int32_t kind, int32_t alignment)
    : m_Size(ClampSize(size)), m_Alignment(RoundAlignment(alignment)), m_Kind(kind) {
  m_BlockSize = m_Size + m_Alignment;
  // The raw address is kept beside the aligned one because only the raw one can be given back to
  // the memory manager.
  m_pRawBlock = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(m_BlockSize), true));
  m_pData = AlignAddress(m_pRawBlock, m_Alignment);
  m_OwnsMemory = true;
}

// Uses the address as given, without aligning it. A null address forces size 0, so the size checks
// elsewhere also keep the null pointer from being used.
IBuffer::IBuffer(uint8_t* data, int32_t size, int32_t kind, int32_t alignment, bool owns)
    : m_pRawBlock(data),
      m_BlockSize(ClampSize(size)),
      m_pData(data),
      m_Size(data ? ClampSize(size) : 0),
      m_Alignment(RoundAlignment(alignment)),
      m_Kind(kind),
      m_OwnsMemory(owns) {}

IBuffer::IBuffer() = default;

IBuffer::~IBuffer() {
  ScriptValue_Free(&m_Scratch);
  if (m_OwnsMemory && m_pRawBlock) MemoryManager::Free(m_pRawBlock);
}

// Rounds up in stream terms, then converts back. With alignment 8, size 12 and one completed wrap,
// m_WrapOffset is 4; position 1 is stream place 5, which rounds to 8 and gives position 4. The
// result can lie at or past the end, so callers wrap or check the bounds afterwards.
void IBuffer::AlignPosition() {
  int64_t mask = int64_t(m_Alignment) - 1;
  int64_t aligned = ((int64_t(m_Position) + m_WrapOffset + mask) & ~mask) - m_WrapOffset;
  m_Position = static_cast<int32_t>(std::min<int64_t>(aligned, INT32_MAX));
}

// Keeps only the remainder of the wrapped distance, which is all that AlignPosition needs. Size 12
// with alignment 8: reaching position 12 gives position 0 and adds 12 % 8 = 4 to the wrap offset.
void IBuffer::WrapPosition() {
  if (!IsWrap() || m_Size <= 0 || m_Position < m_Size) return;
  int64_t wraps = m_Position / m_Size;
  m_Position = static_cast<int32_t>(m_Position - wraps * m_Size);
  m_WrapOffset = static_cast<int32_t>(
      Modulo(m_WrapOffset + Modulo(wraps, m_Alignment) * (m_Size % m_Alignment), m_Alignment));
}

// Does not check the kind; callers do. Size 10 asked to hold 25 goes to 20, then 40. Starting from
// at least 1 lets an empty buffer double at all.
bool IBuffer::GrowToHold(int64_t needed) {
  if (needed <= m_Size) return true;
  if (needed > kMaxBufferSize) return false;
  int64_t size = std::max<int32_t>(m_Size, 1);
  while (size < needed) size *= 2;
  // The doubled size can pass the limit even when the needed size does not, so it is cut there and
  // still holds enough.
  Resize(static_cast<int32_t>(std::min(size, kMaxBufferSize)));
  return true;
}

// An absolute seek starts a new stream at the block's start, so it clears the wrap offset; a
// relative one has to carry it along.
int32_t IBuffer::Seek(int32_t base, int32_t offset) {
  const int32_t last = std::max(m_Size - 1, 0);
  switch (base) {
    case 0:
      m_Position = std::clamp(offset, 0, last);
      m_WrapOffset = 0;
      break;
    case 1: {
      // The sum is taken in 64 bits, so a large offset cannot overflow it.
      int64_t p = int64_t(m_Position) + offset;
      if (IsWrap() && m_Size > 0) {
        if (p < 0) {
          // Each step back over the start undoes one wrap of the stream offset.
          int64_t wraps = (-p + m_Size - 1) / m_Size;
          p += wraps * m_Size;
          // Adding this is the same as subtracting the size modulo the alignment. Size 12,
          // alignment 8, position 2, offset -5: p is -3, one wrap back gives 9, and a wrap offset
          // of 4 becomes (4 + 4) mod 8 = 0.
          int64_t back = m_Alignment - (m_Size % m_Alignment);
          m_WrapOffset = static_cast<int32_t>(
              Modulo(m_WrapOffset + Modulo(wraps, m_Alignment) * back, m_Alignment));
        }
        // After a step back over the start p is already inside the block, so this counts wraps
        // only for forward moves.
        int64_t wraps = p / m_Size;
        p -= wraps * m_Size;
        m_WrapOffset = static_cast<int32_t>(
            Modulo(m_WrapOffset + Modulo(wraps, m_Alignment) * (m_Size % m_Alignment), m_Alignment));
        m_Position = static_cast<int32_t>(p);
      } else {
        m_Position = static_cast<int32_t>(std::clamp<int64_t>(p, 0, last));
      }
      break;
    }
    case 2: {
      if (m_Size <= 0) {
        m_Position = 0;
      } else {
        // The offset counts backwards from the last byte, and negative ones count as 0: size 10
        // with offset 3 gives position 6.
        int64_t o = std::min<int64_t>(std::max(offset, 0), int64_t(m_Size) - 2);
        m_Position = static_cast<int32_t>(std::clamp<int64_t>(m_Size - 1 - o, 0, m_Size));
      }
      m_WrapOffset = 0;
      break;
    }
    default:
      break;
  }
  return m_Position;
}

void IBuffer::Resize(int32_t newSize) {
  if (newSize < 0) return;
  newSize = ClampSize(newSize);
  int32_t blockSize = newSize + m_Alignment;
  auto* raw = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(blockSize), true));
  uint8_t* data = AlignAddress(raw, m_Alignment);
  // The bytes must be copied before the old block is released on the next line.
  if (m_pData) std::memcpy(data, m_pData, static_cast<size_t>(std::min(m_Size, newSize)));
  if (m_OwnsMemory && m_pRawBlock) MemoryManager::Free(m_pRawBlock);
  m_pRawBlock = raw;
  m_BlockSize = blockSize;
  m_pData = data;
  m_Size = newSize;
  // A buffer that was laid over outside memory owns its new block from here on; the outside memory
  // is left to its owner.
  m_OwnsMemory = true;
  // GrowToHold asks for more bytes than the position, so a write that grows the buffer keeps its
  // place; a shrink below the position restarts at 0.
  if (m_Position >= newSize) {
    m_Position = 0;
    m_WrapOffset = 0;
  }
}

void IBuffer::WriteString(const char* text) {
  // Stored as the bytes 4 and 0, while the empty text is a lone 0, so the two stay distinct in the
  // stream.
  static char kNullMarker[2] = {4, 0};
  m_Scratch = ScriptValue_StringTake(text ? const_cast<char*>(text) : kNullMarker);
  Write(BUFFER_STRING, m_Scratch);
  // The scratch value only borrowed the text.
  m_Scratch = ScriptValue{};
}

// A read past the end leaves a real in the scratch value, which gives null here. Clearing the
// scratch afterwards hands the text to the caller; otherwise the next read or the destructor would
// free it too.
char* IBuffer::ReadString() {
  m_Scratch = ScriptValue{};
  Read(BUFFER_STRING, m_Scratch);
  char* text = m_Scratch.IsString() ? m_Scratch.text : nullptr;
  m_Scratch = ScriptValue{};
  if (text && text[0] == 4 && text[1] == 0) {
    MemoryManager::Free(text);
    return nullptr;
  }
  return text;
}

// Never runs around the end, even for a wrap buffer. Size 10, offset 7, count 5 gives 3 bytes. A
// count of 0 succeeds with length 0 and still returns a block, which the caller must free.
bool IBuffer::ExtractBytes(uint8_t** outData, int32_t* outLength, int32_t offset, int32_t count) {
  *outData = nullptr;
  *outLength = 0;
  if (m_Size <= 0 || m_pData == nullptr) return false;
  offset = std::clamp(offset, 0, m_Size - 1);
  int32_t available = m_Size - offset;
  if (count < 0 || count > available) count = available;
  auto* block = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(std::max(count, 1)), false));
  std::memcpy(block, m_pData + offset, static_cast<size_t>(count));
  *outData = block;
  *outLength = count;
  return true;
}

bool IBuffer::CopyFromMemory(const uint8_t* data, int32_t length, int32_t sourceOffset,
                             int32_t count, int32_t destOffset) {
  if (data == nullptr) return false;
  // An empty buffer is resized to fit whatever its kind, since it has no place to clamp or wrap
  // to.
  return Buffer_CopyInto(this, data, length, sourceOffset, count, destOffset,
                         IsGrow() || m_Size == 0, IsWrap(), false);
}

void IBuffer::Copy(int32_t sourceOffset, int32_t size, IBuffer* dest, int32_t destOffset) {
  if (dest == nullptr) return;
  const bool grow = dest->IsGrow() || dest->GetSize() == 0;
  if (dest != this) {
    Buffer_CopyInto(dest, m_pData, m_Size, sourceOffset, size, destOffset, grow, dest->IsWrap(),
                    IsWrap());
    return;
  }
  // Growing would move the very bytes being copied: copy from a snapshot.
  if (m_Size <= 0) return;
  // The snapshot mirrors the whole buffer, so the offsets stay the same. It also keeps a wrapping
  // copy, done in pieces, from reading bytes it has already overwritten.
  auto* snapshot = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(m_Size), false));
  std::memcpy(snapshot, m_pData, static_cast<size_t>(m_Size));
  Buffer_CopyInto(this, snapshot, m_Size, sourceOffset, size, destOffset, grow, IsWrap(), IsWrap());
  MemoryManager::Free(snapshot);
}

void IBuffer::Fill(int32_t offset, int32_t size, int32_t type, const ScriptValue& value,
                   int32_t /*stride*/, bool /*zeroPadding*/) {
  // Every caller fills with stride -1 and zero padding; that is the only walk there is.
  BufferItem item;
  if (m_Size <= 0 || !BufferItem_Encode(type, value, &item)) return;
  // Wrap buffers keep a range larger than the block and go round again, overwriting earlier laps;
  // other kinds cut it at the end.
  int64_t range = size < 0 ? m_Size : size;
  if (IsWrap()) {
    offset = static_cast<int32_t>(Modulo(offset, m_Size));
  } else {
    if (offset < 0 || offset >= m_Size) return;
    range = std::min<int64_t>(range, m_Size - offset);
  }
  int64_t position = offset;
  int64_t covered = 0;
  while (covered < range) {
    // Alignment counts from the start of the block here, not from the stream. Size 10, alignment
    // 4, the byte 7 from offset 0 gives 7 0 0 0 7 0 0 0 7 0.
    if (position % m_Alignment == 0) {
      // At an aligned place with room for less than one value, the fill ends.
      if (covered + item.width > range) break;
      for (int32_t k = 0; k < item.width; ++k) {
        m_pData[position] = item.bytes[k];
        if (++position == m_Size) position = 0;
      }
      covered += item.width;
    } else {
      int64_t gap = m_Alignment - position % m_Alignment;
      // The gap stops at the next aligned place, the end of the range or the end of the block,
      // whichever comes first.
      gap = std::min({gap, range - covered, int64_t(m_Size) - position});
      std::memset(m_pData + position, 0, static_cast<size_t>(gap));
      position += gap;
      if (position == m_Size) position = 0;
      covered += gap;
    }
  }
}

void IBuffer::Base64Encode(ScriptValue& out, int32_t offset, int32_t size) {
  // Set first, so that the early return leaves an empty string rather than the old value.
  BufferItem_SetText(out, MemoryManager_StrDup(""));
  uint8_t* bytes;
  int32_t length;
  if (!ExtractBytes(&bytes, &length, offset, size)) return;
  auto* text = static_cast<char*>(MEM_ALLOC(static_cast<size_t>(Base64_EncodedSize(length)), true));
  Base64_Encode(bytes, length, text);
  MemoryManager::Free(bytes);
  BufferItem_SetText(out, text);
}

bool IBuffer::Base64Decode(const char* text, int32_t destOffset, int32_t size) {
  if (text == nullptr) return false;
  // Eight characters hold 6 bytes and get a block of 8 * 3 / 4 + 4 = 10. The product is 64-bit, so
  // long texts reach the limit check intact.
  int64_t scratchSize = int64_t(std::strlen(text)) * 3 / 4 + 4;
  if (scratchSize > kMaxBufferSize) return false;
  auto* scratch = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(scratchSize), true));
  Base64_Decode(text, static_cast<int32_t>(scratchSize), scratch, false);
  // The whole scratch block is placed, its zeros after the decoded bytes too: games size and
  // walk decoded buffers by that length.
  bool copied = CopyFromMemory(scratch, static_cast<int32_t>(scratchSize), 0, size, destOffset);
  MemoryManager::Free(scratch);
  return copied;
}

namespace {

// Feeds [offset, offset + range) of the bytes to the digest, continuing at the start when the
// range runs past the end (only wrap buffers ask for that).
template <typename Context>
void FeedRange(Context& context, const uint8_t* data, int32_t size, int32_t offset, int64_t range) {
  int64_t position = offset;
  while (range > 0) {
    // Size 10, offset 7 and range 15 feed pieces of 3, 10 and 2 bytes.
    int64_t piece = std::min(range, int64_t(size) - position);
    context.Add(data + position, static_cast<uint32_t>(piece));
    range -= piece;
    position = 0;
  }
}

// The range of a digest: a wrap buffer runs around the end as often as the size asks.
void DigestRange(const IBuffer& buffer, int32_t* offset, int64_t* range, int32_t size) {
  // Needs a size above 0, for the modulo and the clamp alike; both digest methods return earlier
  // on an empty buffer.
  const int32_t bufferSize = buffer.GetSize();
  *range = size < 0 ? bufferSize : size;
  if (buffer.IsWrap()) {
    *offset = static_cast<int32_t>(Modulo(*offset, bufferSize));
  } else {
    *offset = std::clamp(*offset, 0, bufferSize - 1);
    *range = std::min<int64_t>(*range, bufferSize - *offset);
  }
}

}  // namespace

void IBuffer::MD5(ScriptValue& out, int32_t offset, int32_t size) {
  BufferItem_SetText(out, MemoryManager_StrDup(""));
  if (m_Size <= 0 || m_pData == nullptr) return;
  int64_t range;
  DigestRange(*this, &offset, &range, size);
  MD5Context context;
  context.Begin();
  FeedRange(context, m_pData, m_Size, offset, range);
  context.End();
  // 32 hexadecimal digits and the terminating zero.
  char text[33];
  context.ToText(text);
  BufferItem_SetText(out, MemoryManager_StrDup(text));
}

void IBuffer::SHA1(ScriptValue& out, int32_t offset, int32_t size) {
  BufferItem_SetText(out, MemoryManager_StrDup(""));
  if (m_Size <= 0 || m_pData == nullptr) return;
  int64_t range;
  DigestRange(*this, &offset, &range, size);
  SHA1Context context;
  context.Begin();
  FeedRange(context, m_pData, m_Size, offset, range);
  // When the digest cannot be finished, out keeps the empty string set above.
  if (!context.End()) return;
  char text[41];
  context.ToText(text);
  BufferItem_SetText(out, MemoryManager_StrDup(text));
}

bool Buffer_CopyInto(IBuffer* dest, const uint8_t* source, int32_t sourceLength,
                     int32_t sourceOffset, int32_t count, int32_t destOffset, bool grow,
                     bool destWraps, bool sourceWraps) {
  if (dest == nullptr || source == nullptr || sourceLength < 1) return false;
  // 64-bit, so that adding an offset to it below cannot overflow.
  int64_t n = count < 0 ? sourceLength : count;

  bool sourceSplits = false;
  if (sourceWraps) {
    sourceOffset = static_cast<int32_t>(Modulo(sourceOffset, sourceLength));
    // A count above the source length is allowed here and repeats the source.
    sourceSplits = sourceOffset + n > sourceLength;
  } else {
    sourceOffset = std::clamp(sourceOffset, 0, sourceLength - 1);
    n = std::min<int64_t>(n, sourceLength - sourceOffset);
  }

  bool destSplits = false;
  // Growing takes precedence over wrapping: with grow set, the destination offset is neither
  // clamped to the size nor wrapped.
  if (!grow) {
    const int32_t size = dest->GetSize();
    if (size < 1) return false;
    if (destWraps) {
      destOffset = static_cast<int32_t>(Modulo(destOffset, size));
      destSplits = destOffset + n > size;
    } else {
      destOffset = std::clamp(destOffset, 0, size - 1);
      n = std::min<int64_t>(n, size - destOffset);
    }
  } else {
    if (destOffset < 0) destOffset = 0;
    if (destOffset + n > dest->GetSize()) {
      if (destOffset + n > kMaxBufferSize) return false;
      // Resizes to the exact end, without doubling: offset 8 with 5 bytes makes size 13. Bytes
      // between the old end and the offset are zero.
      dest->Resize(static_cast<int32_t>(destOffset + n));
    }
  }

  // Fetched only now, because the resize above may have replaced the block.
  uint8_t* target = dest->GetData();
  const int64_t destSize = dest->GetSize();
  if (!sourceSplits && !destSplits) {
    if (n > 0) std::memmove(target + destOffset, source + sourceOffset, static_cast<size_t>(n));
    return true;
  }
  int64_t to = destOffset;
  int64_t from = sourceOffset;
  while (n > 0) {
    // Each piece ends where either side reaches its end. Six bytes from a wrapping 4-byte source
    // to offset 8 of a wrapping 10-byte destination go as 2, 2 and 2.
    int64_t piece = std::min({destSize - to, n, int64_t(sourceLength) - from});
    std::memmove(target + to, source + from, static_cast<size_t>(piece));
    to = (to + piece) % destSize;
    from = (from + piece) % sourceLength;
    n -= piece;
  }
  return true;
}

// An unknown kind number is stored as it is; IsGrow and IsWrap are both false for it, which makes
// it act as fixed.
IBuffer* Buffer_New(int32_t size, int32_t kind, int32_t alignment) {
  if (kind == BUFFER_FAST) return new Buffer_Fast(size, kind, alignment);
  return new Buffer_Standard(size, kind, alignment);
}
