// The two persistent objects (music, pause, mute, quit, the help screen and the time; the light
// colour and the drawing state of all light) and the menu's difficulty pads.
#include "core/code/Code_Bridge.h"
#include "core/Function_Math.h"
#include "core/values/Number_Convert.h"
#include "game/Game_Routines.h"
#include "game/Game_Runtime.h"
#include "graphics/device/Colour_Draw.h"
#include "graphics/device/Graphics_RenderState.h"
#include "graphics/text/Text_Layout.h"
#include "world/builtins/Function_Game.h"
#include "world/run/Run_Global.h"

namespace {

// The hue steps through 12 colours, then white, then red again.
constexpr double kHueStep = 21.3333333333333;
constexpr int kKeyL = 76;
// Factors for the extended blend mode: the source is weighted by its alpha and the destination is
// kept whole, so overlapping shapes add up their brightness.
enum BlendFactor : int { kSourceAlpha = 5, kOne = 2 };
constexpr int32_t kFont = 0;
constexpr double kGlowSprite = 5;
constexpr double kWhite = 0xFFFFFF, kLabelGrey = 0xC0C0C0;

// The help screen shown while paused; "#" breaks the line.
constexpr const char* kHelpText =
    "Zarn##"
    "wasd or arrows to move#"
    "shift for slow-move#"
    "p for pause (this screen)#"
    "l for color#"
    "k for suicide#"
    "m for mute##"
    "avoid intersections of light#"
    "collect all coins and get to exit##"
    "game and levels: the Zarn team##"
    "music: synthesised for Zarn##"
    "debug: insert to skip level";

// The text is copied into the argument array, so the caller keeps its own value and stays
// responsible for freeing it. Font and blend mode are taken as they stand; callers set them first.
void DrawTextColour(CRunInstance* self, CRunInstance* other, double x, double y, const ScriptValue& text,
                    double c1, double c2, double c3, double c4, double alpha) {
  ScriptValue args[8] = {ScriptValue_Real(x), ScriptValue_Real(y), {},
                         ScriptValue_Real(c1), ScriptValue_Real(c2), ScriptValue_Real(c3), ScriptValue_Real(c4),
                         ScriptValue_Real(alpha)};
  ScriptValue_Copy(&args[2], &text);
  ScriptValue result{};
  Game_CallValues(kFn_draw_text_color, self, other, &result, args, 8);
  ScriptValue_Free(&result);
}

void DrawText(CRunInstance* self, CRunInstance* other, double x, double y, const char* text) {
  ScriptValue args[3] = {ScriptValue_Real(x), ScriptValue_Real(y), ScriptValue_String(text)};
  ScriptValue result{};
  Game_CallValues(kFn_draw_text, self, other, &result, args, 3);
  ScriptValue_Free(&result);
}

// string(value) through the table; appended to the builder.
void AppendString(CStringBuilder* builder, CRunInstance* self, CRunInstance* other, double value) {
  ScriptValue args[1] = {ScriptValue_Real(value)};
  ScriptValue result{};
  Game_CallValues(kFn_string, self, other, &result, args, 1);
  // A result that is not a string adds nothing. The append has to come before the free, because it
  // reads the result's text.
  if (result.IsString()) CStringBuilder::Append(builder, result.text);
  ScriptValue_Free(&result);
}

// The label is shifted left by halfWidth to sit centred over the glow, so each caller passes a
// figure suited to its own word. A changed label needs a new figure.
void PadDraw(CRunInstance* self, CRunInstance* other, const char* label, double halfWidth) {
  Draw_SetBlendModeDirect(0);
  Draw_SetAlphaDirect(0.75f);
  Game_Call(kFn_draw_sprite, self, other, {kGlowSprite, 0, Game_Get(self, kVar_x), Game_Get(self, kVar_y)});
  Text_SetFontDirect(kFont);
  ScriptValue text = ScriptValue_String(label);
  DrawTextColour(self, other, Game_Get(self, kVar_x) - halfWidth, Game_Get(self, kVar_y) - 24, text, kLabelGrey,
                 kLabelGrey, kLabelGrey, kLabelGrey, 0.75);
  ScriptValue_Free(&text);
}

void PadTouched(CRunInstance* self, CRunInstance* other, double difficulty) {
  // The difficulty is stored before the room change is requested, so it is already in place for
  // the next room.
  Game_Store(Game_Global(kGlobal_difficulty), difficulty);
  Game_Set(self, kVar_transition_kind, 0);
  if (Game_Call(kFn_audio_is_playing, self, other, {kSnd_Music}) > 0.5)
    Game_Call(kFn_audio_play_sound, self, other, {kSnd_Leave, 0, 0});
  Function_Game_RoomGotoNext();
}

}  // namespace

void qvs_Object_GlobalObject_Create_0(CRunInstance* self, CRunInstance* other) {
  Game_Store(Game_Slots(self)[kSlot_paused], 0);
  Game_Store(Game_Global(kGlobal_time), 0);
  // The second argument asks for the music to loop.
  Game_Call(kFn_audio_play_music, self, other, {kSnd_Music, 1});
}

// The help screen while paused, then the play time and the frame rate, always.
void qvs_Object_GlobalObject_Draw_0(CRunInstance* self, CRunInstance* other) {
  ScriptValue* s = Game_Slots(self);
  Draw_SetBlendModeDirect(0);
  if (Game_True(s[kSlot_paused])) {
    Text_SetFontDirect(kFont);
    // The string is duplicated anew on each paused draw, so the old one is released first. Without
    // this, one copy would leak per frame.
    ScriptValue_Free(&s[kSlot_info]);
    s[kSlot_info] = ScriptValue_StringTake(VM_DuplicateString(kHelpText));
    double light = Game_Real(Game_Global(kGlobal_lightcol));
    // The first pass runs from white at the top to the light colour at the bottom. The second lays
    // white over it at half strength, so the tint at the bottom ends up halfway to white.
    DrawTextColour(self, other, 64, 64, s[kSlot_info], kWhite, kWhite, light, light, 1);
    DrawTextColour(self, other, 64, 64, s[kSlot_info], kWhite, kWhite, kWhite, kWhite, 0.5);
  }
  Draw_SetAlphaDirect(0.75f);
  Text_SetFontDirect(kFont);
  double time = Game_Real(Game_Global(kGlobal_time));
  // The display is whole seconds and hundredths, with no minutes: a time of 75.0625 gives 75 and
  // floor(6.25) = 6, shown as "75:06".
  double seconds = Game_Call(kFn_floor, self, other, {time});
  double hundredths = Game_Call(kFn_floor, self, other, {Math_Mod(time, 1) * 100});
  CStringBuilder builder;
  AppendString(&builder, self, other, seconds);
  // Hundredths from 0 to 9 need a leading zero, or 75.06 would read as "75:6".
  CStringBuilder::Append(&builder, Game_AtMost(hundredths, 9) ? ":0" : ":");
  AppendString(&builder, self, other, hundredths);
  // A builder with nothing appended may have a null text, hence the empty string. The builder is
  // freed only after the draw, which reads its buffer.
  DrawText(self, other, 4, 4, builder.text ? builder.text : "");
  CStringBuilder_Free(&builder);
  CStringBuilder fps;
  AppendString(&fps, self, other, Game_Get(self, kVar_fps));
  DrawText(self, other, 619, 4, fps.text ? fps.text : "");
  CStringBuilder_Free(&fps);
}

// Key 80 is P. Pausing works by deactivating instances, so the player's steps stop and the play
// time stops with them.
void qvs_Object_GlobalObject_KeyPress_80(CRunInstance* self, CRunInstance* other) {
  ScriptValue& paused = Game_Slots(self)[kSlot_paused];
  if (!Game_True(paused)) {
    // The 1 spares the calling instance, which must stay active to receive the key press that ends
    // the pause.
    Game_Call(kFn_instance_deactivate_all, self, other, {1});
    // GlobalDraw is woken again so that the light colour can still be changed, and seen in the
    // help text, during a pause.
    Game_Call(kFn_instance_activate_object, self, other, {kObj_GlobalDraw});
    Game_Store(paused, 1);
  } else {
    Game_Call(kFn_instance_activate_all, self, other, {});
    Game_Store(paused, 0);
  }
}

// Key 77 is M. The toggle asks the audio system for its state and keeps no flag of its own that
// could fall out of step.
void qvs_Object_GlobalObject_KeyPress_77(CRunInstance* self, CRunInstance* other) {
  if (Game_Call(kFn_audio_music_is_playing, self, other, {}) > 0.5)
    Game_Call(kFn_audio_pause_music, self, other, {});
  else
    Game_Call(kFn_audio_resume_music, self, other, {});
}

// Key 27 is Escape. The handler only records the request in the shared run state.
void qvs_Object_GlobalObject_KeyPress_27(CRunInstance*, CRunInstance*) { g_Run.roomChangeCode = kRoomChangeEndGame; }

void qvs_Object_GlobalDraw_Create_0(CRunInstance* self, CRunInstance* other) {
  ScriptValue* s = Game_Slots(self);
  Game_Store(s[kSlot_col], 0);
  // Hue 0 at full saturation and value is red, the start of the colour cycle.
  Game_Store(Game_Global(kGlobal_lightcol), Game_Call(kFn_make_color_hsv, self, other, {Game_Real(s[kSlot_col]), 255, 255}));
}

// The colour, alpha and blend mode set at the end stay in force for whatever is drawn next.
// Drawing that sets none of its own therefore depends on this having run earlier in the frame.
void qvs_Object_GlobalDraw_Draw_0(CRunInstance* self, CRunInstance* other) {
  ScriptValue& col = Game_Slots(self)[kSlot_col];
  ScriptValue& light = Game_Global(kGlobal_lightcol);
  // The pressed test fires once per key press; a held test would race through the hues, one step
  // per frame.
  if (Game_Call(kFn_keyboard_check_pressed, self, other, {kKeyL}) > 0.5) {
    Game_Add(col, kHueStep);
    // Twelve steps of the rounded constant sum to slightly under 256, so a plain == would miss the
    // end of the cycle; the comparison goes through Game_Equal.
    if (!Game_Equal(Game_Real(col), 256)) {
      Game_Store(light, Game_Call(kFn_make_color_hsv, self, other, {Game_Real(col), 255, 255}));
    } else {
      Game_Store(light, Game_Call(kFn_make_color_hsv, self, other, {0, 0, 255}));
      // One step below zero, so the next press adds kHueStep, lands on hue 0 and shows red again.
      Game_Store(col, -kHueStep);
    }
  }
  Draw_SetColourDirect(Convert::TruncToUInt32Low(Game_Real(light)));
  Draw_SetAlphaDirect(static_cast<float>(1.0 / 3.0));
  Game_Call(kFn_draw_set_blend_mode_ext, self, other, {kSourceAlpha, kOne});
}

void qvs_Object_EasyObject_Collision_28(CRunInstance* self, CRunInstance* other) { PadTouched(self, other, 1); }
void qvs_Object_NormalObject_Collision_28(CRunInstance* self, CRunInstance* other) {
  // The square root of 2 lies between the easy 1 and the hard 2 by equal ratio: each pad is about
  // 1.41 times the one before.
  PadTouched(self, other, Game_Call(kFn_sqrt, self, other, {2}));
}
void qvs_Object_HardObject_Collision_28(CRunInstance* self, CRunInstance* other) { PadTouched(self, other, 2); }

void qvs_Object_EasyObject_Draw_0(CRunInstance* self, CRunInstance* other) { PadDraw(self, other, "Easy", 17); }
void qvs_Object_NormalObject_Draw_0(CRunInstance* self, CRunInstance* other) { PadDraw(self, other, "Normal", 24); }
void qvs_Object_HardObject_Draw_0(CRunInstance* self, CRunInstance* other) { PadDraw(self, other, "Hard", 15); }
