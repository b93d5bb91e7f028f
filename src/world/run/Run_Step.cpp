/*
 * Runs one game step and finds and performs the events it raises. Run_Step takes the stages in a
 * fixed order, applies queued changes after each, and stops once a room change is pending. The
 * list-driven stages pass live instances to PerformEvent, which finds a handler through the parent
 * chain and executes it with g_CurrentEvent describing it. A shared pass counter keeps instances
 * created during a walk out of that walk. Positions recorded at the start of the step let the
 * collision stage undo a move later on.
 */
#include "world/run/Run_Step.h"

#include <cmath>

#include "core/code/Error_Report.h"
#include "platform/joystick/Joystick_Platform.h"
#include "input/IO_Input.h"
#include "world/gamedata/Game_Options.h"
#include "world/instances/Instance_Class.h"
#include "world/instances/Instance_Hooks.h"
#include "world/objects/Object_Class.h"
#include "world/objects/Object_Lists.h"
#include "world/objects/Object_Main.h"
#include "world/rooms/Room_Class.h"
#include "world/rooms/Room_Main.h"
#include "world/run/Run_Global.h"
#include "world/run/Run_Hooks.h"
#include "world/run/Run_Main.h"
#include "world/timelines/Timeline_Class.h"
#include "world/timelines/Timeline_Main.h"

namespace {

// Nesting limit for events that raise further events: the 33rd level is reported and not executed.
constexpr int kMaxEventDepth = 32;
// Axis readings from 20000 to 44000 inclusive count as no direction; only readings outside that
// band fire an event.
constexpr int kJoystickLow = 20000;
constexpr int kJoystickHigh = 44000;

int g_eventDepth = 0;
// Pointer position in the room at the current and the previous mouse stage; comparing the two
// yields the enter and leave events.
int32_t g_mouseX = 0, g_mouseY = 0, g_mousePreviousX = 0, g_mousePreviousY = 0;

// The counter value before a walk's increment: instances stamped later were made during the walk.
uint64_t BeginWalk() { return g_EventPassCounter++; }

// `limit` is what BeginWalk returned. If the counter stood at 10, the limit is 10 and the counter
// moves to 11, so an instance stamped 11 is passed over and one stamped 10 is visited. Marked
// instances stay linked until RemoveMarked runs late in the step, so they have to be filtered
// here.
bool Live(const CRunInstance* instance, uint64_t limit) {
  return !instance->marked && !instance->deactivated && instance->creation_stamp <= limit;
}

// Every live instance of the object, taking the next node before the visit.
template <typename Visit>
void ForEachOwnInstance(int32_t objectIndex, uint64_t limit, Visit visit) {
  CObjectDef* object = Object_Get(objectIndex);
  if (!object) return;
  for (auto* node = object->m_instances.First(); node;) {
    auto* next = node->next;
    CRunInstance* instance = node->value;
    if (Live(instance, limit)) visit(instance);
    // The rest of the instances belong to a room that is about to be left, so the walk ends after
    // the visit that asked for the change.
    if (Run_RoomChangePending()) return;
    node = next;
  }
}

// The walk over list (type, number), performing that event; one counter increment.
void WalkList(int32_t type, int32_t number) {
  // One limit serves the whole list: an instance made by an early object's handler is skipped even
  // when its own object comes later in the list.
  uint64_t limit = BeginWalk();
  for (int32_t objectIndex : Object_EventList(type, number)) {
    ForEachOwnInstance(objectIndex, limit, [&](CRunInstance* i) { PerformEvent(i, i, i->object_index, type, number); });
  }
}

// The same with one increment per object, for the joystick and mouse events.
template <typename Filter>
void WalkListPerObject(int32_t type, int32_t number, Filter filter) {
  for (int32_t objectIndex : Object_EventList(type, number)) {
    // The limit is renewed for each object. With the counter at 10, the first object gets limit 10
    // and the second 11, so an instance stamped 11 during the first object's events still receives
    // this event if it belongs to the second.
    uint64_t limit = BeginWalk();
    ForEachOwnInstance(objectIndex, limit, [&](CRunInstance* i) {
      if (filter(i)) PerformEvent(i, i, i->object_index, type, number);
    });
  }
}

void TimingBegin(uint32_t colour, const char* name) {
  if (Run_Hooks().timingBegin) Run_Hooks().timingBegin(colour, name);
}
void TimingEnd() {
  if (Run_Hooks().timingEnd) Run_Hooks().timingEnd();
}

// An unknown sprite counts as 0 frames.
int32_t FrameCount(int32_t sprite) {
  SpriteMaskInfo info;
  return Sprite_Lookup(sprite, &info) ? info.frames : 0;
}

// Previous positions and the animation; reports whether timelines run and paths are followed.
void UpdateInstances(bool* timelines, bool* paths) {
  CRunRoom* room = Room_Current();
  *timelines = *paths = false;
  if (!room) return;
  for (CRunInstance* i = room->m_active.first; i;) {
    CRunInstance* next = i->next;
    // Taken before anything moves in this step; ReturnToPrevious goes back to these values.
    i->xprevious = i->x;
    i->yprevious = i->y;
    i->path_positionprevious = i->path_position;
    i->image_index += i->image_speed;
    float n = static_cast<float>(FrameCount(i->sprite_index));
    // At most one cycle is taken off per step. With 4 frames, an index of 3.5 and a speed of 1,
    // the index becomes 4.5 and wraps to 0.5; with an index of 0.25 and a speed of -0.5 it becomes
    // -0.25 and wraps to 3.75. The wrap comes before the event, so the handler sees the new index.
    if (std::floor(i->image_index) >= n) {
      i->image_index -= n;
      PerformInstanceEvent(i, i, ev_other, ev_animation_end);
    } else if (i->image_index < 0) {
      i->image_index += n;
      PerformInstanceEvent(i, i, ev_other, ev_animation_end);
    }
    *timelines = *timelines || (i->timeline_running && i->timeline_index >= 0);
    *paths = *paths || i->path_index >= 0;
    i = next;
  }
}

// With `clear` the whole bounding box must lie within the rectangle; without it any overlap is
// enough. Edges count as inside. In a room 640 wide, a box from 630 to 650 is inside for the
// outside event but not for the boundary event. An instance with neither sprite nor mask is tested
// by its position alone.
bool InsideRect(CRunInstance* i, float left, float top, float right, float bottom, bool clear) {
  if (!i->HasSpriteOrMask()) return i->x >= left && i->x <= right && i->y >= top && i->y <= bottom;
  i->UpdateBoundingBox();
  if (clear) return i->bbox_left >= left && i->bbox_right <= right && i->bbox_top >= top && i->bbox_bottom <= bottom;
  return i->bbox_right >= left && i->bbox_left <= right && i->bbox_bottom >= top && i->bbox_top <= bottom;
}

// The limit comes from the caller so that several rectangles can share one walk.
void BoundaryWalk(uint64_t limit, int32_t number, float left, float top, float right, float bottom, bool clear) {
  for (int32_t objectIndex : Object_EventList(ev_other, number)) {
    ForEachOwnInstance(objectIndex, limit, [&](CRunInstance* i) {
      if (!InsideRect(i, left, top, right, bottom, clear)) PerformEvent(i, i, i->object_index, ev_other, number);
    });
  }
}

bool MouseHits(CRunInstance* i, int32_t x, int32_t y) {
  return i->CollisionPoint(static_cast<float>(x), static_cast<float>(y), true);
}

void DoMouseGlobal(int32_t n) {
  WalkListPerObject(ev_mouse, n, [](CRunInstance*) { return true; });
}
void DoMouseButton(int32_t n) {
  WalkListPerObject(ev_mouse, n, [](CRunInstance* i) { return MouseHits(i, g_mouseX, g_mouseY); });
}

void DoKeyboardList(int32_t type, int32_t key) { WalkList(type, key); }

// The path position goes back together with the coordinates; otherwise a later StepPath would
// advance from a point the instance no longer occupies.
void ReturnToPrevious(CRunInstance* i) {
  i->SetPosition(i->xprevious, i->yprevious);
  i->SetPathPosition(i->path_positionprevious);
}

}  // namespace

// Searches the object's own chain for the exact number first. For collisions it then tries the
// other object's ancestors, nearest first, going through the whole own chain for each. A handler
// inherited for the exact other object therefore wins over one the object itself defines for the
// other's parent. The returned index is that of the object defining the event, which may be an
// ancestor; a null event means nothing was found.
EventHandler FindEventHandler(int32_t objectIndex, int32_t type, int32_t number) {
  int32_t guard = Object_Count() + 1;  // parent cycles cannot hang the walk
  for (CObjectDef* o = Object_Get(objectIndex); o && guard-- > 0; o = Object_ParentOf(o)) {
    if (CEvent* e = o->GetEvent(type, number)) return {e, o->m_index};
  }
  if (type != ev_collision || !Object_Exists(number)) return {};
  int32_t otherGuard = Object_Count() + 1;
  for (CObjectDef* ancestor = Object_ParentOf(Object_Get(number)); ancestor && otherGuard-- > 0;
       ancestor = Object_ParentOf(ancestor)) {
    guard = Object_Count() + 1;
    for (CObjectDef* o = Object_Get(objectIndex); o && guard-- > 0; o = Object_ParentOf(o)) {
      if (CEvent* e = o->GetEvent(type, ancestor->m_index)) return {e, o->m_index};
    }
  }
  return {};
}

void PerformEvent(CRunInstance* self, CRunInstance* other, int32_t objectIndex, int32_t type, int32_t number) {
  // While a room change is pending events are dropped, except the create event of a persistent
  // instance.
  if (Run_RoomChangePending() && !(self && self->persistent && type == ev_create)) return;
  EventHandler handler = FindEventHandler(objectIndex, type, number);
  if (!handler.event) return;
  if (++g_eventDepth > kMaxEventDepth) {
    Code_Error_Report("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting",
                      true);
    --g_eventDepth;
    return;
  }
  // Events nest, so the outer event's context is kept and put back for the code that continues
  // after the inner one. The object index stored is the handler's owner, not necessarily the
  // instance's own object.
  CurrentEventContext saved = g_CurrentEvent;
  g_CurrentEvent.objectIndex = handler.objectIndex;
  g_CurrentEvent.eventType = type;
  g_CurrentEvent.eventNumber = number;
  g_CurrentEvent.actionNumber = 0;
  handler.event->Execute(self, other);
  --g_eventDepth;
  g_CurrentEvent = saved;
}

void PerformInstanceEvent(CRunInstance* instance, CRunInstance* other, int32_t type, int32_t number) {
  if (instance) PerformEvent(instance, other, instance->object_index, type, number);
}

// There is no creation limit here, unlike in the list walks: an instance linked further down the
// active list during the walk can get the event too.
void PerformEventAll(int32_t type, int32_t number) {
  CRunRoom* room = Room_Current();
  if (Run_RoomChangePending() || !room) return;
  for (CRunInstance* i = room->m_active.first; i;) {
    CRunInstance* next = i->next;
    if (!i->marked && !i->deactivated) PerformEvent(i, i, i->object_index, type, number);
    i = next;
  }
}

// `moment` is an index into the timeline, whereas the event number in the context is that moment's
// time. The object index field carries the timeline index.
void PerformTimelineMoment(CRunInstance* self, CRunInstance* other, int32_t timeline, int32_t moment) {
  if (Run_RoomChangePending()) return;
  CTimeLine* line = TimeLine_Get(timeline);
  if (!line || moment < 0 || moment >= line->GetMomentCount()) return;
  CEvent* event = line->GetMomentEvent(moment);
  if (!event) return;
  CurrentEventContext saved = g_CurrentEvent;
  g_CurrentEvent.objectIndex = timeline;
  g_CurrentEvent.eventType = kEventContextTimeline;
  g_CurrentEvent.eventNumber = line->GetMomentTime(moment);
  g_CurrentEvent.actionNumber = 0;
  event->Execute(self, other);
  g_CurrentEvent = saved;
}

void Event_DoStep(int32_t number) { WalkList(ev_step, number); }

void Event_DoAlarms() {
  uint64_t limit = BeginWalk();
  for (int32_t n = 0; n < kAlarmCount; ++n) {
    for (int32_t objectIndex : Object_EventList(ev_alarm, n)) {
      ForEachOwnInstance(objectIndex, limit, [&](CRunInstance* i) {
        // A negative alarm is idle. An alarm of 2 drops to 1 in this step and to 0 in the next,
        // where it fires; the step after that takes it to -1 without an event. The count drops
        // before the event, so a handler can set the alarm again. This return only ends the visit
        // to one instance.
        if (i->alarm[n] < 0) return;
        if (--i->alarm[n] == 0) PerformEvent(i, i, i->object_index, ev_alarm, n);
      });
      if (Run_RoomChangePending()) return;
    }
  }
}

void Event_DoTimelines() {
  CRunRoom* room = Room_Current();
  if (!room) return;
  uint64_t limit = BeginWalk();
  for (CRunInstance* i = room->m_active.first; i;) {
    CRunInstance* next = i->next;
    CTimeLine* line = TimeLine_Get(i->timeline_index);
    if (Live(i, limit) && i->timeline_running && i->timeline_speed != 0 && line && line->GetMomentCount() > 0) {
      double from = i->timeline_position;
      double to = from + i->timeline_speed;
      int32_t last = line->GetMomentCount() - 1;
      // Going forward, the moments from `from` up to but not including `to` run, so one lying
      // exactly on `to` waits for the next step and none runs twice. A negative `end` means no
      // moment lies at or after `to`, and everything left is due.
      if (i->timeline_speed > 0) {
        int32_t m = line->FirstMomentAtOrAfter(from);
        int32_t end = line->FirstMomentAtOrAfter(to);
        if (end < 0) end = last + 1;
        for (; m >= 0 && m < end && !Run_RoomChangePending(); ++m) PerformTimelineMoment(i, i, i->timeline_index, m);
        i->timeline_position = static_cast<float>(to);
        // The comparison is strict so that the last moment still runs. With the last moment at 10
        // and speed 1, reaching 10 does not loop; the next step runs that moment, gets to 11 and
        // then restarts at 0.
        if (i->timeline_loop && to > line->GetMomentTime(last)) i->timeline_position = 0;
      } else {
        // Backwards the range is mirrored: `from` is included and `to` is not. If no moment lies
        // at or before `to`, `end` is negative and the loop runs down to index 0.
        int32_t m = line->LastMomentAtOrBefore(from);
        int32_t end = line->LastMomentAtOrBefore(to);
        for (; m >= 0 && m > end && !Run_RoomChangePending(); --m) PerformTimelineMoment(i, i, i->timeline_index, m);
        i->timeline_position = static_cast<float>(to);
        if (i->timeline_loop && to < 0) i->timeline_position = static_cast<float>(line->GetMomentTime(last));
      }
    }
    if (Run_RoomChangePending()) return;
    i = next;
  }
}

void Event_DoKeys() {
  bool anyHeld = false, anyPressed = false, anyReleased = false;
  // Codes below 8 are not polled; 0 and 1 serve below as the numbers for no key and any key.
  for (int k = 8; k < kKeyCount; ++k) {
    bool held = IO_KeyDown(k), pressed = IO_KeyPressed(k), released = IO_KeyReleased(k);
    anyHeld = anyHeld || held || pressed;
    anyPressed = anyPressed || pressed;
    anyReleased = anyReleased || released;
    // Testing `pressed` as well gives a key that went down and up between two steps its held
    // event.
    if (held || pressed) DoKeyboardList(ev_keyboard, k);
    if (pressed) DoKeyboardList(ev_keypress, k);
    if (released) DoKeyboardList(ev_keyrelease, k);
    if (Run_RoomChangePending()) return;
  }
  DoKeyboardList(ev_keyboard, anyHeld ? 1 : 0);
  DoKeyboardList(ev_keypress, anyPressed ? 1 : 0);
  DoKeyboardList(ev_keyrelease, anyReleased ? 1 : 0);
}

void Event_DoJoysticks() {
  for (int stick = 0; stick < 2; ++stick) {
    JoystickPosition p;
    if (!Joystick_GetPosition(stick, &p)) {
      // A missing first stick does not rule out the second, so only the second ends the function.
      if (stick == 0) continue;
      return;
    }
    // Directions take base to base + 3 and buttons start at base + 5. Button 3 is bit 2, which
    // gives event 23 on the first stick and 38 on the second.
    int32_t base = stick == 0 ? 16 : 31;
    auto fire = [](int32_t n) { WalkListPerObject(ev_mouse, n, [](CRunInstance*) { return true; }); };
    if (p.axis[0] < kJoystickLow) fire(base);
    if (p.axis[0] > kJoystickHigh) fire(base + 1);
    if (p.axis[1] < kJoystickLow) fire(base + 2);
    if (p.axis[1] > kJoystickHigh) fire(base + 3);
    for (int n = 1; n <= 8; ++n) {
      if (p.buttons & (1u << (n - 1))) fire(base + 4 + n);
    }
  }
}

void Event_DoMouse() {
  // A hidden window leaves the stored pointer positions untouched too.
  if (Run_Hooks().windowIsVisible && !Run_Hooks().windowIsVisible()) return;
  g_mousePreviousX = g_mouseX;
  g_mousePreviousY = g_mouseY;
  if (Run_Hooks().mouseRoomPosition) Run_Hooks().mouseRoomPosition(&g_mouseX, &g_mouseY);
  bool anyHeld = false;
  // Each button has an event for instances under the pointer and one that ignores the pointer. For
  // button 1 these are 0 and 50 when held, 4 and 53 when pressed, and 7 and 56 when released.
  for (int b = 1; b <= kMouseButtons; ++b) {
    if (IO_MouseButtonDown(b, 0) || IO_MouseButtonPressed(b, 0)) {
      anyHeld = true;
      DoMouseButton(b - 1);
      DoMouseGlobal(49 + b);
    }
  }
  // Number 3 stands for no button held, and still needs the pointer to be over the instance.
  if (!anyHeld) DoMouseButton(3);
  for (int b = 1; b <= kMouseButtons; ++b) {
    if (!IO_MouseButtonPressed(b, 0)) continue;
    DoMouseButton(b + 3);
    // Sent once per pressed button, so two buttons pressed in the same step raise it twice.
    DoMouseGlobal(12);
    DoMouseGlobal(52 + b);
  }
  for (int b = 1; b <= kMouseButtons; ++b) {
    if (!IO_MouseButtonReleased(b, 0)) continue;
    DoMouseButton(b + 6);
    DoMouseGlobal(13);
    DoMouseGlobal(55 + b);
  }
  WalkListPerObject(ev_mouse, 10, [](CRunInstance* i) {
    return MouseHits(i, g_mouseX, g_mouseY) && !MouseHits(i, g_mousePreviousX, g_mousePreviousY);
  });
  WalkListPerObject(ev_mouse, 11, [](CRunInstance* i) {
    return MouseHits(i, g_mousePreviousX, g_mousePreviousY) && !MouseHits(i, g_mouseX, g_mouseY);
  });
  if (IO_WheelUp(0)) DoMouseGlobal(60);
  if (IO_WheelDown(0)) DoMouseGlobal(61);
}

// Returns true when the physics hook has moved the room's instances, in which case Run_Step leaves
// out the collision stage. Otherwise friction and gravity change the speed first, then the path
// advances, then the speed is added to the position.
bool Run_UpdateMotion(bool instancesOnPaths) {
  CRunRoom* room = Room_Current();
  if (!room) return false;
  if (room->m_physicsScene && Run_Hooks().physicsUpdate &&
      Run_Hooks().physicsUpdate(room, room->m_speed, instancesOnPaths)) {
    return true;
  }
  uint64_t limit = BeginWalk();
  for (CRunInstance* i = room->m_active.first; i;) {
    CRunInstance* next = i->next;
    i->ApplyFrictionGravity();
    // An instance created during this walk is moved like the others but gets no end-of-path event
    // yet.
    if (i->StepPath() && i->creation_stamp <= limit) PerformInstanceEvent(i, i, ev_other, ev_end_of_path);
    i->SetPosition(i->x + i->hspeed, i->y + i->vspeed);
    i = next;
  }
  return false;
}

void Event_DoBoundaries() {
  CRunRoom* room = Room_Current();
  if (!room) return;
  float w = static_cast<float>(room->m_width), h = static_cast<float>(room->m_height);
  // The outside event goes to instances that do not touch the room at all, the boundary event to
  // those not wholly within it; an instance fully outside gets both.
  BoundaryWalk(BeginWalk(), ev_outside, 0, 0, w, h, false);
  BoundaryWalk(BeginWalk(), ev_boundary, 0, 0, w, h, true);
  if (!room->m_viewsEnabled) return;
  // One walk covers every visible view, so an instance made for one view's event is new to the
  // later views as well.
  for (int first : {40, 50}) {
    uint64_t limit = BeginWalk();
    for (int v = 0; v < kRoomViews; ++v) {
      const RoomView& view = room->m_views[v];
      if (!view.visible) continue;
      float left = static_cast<float>(view.viewX), top = static_cast<float>(view.viewY);
      BoundaryWalk(limit, first + v, left, top, left + view.viewWidth, top + view.viewHeight, first == 50);
    }
  }
}

void Event_DoAsync(int32_t number) {
  // Other numbers are ignored; 68 has its own entry in Event_DoNetworking.
  bool known = (number >= 60 && number <= 64) || number == 67 || number == 69 || number == 70;
  if (known) WalkList(ev_other, number);
}

void Event_DoNetworking() { WalkList(ev_other, 68); }

void Event_ProcessAsync() {
  if (Run_Hooks().processAsync) Run_Hooks().processAsync(Event_DoAsync);
}

void Event_DoCollisions() {
  for (const CollisionPair& pair : Object_CollisionPairs()) {
    uint64_t limit = BeginWalk();
    CObjectDef* a = Object_Get(pair.a);
    CObjectDef* b = Object_Get(pair.b);
    if (!a || !b) continue;
    for (auto* sn = a->m_instances.First(); sn; sn = sn->next) {
      CRunInstance* s = sn->value;
      if (!Live(s, limit)) continue;
      for (auto* tn = b->m_instances.First(); tn; tn = tn->next) {
        CRunInstance* t = tn->value;
        // Both are tested again for each pair because an earlier collision event may have marked
        // or deactivated either one. The identity test matters when a and b are the same object.
        if (t == s || !Live(t, limit) || !Live(s, limit)) continue;
        if (!s->CollisionInstance(t, true)) continue;
        // Solid pairs are put back before the events, so handlers see the positions from before
        // the move.
        if (s->solid || t->solid) {
          ReturnToPrevious(s);
          ReturnToPrevious(t);
        }
        PerformInstanceEvent(s, t, ev_collision, t->object_index);
        PerformInstanceEvent(t, s, ev_collision, s->object_index);
        // The move is repeated with whatever speed the handlers left. Say s went from x 95 to 100
        // and touched a wall: it is back at 95, and an unchanged speed of 5 takes it to 100, into
        // contact and back to 95 again, while a speed of -5 takes it to 90, where it stays if it
        // is clear.
        if (s->solid || t->solid) {
          s->StepPath();
          t->StepPath();
          s->SetPosition(s->x + s->hspeed, s->y + s->vspeed);
          t->SetPosition(t->x + t->hspeed, t->y + t->vspeed);
          if (s->CollisionInstance(t, true)) {
            ReturnToPrevious(s);
            ReturnToPrevious(t);
          }
        }
        if (Run_RoomChangePending()) return;
      }
    }
  }
}

void Run_Step() {
  int64_t now = Timer_GetTime();
  g_Run.deltaTime = now - Run_LastStepTime();
  Run_SetLastStepTime(now);
  // Applied before input and events so that the whole step runs on the loaded state.
  if (Run_Hooks().applyPendingGameLoad) Run_Hooks().applyPendingGameLoad();

  TimingBegin(0x00FF00, "IO&Nimbo");
  IO_StartStep();
  if (Run_Hooks().servicesTick) Run_Hooks().servicesTick();
  TimingEnd();
  // Input and services have already been handled, so they keep running while the game is frozen.
  // The step time was updated as well, so the first step after the freeze gets no oversized
  // deltaTime.
  if (g_GameOptions.freezeWhenInactive && Run_Hooks().windowIsActive && !Run_Hooks().windowIsActive()) return;

  TimingBegin(0xFF0000, "Update");
  bool timelines = false, paths = false;
  UpdateInstances(&timelines, &paths);
  bool physicsStepped = false;
  // Each stage is followed by the queued changes, and the step stops at a room change.
  auto stage = [&](auto run) {
    run();
    Run_ApplyPending();
    return !Run_RoomChangePending();
  };
  bool go = stage([] { Event_DoStep(ev_step_begin); }) && stage([] {
    if (Run_Hooks().networkingUpdate) Run_Hooks().networkingUpdate();
    if (Run_Hooks().steamUpdate) Run_Hooks().steamUpdate();
  });
  // The flag was gathered before the begin step events: if no timeline was running then, one
  // started by those events first advances in the next step.
  go = go && stage([&] {
    if (timelines) Event_DoTimelines();
  });
  go = go && stage(Event_DoAlarms) && stage(Event_DoKeys) && stage(Event_DoJoysticks) && stage(Event_DoMouse) &&
       stage([] { Event_DoStep(ev_step_normal); }) && stage([&] { physicsStepped = Run_UpdateMotion(paths); }) &&
       stage(Event_DoBoundaries) && stage(Event_ProcessAsync) && stage([&] {
         if (!physicsStepped) Event_DoCollisions();
       }) &&
       stage([] { Event_DoStep(ev_step_end); });
  // A step cut short by a room change draws nothing and does not count in stepCounter; the open
  // timing section still has to be closed.
  if (!go) {
    TimingEnd();
    return;
  }
  if (Run_Hooks().updateParticles) Run_Hooks().updateParticles();
  TimingEnd();

  TimingBegin(0x0000FF, "Draw");
  // Marked instances leave the room only after the event stages are done, and before drawing.
  if (CRunRoom* room = Room_Current()) room->RemoveMarked();
  if (g_Run.drawEventFlag) {
    if (Run_Hooks().roomDraw) Run_Hooks().roomDraw();
    Run_ApplyPending();
  }
  TimingEnd();

  TimingBegin(0xFFFF00, "Scroll");
  if (CRunRoom* room = Room_Current()) room->ScrollBackgrounds();
  Run_ApplyPending();
  ++g_Run.stepCounter;
  if (Run_Hooks().debugFormUpdate) Run_Hooks().debugFormUpdate();
  TimingEnd();
}
