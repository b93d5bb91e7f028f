// Typed writes and reads of the saved-game pieces. Reads fail, and stay failed, once the buffer
// runs out, so a cut-short or damaged save is refused instead of read past its end.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

#include "core/Memory_Manager.h"
#include "core/values/Number_Convert.h"
#include "core/variables/Variable_List_Buffer.h"
#include "library/Buffer_Interface.h"

class SaveWriter {
 public:
  explicit SaveWriter(IBuffer* buffer) : m_buffer(buffer) {}
  void S32(int32_t value) { m_buffer->Write(BUFFER_S32, ScriptValue_Real(value)); }
  void U32(uint32_t value) { m_buffer->Write(BUFFER_U32, ScriptValue_Real(value)); }
  void F32(float value) { m_buffer->Write(BUFFER_F32, ScriptValue_Real(value)); }
  void F64(double value) { m_buffer->Write(BUFFER_F64, ScriptValue_Real(value)); }
  void Text(const char* text) { m_buffer->WriteString(text); }

 private:
  IBuffer* m_buffer;
};

class SaveReader {
 public:
  explicit SaveReader(IBuffer* buffer) : m_buffer(buffer) {}
  int32_t S32() { return Convert::TruncToInt32(Read(BUFFER_S32, 4)); }
  uint32_t U32() { return Convert::TruncToUInt32Low(Read(BUFFER_U32, 4)); }
  float F32() { return static_cast<float>(Read(BUFFER_F32, 4)); }
  double F64() { return Read(BUFFER_F64, 8); }
  uint8_t Flag() { return S32() != 0; }
  // A new memory-manager text, or null.
  char* Text() {
    if (!m_ok || m_buffer->GetPosition() >= m_buffer->GetSize()) {
      m_ok = false;
      return nullptr;
    }
    return m_buffer->ReadString();
  }
  // A text that must end inside the buffer ("" for the null marker).
  std::string Caption() {
    int64_t left = VariableBuffer_BytesLeft(m_buffer);
    if (!m_ok || left < 1) return Fail();
    const uint8_t* start = m_buffer->GetData() + (m_buffer->GetSize() - left);
    if (!std::memchr(start, 0, static_cast<size_t>(left))) return Fail();
    char* text = m_buffer->ReadString();
    std::string out = text ? text : "";
    MemoryManager::Free(text);
    return out;
  }
  // A count of records that each take at least `minimum` bytes; 0 (and failed) when they
  // cannot fit in what is left.
  int32_t Count(int32_t minimum) {
    int32_t n = S32();
    if (m_ok && (n < 0 || n > VariableBuffer_BytesLeft(m_buffer) / minimum)) m_ok = false;
    return m_ok ? n : 0;
  }
  bool Ok() const { return m_ok; }

 private:
  std::string Fail() {
    m_ok = false;
    return {};
  }
  double Read(int32_t type, int64_t size) {
    if (!m_ok || VariableBuffer_BytesLeft(m_buffer) < size) {
      m_ok = false;
      return 0;
    }
    ScriptValue value{};
    m_buffer->Read(type, value);
    double real = value.real;
    ScriptValue_Free(&value);
    return real;
  }
  IBuffer* m_buffer;
  bool m_ok = true;
};
