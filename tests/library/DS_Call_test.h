// Calls ds_* built-ins through the built-in table, and watches the run-time error report.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/code/Error_Report.h"
#include "core/Function_Table.h"
#include "core/values/Value_Script.h"
#include "library/Function_Data_Structures.h"
#include "library/Function_File.h"
#include "support/Builtin_Call.h"

namespace dstest {

using testsupport::Val;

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
  return testsupport::CallBuiltin(name, args);
}

// json_decode and json_encode as game code calls them.
inline Val JsonDecode(const std::string& text) {
  Val result, arg(text.c_str());
  json_decode(result.v, nullptr, nullptr, 1, &arg.v);
  return result;
}
inline std::string JsonEncode(const Val& map) {
  Val result;
  json_encode(result.v, nullptr, nullptr, 1, const_cast<ScriptValue*>(&map.v));
  return result.str();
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
