// The tagged value of the script language and its shared array payload.
#pragma once
#include <cstdint>

class IBuffer;

enum ValueKind : uint32_t { VALUE_REAL = 0, VALUE_STRING = 1, VALUE_ARRAY = 2 };
constexpr uint32_t kValueKindMask = 0x00FFFFFFu;

struct ValueArray;

// 24 bytes here: kind word, pointer word (8 bytes), real. Nothing may assume 16.
struct ScriptValue {
  uint32_t kind;  // ValueKind in the low 24 bits; the top 8 bits are reserved flags
  union {
    char* text;          // VALUE_STRING: owned text, or null for a string without text
    ValueArray* array;   // VALUE_ARRAY
    void* pointer;
  };
  double real;

  uint32_t Kind() const { return kind & kValueKindMask; }
  bool IsReal() const { return Kind() == VALUE_REAL; }
  bool IsString() const { return Kind() == VALUE_STRING; }
  bool IsArray() const { return Kind() == VALUE_ARRAY; }
};
static_assert(sizeof(ScriptValue) == 24);

struct ValueArrayRow {
  int32_t length;
  ScriptValue* items;
};

struct ValueArray {
  int32_t refCount;
  ValueArrayRow* rows;
  int32_t rowCount;
};

// The last failed element access, for the virtual machine's error texts.
struct ArrayIndexErrorRecord {
  uint8_t failed;
  int32_t row;
  int32_t column;
  int32_t rowCount;
  int32_t rowLength;
};
extern ArrayIndexErrorRecord ArrayIndexError;

constexpr int32_t kArrayRowStride = 32000;

ValueArray* ValueArray_Create();
ValueArray* ValueArray_Clone(ValueArray* array);

// Frees what a string or array value owns; ScriptValue_Free calls it only for those kinds, so
// releasing a real takes no call.
void ScriptValue_FreeOwned(ScriptValue* value);
inline void ScriptValue_Free(ScriptValue* value) {
  uint32_t kind = value->Kind();
  if (kind == VALUE_STRING || kind == VALUE_ARRAY) ScriptValue_FreeOwned(value);
}
void ScriptValue_Copy(ScriptValue* dest, const ScriptValue* source);
bool ScriptValue_ReadElement(ScriptValue* out, const ScriptValue* source, int32_t index);
void ScriptValue_WriteElement(ScriptValue* dest, const ScriptValue* value, int32_t index);

// Growable text buffer given by (write position, block start, block capacity).
void ScriptValue_AppendAsText(char** cursor, char** start, int* capacity, const ScriptValue* value);
void Code_AppendText(char** cursor, char** start, int* capacity, const char* text);

// False, the console saying why, when the value holds arrays nested more than
// kMaxStoredArrayNesting levels deep (core/values/Value_Stored.h), which no load takes; what was
// written so far then stays in the buffer.
bool ScriptValue_SaveToBuffer(const ScriptValue* value, IBuffer* buffer);
// False when the buffer ends early, holds counts that do not fit the bytes left or arrays nested
// too deeply.
bool ScriptValue_LoadFromBuffer(ScriptValue* value, IBuffer* buffer);

char* Code_AllocText(int size);
void Code_FreeText(char* text);

// Convenience constructors used throughout the engine.
inline ScriptValue ScriptValue_Real(double r) {
  ScriptValue v{};
  v.real = r;
  return v;
}
// A string value holding a fresh copy of text (null gives a string without text).
ScriptValue ScriptValue_String(const char* text);
// A string value taking ownership of a memory-manager text block.
ScriptValue ScriptValue_StringTake(char* text);
