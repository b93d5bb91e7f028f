// Mirrors (their lines and the blacked-out far side), walls, coins and the exit.
#include "game/Game_Routines.h"
#include "game/Game_Runtime.h"
#include "graphics/device/Colour_Draw.h"
#include "graphics/device/Graphics_RenderState.h"
#include "world/builtins/Function_Game.h"
#include "world/builtins/Function_Motion.h"

namespace {

// Each grey repeats one byte in its three channels, so it reads the same in any channel order.
constexpr double kMirrorGrey = 0x808080, kMirrorDarkGrey = 0x404040;

// A mirror's line: one grey line and two dark grey ones beside it, offset by (dx, dy) per line
// from (x + first dx, y + first dy).
void MirrorCreate(CRunInstance* self, double firstX, double firstY, double stepX, double stepY, bool horizontal) {
  ScriptValue* s = Game_Slots(self);
  for (int line = 0; line < 3; ++line) {
    // Worked through for a MirrorD at y = 100: the first line lands at 100 - 1 = 99 and a step of
    // -1 puts the others at 98 and 97. A MirrorU at the same place gives 100, 101 and 102. The
    // draw routines of the four mirrors rely on these three pixels when they choose where the
    // black begins.
    double x = Game_Get(self, kVar_x) + firstX + stepX * line, y = Game_Get(self, kVar_y) + firstY + stepY * line;
    Game_Store(s[kSlot_inst], Function_Game_InstanceCreate(static_cast<float>(x), static_cast<float>(y),
                                                            line == 0 ? kObj_Mirror1 : kObj_Mirror2));
    // The line is addressed through the id just stored, so this has to follow the creation.
    // MirrorLine reads the flag at draw time to choose its axis. The inst slot is overwritten on
    // each pass and ends up holding the third line.
    Game_SetSlotOf(Game_Trunc(s[kSlot_inst]), kSlot_horizontal, horizontal ? 1 : 0);
  }
}

// The four zeros after the corners make each corner black, and the last zero asks for a filled
// rectangle instead of an outline.
void Blackout(CRunInstance* self, CRunInstance* other, double x1, double y1, double x2, double y2) {
  // Other draw routines leave additive blending or a partial alpha behind. With either still in
  // force, the light on the far side would show through the black.
  Draw_SetBlendModeDirect(0);
  Draw_SetAlphaDirect(1.0f);
  Game_Call(kFn_draw_rectangle_color, self, other, {x1, y1, x2, y2, 0, 0, 0, 0, 0});
}

void MirrorLine(CRunInstance* self, CRunInstance* other, double colour) {
  Draw_SetBlendModeDirect(0);
  Draw_SetAlphaDirect(1.0f);
  // One coordinate comes from the instance and the other spans the whole room, so a mirror line
  // crosses the room wherever the instance stands along it.
  if (Game_True(Game_Slots(self)[kSlot_horizontal])) {
    double y = Game_Get(self, kVar_y);
    Game_Call(kFn_draw_line_color, self, other, {-1, y, Game_Get(self, kVar_room_width), y, colour, colour});
  } else {
    double x = Game_Get(self, kVar_x);
    Game_Call(kFn_draw_line_color, self, other, {x, -1, x, Game_Get(self, kVar_room_height), colour, colour});
  }
}

void PlayIfMusic(CRunInstance* self, CRunInstance* other, GameSound sound) {
  // Effects depend on the music: when kSnd_Music is not reported as playing, the sound is skipped.
  // Built-in results come back as doubles, so 0.5 divides false from true.
  if (Game_Call(kFn_audio_is_playing, self, other, {kSnd_Music}) > 0.5)
    Game_Call(kFn_audio_play_sound, self, other, {static_cast<double>(sound), 0, 0});
}

}  // namespace

void qvs_Object_MirrorU_Create_0(CRunInstance* self, CRunInstance*) { MirrorCreate(self, 0, 0, 0, 1, true); }
void qvs_Object_MirrorD_Create_0(CRunInstance* self, CRunInstance*) { MirrorCreate(self, 0, -1, 0, -1, true); }
void qvs_Object_MirrorL_Create_0(CRunInstance* self, CRunInstance*) { MirrorCreate(self, 0, 0, 1, 0, false); }
void qvs_Object_MirrorR_Create_0(CRunInstance* self, CRunInstance*) { MirrorCreate(self, -1, 0, -1, 0, false); }

void qvs_Object_MirrorU_Draw_0(CRunInstance* self, CRunInstance* other) {
  // The three lines take y to y + 2, so the black starts at the next pixel, y + 3. If the line
  // count or spacing in MirrorCreate changes, this offset must change with it.
  Blackout(self, other, 0, Game_Get(self, kVar_y) + 3, Game_Get(self, kVar_room_width), Game_Get(self, kVar_room_height));
}
void qvs_Object_MirrorD_Draw_0(CRunInstance* self, CRunInstance* other) {
  // Here the lines take y - 1 to y - 3, which leaves y - 4 as the first black row above them.
  Blackout(self, other, 0, 0, Game_Get(self, kVar_room_width), Game_Get(self, kVar_y) - 4);
}
void qvs_Object_MirrorL_Draw_0(CRunInstance* self, CRunInstance* other) {
  // Same reckoning as for MirrorU, turned onto x: lines at x to x + 2, black from x + 3 to the
  // right edge.
  Blackout(self, other, Game_Get(self, kVar_x) + 3, 0, Game_Get(self, kVar_room_width), Game_Get(self, kVar_room_height));
}
void qvs_Object_MirrorR_Draw_0(CRunInstance* self, CRunInstance* other) {
  Blackout(self, other, 0, 0, Game_Get(self, kVar_x) - 4, Game_Get(self, kVar_room_height));
}

void qvs_Object_Mirror1_Draw_0(CRunInstance* self, CRunInstance* other) { MirrorLine(self, other, kMirrorGrey); }
void qvs_Object_Mirror2_Draw_0(CRunInstance* self, CRunInstance* other) { MirrorLine(self, other, kMirrorDarkGrey); }

// No colour is set here, so the wall takes the current drawing colour, which GlobalDraw sets to
// the light colour.
void qvs_Object_HWall_Draw_0(CRunInstance* self, CRunInstance* other) {
  Draw_SetBlendModeDirect(0);
  Draw_SetAlphaDirect(static_cast<float>(1.0 / 3.0));
  // Two strokes of width 3, one pixel apart, overlap in the middle. At alpha 1/3 a single stroke
  // covers a third, and the overlap covers 1 - (2/3)² = 5/9, which gives the wall a brighter core
  // with softer edges.
  for (double offset : {0.0, -1.0}) {
    double x = Game_Get(self, kVar_x), y = Game_Get(self, kVar_y) + offset;
    Game_Call(kFn_draw_line_width, self, other, {x - 17, y, x + 15, y, 3});
  }
}

void qvs_Object_VWall_Draw_0(CRunInstance* self, CRunInstance* other) {
  Draw_SetBlendModeDirect(0);
  Draw_SetAlphaDirect(static_cast<float>(1.0 / 3.0));
  for (double offset : {0.0, -1.0}) {
    double x = Game_Get(self, kVar_x) + offset, y = Game_Get(self, kVar_y);
    Game_Call(kFn_draw_line_width, self, other, {x, y - 17, x, y + 15, 3});
  }
}

// Destroying the coin is also what opens the exit, since the exit counts the remaining kObj_Coin
// instances.
void qvs_Object_Coin_Collision_28(CRunInstance* self, CRunInstance* other) {
  PlayIfMusic(self, other, kSnd_Coin);
  Function_Game_InstanceDestroy(self);
}

void qvs_Object_Coin_Draw_0(CRunInstance* self, CRunInstance* other) {
  Draw_SetBlendModeDirect(0);
  Draw_SetAlphaDirect(0.75f);
  Game_Call(kFn_draw_set_circle_precision, self, other, {64});
  // The larger disc shades from its centre colour to a different rim colour. The smaller one is
  // laid over it in the flat centre colour, so the shaded rim shows only in the outermost pixel.
  Game_Call(kFn_draw_circle_color, self, other, {Game_Get(self, kVar_x), Game_Get(self, kVar_y), 4, 0x00FFFF, 0x40A0FF, 0});
  Game_Call(kFn_draw_circle_color, self, other, {Game_Get(self, kVar_x), Game_Get(self, kVar_y), 3, 0x00FFFF, 0x00FFFF, 0});
}

void qvs_Object_Exit_Collision_28(CRunInstance* self, CRunInstance* other) {
  // While a coin is left, touching the exit has no effect at all: no sound and no room change.
  if (Function_Game_InstanceNumber(self, other, kObj_Coin) != 0) return;
  Game_Set(self, kVar_transition_kind, 0);
  PlayIfMusic(self, other, kSnd_Leave);
  Function_Game_RoomGotoNext();
}

void qvs_Object_Exit_Draw_0(CRunInstance* self, CRunInstance* other) {
  constexpr double kGlowSprite = 5;
  Draw_SetBlendModeDirect(0);
  Draw_SetAlphaDirect(0.75f);
  Game_Call(kFn_draw_sprite, self, other, {kGlowSprite, 0, Game_Get(self, kVar_x), Game_Get(self, kVar_y)});
}
