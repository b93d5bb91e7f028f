// Calls ds_* built-ins through the built-in table, and watches the run-time error report.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/Error_Report.h"
#include "core/Function_Table.h"
#include "core/Value_Script.h"
#include "library/Function_Data_Structures.h"

namespace dstest {

// An owned value for tests.
struct Val {
  ScriptValue v{};
  Val() = default;
  Val(double r) { v = ScriptValue_Real(r); }         // NOLINT: implicit on purpose
  Val(int i) { v = ScriptValue_Real(i); }            // NOLINT
  Val(const char* s) { v = ScriptValue_String(s); }  // NOLINT
  Val(const Val& o) { ScriptValue_Copy(&v, &o.v); }
  Val& operator=(const Val& o) {
    if (this != &o) {
      ScriptValue_Free(&v);
      v = ScriptValue{};
      ScriptValue_Copy(&v, &o.v);
    }
    return *this;
  }
  ~Val() { ScriptValue_Free(&v); }
  double real() const { return v.real; }
  std::string str() const { return v.text ? v.text : ""; }
  bool isString() const { return v.kind == VALUE_STRING; }
};

inline void EnsureRegistered() {
  static bool done = [] {
    int32_t id;
    if (!Code_Function_Lookup("ds_set_precision", &id)) Function_Data_Structures_Init();
    return true;
  }();
  (void)done;
}

// Runs a ds_* built-in by name with the given arguments; the result as the caller gets it.
inline Val Call(const char* name, std::initializer_list<Val> args) {
  EnsureRegistered();
  int32_t id = -1;
  EXPECT_TRUE(Code_Function_Lookup(name, &id)) << name;
  const BuiltinFunctionEntry* entry = Code_Function_Entry(id);
  std::vector<ScriptValue> copies(args.size());
  size_t i = 0;
  for (const Val& a : args) ScriptValue_Copy(&copies[i++], &a.v);
  Val result;
  entry->routine(result.v, nullptr, nullptr, static_cast<int>(copies.size()), copies.data());
  for (ScriptValue& c : copies) ScriptValue_Free(&c);
  return result;
}

// Resets the error report state and turns the dialog off; LastError() then gives the last
// message shown ("" when none).
inline void ResetErrors() {
  Code_Error_ResetState();
  Code_Error_SetDialogOn(false);
}
inline std::string LastError() {
  const char* t = Code_Error_LastShown();
  return t ? t : "";
}
inline bool ReportedBadIndex() { return LastError().find(kDSBadIndexMessage) != std::string::npos; }

}  // namespace dstest
