/*
 * Keeps one growing table of named script constants and resolves names against it. Built-ins, user
 * constants and direct insertions all end in Code_Constant_Insert, which appends without looking
 * for duplicates, while both lookups walk the table from its end, so the newest definition of a
 * name wins. Code_Constant_Resolve asks the registered resource finders before it looks at the
 * table. The finders and the services registrar are set from outside, and the registrar has to be
 * in place before Code_Constant_InitBuiltIns runs. The table owns its names and values until
 * Code_Constant_Free.
 */
#include "core/compiler/Code_Constant.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

#include "core/Memory_Manager.h"

namespace {

// Declares no destructor of its own, so the name is released by hand in Code_Constant_Free and a
// plain struct copy may carry the pointer into the vector.
struct Constant {
  char* name;
  ScriptValue value;
};

std::vector<Constant> g_constants;
// Indexed by ConstantResource, with Count giving the size, so a new kind must be added before
// Count. A null slot means the kind has no finder and is skipped.
ResourceFinder g_finders[static_cast<int>(ConstantResource::Count)] = {};
void (*g_servicesRegistrar)() = nullptr;

// The underscore counts as a letter, so names such as _speed are valid. The ASCII ranges keep the
// answer independent of the locale.
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

struct Named {
  const char* name;
  double value;
};

// The names need to live only for the duration of the call, because Code_Constant_Insert
// duplicates them. The joystick names below rely on this.
void DefineAll(std::initializer_list<Named> list) {
  for (const Named& n : list) Code_Constant_InsertReal(n.name, n.value);
}

// Consecutive values for a list of names.
void DefineRun(std::initializer_list<const char*> names, double first) {
  // The post-increment hands out the old value first: with first = 1, the names get 1, 2, 3 and so
  // on.
  for (const char* name : names) Code_Constant_InsertReal(name, first++);
}

// prefix1..prefixN with values first..first+N-1.
void DefineNumbered(const char* prefix, int from, int to, double first) {
  // Both ends are inclusive, and the number in the name is independent of the value: from 0, to 9
  // and first 96 give prefix0 = 96 up to prefix9 = 105.
  for (int i = from; i <= to; ++i) Code_Constant_InsertReal((prefix + std::to_string(i)).c_str(), first++);
}

// Strips spaces and control characters from both ends. Null gives an empty string, and so does
// text made only of such characters, since the two indices meet.
std::string Trim(const char* text) {
  std::string s = text ? text : "";
  // The comparison below is unsigned so that bytes from 128 up, as in UTF-8 text, are not taken
  // for negative values and cut off.
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  return s.substr(b, e - b);
}

// A value text that is wholly a number becomes a real; anything else stays a string.
ScriptValue ValueFromText(const char* text) {
  std::string trimmed = Trim(text);
  // An empty text must not reach strtod: it would convert nothing, leave end at the terminator and
  // pass for the number 0.
  if (!trimmed.empty()) {
    char* end = nullptr;
    double number = std::strtod(trimmed.c_str(), &end);
    // Only a conversion that used up the whole trimmed text counts: " 12 " becomes 12, while
    // "12px" stops at the p and stays a string.
    if (end && *end == '\0') return ScriptValue_Real(number);
  }
  // The string keeps the text as given, with its outer spaces; trimming serves only the number
  // test.
  return ScriptValue_String(text ? text : "");
}

}  // namespace

// A second call for the same kind replaces the finder, and null switches the kind off. Count
// itself is not a valid kind, as it lies one past the end of the array.
void Code_Constant_SetResourceFinder(ConstantResource kind, ResourceFinder finder) {
  g_finders[static_cast<int>(kind)] = finder;
}

void Code_Constant_Insert(const char* name, const ScriptValue* value) {
  // A fatal error ends the process through exit(), past the shutdown steps: the table is freed
  // then too (no-op after the shutdown's own free).
  static const bool freedAtExit = std::atexit(Code_Constant_Free) == 0;
  (void)freedAtExit;
  // The table takes its own duplicate of the name and its own copy of the value, so callers may
  // pass temporaries and must still free what they passed.
  Constant c{MemoryManager_StrDup(name), {}};
  ScriptValue_Copy(&c.value, value);
  g_constants.push_back(c);
}

void Code_Constant_InsertReal(const char* name, double real) {
  // A real passes through the common insertion path, so it is subject to the same ordering and
  // cleanup as other values.
  ScriptValue v = ScriptValue_Real(real);
  Code_Constant_Insert(name, &v);
}

bool Code_Constant_IsValidName(const char* text) {
  // An empty text fails here as well, because its terminator is not a letter. A leading digit is
  // refused, so "2x" is invalid and "x2" is valid.
  if (!text || !IsLetter(text[0])) return false;
  for (const char* p = text + 1; *p; ++p) {
    if (!IsLetter(*p) && !IsDigit(*p)) return false;
  }
  return true;
}

// On success the old content of out is freed before it is replaced, so out must hold an
// initialised value on entry. When the name is unknown, out stays untouched.
bool Code_Constant_Resolve(const char* name, ScriptValue* out) {
  if (!name) return false;
  // The first kind with a match wins, and any resource hides a constant of the same name: a sprite
  // called "pi" would yield its index.
  for (ResourceFinder finder : g_finders) {
    if (!finder) continue;
    int index = finder(name);
    // Index 0 is a real resource, so only negative results count as not found.
    if (index >= 0) {
      ScriptValue_Free(out);
      *out = ScriptValue_Real(index);
      return true;
    }
  }
  // Searching from the back lets a later definition hide an earlier one without removing it.
  for (auto it = g_constants.rbegin(); it != g_constants.rend(); ++it) {
    if (std::strcmp(it->name, name) == 0) {
      ScriptValue_Free(out);
      ScriptValue_Copy(out, &it->value);
      return true;
    }
  }
  return false;
}

// Looks only at the table, not at the resources. The pointer leads into the vector, so the next
// insertion or Code_Constant_Free may invalidate it; use it at once or copy the value.
const ScriptValue* Code_Constant_LookupNoCase(const char* name) {
  if (!name) return nullptr;
  for (auto it = g_constants.rbegin(); it != g_constants.rend(); ++it) {
    if (strcasecmp(it->name, name) == 0) return &it->value;
  }
  return nullptr;
}

bool Code_Constant_DefineUser(const char* name, const char* valueText) {
  std::string trimmed = Trim(name);
  // The check runs on the trimmed name, so spaces around it are tolerated but spaces inside are
  // not. Nothing is inserted when it fails.
  if (!Code_Constant_IsValidName(trimmed.c_str())) {
    std::string message = "Constant name " + trimmed + "  is not valid.";
    Common_ShowMessageBox(message.c_str());
    return false;
  }
  ScriptValue value = ValueFromText(valueText);
  Code_Constant_Insert(trimmed.c_str(), &value);
  // The insertion stored a copy, so the local value still has to be released here.
  ScriptValue_Free(&value);
  return true;
}

bool Code_Constant_Prepare(const UserConstant* constants, int count) {
  for (int i = 0; i < count; ++i) {
    // Constants defined before the failing one stay in the table. A count of zero succeeds.
    if (!Code_Constant_DefineUser(constants[i].name, constants[i].value)) return false;
  }
  return true;
}

void Code_Constant_SetServicesRegistrar(void (*registrar)()) { g_servicesRegistrar = registrar; }

// Safe to call repeatedly, since an emptied table leaves the loop nothing to do. Clearing also
// prevents later lookups from reading freed names.
void Code_Constant_Free() {
  for (Constant& c : g_constants) {
    MemoryManager::Free(c.name);
    ScriptValue_Free(&c.value);
  }
  g_constants.clear();
  g_constants.shrink_to_fit();
}

// Counts entries, not distinct names: a constant that was redefined is counted once per
// definition.
int Code_Constant_Count() { return static_cast<int>(g_constants.size()); }

// Appends to whatever the table holds, so a second call without Code_Constant_Free doubles the
// entries. Values need to be distinct only within a group: bm_add and bm_zero are both 1.
void Code_Constant_InitBuiltIns(bool steamMode) {
  DefineAll({{"self", -1}, {"other", -2}, {"all", -3}, {"noone", -4}, {"global", -5}, {"local", -7},
             {"true", 1}, {"false", 0}, {"pi", 3.1415927410125732}});
  DefineRun({"pr_pointlist", "pr_linelist", "pr_linestrip", "pr_trianglelist", "pr_trianglestrip", "pr_trianglefan"}, 1);
  // Colours hold red in the lowest byte, then green, then blue: c_orange is 4235519 = 0x40A0FF,
  // that is red 255, green 160, blue 64.
  DefineAll({{"c_aqua", 16776960}, {"c_black", 0}, {"c_blue", 16711680}, {"c_dkgray", 4210752},
             {"c_fuchsia", 16711935}, {"c_gray", 8421504}, {"c_green", 32768}, {"c_lime", 65280},
             {"c_ltgray", 12632256}, {"c_maroon", 128}, {"c_navy", 8388608}, {"c_olive", 32896},
             {"c_purple", 8388736}, {"c_red", 255}, {"c_silver", 12632256}, {"c_teal", 8421376},
             {"c_white", 16777215}, {"c_yellow", 65535}, {"c_orange", 4235519}});
  DefineRun({"bm_normal", "bm_add", "bm_max", "bm_subtract"}, 0);
  DefineAll({{"bm_zero", 1}, {"bm_one", 2}, {"bm_src_color", 3}, {"bm_src_colour", 3}, {"bm_inv_src_color", 4},
             {"bm_inv_src_colour", 4}, {"bm_src_alpha", 5}, {"bm_inv_src_alpha", 6}, {"bm_dest_alpha", 7},
             {"bm_inv_dest_alpha", 8}, {"bm_dest_color", 9}, {"bm_dest_colour", 9}, {"bm_inv_dest_colour", 10},
             {"bm_src_alpha_sat", 11}});
  // Each effect is a single bit, so values can be added without clashing: chorus plus echo is 3.
  DefineAll({{"se_none", 0}, {"se_chorus", 1}, {"se_echo", 2}, {"se_flanger", 4}, {"se_gargle", 8},
             {"se_reverb", 16}, {"se_compressor", 32}, {"se_equalizer", 64}});
  DefineAll({{"fa_left", 0}, {"fa_center", 1}, {"fa_right", 2}, {"fa_top", 0}, {"fa_middle", 1}, {"fa_bottom", 2}});
  DefineAll({{"mb_any", -1}, {"mb_none", 0}, {"mb_left", 1}, {"mb_right", 2}, {"mb_middle", 3}});
  DefineAll({{"vk_nokey", 0}, {"vk_anykey", 1}, {"vk_enter", 13}, {"vk_return", 13}, {"vk_shift", 16},
             {"vk_control", 17}, {"vk_alt", 18}, {"vk_escape", 27}, {"vk_space", 32}, {"vk_backspace", 8},
             {"vk_tab", 9}, {"vk_pause", 19}, {"vk_printscreen", 44}, {"vk_left", 37}, {"vk_right", 39},
             {"vk_up", 38}, {"vk_down", 40}, {"vk_home", 36}, {"vk_end", 35}, {"vk_delete", 46},
             {"vk_insert", 45}, {"vk_pageup", 33}, {"vk_pagedown", 34}});
  DefineNumbered("vk_f", 1, 12, 112);
  DefineNumbered("vk_numpad", 0, 9, 96);
  DefineAll({{"vk_divide", 111}, {"vk_multiply", 106}, {"vk_subtract", 109}, {"vk_add", 107}, {"vk_decimal", 110},
             {"vk_lshift", 160}, {"vk_lcontrol", 162}, {"vk_lalt", 164}, {"vk_rshift", 161}, {"vk_rcontrol", 163},
             {"vk_ralt", 165}});
  // Twenty consecutive values, gp_face1 = 32769 up to gp_axisrv = 32788. Inserting a name in the
  // middle would shift the ones after it.
  DefineRun({"gp_face1", "gp_face2", "gp_face3", "gp_face4", "gp_shoulderl", "gp_shoulderr", "gp_shoulderlb",
             "gp_shoulderrb", "gp_select", "gp_start", "gp_stickl", "gp_stickr", "gp_padu", "gp_padd", "gp_padl",
             "gp_padr", "gp_axislh", "gp_axislv", "gp_axisrh", "gp_axisrv"},
            32769);
  DefineAll({{"ev_create", 0}, {"ev_destroy", 1}, {"ev_step", 3}, {"ev_alarm", 2}, {"ev_keyboard", 5},
             {"ev_mouse", 6}, {"ev_collision", 4}, {"ev_other", 7}, {"ev_draw", 8}, {"ev_keypress", 9},
             {"ev_keyrelease", 10}});
  DefineRun({"ev_left_button", "ev_right_button", "ev_middle_button", "ev_no_button", "ev_left_press",
             "ev_right_press", "ev_middle_press", "ev_left_release", "ev_right_release", "ev_middle_release",
             "ev_mouse_enter", "ev_mouse_leave", "ev_global_press", "ev_global_release"},
            0);
  // The first pad takes 16 to 19 for directions and 21 to 28 for buttons, the second 31 to 34 and
  // 36 to 43. Both blocks stay below the global mouse events, which start at 50.
  for (int pad = 1; pad <= 2; ++pad) {
    double base = pad == 1 ? 16 : 31;
    std::string p = "ev_joystick" + std::to_string(pad) + "_";
    DefineAll({{(p + "left").c_str(), base}, {(p + "right").c_str(), base + 1}, {(p + "up").c_str(), base + 2},
               {(p + "down").c_str(), base + 3}});
    DefineNumbered((p + "button").c_str(), 1, 8, base + 5);
  }
  DefineRun({"ev_global_left_button", "ev_global_right_button", "ev_global_middle_button", "ev_global_left_press",
             "ev_global_right_press", "ev_global_middle_press", "ev_global_left_release", "ev_global_right_release",
             "ev_global_middle_release"},
            50);
  DefineAll({{"ev_mouse_wheel_up", 60}, {"ev_mouse_wheel_down", 61}});
  DefineRun({"ev_outside", "ev_boundary", "ev_game_start", "ev_game_end", "ev_room_start", "ev_room_end",
             "ev_no_more_lives", "ev_animation_end", "ev_end_of_path", "ev_no_more_health"},
            0);
  // Follows on from the run above, which ends at ev_no_more_health = 9: ev_user0 is 10 and
  // ev_user15 is 25.
  DefineNumbered("ev_user", 0, 15, 10);
  DefineAll({{"ev_close_button", 30}, {"ev_step_normal", 0}, {"ev_step_begin", 1}, {"ev_step_end", 2},
             {"ev_gui", 64}, {"ty_real", 0}, {"ty_string", 1}});
  if (!steamMode) DefineAll({{"dll_cdecl", 0}, {"dll_stdcall", 1}});
  DefineAll({{"fa_readonly", 1}, {"fa_hidden", 2}, {"fa_sysfile", 4}, {"fa_volumeid", 8}, {"fa_directory", 16},
             {"fa_archive", 32}});
  DefineAll({{"cr_default", 0}, {"cr_none", -1}, {"cr_arrow", -2}, {"cr_cross", -3}, {"cr_beam", -4},
             {"cr_size_nesw", -6}, {"cr_size_ns", -7}, {"cr_size_nwse", -8}, {"cr_size_we", -9},
             {"cr_uparrow", -10}, {"cr_hourglass", -11}, {"cr_drag", -12}, {"cr_nodrop", -13}, {"cr_hsplit", -14},
             {"cr_vsplit", -15}, {"cr_multidrag", -16}, {"cr_sqlwait", -17}, {"cr_no", -18}, {"cr_appstart", -19},
             {"cr_help", -20}, {"cr_handpoint", -21}, {"cr_size_all", -22}});
  DefineRun({"pt_shape_pixel", "pt_shape_disk", "pt_shape_square", "pt_shape_line", "pt_shape_star",
             "pt_shape_circle", "pt_shape_ring", "pt_shape_sphere", "pt_shape_flare", "pt_shape_spark",
             "pt_shape_explosion", "pt_shape_cloud", "pt_shape_smoke", "pt_shape_snow"},
            0);
  DefineRun({"ps_distr_linear", "ps_distr_gaussian", "ps_distr_invgaussian"}, 0);
  DefineRun({"ps_shape_rectangle", "ps_shape_ellipse", "ps_shape_diamond", "ps_shape_line"}, 0);
  DefineRun({"ps_force_constant", "ps_force_linear", "ps_force_quadratic"}, 0);
  DefineRun({"ps_deflect_vertical", "ps_deflect_horizontal"}, 0);
  DefineRun({"ps_change_all", "ps_change_shape", "ps_change_motion"}, 0);
  DefineRun({"ef_explosion", "ef_ring", "ef_ellipse", "ef_firework", "ef_smoke", "ef_smokeup", "ef_star",
             "ef_spark", "ef_flare", "ef_cloud", "ef_rain", "ef_snow"},
            0);
  DefineRun({"display_landscape", "display_portrait", "display_landscape_flipped", "display_portrait_flipped"}, 0);
  // Listed pair by pair because the order is not numeric: phy_joint_angle is 8 and
  // phy_joint_motor_speed is 7.
  DefineAll({{"phy_joint_anchor_1_x", 0}, {"phy_joint_anchor_1_y", 1}, {"phy_joint_anchor_2_x", 2},
             {"phy_joint_anchor_2_y", 3}, {"phy_joint_reaction_force_x", 4}, {"phy_joint_reaction_force_y", 5},
             {"phy_joint_reaction_torque", 6}, {"phy_joint_angle", 8}, {"phy_joint_motor_speed", 7},
             {"phy_joint_motor_torque", 9}, {"phy_joint_max_motor_torque", 10}, {"phy_joint_translation", 11},
             {"phy_joint_speed", 12}, {"phy_joint_motor_force", 13}, {"phy_joint_max_motor_force", 14},
             {"phy_joint_length_1", 15}, {"phy_joint_length_2", 16}, {"phy_joint_damping_ratio", 17},
             {"phy_joint_frequency", 18}});
  DefineAll({{"phy_debug_render_shapes", 1}, {"phy_debug_render_joints", 2}, {"phy_debug_render_coms", 4},
             {"phy_debug_render_aabb", 8}, {"phy_debug_render_obb", 16}, {"phy_debug_render_core_shapes", 32},
             {"phy_debug_render_collision_pairs", 64}});
  DefineRun({"audio_falloff_none", "audio_falloff_inverse_distance", "audio_falloff_inverse_distance_clamped",
             "audio_falloff_linear_distance", "audio_falloff_linear_distance_clamped",
             "audio_falloff_exponent_distance", "audio_falloff_exponent_distance_clamped"},
            0);
  DefineRun({"audio_old_system", "audio_new_system"}, 0);
  DefineRun({"ov_friends", "ov_community", "ov_players", "ov_settings", "ov_gamegroup", "ov_achievements"}, 0);
  DefineRun({"lb_sort_none", "lb_sort_ascending", "lb_sort_descending"}, 0);
  DefineRun({"lb_disp_none", "lb_disp_numeric", "lb_disp_time_sec", "lb_disp_time_ms"}, 0);
  // Runs last, so a constant it inserts hides a built-in of the same name.
  if (g_servicesRegistrar) g_servicesRegistrar();
}
