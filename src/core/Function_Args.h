// Small helpers shared by the built-in families that check their arguments by kind and answer a
// real or a text.
#pragma once
#include <cstring>

#include "core/code/Error_Report.h"
#include "core/values/Value_Script.h"

inline void Builtin_SetReal(ScriptValue& result, double value) {
  ScriptValue_Free(&result);
  result = ScriptValue_Real(value);
}

inline void Builtin_SetText(ScriptValue& result, const char* text) {
  ScriptValue_Free(&result);
  result = ScriptValue_String(text);
}

// kinds: one letter per argument, 'r' a real, 's' a string, '*' anything. A mismatch is reported
// ("Illegal argument count" / "Illegal argument type") and answers false.
inline bool Builtin_ArgsOk(int argc, const ScriptValue* args, const char* kinds) {
  if (argc != static_cast<int>(std::strlen(kinds))) {
    Code_Error_Report("Illegal argument count", false);
    return false;
  }
  for (int i = 0; i < argc; ++i) {
    if ((kinds[i] == 'r' && !args[i].IsReal()) || (kinds[i] == 's' && !args[i].IsString())) {
      Code_Error_Report("Illegal argument type", false);
      return false;
    }
  }
  return true;
}
