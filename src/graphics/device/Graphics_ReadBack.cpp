/*
 * Copies pixels from the device into memory blocks, bitmaps and PNG files, and from one device
 * texture to another. The reads and the copy draw the queued batch first, so that its pixels are
 * included, and then cut the rectangle to what exists. A block that was read belongs to the
 * caller, who frees it with MemoryManager::Free or hands it to BitmapOf, which frees it on success
 * and on failure.
 */
#include "graphics/device/Graphics_ReadBack.h"

#include <cstring>
#include <string>

#include "core/Memory_Manager.h"
#include "graphics/device/Batch_Vertex.h"
#include "graphics/images/Bitmap_DIB.h"
#include "graphics/images/Image_Limits.h"
#include "graphics/device/Graphics_Device.h"
#include "graphics/device/Graphics_Display.h"
#include "graphics/device/Graphics_RenderState.h"
#include "graphics/images/Image_Write.h"
#include "graphics/device/Surface_Manager.h"
#include "graphics/device/Texture_Slots.h"
#include "library/File_System.h"
#include "library/LoadSave_Paths.h"
#include "graphics/device/Texture_Device.h"

// The block is packed to the cut size, not the size asked for: x = 600 and w = 100 on a 640-wide
// screen give rows of 40 pixels. A negative x or y becomes 0 without shortening w or h.
uint8_t* Graphics_ReadScreenRect(int screenWidth, int screenHeight, int x, int y, int w, int h) {
  Graphics_FlushBatch();
  if (!g_pGpuDevice || !g_Display.screenTexture) return nullptr;
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  if (w > screenWidth - x) w = screenWidth - x;
  if (h > screenHeight - y) h = screenHeight - y;
  if (w <= 0 || h <= 0) return nullptr;
  DeviceTexture* screen = g_Display.screenTexture;
  // This second cut matters when the caller's screen size is larger than the screen texture.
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

uint8_t* Graphics_ReadTextureRect(DeviceTexture* texture, int x, int y, int w, int h) {
  Graphics_FlushBatch();
  if (!g_pGpuDevice || !texture || !texture->surface) return nullptr;
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  // The block holds the whole rectangle asked for: no larger than an image may be.
  if (!Image_SizeAllowed(w, h)) return nullptr;
  // Only the read is cut; the block keeps the row length asked for. With a 64-wide texture, x = 48
  // and w = 32, 16 pixels go into each row of 32 and the rest stay zero.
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
  if (w > dest->Width() - dx) w = dest->Width() - dx;
  if (h > dest->Height() - dy) h = dest->Height() - dy;
  if (w > source->Width() - sx) w = source->Width() - sx;
  if (h > source->Height() - sy) h = source->Height() - sy;
  if (w <= 0 || h <= 0) return;
  // Bit 0 is set below on a destination that owns its surface once the copy has written it; a
  // source carrying the bit is resolved before it is copied.
  if (source->flags & 1) DeviceTexture_ResolveTarget(source);
  GpuRect from{sx, sy, sx + w, sy + h};
  GpuRect to{dx, dy, dx + w, dy + h};
  // A negative destination is refused by the device, which leaves the target unchanged.
  if (g_pGpuDevice->StretchRect(source->surface, &from, dest->surface, &to, true) && dest->ownsSurface)
    dest->flags |= 1;
}

// Works in place on packed rows of 4-byte pixels and undoes itself when run twice.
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

// Expects R, G, B, A, so a block from the read functions needs Pixels_SwapRedBlue first. An empty
// path ends the call before any folder is made.
bool write_png_file(const char* name, const uint8_t* pixels, int width, int height) {
  if (!name || !pixels || width < 1 || height < 1) return false;
  std::string path = LoadSave_WritePath(name);
  if (path.empty()) return false;
  File_CreateParentFolders(path.c_str());
  return Image_WritePNG(path.c_str(), pixels, width, height);
}

// The block must be packed to exactly w x h, since w sets the distance between its rows. Each row
// is locked on its own, so the bitmap's row order and padding do not matter here.
static TBitmap* BitmapOf(uint8_t* block, int w, int h) {
  TBitmap* bitmap = new TBitmap;
  bitmap->SetWidth(w);
  bitmap->SetHeight(h);
  bitmap->SetPixelFormat(kBitmapFormat32Bit);
  for (int row = 0; row < h; ++row) {
    uint8_t* address = nullptr;
    int pitch = 0;
    if (!bitmap->Lock(row, &address, &pitch) || !address) {
      delete bitmap;
      MemoryManager::Free(block);
      return nullptr;
    }
    std::memcpy(address, block + static_cast<size_t>(row) * w * 4, static_cast<size_t>(w) * 4);
    bitmap->Unlock(address);
  }
  MemoryManager::Free(block);
  return bitmap;
}

TBitmap* Graphics_ScreenToBitmap(int x, int y, int w, int h) {
  // The extent is the current port rectangle.
  int extentWidth = g_RenderSettings.viewport[2], extentHeight = g_RenderSettings.viewport[3];
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  if (w > extentWidth - x) w = extentWidth - x;
  if (h > extentHeight - y) h = extentHeight - y;
  if (w <= 0 || h <= 0) return nullptr;
  uint8_t* block = Graphics_ReadScreenRect(extentWidth, extentHeight, x, y, w, h);
  if (!block) return nullptr;
  // The read may have been cut to the screen texture.
  DeviceTexture* screen = g_Display.screenTexture;
  // Repeats the cut made by Graphics_ReadScreenRect, because BitmapOf steps through the block by
  // this width. With an 800-wide port, a 640-wide texture, x = 600 and w = 100, the rows hold 40
  // pixels; stepping by 100 would run past the block.
  int readWidth = w < screen->Width() - x ? w : screen->Width() - x;
  int readHeight = h < screen->Height() - y ? h : screen->Height() - y;
  return BitmapOf(block, readWidth, readHeight);
}

TBitmap* Surface_GetBitmap(int64_t id, int x, int y, int w, int h) {
  if (!g_pGpuDevice || !Surface_IndexValid(id) || w <= 0 || h <= 0) return nullptr;
  DeviceTexture* texture = Texture_GetDeviceTexture(Surface_GetTexture(id));
  if (!texture) return nullptr;
  Graphics_FlushBatch();
  uint8_t* block = Graphics_ReadTextureRect(texture, x, y, w, h);
  if (!block) return nullptr;
  // The full w and h fit here, because Graphics_ReadTextureRect pads the block instead of
  // shrinking it.
  return BitmapOf(block, w, h);
}
