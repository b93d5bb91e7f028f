/*
 * Creates, copies, finds, moves, measures and switches instances on and off for scripts. The F_
 * routines at the end read their arguments with GameArgs and call the Instance_ and Run_
 * functions, which do the work. Activation runs in two stages: the room's lists are first gathered
 * into a shared work list, then each chosen instance gets its flag changed and is queued, so the
 * lists themselves are not relinked here. The region calls hand their rectangle to the filter
 * through g_region, which must be set before the instances are filtered.
 */
#include "world/builtins/Function_Motion.h"

#include <cmath>
#include <vector>

#include "core/code/Error_Report.h"
#include "core/Random_Generator.h"
#include "world/builtins/Function_Collision.h"
#include "world/builtins/Function_Game_Args.h"
#include "world/instances/Instance_Hooks.h"
#include "world/run/Run_Global.h"
#include "world/run/Run_Step.h"

namespace {

// Bounds the search in Instance_MoveRandom, so that a room with no free place cannot hold up the
// game; after the last try the instance stays where it was.
constexpr int kRandomTries = 100;
// Stands for "nothing to measure" and is also the starting value of the minimum in
// Instance_DistanceToObject.
constexpr double kFarAway = 1000000.0;
constexpr double kSnapTolerance = 0.001;

// A position drawn from [low, high), snapped down to the grid; an empty range gives its low end.
int32_t RandomCoordinate(int32_t low, int32_t high, int32_t snap) {
  // The equal case is split off so that Random_Int is not asked for a number from an empty range.
  int32_t n = high == low ? low : low + Random_Int(high - low);
  // Floors rather than truncates, so negative values also snap downwards: with a snap of 16, 37
  // becomes 32 and -5 becomes -16.
  if (snap > 0) n = snap * Convert::FloorToInt32(static_cast<double>(n) / snap);
  return n;
}

// The gap between two boxes along one axis (0 when they overlap).
int32_t BoxGap(int32_t qLow, int32_t qHigh, int32_t sLow, int32_t sHigh) {
  // The sign tells the side: q at 0..10 against s at 15..20 gives -5, and q at 30..40 gives 10.
  // BoxDistance squares the gap, so the sign drops out there.
  if (qHigh < sLow) return qHigh - sLow;
  if (sHigh < qLow) return qLow - sHigh;
  return 0;
}

double BoxDistance(CRunInstance* self, CRunInstance* q) {
  // Self counts as far away, otherwise a search that includes its own object would always answer
  // 0. The null test covers ids that the hash does not know.
  if (!q || q == self || !Instance_Usable(q)) return kFarAway;
  // Both boxes are refreshed before their edges are read, since the stored edges may predate the
  // latest move.
  self->UpdateBoundingBox();
  q->UpdateBoundingBox();
  float gx = static_cast<float>(BoxGap(q->bbox_left, q->bbox_right, self->bbox_left, self->bbox_right));
  float gy = static_cast<float>(BoxGap(q->bbox_top, q->bbox_bottom, self->bbox_top, self->bbox_bottom));
  // Boxes that overlap on one axis are measured along the other alone; gaps of -3 and 4 give 5.
  return std::sqrt(gx * gx + gy * gy);
}

// Candidates of the activation built-ins, gathered from both room lists before any flag
// changes; kept for the life of the process.
std::vector<CRunInstance*>& WorkList() {
  static std::vector<CRunInstance*> list = [] {
    std::vector<CRunInstance*> v;
    v.reserve(32);
    return v;
  }();
  return list;
}

const std::vector<CRunInstance*>& CollectBothLists() {
  // One list is shared by all callers and cleared on each call, so a filter must not start another
  // collection while ChangeCollected is looping over this one.
  std::vector<CRunInstance*>& list = WorkList();
  list.clear();
  CRunRoom* room = Room_Current();
  if (!room) return list;
  for (CRunInstance* i = room->m_active.first; i; i = i->next) list.push_back(i);
  for (CRunInstance* i = room->m_deactivated.first; i; i = i->next) list.push_back(i);
  return list;
}

// Sets the flag at once but leaves the instance linked where it is until the queue is processed.
// Until then the flag, not the list it sits in, tells its state, which is why both lists are
// collected.
void SetDeactivated(CRunInstance* i, bool deactivated) {
  i->deactivated = deactivated ? 1 : 0;
  Instance_QueuePending(PendingList::Activation, i);
}

bool MatchesObject(const CRunInstance* i, int32_t object) {
  // Matches the object itself or a descendant; the object pointer is tested because it may be
  // null.
  return i->object_index == object || (i->object && i->object->HasAncestor(object));
}

struct Region {
  float left = 0, top = 0, right = 0, bottom = 0;
  bool inside = false;
};
// Carries the rectangle to RegionSelects, which takes only an instance and so can be passed as a
// filter. Each region call overwrites it.
Region g_region;

void SetRegion(float left, float top, float width, float height, bool inside) {
  // Turns sizes into edges: left 100 and width 50 give a right edge of 150.
  g_region = Region{left, top, left + width, top + height, inside};
}

// Whether the instance is to change under the region built-ins.
bool RegionSelects(CRunInstance* i) {
  const Region& r = g_region;
  bool outside;
  if (i->HasSpriteOrMask()) {
    i->UpdateBoundingBox();
    // Strict comparisons, so a box that only touches the edge counts as inside, as does one that
    // lies partly in the region.
    outside = r.left > static_cast<float>(i->bbox_right) || static_cast<float>(i->bbox_left) > r.right ||
              r.top > static_cast<float>(i->bbox_bottom) || static_cast<float>(i->bbox_top) > r.bottom;
  } else {
    // With neither sprite nor mask there is no box to test, so the position alone decides.
    outside = r.left > i->x || i->x > r.right || r.top > i->y || i->y > r.bottom;
  }
  // With inside set, this picks the instances that are not outside; with it clear, those that are.
  return outside != r.inside;
}

// Sets the flag on every collected live instance whose flag differs and that the filter picks.
template <typename Filter>
void ChangeCollected(bool deactivate, Filter filter) {
  for (CRunInstance* i : CollectBothLists()) {
    // Marked instances are left alone, and those already in the wanted state are not queued again.
    if (i->marked || (i->deactivated != 0) == deactivate) continue;
    if (filter(i)) SetDeactivated(i, deactivate);
  }
}

void ChangeObject(CRunInstance* self, CRunInstance* other, int32_t target, bool deactivate) {
  // Self and other are handled apart because they come as pointers, not through a lookup.
  if (target == kTargetSelf || target == kTargetOther) {
    CRunInstance* i = target == kTargetSelf ? self : other;
    // Unlike the branches below, this one queues even if the flag already has the wanted value,
    // and refuses a marked instance only when activating.
    if (i && (deactivate || !i->marked)) SetDeactivated(i, deactivate);
  } else if (target == kTargetAll) {
    ChangeCollected(deactivate, [](CRunInstance*) { return true; });
  } else if (target >= kFirstInstanceId) {
    CRunInstance* i = g_InstanceHash.Find(target);
    if (i && !i->marked && (i->deactivated != 0) != deactivate) SetDeactivated(i, deactivate);
  } else if (target >= 0 && Object_Exists(target)) {
    // Goes over the collected lists and not Instance_WalkTarget, because activation has to reach
    // instances in the deactivated list.
    ChangeCollected(deactivate, [&](CRunInstance* i) { return MatchesObject(i, target); });
  }
}

}  // namespace

int32_t Function_Game_InstanceCreate(float x, float y, int32_t object) {
  CRunInstance* instance = Run_InstanceCreate(object, x, y);
  return instance ? instance->id : -1;
}

void Function_Game_InstanceDestroy(CRunInstance* self) { Run_InstanceDestroy(self); }

bool Function_Game_InstanceExists(CRunInstance* self, CRunInstance* other, int32_t target) {
  return Instance_Exists(self, other, target);
}

int32_t Function_Game_InstanceNumber(CRunInstance* self, CRunInstance* other, int32_t target) {
  return Instance_Number(self, other, target);
}

bool Instance_Exists(CRunInstance* self, CRunInstance* other, int32_t target) {
  // Self and other are resolved first, since Instance_WalkTarget does not know these targets.
  if (target == kTargetSelf) return Instance_Usable(self);
  if (target == kTargetOther) return Instance_Usable(other);
  if (target < 0 && target != kTargetAll) return false;
  if (target >= kFirstInstanceId) return Instance_Usable(g_InstanceHash.Find(target));
  bool found = false;
  // Assigns and returns in one step, so the walk ends at the first usable instance and found keeps
  // the answer.
  Instance_WalkTarget(target, [&](CRunInstance* i) { return found = Instance_Usable(i); });
  if (found || target == kTargetAll || !Object_Exists(target)) return found;
  // Re-activated during this stage: not yet back in the object's lists.
  for (CRunInstance* i : Instance_Pending(PendingList::Activation)) {
    if (!i->marked && !i->deactivated && i->object_index == target) return true;
  }
  return false;
}

int32_t Instance_Find(int32_t target, int32_t n) {
  if (target >= kFirstInstanceId) {
    CRunInstance* i = g_InstanceHash.Find(target);
    // An id names a single instance, so only position 0 can match.
    return n == 0 && Instance_Usable(i) ? target : kNoone;
  }
  int32_t found = kNoone, count = 0;
  Instance_WalkTarget(target, [&](CRunInstance* i) {
    if (!Instance_Usable(i)) return false;
    // Counts usable instances only, from 0: for n = 2 the first two are passed over and the third
    // is taken.
    if (count++ != n) return false;
    found = i->id;
    return true;
  });
  return found;
}

int32_t Instance_Copy(CRunInstance* self, bool performEvents) {
  CRunRoom* room = Room_Current();
  if (!self || !room) return -1;
  CRunInstance* copy = room->AddInstance(self->x, self->y, self->object_index);
  // Kept across CopyFrom and put back afterwards, so the copy has the id that AddInstance gave it
  // and not one taken from self.
  int32_t id = copy->id;
  copy->CopyFrom(*self, true);
  copy->id = id;
  // The copied depth may differ from the object's, by which the copy was placed in the list.
  Instance_QueuePending(PendingList::DepthChange, copy);
  if (performEvents) {
    // The copy acts as both self and other in its create event, and is flagged as created only
    // once that event has run.
    PerformInstanceEvent(copy, copy, ev_create, 0);
    copy->created = 1;
  }
  return id;
}

void Instance_MoveRandom(CRunInstance* self, float hsnap, float vsnap) {
  CRunRoom* room = Room_Current();
  if (!self || !room) return;
  int32_t xmin = 0, ymin = 0, xmax = room->m_width, ymax = room->m_height;
  if (self->HasSpriteOrMask()) {
    self->UpdateBoundingBox();
    // The limits keep the whole box in the room. With x 100, box 84..115 and width 640 they are 16
    // and 625; the upper one is excluded, so at x 624 the right edge is at 639.
    xmin = Convert::RoundToInt32(self->x - static_cast<float>(self->bbox_left));
    xmax = Convert::RoundToInt32(static_cast<float>(room->m_width) + self->x - static_cast<float>(self->bbox_right));
    ymin = Convert::RoundToInt32(self->y - static_cast<float>(self->bbox_top));
    ymax = Convert::RoundToInt32(static_cast<float>(room->m_height) + self->y - static_cast<float>(self->bbox_bottom));
  }
  int32_t hs = Convert::RoundToInt32(hsnap), vs = Convert::RoundToInt32(vsnap);
  for (int tries = 0; tries < kRandomTries; ++tries) {
    float nx = static_cast<float>(RandomCoordinate(xmin, xmax, hs));
    float ny = static_cast<float>(RandomCoordinate(ymin, ymax, vs));
    // The place is tested before the move, and both coordinates are drawn anew after a failure.
    if (Instance_PlaceFree(self, nx, ny)) {
      self->SetPosition(nx, ny);
      return;
    }
  }
}

bool Instance_PlaceSnapped(const CRunInstance* self, float hsnap, float vsnap) {
  if (!self) return false;
  double x = self->x, y = self->y;
  // Measures to the nearest multiple, so values just below one count too: 31.9996 with a snap of
  // 16 is 0.0004 from 32 and passes. A snap of 0 or less leaves that axis unchecked.
  if (hsnap > 0 && std::fabs(x - std::nearbyint(x / hsnap) * hsnap) >= kSnapTolerance) return false;
  if (vsnap > 0) return std::fabs(y - std::nearbyint(y / vsnap) * vsnap) < kSnapTolerance;
  return true;
}

void Instance_MoveWrap(CRunInstance* self, bool horizontal, bool vertical, float margin) {
  CRunRoom* room = Room_Current();
  if (!self || !room) return;
  float x = self->x, y = self->y;
  float width = static_cast<float>(room->m_width), height = static_cast<float>(room->m_height);
  if (horizontal) {
    // Shifts by the room width plus both margins: with width 640 and margin 10, -15 becomes 645.
    // That is still within width plus margin, so the next test does not send it back.
    if (x < -margin) x = width + x + 2 * margin;
    if (x > width + margin) x = x - width - 2 * margin;
  }
  if (vertical) {
    if (y < -margin) y = height + y + 2 * margin;
    if (y > height + margin) y = y - height - 2 * margin;
  }
  self->SetPosition(x, y);
}

double Instance_DistanceToPoint(CRunInstance* self, float x, float y) {
  if (!self) return 0;
  self->UpdateBoundingBox();
  float left = static_cast<float>(self->bbox_left), right = static_cast<float>(self->bbox_right);
  float top = static_cast<float>(self->bbox_top), bottom = static_cast<float>(self->bbox_bottom);
  // Zero while x lies between the edges, otherwise the signed distance to the nearer edge: for a
  // box 10..20, x 25 gives 5.
  double dx = x < left ? x - left : (x > right ? x - right : 0);
  double dy = y < top ? y - top : (y > bottom ? y - bottom : 0);
  return std::sqrt(dx * dx + dy * dy);
}

double Instance_DistanceToObject(CRunInstance* self, CRunInstance* other, int32_t target) {
  if (!self) return kFarAway;
  if (target == kTargetOther) return BoxDistance(self, other);
  if (target >= kFirstInstanceId) return BoxDistance(self, g_InstanceHash.Find(target));
  double best = kFarAway;
  // kTargetAll is itself negative, so it has to be exempted from this test.
  if (target != kTargetAll && target < 0) return best;
  Instance_WalkTarget(target, [&](CRunInstance* i) {
    // Returning false keeps the walk going, as the nearest one is known only after all have been
    // measured.
    best = std::min(best, BoxDistance(self, i));
    return false;
  });
  return best;
}

void Instance_DeactivateAll(CRunInstance* self, bool notme) {
  ChangeCollected(true, [](CRunInstance*) { return true; });
  // Self is switched off with the rest and then on again, so it ends up active.
  if (notme && self && !self->marked) SetDeactivated(self, false);
}

void Instance_DeactivateObject(CRunInstance* self, CRunInstance* other, int32_t target) {
  ChangeObject(self, other, target, true);
}

void Instance_DeactivateRegion(CRunInstance* self, float left, float top, float width, float height, bool inside,
                               bool notme) {
  SetRegion(left, top, width, height, inside);
  // Relies on the region set just above; swapping the two steps would filter by the previous
  // call's rectangle.
  ChangeCollected(true, RegionSelects);
  if (notme && self && !self->marked && self->deactivated) SetDeactivated(self, false);
}

void Instance_ActivateAll() {
  ChangeCollected(false, [](CRunInstance*) { return true; });
}

void Instance_ActivateObject(CRunInstance* self, CRunInstance* other, int32_t target) {
  ChangeObject(self, other, target, false);
}

void Instance_ActivateRegion(float left, float top, float width, float height, bool inside) {
  SetRegion(left, top, width, height, inside);
  // Same filter as for deactivation, but ChangeCollected now considers only instances that are
  // deactivated.
  ChangeCollected(false, RegionSelects);
}

// ---- built-in routines ----

void F_MoveRandom(ScriptValue&, CRunInstance* self, CRunInstance*, int argc, ScriptValue* args) {
  GameArgs a(argc, args);
  Instance_MoveRandom(self, a.Float(0), a.Float(1));
}

void F_PlaceSnapped(ScriptValue& result, CRunInstance* self, CRunInstance*, int argc, ScriptValue* args) {
  GameArgs a(argc, args);
  SetResult(result, Instance_PlaceSnapped(self, a.Float(0), a.Float(1)) ? 1 : 0);
}

void F_MoveSnap(ScriptValue&, CRunInstance* self, CRunInstance*, int argc, ScriptValue* args) {
  GameArgs a(argc, args);
  if (self) Run_MoveSnap(self, a.Float(0), a.Float(1));
}

void F_MoveTowardsPoint(ScriptValue&, CRunInstance* self, CRunInstance*, int argc, ScriptValue* args) {
  GameArgs a(argc, args);
  if (self) Run_MoveTowardsPoint(self, a.Float(0), a.Float(1), a.Float(2));
}

void F_MoveWrap(ScriptValue&, CRunInstance* self, CRunInstance*, int argc, ScriptValue* args) {
  GameArgs a(argc, args);
  Instance_MoveWrap(self, a.Flag(0), a.Flag(1), a.Float(2));
}

void F_MotionSet(ScriptValue&, CRunInstance* self, CRunInstance*, int argc, ScriptValue* args) {
  GameArgs a(argc, args);
  if (!self) return;
  self->SetDirection(a.Float(0));
  self->SetSpeed(a.Float(1));
}

void F_MotionAdd(ScriptValue&, CRunInstance* self, CRunInstance*, int argc, ScriptValue* args) {
  GameArgs a(argc, args);
  if (self) self->AddMotion(a.Float(0), a.Float(1));
}

void F_DistanceToPoint(ScriptValue& result, CRunInstance* self, CRunInstance*, int argc, ScriptValue* args) {
  GameArgs a(argc, args);
  SetResult(result, Instance_DistanceToPoint(self, a.Float(0), a.Float(1)));
}

void F_DistanceToObject(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args) {
  GameArgs a(argc, args);
  // The target is truncated here, as in the find and exists built-ins, while the activation
  // built-ins round it: 2.7 means object 2 here and object 3 there.
  SetResult(result, Instance_DistanceToObject(self, other, a.Trunc(0)));
}

void F_PathStart(ScriptValue&, CRunInstance* self, CRunInstance*, int argc, ScriptValue* args) {
  GameArgs a(argc, args);
  // The order changes on the way: the fourth script argument goes in inverted, ahead of the third,
  // which comes last.
  if (self) self->StartPath(a.Round(0), a.Float(1), 1, 0, !a.Flag(3), a.Round(2));
}

void F_PathEnd(ScriptValue&, CRunInstance* self, CRunInstance*, int, ScriptValue*) {
  // Ending a path is done by starting path -1 at speed 0.
  if (self) self->StartPath(-1, 0, 1, 0, false, 0);
}

void F_InstanceCreate(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  GameArgs a(argc, args);
  // Set before the type check, so the early return after an error leaves -1 as the result.
  SetResult(result, -1);
  // GameArgs would read a string through its real part, so strings are turned away before any
  // value is used.
  if (a.IsString(0) || a.IsString(1) || a.IsString(2)) {
    Code_Error_Report("instance_create( ) error: Illegal type", false);
    return;
  }
  SetResult(result, Function_Game_InstanceCreate(a.Float(0), a.Float(1), a.Trunc(2)));
}

void F_InstanceCopy(ScriptValue& result, CRunInstance* self, CRunInstance*, int argc, ScriptValue* args) {
  GameArgs a(argc, args);
  SetResult(result, Instance_Copy(self, a.Flag(0)));
}

void F_InstanceDestroy(ScriptValue&, CRunInstance* self, CRunInstance*, int, ScriptValue*) {
  Run_InstanceDestroy(self);
}

void F_InstanceChange(ScriptValue&, CRunInstance* self, CRunInstance*, int argc, ScriptValue* args) {
  GameArgs a(argc, args);
  Run_InstanceChange(self, a.Trunc(0), a.Flag(1));
}

void F_InstanceSprite(ScriptValue&, CRunInstance* self, CRunInstance*, int argc, ScriptValue* args) {
  GameArgs a(argc, args);
  if (self) Run_InstanceSetSprite(self, a.Trunc(0));
}

void F_InstanceFind(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  GameArgs a(argc, args);
  SetResult(result, Instance_Find(a.Trunc(0), a.Trunc(1)));
}

void F_InstanceExists(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args) {
  GameArgs a(argc, args);
  SetResult(result, Instance_Exists(self, other, a.Trunc(0)) ? 1 : 0);
}

void F_InstanceDeactivateAll(ScriptValue&, CRunInstance* self, CRunInstance*, int argc, ScriptValue* args) {
  GameArgs a(argc, args);
  Instance_DeactivateAll(self, a.Flag(0));
}

void F_InstanceDeactivateObject(ScriptValue&, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args) {
  GameArgs a(argc, args);
  Instance_DeactivateObject(self, other, a.Round(0));
}

void F_InstanceDeactivateRegion(ScriptValue&, CRunInstance* self, CRunInstance*, int argc, ScriptValue* args) {
  GameArgs a(argc, args);
  Instance_DeactivateRegion(self, a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Flag(4), a.Flag(5));
}

void F_InstanceActivateAll(ScriptValue&, CRunInstance*, CRunInstance*, int, ScriptValue*) { Instance_ActivateAll(); }

void F_InstanceActivateObject(ScriptValue&, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args) {
  GameArgs a(argc, args);
  Instance_ActivateObject(self, other, a.Round(0));
}

void F_InstanceActivateRegion(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  GameArgs a(argc, args);
  // One argument fewer than deactivation: there is no flag to leave self out.
  Instance_ActivateRegion(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Flag(4));
}
