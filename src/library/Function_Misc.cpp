#include "library/Function_Misc.h"

#include "core/Function_Table.h"
#include "core/Variable_Names.h"
#include "library/Function_Date.h"
#include "shell/services/Services_Windows.h"
#include "world/Function_Event.h"

void Function_Misc_Init() {
  Code_Function_Register("event_inherited", F_EventInherited, 0);
  Code_Function_Register("event_perform", F_EventPerform, 2);
  Code_Function_Register("event_user", F_EventUser, 1);
  Code_Function_Register("event_perform_object", F_EventPerformObject, 3);
  Code_Function_Register("window_handle", F_WindowHandle, 0);
  Code_Function_Register("set_program_priority", F_SetProgramPriority, 1);
  Code_Function_Register("set_application_title", F_SetApplicationTitle, 1);
  Function_Variable_Init();
  Code_Function_Register("clipboard_has_text", F_ClipboardHasText, 0);
  Code_Function_Register("clipboard_set_text", F_ClipboardSetText, 1);
  Code_Function_Register("clipboard_get_text", F_ClipboardGetText, 0);
  Function_Date_Init();
}
