/*
 * Script routines that hand window, priority and clipboard requests to the platform layer and turn
 * the answers into script values. The setters return 0 whether or not the request took effect, and
 * the routines that use the window directly check first that there is one.
 */
#include "shell/services/Services_Windows.h"

#include <cstdint>

#include "core/values/Number_Convert.h"
#include "platform/system/System_Platform.h"
#include "platform/window/Window_Platform.h"
#include "shell/Window_Main.h"

namespace {

using PlatformSystem::Priority;

// The game's priority levels; real-time (3) is not granted here and asks for the highest level.
Priority PriorityOf(int32_t level) {
  switch (level) {
    case 1: return Priority::AboveNormal;
    case 2:
    case 3: return Priority::Highest;
    case -1: return Priority::BelowNormal;
    case -2: return Priority::Lowest;
    case -3: return Priority::Idle;
    // Level 0 and levels outside -3 to 3 end up here.
    default: return Priority::Normal;
  }
}

}  // namespace

void F_WindowHandle(ScriptValue& result, CRunInstance*, CRunInstance*, int, ScriptValue*) {
  uint64_t handle = g_Window.window ? g_Window.window->NativeHandle() : 0;
  // Only the low 32 bits survive, read as signed: a handle of 0x80000001 comes back as
  // -2147483647.
  result = ScriptValue_Real(static_cast<int32_t>(static_cast<uint32_t>(handle)));
}

void F_SetProgramPriority(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  int32_t level = argc > 0 ? Convert::RoundToInt32(args[0].real) : 0;
  PlatformSystem::SetProcessPriority(PriorityOf(level));  // a refused raise leaves the priority as it is
  result = ScriptValue_Real(0);
}

void F_SetApplicationTitle(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  // A non-string argument leaves the title alone, while a string value without text sets an empty
  // one.
  if (argc > 0 && args[0].IsString() && g_Window.window) g_Window.window->SetTitle(args[0].text ? args[0].text : "");
  result = ScriptValue_Real(0);
}

void F_ClipboardHasText(ScriptValue& result, CRunInstance*, CRunInstance*, int, ScriptValue*) {
  result = ScriptValue_Real(Window_ClipboardHasText() ? 1 : 0);
}

void F_ClipboardGetText(ScriptValue& result, CRunInstance*, CRunInstance*, int, ScriptValue*) {
  result = ScriptValue_String(Window_ClipboardGetText().c_str());
}

void F_ClipboardSetText(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  // Unlike with the title, a missing or non-string argument is not ignored: it passes on an empty
  // text.
  Window_ClipboardSetText(argc > 0 && args[0].IsString() && args[0].text ? args[0].text : "");
  result = ScriptValue_Real(0);
}
