/*
 * Holds the tables that tie the game to the runtime and hands them over at start-up. The script
 * table maps a code index to an event routine, and two record arrays list by name the built-in
 * functions and variables the routines use. Those records start with index or id 0; the loader
 * reaches them through null-terminated pointer tables and fills them in place, so the routines,
 * which read the same records, see the results. Game_CompiledInfo builds the game's record, and
 * Game_Install then passes it on with all the tables, before the game data is read.
 */
#include "game/Game_Tables.h"

#include <array>
#include <iterator>

#include "game/Game_Routines.h"
#include "world/gamedata/Game_Load.h"

namespace {

// Code index = position.
const CompiledScriptEntry kScripts[] = {
    {"qvs_Object_PlayerSpawn_Create_0", qvs_Object_PlayerSpawn_Create_0, nullptr},
    {"qvs_Object_PlayerSpawn_Destroy_0", qvs_Object_PlayerSpawn_Destroy_0, nullptr},
    {"qvs_Object_PlayerSpawn_Step_0", qvs_Object_PlayerSpawn_Step_0, nullptr},
    {"qvs_Object_PlayerSpawn_Draw_0", qvs_Object_PlayerSpawn_Draw_0, nullptr},
    {"qvs_Object_PlayerSpawn_KeyPress_45", qvs_Object_PlayerSpawn_KeyPress_45, nullptr},
    {"qvs_Object_HWall_Draw_0", qvs_Object_HWall_Draw_0, nullptr},
    {"qvs_Object_VWall_Draw_0", qvs_Object_VWall_Draw_0, nullptr},
    {"qvs_Object_Exit_Collision_28", qvs_Object_Exit_Collision_28, nullptr},
    {"qvs_Object_Exit_Draw_0", qvs_Object_Exit_Draw_0, nullptr},
    {"qvs_Object_Coin_Collision_28", qvs_Object_Coin_Collision_28, nullptr},
    {"qvs_Object_Coin_Draw_0", qvs_Object_Coin_Draw_0, nullptr},
    {"qvs_Object_Ring1_Create_0", qvs_Object_Ring1_Create_0, nullptr},
    {"qvs_Object_Ring2_Create_0", qvs_Object_Ring2_Create_0, nullptr},
    {"qvs_Object_Ring3_Create_0", qvs_Object_Ring3_Create_0, nullptr},
    {"qvs_Object_Ring4_Create_0", qvs_Object_Ring4_Create_0, nullptr},
    {"qvs_Object_Ring5_Create_0", qvs_Object_Ring5_Create_0, nullptr},
    {"qvs_Object_Ring6_Create_0", qvs_Object_Ring6_Create_0, nullptr},
    {"qvs_Object_Spiral1_Create_0", qvs_Object_Spiral1_Create_0, nullptr},
    {"qvs_Object_Spiral2_Create_0", qvs_Object_Spiral2_Create_0, nullptr},
    {"qvs_Object_Spiral3_Create_0", qvs_Object_Spiral3_Create_0, nullptr},
    {"qvs_Object_Laser1_Create_0", qvs_Object_Laser1_Create_0, nullptr},
    {"qvs_Object_Laser2_Create_0", qvs_Object_Laser2_Create_0, nullptr},
    {"qvs_Object_MirrorU_Create_0", qvs_Object_MirrorU_Create_0, nullptr},
    {"qvs_Object_MirrorU_Draw_0", qvs_Object_MirrorU_Draw_0, nullptr},
    {"qvs_Object_MirrorL_Create_0", qvs_Object_MirrorL_Create_0, nullptr},
    {"qvs_Object_MirrorL_Draw_0", qvs_Object_MirrorL_Draw_0, nullptr},
    {"qvs_Object_MirrorD_Create_0", qvs_Object_MirrorD_Create_0, nullptr},
    {"qvs_Object_MirrorD_Draw_0", qvs_Object_MirrorD_Draw_0, nullptr},
    {"qvs_Object_MirrorR_Create_0", qvs_Object_MirrorR_Create_0, nullptr},
    {"qvs_Object_MirrorR_Draw_0", qvs_Object_MirrorR_Draw_0, nullptr},
    {"qvs_Object_Mirror1_Draw_0", qvs_Object_Mirror1_Draw_0, nullptr},
    {"qvs_Object_Mirror2_Draw_0", qvs_Object_Mirror2_Draw_0, nullptr},
    {"qvs_Object_Wave1_Create_0", qvs_Object_Wave1_Create_0, nullptr},
    {"qvs_Object_Wave1_Step_0", qvs_Object_Wave1_Step_0, nullptr},
    {"qvs_Object_Wave1_Draw_0", qvs_Object_Wave1_Draw_0, nullptr},
    {"qvs_Object_Bullet1_Draw_0", qvs_Object_Bullet1_Draw_0, nullptr},
    {"qvs_Object_Wave2_Create_0", qvs_Object_Wave2_Create_0, nullptr},
    {"qvs_Object_Wave2_Step_0", qvs_Object_Wave2_Step_0, nullptr},
    {"qvs_Object_Wave2_Draw_0", qvs_Object_Wave2_Draw_0, nullptr},
    {"qvs_Object_Bullet2_Draw_0", qvs_Object_Bullet2_Draw_0, nullptr},
    {"qvs_Object_Wave3_Create_0", qvs_Object_Wave3_Create_0, nullptr},
    {"qvs_Object_Wave3_Step_0", qvs_Object_Wave3_Step_0, nullptr},
    {"qvs_Object_Wave3_Draw_0", qvs_Object_Wave3_Draw_0, nullptr},
    {"qvs_Object_Bullet3_Draw_0", qvs_Object_Bullet3_Draw_0, nullptr},
    {"qvs_Object_Player_Destroy_0", qvs_Object_Player_Destroy_0, nullptr},
    {"qvs_Object_Player_Step_1", qvs_Object_Player_Step_1, nullptr},
    {"qvs_Object_Player_Step_0", qvs_Object_Player_Step_0, nullptr},
    {"qvs_Object_Player_Keyboard_75", qvs_Object_Player_Keyboard_75, nullptr},
    {"qvs_Object_Player_Draw_0", qvs_Object_Player_Draw_0, nullptr},
    {"qvs_Object_GlobalObject_Create_0", qvs_Object_GlobalObject_Create_0, nullptr},
    {"qvs_Object_GlobalObject_Draw_0", qvs_Object_GlobalObject_Draw_0, nullptr},
    {"qvs_Object_GlobalObject_KeyPress_80", qvs_Object_GlobalObject_KeyPress_80, nullptr},
    {"qvs_Object_GlobalObject_KeyPress_77", qvs_Object_GlobalObject_KeyPress_77, nullptr},
    {"qvs_Object_GlobalObject_KeyPress_27", qvs_Object_GlobalObject_KeyPress_27, nullptr},
    {"qvs_Object_GlobalDraw_Create_0", qvs_Object_GlobalDraw_Create_0, nullptr},
    {"qvs_Object_GlobalDraw_Draw_0", qvs_Object_GlobalDraw_Draw_0, nullptr},
    {"qvs_Object_EasyObject_Collision_28", qvs_Object_EasyObject_Collision_28, nullptr},
    {"qvs_Object_EasyObject_Draw_0", qvs_Object_EasyObject_Draw_0, nullptr},
    {"qvs_Object_NormalObject_Collision_28", qvs_Object_NormalObject_Collision_28, nullptr},
    {"qvs_Object_NormalObject_Draw_0", qvs_Object_NormalObject_Draw_0, nullptr},
    {"qvs_Object_HardObject_Collision_28", qvs_Object_HardObject_Collision_28, nullptr},
    {"qvs_Object_HardObject_Draw_0", qvs_Object_HardObject_Draw_0, nullptr},
};
// Catches an entry added or dropped without care, but not two entries that changed places. Since
// the code index is the position, a swap would run one event's routine for another, so the order
// needs checking by eye.
static_assert(std::size(kScripts) == 62);

// Builds the pointer table for a record array, whose length N is deduced from the array reference.
// Three records give four pointers: positions 0 to 2 point at the records and position 3 stays
// null as the end mark. The pointers lead to the records themselves, not to copies, which is what
// lets the loader write into them.
template <typename Ref, size_t N>
constexpr std::array<Ref*, N + 1> PointersTo(Ref (&records)[N]) {
  // The empty braces set every pointer to null, and the loop stops before the last one, so the
  // terminator needs no line of its own.
  std::array<Ref*, N + 1> table{};
  for (size_t i = 0; i < N; ++i) table[i] = &records[i];
  return table;
}

}  // namespace

// A const at namespace scope would be private to this file, but the extern declaration in
// Game_Tables.h gives it external linkage. The count is taken from the array, so it follows the
// entries by itself.
const CompiledScriptTable g_GameScriptTable = {kScripts, static_cast<int32_t>(std::size(kScripts))};

// The order must match GameFunction entry by entry, because the enum value is the position:
// kFn_draw_rectangle_color is 9, and record 9 names draw_rectangle_color. Too many entries fail to
// compile, but a missing one only leaves the last record without a name. The array is not const,
// as the loader writes each index into it.
BuiltinFunctionRef g_GameFunctionRefs[kGameFunctionCount] = {
    {"draw_set_circle_precision", 0}, {"exp", 0}, {"draw_circle", 0}, {"draw_line_width", 0},
    {"audio_is_playing", 0}, {"audio_play_sound", 0}, {"draw_sprite", 0}, {"draw_circle_color", 0}, {"sqrt", 0},
    {"draw_rectangle_color", 0}, {"draw_line_color", 0}, {"max", 0}, {"point_distance", 0}, {"floor", 0},
    {"draw_primitive_begin", 0}, {"draw_vertex", 0}, {"draw_primitive_end", 0}, {"sin", 0}, {"sqr", 0},
    {"room_restart", 0}, {"place_meeting", 0}, {"instance_place", 0}, {"round", 0}, {"color_get_value", 0},
    {"draw_getpixel", 0}, {"audio_play_music", 0}, {"draw_text_color", 0}, {"draw_text", 0}, {"string", 0},
    {"instance_deactivate_all", 0}, {"instance_activate_object", 0}, {"instance_activate_all", 0},
    {"audio_music_is_playing", 0}, {"audio_pause_music", 0}, {"audio_resume_music", 0}, {"make_color_hsv", 0},
    {"keyboard_check_pressed", 0}, {"draw_set_blend_mode_ext", 0},
};

// The order must match GameVariable in the same way: kVar_x is 1 and record 1 names x. These
// positions are not slot numbers. The name size, for instance, is kVar_size 3 here but kSlot_size
// 1 among the instance slots, so the two enums cannot stand in for each other.
VariableRef g_GameVariableRefs[kGameVariableCount] = {
    {"timer", 0}, {"x", 0}, {"y", 0}, {"size", 0}, {"room", 0}, {"room_last", 0}, {"time", 0},
    {"transition_kind", 0}, {"spe", 0}, {"widmultiplier", 0}, {"wid", 0}, {"radius", 0}, {"num", 0}, {"dir", 0},
    {"rot", 0}, {"precision", 0}, {"inst", 0}, {"horizontal", 0}, {"room_width", 0}, {"room_height", 0},
    {"rmax", 0}, {"show", 0}, {"i", 0}, {"rotdir", 0}, {"timermax", 0}, {"ang", 0}, {"t", 0}, {"st", 0},
    {"ct", 0}, {"dr", 0}, {"dx", 0}, {"dy", 0}, {"ox", 0}, {"oy", 0}, {"rad", 0}, {"xcounter", 0},
    {"ycounter", 0}, {"xclock", 0}, {"yclock", 0}, {"move_left", 0}, {"move_right", 0}, {"move_down", 0},
    {"move_up", 0}, {"room_first", 0}, {"SPEED", 0}, {"move_horizontal", 0}, {"move_vertical", 0},
    {"hspeed", 0}, {"vspeed", 0}, {"speed", 0}, {"imagex", 0}, {"imagey", 0}, {"paused", 0}, {"info", 0},
    {"col", 0}, {"fps", 0},
};

// Addresses of static records are compile-time constants even though their contents change later.
// constinit makes the build fail if the table would need code to run at start-up, so it is
// complete before any dynamic initialiser runs.
constinit const std::array<BuiltinFunctionRef*, kGameFunctionCount + 1> BuiltinFunctionRefTable =
    PointersTo(g_GameFunctionRefs);
// One pointer longer than the record array, like the function table, for the closing null.
constinit const std::array<VariableRef*, kGameVariableCount + 1> VariableRefTable = PointersTo(g_GameVariableRefs);

// Pairs the two slot counts with the game file's bytes. The record is given the pointer and not a
// copy of the bytes, so they have to outlive its use.
CompiledGameInfo Game_CompiledInfo(const uint8_t* data, uint32_t size) {
  // The fields are filled by position: global slots first (3), then instance slots (43), then size
  // before data, the reverse of the parameter order. Swapping the two counts would still compile.
  return CompiledGameInfo{kGameGlobalSlotCount, kGameInstanceSlotCount, size, data};
}

// Has to run before the game data is loaded, since the loader looks up the names in the reference
// tables registered here.
void Game_Install(const CompiledGameInfo* info) {
  Code_Compiled_Install(info, &g_GameScriptTable);
  // Only the start addresses are passed, with no lengths, so the null at the end of each table is
  // what tells the loader where to stop. Variables come first, functions second.
  GameData_SetCompiledReferences(VariableRefTable.data(), BuiltinFunctionRefTable.data());
}
