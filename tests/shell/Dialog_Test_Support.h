// Calls the shell's built-ins through the built-in table with the scripted dialog service, and
// captures what the consoles log.
#pragma once
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/Capture_Console.h"
#include "core/Console_Log.h"
#include "core/code/Error_Report.h"
#include "core/Function_Table.h"
#include "core/Message_Box.h"
#include "core/values/Value_Script.h"
#include "library/Function_Data_Structures.h"
#include "platform/dialog/scripted/Dialog_Scripted.h"
#include "shell/Dialog_InputQuery.h"
#include "shell/Function_Dialog.h"
#include "shell/HighScore_Table.h"
#include "support/Builtin_Call.h"

namespace shelltest {

using testsupport::Val;

inline void EnsureRegistered() {
  static bool done = [] {
    int32_t id;
    if (!Code_Function_Lookup("ds_map_find_value", &id)) Function_Data_Structures_Init();
    if (!Code_Function_Lookup("show_message", &id)) Function_Dialog_Init();
    if (!Code_Function_Lookup("highscore_add", &id)) Function_HighScore_Init();
    return true;
  }();
  (void)done;
}

inline Val Call(const char* name, std::initializer_list<Val> args) {
  EnsureRegistered();
  return testsupport::CallBuiltin(name, args);
}

// A map entry read as game code would read it.
inline Val MapValue(double map, const char* key) { return Call("ds_map_find_value", {map, key}); }

using CapturingConsole = ::CaptureConsole;

// Installs the scripted service and capturing consoles for one test.
class ScriptedDialogs : public testing::Test {
 protected:
  void SetUp() override {
    EnsureRegistered();
    DialogService_Set(&service);
    Dialog_InstallMessageBox();
    oldOutput = g_pConsoleOutput;
    oldError = g_pConsoleError;
    g_pConsoleOutput = &output;
    g_pConsoleError = &errors;
    Code_Error_ResetState();
  }
  void TearDown() override {
    MessageBox_SetHandler(nullptr);
    DialogService_Set(nullptr);
    g_pConsoleOutput = oldOutput;
    g_pConsoleError = oldError;
    Code_Error_ResetState();
  }

  ScriptedDialogService service;
  CapturingConsole output, errors;
  tagIConsole* oldOutput = nullptr;
  tagIConsole* oldError = nullptr;
};

}  // namespace shelltest
