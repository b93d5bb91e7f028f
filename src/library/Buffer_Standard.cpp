/*
 * Typed access for the fixed, grow and wrap kinds. Write and Read align the position, bring it
 * back inside a wrap buffer and then move it past the item; Peek and Poke use an absolute offset
 * and leave the position alone. At the end of the block a grow buffer enlarges on writing, a wrap
 * buffer continues at its start, and other kinds refuse the whole item.
 */
#include <cstring>

#include "core/Memory_Manager.h"
#include "library/Buffer_Interface.h"
#include "library/Buffer_Items.h"

int Buffer_Standard::Write(int32_t type, const ScriptValue& value) {
  AlignPosition();
  WrapPosition();
  // After WrapPosition a wrap buffer gets here only when it is empty.
  if (m_Position >= m_Size && !IsGrow()) return kBufferNoRoom;

  BufferItem item;
  // The position has already been aligned, and stays so when the type is refused.
  if (!BufferItem_Encode(type, value, &item)) return kBufferUnsupportedType;

  if (type == BUFFER_U8 || type == BUFFER_S8) {
    if (IsGrow() && !GrowToHold(int64_t(m_Position) + 1)) return kBufferNoRoom;
    m_pData[m_Position++] = item.bytes[0];
    if (m_Position >= m_Size) {
      // Bytes keep room ahead of them: a grow buffer doubles as soon as it is full.
      if (IsWrap()) WrapPosition();
      else if (IsGrow()) GrowToHold(int64_t(m_Size) + 1);
    }
    return kBufferOk;
  }

  // The check covers the whole item before a byte is stored, so a refused write leaves no partial
  // item.
  const int64_t end = int64_t(m_Position) + item.width;
  if (end > m_Size) {
    if (IsGrow()) {
      if (!GrowToHold(end)) return kBufferNoRoom;
    } else if (!IsWrap()) {
      return kBufferNoRoom;
    }
  }
  if (IsWrap()) {
    for (int32_t k = 0; k < item.width; ++k) {
      m_pData[m_Position++] = item.bytes[k];
      // Wrapping after each byte lets an item straddle the end and keeps the wrap offset right for
      // the next alignment.
      WrapPosition();
    }
  } else {
    std::memcpy(m_pData + m_Position, item.bytes, static_cast<size_t>(item.width));
    m_Position += item.width;
  }
  return kBufferOk;
}

int Buffer_Standard::Read(int32_t type, ScriptValue& out) {
  // Frees the old content and makes out a real, so that the paths below need only set out.real.
  BufferItem_SetReal(out, 0.0);
  AlignPosition();
  WrapPosition();
  if (m_Position >= m_Size) {
    out.real = kBufferReadPastEnd;
    return kBufferOk;
  }

  if (type == BUFFER_STRING) {
    // A string does not wrap; without a zero byte it ends at the buffer's end.
    const uint8_t* start = m_pData + m_Position;
    const size_t available = static_cast<size_t>(m_Size - m_Position);
    const void* zero = std::memchr(start, 0, available);
    size_t length = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - start) : available;
    auto* text = static_cast<char*>(MEM_ALLOC(length + 1, false));
    std::memcpy(text, start, length);
    text[length] = 0;
    // The terminating zero is skipped too: "ab" and its zero move the position by 3.
    m_Position += static_cast<int32_t>(zero ? length + 1 : length);
    BufferItem_SetText(out, text);
    return kBufferOk;
  }

  const int32_t width = Buffer_TypeSize(type);
  if (int64_t(m_Position) + width > m_Size && !IsWrap()) {
    out.real = kBufferReadPastEnd;
    return kBufferOk;
  }
  // Large enough for the widest numeric type; strings have already returned.
  uint8_t bytes[8];
  if (IsWrap()) {
    for (int32_t k = 0; k < width; ++k) {
      bytes[k] = m_pData[m_Position++];
      WrapPosition();
    }
  } else {
    std::memcpy(bytes, m_pData + m_Position, static_cast<size_t>(width));
    m_Position += width;
  }
  // Tested after the move, so an unsupported half float still advances two bytes, while an unknown
  // type has width 0 and advances none.
  if (type == BUFFER_F16 || width == 0) return kBufferUnsupportedType;
  out.real = BufferItem_Decode(type, bytes);
  return kBufferOk;
}

void Buffer_Standard::Peek(int32_t offset, int32_t type, ScriptValue& out) {
  BufferItem_SetReal(out, 0.0);
  if (offset < 0 || m_Size <= 0 || type == BUFFER_F16 || type == BUFFER_STRING) return;
  const int32_t width = Buffer_TypeSize(type);
  if (width == 0) return;
  uint8_t bytes[8];
  if (IsWrap()) {
    // Wraps by the block alone: offset 13 in a size of 10 starts at 3.
    int32_t at = offset % m_Size;
    for (int32_t k = 0; k < width; ++k) {
      bytes[k] = m_pData[at];
      if (++at == m_Size) at = 0;
    }
  } else {
    // An item that does not fit entirely leaves out at the real 0 set above.
    if (int64_t(offset) + width > m_Size) return;
    std::memcpy(bytes, m_pData + offset, static_cast<size_t>(width));
  }
  out.real = BufferItem_Decode(type, bytes);
}

void Buffer_Standard::Poke(int32_t offset, int32_t type, const ScriptValue& value) {
  BufferItem item;
  // Strings are accepted here, with their terminating zero, although Peek does not read them back.
  if (offset < 0 || m_Size <= 0 || !BufferItem_Encode(type, value, &item)) return;
  if (IsWrap()) {
    int32_t at = offset % m_Size;
    for (int32_t k = 0; k < item.width; ++k) {
      m_pData[at] = item.bytes[k];
      if (++at == m_Size) at = 0;
    }
  } else {
    // Never grows the buffer: an item reaching past the end is dropped whole, for grow buffers
    // too.
    if (int64_t(offset) + item.width > m_Size) return;
    std::memcpy(m_pData + offset, item.bytes, static_cast<size_t>(item.width));
  }
}
