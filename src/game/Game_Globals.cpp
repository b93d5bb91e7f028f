// The two persistent objects (music, pause, mute, quit; the light colour and the drawing state of
// all light) and the menu's difficulty pads.
#include "core/Number_Convert.h"
#include "game/Game_Routines.h"
#include "game/Game_Runtime.h"
#include "graphics/Colour_Draw.h"
#include "world/Function_Game.h"
#include "world/Run_Global.h"

namespace {

// The hue steps through 12 colours, then white, then red again.
constexpr double kHueStep = 21.3333333333333;
constexpr int kKeyL = 76;
enum BlendFactor : int { kSourceAlpha = 5, kOne = 2 };

void PadTouched(CRunInstance* self, CRunInstance* other, double difficulty) {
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
  Game_Call(kFn_audio_play_music, self, other, {kSnd_Music, 1});
}

void qvs_Object_GlobalObject_KeyPress_80(CRunInstance* self, CRunInstance* other) {
  ScriptValue& paused = Game_Slots(self)[kSlot_paused];
  if (!Game_True(paused)) {
    Game_Call(kFn_instance_deactivate_all, self, other, {1});
    Game_Call(kFn_instance_activate_object, self, other, {kObj_GlobalDraw});
    Game_Store(paused, 1);
  } else {
    Game_Call(kFn_instance_activate_all, self, other, {});
    Game_Store(paused, 0);
  }
}

void qvs_Object_GlobalObject_KeyPress_77(CRunInstance* self, CRunInstance* other) {
  if (Game_Call(kFn_audio_music_is_playing, self, other, {}) > 0.5)
    Game_Call(kFn_audio_pause_music, self, other, {});
  else
    Game_Call(kFn_audio_resume_music, self, other, {});
}

void qvs_Object_GlobalObject_KeyPress_27(CRunInstance*, CRunInstance*) { g_Run.roomChangeCode = kRoomChangeEndGame; }

void qvs_Object_GlobalDraw_Create_0(CRunInstance* self, CRunInstance* other) {
  ScriptValue* s = Game_Slots(self);
  Game_Store(s[kSlot_col], 0);
  Game_Store(Game_Global(kGlobal_lightcol), Game_Call(kFn_make_color_hsv, self, other, {Game_Real(s[kSlot_col]), 255, 255}));
}

void qvs_Object_GlobalDraw_Draw_0(CRunInstance* self, CRunInstance* other) {
  ScriptValue& col = Game_Slots(self)[kSlot_col];
  ScriptValue& light = Game_Global(kGlobal_lightcol);
  if (Game_Call(kFn_keyboard_check_pressed, self, other, {kKeyL}) > 0.5) {
    Game_Add(col, kHueStep);
    if (!Game_Equal(Game_Real(col), 256)) {
      Game_Store(light, Game_Call(kFn_make_color_hsv, self, other, {Game_Real(col), 255, 255}));
    } else {
      Game_Store(light, Game_Call(kFn_make_color_hsv, self, other, {0, 0, 255}));
      Game_Store(col, -kHueStep);
    }
  }
  Draw_SetColourDirect(Convert::TruncToUInt32Low(Game_Real(light)));
  Draw_SetAlphaDirect(static_cast<float>(1.0 / 3.0));
  Game_Call(kFn_draw_set_blend_mode_ext, self, other, {kSourceAlpha, kOne});
}

void qvs_Object_EasyObject_Collision_28(CRunInstance* self, CRunInstance* other) { PadTouched(self, other, 1); }
void qvs_Object_NormalObject_Collision_28(CRunInstance* self, CRunInstance* other) {
  PadTouched(self, other, Game_Call(kFn_sqrt, self, other, {2}));
}
void qvs_Object_HardObject_Collision_28(CRunInstance* self, CRunInstance* other) { PadTouched(self, other, 2); }
