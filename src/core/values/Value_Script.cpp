#include "core/values/Value_Script.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/Memory_Manager.h"
#include "core/values/Number_Convert.h"
#include "core/values/Value_Walk.h"

ArrayIndexErrorRecord ArrayIndexError{};

namespace {

void SplitIndex(int32_t index, int32_t* row, int32_t* column) {
  *row = index / kArrayRowStride;  // truncates toward zero: the column takes the index's sign
  *column = index - *row * kArrayRowStride;
}

void ReportIndexError(const ValueArray* array, int32_t row, int32_t column) {
  ArrayIndexError.failed = 1;
  ArrayIndexError.row = row;
  ArrayIndexError.column = column;
  ArrayIndexError.rowCount = array ? array->rowCount : 0;
  ArrayIndexError.rowLength =
      (array && row >= 0 && row < array->rowCount) ? array->rows[row].length : -1;
}

// Frees the items of an array nobody holds any more, its last row first. While the array is
// freed its reference count, of no more use, holds the item of that row to go on from, and the
// rows freed whole are dropped from its count. Stops at an item that is an array nobody else holds
// and answers its slot; null once every item is freed.
ScriptValue* FreeItemsUpToDeadArray(ValueArray* array) {
  while (array->rowCount > 0) {
    ValueArrayRow& row = array->rows[array->rowCount - 1];
    ScriptValue* items = row.items;
    const int32_t length = row.length;
    for (int32_t c = array->refCount; c < length; ++c) {
      ScriptValue& item = items[c];
      const uint32_t kind = item.Kind();
      if (kind == VALUE_STRING) {
        if (item.text) MemoryManager::Free(item.text);
      } else if (kind == VALUE_ARRAY && item.array && --item.array->refCount <= 0) {
        array->refCount = c + 1;
        return &item;
      }
    }
    MemoryManager::Free(items);
    --array->rowCount;
    array->refCount = 0;
  }
  return nullptr;
}

// Frees an array nobody holds any more and every array in it that only it held. Arrays nest
// however deep, so the walk takes no stack: going down into an array, the slot that held it keeps
// the array above instead, which is the way back up once it is freed.
void FreeArrayPayload(ValueArray* array) {
  ValueArray* above = nullptr;
  array->refCount = 0;
  for (;;) {
    if (ScriptValue* slot = FreeItemsUpToDeadArray(array)) {
      ValueArray* below = slot->array;
      slot->array = above;
      above = array;
      array = below;
      array->refCount = 0;
      continue;
    }
    MemoryManager::Free(array->rows);
    MemoryManager::Free(array);
    if (!above) return;
    array = above;
    // The slot before the item to go on from is the one that was left by.
    above = array->rows[array->rowCount - 1].items[array->refCount - 1].array;
  }
}

// Appends length bytes of text and a terminator, growing the buffer to twice its size or to
// what is needed.
void AppendBytes(char** cursor, char** start, int* capacity, const char* text, size_t length) {
  size_t used = *start ? static_cast<size_t>(*cursor - *start) : 0;
  size_t needed = used + length + 1;
  if (!*start || needed > static_cast<size_t>(*capacity)) {
    size_t grown = std::max(static_cast<size_t>(*capacity) * 2, needed);
    *start = static_cast<char*>(MEM_REALLOC(*start, grown));
    *capacity = static_cast<int>(grown);
    *cursor = *start + used;
  }
  std::memcpy(*cursor, text, length);
  (*cursor)[length] = '\0';
  *cursor += length;
}

// A real or a string's text; nothing for an array or any other kind.
void AppendOwnText(char** cursor, char** start, int* capacity, const ScriptValue* value) {
  switch (value->Kind()) {
    case VALUE_REAL: {
      char number[512];
      double r = value->real;
      // A whole number inside the 32-bit range prints as an integer, anything else with two decimals.
      int32_t asInt = Convert::RoundToInt32(r);
      if (static_cast<double>(asInt) == r) {
        std::snprintf(number, sizeof number, "%d", asInt);
      } else {
        std::snprintf(number, sizeof number, "%.2f", r);
      }
      Code_AppendText(cursor, start, capacity, number);
      return;
    }
    case VALUE_STRING:
      if (value->text) Code_AppendText(cursor, start, capacity, value->text);
      return;
    default:
      return;
  }
}

// The text of a value: arrays as "{ ", the items of each row separated by ",", rows one after the
// other, then " }".
struct TextOfValue {
  char** cursor;
  char** start;
  int* capacity;
  void Leaf(const ScriptValue* value) { AppendOwnText(cursor, start, capacity, value); }
  void Open(const ValueArray*) { AppendBytes(cursor, start, capacity, "{ ", 2); }
  bool Row(const ValueArray*, int32_t) { return true; }
  bool Item(const ValueArrayRow&, int32_t c) {
    if (c > 0) AppendBytes(cursor, start, capacity, ",", 1);
    return true;
  }
  void RowEnd(const ValueArrayRow&) {}
  void Close(const ValueArray*) { AppendBytes(cursor, start, capacity, " }", 2); }
};

}  // namespace

ValueArray* ValueArray_Create() {
  auto* array = static_cast<ValueArray*>(MEM_ALLOC(sizeof(ValueArray), true));
  array->refCount = 1;
  return array;
}

ValueArray* ValueArray_Clone(ValueArray* source) {
  ValueArray* copy = ValueArray_Create();
  copy->rowCount = source->rowCount;
  if (source->rowCount > 0) {
    copy->rows = static_cast<ValueArrayRow*>(
        MEM_ALLOC(sizeof(ValueArrayRow) * static_cast<size_t>(source->rowCount), true));
  }
  for (int32_t r = 0; r < source->rowCount; ++r) {
    const ValueArrayRow& from = source->rows[r];
    ValueArrayRow& to = copy->rows[r];
    to.length = from.length;
    if (from.length <= 0) continue;
    to.items = static_cast<ScriptValue*>(MEM_ALLOC(sizeof(ScriptValue) * static_cast<size_t>(from.length), true));
    for (int32_t c = 0; c < from.length; ++c) ScriptValue_Copy(&to.items[c], &from.items[c]);
  }
  // The source stays alive for its other holders.
  --source->refCount;
  return copy;
}

void ScriptValue_FreeOwned(ScriptValue* value) {
  switch (value->Kind()) {
    case VALUE_STRING:
      if (value->text) {
        MemoryManager::Free(value->text);
        value->text = nullptr;
      }
      break;
    case VALUE_ARRAY:
      if (value->array && --value->array->refCount <= 0) FreeArrayPayload(value->array);
      value->pointer = nullptr;
      value->kind = 0;
      break;
    default:
      break;
  }
}

void ScriptValue_Copy(ScriptValue* dest, const ScriptValue* source) {
  // A text block held by dest is reused only when a text is copied into it.
  char* held = (dest->Kind() == VALUE_STRING) ? dest->text : nullptr;
  dest->kind = source->kind;
  switch (source->Kind()) {
    case VALUE_STRING:
      if (source->text) {
        size_t size = std::strlen(source->text) + 1;
        if (held && MemoryManager::GetSize(held) < size) {
          MemoryManager::Free(held);
          held = nullptr;
        }
        if (!held) held = static_cast<char*>(MEM_ALLOC(size, true));
        else if (MemoryManager::IsManaged(held)) MemoryManager::ForgetTextLength(held);  // may be shorter now
        std::memcpy(held, source->text, size);
        dest->text = held;
      } else {
        MemoryManager::Free(held);
        dest->text = nullptr;
      }
      dest->real = 0;
      return;
    case VALUE_ARRAY:
      MemoryManager::Free(held);
      dest->array = source->array;
      if (dest->array) ++dest->array->refCount;
      return;
    default:
      MemoryManager::Free(held);
      dest->pointer = nullptr;
      dest->real = source->real;
      return;
  }
}

bool ScriptValue_ReadElement(ScriptValue* out, const ScriptValue* source, int32_t index) {
  if (!source->IsArray() || index == -1) {
    ScriptValue_Copy(out, source);
    return true;
  }
  int32_t row, column;
  SplitIndex(index, &row, &column);
  const ValueArray* array = source->array;
  if (array && row >= 0 && row < array->rowCount && column >= 0 && column < array->rows[row].length) {
    ScriptValue_Copy(out, &array->rows[row].items[column]);
    return true;
  }
  ReportIndexError(array, row, column);
  ScriptValue_Free(out);
  *out = ScriptValue_Real(0);
  return false;
}

void ScriptValue_WriteElement(ScriptValue* dest, const ScriptValue* value, int32_t index) {
  if (index == -1) {
    ScriptValue_Free(dest);
    ScriptValue_Copy(dest, value);
    return;
  }
  if (!dest->IsArray()) {
    ScriptValue_Free(dest);
    dest->kind = VALUE_ARRAY;
    dest->array = nullptr;
  }
  if (!dest->array) {
    dest->array = ValueArray_Create();
  } else if (dest->array->refCount != 1) {
    dest->array = ValueArray_Clone(dest->array);
  }
  ValueArray* array = dest->array;
  int32_t row, column;
  SplitIndex(index, &row, &column);
  if (row < 0 || column < 0) {
    ReportIndexError(array, row, column);
    return;
  }
  if (row >= array->rowCount) {
    array->rows = static_cast<ValueArrayRow*>(
        MEM_REALLOC(array->rows, sizeof(ValueArrayRow) * (static_cast<size_t>(row) + 1)));
    array->rowCount = row + 1;
  }
  ValueArrayRow& target = array->rows[row];
  if (column >= target.length) {
    // The length grows to exactly the index written; the block itself doubles, so that filling an
    // array element by element stays linear.
    size_t capacity = MemoryManager::GetSize(target.items) / sizeof(ScriptValue);
    size_t need = static_cast<size_t>(column) + 1;
    if (need > capacity) {
      size_t grown = std::max(need, capacity * 2);
      target.items = static_cast<ScriptValue*>(MEM_REALLOC(target.items, sizeof(ScriptValue) * grown));
    }
    target.length = column + 1;
  }
  ScriptValue_Free(&target.items[column]);
  ScriptValue_Copy(&target.items[column], value);
}

void Code_AppendText(char** cursor, char** start, int* capacity, const char* text) {
  if (text) AppendBytes(cursor, start, capacity, text, std::strlen(text));
}

void ScriptValue_AppendAsText(char** cursor, char** start, int* capacity, const ScriptValue* value) {
  TextOfValue text{cursor, start, capacity};
  ScriptValue_Walk(value, text);
}

char* Code_AllocText(int size) { return static_cast<char*>(MEM_ALLOC(static_cast<size_t>(size), false)); }
void Code_FreeText(char* text) { MemoryManager::Free(text); }

ScriptValue ScriptValue_String(const char* text) {
  ScriptValue v{};
  v.kind = VALUE_STRING;
  v.text = MemoryManager_StrDup(text);
  return v;
}

ScriptValue ScriptValue_StringTake(char* text) {
  ScriptValue v{};
  v.kind = VALUE_STRING;
  v.text = text;
  return v;
}
