// Building blocks of a chunk file in memory: records of bytes whose offset fields are filled in
// once the file is laid out, and the chunks that hold them.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace gamedata {

class Writer;

// A run of bytes placed somewhere in the file. Offset fields (string references, references to
// other records) are written as placeholders and filled in by the writer's layout.
class Record {
 public:
  Record& U8(uint8_t value);
  Record& U16(uint16_t value);
  Record& I16(int16_t value) { return U16(static_cast<uint16_t>(value)); }
  Record& U32(uint32_t value);
  Record& I32(int32_t value) { return U32(static_cast<uint32_t>(value)); }
  Record& F32(float value);
  Record& F64(double value);
  Record& Bytes(const void* data, size_t size);
  Record& Bytes(const std::vector<uint8_t>& data) { return Bytes(data.data(), data.size()); }
  Record& Zeros(size_t count);
  // The file offset of the text's first character in the string chunk (texts are stored once).
  Record& Str(std::string_view text);
  // An offset of 0 (a missing string or record).
  Record& Null() { return U32(0); }
  // The file offset of another record, plus `delta` bytes.
  Record& Ref(const Record& target, uint32_t delta = 0);
  // An offset list: the count, then each item's offset (a null item gives 0).
  Record& List(const std::vector<const Record*>& items);

  // Overwrites a 32-bit word already written at byte `at` of this record.
  void SetU32(uint32_t at, uint32_t value);
  uint32_t Size() const { return static_cast<uint32_t>(m_bytes.size()); }
  // Where the record begins in the file; known after the writer has built it.
  uint32_t FileOffset() const { return m_fileOffset; }
  const std::vector<uint8_t>& Data() const { return m_bytes; }

 private:
  friend class Writer;
  struct Fixup {
    uint32_t at;
    const Record* target;  // null for a string reference
    uint32_t delta;
    std::string text;
  };
  std::vector<uint8_t> m_bytes;
  std::vector<Fixup> m_fixups;
  uint32_t m_fileOffset = 0;
};

// One chunk: an optional top offset list, then its records in the order they were added.
class Chunk {
 public:
  explicit Chunk(std::string id) : m_id(std::move(id)) {}
  Chunk(const Chunk&) = delete;
  Chunk& operator=(const Chunk&) = delete;

  const std::string& Id() const { return m_id; }
  // A record of the payload, placed after those added before.
  Record& Add();
  // A record that is also the next entry of the chunk's top offset list.
  Record& AddListed();
  // A null entry in the top list.
  void ListNull();
  // Marks the payload as beginning with an offset list even while it is empty.
  void MakeList() { m_hasList = true; }
  bool HasList() const { return m_hasList; }
  size_t ListCount() const { return m_list.size(); }
  // Removes every record and the list.
  void Clear();

  // Payload offset and length in the file; known after the writer has built it.
  uint32_t FileOffset() const { return m_fileOffset; }
  uint32_t Length() const { return m_length; }

 private:
  friend class Writer;
  std::string m_id;
  std::deque<Record> m_records;  // a deque keeps references to records stable
  std::vector<const Record*> m_list;
  bool m_hasList = false;
  uint32_t m_fileOffset = 0;
  uint32_t m_length = 0;
};

}  // namespace gamedata
