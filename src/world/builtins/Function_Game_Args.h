// Argument reading shared by the game's built-in families: each argument is read from the real
// part of its value; a missing argument reads as 0 so that a short call cannot read past the end.
#pragma once
#include <cstdint>

#include "core/values/Number_Convert.h"
#include "core/values/Value_Script.h"

class GameArgs {
 public:
  GameArgs(int argc, const ScriptValue* args) : m_argc(argc), m_args(args) {}
  double Real(int i) const { return i < m_argc && m_args ? m_args[i].real : 0.0; }
  float Float(int i) const { return static_cast<float>(Real(i)); }
  int32_t Round(int i) const { return Convert::RoundToInt32(Real(i)); }
  int32_t Trunc(int i) const { return Convert::TruncToInt32(Real(i)); }
  bool Flag(int i) const { return Real(i) >= 0.5; }
  bool IsString(int i) const { return i < m_argc && m_args && m_args[i].Kind() == VALUE_STRING; }
  bool IsReal(int i) const { return i < m_argc && m_args && m_args[i].Kind() == VALUE_REAL; }
  const char* Text(int i) const { return IsString(i) ? m_args[i].text : nullptr; }
  int Count() const { return m_argc; }

 private:
  int m_argc;
  const ScriptValue* m_args;
};

inline void SetResult(ScriptValue& result, double value) {
  ScriptValue_Free(&result);
  result = ScriptValue_Real(value);
}
