// Calls registered built-ins by name with owned argument values, as game code would.
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "core/Function_Table.h"
#include "core/values/Value_Script.h"

namespace testsupport {

// An owned script value for tests.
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
  std::string str() const { return v.IsString() && v.text ? v.text : ""; }
  bool isString() const { return v.IsString(); }
};

// Registers a family once per test program, when `probe` is not registered yet.
inline void EnsureFamily(const char* probe, void (*init)()) {
  int32_t id = -1;
  if (!Code_Function_Lookup(probe, &id)) init();
}

// Runs the built-in registered under `name` (the first registration) with copies of the arguments.
inline Val CallBuiltin(const char* name, const std::vector<Val>& args) {
  int32_t id = -1;
  EXPECT_TRUE(Code_Function_Lookup(name, &id)) << "not registered: " << name;
  Val result;
  const BuiltinFunctionEntry* entry = Code_Function_Entry(id);
  if (!entry) return result;
  std::vector<ScriptValue> copies(args.size());
  size_t i = 0;
  for (const Val& a : args) ScriptValue_Copy(&copies[i++], &a.v);
  entry->routine(result.v, nullptr, nullptr, static_cast<int>(copies.size()), copies.data());
  for (ScriptValue& c : copies) ScriptValue_Free(&c);
  return result;
}

inline Val CallBuiltin(const char* name, std::initializer_list<Val> args) {
  return CallBuiltin(name, std::vector<Val>(args));
}

// The real result of a built-in called with real arguments.
inline double CallReal(const char* name, const std::vector<double>& reals) {
  return CallBuiltin(name, std::vector<Val>(reals.begin(), reals.end())).real();
}

}  // namespace testsupport
