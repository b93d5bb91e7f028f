// Argument and result helpers shared by the file family's built-ins.
#pragma once
#include <cstdint>

#include "core/Memory_Manager.h"
#include "core/values/Number_Convert.h"
#include "core/values/Value_Script.h"

// The text of a string argument; null for any other kind (a name that then maps to nothing).
inline const char* FileArg_Text(int argc, const ScriptValue* args, int index) {
  if (index >= argc || !args[index].IsString()) return nullptr;
  return args[index].text;
}

// A real argument rounded to the nearest integer, halves to even; 0 when missing.
inline int32_t FileArg_Round(int argc, const ScriptValue* args, int index) {
  return index < argc ? Convert::RoundToInt32(args[index].real) : 0;
}

inline double FileArg_Real(int argc, const ScriptValue* args, int index) {
  return index < argc ? args[index].real : 0.0;
}

// The result becomes a string holding a copy of text ("" for null).
inline void FileResult_Text(ScriptValue& result, const char* text) {
  ScriptValue_Free(&result);
  result = ScriptValue_String(text ? text : "");
}

// The result takes a memory-manager text.
inline void FileResult_TakeText(ScriptValue& result, char* text) {
  ScriptValue_Free(&result);
  result = text ? ScriptValue_StringTake(text) : ScriptValue_String("");
}

inline void FileResult_Real(ScriptValue& result, double value) {
  ScriptValue_Free(&result);
  result = ScriptValue_Real(value);
}
