// The event built-ins: performing an event of the calling instance's object, a user event, an
// event of any object, and the parent's version of the running event. Registered by the
// miscellaneous family.
#pragma once
#include "core/Function_Table.h"

void F_EventPerform(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_EventUser(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_EventPerformObject(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_EventInherited(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
