// The no-op actions and the actions that move self, create, change and destroy instances and set
// self's sprite.
#include <cstring>
#include <string>

#include "core/Random_Generator.h"
#include "core/variables/Variable_Access.h"
#include "builtins/actions/Action_Args.h"
#include "builtins/actions/Action_Routines.h"
#include "world/builtins/Function_Collision.h"
#include "world/builtins/Function_Motion.h"
#include "world/motion/Motion_Planning.h"
#include "world/objects/Object_Main.h"
#include "world/rooms/Room_Class.h"
#include "world/rooms/Room_Main.h"
#include "world/run/Run_Global.h"
#include "world/run/Run_Step.h"

namespace {

// The keypad is a text of nine characters, one per key, where 1 marks a key that may be chosen.
constexpr size_t kKeypadSize = 9;
// Keys count from the bottom left, so 0 to 2 are the bottom row, 3 to 5 the middle and 6 to 8 the
// top; 4 is the centre.
constexpr int kKeypadStop = 4;
// The direction of each keypad key, bottom row first; the centre key stops.
constexpr float kKeypadDirection[kKeypadSize] = {225, 270, 315, 180, 0, 0, 135, 90, 45};

void ReportMissingObject(int32_t object) {
  // The joined text is a temporary that lives until the end of this statement, which covers the
  // whole call.
  Action_Report(("Creating instance for non-existing object: " + std::to_string(object)).c_str());
}

// A new instance of an existing object in the current room, with its motion set before its
// Create event runs.
void CreateMoving(int32_t object, float x, float y, float speed, float direction) {
  CRunRoom* room = Room_Current();
  // Without a current room there is nowhere to put the instance, and this gives the same report as
  // a missing object.
  if (!Object_Exists(object) || !room) {
    ReportMissingObject(object);
    return;
  }
  CRunInstance* instance = room->AddInstance(x, y, object);
  instance->SetSpeed(speed);
  instance->SetDirection(direction);
  // The new instance is both self and other in its own Create event. Because the motion is already
  // set, that event can read or replace it; setting it afterwards would overwrite what the event
  // chose.
  PerformInstanceEvent(instance, instance, ev_create, 0);
  instance->created = 1;
}

}  // namespace

ACTION_BUILTIN(F_ActionNothing) {}

ACTION_BUILTIN(F_ActionSetSprite) {
  ActionArgs a(argc, args);
  if (!self) return;
  Run_InstanceSetSprite(self, a.Int(0));
  // One number scales both directions. Zero or a negative number leaves the present scales alone.
  if (a.Real(1) > 0) {
    self->SetImageXScale(a.F(1));
    self->SetImageYScale(a.F(1));
  }
}

// The flag is global, not kept per instance, and is written on every call, so an argument of 0
// clears it again.
ACTION_BUILTIN(F_ActionSetRelative) { g_ArgumentRelative = ActionArgs(argc, args).FlagAtHalf(0); }

ACTION_BUILTIN(F_ActionMove) {
  ActionArgs a(argc, args);
  const char* keys = a.Text(0);
  if (!keys || std::strlen(keys) != kKeypadSize) {
    Action_Report("Wrong argument to action_move().");
    return;
  }
  // At least one key must be marked, or the loop below would never end.
  if (!self || !std::strchr(keys, '1')) return;
  // The speed is set before a key is chosen, so the centre key can still bring it back to zero.
  self->SetSpeed(Action_Value(a, 1, self->speed));
  int key;
  do {
    // Keys are drawn until a marked one comes up, which gives each marked key the same chance.
    // With 000101000 only keys 3 and 5 qualify, so self goes left at 180 or right at 0. The number
    // of random draws varies from call to call.
    key = Random_Int(static_cast<int32_t>(kKeypadSize));
  } while (keys[key] != '1');
  if (key == kKeypadStop) {
    self->SetDirection(0);
    self->SetSpeed(0);
  } else {
    self->SetDirection(kKeypadDirection[key]);
  }
}

ACTION_BUILTIN(F_ActionSetMotion) {
  ActionArgs a(argc, args);
  if (!self) return;
  // A relative call adds a push to the present motion, so direction and speed both come out of the
  // sum; otherwise the two simply replace the old ones. Argument 0 is the direction and 1 the
  // speed.
  if (Action_Relative()) {
    self->AddMotion(a.F(0), a.F(1));
  } else {
    self->SetDirection(a.F(0));
    self->SetSpeed(a.F(1));
  }
}

ACTION_BUILTIN(F_ActionSetHSpeed) {
  if (self) self->SetHSpeed(Action_Value(ActionArgs(argc, args), 0, self->hspeed));
}
ACTION_BUILTIN(F_ActionSetVSpeed) {
  if (self) self->SetVSpeed(Action_Value(ActionArgs(argc, args), 0, self->vspeed));
}

ACTION_BUILTIN(F_ActionSetGravity) {
  ActionArgs a(argc, args);
  if (!self) return;
  // The relative flag applies to both values, so a relative call turns the direction as well as
  // changing the strength.
  self->gravity_direction = Action_Value(a, 0, self->gravity_direction);
  self->gravity = Action_Value(a, 1, self->gravity);
}

ACTION_BUILTIN(F_ActionSetFriction) {
  if (self) self->friction = Action_Value(ActionArgs(argc, args), 0, self->friction);
}

ACTION_BUILTIN(F_ActionMovePoint) {
  ActionArgs a(argc, args);
  if (self) Run_MoveTowardsPoint(self, Action_X(a, 0, self), Action_Y(a, 1, self), a.F(2));
}

ACTION_BUILTIN(F_ActionMoveTo) {
  ActionArgs a(argc, args);
  if (self) self->SetPosition(Action_X(a, 0, self), Action_Y(a, 1, self));
}

ACTION_BUILTIN(F_ActionMoveStart) {
  // The start position is used as it stands; the relative flag plays no part.
  if (self) self->SetPosition(self->xstart, self->ystart);
}

ACTION_BUILTIN(F_ActionMoveRandom) {
  ActionArgs a(argc, args);
  Instance_MoveRandom(self, a.F(0), a.F(1));
}

ACTION_BUILTIN(F_ActionSnap) {
  ActionArgs a(argc, args);
  if (self) Run_MoveSnap(self, a.F(0), a.F(1));
}

ACTION_BUILTIN(F_ActionWrap) {
  const int32_t direction = ActionArgs(argc, args).Int(0);
  // Direction 0 sets the first flag, 1 the second and 2 both. Any other number sets neither.
  if (self) Run_MoveWrap(self, direction == 0 || direction == 2, direction == 1 || direction == 2);
}

ACTION_BUILTIN(F_ActionReverseXDir) {
  if (self) self->SetHSpeed(-self->hspeed);
}
ACTION_BUILTIN(F_ActionReverseYDir) {
  if (self) self->SetVSpeed(-self->vspeed);
}

ACTION_BUILTIN(F_ActionMoveContact) {
  ActionArgs a(argc, args);
  if (self) Instance_MoveContact(self, a.F(0), a.F(1), a.FlagAtHalf(2));
}

ACTION_BUILTIN(F_ActionBounce) {
  ActionArgs a(argc, args);
  // Only exactly 1 bounces against every instance.
  if (self) Instance_MoveBounce(self, a.FlagAtHalf(0), a.Real(1) == 1.0);
}

ACTION_BUILTIN(F_ActionPath) {
  ActionArgs a(argc, args);
  // The arguments are not in the order of the call: the speed is 1, the end action 2 and the
  // relative flag 3. That flag is inverted, so 0 passes true.
  if (self) self->StartPath(a.Int(0), a.F(1), 1, 0, a.Real(3) < 0.5, a.Int(2));
}

ACTION_BUILTIN(F_ActionPathEnd) {
  // A path is ended by starting path -1 at speed zero, so there is no separate call for stopping.
  if (self) self->StartPath(-1, 0, 1, 0, false, kPathStop);
}

ACTION_BUILTIN(F_ActionPathPosition) {
  if (self) self->SetPathPosition(Action_Value(ActionArgs(argc, args), 0, self->path_position));
}
ACTION_BUILTIN(F_ActionPathSpeed) {
  if (self) self->SetPathSpeed(Action_Value(ActionArgs(argc, args), 0, self->path_speed));
}

ACTION_BUILTIN(F_ActionLinearStep) {
  ActionArgs a(argc, args);
  // The goal follows the relative flag but the step length in argument 2 does not. Every instance
  // is named as the target, and argument 3 goes along as a flag.
  if (self) Motion_LinearStep(self, Action_X(a, 0, self), Action_Y(a, 1, self), a.F(2), kTargetAll, a.FlagAtHalf(3));
}
ACTION_BUILTIN(F_ActionPotentialStep) {
  ActionArgs a(argc, args);
  if (self) {
    Motion_PotentialStep(self, Action_X(a, 0, self), Action_Y(a, 1, self), a.F(2), kTargetAll, a.FlagAtHalf(3));
  }
}

// Destroy event once, then marked for deletion; a second call in the same event does nothing new.
ACTION_BUILTIN(F_ActionKillObject) { Run_InstanceDestroy(self); }

ACTION_BUILTIN(F_ActionCreateObject) {
  ActionArgs a(argc, args);
  Run_InstanceCreate(a.Trunc(0), Action_X(a, 1, self), Action_Y(a, 2, self));
}

ACTION_BUILTIN(F_ActionCreateObjectMotion) {
  ActionArgs a(argc, args);
  // Position and object are arranged as in F_ActionCreateObject, with speed and direction added at
  // the end; neither of those two is relative.
  CreateMoving(a.Trunc(0), Action_X(a, 1, self), Action_Y(a, 2, self), a.F(3), a.F(4));
}

ACTION_BUILTIN(F_ActionCreateObjectRandom) {
  ActionArgs a(argc, args);
  constexpr int kChoices = 4;
  bool any = false;
  // The draw below repeats until it meets an existing object, so at least one of the four must
  // exist. If none does, nothing is created and nothing is reported.
  for (int i = 0; i < kChoices; ++i) any = any || Object_Exists(a.Trunc(i));
  if (!any) return;
  int32_t object;
  do {
    // The draw is over places in the list, not over objects, so a repeated object is more likely.
    // With 5, 5, -1 and 7, where only 5 and 7 exist, object 5 comes up two times in three.
    object = a.Trunc(Random_Int(kChoices));
  } while (!Object_Exists(object));
  Run_InstanceCreate(object, Action_X(a, 4, self), Action_Y(a, 5, self));
}

ACTION_BUILTIN(F_ActionChangeObject) {
  ActionArgs a(argc, args);
  Run_InstanceChange(self, a.Trunc(0), a.FlagAtHalf(1));
}

ACTION_BUILTIN(F_ActionKillPosition) {
  ActionArgs a(argc, args);
  Instance_PositionDestroy(Action_X(a, 0, self), Action_Y(a, 1, self));
}

ACTION_BUILTIN(F_ActionSpriteSet) {
  ActionArgs a(argc, args);
  if (!self) return;
  Run_InstanceSetSprite(self, a.Int(0));
  // A negative image number keeps the present frame, while the animation speed below is replaced
  // on every call.
  if (a.Real(1) >= 0) self->image_index = a.F(1);
  self->image_speed = a.F(2);
}

ACTION_BUILTIN(F_ActionSpriteTransform) {
  ActionArgs a(argc, args);
  if (!self) return;
  self->SetImageXScale(a.F(0));
  self->SetImageYScale(a.F(1));
  self->SetImageAngle(a.F(2));
  const int32_t mirror = a.Int(3);
  // Mirroring negates the scale just set above, so repeating the same call gives the same result
  // and does not flip back. Scales 2 and 3 become -2 and 3 with mirror 1, 2 and -3 with mirror 2,
  // and -2 and -3 with mirror 3.
  if (mirror == 1 || mirror == 3) self->SetImageXScale(-self->image_xscale);
  if (mirror == 2 || mirror == 3) self->SetImageYScale(-self->image_yscale);
}

ACTION_BUILTIN(F_ActionSpriteColour) {
  ActionArgs a(argc, args);
  if (!self) return;
  // Colour and alpha are both replaced outright; the relative flag is not consulted here.
  self->image_blend = Action_Colour(a, 0);
  self->image_alpha = a.F(1);
}
