/*
 * Registers the handlers of the event built-ins under their names, then runs the variable and date
 * initialisers, so one call of Function_Misc_Init sets up all three groups.
 */
#include "library/Function_Misc.h"

#include "core/Function_Table.h"
#include "core/variables/Variable_Names.h"
#include "library/Function_Date.h"
#include "world/builtins/Function_Event.h"

void Function_Misc_Init() {
  Code_Function_Register("event_inherited", F_EventInherited, 0);
  Code_Function_Register("event_perform", F_EventPerform, 2);
  Code_Function_Register("event_user", F_EventUser, 1);
  Code_Function_Register("event_perform_object", F_EventPerformObject, 3);
  Function_Variable_Init();
  Function_Date_Init();
}
