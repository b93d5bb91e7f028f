/*
 * Moves pixels between device surfaces and memory: it reads a rectangle of the screen or of a
 * texture into a new block, copies a rectangle from one texture to another, and swaps the red and
 * blue bytes of a block. The three device operations flush the batch first, so that drawing still
 * queued is part of what they read. Blocks hold four bytes per pixel, and a failed read returns
 * null.
 */
#include "graphics/Graphics_ReadBack.h"

#include <cstring>

#include "core/Memory_Manager.h"
#include "graphics/Batch_Vertex.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Display.h"
#include "graphics/Texture_Device.h"

// Returns a block that the caller owns and releases through MemoryManager::Free.
uint8_t* Graphics_ReadScreenRect(int screenWidth, int screenHeight, int x, int y, int w, int h) {
  Graphics_FlushBatch();
  if (!g_pGpuDevice || !g_Display.screenTexture) return nullptr;
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  if (w > screenWidth - x) w = screenWidth - x;
  if (h > screenHeight - y) h = screenHeight - y;
  if (w <= 0 || h <= 0) return nullptr;
  // The size is cut a second time because the screen texture may be smaller than the screen size
  // passed in.
  DeviceTexture* screen = g_Display.screenTexture;
  if (w > screen->Width() - x) w = screen->Width() - x;
  if (h > screen->Height() - y) h = screen->Height() - y;
  if (w <= 0 || h <= 0) return nullptr;
  uint8_t* block = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(w) * h * 4, false));
  if (!g_pGpuDevice->ReadSurface(screen->surface, GpuRect{x, y, x + w, y + h}, block, w * 4)) {
    MemoryManager::Free(block);
    return nullptr;
  }
  return block;
}

// Unlike the screen read, the block keeps the requested w by h even where the rectangle runs past
// the texture.
uint8_t* Graphics_ReadTextureRect(DeviceTexture* texture, int x, int y, int w, int h) {
  Graphics_FlushBatch();
  if (!g_pGpuDevice || !texture || !texture->surface) return nullptr;
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  if (w <= 0 || h <= 0) return nullptr;
  // With a texture 64 wide, x 48 and w 32, only 16 pixels are copied per row, while rows stay 32 *
  // 4 = 128 bytes apart.
  int copyWidth = w < texture->Width() - x ? w : texture->Width() - x;
  int copyHeight = h < texture->Height() - y ? h : texture->Height() - y;
  if (copyWidth <= 0 || copyHeight <= 0) return nullptr;
  uint8_t* block = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(w) * h * 4, true));
  // A render target's latest pixels are on its own surface.
  if (!g_pGpuDevice->ReadSurface(texture->surface, GpuRect{x, y, x + copyWidth, y + copyHeight}, block, w * 4)) {
    MemoryManager::Free(block);
    return nullptr;
  }
  return block;
}

void Graphics_CopyTextureRect(DeviceTexture* dest, int dx, int dy, DeviceTexture* source, int sx, int sy, int w,
                              int h) {
  Graphics_FlushBatch();
  if (!g_pGpuDevice || !dest || !source) return;
  if (sx < 0) sx = 0;
  if (sy < 0) sy = 0;
  if (w <= 0 || h <= 0) return;
  // Both rectangles share one size, cut to fit source and destination, so nothing is scaled.
  if (w > dest->Width() - dx) w = dest->Width() - dx;
  if (h > dest->Height() - dy) h = dest->Height() - dy;
  if (w > source->Width() - sx) w = source->Width() - sx;
  if (h > source->Height() - sy) h = source->Height() - sy;
  if (w <= 0 || h <= 0) return;
  // Pending target contents must be resolved before the source surface is copied from.
  if (source->flags & 1) DeviceTexture_ResolveTarget(source);
  GpuRect from{sx, sy, sx + w, sy + h};
  GpuRect to{dx, dy, dx + w, dy + h};
  // A negative destination is refused by the device, which leaves the target unchanged.
  if (g_pGpuDevice->StretchRect(source->surface, &from, dest->surface, &to, true) && dest->ownsSurface)
    dest->flags |= 1;
}

// Bytes 1 and 3 stay put: 10, 20, 30, 40 becomes 30, 20, 10, 40. A second call restores the block.
void Pixels_SwapRedBlue(uint8_t* pixels, int perRow, int rows) {
  if (!pixels || perRow <= 0 || rows <= 0) return;
  size_t count = static_cast<size_t>(perRow) * rows;
  for (size_t i = 0; i < count; ++i) {
    uint8_t* p = pixels + i * 4;
    uint8_t t = p[0];
    p[0] = p[2];
    p[2] = t;
  }
}
