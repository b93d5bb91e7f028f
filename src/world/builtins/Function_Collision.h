// Collision and position queries over the current room's instances, and the contact movers that
// are built on them. Targets: all (-3), an instance id (above 99999) or an object index (the
// object and its descendants); anything else selects nothing.
#pragma once
#include <cstdint>

#include "core/Function_Table.h"
#include "core/variables/Variable_Access.h"
#include "world/instances/Instance_Class.h"
#include "world/instances/Instance_Hash.h"
#include "world/objects/Object_Class.h"
#include "world/objects/Object_Main.h"
#include "world/rooms/Room_Class.h"
#include "world/rooms/Room_Main.h"


// Instance_Find gives this value when nothing matches, whereas Instance_Copy and
// Function_Game_InstanceCreate report failure with -1, so callers must not mix the two up.
constexpr int32_t kNoone = kTargetNoone;
// Splits the non-negative targets: values from here up are instance ids, and values from 0 to just
// below are object indices. Each id also passes a plain "0 or more" test, so code that tells them
// apart has to test for an id first.
constexpr int32_t kFirstInstanceId = kTargetInstanceBase;

// Visits the instances a target names in walk order (the next one is taken before the visit);
// the visitor returns true to stop. Marked and deactivated instances are visited too.
template <typename Visit>
void Instance_WalkTarget(int32_t target, Visit visit);

// Accepts null, so the result of g_InstanceHash.Find can be passed straight in.
// Instance_WalkTarget does no filtering of its own, so visitors that want live instances call this
// first.
bool Instance_Usable(const CRunInstance* instance);  // present, not marked, not deactivated

// The first instance of the target for which the shape test is true, or null.
CRunInstance* Instance_CollisionPoint(CRunInstance* self, float x, float y, int32_t target, bool precise, bool notme);
CRunInstance* Instance_CollisionRectangle(CRunInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                          bool precise, bool notme);
CRunInstance* Instance_CollisionEllipse(CRunInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                        bool precise, bool notme);
CRunInstance* Instance_CollisionLine(CRunInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                     bool precise, bool notme);
CRunInstance* Instance_Position(float x, float y, int32_t target);
CRunInstance* Instance_Nearest(float x, float y, int32_t target);
CRunInstance* Instance_Furthest(float x, float y, int32_t target);
// Self placed at (x, y) for the search only.
CRunInstance* Instance_Place(CRunInstance* self, float x, float y, int32_t target);
// -1 and -2 name self's and other's ids.
bool Instance_PlaceMeeting(CRunInstance* self, CRunInstance* other, float x, float y, int32_t target);
bool Instance_PlaceEmpty(CRunInstance* self, float x, float y);
// Instance_MoveRandom asks this about each position it draws and moves the instance only after a
// true answer.
bool Instance_PlaceFree(CRunInstance* self, float x, float y);
int32_t Instance_Number(CRunInstance* self, CRunInstance* other, int32_t target);
bool Instance_PositionEmpty(float x, float y);
bool Instance_PositionMeeting(CRunInstance* self, CRunInstance* other, float x, float y, int32_t target);
void Instance_PositionDestroy(float x, float y);
void Instance_PositionChange(float x, float y, int32_t object, bool performEvents);

void Instance_MoveContact(CRunInstance* self, float direction, float maxDistance, bool all);
void Instance_MoveOutside(CRunInstance* self, float direction, float maxDistance, bool all);
void Instance_MoveBounce(CRunInstance* self, bool advanced, bool all);

// Built-in routines.
void F_CollisionPoint(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_CollisionRectangle(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
// Has no Instance_ function of its own above. It is registered with 6 arguments where the
// rectangle, ellipse and line take 7.
void F_CollisionCircle(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_CollisionEllipse(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_CollisionLine(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_InstancePosition(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_InstanceNearest(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_InstanceFurthest(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_InstancePlace(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_PlaceMeeting(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_PlaceEmpty(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_PlaceFree(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_InstanceNumber(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_PositionEmpty(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_PositionMeeting(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_PositionDestroy(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_PositionChange(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
// Registered with a single argument, while the solid and all variants below take two.
void F_MoveContact(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_MoveContactSolid(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_MoveContactAll(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_MoveOutsideSolid(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_MoveOutsideAll(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
// Registered under two names, move_bounce and move_bounce_solid, so a change here alters both
// built-ins.
void F_MoveBounceSolid(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_MoveBounceAll(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);

template <typename Visit>
void Instance_WalkTarget(int32_t target, Visit visit) {
  // Target 100000 takes the id branch, target 5 the object branch, and a negative target other
  // than kTargetAll matches no branch and visits nothing. Self (-1) and other (-2) are therefore
  // for the caller to resolve before walking.
  if (target == kTargetAll) {
    CRunRoom* room = Room_Current();
    if (!room) return;
    // Walks only the active list. Flagging an instance merely queues its move between lists, so
    // one that has just been deactivated can still turn up here.
    for (CRunInstance* i = room->m_active.first; i;) {
      // Saved first because the visitor may unlink i. It must leave the following instance in
      // place, since the walk continues from there.
      CRunInstance* next = i->next;
      if (visit(i)) return;
      i = next;
    }
  } else if (target >= kFirstInstanceId) {
    // The hash also finds deactivated instances, which the active list does not hold. An unknown
    // id visits nothing, and the visitor's return value has no effect as there is at most one
    // visit.
    if (CRunInstance* i = g_InstanceHash.Find(target)) visit(i);
  } else if (target >= 0) {
    CObjectDef* object = Object_Get(target);
    if (!object) return;
    // The family list holds the instances of the object and of its descendants, so no walk up or
    // down the object tree is needed.
    for (auto* node = object->m_familyInstances.First(); node;) {
      // The node, not just the instance, may go away during the visit, so its successor is read
      // beforehand.
      auto* next = node->next;
      if (visit(node->value)) return;
      node = next;
    }
  }
}
