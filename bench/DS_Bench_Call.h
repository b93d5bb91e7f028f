// The data-structure benchmarks call the ds_* built-ins by name, as game code does.
#pragma once
#include <initializer_list>

#include "core/Function_Table.h"
#include "core/values/Value_Script.h"
#include "library/Function_Data_Structures.h"

namespace dsbench {

// Runs a ds_* built-in with real arguments (three at the most); its result as a real.
inline double Call(const char* name, std::initializer_list<double> args) {
  static bool registered = [] {
    int32_t id;
    if (!Code_Function_Lookup("ds_set_precision", &id)) Function_Data_Structures_Init();
    return true;
  }();
  (void)registered;
  int32_t id = -1;
  Code_Function_Lookup(name, &id);
  ScriptValue argv[3];
  int argc = 0;
  for (double a : args) argv[argc++] = ScriptValue_Real(a);
  ScriptValue result = ScriptValue_Real(0);
  Code_Function_Entry(id)->routine(result, nullptr, nullptr, argc, argv);
  double real = result.real;
  ScriptValue_Free(&result);
  return real;
}

}  // namespace dsbench
