// The graphics family's registration: every built-in in its fixed place with its argument count,
// and the hooks it installs for the run loop and path drawing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/Function_Graphics_Fixture.h"
#include "core/Function_Table.h"
#include "builtins/Function_Graphics.h"
#include "world/run/Run_Hooks.h"

namespace {

// Both sides of the comparison take this form: the entries read back from the function table and
// the expected lists below. Because the name is a std::string, names are compared by their text
// and not by pointer.
struct Registered {
  std::string name;
  int argc;
};

// Reads the family's entries back in id order, so an index into the result is the distance from
// the family's first id. The tests lean on this when they treat an index as a built-in's fixed
// place. The id range is half open: `end` itself is not read.
std::vector<Registered> RegisterFamily() {
  auto [first, end] = GraphicsFamilyIds();
  std::vector<Registered> out;
  for (int32_t id = first; id < end; ++id) {
    const BuiltinFunctionEntry* e = Code_Function_Entry(id);
    out.push_back({e->name, e->argumentCount});
  }
  return out;
}

// The family's own names: "a/b k" stands for a and b, both with k arguments.
std::vector<Registered> Expand(const std::vector<std::pair<const char*, int>>& groups) {
  std::vector<Registered> out;
  for (const auto& [names, argc] : groups) {
    std::string all = names;
    size_t start = 0;
    // For "draw_set_color/draw_set_colour" the slash is at 14, so the first pass takes 14
    // characters and moves start to 15. The second pass finds no slash, takes the rest and stops.
    // A group without a slash gives one entry on its first pass.
    while (true) {
      size_t slash = all.find('/', start);
      // On the last name slash is npos, and npos - start is still at least as large as what
      // remains; substr cuts the count at the end of the string.
      out.push_back({all.substr(start, slash - start), argc});
      if (slash == std::string::npos) break;
      start = slash + 1;
    }
  }
  return out;
}

// The order in this list and the three after it is part of the expectation, since entries are
// matched by position. A built-in added to the family needs its line at the same place here, and
// the total in the test below changes too.
const std::vector<Registered> kDisplay = Expand({
    {"display_get_width", 0}, {"display_get_height", 0}, {"display_get_colordepth", 0},
    {"display_get_frequency", 0}, {"display_get_orientation", 0}, {"display_set_size", 2},
    {"display_set_colordepth", 1}, {"display_set_frequency", 1}, {"display_set_all", 4},
    {"display_test_all", 4}, {"display_reset", 1}, {"display_mouse_get_x", 0}, {"display_mouse_get_y", 0},
    {"display_mouse_set", 2}, {"draw_enable_drawevent", 1},
});

// Each spelling takes an id of its own, so "make_color/make_colour/make_color_rgb/make_colour_rgb"
// fills four places in a row. With the spellings spread out the list has 75 entries.
// draw_vertex_texture_color is listed with one spelling only.
const std::vector<Registered> kDraw = Expand({
    {"screen_save", 1}, {"screen_save_part", 5}, {"draw_getpixel", 2}, {"draw_set_color/draw_set_colour", 1},
    {"draw_set_alpha", 1}, {"draw_get_color/draw_get_colour", 0}, {"draw_get_alpha", 0},
    {"make_color/make_colour/make_color_rgb/make_colour_rgb", 3}, {"make_color_hsv/make_colour_hsv", 3},
    {"color_get_red/colour_get_red", 1}, {"color_get_green/colour_get_green", 1},
    {"color_get_blue/colour_get_blue", 1}, {"color_get_hue/colour_get_hue", 1},
    {"color_get_saturation/colour_get_saturation", 1}, {"color_get_value/colour_get_value", 1},
    {"merge_color/merge_colour", 3}, {"draw_set_blend_mode", 1}, {"draw_set_blend_mode_ext", 2},
    {"draw_set_color_write_enable", 4}, {"draw_set_alpha_test", 1}, {"draw_set_alpha_test_ref_value", 1},
    {"draw_get_alpha_test", 0}, {"draw_get_alpha_test_ref_value", 0}, {"draw_clear", 1}, {"draw_clear_alpha", 2},
    {"draw_point", 2}, {"draw_line", 4}, {"draw_line_width", 5}, {"draw_rectangle", 5}, {"draw_roundrect", 5},
    {"draw_triangle", 7}, {"draw_circle", 4}, {"draw_ellipse", 5}, {"draw_arrow", 5}, {"draw_button", 5},
    {"draw_healthbar", 11}, {"draw_path", 4}, {"draw_point_color/draw_point_colour", 3},
    {"draw_line_color/draw_line_colour", 6}, {"draw_line_width_color/draw_line_width_colour", 7},
    {"draw_rectangle_color/draw_rectangle_colour", 9}, {"draw_roundrect_color/draw_roundrect_colour", 7},
    {"draw_triangle_color/draw_triangle_colour", 10}, {"draw_circle_color/draw_circle_colour", 6},
    {"draw_ellipse_color/draw_ellipse_colour", 7}, {"draw_set_circle_precision", 1}, {"draw_primitive_begin", 1},
    {"draw_primitive_begin_texture", 2}, {"draw_primitive_end", 0}, {"draw_vertex", 2},
    {"draw_vertex_color/draw_vertex_colour", 4}, {"draw_vertex_texture", 4}, {"draw_vertex_texture_color", 6},
});

const std::vector<Registered> kTexture = Expand({
    {"sprite_get_uvs", 2}, {"background_get_uvs", 2}, {"font_get_uvs", 2}, {"sprite_get_texture", 2},
    {"background_get_texture", 1}, {"font_get_texture", 1}, {"texture_exists", 1},
    {"texture_set_interpolation", 1}, {"texture_set_interpolation_ext", 2}, {"texture_set_blending", 1},
    {"texture_set_repeat", 1}, {"texture_set_repeat_ext", 2}, {"texture_get_width", 1},
    {"texture_get_height", 1}, {"texture_preload", 1}, {"texture_set_priority", 2},
});

const std::vector<Registered> kSurface = Expand({
    {"surface_create", 2}, {"surface_free", 1}, {"surface_exists", 1}, {"surface_get_width", 1},
    {"surface_get_height", 1}, {"surface_get_texture", 1}, {"surface_set_target", 1},
    {"surface_set_target_ext", 2}, {"surface_reset_target", 0}, {"draw_surface", 3}, {"draw_surface_ext", 8},
    {"draw_surface_stretched", 5}, {"draw_surface_stretched_ext", 7}, {"draw_surface_part", 7},
    {"draw_surface_part_ext", 11}, {"draw_surface_general", 15}, {"draw_surface_tiled", 3},
    {"draw_surface_tiled_ext", 7}, {"surface_save", 2}, {"surface_save_part", 6}, {"surface_getpixel", 3},
    {"surface_copy", 4}, {"surface_copy_part", 8},
});

// The blocks other modules register, by their first and last names and their size.
struct Block {
  const char* first;
  const char* last;
  // Counts both ends, so the last name sits at the block's start plus count - 1. It must be at
  // least 1.
  size_t count;
};

// The size check comes first because the loop indexes without bounds checks. A failed ASSERT
// leaves this helper only; the calling test goes on with the next part.
void ExpectOwn(const std::vector<Registered>& all, size_t at, const std::vector<Registered>& own) {
  ASSERT_LE(at + own.size(), all.size());
  for (size_t i = 0; i < own.size(); ++i) {
    EXPECT_EQ(all[at + i].name, own[i].name) << "at " << at + i;
    EXPECT_EQ(all[at + i].argc, own[i].argc) << own[i].name;
  }
}

// Looks at the two ends of the block. The names between them and the argument counts are not
// compared, but a missing or extra entry inside moves the last name and shows up here.
void ExpectBlock(const std::vector<Registered>& all, size_t at, const Block& block) {
  ASSERT_LE(at + block.count, all.size());
  EXPECT_EQ(all[at].name, block.first);
  EXPECT_EQ(all[at + block.count - 1].name, block.last);
}

TEST(GraphicsRegistration, EveryBuiltinInItsPlace) {
  std::vector<Registered> all = RegisterFamily();
  const Block window{"window_set_visible", "window_views_mouse_set", 38};
  const Block text{"draw_set_font", "draw_text_ext_transformed_color", 19};
  const Block sprite{"draw_self", "draw_background_tiled_ext", 20};
  const Block tile{"tile_get_x", "tile_layer_depth", 33};

  // Running offset of the next part. In each statement the comma operator finishes the check
  // before the offset moves: kDisplay is checked at 0, its 15 entries move it to 15 for the window
  // block, and the 38 there put kDraw at 53.
  size_t at = 0;
  ExpectOwn(all, at, kDisplay), at += kDisplay.size();
  ExpectBlock(all, at, window), at += window.count;
  ExpectOwn(all, at, kDraw), at += kDraw.size();
  ExpectOwn(all, at, kTexture), at += kTexture.size();
  ExpectBlock(all, at, text), at += text.count;
  ExpectBlock(all, at, sprite), at += sprite.count;
  ExpectOwn(all, at, {{"shader_enable_corner_id", 1}}), at += 1;
  ExpectBlock(all, at, tile), at += tile.count;
  ExpectOwn(all, at, kSurface), at += kSurface.size();
  // The helpers accept entries left over after the last part, so this check is what catches them.
  EXPECT_EQ(all.size(), at);
  // Pins the total by a number that does not come from the lists: 15 + 75 + 16 + 23 own names, 1
  // for the shader entry and 38 + 19 + 20 + 33 in the blocks.
  EXPECT_EQ(all.size(), 240u);
}

TEST(GraphicsRegistration, InstallsTheScreenSaveCommandAndKeepsOtherHooks) {
  // The hooks are shared by the whole process, so they are copied here and put back at the end.
  // The checks between are EXPECTs, which do not leave the test early and skip the restore.
  RunHooks saved = Run_Hooks();
  RunHooks hooks;
  hooks.soundTick = [] {};
  Run_SetHooks(hooks);
  Graphics_InstallDrawHooks();
  EXPECT_NE(Run_Hooks().screenSave, nullptr);
  // Would fail if the installer replaced the whole set of hooks instead of filling in its own.
  EXPECT_EQ(Run_Hooks().soundTick, hooks.soundTick);
  Run_SetHooks(saved);
}

}  // namespace
