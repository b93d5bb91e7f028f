/*
 * Script routines that run events on demand: each turns its arguments, or the event now running,
 * into an object, type and number and passes them on to PerformInstanceEvent or PerformEvent.
 */
#include "world/builtins/Function_Event.h"

#include <cstdint>

#include "core/code/Error_Report.h"
#include "world/builtins/Function_Game_Args.h"
#include "world/objects/Object_Class.h"
#include "world/objects/Object_Main.h"
#include "world/run/Run_Step.h"

void F_EventPerform(ScriptValue&, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args) {
  GameArgs a(argc, args);
  PerformInstanceEvent(self, other, a.Round(0), a.Round(1));
}

void F_EventUser(ScriptValue&, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args) {
  GameArgs a(argc, args);
  int32_t number = a.Round(0);
  // Tested before the sum below, because number + ev_user0 would otherwise overflow a signed
  // 32-bit integer.
  if (number > INT32_MAX - ev_user0) return;  // no such event
  PerformInstanceEvent(self, other, ev_other, number + ev_user0);
}

void F_EventPerformObject(ScriptValue&, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args) {
  GameArgs a(argc, args);
  PerformEvent(self, other, a.Round(0), a.Round(1), a.Round(2));
}

void F_EventInherited(ScriptValue&, CRunInstance* self, CRunInstance* other, int, ScriptValue*) {
  // A timeline moment's context holds a timeline index, not an object.
  if (g_CurrentEvent.eventType == kEventContextTimeline || g_CurrentEvent.eventType == kEventContextShader) return;
  // Starts from the object recorded in g_CurrentEvent, not from self's own object. Without a
  // parent the call does nothing.
  CObjectDef* parent = Object_ParentOf(Object_Get(g_CurrentEvent.objectIndex));
  if (!parent) return;
  PerformEvent(self, other, parent->m_index, g_CurrentEvent.eventType, g_CurrentEvent.eventNumber);
}
