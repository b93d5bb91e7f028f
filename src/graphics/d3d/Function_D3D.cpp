/*
 * Exposes 3D drawing to scripts as named built-ins. Each routine wraps its argument array in a
 * reader, converts the values and forwards them to the render-state, primitive, transform, light
 * or model code, so little is decided here beyond argument checks and result values. Immediate
 * calls go straight to the Prim3D and Draw3D functions, while the matching model calls are packed
 * by AddCommand into a numbered command for one model. The lighting switch, the ambient colour and
 * the light enables are also noted in g_Lights. D3D_RegisterFunctions, the one function visible
 * outside, ties the routines to their script names and argument counts.
 */
#include "graphics/d3d/Function_D3D.h"

#include "core/Console_Log.h"
#include "core/code/Error_Report.h"
#include "core/Function_Table.h"
#include "graphics/device/Batch_Vertex.h"
#include "graphics/builtins/Function_Graphics_Args.h"
#include "graphics/device/Graphics_RenderState.h"
#include "graphics/device/Matrix_Transform.h"
#include "graphics/device/Texture_Slots.h"
#include "graphics/d3d/D3D_Lights.h"
#include "graphics/d3d/D3D_Model.h"
#include "graphics/d3d/D3D_Primitive.h"
#include "library/LoadSave_Files.h"

namespace {

using A = GraphicsArgs;

#define D3D_FN(name) void name(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args)
// Opens each routine body. The cast quiets the unused-parameter warning in routines that return
// nothing, and the last line has no semicolon because the one written after ARGS completes the
// declaration of a.
#define ARGS  \
  (void)result; \
  A a(argc, args)

D3D_FN(F_Start) {
  ARGS;
  Graphics_Set3DMode(true);
  Graphics_SetResult(result, 1);
}
D3D_FN(F_End) {
  ARGS;
  Graphics_Set3DMode(false);
  Graphics_SetResult(result, 1);
}
D3D_FN(F_SetPerspective) { ARGS; RenderState_SetPerspective(a.Flag(0)); }
D3D_FN(F_SetHidden) { ARGS; RenderState_SetHidden(a.Flag(0)); }
D3D_FN(F_SetDepth) { ARGS; Graphics_SetDepth(a.F(0)); }
D3D_FN(F_SetLighting) {
  ARGS;
  // The switch goes to two places, the copy in g_Lights and the render state. Both must change
  // together or they would disagree about whether lighting is on.
  g_Lights.lighting = a.Flag(0) ? 1 : 0;
  RenderState_SetLighting(a.Flag(0));
}
D3D_FN(F_SetShading) { ARGS; RenderState_SetShading(a.Flag(0)); }
D3D_FN(F_SetFog) {
  ARGS;
  // Arguments 2 and 3 are cut to a whole number and then to its low 16 bits, so they land in 0 to
  // 65535: 250.9 becomes 250, 70000 becomes 4464 and -1 becomes 65535.
  auto cut = [&](int i) { return static_cast<int32_t>(static_cast<uint16_t>(Convert::TruncToInt32(a.Real(i)))); };
  RenderState_SetFog(a.Flag(0), a.Colour(1), cut(2), cut(3));
}
D3D_FN(F_SetCulling) { ARGS; RenderState_SetCulling(a.Flag(0)); }
D3D_FN(F_SetZWrite) { ARGS; RenderState_SetZWrite(a.Flag(0)); }

// Passes -1 as the texture handle, which resolves to no texture, so the plain and textured forms
// share one Prim3D_Begin. The vertex calls that follow add to that primitive until F_PrimitiveEnd.
D3D_FN(F_PrimitiveBegin) { ARGS; Prim3D_Begin(a.Int(0), -1); }
D3D_FN(F_PrimitiveBeginTexture) { ARGS; Prim3D_Begin(a.Int(0), a.Texture(1)); }
D3D_FN(F_PrimitiveEnd) { ARGS; Prim3D_End(); }
D3D_FN(F_Vertex) { ARGS; Prim3D_Vertex(a.F(0), a.F(1), a.F(2)); }
D3D_FN(F_VertexColour) { ARGS; Prim3D_VertexColour(a.F(0), a.F(1), a.F(2), a.Colour(3), a.Real(4)); }
D3D_FN(F_VertexTexture) { ARGS; Prim3D_VertexTexture(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4)); }
D3D_FN(F_VertexTextureColour) {
  ARGS;
  Prim3D_VertexTextureColour(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.Colour(5), a.Real(6));
}
D3D_FN(F_VertexNormal) { ARGS; Prim3D_VertexNormal(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.F(5)); }
D3D_FN(F_VertexNormalColour) {
  ARGS;
  Prim3D_VertexNormalColour(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.Colour(6), a.Real(7));
}
D3D_FN(F_VertexNormalTexture) {
  ARGS;
  Prim3D_VertexNormalTexture(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.F(6), a.F(7));
}
D3D_FN(F_VertexNormalTextureColour) {
  ARGS;
  Prim3D_VertexNormalTextureColour(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.F(6), a.F(7), a.Colour(8),
                                   a.Real(9));
}

// The shape routines share one layout: x1 to z2 in arguments 0 to 5, the texture in 6, h and v in
// 7 and 8. Cylinder and cone add closed and steps at 9 and 10; the ellipsoid has no closed flag,
// so its steps sit at 9.
D3D_FN(F_DrawBlock) {
  ARGS;
  Draw3D_Block(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.Texture(6), a.F(7), a.F(8));
}
D3D_FN(F_DrawCylinder) {
  ARGS;
  Draw3D_Cylinder(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.Texture(6), a.F(7), a.F(8), a.Flag(9), a.Int(10));
}
D3D_FN(F_DrawCone) {
  ARGS;
  Draw3D_Cone(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.Texture(6), a.F(7), a.F(8), a.Flag(9), a.Int(10));
}
D3D_FN(F_DrawEllipsoid) {
  ARGS;
  Draw3D_Ellipsoid(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.Texture(6), a.F(7), a.F(8), a.Int(9));
}
D3D_FN(F_DrawWall) {
  ARGS;
  Draw3D_Wall(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.Texture(6), a.F(7), a.F(8));
}
D3D_FN(F_DrawFloor) {
  ARGS;
  Draw3D_Floor(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.Texture(6), a.F(7), a.F(8));
}

D3D_FN(F_SetProjection) {
  ARGS;
  Graphics_SetLookAt(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.F(6), a.F(7), a.F(8));
}
D3D_FN(F_SetProjectionExt) {
  ARGS;
  Graphics_SetProjectionExt(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.F(6), a.F(7), a.F(8), a.F(9), a.F(10),
                            a.F(11), a.F(12));
}
D3D_FN(F_SetProjectionOrtho) { ARGS; Graphics_SetProjectionOrtho(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4)); }
D3D_FN(F_SetProjectionPerspective) {
  ARGS;
  Graphics_SetProjectionPerspective(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4));
}

D3D_FN(F_SetIdentity) { ARGS; Graphics_TransformSetIdentity(); }
D3D_FN(F_SetTranslation) { ARGS; Graphics_TransformSetTranslation(a.F(0), a.F(1), a.F(2)); }
D3D_FN(F_SetScaling) { ARGS; Graphics_TransformSetScaling(a.F(0), a.F(1), a.F(2)); }
D3D_FN(F_SetRotationX) { ARGS; Graphics_TransformSetRotationX(a.F(0)); }
D3D_FN(F_SetRotationY) { ARGS; Graphics_TransformSetRotationY(a.F(0)); }
D3D_FN(F_SetRotationZ) { ARGS; Graphics_TransformSetRotationZ(a.F(0)); }
D3D_FN(F_SetRotationAxis) { ARGS; Graphics_TransformSetRotationAxis(a.F(0), a.F(1), a.F(2), a.F(3)); }
D3D_FN(F_AddTranslation) { ARGS; Graphics_TransformAddTranslation(a.F(0), a.F(1), a.F(2)); }
D3D_FN(F_AddScaling) { ARGS; Graphics_TransformAddScaling(a.F(0), a.F(1), a.F(2)); }
D3D_FN(F_AddRotationX) { ARGS; Graphics_TransformAddRotationX(a.F(0)); }
D3D_FN(F_AddRotationY) { ARGS; Graphics_TransformAddRotationY(a.F(0)); }
D3D_FN(F_AddRotationZ) { ARGS; Graphics_TransformAddRotationZ(a.F(0)); }
D3D_FN(F_AddRotationAxis) { ARGS; Graphics_TransformAddRotationAxis(a.F(0), a.F(1), a.F(2), a.F(3)); }
D3D_FN(F_StackClear) { ARGS; Graphics_TransformStackClear(); }
D3D_FN(F_StackEmpty) { ARGS; Graphics_SetResult(result, Graphics_TransformStackEmpty() ? 1 : 0); }
D3D_FN(F_StackPush) { ARGS; Graphics_SetResult(result, Graphics_TransformStackPush() ? 1 : 0); }
D3D_FN(F_StackPop) { ARGS; Graphics_SetResult(result, Graphics_TransformStackPop() ? 1 : 0); }
D3D_FN(F_StackTop) { ARGS; Graphics_SetResult(result, Graphics_TransformStackTop() ? 1 : 0); }
D3D_FN(F_StackDiscard) { ARGS; Graphics_SetResult(result, Graphics_TransformStackDiscard() ? 1 : 0); }

D3D_FN(F_LightAmbient) {
  ARGS;
  // An argument that is not a real leaves the ambient light as it was.
  if (!a.IsReal(0)) return;
  // The stored integer and the applied colour come from the same truncated value; the cast to
  // unsigned keeps the bit pattern of a negative number.
  g_Lights.ambient = Convert::TruncToInt32(a.Real(0));
  Lights_SetAmbient(static_cast<uint32_t>(g_Lights.ambient));
}

// The slot of an indexed light built-in; -1 after the report.
int LightIndex(const A& a) {
  // Going through unsigned lets one comparison reject both ends: -1 turns into 4294967295, well
  // above 7. The fraction is dropped beforehand, so 7.9 still selects light 7 and -0.5 selects
  // light 0.
  uint32_t index = static_cast<uint32_t>(Convert::TruncToInt32(a.Real(0)));
  if (index > 7) {
    Code_Error_Report("Light index out of range - must be between 0 and 7 (inclusive)", false);
    return -1;
  }
  return static_cast<int>(index);
}

D3D_FN(F_LightDirection) {
  ARGS;
  // Set before the index is checked and not changed afterwards, so the script gets -1 whether the
  // light was defined or refused. The point and enable routines do the same.
  Graphics_SetResult(result, -1);
  int slot = LightIndex(a);
  if (slot >= 0) Lights_DefineDirection(slot, a.F(1), a.F(2), a.F(3), a.Colour(4));
}
D3D_FN(F_LightPoint) {
  ARGS;
  Graphics_SetResult(result, -1);
  int slot = LightIndex(a);
  if (slot >= 0) Lights_DefinePoint(slot, a.F(1), a.F(2), a.F(3), a.F(4), a.Colour(5));
}
D3D_FN(F_LightEnable) {
  ARGS;
  Graphics_SetResult(result, -1);
  int slot = LightIndex(a);
  // Keeps the -1 of a refused index away from the enabled array, which is written directly here.
  if (slot < 0) return;
  g_Lights.enabled[slot] = a.Flag(1) ? 1.0f : 0.0f;
  Lights_Enable(slot, a.Flag(1));
}

// Model indices are rounded while light indices are truncated: 2.7 names model 3 but light 2. No
// range check is made here; the number goes to the model functions as it is.
int64_t ModelIndex(const A& a) { return Convert::RoundToInt64(a.Real(0)); }

D3D_FN(F_ModelCreate) { ARGS; Graphics_SetResult(result, Model_Create()); }
D3D_FN(F_ModelDestroy) { ARGS; Model_Destroy(ModelIndex(a)); }
D3D_FN(F_ModelClear) { ARGS; Model_Clear(ModelIndex(a)); }
D3D_FN(F_ModelLoad) {
  ARGS;
  const char* name = a.Text(1);
  // A wrong count, an index that is not a real or a missing name gives -1, distinct from the 0 for
  // a file that was not found.
  if (argc != 2 || !a.IsReal(0) || !name) return Graphics_SetResult(result, -1);
  // The save area is asked first and the bundle second, and a file in either is enough. A name
  // found in neither is logged and does not reach Model_Load.
  if (!LoadSave_ExistsInSaveArea(name) && !LoadSave_ExistsInBundle(name)) {
    g_pConsoleOutput->Log("d3d_model_load - unable to find file %s\n", name);
    return Graphics_SetResult(result, 0);
  }
  Model_Load(ModelIndex(a), name);
  Graphics_SetResult(result, 1);
}
D3D_FN(F_ModelSave) {
  ARGS;
  // -1 is the result on every path, so it does not tell a script whether Model_Save was reached.
  Graphics_SetResult(result, -1);
  const char* name = a.Text(1);
  if (argc != 2 || !a.IsReal(0) || !name) return;
  Model_Save(ModelIndex(a), name);
}
// The texture is chosen at draw time; none of the model commands below carries one.
D3D_FN(F_ModelDraw) { ARGS; Model_Draw(ModelIndex(a), a.F(1), a.F(2), a.F(3), a.Texture(4)); }

// A model command from the arguments after the model index. `whole` marks the values (by
// argument position) that are rounded colours, kinds and step counts; `flag` the closed flag.
void AddCommand(const A& a, int32_t kind, int count, uint32_t whole = 0, int flag = -1) {
  // Zero-filled, so a command with fewer than ten values reaches the model with its tail at 0.
  float values[10] = {};
  // Argument 0 is the model index, so argument i lands in values[i - 1]. The bits of `whole` and
  // the number in `flag` go by argument position, not by array slot, and the default flag of -1
  // matches no i. The limit of 10 keeps the writes inside the array.
  for (int i = 1; i <= count && i <= 10; ++i) {
    if (i == flag)
      values[i - 1] = a.Flag(i) ? 1.0f : 0.0f;
    else if (whole & (1u << i))
      values[i - 1] = static_cast<float>(a.Int(i));
    else
      values[i - 1] = a.F(i);
  }
  Model_AddCommand(ModelIndex(a), kind, values);
}

// Kinds 0 to 15 run in the same order as the immediate routines above, from primitive begin to
// floor. The count is the registered argument count less one, because the model index is not a
// value, so the two numbers must change together.
D3D_FN(F_ModelPrimitiveBegin) { ARGS; AddCommand(a, 0, 1, 1u << 1); }
D3D_FN(F_ModelPrimitiveEnd) { ARGS; AddCommand(a, 1, 0); }
D3D_FN(F_ModelVertex) { ARGS; AddCommand(a, 2, 3); }
// Bit 4 marks argument 4, the colour, as a whole number. It travels as a float, which holds
// integers up to 16777216 exactly, so a 24-bit colour such as 16777215 survives.
D3D_FN(F_ModelVertexColour) { ARGS; AddCommand(a, 3, 5, 1u << 4); }
D3D_FN(F_ModelVertexTexture) { ARGS; AddCommand(a, 4, 5); }
D3D_FN(F_ModelVertexTextureColour) { ARGS; AddCommand(a, 5, 7, 1u << 6); }
D3D_FN(F_ModelVertexNormal) { ARGS; AddCommand(a, 6, 6); }
D3D_FN(F_ModelVertexNormalColour) { ARGS; AddCommand(a, 7, 8, 1u << 7); }
D3D_FN(F_ModelVertexNormalTexture) { ARGS; AddCommand(a, 8, 8); }
D3D_FN(F_ModelVertexNormalTextureColour) { ARGS; AddCommand(a, 9, 10, 1u << 9); }
D3D_FN(F_ModelBlock) { ARGS; AddCommand(a, 10, 8); }
// Argument 9 is the closed flag and becomes 1 or 0 in values[8]; argument 10 is the step count and
// goes whole into values[9]. The coordinates, h and v fill values[0] to values[7].
D3D_FN(F_ModelCylinder) { ARGS; AddCommand(a, 11, 10, 1u << 10, 9); }
D3D_FN(F_ModelCone) { ARGS; AddCommand(a, 12, 10, 1u << 10, 9); }
D3D_FN(F_ModelEllipsoid) { ARGS; AddCommand(a, 13, 9, 1u << 9); }
D3D_FN(F_ModelWall) { ARGS; AddCommand(a, 14, 8); }
D3D_FN(F_ModelFloor) { ARGS; AddCommand(a, 15, 8); }

D3D_FN(F_EnableAlphaBlend) {
  ARGS;
  Graphics_SetResult(result, 0);
  if (argc != 1) return Code_Error_Report("Illegal argument count", false);
  if (!a.IsReal(0)) return Code_Error_Report("Illegal argument type: true/false expected", false);
  // The truncated number is passed on as it is instead of being reduced to true or false: 2 goes
  // through as 2, and 0.5 becomes 0.
  g_RenderStateBlock.SetState(12, static_cast<uint32_t>(Convert::TruncToInt32(a.Real(0))));
}
D3D_FN(F_TextureFlush) {
  ARGS;
  Graphics_SetResult(result, 0);
  // Queued vertices go out first, so no batch collected earlier is still waiting when
  // Texture_FlushAll runs.
  Graphics_FlushBatch();
  Texture_FlushAll();
}

#undef ARGS
#undef D3D_FN

}  // namespace

void D3D_RegisterFunctions() {
  // argc counts the script's arguments, including the model index on model rows. It has to be one
  // more than the highest position the routine reads: the cylinder reads argument 10, so its row
  // says 11.
  struct Entry {
    const char* name;
    BuiltinRoutine routine;
    int argc;
  };
  // Where a name is listed with both color and colour, the rows share one routine, so a change to
  // it reaches both spellings.
  static const Entry kEntries[] = {
      {"d3d_start", F_Start, 0},
      {"d3d_end", F_End, 0},
      {"d3d_set_perspective", F_SetPerspective, 1},
      {"d3d_set_hidden", F_SetHidden, 1},
      {"d3d_set_depth", F_SetDepth, 1},
      {"d3d_set_lighting", F_SetLighting, 1},
      {"d3d_set_shading", F_SetShading, 1},
      {"d3d_set_fog", F_SetFog, 4},
      {"d3d_set_culling", F_SetCulling, 1},
      {"d3d_set_zwriteenable", F_SetZWrite, 1},
      {"d3d_primitive_begin", F_PrimitiveBegin, 1},
      {"d3d_primitive_begin_texture", F_PrimitiveBeginTexture, 2},
      {"d3d_primitive_end", F_PrimitiveEnd, 0},
      {"d3d_vertex", F_Vertex, 3},
      {"d3d_vertex_color", F_VertexColour, 5},
      {"d3d_vertex_colour", F_VertexColour, 5},
      {"d3d_vertex_texture", F_VertexTexture, 5},
      {"d3d_vertex_texture_color", F_VertexTextureColour, 7},
      {"d3d_vertex_texture_colour", F_VertexTextureColour, 7},
      {"d3d_vertex_normal", F_VertexNormal, 6},
      {"d3d_vertex_normal_color", F_VertexNormalColour, 8},
      {"d3d_vertex_normal_colour", F_VertexNormalColour, 8},
      {"d3d_vertex_normal_texture", F_VertexNormalTexture, 8},
      {"d3d_vertex_normal_texture_color", F_VertexNormalTextureColour, 10},
      {"d3d_vertex_normal_texture_colour", F_VertexNormalTextureColour, 10},
      {"d3d_draw_block", F_DrawBlock, 9},
      {"d3d_draw_cylinder", F_DrawCylinder, 11},
      {"d3d_draw_cone", F_DrawCone, 11},
      {"d3d_draw_ellipsoid", F_DrawEllipsoid, 10},
      {"d3d_draw_wall", F_DrawWall, 9},
      {"d3d_draw_floor", F_DrawFloor, 9},
      {"d3d_set_projection", F_SetProjection, 9},
      {"d3d_set_projection_ext", F_SetProjectionExt, 13},
      {"d3d_set_projection_ortho", F_SetProjectionOrtho, 5},
      {"d3d_set_projection_perspective", F_SetProjectionPerspective, 5},
      {"d3d_transform_set_identity", F_SetIdentity, 0},
      {"d3d_transform_set_translation", F_SetTranslation, 3},
      {"d3d_transform_set_scaling", F_SetScaling, 3},
      {"d3d_transform_set_rotation_x", F_SetRotationX, 1},
      {"d3d_transform_set_rotation_y", F_SetRotationY, 1},
      {"d3d_transform_set_rotation_z", F_SetRotationZ, 1},
      {"d3d_transform_set_rotation_axis", F_SetRotationAxis, 4},
      {"d3d_transform_add_translation", F_AddTranslation, 3},
      {"d3d_transform_add_scaling", F_AddScaling, 3},
      {"d3d_transform_add_rotation_x", F_AddRotationX, 1},
      {"d3d_transform_add_rotation_y", F_AddRotationY, 1},
      {"d3d_transform_add_rotation_z", F_AddRotationZ, 1},
      {"d3d_transform_add_rotation_axis", F_AddRotationAxis, 4},
      {"d3d_transform_stack_clear", F_StackClear, 0},
      {"d3d_transform_stack_empty", F_StackEmpty, 0},
      {"d3d_transform_stack_push", F_StackPush, 0},
      {"d3d_transform_stack_pop", F_StackPop, 0},
      {"d3d_transform_stack_top", F_StackTop, 0},
      {"d3d_transform_stack_discard", F_StackDiscard, 0},
      {"d3d_light_define_ambient", F_LightAmbient, 1},
      {"d3d_light_define_direction", F_LightDirection, 5},
      {"d3d_light_define_point", F_LightPoint, 6},
      {"d3d_light_enable", F_LightEnable, 2},
      {"d3d_model_create", F_ModelCreate, 0},
      {"d3d_model_destroy", F_ModelDestroy, 1},
      {"d3d_model_clear", F_ModelClear, 1},
      {"d3d_model_load", F_ModelLoad, 2},
      {"d3d_model_save", F_ModelSave, 2},
      {"d3d_model_draw", F_ModelDraw, 5},
      {"d3d_model_primitive_begin", F_ModelPrimitiveBegin, 2},
      {"d3d_model_primitive_end", F_ModelPrimitiveEnd, 1},
      {"d3d_model_vertex", F_ModelVertex, 4},
      {"d3d_model_vertex_color", F_ModelVertexColour, 6},
      {"d3d_model_vertex_colour", F_ModelVertexColour, 6},
      {"d3d_model_vertex_texture", F_ModelVertexTexture, 6},
      {"d3d_model_vertex_texture_color", F_ModelVertexTextureColour, 8},
      {"d3d_model_vertex_texture_colour", F_ModelVertexTextureColour, 8},
      {"d3d_model_vertex_normal", F_ModelVertexNormal, 7},
      {"d3d_model_vertex_normal_color", F_ModelVertexNormalColour, 9},
      {"d3d_model_vertex_normal_texture", F_ModelVertexNormalTexture, 9},
      {"d3d_model_vertex_normal_texture_color", F_ModelVertexNormalTextureColour, 11},
      {"d3d_model_vertex_normal_texture_colour", F_ModelVertexNormalTextureColour, 11},
      {"d3d_model_block", F_ModelBlock, 9},
      {"d3d_model_cylinder", F_ModelCylinder, 11},
      {"d3d_model_cone", F_ModelCone, 11},
      {"d3d_model_ellipsoid", F_ModelEllipsoid, 10},
      {"d3d_model_wall", F_ModelWall, 9},
      {"d3d_model_floor", F_ModelFloor, 9},
      {"Nimbo_EnableAlphaBlend", F_EnableAlphaBlend, 1},
      {"draw_enable_alphablend", F_EnableAlphaBlend, 1},
      {"draw_texture_flush", F_TextureFlush, 0},
  };
  // Adding or removing a row stops the build until this number is updated, which catches a row
  // lost by accident.
  static_assert(sizeof(kEntries) / sizeof(kEntries[0]) == 86, "the 3D family registers 86 built-ins");
  for (const Entry& e : kEntries) Code_Function_Register(e.name, e.routine, e.argc);
}
