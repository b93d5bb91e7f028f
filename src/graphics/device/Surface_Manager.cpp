/*
 * Manages numbered off-screen surfaces, each backed by a texture slot, and switches drawing
 * between them and the previous render target. An id is an index into s_surfaces and is checked by
 * Valid before use, so the functions ignore or refuse stale ids. Surface_SetTargetExt saves the
 * viewport and view, pushes the current targets and binds the surface; Surface_ResetTarget pops
 * them and puts both back. The drawing functions pass the surface's texture slot on to the texture
 * drawing code.
 */
#include "graphics/device/Surface_Manager.h"

#include <vector>

#include "graphics/device/Batch_Vertex.h"
#include "graphics/device/Graphics_Device.h"
#include "graphics/device/Graphics_Frame.h"
#include "graphics/device/Graphics_RenderState.h"
#include "graphics/device/Texture_Device.h"
#include "graphics/device/Texture_Slots.h"

bool g_SurfaceCullingSuspended = false;

namespace {
// Entries are never erased, only marked unused, so the ids of other surfaces stay fixed. Growth
// may move the entries, so a pointer from Valid must not be held across Surface_Create.
std::vector<SurfaceEntry> s_surfaces;
// The surface id bound to each render target slot, with -1 for none.
int s_targets[4] = {-1, -1, -1, -1};
int s_savedViewport[4] = {0, 0, 0, 0};
float s_savedView[5] = {0, 0, 0, 0, 0};

// Takes 64 bits so that an id from game code is range-checked before it is narrowed. Negative, too
// large and freed ids all give null.
SurfaceEntry* Valid(int64_t id) {
  if (id < 0 || id >= static_cast<int64_t>(s_surfaces.size())) return nullptr;
  SurfaceEntry& entry = s_surfaces[static_cast<size_t>(id)];
  return entry.inUse ? &entry : nullptr;
}
}  // namespace

// Counts the entries including freed ones, so it is an upper bound for ids and not the number of
// live surfaces.
int Surface_Count() { return static_cast<int>(s_surfaces.size()); }
int Surface_TargetOf(int slot) { return slot >= 0 && slot < 4 ? s_targets[slot] : -1; }

// Reuses the lowest freed id before adding an entry. The entry is marked in use only once its
// texture exists, so after a failure it remains free for the next call.
int Surface_Create(int width, int height) {
  size_t id = 0;
  while (id < s_surfaces.size() && s_surfaces[id].inUse) ++id;
  if (id == s_surfaces.size()) s_surfaces.push_back(SurfaceEntry{});
  int slot = Texture_CreateBlank(width, height, true);
  if (slot < 0) return -1;
  SurfaceEntry& entry = s_surfaces[id];
  entry.textureSlot = slot;
  entry.width = width;
  entry.height = height;
  entry.inUse = true;
  return static_cast<int>(id);
}

bool Surface_IndexValid(int64_t id) { return Valid(id) != nullptr; }
int Surface_GetWidth(int64_t id) { return Valid(id) ? Valid(id)->width : -1; }
int Surface_GetHeight(int64_t id) { return Valid(id) ? Valid(id)->height : -1; }
int Surface_GetTexture(int64_t id) { return Valid(id) ? Valid(id)->textureSlot : -1; }

bool Surface_SetTargetExt(int slot, int64_t id) {
  if (slot < 0 || slot > 3 || !g_pGpuDevice) return false;
  Graphics_FlushBatch();
  SurfaceEntry* entry = Valid(id);
  if (!entry) return false;
  // Binding the surface that is already in this slot succeeds without a second push or a new save.
  if (s_targets[slot] == id) return true;
  DeviceTexture* texture = Texture_GetDeviceTexture(entry->textureSlot);
  if (!texture) return false;
  // Going from one surface to another first returns to the earlier target. This restores the
  // original viewport and view, so the lines below save those and not the old surface's. It also
  // empties slots 1 to 3.
  if (slot == 0 && s_targets[0] >= 0) Surface_ResetTarget();
  for (int i = 0; i < 4; ++i) s_savedViewport[i] = g_RenderSettings.viewport[i];
  for (int i = 0; i < 5; ++i) s_savedView[i] = g_RenderSettings.view[i];
  bool pushed = false;
  // While slot 0 holds a surface, binding another slot adds no stack entry, so a single pop undoes
  // them together.
  if (s_targets[0] < 0) {
    if (!Graphics_PushRenderTarget()) return false;
    pushed = true;
  }
  if (!Graphics_SetRenderTarget(slot, texture)) {
    // Undo the push so that the stack keeps matching the targets really set.
    if (pushed) Graphics_PopRenderTarget();
    return false;
  }
  // Slot 0 alone decides the drawing area: a 256 x 128 surface gets a view and a viewport of 256 x
  // 128, so one unit is one pixel.
  if (slot == 0) {
    Graphics_SetViewTransform(0.0f, 0.0f, static_cast<float>(entry->width), static_cast<float>(entry->height), 0.0f);
    Graphics_SetViewport(0, 0, entry->width, entry->height);
  }
  s_targets[slot] = static_cast<int>(id);
  g_SurfaceCullingSuspended = true;
  return true;
}

bool Surface_SetTarget(int64_t id) { return Surface_SetTargetExt(0, id); }

// Undoes all four slots at once, since one stack entry holds all the earlier targets. If the pop
// fails, the recorded targets and the culling flag stay as they were.
bool Surface_ResetTarget() {
  if (!g_pGpuDevice) return false;
  Graphics_FlushBatch();
  if (!Graphics_PopRenderTarget()) return false;
  Graphics_SetViewport(s_savedViewport[0], s_savedViewport[1], s_savedViewport[2], s_savedViewport[3]);
  Graphics_SetViewTransform(s_savedView[0], s_savedView[1], s_savedView[2], s_savedView[3], s_savedView[4]);
  for (int& target : s_targets) target = -1;
  g_SurfaceCullingSuspended = false;
  return true;
}

// Drawing still batched from or into the surface is flushed first, and a bound surface is unbound
// before its texture goes.
void Surface_Free(int64_t id) {
  SurfaceEntry* entry = Valid(id);
  if (!entry) return;
  Graphics_FlushBatch();
  for (int target : s_targets)
    if (target == id) {
      // One reset clears each slot, so the search ends here even if the surface was bound more
      // than once.
      Surface_ResetTarget();
      break;
    }
  Texture_Free(entry->textureSlot);
  entry->textureSlot = -1;
  entry->inUse = false;
}

void Surface_FreeAll() {
  for (size_t i = 0; i < s_surfaces.size(); ++i) Surface_Free(static_cast<int64_t>(i));
}

void Surface_Draw(int64_t id, float x, float y) {
  if (SurfaceEntry* e = Valid(id)) Texture_Draw(e->textureSlot, x, y);
}

void Surface_DrawExt(int64_t id, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                     double alpha) {
  // The factor is pi / 180: the angle arrives in degrees and is passed on in radians, so 90
  // becomes about 1.5708.
  if (SurfaceEntry* e = Valid(id))
    Texture_DrawExt(e->textureSlot, 0.0f, 0.0f, x, y, xscale, yscale,
                    static_cast<float>(angle * 0.01745329238474369), colour, alpha);
}

// Turns the wanted size into scales: a 64 wide surface drawn 160 wide gets 2.5. Empty sizes draw
// nothing, which also keeps the divisions valid.
void Surface_DrawStretched(int64_t id, float x, float y, float w, float h, uint32_t colour, double alpha) {
  SurfaceEntry* e = Valid(id);
  if (!e || w <= 0.0f || h <= 0.0f || e->width <= 0 || e->height <= 0) return;
  Texture_DrawExt(e->textureSlot, 0.0f, 0.0f, x, y, w / static_cast<float>(e->width), h / static_cast<float>(e->height),
                  0.0f, colour, alpha);
}

void Surface_DrawPart(int64_t id, float left, float top, float w, float h, float x, float y, float xscale,
                      float yscale, uint32_t colour, double alpha) {
  if (SurfaceEntry* e = Valid(id)) Texture_DrawPart(e->textureSlot, left, top, w, h, x, y, xscale, yscale, 0.0f, colour, alpha);
}

void Surface_DrawGeneral(int64_t id, float left, float top, float w, float h, float x, float y, float xscale,
                         float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, double alpha) {
  if (SurfaceEntry* e = Valid(id))
    Texture_DrawGeneral(e->textureSlot, left, top, w, h, x, y, xscale, yscale,
                        static_cast<float>(angle * 0.01745329238474369), c1, c2, c3, c4, alpha);
}

void Surface_DrawTiled(int64_t id, float x, float y, float xscale, float yscale, bool htiled, bool vtiled, float left,
                       float top, float w, float h, uint32_t colour, double alpha) {
  // The two zeros place the origin at the surface's top left corner, as in the other whole-surface
  // draws.
  if (SurfaceEntry* e = Valid(id))
    Texture_DrawTiled(e->textureSlot, 0.0f, 0.0f, x, y, xscale, yscale, htiled, vtiled, left, top, w, h, colour, alpha);
}
