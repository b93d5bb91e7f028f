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

// Texts a game shows, with "#" line breaks, and the text the dialog is to show: characters of one
// to four bytes, "#" at the start, at the end, twice, and kept after a backslash.
struct HashTextCase {
  const char* game;
  const char* shown;
};
inline constexpr HashTextCase kHashTexts[] = {
    {"plain text#next", "plain text\rnext"},
    {"\xc3\xa9t\xc3\xa9 \xc3\x9f \xd0\x96\xd0\xb6#fin", "\xc3\xa9t\xc3\xa9 \xc3\x9f \xd0\x96\xd0\xb6\rfin"},
    {"\xe4\xb8\xad\xe6\x96\x87\xe3\x83\x86\xe3\x82\xad\xe3\x82\xb9\xe3\x83\x88#\xec\x95\x88",
     "\xe4\xb8\xad\xe6\x96\x87\xe3\x83\x86\xe3\x82\xad\xe3\x82\xb9\xe3\x83\x88\r\xec\x95\x88"},
    {"\xf0\x9f\x98\x80 \xf0\x9f\x8e\x89#x", "\xf0\x9f\x98\x80 \xf0\x9f\x8e\x89\rx"},
    {"#\xe9\xbb\x98\xe8\xae\xa4 \xc3\xa9", "\r\xe9\xbb\x98\xe8\xae\xa4 \xc3\xa9"},
    {"\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d#", "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d\r"},
    {"\xc3\xa9#\xe4\xb8\xad#\xf0\x9f\x98\x80", "\xc3\xa9\r\xe4\xb8\xad\r\xf0\x9f\x98\x80"},
    {"\xe4\xb8\xad\\#\xc3\xa9", "\xe4\xb8\xad#\xc3\xa9"},
};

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
