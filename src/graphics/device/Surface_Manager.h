// Surfaces: off-screen render targets that game code creates, draws into, draws from, reads and
// copies. Each is a render-target texture slot. They do not survive a device reset.
#pragma once
#include <cstdint>

struct SurfaceEntry {
  int32_t textureSlot = -1;
  int32_t width = 0, height = 0;
  bool inUse = false;
};

// Set while a surface is the render target (sprite drawing then skips view culling).
extern bool g_SurfaceCullingSuspended;

int Surface_Create(int width, int height);
bool Surface_IndexValid(int64_t id);
int Surface_GetWidth(int64_t id);
int Surface_GetHeight(int64_t id);
int Surface_GetTexture(int64_t id);
bool Surface_SetTargetExt(int slot, int64_t id);
bool Surface_SetTarget(int64_t id);
bool Surface_ResetTarget();
void Surface_Free(int64_t id);
void Surface_FreeAll();
int Surface_Count();
// The surface bound as render target 0-3, or -1.
int Surface_TargetOf(int slot);

void Surface_Draw(int64_t id, float x, float y);
void Surface_DrawExt(int64_t id, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                     double alpha);
void Surface_DrawStretched(int64_t id, float x, float y, float w, float h, uint32_t colour, double alpha);
void Surface_DrawPart(int64_t id, float left, float top, float w, float h, float x, float y, float xscale,
                      float yscale, uint32_t colour, double alpha);
void Surface_DrawGeneral(int64_t id, float left, float top, float w, float h, float x, float y, float xscale,
                         float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, double alpha);
void Surface_DrawTiled(int64_t id, float x, float y, float xscale, float yscale, bool htiled, bool vtiled, float left,
                       float top, float w, float h, uint32_t colour, double alpha);
