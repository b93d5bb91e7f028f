/*
 * Moves an instance towards a goal one step at a time, either straight or steering around what is
 * in the way, and records such steps as a path. The path functions repeat the matching step
 * function on the real instance until it reports the goal or they give up, and SavedMotion then
 * puts the instance back. Steering follows one group of settings shared by all instances. The
 * built-in routines convert script arguments and choose what counts as an obstacle.
 */
#include "world/motion/Motion_Planning.h"

#include <cmath>

#include "core/code/Error_Report.h"
#include "world/builtins/Function_Collision.h"
#include "world/builtins/Function_Game_Args.h"
#include "world/motion/Path_Class.h"
#include "world/motion/Path_Main.h"

namespace {

constexpr float kPiF = 3.1415927f;
constexpr float kPathPointSpeed = 100;
// Rounds in a row without moving after which a potential path gives up: a full turn on the
// spot takes at most 360 rounds, after which nothing can change any more.
constexpr int kStillRoundsLimit = 361;

PotentialSettings g_settings;

float Distance(float x1, float y1, float x2, float y2) {
  float dx = x2 - x1, dy = y2 - y1;
  return std::sqrt(dx * dx + dy * dy);
}

// fmod keeps the sign, so negative angles get a full turn added: -30 gives 330, while 450 gives
// 90.
float Normalised(float degrees) {
  double d = std::fmod(static_cast<double>(degrees), 360.0);
  if (d < 0) d += 360.0;
  // A tiny negative plus 360 can round to exactly 360.
  if (d >= 360.0) d -= 360.0;
  return static_cast<float>(d);
}

// The instance's place and direction, put back when a path built-in ends.
struct SavedMotion {
  explicit SavedMotion(CRunInstance* i) : instance(i), x(i->x), y(i->y), direction(i->direction) {}
  ~SavedMotion() {
    instance->SetPosition(x, y);
    instance->SetDirection(direction);
  }
  CRunInstance* instance;
  float x, y, direction;
};

void StartPath(CMotionPath* path) {
  path->Clear();
  path->SetKind(kPathStraight);
  path->SetClosed(false);
}

// Takes the step only if the turn is small enough and both the probe ahead and the landing place
// are free. Otherwise nothing changes, and the caller can try another direction.
bool PotentialTry(CRunInstance* self, float dir, float step, int32_t target, bool checkall) {
  float turn = std::fabs(Normalised(dir) - Normalised(self->direction));
  // The shorter way round: from 350 to 10 the difference is 340 and the turn 20.
  if (turn > 180) turn = 360 - turn;
  if (turn > g_settings.maxrot) return false;
  float a = dir * kPiF / 180.0f;
  float c = std::cos(a), s = std::sin(a);
  // With ahead 3 and step 4 the probe lies 12 away.
  float reach = g_settings.ahead * step;
  if (!Motion_IsFree(self, self->x + c * reach, self->y - s * reach, target, checkall)) return false;
  // Minus on y, because y grows downwards while angles run anticlockwise.
  float nx = self->x + c * step, ny = self->y - s * step;
  if (!Motion_IsFree(self, nx, ny, target, checkall)) return false;
  self->SetDirection(dir);
  self->SetPosition(nx, ny);
  return true;
}

}  // namespace

const PotentialSettings& Motion_GetPotentialSettings() { return g_settings; }

// Values below 1 become 1. With a rotstep of 0 the loop in Motion_PotentialStep would not end, and
// with a maxrot of 0 turning on the spot would change nothing.
void Motion_PotentialSettings(float maxrot, float rotstep, float ahead, bool onspot) {
  g_settings.maxrot = maxrot < 1 ? 1 : maxrot;
  g_settings.rotstep = rotstep < 1 ? 1 : rotstep;
  g_settings.ahead = ahead < 1 ? 1 : ahead;
  g_settings.onspot = onspot;
}

void Motion_ResetPotentialSettings() { g_settings = PotentialSettings{}; }

// checkall counts only for kTargetAll; for any other target Instance_PlaceMeeting alone decides.
bool Motion_IsFree(CRunInstance* self, float x, float y, int32_t target, bool checkall) {
  if (target != kTargetAll) return !Instance_PlaceMeeting(self, nullptr, x, y, target);
  return checkall ? Instance_PlaceEmpty(self, x, y) : Instance_PlaceFree(self, x, y);
}

float Motion_PointDirection(float x1, float y1, float x2, float y2) {
  float dx = x2 - x1, dy = y2 - y1;
  if (dx == 0) return dy > 0 ? 270.0f : (dy < 0 ? 90.0f : 0.0f);
  float d = std::atan2(dy, dx) * 180.0f / kPiF;
  // With y downwards atan2 runs the other way round, so it is mirrored: from (0, 0) to (10, 10) it
  // gives 45, which becomes 315.
  return d <= 0 ? -d : 360.0f - d;
}

// The result says whether the goal lay within this step, not whether the instance moved. If the
// new place is not free, position and direction both stay.
bool Motion_LinearStep(CRunInstance* self, float xg, float yg, float step, int32_t target, bool checkall) {
  if (!self) return false;
  if (self->x == xg && self->y == yg) return true;
  float d = Distance(self->x, self->y, xg, yg);
  bool reached = step >= d;
  // From (0, 0) to (30, 40) d is 50, so a step of 10 leads to (6, 8).
  float nx = reached ? xg : self->x + (xg - self->x) * step / d;
  float ny = reached ? yg : self->y + (yg - self->y) * step / d;
  if (Motion_IsFree(self, nx, ny, target, checkall)) {
    // Worked out from the old position, so it has to come before the move.
    self->SetDirection(Motion_PointDirection(self->x, self->y, nx, ny));
    self->SetPosition(nx, ny);
  }
  return reached;
}

bool Motion_LinearPath(CRunInstance* self, CMotionPath* path, float xg, float yg, float step, int32_t target,
                       bool checkall) {
  // Refused before StartPath, so the path keeps its old points.
  if (!self || !path || step <= 0) return false;
  SavedMotion saved(self);
  StartPath(path);
  for (;;) {
    path->AddPoint(self->x, self->y, kPathPointSpeed);
    float x = self->x, y = self->y;
    if (Motion_LinearStep(self, xg, yg, step, target, checkall)) {
      path->AddPoint(xg, yg, kPathPointSpeed);
      return true;
    }
    // Without movement the next round would meet the same obstacle, and the loop would not end.
    // The points recorded so far stay in the path.
    if (self->x == x && self->y == y) return false;
  }
}

bool Motion_PotentialStep(CRunInstance* self, float xg, float yg, float step, int32_t target, bool checkall) {
  if (!self) return false;
  if (self->x == xg && self->y == yg) return true;
  // Within one step of the goal the turn limit no longer applies, and true is returned even if the
  // goal is not free.
  if (step >= Distance(self->x, self->y, xg, yg)) {
    if (Motion_IsFree(self, xg, yg, target, checkall)) {
      self->SetDirection(Motion_PointDirection(self->x, self->y, xg, yg));
      self->SetPosition(xg, yg);
    }
    return true;
  }
  float g = Motion_PointDirection(self->x, self->y, xg, yg);
  // Fans out from the goal direction: with rotstep 10 it tries g, then g - 10, g + 10, g - 20 and
  // so on up to 170 either side. The first that passes has already moved the instance.
  for (float m = 0; m < 180; m += g_settings.rotstep) {
    if (PotentialTry(self, g - m, step, target, checkall)) return false;
    if (PotentialTry(self, g + m, step, target, checkall)) return false;
  }
  // No direction worked. Turning brings others within maxrot for the next call.
  if (g_settings.onspot) self->SetDirection(self->direction + g_settings.maxrot);
  return false;
}

bool Motion_PotentialPath(CRunInstance* self, CMotionPath* path, float xg, float yg, float step, float factor,
                          int32_t target, bool checkall) {
  if (!self || !path || factor < 1 || step <= 0) return false;
  SavedMotion saved(self);
  StartPath(path);
  path->AddPoint(self->x, self->y, kPathPointSpeed);
  // A goal 100 away with factor 4 is given up once the path is longer than 400.
  float limit = Distance(self->x, self->y, xg, yg) * factor;
  int stillRounds = 0;
  for (;;) {
    float x = self->x, y = self->y;
    if (Motion_PotentialStep(self, xg, yg, step, target, checkall)) {
      path->AddPoint(xg, yg, kPathPointSpeed);
      return true;
    }
    path->AddPoint(self->x, self->y, kPathPointSpeed);
    if (path->GetLength() > limit) return false;
    // A round without movement is not the end here as it is in Motion_LinearPath, since the
    // instance may have turned on the spot. Any movement starts the count again.
    stillRounds = self->x == x && self->y == y ? stillRounds + 1 : 0;
    if (stillRounds >= kStillRoundsLimit) return false;
  }
}

// Null means the error is already reported; the callers then return and leave their result
// untouched.
CMotionPath* Motion_PathForWriting(int32_t index) {
  if (!Path_Exists(index)) {
    Code_Error_Report("Trying to assign to a non-existing path.", false);
    return nullptr;
  }
  return Path_Get(index);
}

// ---- built-in routines ----

void F_MpLinearStep(ScriptValue& result, CRunInstance* self, CRunInstance*, int argc, ScriptValue* args) {
  GameArgs a(argc, args);
  SetResult(result, Motion_LinearStep(self, a.Float(0), a.Float(1), a.Float(2), kTargetAll, a.Flag(3)) ? 1 : 0);
}

void F_MpLinearStepObject(ScriptValue& result, CRunInstance* self, CRunInstance*, int argc, ScriptValue* args) {
  GameArgs a(argc, args);
  // The false matters only if the script passes kTargetAll as the object; Instance_PlaceFree then
  // decides.
  SetResult(result, Motion_LinearStep(self, a.Float(0), a.Float(1), a.Float(2), a.Round(3), false) ? 1 : 0);
}

void F_MpLinearPath(ScriptValue& result, CRunInstance* self, CRunInstance*, int argc, ScriptValue* args) {
  GameArgs a(argc, args);
  CMotionPath* path = Motion_PathForWriting(a.Round(0));
  if (!path) return;
  SetResult(result, Motion_LinearPath(self, path, a.Float(1), a.Float(2), a.Float(3), kTargetAll, a.Flag(4)) ? 1 : 0);
}

void F_MpLinearPathObject(ScriptValue& result, CRunInstance* self, CRunInstance*, int argc, ScriptValue* args) {
  GameArgs a(argc, args);
  CMotionPath* path = Motion_PathForWriting(a.Round(0));
  if (!path) return;
  SetResult(result, Motion_LinearPath(self, path, a.Float(1), a.Float(2), a.Float(3), a.Round(4), false) ? 1 : 0);
}

void F_MpPotentialSettings(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  GameArgs a(argc, args);
  Motion_PotentialSettings(a.Float(0), a.Float(1), a.Float(2), a.Flag(3));
}

void F_MpPotentialStep(ScriptValue& result, CRunInstance* self, CRunInstance*, int argc, ScriptValue* args) {
  GameArgs a(argc, args);
  SetResult(result, Motion_PotentialStep(self, a.Float(0), a.Float(1), a.Float(2), kTargetAll, a.Flag(3)) ? 1 : 0);
}

void F_MpPotentialStepObject(ScriptValue& result, CRunInstance* self, CRunInstance*, int argc, ScriptValue* args) {
  GameArgs a(argc, args);
  SetResult(result, Motion_PotentialStep(self, a.Float(0), a.Float(1), a.Float(2), a.Round(3), false) ? 1 : 0);
}

void F_MpPotentialPath(ScriptValue& result, CRunInstance* self, CRunInstance*, int argc, ScriptValue* args) {
  GameArgs a(argc, args);
  CMotionPath* path = Motion_PathForWriting(a.Round(0));
  if (!path) return;
  // Gives 0 both when no way was found and when the arguments were refused, such as a factor below
  // 1.
  SetResult(result, Motion_PotentialPath(self, path, a.Float(1), a.Float(2), a.Float(3), a.Float(4), kTargetAll,
                                         a.Flag(5))
                        ? 1
                        : 0);
}

void F_MpPotentialPathObject(ScriptValue& result, CRunInstance* self, CRunInstance*, int argc, ScriptValue* args) {
  GameArgs a(argc, args);
  CMotionPath* path = Motion_PathForWriting(a.Round(0));
  if (!path) return;
  SetResult(result, Motion_PotentialPath(self, path, a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Round(5), false)
                        ? 1
                        : 0);
}
