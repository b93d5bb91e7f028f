// The game's binding records: the event routines by code index, the built-in functions and
// variables its routines use (filled by name when the game data loads), and the layout of the
// per-instance and global slots that hold its own variables.
#pragma once
#include <array>
#include <cstdint>

#include "core/code/Code_Compiled.h"

// Every instance carries this many slots; the process carries the global ones.
constexpr int32_t kGameInstanceSlotCount = 43;
constexpr int32_t kGameGlobalSlotCount = 3;

// The event routines, one entry per code index.
extern const CompiledScriptTable g_GameScriptTable;

// Positions in the built-in function table (g_GameFunctionRefs[kFn_...].index is the built-in's
// index once loaded).
enum GameFunction : int32_t {
  kFn_draw_set_circle_precision, kFn_exp, kFn_draw_circle, kFn_draw_line_width, kFn_audio_is_playing,
  kFn_audio_play_sound, kFn_draw_sprite, kFn_draw_circle_color, kFn_sqrt, kFn_draw_rectangle_color,
  kFn_draw_line_color, kFn_max, kFn_point_distance, kFn_floor, kFn_draw_primitive_begin, kFn_draw_vertex,
  kFn_draw_primitive_end, kFn_sin, kFn_sqr, kFn_room_restart, kFn_place_meeting, kFn_instance_place, kFn_round,
  kFn_color_get_value, kFn_draw_getpixel, kFn_audio_play_music, kFn_draw_text_color, kFn_draw_text, kFn_string,
  kFn_instance_deactivate_all, kFn_instance_activate_object, kFn_instance_activate_all, kFn_audio_music_is_playing,
  kFn_audio_pause_music, kFn_audio_resume_music, kFn_make_color_hsv, kFn_keyboard_check_pressed,
  kFn_draw_set_blend_mode_ext,
  kGameFunctionCount
};
extern BuiltinFunctionRef g_GameFunctionRefs[kGameFunctionCount];
// The same records as a null-terminated table of pointers, as the loader takes them.
extern const std::array<BuiltinFunctionRef*, kGameFunctionCount + 1> BuiltinFunctionRefTable;

// Positions in the variable table. The routines read only the ids of the built-in variables;
// their own variables live in slots.
enum GameVariable : int32_t {
  kVar_timer, kVar_x, kVar_y, kVar_size, kVar_room, kVar_room_last, kVar_time, kVar_transition_kind, kVar_spe,
  kVar_widmultiplier, kVar_wid, kVar_radius, kVar_num, kVar_dir, kVar_rot, kVar_precision, kVar_inst,
  kVar_horizontal, kVar_room_width, kVar_room_height, kVar_rmax, kVar_show, kVar_i, kVar_rotdir, kVar_timermax,
  kVar_ang, kVar_t, kVar_st, kVar_ct, kVar_dr, kVar_dx, kVar_dy, kVar_ox, kVar_oy, kVar_rad, kVar_xcounter,
  kVar_ycounter, kVar_xclock, kVar_yclock, kVar_move_left, kVar_move_right, kVar_move_down, kVar_move_up,
  kVar_room_first, kVar_SPEED, kVar_move_horizontal, kVar_move_vertical, kVar_hspeed, kVar_vspeed, kVar_speed,
  kVar_imagex, kVar_imagey, kVar_paused, kVar_info, kVar_col, kVar_fps,
  kGameVariableCount
};
extern VariableRef g_GameVariableRefs[kGameVariableCount];
extern const std::array<VariableRef*, kGameVariableCount + 1> VariableRefTable;

// Slots of every instance's `VariableSlots`.
enum GameSlot : int32_t {
  kSlot_timer, kSlot_size, kSlot_spe, kSlot_widmultiplier, kSlot_wid, kSlot_radius, kSlot_num, kSlot_dir,
  kSlot_rot, kSlot_precision, kSlot_inst, kSlot_horizontal, kSlot_rmax, kSlot_show, kSlot_i, kSlot_rotdir,
  kSlot_timermax, kSlot_ang, kSlot_t, kSlot_st, kSlot_ct, kSlot_dr, kSlot_dx, kSlot_dy, kSlot_ox, kSlot_oy,
  kSlot_rad, kSlot_xcounter, kSlot_ycounter, kSlot_xclock, kSlot_yclock, kSlot_move_left, kSlot_move_right,
  kSlot_move_down, kSlot_move_up, kSlot_SPEED, kSlot_move_horizontal, kSlot_move_vertical, kSlot_imagex,
  kSlot_imagey, kSlot_paused, kSlot_info, kSlot_col,
  kGameSlotCount
};
static_assert(kGameSlotCount == kGameInstanceSlotCount);

// Slots of `GlobalSlots`.
enum GameGlobalSlot : int32_t { kGlobal_time, kGlobal_difficulty, kGlobal_lightcol, kGameGlobalCount };
static_assert(kGameGlobalCount == kGameGlobalSlotCount);

// The compiled game's record over the embedded game file.
CompiledGameInfo Game_CompiledInfo(const uint8_t* data, uint32_t size);
// Installs the game's records before the game data is read: the compiled game's record over the
// embedded file, the script table, and the reference tables that the loader fills by name.
void Game_Install(const CompiledGameInfo* info);
