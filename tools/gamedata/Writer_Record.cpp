/*
 * Appends values to growing byte buffers and notes where offsets must go later. Str and Ref write
 * a zero word and remember its position with a text or a target; Writer fills these words in once
 * the layout is fixed. Chunk owns the records and keeps the addresses of the listed ones in list
 * order.
 */
#include "gamedata/Writer_Record.h"

#include <cstring>

namespace gamedata {

namespace {

template <typename T>
void Append(std::vector<uint8_t>& bytes, T value) {
  uint8_t raw[sizeof(T)];
  std::memcpy(raw, &value, sizeof(T));
  bytes.insert(bytes.end(), raw, raw + sizeof(T));
}

}  // namespace

Record& Record::U8(uint8_t value) {
  m_bytes.push_back(value);
  return *this;
}

Record& Record::U16(uint16_t value) {
  Append(m_bytes, value);
  return *this;
}

Record& Record::U32(uint32_t value) {
  Append(m_bytes, value);
  return *this;
}

Record& Record::F32(float value) {
  Append(m_bytes, value);
  return *this;
}

Record& Record::F64(double value) {
  Append(m_bytes, value);
  return *this;
}

Record& Record::Bytes(const void* data, size_t size) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  m_bytes.insert(m_bytes.end(), bytes, bytes + size);
  return *this;
}

Record& Record::Zeros(size_t count) {
  m_bytes.insert(m_bytes.end(), count, 0);
  return *this;
}

Record& Record::Str(std::string_view text) {
  m_fixups.push_back(Fixup{Size(), nullptr, 0, std::string(text)});
  return U32(0);
}

Record& Record::Ref(const Record& target, uint32_t delta) {
  // Size() is read before the placeholder is appended, so it is the placeholder's own position.
  // Only the target's address is kept, so the target must stay alive and in place until the file
  // is built.
  m_fixups.push_back(Fixup{Size(), &target, delta, std::string()});
  return U32(0);
}

Record& Record::List(const std::vector<const Record*>& items) {
  U32(static_cast<uint32_t>(items.size()));
  for (const Record* item : items) {
    if (item) Ref(*item);
    else Null();
  }
  return *this;
}

void Record::SetU32(uint32_t at, uint32_t value) {
  // A position without four whole bytes left is ignored: in a 10-byte record, 6 is the last one
  // that works.
  if (at + 4 <= m_bytes.size()) std::memcpy(m_bytes.data() + at, &value, 4);
}

Record& Chunk::Add() { return m_records.emplace_back(); }

Record& Chunk::AddListed() {
  Record& record = Add();
  m_hasList = true;
  m_list.push_back(&record);
  return record;
}

void Chunk::ListNull() {
  m_hasList = true;
  m_list.push_back(nullptr);
}

void Chunk::Clear() {
  // References to this chunk's records, and fixups that target them, are no longer valid after
  // this.
  m_records.clear();
  m_list.clear();
  m_hasList = false;
}

}  // namespace gamedata
