// The surface built-ins.
#include "graphics/builtins/Function_Surface.h"

#include <cmath>

#include "core/code/Error_Report.h"
#include "core/Function_Table.h"
#include "core/Memory_Manager.h"
#include "graphics/device/Colour_Draw.h"
#include "graphics/builtins/Function_Graphics_Args.h"
#include "graphics/device/Graphics_ReadBack.h"
#include "graphics/device/Surface_Manager.h"
#include "graphics/device/Texture_Slots.h"
#include "world/rooms/Room_Class.h"
#include "world/rooms/Room_Main.h"

namespace {

using A = GraphicsArgs;

// Stands in for the colour in the forms that take none. All three channels are full, so the value
// reads the same whichever of red and blue comes first.
constexpr uint32_t kWhite = 0xFFFFFF;

// The surface named by argument i; false after reporting one that is not in use.
bool SurfaceArg(const A& a, int i, int64_t* id) {
  *id = a.Int(i);
  // The id is stored before the check, so *id is written even when the answer is false. Callers
  // must go by the returned flag and stop there, because the report does not replace that test.
  if (Surface_IndexValid(*id)) return true;
  Code_Error_Report("Trying to use non-existing surface.", false);
  return false;
}

// Goes from surface id to texture slot to device texture. The callers here run SurfaceArg on the
// id first, since nothing in this step checks it.
DeviceTexture* SurfaceTexture(int64_t id) { return Texture_GetDeviceTexture(Surface_GetTexture(id)); }

// Both sides must be at least 1: a size of 0 by 64 is reported and nothing is created. In that
// case result is left as it came in; otherwise it receives the new surface's id.
void F_SurfaceCreate(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  int width = a.Rint(0), height = a.Rint(1);
  if (width <= 0 || height <= 0) {
    Code_Error_Report("Invalid surface dimensions", false);
    return;
  }
  Graphics_SetResult(result, Surface_Create(width, height));
}

// The temporary A lives until the end of the full condition, so passing it by reference to
// SurfaceArg is fine; id is copied out before it goes away.
void F_SurfaceFree(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  int64_t id;
  if (SurfaceArg(A(argc, args), 0, &id)) Surface_Free(id);
}

// Asks about the id without SurfaceArg, because an unused id is an ordinary answer of 0 here and
// must not raise an error report.
void F_SurfaceExists(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  Graphics_SetResult(result, Surface_IndexValid(A(argc, args).Int(0)) ? 1 : 0);
}

// The size and texture queries skip SurfaceArg as well, so they report nothing themselves for an
// unused id and hand on whatever the Surface_ function answers.
void F_SurfaceGetWidth(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  Graphics_SetResult(result, Surface_GetWidth(A(argc, args).Int(0)));
}

void F_SurfaceGetHeight(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  Graphics_SetResult(result, Surface_GetHeight(A(argc, args).Int(0)));
}

void F_SurfaceGetTexture(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  Graphics_SetResult(result, Surface_GetTexture(A(argc, args).Int(0)));
}

// There are three outcomes: an unused id is reported and result stays untouched, otherwise result
// is 1 or 0 as Surface_SetTarget succeeded or not.
void F_SurfaceSetTarget(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  int64_t id;
  if (SurfaceArg(A(argc, args), 0, &id)) Graphics_SetResult(result, Surface_SetTarget(id) ? 1 : 0);
}

// The surface is argument 1 here and not argument 0, which goes first to Surface_SetTargetExt.
// Only the surface is checked in this routine.
void F_SurfaceSetTargetExt(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  int64_t id;
  if (SurfaceArg(a, 1, &id)) Graphics_SetResult(result, Surface_SetTargetExt(a.Int(0), id) ? 1 : 0);
}

void F_SurfaceResetTarget(ScriptValue& result, CRunInstance*, CRunInstance*, int, ScriptValue*) {
  Graphics_SetResult(result, Surface_ResetTarget() ? 1 : 0);
}

// Drawing.

void F_DrawSurface(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  int64_t id;
  // The position is taken down to whole numbers, 10.7 to 10 and -0.5 to -1. Floor keeps the steps
  // even across zero, where a plain cast would turn both -0.5 and 0.5 into 0. The other drawing
  // forms pass fractions through.
  if (SurfaceArg(a, 0, &id)) Surface_Draw(id, std::floor(a.F(1)), std::floor(a.F(2)));
}

void F_DrawSurfaceExt(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  int64_t id;
  // Colour and alpha come from arguments 6 and 7, so the current draw alpha plays no part in this
  // form.
  if (SurfaceArg(a, 0, &id)) Surface_DrawExt(id, a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.Colour(6), a.F(7));
}

void F_DrawSurfaceStretched(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  int64_t id;
  // Same call as the extended form below, with white and the current draw alpha in place of
  // arguments 5 and 6.
  if (SurfaceArg(a, 0, &id)) Surface_DrawStretched(id, a.F(1), a.F(2), a.F(3), a.F(4), kWhite, Draw_GetAlpha());
}

void F_DrawSurfaceStretchedExt(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  int64_t id;
  if (SurfaceArg(a, 0, &id)) Surface_DrawStretched(id, a.F(1), a.F(2), a.F(3), a.F(4), a.Colour(5), a.F(6));
}

void F_DrawSurfacePart(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  int64_t id;
  // A scale of 1 both ways, white and the current draw alpha fill the places that the extended
  // form reads from arguments 7 to 10.
  if (SurfaceArg(a, 0, &id))
    Surface_DrawPart(id, a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.F(6), 1.0f, 1.0f, kWhite, Draw_GetAlpha());
}

void F_DrawSurfacePartExt(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  int64_t id;
  if (SurfaceArg(a, 0, &id))
    Surface_DrawPart(id, a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.F(6), a.F(7), a.F(8), a.Colour(9), a.F(10));
}

void F_DrawSurfaceGeneral(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  int64_t id;
  // Arguments 10 to 13 are four separate colours, while the single alpha in argument 14 applies to
  // the whole draw.
  if (SurfaceArg(a, 0, &id))
    Surface_DrawGeneral(id, a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.F(6), a.F(7), a.F(8), a.F(9), a.Colour(10),
                        a.Colour(11), a.Colour(12), a.Colour(13), a.F(14));
}

// Tiles over the whole room, both ways.
void DrawTiled(int64_t id, float x, float y, float xscale, float yscale, uint32_t colour, double alpha) {
  float width = 0, height = 0;
  // With no current room the size stays 0 by 0, so the area handed on is empty. In a 640 by 480
  // room it runs from 0, 0 to 640, 480.
  if (const CRunRoom* room = Room_Current()) {
    width = static_cast<float>(room->m_width);
    height = static_cast<float>(room->m_height);
  }
  Surface_DrawTiled(id, x, y, xscale, yscale, true, true, 0.0f, 0.0f, width, height, colour, alpha);
}

void F_DrawSurfaceTiled(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  int64_t id;
  if (SurfaceArg(a, 0, &id)) DrawTiled(id, a.F(1), a.F(2), 1.0f, 1.0f, kWhite, Draw_GetAlpha());
}

void F_DrawSurfaceTiledExt(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  int64_t id;
  if (SurfaceArg(a, 0, &id)) DrawTiled(id, a.F(1), a.F(2), a.F(3), a.F(4), a.Colour(5), a.F(6));
}

// Reading and saving.

// The file name of a surface save; null after reporting an empty or missing one.
const char* SaveName(const A& a, int i) {
  // A null pointer and an empty string are treated alike, so callers need only test the returned
  // pointer for null.
  const char* name = a.Text(i);
  if (name && *name) return name;
  Code_Error_Report("Trying to save surface to empty image file name.", false);
  return nullptr;
}

// The read block is w x h whatever part of it lies on the surface; sizes beyond what an image may
// hold are refused before anything is allocated.
void SaveRect(int64_t id, const char* name, int x, int y, int w, int h) {
  // The block belongs to this function once it is read. It has to go back through
  // MemoryManager::Free, and only after the file has been written from it.
  uint8_t* pixels = Graphics_ReadTextureRect(SurfaceTexture(id), x, y, w, h);
  if (!pixels) return;
  // The block arrives with blue first and red third, as F_SurfaceGetPixel also relies on. The swap
  // is done in place, so it must happen exactly once and before the write.
  Pixels_SwapRedBlue(pixels, w, h);
  write_png_file(name, pixels, w, h);
  MemoryManager::Free(pixels);
}

void F_SurfaceSave(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  int64_t id;
  // The surface is checked before the name, so a call with both wrong gives one report, about the
  // surface.
  if (!SurfaceArg(a, 0, &id)) return;
  if (const char* name = SaveName(a, 1)) SaveRect(id, name, 0, 0, Surface_GetWidth(id), Surface_GetHeight(id));
}

void F_SurfaceSavePart(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  int64_t id;
  if (!SurfaceArg(a, 0, &id)) return;
  // Arguments 2 to 5 are the left, top, width and height of the block, passed on without being
  // clipped to the surface.
  if (const char* name = SaveName(a, 1)) SaveRect(id, name, a.Int(2), a.Int(3), a.Int(4), a.Int(5));
}

void F_SurfaceGetPixel(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  int64_t id;
  if (!SurfaceArg(a, 0, &id)) return;
  uint8_t* pixel = Graphics_ReadTextureRect(SurfaceTexture(id), a.Int(1), a.Int(2), 1, 1);
  // When the read fails, result is left as it was and there is no block to free.
  if (!pixel) return;
  // Byte 2 goes to the low eight bits and byte 0 to bits 16 to 23, giving a colour with red
  // lowest. Bytes 0x10, 0x20, 0x30 become 0x102030. Byte 3 is not used, so alpha is not part of
  // the answer.
  uint32_t colour = static_cast<uint32_t>(pixel[2]) | (static_cast<uint32_t>(pixel[1]) << 8) |
                    (static_cast<uint32_t>(pixel[0]) << 16);
  MemoryManager::Free(pixel);
  Graphics_SetResult(result, colour);
}


void F_SurfaceCopy(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  int64_t dest, source;
  // The destination is argument 0 and the source argument 3. The test stops at the first bad id,
  // so one call gives at most one report, and both ids are set once it has passed.
  if (!SurfaceArg(a, 0, &dest) || !SurfaceArg(a, 3, &source)) return;
  // Equal to the part form with a source corner of 0, 0 and the source's full size. Arguments 1
  // and 2 place that corner on the destination.
  Graphics_CopyTextureRect(SurfaceTexture(dest), a.Int(1), a.Int(2), SurfaceTexture(source), 0, 0,
                           Surface_GetWidth(source), Surface_GetHeight(source));
}

void F_SurfaceCopyPart(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  int64_t dest, source;
  if (!SurfaceArg(a, 0, &dest) || !SurfaceArg(a, 3, &source)) return;
  Graphics_CopyTextureRect(SurfaceTexture(dest), a.Int(1), a.Int(2), SurfaceTexture(source), a.Int(4), a.Int(5),
                           a.Int(6), a.Int(7));
}

}  // namespace

void Function_Surface_Register() {
  struct Entry {
    const char* name;
    BuiltinRoutine routine;
    int argc;
  };
  // Each count must be one more than the highest argument index its routine reads:
  // draw_surface_general reads up to index 14 and so has 15. Entries are registered from top to
  // bottom, so their order here is the registration order.
  static const Entry kEntries[] = {
      {"surface_create", F_SurfaceCreate, 2},
      {"surface_free", F_SurfaceFree, 1},
      {"surface_exists", F_SurfaceExists, 1},
      {"surface_get_width", F_SurfaceGetWidth, 1},
      {"surface_get_height", F_SurfaceGetHeight, 1},
      {"surface_get_texture", F_SurfaceGetTexture, 1},
      {"surface_set_target", F_SurfaceSetTarget, 1},
      {"surface_set_target_ext", F_SurfaceSetTargetExt, 2},
      {"surface_reset_target", F_SurfaceResetTarget, 0},
      {"draw_surface", F_DrawSurface, 3},
      {"draw_surface_ext", F_DrawSurfaceExt, 8},
      {"draw_surface_stretched", F_DrawSurfaceStretched, 5},
      {"draw_surface_stretched_ext", F_DrawSurfaceStretchedExt, 7},
      {"draw_surface_part", F_DrawSurfacePart, 7},
      {"draw_surface_part_ext", F_DrawSurfacePartExt, 11},
      {"draw_surface_general", F_DrawSurfaceGeneral, 15},
      {"draw_surface_tiled", F_DrawSurfaceTiled, 3},
      {"draw_surface_tiled_ext", F_DrawSurfaceTiledExt, 7},
      {"surface_save", F_SurfaceSave, 2},
      {"surface_save_part", F_SurfaceSavePart, 6},
      {"surface_getpixel", F_SurfaceGetPixel, 3},
      {"surface_copy", F_SurfaceCopy, 4},
      {"surface_copy_part", F_SurfaceCopyPart, 8},
  };
  for (const Entry& e : kEntries) Code_Function_Register(e.name, e.routine, e.argc);
}
