// The conversions the built-in variable getters and setters share: results into the caller's
// value, and the ways a written value becomes a field.
#pragma once
#include <cstdint>

#include "core/values/Number_Convert.h"
#include "core/values/Value_Script.h"

namespace builtin_value {

// A real result, replacing whatever the caller's value held.
inline bool Real(ScriptValue* out, double value) {
  ScriptValue_Free(out);
  *out = ScriptValue_Real(value);
  return true;
}

// A copy of source into the caller's value. A text block it holds is reused when large enough;
// an array it holds is released (copying over an array would keep its reference).
inline void CopyInto(ScriptValue* out, const ScriptValue* source) {
  if (out->IsArray()) ScriptValue_Free(out);
  ScriptValue_Copy(out, source);
}

// A string result. Null reads as "".
inline bool Text(ScriptValue* out, const char* text) {
  ScriptValue source{};
  source.kind = VALUE_STRING;
  source.text = const_cast<char*>(text ? text : "");
  CopyInto(out, &source);
  return true;
}

// The text of a written value: null when it is not a string or has no text.
inline const char* TextOf(const ScriptValue* value) { return value->IsString() ? value->text : nullptr; }

// Plain fields: a 32-bit float.
inline float Float(const ScriptValue* value) { return Convert::ToFloat(value->real); }
// Instance integer fields: narrowed to a 32-bit float, then rounded (halves to even).
inline int32_t RoundedField(const ScriptValue* value) { return Convert::RoundToInt32(Float(value)); }
// Rounded (halves to even) straight from the real.
inline int32_t Rounded(const ScriptValue* value) { return Convert::RoundToInt32(value->real); }
// Flags: rounded, then true when not 0 or when at least 1.
inline bool NonZeroFlag(const ScriptValue* value) { return Rounded(value) != 0; }
inline bool AtLeastOneFlag(const ScriptValue* value) { return Rounded(value) >= 1; }

}  // namespace builtin_value
