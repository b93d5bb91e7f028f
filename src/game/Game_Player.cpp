// The player and its spawn: the glow that counts down to the player's arrival, the level skip,
// movement against the walls, the light test and death.
#include <cmath>
#include <tuple>
#include <utility>

#include "core/Function_Math.h"
#include "game/Game_Routines.h"
#include "game/Game_Runtime.h"
#include "graphics/device/Colour_Draw.h"
#include "graphics/device/Graphics_RenderState.h"
#include "shell/Function_Input.h"
#include "world/builtins/Function_Game.h"
#include "world/builtins/Function_Motion.h"
#include "world/run/Run_Global.h"

namespace {

// Virtual key codes; the letter keys equal their ASCII capitals.
enum Key : int { kShift = 16, kLeft = 37, kUp = 38, kRight = 39, kDown = 40, kA = 65, kD = 68, kS = 83, kW = 87 };

// One step of play counts as this many seconds whatever the frame rate.
constexpr double kStepSeconds = 0.0166666666666667;

// Two keys for one direction count once, so holding both A and the left arrow gives 1 and no
// double push.
double Held(int key, int alternative) {
  if (Interaction_KeyboardCheck(key)) return 1;
  return Interaction_KeyboardCheck(alternative) ? 1 : 0;
}

// choose(-1, 1).
double EitherSign() {
  ScriptValue minus = ScriptValue_Real(-1), plus = ScriptValue_Real(1), result{};
  ScriptValue* args[] = {&minus, &plus};
  Math_ChooseValue(result, 2, args);
  double chosen = Game_Real(result);
  ScriptValue_Free(&result);
  return chosen;
}

// Keeps the player off the walls of one kind: on a hit it stands 4 pixels from the wall's line on
// the side it came from once the motion stage has moved it. `along` is the axis it is moved on.
void StopAtWall(CRunInstance* self, CRunInstance* other, int32_t wallObject, GameVariable along, GameVariable speed) {
  ScriptValue* s = Game_Slots(self);
  // Predicts where this step's motion will put the player. It reads position and speed afresh on
  // each call.
  auto ahead = [&] {
    return std::pair{Game_Get(self, kVar_x) + Game_Get(self, kVar_hspeed),
                     Game_Get(self, kVar_y) + Game_Get(self, kVar_vspeed)};
  };
  auto [x, y] = ahead();
  if (!(Game_Call(kFn_place_meeting, self, other, {x, y, static_cast<double>(wallObject)}) > 0.5)) return;
  std::tie(x, y) = ahead();
  Game_Store(s[kSlot_inst], Game_Call(kFn_instance_place, self, other, {x, y, static_cast<double>(wallObject)}));
  int32_t wall = Game_Trunc(s[kSlot_inst]);
  // Exactly on the wall's line there is no side to return to: the sign below would be 0 and the
  // player would stay on the line. A random nudge of one pixel picks a side.
  if (Game_Equal(Game_GetOf(wall, along), Game_Get(self, along)))
    Game_Set(self, along, Game_Get(self, along) + EitherSign());
  double wallAt = Game_GetOf(wall, along);
  // The speed is subtracted in advance because the motion stage adds it back. With a wall at y =
  // 100, the player at 95 and vspeed 2, y becomes 100 - 2 - 4 = 94, and motion takes it to 96.
  // From 105 at vspeed -2 it becomes 106 and then 104.
  Game_Set(self, along, (wallAt - Game_Get(self, speed)) - Math_Sign(wallAt - Game_Get(self, along)) * 4);
}

}  // namespace

void qvs_Object_PlayerSpawn_Create_0(CRunInstance* self, CRunInstance*) {
  // At 1/60 second per step, 90 steps make a second and a half.
  Game_Store(Game_Slots(self)[kSlot_timer], 90);
}

void qvs_Object_PlayerSpawn_Step_0(CRunInstance* self, CRunInstance*) {
  ScriptValue& timer = Game_Slots(self)[kSlot_timer];
  // The zero test comes before the subtraction, so the timer rests at 0 for one draw and the spawn
  // goes on the step after.
  if (Game_IsZero(Game_Real(timer))) {
    Function_Game_InstanceDestroy(self);
    return;
  }
  Game_Subtract(timer, 1);
}

// The player is created by the spawn's destruction, not by the timer, so whatever runs this event
// brings the player in at the spawn's position.
void qvs_Object_PlayerSpawn_Destroy_0(CRunInstance* self, CRunInstance*) {
  Function_Game_InstanceCreate(static_cast<float>(Game_Get(self, kVar_x)), static_cast<float>(Game_Get(self, kVar_y)),
                               kObj_Player);
}

void qvs_Object_PlayerSpawn_Draw_0(CRunInstance* self, CRunInstance* other) {
  ScriptValue* s = Game_Slots(self);
  Draw_SetBlendModeDirect(1);
  Game_Call(kFn_draw_set_circle_precision, self, other, {64});
  // The glow shrinks and brightens as the timer falls. At 90, size is exp(7.5), about 1808, giving
  // a radius near 5424 and an alpha of about 0.0006. At 0, size is 1, radius 3 and alpha 0.5.
  Game_Store(s[kSlot_size], Game_Call(kFn_exp, self, other, {Game_Real(s[kSlot_timer]) / 12}));
  double size = Game_Real(s[kSlot_size]);
  Draw_SetAlphaDirect(static_cast<float>(1 / (size + 1)));
  Game_Call(kFn_draw_circle, self, other, {Game_Get(self, kVar_x), Game_Get(self, kVar_y), size * 3, 0});
  Draw_SetAlphaDirect(0.5f);
  Game_Call(kFn_draw_circle, self, other, {Game_Get(self, kVar_x), Game_Get(self, kVar_y), 2, 0});
}

// Key 45 is Insert. The skip belongs to the spawn, so it works only until the player appears, and
// in the last room it does nothing.
void qvs_Object_PlayerSpawn_KeyPress_45(CRunInstance* self, CRunInstance*) {
  if (Game_Equal(Game_Get(self, kVar_room), Game_Get(self, kVar_room_last))) return;
  Function_Game_RoomGotoNext();
  // Overwrites the play time, so after a skip the clock no longer shows time actually played.
  Game_Store(Game_Global(kGlobal_time), 9001);
}

// The begin-step event runs before the normal step, which turns these four flags into movement.
void qvs_Object_Player_Step_1(CRunInstance* self, CRunInstance*) {
  ScriptValue* s = Game_Slots(self);
  Game_Store(s[kSlot_move_left], Held(kA, kLeft));
  Game_Store(s[kSlot_move_right], Held(kD, kRight));
  Game_Store(s[kSlot_move_down], Held(kS, kDown));
  Game_Store(s[kSlot_move_up], Held(kW, kUp));
  // The clock stands still in the first room, and advances elsewhere only while a player exists.
  if (!Game_Equal(Game_Get(self, kVar_room), Game_Get(self, kVar_room_first)))
    Game_Add(Game_Global(kGlobal_time), kStepSeconds);
}

void qvs_Object_Player_Step_0(CRunInstance* self, CRunInstance* other) {
  ScriptValue* s = Game_Slots(self);
  Game_Store(s[kSlot_SPEED], Interaction_KeyboardCheck(kShift) ? 1.2 : 2);
  // Opposite directions cancel: with left and right both held the result is 0.
  Game_Store(s[kSlot_move_horizontal], Game_Real(s[kSlot_move_right]) - Game_Real(s[kSlot_move_left]));
  Game_Store(s[kSlot_move_vertical], Game_Real(s[kSlot_move_down]) - Game_Real(s[kSlot_move_up]));
  // The sum of the two magnitudes reaches 2 only when both axes are in use. Dividing each by √2
  // then brings the diagonal back to length 1, so it is no faster than a straight move.
  double diagonal = Math_Abs(Game_Real(s[kSlot_move_horizontal])) + Math_Abs(Game_Real(s[kSlot_move_vertical])) - 2;
  if (Game_IsZero(diagonal)) {
    Game_Divide(s[kSlot_move_horizontal], Game_Call(kFn_sqrt, self, other, {2}));
    Game_Divide(s[kSlot_move_vertical], Game_Call(kFn_sqrt, self, other, {2}));
  }
  Game_Multiply(s[kSlot_move_horizontal], Game_Real(s[kSlot_SPEED]));
  Game_Multiply(s[kSlot_move_vertical], Game_Real(s[kSlot_SPEED]));
  Game_Set(self, kVar_hspeed, Game_Get(self, kVar_hspeed) + Game_Real(s[kSlot_move_horizontal]));
  Game_Set(self, kVar_vspeed, Game_Get(self, kVar_vspeed) + Game_Real(s[kSlot_move_vertical]));

  // Each step adds a push of up to the top speed and then takes off half of it as drag. From rest
  // at top speed 2, speed goes 2 - 1 = 1, then 3 - 1 = 2; with the keys released it falls to 1 and
  // then 0.
  double top = Game_Real(s[kSlot_SPEED]);
  // Without this branch, drag on a slow player would make the speed negative and send it
  // backwards.
  if (Game_AtMost(Game_Get(self, kVar_speed) - top * 0.5, 0))
    Game_Set(self, kVar_speed, 0);
  else
    Game_Set(self, kVar_speed, Game_Get(self, kVar_speed) - top * 0.5);
  // The cap matters when shift is pressed at full speed: 2 + 1.2 - 0.6 = 2.6 is cut to 1.2 at
  // once.
  if (Game_Greater(Game_Get(self, kVar_speed) - top, 0)) Game_Set(self, kVar_speed, top);

  // The walls come last because the prediction needs the final speed of this step. The x test then
  // works from the y already corrected here.
  StopAtWall(self, other, kObj_HWall, kVar_y, kVar_vspeed);
  StopAtWall(self, other, kObj_VWall, kVar_x, kVar_hspeed);
}

// Key 75 is K, the suicide key of the help screen.
void qvs_Object_Player_Keyboard_75(CRunInstance* self, CRunInstance*) { Run_InstanceDestroy(self); }

// The light test reads the screen, so it sees only what was drawn before the player. It must also
// precede the player's own circles, which would otherwise be measured as light.
void qvs_Object_Player_Draw_0(CRunInstance* self, CRunInstance* other) {
  ScriptValue* s = Game_Slots(self);
  Game_Store(s[kSlot_imagex], Game_Call(kFn_round, self, other, {Game_Get(self, kVar_x)}));
  Game_Store(s[kSlot_imagey], Game_Call(kFn_round, self, other, {Game_Get(self, kVar_y)}));
  double ix = Game_Real(s[kSlot_imagex]), iy = Game_Real(s[kSlot_imagey]);
  // The four pixels under the player, all read before any is tested.
  const double under[4] = {Game_Call(kFn_draw_getpixel, self, other, {ix, iy}),
                           Game_Call(kFn_draw_getpixel, self, other, {ix - 1, iy - 1}),
                           Game_Call(kFn_draw_getpixel, self, other, {ix, iy - 1}),
                           Game_Call(kFn_draw_getpixel, self, other, {ix - 1, iy})};
  for (double colour : under) {
    // The value is the brightest channel, and exactly 128 is still survivable. Over black, one
    // layer at alpha 1/3 adds at most 85, while two reach 170, so crossing light kills where a
    // single beam does not.
    if (Game_Greater(Game_Call(kFn_color_get_value, self, other, {colour}) - 128, 0)) {
      Function_Game_InstanceDestroy(self);
      // Stops at the first bright pixel so the player is destroyed once, even when several are
      // lit.
      break;
    }
  }
  Draw_SetBlendModeDirect(1);
  Game_Call(kFn_draw_set_circle_precision, self, other, {12});
  Draw_SetAlphaDirect(static_cast<float>(1.0 / 3.0));
  Game_Call(kFn_draw_circle, self, other, {Game_Real(s[kSlot_imagex]), Game_Real(s[kSlot_imagey]), 3, 0});
  // Added to the 1/3 of the larger circle, this 2/3 brings the inner disc to the full drawing
  // colour.
  Draw_SetAlphaDirect(static_cast<float>(2.0 / 3.0));
  Game_Call(kFn_draw_circle, self, other, {Game_Real(s[kSlot_imagex]), Game_Real(s[kSlot_imagey]), 2, 0});
}

void qvs_Object_Player_Destroy_0(CRunInstance* self, CRunInstance* other) {
  if (Game_Call(kFn_audio_is_playing, self, other, {kSnd_Music}) > 0.5)
    Game_Call(kFn_audio_play_sound, self, other, {kSnd_Death, 0, 0});
  // Every death restarts the room, whether by light or by key. Nothing here resets the global
  // time, so a failed attempt still counts towards it.
  Game_Call(kFn_room_restart, self, other, {});
}
