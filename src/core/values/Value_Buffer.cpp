// The buffer form of a script value, used by saved games and the serialised variable lists:
// the kind word, then a real and a text, or an array's rows and items.
#include <cstring>

#include "core/Console_Log.h"
#include "core/Memory_Manager.h"
#include "core/values/Number_Convert.h"
#include "core/values/Value_Script.h"
#include "core/values/Value_Stored.h"
#include "library/Buffer_Interface.h"

namespace {

// The smallest buffer form of one item: its kind word.
constexpr int64_t kMinItemBytes = 4;

void WriteInt(IBuffer* buffer, int32_t value) { buffer->Write(BUFFER_S32, ScriptValue_Real(value)); }

// A value's own part: its kind word, then a real and a text, or an array's row count.
bool SaveHead(const ScriptValue* value, IBuffer* buffer) {
  // The whole word as its signed reading, so that flag bits in the top byte survive.
  WriteInt(buffer, static_cast<int32_t>(value->kind));
  switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_STRING:
      buffer->Write(BUFFER_F64, ScriptValue_Real(value->real));
      buffer->WriteString(value->IsString() ? value->text : nullptr);
      return false;
    case VALUE_ARRAY:
      WriteInt(buffer, value->array ? value->array->rowCount : 0);
      return true;
    default:
      return false;
  }
}

// Bytes from the place the next typed read starts (after alignment) to the end.
int64_t BytesLeft(const IBuffer* buffer) {
  const int64_t mask = buffer->GetAlignment() - 1;
  const int64_t wrap = buffer->GetWrapOffset();
  int64_t position = ((buffer->GetPosition() + wrap + mask) & ~mask) - wrap;
  if (buffer->IsWrap() && buffer->GetSize() > 0) position %= buffer->GetSize();
  return buffer->GetSize() - position;
}

bool ReadNumber(IBuffer* buffer, int32_t type, double* out) {
  if (BytesLeft(buffer) < Buffer_TypeSize(type)) return false;
  ScriptValue value{};
  buffer->Read(type, value);
  *out = value.real;
  return true;
}

bool ReadInt(IBuffer* buffer, int32_t* out) {
  double real;
  if (!ReadNumber(buffer, BUFFER_S32, &real)) return false;
  *out = Convert::TruncToInt32(real);
  return true;
}

// A count of items that each take at least minBytes must fit in what is left.
bool ReadCount(IBuffer* buffer, int64_t minBytes, int32_t* count) {
  if (!ReadInt(buffer, count)) return false;
  return *count >= 0 && *count * minBytes <= BytesLeft(buffer);
}

bool ReadText(IBuffer* buffer, char** text) {
  // The text must end with its zero byte inside the buffer, else the buffer was cut short.
  int64_t left = BytesLeft(buffer);
  if (left < 1) return false;
  const uint8_t* start = buffer->GetData() + (buffer->GetSize() - left);
  if (std::memchr(start, 0, static_cast<size_t>(left)) == nullptr) return false;
  *text = buffer->ReadString();
  return true;
}

// Reads a value's own part into the empty *value: the row count of an array, -1 for another
// value, -2 when the buffer ends early or holds a count that does not fit the bytes left.
int32_t LoadHead(ScriptValue* value, IBuffer* buffer) {
  *value = ScriptValue{};
  int32_t kindWord;
  if (!ReadInt(buffer, &kindWord)) return -2;
  value->kind = static_cast<uint32_t>(kindWord);
  switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_STRING: {
      char* text = nullptr;
      if (!ReadNumber(buffer, BUFFER_F64, &value->real) || !ReadText(buffer, &text)) return -2;
      if (value->IsString()) {
        value->text = text;
      } else {
        MemoryManager::Free(text);  // a real has no text
      }
      return -1;
    }
    case VALUE_ARRAY: {
      value->array = ValueArray_Create();
      int32_t rowCount;
      return ReadCount(buffer, kMinItemBytes, &rowCount) ? rowCount : -2;
    }
    default:
      return -1;
  }
}

}  // namespace

bool ScriptValue_SaveToBuffer(const ScriptValue* value, IBuffer* buffer) {
  if (value == nullptr || buffer == nullptr) return true;
  if (ScriptValue_WriteStored(
          value, [buffer](const ScriptValue* v) { return SaveHead(v, buffer); },
          [buffer](int32_t length) { WriteInt(buffer, length); }))
    return true;
  g_pConsoleOutput->Log("A value whose arrays nest more than %d levels deep cannot be saved\n", kMaxStoredArrayNesting);
  return false;
}

bool ScriptValue_LoadFromBuffer(ScriptValue* value, IBuffer* buffer) {
  if (value == nullptr) return false;
  *value = ScriptValue{};
  if (buffer == nullptr) return false;
  // A count only has to fit in the bytes left; rows and items are made as they are read, so an
  // array nested in each first row does not hold a block of that size at the same time.
  if (ScriptValue_ReadStored(
          value, [buffer](ScriptValue* v) { return LoadHead(v, buffer); },
          [buffer](int32_t* length) { return ReadCount(buffer, kMinItemBytes, length); }))
    return true;
  ScriptValue_Free(value);
  *value = ScriptValue{};
  return false;
}
