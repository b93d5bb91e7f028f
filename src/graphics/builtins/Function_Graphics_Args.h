// Argument reading for the display, drawing, texture and surface built-ins. Positions, sizes,
// scales and alphas are single precision; integers (colours, counts, modes) are the real narrowed
// to single precision and rounded halves to even, except where a routine rounds the double itself
// (Rint). A missing argument reads as 0, so a short call never reads past the arguments given.
#pragma once
#include <cstdint>

#include "core/values/Number_Convert.h"
#include "core/values/Value_Script.h"

class GraphicsArgs {
 public:
  GraphicsArgs(int argc, const ScriptValue* args) : m_argc(argc), m_args(args) {}
  int Count() const { return m_argc; }
  bool Has(int i) const { return i >= 0 && i < m_argc && m_args; }
  double Real(int i) const { return Has(i) ? m_args[i].real : 0.0; }
  float F(int i) const { return static_cast<float>(Real(i)); }
  int32_t Int(int i) const { return Convert::RoundToInt32(F(i)); }
  int32_t Rint(int i) const { return Convert::RoundToInt32(Real(i)); }
  uint32_t Colour(int i) const { return static_cast<uint32_t>(Int(i)); }
  // Texture values are rounded from the double: entry references do not survive single precision.
  int64_t Texture(int i) const { return Convert::RoundToInt64(Real(i)); }
  bool Flag(int i) const { return F(i) >= 0.5f; }
  bool FlagAbove(int i) const { return F(i) > 0.5f; }
  bool IsReal(int i) const { return Has(i) && m_args[i].IsReal(); }
  // The text of a string argument; null when missing or not a string.
  const char* Text(int i) const { return Has(i) && m_args[i].IsString() ? m_args[i].text : nullptr; }

 private:
  int m_argc;
  const ScriptValue* m_args;
};

inline void Graphics_SetResult(ScriptValue& result, double value) {
  ScriptValue_Free(&result);
  result = ScriptValue_Real(value);
}
