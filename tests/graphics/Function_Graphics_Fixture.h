// Calling the graphics family's built-ins by name, with the error console captured.
#pragma once
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "support/Capture_Console.h"
#include "core/Console_Log.h"
#include "core/code/Error_Report.h"
#include "core/Function_Table.h"
#include "core/values/Value_Script.h"
#include "builtins/Function_Graphics.h"

using FunctionErrorConsole = ::CaptureConsole;

// One argument: a real, or a string when built from text.
struct FnArg {
  FnArg(double r) : value(ScriptValue_Real(r)) {}
  FnArg(int r) : value(ScriptValue_Real(r)) {}
  FnArg(const char* s) : value(ScriptValue_String(s)) {}
  FnArg(const FnArg&) = delete;
  FnArg& operator=(const FnArg&) = delete;
  ~FnArg() { ScriptValue_Free(&value); }
  ScriptValue value;
};

// The family's ids [first, end): it registers once per program, as the table is never refilled.
inline std::pair<int32_t, int32_t> GraphicsFamilyIds() {
  static const std::pair<int32_t, int32_t> ids = [] {
    int32_t first = Code_Function_Count();
    Graphics_RegisterFunctions();
    return std::make_pair(first, Code_Function_Count());
  }();
  return ids;
}

// The family's entry of that name; null when it has none.
inline const BuiltinFunctionEntry* GraphicsFamilyEntry(const char* name) {
  auto [first, end] = GraphicsFamilyIds();
  for (int32_t id = first; id < end; ++id)
    if (std::string(Code_Function_Entry(id)->name) == name) return Code_Function_Entry(id);
  return nullptr;
}

// Calls the family's built-ins with the error console captured for one test.
class GraphicsFunctions {
 public:
  GraphicsFunctions() {
    GraphicsFamilyIds();
    savedError = g_pConsoleError;
    g_pConsoleError = &errors;
    Code_Error_ResetState();
  }
  ~GraphicsFunctions() {
    Code_Error_ResetState();
    g_pConsoleError = savedError;
  }

  // The result of name(args...); the caller frees it (CallReal does so itself).
  ScriptValue Call(const char* name, std::initializer_list<FnArg> args, CRunInstance* self = nullptr) {
    const BuiltinFunctionEntry* entry = GraphicsFamilyEntry(name);
    EXPECT_NE(entry, nullptr) << name;
    ScriptValue result = ScriptValue_Real(0);
    if (!entry) return result;
    std::vector<ScriptValue> values;
    for (const FnArg& a : args) {
      ScriptValue v{};
      ScriptValue_Copy(&v, &a.value);
      values.push_back(v);
    }
    entry->routine(result, self, nullptr, static_cast<int>(values.size()), values.data());
    for (ScriptValue& v : values) ScriptValue_Free(&v);
    return result;
  }
  double CallReal(const char* name, std::initializer_list<FnArg> args, CRunInstance* self = nullptr) {
    ScriptValue r = Call(name, args, self);
    double value = r.IsReal() ? r.real : -12345.0;
    ScriptValue_Free(&r);
    return value;
  }
  // The error text logged since the last call, cleared.
  std::string TakeErrors() {
    std::string out = errors.text;
    errors.text.clear();
    return out;
  }

  FunctionErrorConsole errors;

 private:
  tagIConsole* savedError = nullptr;
};
