// Device-side textures: creation sized for the device, from raw pixels or from an image file in
// memory (including the engine's "RAW " blocks), uploads, binding, render-target resolve, and the
// stack of saved render targets.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/gpu/Gpu_Device.h"

struct DeviceTexture {
  int32_t kind = 0;
  uint32_t packedSize = 0;  // width-1 bits 0-12, height-1 bits 13-25, levels-1 bits 26-31
  uint32_t flags = 0;       // bit 0 render target drawn since its last copy; bit 3 default pool; bit 4 managed
  GpuTextureId texture = 0;
  GpuSurfaceId surface = 0;       // a render target's own surface, else level 0 of the texture
  GpuSurfaceId depthSurface = 0;  // a render target's depth-stencil surface
  bool ownsSurface = false;
  bool created = false;  // made by DeviceTexture_Create, so uploads may go into it
  void* pixelBlock = nullptr;
  // The system copy uploads go through (16-byte aligned inside the block), made by the first one.
  uint8_t* pixels = nullptr;
  DeviceTexture* next = nullptr;

  int Width() const { return static_cast<int>(packedSize & 0x1FFF) + 1; }
  int Height() const { return static_cast<int>((packedSize >> 13) & 0x1FFF) + 1; }
  bool IsRenderTarget() const { return depthSurface != 0 || ownsSurface; }
};

// Written by the decoding routines: width, height, bits or depth, mip levels, kind, and two more.
struct DeviceTextureInfo {
  int32_t width = 0, height = 0, depth = 0, mipLevels = 0, kind = 0, resourceType = 0, fileFormat = 0;
};

namespace DeviceTextureFlags {
enum : uint32_t { RenderTarget = 1 };
}

DeviceTexture* DeviceTexture_Create(int width, int height, int levels, uint32_t flags, int kind);
DeviceTexture* DeviceTexture_CreateFromPixels(const void* pixels, int width, int height, DeviceTextureInfo* info);
// "RAW " blocks are converted in place in the caller's bytes.
DeviceTexture* DeviceTexture_CreateFromImage(void* bytes, size_t byteCount, DeviceTextureInfo* info, int kind);
bool DeviceTexture_Upload(DeviceTexture* texture, int level, int width, int height, const void* pixels);
void DeviceTexture_Bind(int stage, DeviceTexture* texture);
void DeviceTexture_ResolveTarget(DeviceTexture* texture);
void DeviceTexture_SetBlending(bool on);
void DeviceTexture_Free(DeviceTexture* texture);
int DeviceTexture_MaxSize();
void DeviceTexture_Flush();
// Forgets which texture the last bind put on a stage (after a reset).
void DeviceTexture_ForgetStage0();
uint32_t DeviceTexture_FormatOfKind(int kind);
// Rounds a side up to a power of two from 64 to 4096.
int DeviceTexture_RoundSize(int size);
// The list of live textures, newest first.
DeviceTexture* DeviceTexture_First();

// Texture changes since the counter was last reset (debug overlay).
extern int g_TextureChangeCount;

// Render-target stack.
bool Graphics_PushRenderTarget();
bool Graphics_PopRenderTarget();
void Graphics_PopAllRenderTargets();
bool Graphics_SetRenderTarget(int slot, DeviceTexture* texture);
int Graphics_RenderTargetDepth();
// Forgets the saved entries without restoring them.
void Graphics_DropRenderTargets(int depth);
