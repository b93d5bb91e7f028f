/*
 * Registers the miscellaneous built-ins by name and argument count, and implements the two debug
 * ones itself. The variable and date groups, and the external calls where allowed, are registered
 * by their own functions between or after these entries, so moving a call changes the family's
 * order.
 */
#include "builtins/Function_Misc.h"

#include "core/Console_Log.h"
#include "core/Function_Table.h"
#include "core/Memory_Manager.h"
#include "core/variables/Variable_Names.h"
#include "graphics/debug/Debug_Overlay.h"
#include "library/Function_Date.h"
#include "builtins/extensions/Function_External.h"
#include "settings/Settings_CommandLine.h"
#include "shell/services/Services_Windows.h"
#include "world/builtins/Function_Event.h"
#include "world/gamedata/Game_Header.h"

namespace {

// One bit of the shared DebugOverlay_Flags, set and cleared by mask so that the other bits keep
// their values.
constexpr uint32_t kOverlayShown = 2;

// The text and a line break on the error console; a real is written in its text form.
void show_debug_message(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  int capacity = 64;
  char* start = static_cast<char*>(MEM_ALLOC(static_cast<size_t>(capacity), false));
  char* cursor = start;
  *cursor = '\0';
  // All three are passed by address so that the text can outgrow its first 64 bytes; `start` is
  // therefore read again afterwards for the log and the free. With no argument only the line break
  // is logged.
  if (argc > 0) ScriptValue_AppendAsText(&cursor, &start, &capacity, &args[0]);
  g_pConsoleError->Log("%s\n", start);
  MemoryManager::Free(start);
}

void show_debug_overlay(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  if (argc != 1 || !args[0].IsReal()) return;
  // Exactly 0.5 hides the overlay; a wrong count or a value that is not a real has already
  // returned with the flags untouched.
  if (args[0].real > 0.5) {
    DebugOverlay_Flags |= kOverlayShown;
  } else {
    DebugOverlay_Flags &= ~kOverlayShown;
  }
}

}  // namespace

void Function_Misc_Init() {
  Code_Function_Register("event_inherited", F_EventInherited, 0);
  Code_Function_Register("event_perform", F_EventPerform, 2);
  Code_Function_Register("event_user", F_EventUser, 1);
  Code_Function_Register("event_perform_object", F_EventPerformObject, 3);
  // A game that uses Steam has no external calls at all.
  if (!g_CommandLine.steam && !g_GameHeader.useSteam) Function_External_Register();
  Code_Function_Register("window_handle", F_WindowHandle, 0);
  Code_Function_Register("show_debug_message", show_debug_message, 1);
  Code_Function_Register("show_debug_overlay", show_debug_overlay, 1);
  Code_Function_Register("set_program_priority", F_SetProgramPriority, 1);
  Code_Function_Register("set_application_title", F_SetApplicationTitle, 1);
  Function_Variable_Init();
  Code_Function_Register("clipboard_has_text", F_ClipboardHasText, 0);
  Code_Function_Register("clipboard_set_text", F_ClipboardSetText, 1);
  Code_Function_Register("clipboard_get_text", F_ClipboardGetText, 0);
  Function_Date_Init();
}
