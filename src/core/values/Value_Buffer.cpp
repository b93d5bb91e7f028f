// The buffer form of a script value, used by saved games and the serialised variable lists:
// the kind word, then a real and a text, or an array's rows and items.
#include <cstring>

#include "core/Console_Log.h"
#include "core/Memory_Manager.h"
#include "core/values/Number_Convert.h"
#include "core/values/Value_Script.h"
#include "library/Buffer_Interface.h"

namespace {

// The smallest buffer form of one item: its kind word.
constexpr int64_t kMinItemBytes = 4;

void WriteInt(IBuffer* buffer, int32_t value) { buffer->Write(BUFFER_S32, ScriptValue_Real(value)); }

// False when an array lies deeper than the readers follow (depth counts the arrays around it).
bool SaveValue(const ScriptValue* value, IBuffer* buffer, int depth) {
  if (value->Kind() == VALUE_ARRAY && depth >= kMaxStoredArrayNesting) return false;
  // The whole word as its signed reading, so that flag bits in the top byte survive.
  WriteInt(buffer, static_cast<int32_t>(value->kind));
  switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_STRING:
      buffer->Write(BUFFER_F64, ScriptValue_Real(value->real));
      buffer->WriteString(value->IsString() ? value->text : nullptr);
      break;
    case VALUE_ARRAY: {
      const ValueArray* array = value->array;
      const int32_t rowCount = array ? array->rowCount : 0;
      WriteInt(buffer, rowCount);
      for (int32_t r = 0; r < rowCount; ++r) {
        const ValueArrayRow& row = array->rows[r];
        WriteInt(buffer, row.length);
        for (int32_t c = 0; c < row.length; ++c)
          if (!SaveValue(&row.items[c], buffer, depth + 1)) return false;
      }
      break;
    }
    default:
      break;
  }
  return true;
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

// Fills *value as far as the buffer allows; whatever was built stays in *value for the caller
// to free.
bool LoadValue(ScriptValue* value, IBuffer* buffer, int depth) {
  *value = ScriptValue{};
  int32_t kindWord;
  if (!ReadInt(buffer, &kindWord)) return false;
  value->kind = static_cast<uint32_t>(kindWord);
  switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_STRING: {
      char* text = nullptr;
      if (!ReadNumber(buffer, BUFFER_F64, &value->real) || !ReadText(buffer, &text)) return false;
      if (value->IsString()) {
        value->text = text;
      } else {
        MemoryManager::Free(text);  // a real has no text
      }
      return true;
    }
    case VALUE_ARRAY: {
      if (depth >= kMaxStoredArrayNesting) {
        value->kind = VALUE_REAL;
        return false;
      }
      ValueArray* array = ValueArray_Create();
      value->array = array;
      int32_t rowCount;
      if (!ReadCount(buffer, kMinItemBytes, &rowCount)) return false;
      // Rows and items are made one by one as they are read (the memory manager keeps room for
      // the growth), so that what is held stays in proportion to what was read. A count only has
      // to fit in the bytes left, and each array nested in a first row would otherwise hold a
      // block of that size at the same time.
      for (int32_t r = 0; r < rowCount; ++r) {
        array->rows = static_cast<ValueArrayRow*>(
            MEM_REALLOC(array->rows, sizeof(ValueArrayRow) * (static_cast<size_t>(r) + 1)));
        array->rowCount = r + 1;
        ValueArrayRow& row = array->rows[r];
        int32_t length;
        if (!ReadCount(buffer, kMinItemBytes, &length)) return false;
        for (int32_t c = 0; c < length; ++c) {
          row.items = static_cast<ScriptValue*>(
              MEM_REALLOC(row.items, sizeof(ScriptValue) * (static_cast<size_t>(c) + 1)));
          row.length = c + 1;
          if (!LoadValue(&row.items[c], buffer, depth + 1)) return false;
        }
      }
      return true;
    }
    default:
      return true;
  }
}

}  // namespace

bool ScriptValue_SaveToBuffer(const ScriptValue* value, IBuffer* buffer) {
  if (value == nullptr || buffer == nullptr) return true;
  if (SaveValue(value, buffer, 0)) return true;
  g_pConsoleOutput->Log("A value whose arrays nest more than %d levels deep cannot be saved\n", kMaxStoredArrayNesting);
  return false;
}

bool ScriptValue_LoadFromBuffer(ScriptValue* value, IBuffer* buffer) {
  if (value == nullptr) return false;
  *value = ScriptValue{};
  if (buffer == nullptr) return false;
  if (LoadValue(value, buffer, 0)) return true;
  ScriptValue_Free(value);
  *value = ScriptValue{};
  return false;
}
