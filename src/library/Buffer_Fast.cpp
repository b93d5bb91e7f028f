/*
 * Reads and writes single unsigned bytes, either at the moving position or at a given offset, and
 * rejects other item types. The buffer does not grow: access beyond m_Size fails.
 */
#include "core/values/Number_Convert.h"
#include "library/Buffer_Interface.h"
#include "library/Buffer_Items.h"

int Buffer_Fast::Write(int32_t type, const ScriptValue& value) {
  if (type != BUFFER_U8) return kBufferFastWrongType;
  if (m_Position >= m_Size) return kBufferNoRoom;
  // Only the low byte is kept: 300 is stored as 44.
  m_pData[m_Position++] = static_cast<uint8_t>(Convert::TruncToInt32(value.real));
  return kBufferOk;
}

int Buffer_Fast::Read(int32_t type, ScriptValue& out) {
  // Set before the checks, so a failed read yields 0.
  BufferItem_SetReal(out, 0.0);
  if (type != BUFFER_U8) return kBufferFastWrongType;
  if (m_Position >= m_Size) return kBufferNoRoom;
  out.real = m_pData[m_Position++];
  return kBufferOk;
}

void Buffer_Fast::Peek(int32_t offset, int32_t type, ScriptValue& out) {
  BufferItem_SetReal(out, 0.0);
  if (type != BUFFER_U8 || offset < 0 || offset >= m_Size) return;
  out.real = m_pData[offset];
}

void Buffer_Fast::Poke(int32_t offset, int32_t type, const ScriptValue& value) {
  if (type != BUFFER_U8 || offset < 0 || offset >= m_Size) return;
  m_pData[offset] = static_cast<uint8_t>(Convert::TruncToInt32(value.real));
}
