// The screen, colour, draw-state and primitive built-ins.
#include "graphics/builtins/Function_Draw.h"

#include <cstdint>

#include "core/code/Error_Report.h"
#include "core/Function_Table.h"
#include "graphics/device/Colour_Draw.h"
#include "graphics/builtins/Function_Graphics_Args.h"
#include "graphics/device/Graphics_Frame.h"
#include "graphics/device/Graphics_RenderState.h"
#include "input/Window_ViewMapping.h"
#include "world/motion/Path_Class.h"
#include "world/motion/Path_Main.h"
#include "world/run/Run_Global.h"

namespace {

// Both corner radii of the two round-rectangle built-ins. Scripts pass no radius to them, so plain
// and coloured corners match.
constexpr float kRoundRectRadius = 10.0f;
// Given as the texture when a primitive is begun without one.
constexpr int64_t kNoTexture = -1;

using A = GraphicsArgs;

// Screen.

void F_ScreenSave(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const char* name = A(argc, args).Text(0);
  // A null name and an empty one are both refused, and the null test has to come first because the
  // second test reads through the pointer. After the report nothing is saved.
  if (!name || !*name) {
    Code_Error_Report("Trying to save screen to empty image file name.", false);
    return;
  }
  Graphics_ScreenSave(name);
}

// Saves a part of the screen: the file name is argument 0 and the four numbers that follow are
// passed on in script order. No range check happens here, so the rectangle reaches
// Graphics_ScreenSavePart as the script gave it.
void F_ScreenSavePart(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  const char* name = a.Text(0);
  if (!name || !*name) {
    Code_Error_Report("Trying to save screen to empty image file name.", false);
    return;
  }
  Graphics_ScreenSavePart(name, a.Rint(1), a.Rint(2), a.Rint(3), a.Rint(4));
}

void F_DrawGetPixel(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  int x = 0, y = 0;
  // Scripts give room coordinates, but the pixel is read in window coordinates, so the position is
  // first mapped through the current view. The same arguments can therefore name another pixel
  // when the view changes.
  Window_RoomToWindow(g_Run.viewCurrent, a.Real(0), a.Real(1), &x, &y);
  Graphics_SetResult(result, static_cast<double>(Graphics_GetPixel(x, y)));
}

// Colours.

void F_DrawSetColour(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  // The cast keeps the bit pattern, so a negative number arrives as a large unsigned colour: -1
  // becomes 0xFFFFFFFF.
  Draw_SetColour(static_cast<uint32_t>(A(argc, args).Rint(0)));
}

// The alpha is kept apart from the colour and is set without a range check here.
void F_DrawSetAlpha(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  Draw_SetAlpha(A(argc, args).F(0));
}

void F_DrawGetColour(ScriptValue& result, CRunInstance*, CRunInstance*, int, ScriptValue*) {
  // Only the low 24 bits go back to the script, so the top byte of the stored colour does not
  // show: 0xFF0000FF is returned as 255.
  Graphics_SetResult(result, Draw_GetColour() & 0xFFFFFFu);
}

void F_DrawGetAlpha(ScriptValue& result, CRunInstance*, CRunInstance*, int, ScriptValue*) {
  Graphics_SetResult(result, Draw_GetAlpha());
}

// No clamping: each part is a whole number and overflows into the next channel (wrapping as the
// 32-bit sum does).
void F_MakeColourRGB(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  // The parts are cut toward zero, not rounded, so 2.9 counts as 2. They are unsigned because the
  // sum may wrap, which is undefined for signed integers.
  uint32_t r = static_cast<uint32_t>(Convert::TruncToInt32(a.Real(0)));
  uint32_t g = static_cast<uint32_t>(Convert::TruncToInt32(a.Real(1)));
  uint32_t b = static_cast<uint32_t>(Convert::TruncToInt32(a.Real(2)));
  // Red is the lowest byte: 255, 128, 0 gives 128 * 256 + 255 = 33023. A red of 300 with the other
  // parts 0 gives 300, which reads back as red 44 and green 1. The cast to signed lets a sum with
  // the top bit set come out negative.
  Graphics_SetResult(result, static_cast<int32_t>((b * 256u + g) * 256u + r));
}

void F_MakeColourHSV(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  // Each part is reduced to its low eight bits, so it wraps where a clamp would stop it: 256
  // becomes 0, 260 becomes 4 and -1 becomes 255.
  Graphics_SetResult(result, Colour_FromHSV(a.Rint(0) & 0xFF, a.Rint(1) & 0xFF, a.Rint(2) & 0xFF));
}

// The channels keep the sign of a negative colour (C remainder and truncating division).
void F_ColourGetRed(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  // For 33023 this gives 255, and for -300 it gives -44.
  Graphics_SetResult(result, A(argc, args).Rint(0) % 256);
}

void F_ColourGetGreen(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  // Division drops the red byte and the remainder drops blue: 33023 / 256 is 128, and -300 / 256
  // is -1. A shift would round negative colours down and give a different result.
  Graphics_SetResult(result, (A(argc, args).Rint(0) / 256) % 256);
}

void F_ColourGetBlue(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  // Dividing by 65536 drops red and green together, so a colour below that value, such as 33023,
  // has blue 0. The remainder then removes anything above the third byte.
  Graphics_SetResult(result, (A(argc, args).Rint(0) / 65536) % 256);
}

// Chooses which of the three converted parts a colour_get built-in returns.
enum class HSVPart { Hue, Saturation, Value };

// One body serves the hue, saturation and value built-ins. The part is a template argument, not a
// run-time one, because each table entry needs a plain function with the common built-in
// signature.
template <HSVPart Part>
void F_ColourGetHSV(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  int hue = 0, saturation = 0, value = 0;
  // The conversion yields all three parts at once, and the two that were not asked for are
  // dropped.
  Colour_ToHSV(static_cast<uint32_t>(A(argc, args).Rint(0)), &hue, &saturation, &value);
  Graphics_SetResult(result, Part == HSVPart::Hue ? hue : Part == HSVPart::Saturation ? saturation : value);
}

void F_MergeColour(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  // The amount stays a full-precision real, and any limit on it is left to Colour_Merge.
  Graphics_SetResult(result, Colour_Merge(a.Colour(0), a.Colour(1), a.Real(2)));
}

// Render state.

void F_DrawSetBlendMode(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  // Takes one mode number, where the ext form below takes the two blend factors separately.
  RenderState_SetBlendMode(A(argc, args).Int(0));
}

void F_DrawSetBlendModeExt(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  // The order counts: argument 0 is the source factor and argument 1 the destination factor.
  RenderState_SetBlendFactors(static_cast<uint32_t>(a.Int(0)), static_cast<uint32_t>(a.Int(1)));
}

void F_DrawSetColourWriteEnable(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  // Four independent switches, in the order red, green, blue, alpha.
  RenderState_SetColourWrite(a.FlagAbove(0), a.FlagAbove(1), a.FlagAbove(2), a.FlagAbove(3));
}

// Switches the test only; the reference value is set by its own built-in and is not touched here.
void F_DrawSetAlphaTest(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  RenderState_SetAlphaTest(A(argc, args).FlagAbove(0));
}

void F_DrawSetAlphaTestRefValue(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  // The number is passed on without a range check; a negative one becomes a large unsigned value
  // through the cast.
  RenderState_SetAlphaTestRef(static_cast<uint32_t>(A(argc, args).Rint(0)));
}

void F_DrawGetAlphaTest(ScriptValue& result, CRunInstance*, CRunInstance*, int, ScriptValue*) {
  // Scripts get the switch back as the number 1 or 0.
  Graphics_SetResult(result, RenderState_GetAlphaTest() ? 1 : 0);
}

void F_DrawGetAlphaTestRefValue(ScriptValue& result, CRunInstance*, CRunInstance*, int, ScriptValue*) {
  Graphics_SetResult(result, RenderState_GetAlphaTestRef());
}

void F_DrawClear(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  // Adding 0xFF000000 fills in the alpha byte of a colour whose top byte is 0, making the clear
  // opaque: 0x0000FF becomes 0xFF0000FF. It is a sum and not an OR, so it relies on that byte
  // being 0.
  Draw_Clear(A(argc, args).Colour(0) + 0xFF000000u);
}

// Here the script chooses the alpha, so the colour goes on without the opaque byte that draw_clear
// adds.
void F_DrawClearAlpha(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  Draw_ClearAlpha(a.Colour(0), a.F(1));
}

// Primitives in the draw colour.

void F_DrawPoint(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  // Like the other routines that only draw, this one leaves the result parameter unnamed and does
  // not write to it.
  A a(argc, args);
  Draw_Point(a.F(0), a.F(1));
}

void F_DrawLine(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  Draw_Line(a.F(0), a.F(1), a.F(2), a.F(3));
}

// The width is the last argument, after both end points.
void F_DrawLineWidth(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  Draw_LineWidth(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4));
}

// Two opposite corners and then the outline flag. In the plain and coloured shapes that have this
// flag it comes last, so its position moves with the number of coordinates and colours: 4 here, 6
// for a triangle, 3 for a circle.
void F_DrawRectangle(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  Draw_Rectangle(a.F(0), a.F(1), a.F(2), a.F(3), a.Flag(4));
}

void F_DrawRoundRect(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  // The fixed radius is passed twice, once for each axis, which makes the corners circular.
  Draw_RoundRect(a.F(0), a.F(1), a.F(2), a.F(3), kRoundRectRadius, kRoundRectRadius, a.Flag(4));
}

void F_DrawTriangle(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  Draw_Triangle(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.Flag(6));
}

// Centre, radius and outline flag. How smooth the edge looks depends on the state set through
// draw_set_circle_precision, not on an argument.
void F_DrawCircle(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  Draw_Circle(a.F(0), a.F(1), a.F(2), a.Flag(3));
}

// Takes the corners of the bounding box, not a centre and radii as the circle does.
void F_DrawEllipse(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  Draw_Ellipse(a.F(0), a.F(1), a.F(2), a.F(3), a.Flag(4));
}

// The fifth argument is the size of the arrow's head; the line itself runs from the first point to
// the second.
void F_DrawArrow(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  Draw_Arrow(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4));
}

void F_DrawButton(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  Draw_Button(a.F(0), a.F(1), a.F(2), a.F(3), a.Flag(4));
}

// Draws a bar from eleven arguments. That is two more than Game_Call can pass on, so the game's
// own call helper would drop the last two flags.
void F_DrawHealthbar(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  uint32_t minColour = a.Colour(6), maxColour = a.Colour(7);
  // Scripts give only the two end colours, while the drawing call wants a middle one as well, so
  // the halfway blend is worked out here and passed between them.
  uint32_t midColour = Colour_Merge(minColour, maxColour, 0.5);
  Draw_Healthbar(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.Colour(5), minColour, midColour, maxColour, a.Int(8),
                 a.Flag(9), a.Flag(10));
}

void F_DrawPath(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  const CMotionPath* path = Path_Get(a.Int(0));
  // An index without a path is reported and nothing is drawn; the check must come before the path
  // is used below.
  if (!path) {
    Code_Error_Report("Trying to drawn non-existing path.", false);
    return;
  }
  bool absolute = a.Flag(3);
  // An absolute path is drawn at its own coordinates, so the script's x and y are replaced by 0.
  // Otherwise arguments 1 and 2 say where the path is placed.
  path->Draw(absolute ? 0.0f : a.F(1), absolute ? 0.0f : a.F(2), absolute);
}

// Primitives with their own colours.

void F_DrawPointColour(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  // The colour comes with the call, so the current draw colour is not changed and need not be set
  // first.
  A a(argc, args);
  Draw_PointColour(a.F(0), a.F(1), a.Colour(2));
}

// One colour for each end: argument 4 belongs to the first point and argument 5 to the second.
void F_DrawLineColour(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  Draw_LineColour(a.F(0), a.F(1), a.F(2), a.F(3), a.Colour(4), a.Colour(5));
}

// The width keeps position 4, as in draw_line_width, which moves the two colours to 5 and 6.
void F_DrawLineWidthColour(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  Draw_LineWidthColour(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.Colour(5), a.Colour(6));
}

// Four corner colours sit between the coordinates and the outline flag. The nine arguments are the
// widest call the game makes, and the limit in Game_CallValues is set to match.
void F_DrawRectangleColour(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  Draw_RectangleColours(a.F(0), a.F(1), a.F(2), a.F(3), a.Colour(4), a.Colour(5), a.Colour(6), a.Colour(7),
                        a.Flag(8));
}

// The two colours are for the centre and the edge, not for the corners as in the rectangle.
void F_DrawRoundRectColour(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  Draw_RoundRectColours(a.F(0), a.F(1), a.F(2), a.F(3), kRoundRectRadius, kRoundRectRadius, a.Colour(4),
                        a.Colour(5), a.Flag(6));
}

// The colours at 6, 7 and 8 follow the order of the three points, so reordering the points means
// reordering the colours too.
void F_DrawTriangleColour(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  Draw_TriangleColours(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.Colour(6), a.Colour(7), a.Colour(8),
                       a.Flag(9));
}

// Argument 3 colours the centre and argument 4 the edge, so giving the same value twice fills the
// circle evenly.
void F_DrawCircleColour(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  Draw_CircleColours(a.F(0), a.F(1), a.F(2), a.Colour(3), a.Colour(4), a.Flag(5));
}

// Same centre and edge colours as the circle, moved on by one position because the bounding box
// takes four numbers.
void F_DrawEllipseColour(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  Draw_EllipseColours(a.F(0), a.F(1), a.F(2), a.F(3), a.Colour(4), a.Colour(5), a.Flag(6));
}

void F_DrawSetCirclePrecision(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  // Changes lasting draw state, so the value also applies to later circles until it is set again.
  Draw_SetCirclePrecision(A(argc, args).Int(0));
}

// Primitives built vertex by vertex.

void F_DrawPrimitiveBegin(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  // Opens a primitive of the given kind. The vertex built-ins then add its points and
  // draw_primitive_end finishes it, so a script has to keep that order.
  Draw_PrimitiveBegin(A(argc, args).Int(0), kNoTexture);
}

void F_DrawPrimitiveBeginTexture(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  // Argument 1 is a texture value, read through its own accessor rather than as a plain number.
  Draw_PrimitiveBegin(a.Rint(0), a.Texture(1));
}

// Takes nothing from the script: what it finishes was gathered by the begin and vertex calls
// before it.
void F_DrawPrimitiveEnd(ScriptValue&, CRunInstance*, CRunInstance*, int, ScriptValue*) { Draw_PrimitiveEnd(); }

// Gives a position only; colour and alpha come from the draw state.
void F_DrawVertex(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  Draw_Vertex(a.F(0), a.F(1));
}

// Carries a colour and alpha of its own, so vertices of one primitive can differ and blend across
// it.
void F_DrawVertexColour(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  Draw_VertexColour(a.F(0), a.F(1), a.Colour(2), a.F(3));
}

// Position first, then the texture coordinates. It belongs in a primitive begun with a texture.
void F_DrawVertexTexture(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  Draw_VertexTexture(a.F(0), a.F(1), a.F(2), a.F(3));
}

// The full form: position, texture coordinates, colour and alpha, in that order.
void F_DrawVertexTextureColour(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  Draw_VertexTextureColour(a.F(0), a.F(1), a.F(2), a.F(3), a.Colour(4), a.F(5));
}

}  // namespace

// Registers the routines above under their script names, in table order. The game's function
// records hold names too, which the loader turns into indices, so a built-in the game uses must
// keep its exact spelling here.
void Function_Draw_Register() {
  // The count must cover the highest argument position its routine reads: draw_healthbar reads up
  // to position 10, so it is listed with 11.
  struct Entry {
    const char* name;
    BuiltinRoutine routine;
    int argc;
  };
  // Where a name appears with both color and colour, the two entries share one routine and must
  // keep the same count. Plain make_color is a further name for the RGB form.
  static const Entry kEntries[] = {
      {"screen_save", F_ScreenSave, 1},
      {"screen_save_part", F_ScreenSavePart, 5},
      {"draw_getpixel", F_DrawGetPixel, 2},
      {"draw_set_color", F_DrawSetColour, 1},
      {"draw_set_colour", F_DrawSetColour, 1},
      {"draw_set_alpha", F_DrawSetAlpha, 1},
      {"draw_get_color", F_DrawGetColour, 0},
      {"draw_get_colour", F_DrawGetColour, 0},
      {"draw_get_alpha", F_DrawGetAlpha, 0},
      {"make_color", F_MakeColourRGB, 3},
      {"make_colour", F_MakeColourRGB, 3},
      {"make_color_rgb", F_MakeColourRGB, 3},
      {"make_colour_rgb", F_MakeColourRGB, 3},
      {"make_color_hsv", F_MakeColourHSV, 3},
      {"make_colour_hsv", F_MakeColourHSV, 3},
      {"color_get_red", F_ColourGetRed, 1},
      {"colour_get_red", F_ColourGetRed, 1},
      {"color_get_green", F_ColourGetGreen, 1},
      {"colour_get_green", F_ColourGetGreen, 1},
      {"color_get_blue", F_ColourGetBlue, 1},
      {"colour_get_blue", F_ColourGetBlue, 1},
      {"color_get_hue", F_ColourGetHSV<HSVPart::Hue>, 1},
      {"colour_get_hue", F_ColourGetHSV<HSVPart::Hue>, 1},
      {"color_get_saturation", F_ColourGetHSV<HSVPart::Saturation>, 1},
      {"colour_get_saturation", F_ColourGetHSV<HSVPart::Saturation>, 1},
      {"color_get_value", F_ColourGetHSV<HSVPart::Value>, 1},
      {"colour_get_value", F_ColourGetHSV<HSVPart::Value>, 1},
      {"merge_color", F_MergeColour, 3},
      {"merge_colour", F_MergeColour, 3},
      {"draw_set_blend_mode", F_DrawSetBlendMode, 1},
      {"draw_set_blend_mode_ext", F_DrawSetBlendModeExt, 2},
      {"draw_set_color_write_enable", F_DrawSetColourWriteEnable, 4},
      {"draw_set_alpha_test", F_DrawSetAlphaTest, 1},
      {"draw_set_alpha_test_ref_value", F_DrawSetAlphaTestRefValue, 1},
      {"draw_get_alpha_test", F_DrawGetAlphaTest, 0},
      {"draw_get_alpha_test_ref_value", F_DrawGetAlphaTestRefValue, 0},
      {"draw_clear", F_DrawClear, 1},
      {"draw_clear_alpha", F_DrawClearAlpha, 2},
      {"draw_point", F_DrawPoint, 2},
      {"draw_line", F_DrawLine, 4},
      {"draw_line_width", F_DrawLineWidth, 5},
      {"draw_rectangle", F_DrawRectangle, 5},
      {"draw_roundrect", F_DrawRoundRect, 5},
      {"draw_triangle", F_DrawTriangle, 7},
      {"draw_circle", F_DrawCircle, 4},
      {"draw_ellipse", F_DrawEllipse, 5},
      {"draw_arrow", F_DrawArrow, 5},
      {"draw_button", F_DrawButton, 5},
      {"draw_healthbar", F_DrawHealthbar, 11},
      {"draw_path", F_DrawPath, 4},
      {"draw_point_color", F_DrawPointColour, 3},
      {"draw_point_colour", F_DrawPointColour, 3},
      {"draw_line_color", F_DrawLineColour, 6},
      {"draw_line_colour", F_DrawLineColour, 6},
      {"draw_line_width_color", F_DrawLineWidthColour, 7},
      {"draw_line_width_colour", F_DrawLineWidthColour, 7},
      {"draw_rectangle_color", F_DrawRectangleColour, 9},
      {"draw_rectangle_colour", F_DrawRectangleColour, 9},
      {"draw_roundrect_color", F_DrawRoundRectColour, 7},
      {"draw_roundrect_colour", F_DrawRoundRectColour, 7},
      {"draw_triangle_color", F_DrawTriangleColour, 10},
      {"draw_triangle_colour", F_DrawTriangleColour, 10},
      {"draw_circle_color", F_DrawCircleColour, 6},
      {"draw_circle_colour", F_DrawCircleColour, 6},
      {"draw_ellipse_color", F_DrawEllipseColour, 7},
      {"draw_ellipse_colour", F_DrawEllipseColour, 7},
      {"draw_set_circle_precision", F_DrawSetCirclePrecision, 1},
      {"draw_primitive_begin", F_DrawPrimitiveBegin, 1},
      {"draw_primitive_begin_texture", F_DrawPrimitiveBeginTexture, 2},
      {"draw_primitive_end", F_DrawPrimitiveEnd, 0},
      {"draw_vertex", F_DrawVertex, 2},
      {"draw_vertex_color", F_DrawVertexColour, 4},
      {"draw_vertex_colour", F_DrawVertexColour, 4},
      {"draw_vertex_texture", F_DrawVertexTexture, 4},
      {"draw_vertex_texture_color", F_DrawVertexTextureColour, 6},
  };
  // Each spelling is registered as a built-in of its own, so a pair takes two registrations.
  for (const Entry& e : kEntries) Code_Function_Register(e.name, e.routine, e.argc);
}
