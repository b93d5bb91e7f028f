// The light: ring, spiral and laser emitters (their parameters, when they emit, their dots) and
// the shapes they emit, drawn as strips and fans in whatever colour, alpha and blending the light
// is given.
#include <cmath>

#include "core/Function_Math.h"
#include "game/Game_Routines.h"
#include "game/Game_Runtime.h"
#include "graphics/device/Colour_Draw.h"
#include "graphics/device/Graphics_RenderState.h"
#include "world/builtins/Function_Motion.h"

namespace {

constexpr double kPi = 3.14159265358979;
// These numbers go straight to draw_primitive_begin as its kind argument, so they must not be
// renumbered.
enum Primitive : int { kTriangleStrip = 5, kTriangleFan = 6 };

// The Create events read this once and store the product, so an emitter keeps the band width it
// was made with even if the global changes later.
double Difficulty() { return Game_Real(Game_Global(kGlobal_difficulty)); }

// Timer 0 makes the first step emit. The radius slot holds the period in steps, not a radius:
// qvs_Object_Wave1_Step_0 reloads the timer from it. The wid slot is the radius each new ring
// starts with.
void RingCreate(CRunInstance* self, double speed, double width, double period) {
  ScriptValue* s = Game_Slots(self);
  Game_Store(s[kSlot_timer], 0);
  Game_Store(s[kSlot_spe], speed);
  Game_Store(s[kSlot_widmultiplier], Difficulty() * width);
  Game_Store(s[kSlot_wid], 0);
  Game_Store(s[kSlot_radius], period);
}

// The sign of rotation gives the turning direction. The step event splits it into a size and a
// sign for the spiral it creates.
void SpiralCreate(CRunInstance* self, CRunInstance* other, double arms, double speed, double rotation) {
  ScriptValue* s = Game_Slots(self);
  Game_Store(s[kSlot_timer], 0);
  Game_Store(s[kSlot_num], arms);
  Game_Store(s[kSlot_spe], speed);
  Game_Store(s[kSlot_widmultiplier], Difficulty() * 10);
  Game_Store(s[kSlot_dir], 0);
  Game_Store(s[kSlot_rot], rotation);
  // Precision is the square root of |speed / rotation|, and the drawing walks an arm in steps of 5
  // / precision degrees, so arms with wider spaced turns get finer steps. Speed 0.5 with rotation
  // 0.5 gives 1 and 5 degree steps; 0.8 with -0.4 gives about 1.41 and 3.5 degree steps. Rotation
  // must not be 0, as it is the divisor.
  ScriptValue ratio{};
  ScriptValue_Copy(&ratio, &s[kSlot_spe]);
  Game_Divide(ratio, Game_Real(s[kSlot_rot]));
  Game_Store(s[kSlot_precision], Game_Call(kFn_sqrt, self, other, {Math_Abs(Game_Real(ratio))}));
  ScriptValue_Free(&ratio);
}

// The spe slot is an angle here: the degrees the star turns each step.
void LaserCreate(CRunInstance* self, double turn) {
  ScriptValue* s = Game_Slots(self);
  Game_Store(s[kSlot_num], 10);
  Game_Store(s[kSlot_dir], 0);
  Game_Store(s[kSlot_spe], turn);
  Game_Store(s[kSlot_widmultiplier], Difficulty() * 10);
}

// The emitter's distance to the farthest room corner.
double FarthestCorner(CRunInstance* self, CRunInstance* other) {
  // The point of a rectangle farthest from any position is one of its corners, so four distances
  // are enough. From (100, 50) in a 320 by 240 room the result is the distance to (320, 240),
  // about 290.7.
  auto to = [&](double cx, double cy) {
    return Game_Call(kFn_point_distance, self, other, {Game_Get(self, kVar_x), Game_Get(self, kVar_y), cx, cy});
  };
  double a = to(0, 0);
  double b = to(Game_Get(self, kVar_room_width), 0);
  double c = to(0, Game_Get(self, kVar_room_height));
  double d = to(Game_Get(self, kVar_room_width), Game_Get(self, kVar_room_height));
  return Game_Call(kFn_max, self, other, {a, b, c, d});
}

int32_t CreateAtSelf(CRunInstance* self, int32_t object) {
  return Function_Game_InstanceCreate(static_cast<float>(Game_Get(self, kVar_x)),
                                      static_cast<float>(Game_Get(self, kVar_y)), object);
}

void Vertex(CRunInstance* self, CRunInstance* other, double x, double y) {
  Game_Call(kFn_draw_vertex, self, other, {x, y});
}

}  // namespace

// With one draw per step, rings 60 steps apart growing by 0.5 a draw are 30 pixels apart; at
// difficulty 1 the band takes 10 of them.
void qvs_Object_Wave1_Create_0(CRunInstance* self, CRunInstance*) { RingCreate(self, 0.5, 10, 60); }
void qvs_Object_Ring1_Create_0(CRunInstance* self, CRunInstance*) { RingCreate(self, 0.5, 10, 120); }
void qvs_Object_Ring2_Create_0(CRunInstance* self, CRunInstance*) { RingCreate(self, 0.8, 14, 70); }
void qvs_Object_Ring3_Create_0(CRunInstance* self, CRunInstance*) { RingCreate(self, 0.6, 10, 100); }
void qvs_Object_Ring4_Create_0(CRunInstance* self, CRunInstance*) { RingCreate(self, 0.5, 10, 180); }
void qvs_Object_Ring5_Create_0(CRunInstance* self, CRunInstance*) { RingCreate(self, 0.6, 10, 140); }
void qvs_Object_Ring6_Create_0(CRunInstance* self, CRunInstance*) { RingCreate(self, 0.75, 10, 200); }

void qvs_Object_Wave2_Create_0(CRunInstance* self, CRunInstance* other) { SpiralCreate(self, other, 10, 0.5, 0.5); }
void qvs_Object_Spiral1_Create_0(CRunInstance* self, CRunInstance* other) { SpiralCreate(self, other, 8, 0.7, 0.6); }
// The negative rotation mirrors the spiral vertically, so it turns the other way.
void qvs_Object_Spiral2_Create_0(CRunInstance* self, CRunInstance* other) { SpiralCreate(self, other, 9, 0.7, -0.4); }
void qvs_Object_Spiral3_Create_0(CRunInstance* self, CRunInstance* other) { SpiralCreate(self, other, 10, 0.8, -0.4); }

void qvs_Object_Wave3_Create_0(CRunInstance* self, CRunInstance*) { LaserCreate(self, 0.1); }
// Ten beams stand 36 degrees apart, so at 0.2 degrees a step the star looks the same again after
// 180 steps.
void qvs_Object_Laser1_Create_0(CRunInstance* self, CRunInstance*) { LaserCreate(self, 0.2); }
void qvs_Object_Laser2_Create_0(CRunInstance* self, CRunInstance*) { LaserCreate(self, -0.1); }

void qvs_Object_Wave1_Step_0(CRunInstance* self, CRunInstance* other) {
  ScriptValue* s = Game_Slots(self);
  if (Game_IsZero(Game_Real(s[kSlot_timer]))) {
    Game_Store(s[kSlot_inst], CreateAtSelf(self, kObj_Bullet1));
    int32_t ring = Game_Trunc(s[kSlot_inst]);
    Game_SetSlotOf(ring, kSlot_spe, s[kSlot_spe]);
    Game_SetSlotOf(ring, kSlot_widmultiplier, s[kSlot_widmultiplier]);
    Game_SetSlotOf(ring, kSlot_wid, s[kSlot_wid]);
    // The limit is reached when the ring's inner edge, wid less the band, has passed the farthest
    // corner. With a band of 10 and a corner 300 away it is 310, so no part of the ring is in the
    // room when it goes.
    Game_SetSlotOf(ring, kSlot_rmax,
                   (Game_Real(s[kSlot_wid]) + Game_Real(s[kSlot_widmultiplier])) + FarthestCorner(self, other));
    Game_StoreValue(s[kSlot_timer], s[kSlot_radius]);
  }
  // The emitting step counts down too, which makes the period exact: 60 becomes 59 at once, and
  // the timer is 0 again 60 steps after the last ring.
  Game_Subtract(s[kSlot_timer], 1);
}

void qvs_Object_Wave2_Step_0(CRunInstance* self, CRunInstance* other) {
  ScriptValue* s = Game_Slots(self);
  // The timer is only a latch here. It is set to 1 after the first emission and not counted down,
  // so one spiral is made and then lives on by its own Draw event.
  if (!Game_IsZero(Game_Real(s[kSlot_timer]))) return;
  Game_Store(s[kSlot_inst], CreateAtSelf(self, kObj_Bullet2));
  int32_t spiral = Game_Trunc(s[kSlot_inst]);
  Game_SetSlotOf(spiral, kSlot_num, s[kSlot_num]);
  Game_SetSlotOf(spiral, kSlot_spe, s[kSlot_spe]);
  Game_SetSlotOf(spiral, kSlot_widmultiplier, s[kSlot_widmultiplier]);
  Game_SetSlotOf(spiral, kSlot_dir, s[kSlot_dir]);
  // The arm is walked while timer times rot is above 0, so rot has to be positive there; the
  // direction travels separately in rotdir.
  Game_SetSlotOf(spiral, kSlot_rot, Math_FAbs(Game_Real(s[kSlot_rot])));
  Game_SetSlotOf(spiral, kSlot_rotdir, Math_Sign(Game_Real(s[kSlot_rot])));
  Game_SetSlotOf(spiral, kSlot_precision, s[kSlot_precision]);
  Game_SetSlotOf(spiral, kSlot_timer, 0);
  // An arm's tip is timer times spe from the centre, so this is the number of draws it needs to
  // pass the farthest corner. A band of 10 and a corner 270 away at speed 0.7 give 280 / 0.7 =
  // 400.
  ScriptValue growth = ScriptValue_Real(Game_Real(s[kSlot_widmultiplier]) + FarthestCorner(self, other));
  Game_Divide(growth, Game_Real(s[kSlot_spe]));
  Game_SetSlotOf(spiral, kSlot_timermax, growth);
  ScriptValue_Free(&growth);
  Game_Store(s[kSlot_timer], 1);
}

// There is no timer: each step makes a new star, which destroys itself at the end of its Draw
// event.
void qvs_Object_Wave3_Step_0(CRunInstance* self, CRunInstance* other) {
  ScriptValue* s = Game_Slots(self);
  Game_Store(s[kSlot_inst], CreateAtSelf(self, kObj_Bullet3));
  int32_t laser = Game_Trunc(s[kSlot_inst]);
  Game_SetSlotOf(laser, kSlot_num, s[kSlot_num]);
  Game_SetSlotOf(laser, kSlot_dir, s[kSlot_dir]);
  Game_SetSlotOf(laser, kSlot_widmultiplier, s[kSlot_widmultiplier]);
  Game_SetSlotOf(laser, kSlot_rmax, Game_Real(s[kSlot_widmultiplier]) + FarthestCorner(self, other));
  // Turning after the copy lets the first star use the starting angle.
  Game_AddValue(s[kSlot_dir], s[kSlot_spe]);
}

// The emitter's dot, hidden when a mirror stands between it and the room's visible side.
void qvs_Object_Wave1_Draw_0(CRunInstance* self, CRunInstance* other) {
  struct MirrorSide {
    int32_t object;
    GameVariable axis;
    bool visibleBelow;  // visible when the emitter's coordinate is less than the mirror's
  };
  static const MirrorSide kMirrors[] = {{kObj_MirrorU, kVar_y, true},
                                        {kObj_MirrorL, kVar_x, true},
                                        {kObj_MirrorD, kVar_y, false},
                                        {kObj_MirrorR, kVar_x, false}};
  ScriptValue* s = Game_Slots(self);
  Game_Store(s[kSlot_show], 1);
  for (const MirrorSide& mirror : kMirrors) {
    // A mirror that does not exist hides nothing. Once one mirror has hidden the dot the rest are
    // skipped, so it shows only when every existing mirror has it on the visible side. A dot
    // exactly on a mirror's line is hidden.
    if (!Function_Game_InstanceExists(self, other, mirror.object) || Game_Trunc(s[kSlot_show]) == 0) continue;
    Game_Store(s[kSlot_show], 0);
    double own = Game_Get(self, mirror.axis), line = Game_GetOf(mirror.object, mirror.axis);
    if (mirror.visibleBelow ? Game_Less(own, line) : Game_Greater(own, line)) Game_Store(s[kSlot_show], 1);
  }
  if (Game_Trunc(s[kSlot_show]) == 0) return;
  // Blend mode and alpha stay as set here after the method returns.
  Draw_SetBlendModeDirect(0);
  Draw_SetAlphaDirect(0.5f);
  Game_Call(kFn_draw_set_circle_precision, self, other, {32});
  // The two filled circles overlap, so the part within radius 2 is drawn twice and comes out
  // stronger than the edge out to 3.
  Game_Call(kFn_draw_circle, self, other, {Game_Get(self, kVar_x), Game_Get(self, kVar_y), 3, 0});
  Game_Call(kFn_draw_circle, self, other, {Game_Get(self, kVar_x), Game_Get(self, kVar_y), 2, 0});
}

void qvs_Object_Wave2_Draw_0(CRunInstance* self, CRunInstance* other) { qvs_Object_Wave1_Draw_0(self, other); }
void qvs_Object_Wave3_Draw_0(CRunInstance* self, CRunInstance* other) { qvs_Object_Wave1_Draw_0(self, other); }

// A ring: a disc until it is wider than its band, then an annulus of constant width.
void qvs_Object_Bullet1_Draw_0(CRunInstance* self, CRunInstance* other) {
  ScriptValue* s = Game_Slots(self);
  if (Game_Greater(Game_Real(s[kSlot_wid]), Game_Real(s[kSlot_rmax]))) Function_Game_InstanceDestroy(self);
  if (Game_Less(Game_Real(s[kSlot_wid]), 0)) Function_Game_InstanceDestroy(self);
  // Larger rings get smaller angle steps: 6 degrees below a radius of 160, then 5, 4, and 3 from
  // 480 on. Each of these divides 360 evenly, so the loops below land on 360 and close the ring.
  double steps = Game_Call(kFn_floor, self, other, {Game_Real(s[kSlot_wid]) / 160});
  Game_Store(s[kSlot_precision], Game_Call(kFn_max, self, other, {6 - steps, 3}));
  auto rim = [&](double radius) {
    double i = Game_Real(s[kSlot_i]);
    Vertex(self, other, Game_Get(self, kVar_x) + Game_LengthDirX(radius, i),
           Game_Get(self, kVar_y) + Game_LengthDirY(radius, i));
  };
  // Up to this width the inner radius would be zero or negative, so the ring is drawn as a filled
  // fan instead.
  if (Game_Greater(Game_Real(s[kSlot_wid]), Game_Real(s[kSlot_widmultiplier]))) {
    Game_Call(kFn_draw_primitive_begin, self, other, {kTriangleStrip});
    // The end at 360 is included to repeat the first pair of points; without it the last segment
    // would stay open. Outer and inner points alternate, as a strip needs.
    for (Game_Store(s[kSlot_i], 0); Game_AtMost(Game_Real(s[kSlot_i]), 360); Game_AddValue(s[kSlot_i], s[kSlot_precision])) {
      rim(Game_Real(s[kSlot_wid]));
      rim(Game_Real(s[kSlot_wid]) - Game_Real(s[kSlot_widmultiplier]));
    }
  } else {
    Game_Call(kFn_draw_primitive_begin, self, other, {kTriangleFan});
    Vertex(self, other, Game_Get(self, kVar_x), Game_Get(self, kVar_y));
    for (Game_Store(s[kSlot_i], 0); Game_AtMost(Game_Real(s[kSlot_i]), 360); Game_AddValue(s[kSlot_i], s[kSlot_precision]))
      rim(Game_Real(s[kSlot_wid]));
  }
  Game_Call(kFn_draw_primitive_end, self, other, {});
  // Growth happens in the Draw event, so it follows the draws and not the steps.
  Game_AddValue(s[kSlot_wid], s[kSlot_spe]);
}

// A spiral: each arm an Archimedean spiral walked from its tip in to the centre as a strip of
// constant width; the arms grow until they pass the farthest corner, then turn.
void qvs_Object_Bullet2_Draw_0(CRunInstance* self, CRunInstance* other) {
  ScriptValue* s = Game_Slots(self);
  auto r = [&](GameSlot slot) { return Game_Real(s[slot]); };
  for (Game_Store(s[kSlot_i], 0); Game_Less(r(kSlot_i), r(kSlot_num)); Game_Add(s[kSlot_i], 1)) {
    Game_Call(kFn_draw_primitive_begin, self, other, {kTriangleStrip});
    // At the tip, t equals timer times rot and cancels that term in the phase, so while the arm
    // grows its tip moves out in a straight line and the inner end turns.
    Game_Store(s[kSlot_ang], (r(kSlot_dir) + r(kSlot_i) * 360 / r(kSlot_num)) + r(kSlot_timer) * r(kSlot_rot));
    Game_Store(s[kSlot_t], r(kSlot_timer) * r(kSlot_rot));
    while (Game_Greater(r(kSlot_t), 0)) {
      double a = r(kSlot_t) * kPi / 180;
      double phase = (r(kSlot_t) - r(kSlot_ang)) * kPi / 180;
      Game_Store(s[kSlot_st], Game_Call(kFn_sin, self, other, {phase}));
      Game_Store(s[kSlot_ct], Math_CosSnap(phase));
      // With a as t in radians, (a * ct + st, a * st - ct) is perpendicular to the curve and has
      // the length sqrt(a * a + 1). Dividing half the band by that length keeps the strip equally
      // wide along the whole arm.
      double root = Game_Call(kFn_sqrt, self, other, {Game_Call(kFn_sqr, self, other, {a}) + 1});
      Game_Store(s[kSlot_dr], (r(kSlot_widmultiplier) / root) / 2);
      Game_Store(s[kSlot_dx], (a * r(kSlot_ct) + r(kSlot_st)) * r(kSlot_dr));
      Game_Store(s[kSlot_dy], (a * r(kSlot_st) - r(kSlot_ct)) * r(kSlot_dr));
      // The distance from the centre is t * spe / rot. At timer 100, speed 0.7 and rot 0.6, the
      // tip has t = 60 and lies 70 pixels out, which is 100 * 0.7.
      Game_Store(s[kSlot_ox], r(kSlot_t) * r(kSlot_ct) * r(kSlot_spe) / r(kSlot_rot));
      Game_Store(s[kSlot_oy], r(kSlot_t) * r(kSlot_st) * r(kSlot_spe) / r(kSlot_rot));
      Vertex(self, other, Game_Get(self, kVar_x) + r(kSlot_ox) - r(kSlot_dx),
             Game_Get(self, kVar_y) + (r(kSlot_oy) - r(kSlot_dy)) * r(kSlot_rotdir));
      Vertex(self, other, Game_Get(self, kVar_x) + r(kSlot_ox) + r(kSlot_dx),
             Game_Get(self, kVar_y) + (r(kSlot_oy) + r(kSlot_dy)) * r(kSlot_rotdir));
      Game_Subtract(s[kSlot_t], 5 / r(kSlot_precision));
    }
    // The walk stops before it draws t = 0, so the last pair is added here. It is the same formula
    // with a = 0, in the same side order; swapping the two points would twist the end of the
    // strip.
    double half = r(kSlot_widmultiplier) * 0.5;
    Vertex(self, other, Game_Get(self, kVar_x) + Game_LengthDirY(half, -r(kSlot_ang)),
           Game_Get(self, kVar_y) + r(kSlot_rotdir) * Game_LengthDirX(half, -r(kSlot_ang)));
    Vertex(self, other, Game_Get(self, kVar_x) - Game_LengthDirY(half, -r(kSlot_ang)),
           Game_Get(self, kVar_y) - r(kSlot_rotdir) * Game_LengthDirX(half, -r(kSlot_ang)));
    Game_Call(kFn_draw_primitive_end, self, other, {});
  }
  // Both branches advance the angle at the centre by rot per draw, so the turning speed does not
  // jump when growth ends. From then on the tips turn as well.
  if (Game_Greater(r(kSlot_timer), r(kSlot_timermax)))
    Game_AddValue(s[kSlot_dir], s[kSlot_rot]);
  else
    Game_Add(s[kSlot_timer], 1);
}

// A laser star: `num` beams of the band's width leaving the sides of a regular polygon, drawn in
// the frame the beam was made and gone after it.
void qvs_Object_Bullet3_Draw_0(CRunInstance* self, CRunInstance* other) {
  ScriptValue* s = Game_Slots(self);
  auto r = [&](GameSlot slot) { return Game_Real(s[slot]); };
  // This is the radius of the circle through the corners of a regular polygon whose sides are as
  // long as the band is wide. Ten beams of width 10 give 5 / sin(18 degrees), about 16.2.
  Game_Store(s[kSlot_rad], (r(kSlot_widmultiplier) * 0.5) / Game_Call(kFn_sin, self, other, {kPi / r(kSlot_num)}));
  Game_Store(s[kSlot_xcounter], Game_Get(self, kVar_x) + Game_LengthDirX(r(kSlot_rad), r(kSlot_dir) - 180 / r(kSlot_num)));
  Game_Store(s[kSlot_ycounter], Game_Get(self, kVar_y) + Game_LengthDirY(r(kSlot_rad), r(kSlot_dir) - 180 / r(kSlot_num)));
  for (int32_t beams = Game_Trunc(s[kSlot_num]); beams > 0; --beams) {
    // The corner that ended the last beam starts this one, so neighbouring beams meet without a
    // gap. The two assignments before the loop supply the first corner, half a side before dir.
    Game_StoreValue(s[kSlot_xclock], s[kSlot_xcounter]);
    Game_StoreValue(s[kSlot_yclock], s[kSlot_ycounter]);
    Game_Store(s[kSlot_xcounter], Game_Get(self, kVar_x) + Game_LengthDirX(r(kSlot_rad), 180 / r(kSlot_num) + r(kSlot_dir)));
    Game_Store(s[kSlot_ycounter], Game_Get(self, kVar_y) + Game_LengthDirY(r(kSlot_rad), 180 / r(kSlot_num) + r(kSlot_dir)));
    Game_Call(kFn_draw_primitive_begin, self, other, {kTriangleFan});
    Vertex(self, other, Game_Get(self, kVar_x), Game_Get(self, kVar_y));
    Vertex(self, other, r(kSlot_xclock), r(kSlot_yclock));
    // Both far points are moved along dir by the same length, so the beam's edges stay parallel.
    // The length counts from the polygon's corner, so the beam ends beyond the farthest room
    // corner.
    Vertex(self, other, r(kSlot_xclock) + Game_LengthDirX(r(kSlot_rmax), r(kSlot_dir)),
           r(kSlot_yclock) + Game_LengthDirY(r(kSlot_rmax), r(kSlot_dir)));
    Vertex(self, other, r(kSlot_xcounter) + Game_LengthDirX(r(kSlot_rmax), r(kSlot_dir)),
           r(kSlot_ycounter) + Game_LengthDirY(r(kSlot_rmax), r(kSlot_dir)));
    Vertex(self, other, r(kSlot_xcounter), r(kSlot_ycounter));
    Game_Call(kFn_draw_primitive_end, self, other, {});
    Game_Add(s[kSlot_dir], 360 / r(kSlot_num));
  }
  Function_Game_InstanceDestroy(self);
}
