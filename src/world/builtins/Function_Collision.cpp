/*
 * Answers scripts' questions about which instances lie at a point, in a shape or in self's way,
 * and moves, bounces, changes or destroys instances on the strength of the answers. The F_
 * routines at the end unpack script arguments and call the Instance_ functions, which do the work
 * through a few shared helpers. Most searches run through FirstHit, while the place tests put self
 * at the asked position for the length of the search and then restore it. The movement functions
 * are built on those place tests, so they follow the same idea of what is free.
 */
#include "world/builtins/Function_Collision.h"

#include <cmath>
#include <string>

#include "core/code/Error_Report.h"
#include "world/builtins/Function_Game_Args.h"
#include "world/run/Run_Global.h"
#include "world/run/Run_Step.h"

namespace {

constexpr float kPiF = 3.1415927f;
// Compared with squared distances, so the nearest search finds only instances less than 10000
// units away.
constexpr float kNearestStart = 100000000.0f;
// The step count used when a script gives no positive maximum distance; a step is one unit long.
constexpr int32_t kContactSteps = 1000;
// Steps of 10 degrees reach 350 degrees from the start, which is a full turn without probing the
// start angle itself.
constexpr int kBounceProbes = 35;

double IdOf(const CRunInstance* instance) { return instance ? instance->id : kNoone; }

// The first usable instance of the target for which the test holds.
template <typename Test>
CRunInstance* FirstHit(CRunInstance* self, int32_t target, bool notme, Test test) {
  // The only candidate would be self, which notme rules out, so the walk can be skipped.
  if (notme && self && target >= kFirstInstanceId && target == self->id) return nullptr;
  CRunInstance* found = nullptr;
  // Returning true reports a hit and ends the walk; false moves on to the next instance.
  Instance_WalkTarget(target, [&](CRunInstance* i) {
    if (notme && i == self) return false;
    if (!Instance_Usable(i)) return false;
    if (!test(i)) return false;
    found = i;
    return true;
  });
  return found;
}

// Moves self to (x, y) for the length of a search and always puts it back.
template <typename Search>
auto WithSelfAt(CRunInstance* self, float x, float y, Search search) {
  // x and y arrive by value, so callers may pass self's own coordinates. The outcome is kept in a
  // local because self must be back in place before the caller sees it.
  float oldX = self->x, oldY = self->y;
  self->SetPosition(x, y);
  auto outcome = search();
  self->SetPosition(oldX, oldY);
  return outcome;
}

// With all set, any instance in the way blocks; otherwise only solid ones do.
bool FreeAt(CRunInstance* self, float x, float y, bool all) {
  return all ? Instance_PlaceEmpty(self, x, y) : Instance_PlaceFree(self, x, y);
}

int32_t StepsFor(float maxDistance) { return maxDistance <= 0 ? kContactSteps : Convert::RoundToInt32(maxDistance); }

// Directions are in degrees, counter-clockwise, while y grows downwards, hence the minus sign:
// direction 90 gives a dx of about 0 and a dy of -1, one unit up.
void UnitStep(float direction, float* dx, float* dy) {
  float a = direction * kPiF / 180.0f;
  *dx = std::cos(a);
  *dy = -std::sin(a);
}

// -1 and -2 name self's and other's ids for the two queries that translate them.
int32_t TranslateSelfOther(CRunInstance* self, CRunInstance* other, int32_t target) {
  // When the instance is null its constant is passed on untranslated, and the search has to deal
  // with it.
  if (target == kTargetSelf && self) return self->id;
  if (target == kTargetOther && other) return other->id;
  return target;
}

// Finds the instance whose position is nearest to or furthest from (x, y), as decided by better.
// Squared distances keep the same order as real ones, so no root is taken: from (0, 0), instances
// at (3, 4) and (6, 8) measure 25 and 100. Every candidate has to be seen, so the callback never
// ends the walk. Both callers compare strictly, so on a tie the instance met first stays.
template <typename Better>
CRunInstance* Extreme(float x, float y, int32_t target, float start, Better better) {
  // A single instance's id is not a group to choose from and finds nothing.
  if (target >= kFirstInstanceId) return nullptr;
  CRunInstance* found = nullptr;
  float best = start;
  Instance_WalkTarget(target, [&](CRunInstance* i) {
    if (!Instance_Usable(i)) return false;
    float dx = x - i->x, dy = y - i->y;
    float measure = dx * dx + dy * dy;
    if (better(measure, best)) {
      best = measure;
      found = i;
    }
    return false;
  });
  return found;
}

}  // namespace

bool Instance_Usable(const CRunInstance* instance) { return instance && !instance->marked && !instance->deactivated; }

CRunInstance* Instance_CollisionPoint(CRunInstance* self, float x, float y, int32_t target, bool precise, bool notme) {
  return FirstHit(self, target, notme, [&](CRunInstance* i) { return i->CollisionPoint(x, y, precise); });
}

CRunInstance* Instance_CollisionRectangle(CRunInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                          bool precise, bool notme) {
  return FirstHit(self, target, notme, [&](CRunInstance* i) { return i->CollisionRectangle(x1, y1, x2, y2, precise); });
}

CRunInstance* Instance_CollisionEllipse(CRunInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                        bool precise, bool notme) {
  return FirstHit(self, target, notme, [&](CRunInstance* i) { return i->CollisionEllipse(x1, y1, x2, y2, precise); });
}

CRunInstance* Instance_CollisionLine(CRunInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                     bool precise, bool notme) {
  return FirstHit(self, target, notme, [&](CRunInstance* i) { return i->CollisionLine(x1, y1, x2, y2, precise); });
}

// No self is passed and notme is off, so the instance running the script can be the result.
CRunInstance* Instance_Position(float x, float y, int32_t target) {
  return FirstHit(nullptr, target, false, [&](CRunInstance* i) { return i->CollisionPoint(x, y, true); });
}

CRunInstance* Instance_Nearest(float x, float y, int32_t target) {
  return Extreme(x, y, target, kNearestStart, [](float measure, float best) { return best > measure; });
}

// The start of -1 lies below any squared distance, so an instance exactly on the point, measuring
// 0, can still be found.
CRunInstance* Instance_Furthest(float x, float y, int32_t target) {
  return Extreme(x, y, target, -1.0f, [](float measure, float best) { return measure > best; });
}

// Tests the target's instances against self as if self stood at (x, y). notme is off, so self is
// not skipped here; whether it collides with itself is left to CollisionInstance.
CRunInstance* Instance_Place(CRunInstance* self, float x, float y, int32_t target) {
  if (!self) return nullptr;
  return WithSelfAt(self, x, y, [&] {
    return FirstHit(self, target, false, [&](CRunInstance* i) { return i->CollisionInstance(self, true); });
  });
}

bool Instance_PlaceMeeting(CRunInstance* self, CRunInstance* other, float x, float y, int32_t target) {
  // Instance_Place does not translate the self and other constants itself, so that happens before
  // the call.
  return Instance_Place(self, x, y, TranslateSelfOther(self, other, target)) != nullptr;
}

namespace {

// Shared by the two place tests below. A null self has nothing to collide with and counts as
// clear, as does a walk that meets no instance.
bool PlaceClear(CRunInstance* self, float x, float y, bool solidOnly) {
  if (!self) return true;
  return WithSelfAt(self, x, y, [&] {
    bool hit = false;
    Instance_WalkTarget(kTargetAll, [&](CRunInstance* i) {
      // Skipping non-solid instances before the collision test is all that separates place_free
      // from place_empty.
      if (solidOnly && !i->solid) return false;
      // The walk stops on the first true, so after it hit is true exactly when some instance was
      // in the way.
      hit = i->CollisionInstance(self, true);
      return hit;
    });
    return !hit;
  });
}

}  // namespace

bool Instance_PlaceEmpty(CRunInstance* self, float x, float y) { return PlaceClear(self, x, y, false); }
bool Instance_PlaceFree(CRunInstance* self, float x, float y) { return PlaceClear(self, x, y, true); }

// Counts the usable instances a target names. Self, other and a single id can only give 0 or 1 and
// are settled first; only the whole room and object targets need a walk.
int32_t Instance_Number(CRunInstance* self, CRunInstance* other, int32_t target) {
  if (target == kTargetSelf) return Instance_Usable(self) ? 1 : 0;
  if (target == kTargetOther) return Instance_Usable(other) ? 1 : 0;
  if (target >= kFirstInstanceId) return Instance_Usable(g_InstanceHash.Find(target)) ? 1 : 0;
  // Besides answering 0 for unknown targets, this guards the Object_Get call below, whose result
  // is used without a null check.
  if (target != kTargetAll && (target < 0 || !Object_Exists(target))) return 0;
  int32_t count = 0;
  Instance_WalkTarget(target, [&](CRunInstance* i) {
    if (Instance_Usable(i)) ++count;
    return false;
  });
  // The constant for all instances is no object index, so it must not reach Object_Get.
  if (target == kTargetAll) return count;
  // Instances changed into the object during this stage join its list only after the stage.
  const SLinkedList<CRunInstance>& family = Object_Get(target)->m_familyInstances;
  // The family check keeps an instance that is already in the list from being counted twice: with
  // 3 counted by the walk and 2 usable pending ones of this object, one of them already in the
  // family, the answer is 4. Only an exact object match is added here, not an instance changing
  // into a child object.
  for (CRunInstance* i : Instance_Pending(PendingList::ObjectChange)) {
    if (Instance_Usable(i) && i->object_index == target && !family.Contains(i)) ++count;
  }
  return count;
}

bool Instance_PositionEmpty(float x, float y) { return Instance_Position(x, y, kTargetAll) == nullptr; }

bool Instance_PositionMeeting(CRunInstance* self, CRunInstance* other, float x, float y, int32_t target) {
  return Instance_Position(x, y, TranslateSelfOther(self, other, target)) != nullptr;
}

void Instance_PositionDestroy(float x, float y) {
  Instance_WalkTarget(kTargetAll, [&](CRunInstance* i) {
    if (i->CollisionPoint(x, y, true) && !i->destroying) {
      // Set before the event runs, so that a destroy event which destroys at the same position
      // does not run again for this instance.
      i->destroying = 1;
      PerformEvent(i, i, i->object_index, ev_destroy, 0);
      // Marked only after the event, because a marked instance no longer counts as usable and its
      // own destroy code could not find it.
      i->marked = 1;
    }
    return false;
  });
}

void Instance_PositionChange(float x, float y, int32_t object, bool performEvents) {
  // Checked once before the walk, so a bad object gives one report however many instances lie at
  // the point.
  if (!Object_Exists(object)) {
    Code_Error_Report(("Asking to change into non-existing object: " + std::to_string(object)).c_str(), false);
    return;
  }
  Instance_WalkTarget(kTargetAll, [&](CRunInstance* i) {
    if (i->CollisionPoint(x, y, true)) Run_InstanceChange(i, object, performEvents);
    return false;
  });
}

// Moves self one unit at a time until the next step would be blocked. Each position is tested
// before it is taken, so self ends on the last free one: with direction 0, a maximum of 10 and a
// block that is first hit 4 units to the right, it moves 3 units.
void Instance_MoveContact(CRunInstance* self, float direction, float maxDistance, bool all) {
  if (!self) return;
  int32_t steps = StepsFor(maxDistance);
  float dx, dy;
  UnitStep(direction, &dx, &dy);
  // A self that already overlaps something does not move at all; getting free is the task of
  // Instance_MoveOutside.
  if (!FreeAt(self, self->x, self->y, all)) return;
  for (int32_t i = 1; i <= steps; ++i) {
    float nx = self->x + dx, ny = self->y + dy;
    if (!FreeAt(self, nx, ny, all)) return;
    self->SetPosition(nx, ny);
  }
}

// The counterpart of Instance_MoveContact: moves first and tests afterwards, until self is free.
// If it becomes free 3 units on, a maximum of 10 gives 3 moves, while a maximum of 2 leaves it 2
// units along and still blocked. A self that starts free stays put.
void Instance_MoveOutside(CRunInstance* self, float direction, float maxDistance, bool all) {
  if (!self) return;
  int32_t steps = StepsFor(maxDistance);
  float dx, dy;
  UnitStep(direction, &dx, &dy);
  bool free = FreeAt(self, self->x, self->y, all);
  for (int32_t moves = 0; !free && moves < steps; ++moves) {
    self->SetPosition(self->x + dx, self->y + dy);
    free = FreeAt(self, self->x, self->y, all);
  }
}

namespace {

void BounceSimple(CRunInstance* self, bool all) {
  float x = self->x, y = self->y;
  // All three probes use the speeds from before the bounce, so they must be finished before any
  // speed is changed.
  bool h = FreeAt(self, x + self->hspeed, y, all);
  bool v = FreeAt(self, x, y + self->vspeed, all);
  bool d = FreeAt(self, x + self->hspeed, y + self->vspeed, all);
  if (!h) {
    self->SetHSpeed(-self->hspeed);
    if (!v) self->SetVSpeed(-self->vspeed);
  } else if (!v) {
    // Only vertical movement is blocked, as on a floor: speeds of (4, 3) become (4, -3).
    self->SetVSpeed(-self->vspeed);
  } else if (!d) {
    // Each axis is free alone but not both together, so self is heading into a corner and turns
    // back on both.
    self->SetHSpeed(-self->hspeed);
    self->SetVSpeed(-self->vspeed);
  }
}

// Probes directions from t in steps of `sign` × 10; returns the last probed angle and whether
// the search stopped at a free one.
float BounceProbe(CRunInstance* self, bool all, float t, float sign, bool* collided, bool* stoppedFree) {
  float angle = t;
  *stoppedFree = false;
  // The first probe is already 10 degrees away from t. If none is free, the angle returned is t
  // plus or minus 350. collided is only ever set here, never cleared, so it gathers the result of
  // both sweeps and of the caller's own test.
  for (int k = 1; k <= kBounceProbes; ++k) {
    angle = t + sign * 10.0f * static_cast<float>(k);
    float a = angle * kPiF / 180.0f;
    if (FreeAt(self, self->x + std::cos(a) * self->speed, self->y - std::sin(a) * self->speed, all)) {
      *stoppedFree = true;
      break;
    }
    *collided = true;
  }
  return angle;
}

}  // namespace

// Turns self away from what blocks it. The simple form flips speed components; the advanced form
// sweeps both ways for the nearest free directions and reflects the movement about the surface
// they suggest.
void Instance_MoveBounce(CRunInstance* self, bool advanced, bool all) {
  if (!self) return;
  bool collided = false;
  if (!FreeAt(self, self->x, self->y, all)) {
    // Self already overlaps something, so the probes start from its previous position, and the
    // overlap counts as a collision even if they all turn out free.
    self->SetPosition(self->xprevious, self->yprevious);
    collided = true;
  }
  if (!advanced) return BounceSimple(self, all);
  // Rounded to a multiple of 10, so 47 becomes 50 and the probes fall on whole tens.
  float t = static_cast<float>(Convert::RoundToInt32(self->direction / 10.0f) * 10);
  bool stoppedFree = false;
  float c1 = BounceProbe(self, all, t, -1.0f, &collided, &stoppedFree);
  float c2 = BounceProbe(self, all, t, 1.0f, &collided, &stoppedFree);
  // No probe was blocked and self did not overlap anything, so the exact direction is kept instead
  // of a rounded one.
  if (stoppedFree && !collided) return;
  // The two free angles lie along the surface, and this mirrors t about it. Heading at 40 into a
  // vertical wall, with free angles of -90 and 90, gives -90 + 90 + 180 - 40 = 140.
  self->SetDirection(c1 + c2 + 180.0f - t);
}

// ---- built-in routines ----

void F_CollisionPoint(ScriptValue& result, CRunInstance* self, CRunInstance*, int argc, ScriptValue* args) {
  GameArgs a(argc, args);
  SetResult(result, IdOf(Instance_CollisionPoint(self, a.Float(0), a.Float(1), a.Round(2), a.Flag(3), a.Flag(4))));
}

void F_CollisionRectangle(ScriptValue& result, CRunInstance* self, CRunInstance*, int argc, ScriptValue* args) {
  GameArgs a(argc, args);
  SetResult(result, IdOf(Instance_CollisionRectangle(self, a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Round(4),
                                                     a.Flag(5), a.Flag(6))));
}

void F_CollisionCircle(ScriptValue& result, CRunInstance* self, CRunInstance*, int argc, ScriptValue* args) {
  GameArgs a(argc, args);
  // The circle is passed on as the ellipse in its bounding box: centre (100, 50) and radius 10
  // give (90, 40) to (110, 60).
  float xc = a.Float(0), yc = a.Float(1), r = a.Float(2);
  SetResult(result, IdOf(Instance_CollisionEllipse(self, xc - r, yc - r, xc + r, yc + r, a.Round(3), a.Flag(4),
                                                   a.Flag(5))));
}

void F_CollisionEllipse(ScriptValue& result, CRunInstance* self, CRunInstance*, int argc, ScriptValue* args) {
  GameArgs a(argc, args);
  SetResult(result, IdOf(Instance_CollisionEllipse(self, a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Round(4),
                                                   a.Flag(5), a.Flag(6))));
}

void F_CollisionLine(ScriptValue& result, CRunInstance* self, CRunInstance*, int argc, ScriptValue* args) {
  GameArgs a(argc, args);
  SetResult(result, IdOf(Instance_CollisionLine(self, a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Round(4),
                                                a.Flag(5), a.Flag(6))));
}

void F_InstancePosition(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  GameArgs a(argc, args);
  // The target is read with Trunc here but with Round in the collision routines above, so a
  // fractional target may name different objects in the two.
  SetResult(result, IdOf(Instance_Position(a.Float(0), a.Float(1), a.Trunc(2))));
}

void F_InstanceNearest(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  GameArgs a(argc, args);
  SetResult(result, IdOf(Instance_Nearest(a.Float(0), a.Float(1), a.Trunc(2))));
}

void F_InstanceFurthest(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  GameArgs a(argc, args);
  SetResult(result, IdOf(Instance_Furthest(a.Float(0), a.Float(1), a.Trunc(2))));
}

void F_InstancePlace(ScriptValue& result, CRunInstance* self, CRunInstance*, int argc, ScriptValue* args) {
  GameArgs a(argc, args);
  SetResult(result, IdOf(Instance_Place(self, a.Float(0), a.Float(1), a.Trunc(2))));
}

void F_PlaceMeeting(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args) {
  GameArgs a(argc, args);
  SetResult(result, Instance_PlaceMeeting(self, other, a.Float(0), a.Float(1), a.Round(2)) ? 1 : 0);
}

void F_PlaceEmpty(ScriptValue& result, CRunInstance* self, CRunInstance*, int argc, ScriptValue* args) {
  GameArgs a(argc, args);
  SetResult(result, Instance_PlaceEmpty(self, a.Float(0), a.Float(1)) ? 1 : 0);
}

void F_PlaceFree(ScriptValue& result, CRunInstance* self, CRunInstance*, int argc, ScriptValue* args) {
  GameArgs a(argc, args);
  SetResult(result, Instance_PlaceFree(self, a.Float(0), a.Float(1)) ? 1 : 0);
}

void F_InstanceNumber(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args) {
  GameArgs a(argc, args);
  SetResult(result, Instance_Number(self, other, a.Round(0)));
}

void F_PositionEmpty(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  GameArgs a(argc, args);
  SetResult(result, Instance_PositionEmpty(a.Float(0), a.Float(1)) ? 1 : 0);
}

void F_PositionMeeting(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args) {
  GameArgs a(argc, args);
  SetResult(result, Instance_PositionMeeting(self, other, a.Float(0), a.Float(1), a.Trunc(2)) ? 1 : 0);
}

// This routine and those after it leave the script result untouched.
void F_PositionDestroy(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  GameArgs a(argc, args);
  Instance_PositionDestroy(a.Float(0), a.Float(1));
}

void F_PositionChange(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  GameArgs a(argc, args);
  Instance_PositionChange(a.Float(0), a.Float(1), a.Trunc(2), a.Flag(3));
}

// Picks the movement by the starting place: a free self moves up to contact, a blocked one moves
// out. The distance of -1 selects the default of 1000 steps. Self is checked here because its
// position is read before any Instance_ function could test it.
void F_MoveContact(ScriptValue&, CRunInstance* self, CRunInstance*, int argc, ScriptValue* args) {
  if (!self) return;
  GameArgs a(argc, args);
  if (Instance_PlaceFree(self, self->x, self->y)) Instance_MoveContact(self, a.Float(0), -1, false);
  else Instance_MoveOutside(self, a.Float(0), -1, false);
}

void F_MoveContactSolid(ScriptValue&, CRunInstance* self, CRunInstance*, int argc, ScriptValue* args) {
  GameArgs a(argc, args);
  // The null check on self is left to Instance_MoveContact, and a distance of 0 or less means 1000
  // steps.
  Instance_MoveContact(self, a.Float(0), a.Float(1), false);
}

void F_MoveContactAll(ScriptValue&, CRunInstance* self, CRunInstance*, int argc, ScriptValue* args) {
  GameArgs a(argc, args);
  Instance_MoveContact(self, a.Float(0), a.Float(1), true);
}

void F_MoveOutsideSolid(ScriptValue&, CRunInstance* self, CRunInstance*, int argc, ScriptValue* args) {
  GameArgs a(argc, args);
  Instance_MoveOutside(self, a.Float(0), a.Float(1), false);
}

void F_MoveOutsideAll(ScriptValue&, CRunInstance* self, CRunInstance*, int argc, ScriptValue* args) {
  GameArgs a(argc, args);
  Instance_MoveOutside(self, a.Float(0), a.Float(1), true);
}

void F_MoveBounceSolid(ScriptValue&, CRunInstance* self, CRunInstance*, int argc, ScriptValue* args) {
  GameArgs a(argc, args);
  // The script's flag chooses the advanced bounce; the fixed last argument limits the obstacles to
  // solid instances.
  Instance_MoveBounce(self, a.Flag(0), false);
}

void F_MoveBounceAll(ScriptValue&, CRunInstance* self, CRunInstance*, int argc, ScriptValue* args) {
  GameArgs a(argc, args);
  Instance_MoveBounce(self, a.Flag(0), true);
}
