// The game family of built-ins: the room and game built-ins, and the registration of every
// built-in of the family (queries, movers, instances, motion planning, rooms and saves).
#pragma once
#include "core/Function_Table.h"
// The other direct entries of compiled code (instance create, destroy, exists and number).
#include "world/builtins/Function_Motion.h"

// Registers the family's 83 built-ins in their fixed order and plugs the queued game load into
// the step.
void Function_Game_Init();

// Direct entry for compiled code: room_goto_next.
void Function_Game_RoomGotoNext();

void F_RoomGoto(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_RoomGotoPrevious(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_RoomGotoNext(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_RoomPrevious(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_RoomNext(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_RoomRestart(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_GameEnd(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_GameRestart(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_GameLoad(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_GameSave(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_GameSaveBuffer(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_GameLoadBuffer(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_TransitionDefine(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_TransitionExists(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_Sleep(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
