// Argument and result helpers shared by the resource built-ins: integers rounded to the nearest
// (halves to even) unless read truncated, flags true above 0.5 (or at 0.5 and above where asked),
// and a missing argument read as 0, so a short call never reads past the values given.
#pragma once
#include <cstdint>

#include "core/code/Error_Report.h"
#include "core/Function_Table.h"
#include "core/values/Number_Convert.h"
#include "core/values/Value_Script.h"

class ResourceArgs {
 public:
  ResourceArgs(int argc, const ScriptValue* args) : m_argc(argc), m_args(args) {}
  bool Has(int i) const { return i >= 0 && i < m_argc && m_args; }
  double Real(int i) const { return Has(i) && m_args[i].IsReal() ? m_args[i].real : 0.0; }
  float F(int i) const { return static_cast<float>(Real(i)); }
  int32_t Int(int i) const { return Convert::RoundToInt32(Real(i)); }
  int32_t Trunc(int i) const { return Convert::TruncToInt32(Real(i)); }
  bool Flag(int i) const { return Real(i) > 0.5; }
  bool FlagAtHalf(int i) const { return Real(i) >= 0.5; }
  bool IsReal(int i) const { return Has(i) && m_args[i].IsReal(); }
  bool IsString(int i) const { return Has(i) && m_args[i].IsString(); }
  // The text of a string argument; null when missing or not a string.
  const char* Text(int i) const { return IsString(i) ? m_args[i].text : nullptr; }

 private:
  int m_argc;
  const ScriptValue* m_args;
};

inline void Resource_SetReal(ScriptValue& result, double value) {
  ScriptValue_Free(&result);
  result = ScriptValue_Real(value);
}

// The result becomes a string holding a copy of text ("" for null).
inline void Resource_SetText(ScriptValue& result, const char* text) {
  ScriptValue_Free(&result);
  result = ScriptValue_String(text ? text : "");
}

// Misuse goes to the run-time error report; the game goes on.
inline void Resource_Report(const char* text) { Code_Error_Report(text, false); }

// The signature every resource built-in shares.
#define RESOURCE_BUILTIN(name)                                                                      \
  void name([[maybe_unused]] ScriptValue& result, [[maybe_unused]] CRunInstance* self,              \
            [[maybe_unused]] CRunInstance* other, [[maybe_unused]] int argc, [[maybe_unused]] ScriptValue* args)

struct ResourceBuiltin {
  const char* name;
  BuiltinRoutine routine;
  int argumentCount;
};

template <size_t N>
void Resource_RegisterAll(const ResourceBuiltin (&table)[N]) {
  for (const ResourceBuiltin& b : table) Code_Function_Register(b.name, b.routine, b.argumentCount);
}
