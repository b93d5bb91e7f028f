// The motion and instance built-ins: moving the calling instance, creating, copying, changing,
// finding and destroying instances, and deactivating and activating them. Also the direct
// entries that compiled game code calls with plain numbers.
#pragma once
#include <cstdint>

#include "core/Function_Table.h"

// Only pointers to this class appear below, so the forward declaration is enough here; a file that
// looks inside an instance must include the full class itself.
class CRunInstance;

// Direct entries for compiled code.
int32_t Function_Game_InstanceCreate(float x, float y, int32_t object);  // the new id, or -1
// There is no target parameter, unlike the two queries below, so self is the only instance a
// caller can name.
void Function_Game_InstanceDestroy(CRunInstance* self);
// The target is a plain number, and self and other travel with it, so compiled code has to pass
// both along with the number it tests.
bool Function_Game_InstanceExists(CRunInstance* self, CRunInstance* other, int32_t target);
int32_t Function_Game_InstanceNumber(CRunInstance* self, CRunInstance* other, int32_t target);

// This has the same parameters and result type as Function_Game_InstanceExists above, so a change
// to one signature should be checked against the other.
bool Instance_Exists(CRunInstance* self, CRunInstance* other, int32_t target);
// The id of the n-th live, active instance of the target, or noone.
int32_t Instance_Find(int32_t target, int32_t n);
// The id of the copy, or -1 without a current room.
int32_t Instance_Copy(CRunInstance* self, bool performEvents);
// The two snap sizes are separate for each axis, and nothing is returned, so a caller that needs
// the new position must read it from the instance.
void Instance_MoveRandom(CRunInstance* self, float hsnap, float vsnap);
// Self is const here, so the test cannot move the instance through this pointer; the move
// functions around it take a mutable one.
bool Instance_PlaceSnapped(const CRunInstance* self, float hsnap, float vsnap);
void Instance_MoveWrap(CRunInstance* self, bool horizontal, bool vertical, float margin);
double Instance_DistanceToPoint(CRunInstance* self, float x, float y);
double Instance_DistanceToObject(CRunInstance* self, CRunInstance* other, int32_t target);

// The flag comes with self because leaving the caller out needs to know who the caller is.
// Instance_ActivateAll below needs neither.
void Instance_DeactivateAll(CRunInstance* self, bool notme);
void Instance_DeactivateObject(CRunInstance* self, CRunInstance* other, int32_t target);
// The region is a corner and a size, not two corners. An area from (100, 50) to (300, 200) is
// passed as left 100, top 50, width 200, height 150.
void Instance_DeactivateRegion(CRunInstance* self, float left, float top, float width, float height, bool inside,
                               bool notme);
void Instance_ActivateAll();
void Instance_ActivateObject(CRunInstance* self, CRunInstance* other, int32_t target);
// It uses the same corner-and-size form as Instance_DeactivateRegion, but with no self and no
// notme, so a caller cannot be singled out.
void Instance_ActivateRegion(float left, float top, float width, float height, bool inside);

// The F_ functions from here down share one signature, the shape in which built-ins are entered in
// the function table. Their answer goes out through result instead of a return value, and argc
// tells how many entries of args may be read.
void F_MoveRandom(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_PlaceSnapped(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_MoveSnap(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_MoveTowardsPoint(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_MoveWrap(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_MotionSet(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_MotionAdd(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_DistanceToPoint(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_DistanceToObject(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_PathStart(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_PathEnd(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
// Script code gets the new id through result, while compiled code gets it as the return value of
// Function_Game_InstanceCreate.
void F_InstanceCreate(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_InstanceCopy(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_InstanceDestroy(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_InstanceChange(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_InstanceSprite(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_InstanceFind(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_InstanceExists(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_InstanceDeactivateAll(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_InstanceDeactivateObject(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc,
                                ScriptValue* args);
void F_InstanceDeactivateRegion(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc,
                                ScriptValue* args);
void F_InstanceActivateAll(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_InstanceActivateObject(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc,
                              ScriptValue* args);
void F_InstanceActivateRegion(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc,
                              ScriptValue* args);
