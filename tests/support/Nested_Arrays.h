// Arrays nested in arrays as a game nests them (e = 0; e[0] = d; d = e; repeated).
#pragma once
#include <string>

#include "core/values/Value_Script.h"
#include "core/values/Value_Stored.h"

namespace testsupport {

// Depths a game may reach, the deepest that is stored, and one more, which is refused.
inline constexpr int kNestingDepths[] = {300, 1200, kMaxStoredArrayNesting, kMaxStoredArrayNesting + 1};

// Levels far past any stored form's, which every walk over a value's arrays must take without the
// thread's stack growing with them: a million, and a tenth of that in the slower sanitizer build.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr int kDeepNesting = 100000;
#else
inline constexpr int kDeepNesting = 1000000;
#endif

// The text of NestedArray(levels): "{ " for each level, the 1, " }" for each level.
inline std::string NestedArrayText(int levels) {
  std::string text;
  text.reserve(static_cast<size_t>(levels) * 4 + 1);
  for (int i = 0; i < levels; ++i) text += "{ ";
  text += '1';
  for (int i = 0; i < levels; ++i) text += " }";
  return text;
}

// A value of that many levels of one-item arrays around the real 1; the caller frees it.
inline ScriptValue NestedArray(int levels) {
  ScriptValue d = ScriptValue_Real(1);
  for (int i = 0; i < levels; ++i) {
    ScriptValue e{};
    ScriptValue_WriteElement(&e, &d, 0);
    ScriptValue_Free(&d);
    d = e;
  }
  return d;
}

// How many levels of arrays lie on the path of first items; -1 when it does not end in the real 1.
inline int ArrayNesting(const ScriptValue& value) {
  int levels = 0;
  const ScriptValue* at = &value;
  while (at->Kind() == VALUE_ARRAY) {
    if (!at->array || at->array->rowCount < 1 || at->array->rows[0].length < 1) return -1;
    at = &at->array->rows[0].items[0];
    ++levels;
  }
  return at->Kind() == VALUE_REAL && at->real == 1 ? levels : -1;
}

}  // namespace testsupport
