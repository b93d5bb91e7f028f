#include "library/DS_TextForm.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/Console_Log.h"
#include "core/Memory_Manager.h"
#include "core/values/Value_Stored.h"
#include "library/DS_Grid.h"
#include "library/DS_List.h"
#include "library/DS_Map.h"
#include "library/DS_PriorityQueue.h"
#include "library/DS_Queue.h"
#include "library/DS_Stack.h"
#include "library/DS_Values.h"

namespace {

constexpr int64_t kMinRecordBytes = 4;  // a record is at least its kind word
constexpr int32_t kMaxEmptyGridSide = 65536;

// A value record's own part; true for an array, whose rows follow.
bool WriteHead(CByteStream* stream, const ScriptValue* value) {
  stream->WriteInt(static_cast<int32_t>(value->kind));
  switch (value->kind) {
    case VALUE_REAL: stream->WriteDouble(value->real); return false;
    case VALUE_STRING: stream->WriteString(value->text); return false;
    case VALUE_ARRAY: stream->WriteInt(value->array ? value->array->rowCount : 0); return true;
    default: return false;
  }
}

// Reads a value record's own part into the empty *out: the row count of an array, -1 for another
// value, -2 when a count cannot fit the bytes left.
int32_t ReadHead(CByteStream* stream, ScriptValue* out) {
  *out = ScriptValue{};
  uint32_t kind = static_cast<uint32_t>(stream->ReadInt());
  int32_t count = -1;
  if (kind == VALUE_REAL) {
    out->real = stream->ReadDouble();
  } else if (kind == VALUE_STRING) {
    if (!DS_ReadCount(stream, &count, 1)) return -2;
    out->kind = VALUE_STRING;
    if (count > 0) {
      out->text = static_cast<char*>(MEM_ALLOC(static_cast<size_t>(count) + 1, true));
      stream->Read(out->text, count);
    }
    count = -1;
  } else if (kind == VALUE_ARRAY) {
    if (!DS_ReadCount(stream, &count, kMinRecordBytes)) return -2;
    out->kind = VALUE_ARRAY;
    out->array = ValueArray_Create();
  }
  // A marked value was written as its kind word alone: the id is not in the text, and a mark
  // made from text could release a structure it never owned. It reads back as the real 0.
  return count;
}

// Reads n records into a fresh slot array (null for none); false, holding nothing, on failure.
bool ReadRecords(CByteStream* stream, int32_t n, ScriptValue** out) {
  *out = nullptr;
  if (n == 0) return true;
  ScriptValue* slots = DS_GrowSlots(nullptr, n);
  for (int32_t i = 0; i < n; ++i) {
    if (!DS_ReadValue(stream, &slots[i])) {
      for (int32_t j = 0; j < i; ++j) DS_ReleaseValue(&slots[j]);
      MemoryManager::Free(slots);
      return false;
    }
  }
  *out = slots;
  return true;
}

bool OpenText(CByteStream* stream, const char* text, int32_t id) {
  stream->FromHex(text);
  return stream->ReadInt() == id;
}

void FreeSlots(ScriptValue* slots, int32_t n) {
  for (int32_t i = 0; i < n; ++i) DS_ReleaseValue(&slots[i]);
  MemoryManager::Free(slots);
}

}  // namespace

bool DS_WriteValue(CByteStream* stream, const ScriptValue* value) {
  return ScriptValue_WriteStored(
      value, [stream](const ScriptValue* v) { return WriteHead(stream, v); },
      [stream](int32_t length) { stream->WriteInt(length); });
}

bool DS_WriteValues(CByteStream* stream, const ScriptValue* values, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    if (!DS_WriteValue(stream, &values[i])) return false;
  return true;
}

bool DS_ReadValue(CByteStream* stream, ScriptValue* out) {
  if (ScriptValue_ReadStored(
          out, [stream](ScriptValue* v) { return ReadHead(stream, v); },
          [stream](int32_t* length) { return DS_ReadCount(stream, length, kMinRecordBytes); }))
    return true;
  DS_ReleaseValue(out);
  return false;
}

bool DS_ReadCount(CByteStream* stream, int32_t* count, int64_t minRecordBytes) {
  *count = stream->ReadInt();
  return *count >= 0 && *count <= stream->BytesLeft() / minRecordBytes;
}

char* DS_StreamToText(const CByteStream& stream) {
  char* text = nullptr;
  stream.ToHex(&text);
  return text ? text : MemoryManager_StrDup("");
}

namespace {

// The text of a structure whose values were written whole; else the empty text, which reads back
// as no structure, and a console line: a text that read back as less than was written would lose
// the game's data without a word.
char* TextOf(const CByteStream& stream, bool written, const char* kind) {
  if (written) return DS_StreamToText(stream);
  g_pConsoleOutput->Log("ds_%s_write: a value whose arrays nest more than %d levels deep cannot be written\n", kind,
                        kMaxStoredArrayNesting);
  return MemoryManager_StrDup("");
}

}  // namespace

// ---- stack, queue, list, priority queue, grid ----

char* CDS_Stack::WriteToString() const {
  CByteStream s;
  s.WriteInt(DS_TYPE_STACK);
  s.WriteInt(m_count);
  return TextOf(s, DS_WriteValues(&s, m_values, m_count), "stack");
}

bool CDS_Stack::ReadFromString(const char* text) {
  CByteStream s;
  int32_t n;
  if (!OpenText(&s, text, DS_TYPE_STACK) || !DS_ReadCount(&s, &n, kMinRecordBytes)) return false;
  ScriptValue* slots;
  if (!ReadRecords(&s, n, &slots)) return false;
  Clear();
  m_values = slots;
  m_count = m_capacity = n;
  return true;
}

char* CDS_Queue::WriteToString() const {
  CByteStream s;
  s.WriteInt(DS_TYPE_QUEUE);
  s.WriteInt(m_end);
  s.WriteInt(m_head);
  s.WriteInt(m_capacity);
  return TextOf(s, DS_WriteValues(&s, m_slots, m_capacity), "queue");
}

bool CDS_Queue::ReadFromString(const char* text) {
  CByteStream s;
  if (!OpenText(&s, text, DS_TYPE_QUEUE)) return false;
  int32_t end = s.ReadInt();
  int32_t head = s.ReadInt();
  int32_t n;
  if (!DS_ReadCount(&s, &n, kMinRecordBytes)) return false;
  if (head < 0 || head > end || end > n) return false;  // content must lie inside the slots
  ScriptValue* slots;
  if (!ReadRecords(&s, n, &slots)) return false;
  // Slots outside the content are dead: they hold the real 0 here as they do after a dequeue,
  // so a later compaction never overwrites a value that is still held.
  for (int32_t i = 0; i < n; ++i)
    if (i < head || i >= end) DS_ReleaseValue(&slots[i]);
  Clear();
  m_slots = slots;
  m_end = end;
  m_head = head;
  m_capacity = n;
  return true;
}

char* CDS_List::WriteToString() const {
  CByteStream s;
  s.WriteInt(DS_TYPE_LIST);
  s.WriteInt(m_count);
  return TextOf(s, DS_WriteValues(&s, m_values, m_count), "list");
}

bool CDS_List::ReadFromString(const char* text) {
  CByteStream s;
  int32_t n;
  if (!OpenText(&s, text, DS_TYPE_LIST) || !DS_ReadCount(&s, &n, kMinRecordBytes)) return false;
  ScriptValue* slots;
  if (!ReadRecords(&s, n, &slots)) return false;
  Clear();
  MemoryManager::Free(m_values);
  m_values = slots;
  m_count = m_capacity = n;
  return true;
}

char* CDS_Priority::WriteToString() const {
  CByteStream s;
  s.WriteInt(DS_TYPE_PRIORITY);
  s.WriteInt(m_count);
  bool written = DS_WriteValues(&s, m_priorities, m_count) && DS_WriteValues(&s, m_values, m_count);
  return TextOf(s, written, "priority");
}

bool CDS_Priority::ReadFromString(const char* text) {
  CByteStream s;
  int32_t n;
  if (!OpenText(&s, text, DS_TYPE_PRIORITY) || !DS_ReadCount(&s, &n, 2 * kMinRecordBytes)) return false;
  ScriptValue *priorities, *values;
  if (!ReadRecords(&s, n, &priorities)) return false;
  if (!ReadRecords(&s, n, &values)) {
    FreeSlots(priorities, n);
    return false;
  }
  Clear();
  m_priorities = priorities;
  m_values = values;
  m_count = m_capacity = n;
  return true;
}

char* CDS_Grid::WriteToString() const {
  CByteStream s;
  s.WriteInt(DS_TYPE_GRID);
  s.WriteInt(m_width);
  s.WriteInt(m_height);
  bool written = true;
  for (int32_t x = 0; x < m_width && written; ++x) written = DS_WriteValues(&s, m_columns[x].cells, m_height);
  return TextOf(s, written, "grid");
}

bool CDS_Grid::ReadFromString(const char* text) {
  CByteStream s;
  if (!OpenText(&s, text, DS_TYPE_GRID)) return false;
  int32_t width = s.ReadInt();
  int32_t height = s.ReadInt();
  if (width < 0 || height < 0) return false;
  int64_t cells = static_cast<int64_t>(width) * height;
  if (cells > s.BytesLeft() / kMinRecordBytes) return false;
  // A grid without cells needs no bytes at all, so its shape is bounded on its own.
  if (cells == 0 && (width > kMaxEmptyGridSide || height > kMaxEmptyGridSide)) return false;
  // A grid without cells still keeps its shape (a width of columns without rows).
  std::vector<ScriptValue*> columns(static_cast<size_t>(width));
  for (int32_t x = 0; x < width; ++x) {
    if (!ReadRecords(&s, height, &columns[static_cast<size_t>(x)])) {
      for (int32_t k = 0; k < x; ++k) FreeSlots(columns[static_cast<size_t>(k)], height);
      return false;
    }
  }
  Resize(0, 0);
  Resize(width, 0);
  for (int32_t x = 0; x < width; ++x) {
    m_columns[x].cells = columns[static_cast<size_t>(x)];
    m_columns[x].count = height;
  }
  m_height = height;
  return true;
}

// ---- map ----

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

void AppendHexBytes(std::string& out, const uint8_t* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    out += kHexDigits[bytes[i] >> 4];
    out += kHexDigits[bytes[i] & 15];
  }
}

// A real: its 8 bytes from the most significant down, stopping when the rest are zero.
void AppendMapReal(std::string& out, double real) {
  uint64_t bits;
  std::memcpy(&bits, &real, 8);
  for (int shift = 56; shift >= 0 && bits != 0; shift -= 8) {
    uint8_t b = static_cast<uint8_t>(bits >> shift);
    AppendHexBytes(out, &b, 1);
    bits &= (shift > 0) ? ((uint64_t{1} << shift) - 1) : 0;
  }
}

void AppendMapValue(std::string& out, const ScriptValue* v) {
  if (v->kind == VALUE_STRING) {
    if (v->text) AppendHexBytes(out, reinterpret_cast<const uint8_t*>(v->text), std::strlen(v->text));
  } else {
    AppendMapReal(out, v->real);
  }
}

int Nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

// Reads the hex digits up to the next ':' or ',' or the end, as a string or a real.
ScriptValue ReadMapToken(const char* text, size_t n, size_t* pos, bool isString) {
  size_t start = *pos;
  while (*pos < n && text[*pos] != ':' && text[*pos] != ',') ++*pos;
  size_t pairs = (*pos - start) / 2;
  auto byteAt = [&](size_t i) {
    return static_cast<uint8_t>(Nibble(text[start + 2 * i]) << 4 | Nibble(text[start + 2 * i + 1]));
  };
  ScriptValue v{};
  if (isString) {
    v.kind = VALUE_STRING;
    if (pairs > 0) {
      v.text = static_cast<char*>(MEM_ALLOC(pairs + 1, true));
      for (size_t i = 0; i < pairs; ++i) v.text[i] = static_cast<char>(byteAt(i));
    }
    return v;
  }
  uint64_t bits = 0;
  for (size_t i = 0; i < pairs && i < 8; ++i) bits |= static_cast<uint64_t>(byteAt(i)) << (56 - 8 * i);
  std::memcpy(&v.real, &bits, 8);
  return v;
}

}  // namespace

char* CDS_HashMap::WriteToString() const {
  std::string out;
  bool arrays = false;
  ForEach([&](const DSMapEntry& e) {
    arrays = arrays || e.key.kind == VALUE_ARRAY || e.value.kind == VALUE_ARRAY;
    if (!out.empty()) out += ',';
    int k = (e.value.kind == VALUE_STRING ? 2 : 0) + (e.key.kind == VALUE_STRING ? 1 : 0);
    out += kHexDigits[k];
    out += ':';
    AppendMapValue(out, &e.key);
    out += ':';
    AppendMapValue(out, &e.value);
  });
  // The map's text has no form for arrays: each goes as the number its value holds.
  // Said once in a run: a game that writes such a map every step hears it once.
  static bool s_saidArrays = false;
  if (arrays && !s_saidArrays) {
    s_saidArrays = true;
    g_pConsoleOutput->Log("ds_map_write: the map holds arrays, which its text keeps as numbers only\n");
  }
  return MemoryManager_StrDup(out.c_str());
}

bool CDS_HashMap::ReadFromString(const char* text) {
  RemoveAll();
  if (!text) return true;
  size_t n = std::strlen(text);
  size_t pos = 0;
  while (pos < n) {
    unsigned char k = static_cast<unsigned char>(text[pos++]);
    if (pos < n) ++pos;
    DSMapEntry entry{};
    entry.key = ReadMapToken(text, n, &pos, (k & 1) != 0);
    if (pos < n) ++pos;
    entry.value = ReadMapToken(text, n, &pos, (k & 2) != 0);
    if (pos < n) ++pos;
    Link(DS_MapKeyHash(&entry.key), entry);
  }
  return true;
}
