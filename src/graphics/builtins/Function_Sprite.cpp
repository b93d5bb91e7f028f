/*
 * Turns script calls for drawing sprites and backgrounds into calls on the sprite and background
 * objects. Apart from draw_self, which takes its values from the calling instance, a routine wraps
 * its arguments in Args, finds the resource named by argument 0 and passes the rest on; an index
 * that names nothing is reported and nothing is drawn. Several short forms fill in white, a scale
 * of 1 or the current draw alpha where their Ext forms read the script's values. The tiled forms
 * also hand over the size of the current room. Function_Sprite_Register ties the script names to
 * the routines.
 */
#include "graphics/builtins/Function_Sprite.h"

#include <cmath>

#include "core/code/Error_Report.h"
#include "core/values/Number_Convert.h"
#include "graphics/sprites/Background_Class.h"
#include "graphics/sprites/Background_Main.h"
#include "graphics/device/Colour_Draw.h"
#include "graphics/sprites/Sprite_Class.h"
#include "graphics/sprites/Sprite_Main.h"
#include "world/instances/Instance_Class.h"
#include "world/rooms/Room_Class.h"
#include "world/rooms/Room_Main.h"

namespace {

// Stands in as the colour wherever the script call has no colour argument.
constexpr uint32_t kWhite = 0xFFFFFF;

// Argument i as a real; 0 past the arguments given.
struct Args {
  int argc;
  const ScriptValue* values;
  // Only the upper end is checked, so i must not be negative. The value's type is not looked at.
  double Real(int i) const { return i < argc && values ? values[i].real : 0.0; }
  // Single precision holds whole numbers exactly up to 16777216, so a 24-bit colour such as
  // 16777215 survives the narrowing that Colour does through here, while 16777217 comes back as
  // 16777216.
  float F(int i) const { return static_cast<float>(Real(i)); }
  // Colours are narrowed to single precision, then rounded (halves to even).
  uint32_t Colour(int i) const { return static_cast<uint32_t>(Convert::RoundToInt32(F(i))); }
};

struct RoomArea {
  float left = 0, top = 0, width = 0, height = 0;
};

// The area starts at 0, 0. With no current room its size stays zero, and the tiled routines pass
// that on as it is.
RoomArea CurrentRoomArea() {
  RoomArea area;
  if (const CRunRoom* room = Room_Current()) {
    area.width = static_cast<float>(room->m_width);
    area.height = static_cast<float>(room->m_height);
  }
  return area;
}

// The sprite and frame of a sprite built-in: the index truncated, the frame taken down to a whole
// number (a negative frame means the instance's own image). Null after reporting a missing sprite.
CSprite* Sprite_GetDrawArgs(const Args& a, CRunInstance* self, int* frame) {
  // Truncation means 3.9 picks sprite 3. BackgroundArg rounds instead, so 3.9 picks background 4
  // there.
  CSprite* sprite = Sprite_Lookup(Convert::TruncToInt32(a.Real(0)));
  if (!sprite) {
    Code_Error_Report("Trying to draw non-existing sprite.", false);
    return nullptr;
  }
  // Floor, not truncation, decides what counts as negative: 2.7 gives frame 2, but -0.5 gives -1
  // and so selects the instance's image.
  int f = Convert::FloorToInt32(a.F(1));
  // With image_index 3.6 a frame of -1 becomes 3; without an instance it becomes 0. The
  // replacement is not tested again, so a negative image_index goes through to the draw call.
  if (f < 0) f = self ? Convert::FloorToInt32(self->image_index) : 0;
  *frame = f;
  // The frame is written only on success. Callers must test the returned pointer before using it.
  return sprite;
}

// Rounds argument 0 to an index and reports one that is not valid. Callers test the pointer before
// drawing, so a null from here or from the lookup draws nothing.
CBackgroundImage* BackgroundArg(const Args& a) {
  int32_t index = Convert::RoundToInt32(a.Real(0));
  if (!Background_IndexValid(index)) {
    Code_Error_Report("Trying to draw non-existing background.", false);
    return nullptr;
  }
  return Background_Lookup(index);
}

}  // namespace

// Takes no script arguments, so it does its own lookup from sprite_index. A call without an
// instance ends in the same error as a missing sprite, which also guards the reads of self below.
void F_DrawSelf(ScriptValue&, CRunInstance* self, CRunInstance*, int, ScriptValue*) {
  CSprite* sprite = self ? Sprite_Lookup(self->sprite_index) : nullptr;
  if (!sprite) {
    Code_Error_Report("Trying to draw non-existing sprite.", false);
    return;
  }
  // The frame is floored as in Sprite_GetDrawArgs, so an image_index of 2.9 still shows frame 2.
  sprite->DrawTransformed(Convert::FloorToInt32(self->image_index), self->x, self->y, self->image_xscale,
                          self->image_yscale, self->image_angle, self->image_blend, self->image_alpha);
}

void F_DrawSprite(ScriptValue&, CRunInstance* self, CRunInstance*, int argc, ScriptValue* args) {
  Args a{argc, args};
  int frame = 0;
  // DrawPlain gets only the frame and position; no colour or alpha is passed from here.
  if (CSprite* sprite = Sprite_GetDrawArgs(a, self, &frame)) sprite->DrawPlain(frame, a.F(2), a.F(3));
}

void F_DrawSpriteExt(ScriptValue&, CRunInstance* self, CRunInstance*, int argc, ScriptValue* args) {
  Args a{argc, args};
  int frame = 0;
  // Alpha stays a double while positions, scales and angle are narrowed, as in the other Ext
  // forms.
  if (CSprite* sprite = Sprite_GetDrawArgs(a, self, &frame))
    sprite->DrawTransformed(frame, a.F(2), a.F(3), a.F(4), a.F(5), a.F(6), a.Colour(7), a.Real(8));
}

void F_DrawSpritePos(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  Args a{argc, args};
  CSprite* sprite = Sprite_Lookup(Convert::TruncToInt32(a.Real(0)));
  if (!sprite) {
    Code_Error_Report("Trying to draw non-existing sprite.", false);
    return;
  }
  // Arguments 2 to 9 go through in script order. The colour is fixed to white, but the alpha comes
  // from argument 10, not from the draw state.
  sprite->DrawPos(Convert::TruncToInt32(a.Real(1)), a.F(2), a.F(3), a.F(4), a.F(5), a.F(6), a.F(7), a.F(8), a.F(9),
                  kWhite, a.Real(10));
}

void F_DrawSpritePart(ScriptValue&, CRunInstance* self, CRunInstance*, int argc, ScriptValue* args) {
  Args a{argc, args};
  int frame = 0;
  // Shares DrawPart with the Ext form, with both scales fixed at 1 and the alpha taken from the
  // draw state at the moment of the call.
  if (CSprite* sprite = Sprite_GetDrawArgs(a, self, &frame))
    sprite->DrawPart(frame, a.F(2), a.F(3), a.F(4), a.F(5), a.F(6), a.F(7), 1.0f, 1.0f, kWhite, Draw_GetAlpha());
}

void F_DrawSpritePartExt(ScriptValue&, CRunInstance* self, CRunInstance*, int argc, ScriptValue* args) {
  Args a{argc, args};
  int frame = 0;
  // Arguments 8 to 11 replace the short form's fixed scales, white and draw-state alpha.
  if (CSprite* sprite = Sprite_GetDrawArgs(a, self, &frame))
    sprite->DrawPart(frame, a.F(2), a.F(3), a.F(4), a.F(5), a.F(6), a.F(7), a.F(8), a.F(9), a.Colour(10),
                     a.Real(11));
}

void F_DrawSpriteGeneral(ScriptValue&, CRunInstance* self, CRunInstance*, int argc, ScriptValue* args) {
  Args a{argc, args};
  int frame = 0;
  // Four separate colours are passed, arguments 11 to 14, each narrowed and rounded on its own.
  // The draw-state colour and alpha are not used.
  if (CSprite* sprite = Sprite_GetDrawArgs(a, self, &frame))
    sprite->DrawGeneral(frame, a.F(2), a.F(3), a.F(4), a.F(5), a.F(6), a.F(7), a.F(8), a.F(9), a.F(10), a.Colour(11),
                        a.Colour(12), a.Colour(13), a.Colour(14), a.Real(15));
}

void F_DrawSpriteStretched(ScriptValue&, CRunInstance* self, CRunInstance*, int argc, ScriptValue* args) {
  Args a{argc, args};
  int frame = 0;
  // Only the colour and alpha differ from the Ext form, which takes them from arguments 6 and 7.
  if (CSprite* sprite = Sprite_GetDrawArgs(a, self, &frame))
    sprite->DrawStretched(frame, a.F(2), a.F(3), a.F(4), a.F(5), kWhite, Draw_GetAlpha());
}

void F_DrawSpriteStretchedExt(ScriptValue&, CRunInstance* self, CRunInstance*, int argc, ScriptValue* args) {
  Args a{argc, args};
  int frame = 0;
  if (CSprite* sprite = Sprite_GetDrawArgs(a, self, &frame))
    sprite->DrawStretched(frame, a.F(2), a.F(3), a.F(4), a.F(5), a.Colour(6), a.Real(7));
}

void F_DrawSpriteTiled(ScriptValue&, CRunInstance* self, CRunInstance*, int argc, ScriptValue* args) {
  Args a{argc, args};
  int frame = 0;
  CSprite* sprite = Sprite_GetDrawArgs(a, self, &frame);
  if (!sprite) return;
  // Read on each call, so the area follows a change of room. It is fetched only once the sprite is
  // known to exist.
  RoomArea room = CurrentRoomArea();
  sprite->DrawTiled(frame, a.F(2), a.F(3), 1.0f, 1.0f, true, true, room.left, room.top, room.width, room.height,
                    kWhite, Draw_GetAlpha());
}

void F_DrawSpriteTiledExt(ScriptValue&, CRunInstance* self, CRunInstance*, int argc, ScriptValue* args) {
  Args a{argc, args};
  int frame = 0;
  CSprite* sprite = Sprite_GetDrawArgs(a, self, &frame);
  if (!sprite) return;
  RoomArea room = CurrentRoomArea();
  // Arguments 4 and 5 take the place of the short form's scale of 1; the area is still the whole
  // room.
  sprite->DrawTiled(frame, a.F(2), a.F(3), a.F(4), a.F(5), true, true, room.left, room.top, room.width, room.height,
                    a.Colour(6), a.Real(7));
}

// Backgrounds have no frame argument, so the values after the index start at 1. Throughout the
// background routines an argument sits one place lower than in the matching sprite routine: the
// Ext colour is argument 6 here and 7 there.
void F_DrawBackground(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  Args a{argc, args};
  if (CBackgroundImage* background = BackgroundArg(a)) background->Draw(a.F(1), a.F(2));
}

void F_DrawBackgroundExt(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  Args a{argc, args};
  if (CBackgroundImage* background = BackgroundArg(a))
    background->DrawExt(a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.Colour(6), a.Real(7));
}

void F_DrawBackgroundPart(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  Args a{argc, args};
  // As with sprite parts, scale 1, white and the draw-state alpha are filled in.
  if (CBackgroundImage* background = BackgroundArg(a))
    background->DrawPart(a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.F(6), 1.0f, 1.0f, kWhite, Draw_GetAlpha());
}

void F_DrawBackgroundPartExt(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  Args a{argc, args};
  if (CBackgroundImage* background = BackgroundArg(a))
    background->DrawPart(a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.F(6), a.F(7), a.F(8), a.Colour(9), a.Real(10));
}

void F_DrawBackgroundGeneral(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  Args a{argc, args};
  // The four colours are arguments 10 to 13 and the alpha is 14, one lower than for sprites.
  if (CBackgroundImage* background = BackgroundArg(a))
    background->DrawGeneral(a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.F(6), a.F(7), a.F(8), a.F(9), a.Colour(10),
                            a.Colour(11), a.Colour(12), a.Colour(13), a.Real(14));
}

void F_DrawBackgroundStretched(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  Args a{argc, args};
  if (CBackgroundImage* background = BackgroundArg(a))
    background->DrawStretched(a.F(1), a.F(2), a.F(3), a.F(4), kWhite, Draw_GetAlpha());
}

void F_DrawBackgroundStretchedExt(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  Args a{argc, args};
  if (CBackgroundImage* background = BackgroundArg(a))
    background->DrawStretched(a.F(1), a.F(2), a.F(3), a.F(4), a.Colour(5), a.Real(6));
}

void F_DrawBackgroundTiled(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  Args a{argc, args};
  CBackgroundImage* background = BackgroundArg(a);
  if (!background) return;
  // The same room area as for tiled sprites, so without a current room the width and height passed
  // are 0.
  RoomArea room = CurrentRoomArea();
  background->DrawTiled(a.F(1), a.F(2), 1.0f, 1.0f, true, true, room.left, room.top, room.width, room.height, kWhite,
                        Draw_GetAlpha());
}

void F_DrawBackgroundTiledExt(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  Args a{argc, args};
  CBackgroundImage* background = BackgroundArg(a);
  if (!background) return;
  RoomArea room = CurrentRoomArea();
  background->DrawTiled(a.F(1), a.F(2), a.F(3), a.F(4), true, true, room.left, room.top, room.width, room.height,
                        a.Colour(5), a.Real(6));
}

// The number in each row is one more than the highest argument index its routine reads:
// draw_sprite_general reads 0 to 15 and is registered with 16. Change both together, since Args
// quietly reads a missing argument as 0.
void Function_Sprite_Register() {
  Code_Function_Register("draw_self", F_DrawSelf, 0);
  Code_Function_Register("draw_sprite", F_DrawSprite, 4);
  Code_Function_Register("draw_sprite_ext", F_DrawSpriteExt, 9);
  Code_Function_Register("draw_sprite_pos", F_DrawSpritePos, 11);
  Code_Function_Register("draw_sprite_part", F_DrawSpritePart, 8);
  Code_Function_Register("draw_sprite_part_ext", F_DrawSpritePartExt, 12);
  Code_Function_Register("draw_sprite_general", F_DrawSpriteGeneral, 16);
  Code_Function_Register("draw_sprite_stretched", F_DrawSpriteStretched, 6);
  Code_Function_Register("draw_sprite_stretched_ext", F_DrawSpriteStretchedExt, 8);
  Code_Function_Register("draw_sprite_tiled", F_DrawSpriteTiled, 4);
  Code_Function_Register("draw_sprite_tiled_ext", F_DrawSpriteTiledExt, 8);
  Code_Function_Register("draw_background", F_DrawBackground, 3);
  Code_Function_Register("draw_background_ext", F_DrawBackgroundExt, 8);
  Code_Function_Register("draw_background_part", F_DrawBackgroundPart, 7);
  Code_Function_Register("draw_background_part_ext", F_DrawBackgroundPartExt, 11);
  Code_Function_Register("draw_background_general", F_DrawBackgroundGeneral, 15);
  Code_Function_Register("draw_background_stretched", F_DrawBackgroundStretched, 5);
  Code_Function_Register("draw_background_stretched_ext", F_DrawBackgroundStretchedExt, 7);
  Code_Function_Register("draw_background_tiled", F_DrawBackgroundTiled, 3);
  Code_Function_Register("draw_background_tiled_ext", F_DrawBackgroundTiledExt, 7);
}
