// Motion planning for the calling instance: straight-line steps and paths, and steps and paths
// that steer around obstacles by trying directions to either side of the goal.
#pragma once
#include <cstdint>

#include "core/Function_Table.h"

class CRunInstance;
class CMotionPath;

struct PotentialSettings {
  float maxrot = 30;
  float rotstep = 10;
  float ahead = 3;
  bool onspot = true;
};
const PotentialSettings& Motion_GetPotentialSettings();
// Values below 1 become 1.
void Motion_PotentialSettings(float maxrot, float rotstep, float ahead, bool onspot);
void Motion_ResetPotentialSettings();

// Target -3 tests with place_empty (checkall) or place_free; any other target with place_meeting.
bool Motion_IsFree(CRunInstance* self, float x, float y, int32_t target, bool checkall);
float Motion_PointDirection(float x1, float y1, float x2, float y2);

// True when the goal is within one step.
bool Motion_LinearStep(CRunInstance* self, float xg, float yg, float step, int32_t target, bool checkall);
bool Motion_PotentialStep(CRunInstance* self, float xg, float yg, float step, int32_t target, bool checkall);
// True when a path to the goal was written; the instance's position and direction are restored.
bool Motion_LinearPath(CRunInstance* self, CMotionPath* path, float xg, float yg, float step, int32_t target,
                       bool checkall);
bool Motion_PotentialPath(CRunInstance* self, CMotionPath* path, float xg, float yg, float step, float factor,
                          int32_t target, bool checkall);

void F_MpLinearStep(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_MpLinearPath(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_MpLinearStepObject(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_MpLinearPathObject(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_MpPotentialSettings(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_MpPotentialStep(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_MpPotentialPath(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_MpPotentialStepObject(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc,
                             ScriptValue* args);
void F_MpPotentialPathObject(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc,
                             ScriptValue* args);

// The path of a path built-in, or null after reporting "Trying to assign to a non-existing path.".
CMotionPath* Motion_PathForWriting(int32_t index);
