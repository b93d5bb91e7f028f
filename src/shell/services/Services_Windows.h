// The window and process services the miscellaneous family registers: the window's handle and
// title, the process priority and the clipboard's text.
#pragma once
#include "core/Function_Table.h"

void F_WindowHandle(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_SetProgramPriority(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_SetApplicationTitle(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_ClipboardHasText(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_ClipboardGetText(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_ClipboardSetText(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
