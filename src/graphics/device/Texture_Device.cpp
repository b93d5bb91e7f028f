/*
 * Creates, fills, binds and frees device textures, and keeps the stack of render targets. Records
 * are linked in a list from creation until DeviceTexture_Free. A render target is drawn into
 * through a surface of its own; Graphics_SetRenderTarget marks its texture, and the next
 * DeviceTexture_Bind copies the surface into the texture before it is sampled.
 * Graphics_PushRenderTarget stores the bound targets, and Graphics_PopRenderTarget flushes the
 * batch and binds them again.
 */
#include "graphics/device/Texture_Device.h"

#include <cstring>

#include "core/Console_Log.h"
#include "core/Memory_Manager.h"
#include "graphics/device/Batch_Vertex.h"
#include "graphics/device/Graphics_Device.h"
#include "graphics/device/Graphics_Display.h"
#include "graphics/images/Image_PNG.h"

int g_TextureChangeCount = 0;

static DeviceTexture* s_first = nullptr;
// The last texture bound on whichever stage. It serves only to count changes: DeviceTexture_Bind
// sends the texture to the device even when it is the same.
static GpuTextureId s_lastBound = 0;

DeviceTexture* DeviceTexture_First() { return s_first; }

int DeviceTexture_MaxSize() { return 4096; }
void DeviceTexture_Flush() {}
void DeviceTexture_ForgetStage0() { s_lastBound = 0; }

// Kinds 0 to 11 are the engine's own numbers, with 0 and 6 sharing a format. Another value is
// taken to be a device format already and is returned unchanged.
uint32_t DeviceTexture_FormatOfKind(int kind) {
  switch (kind) {
    case 0: return GpuFormat::A8R8G8B8;
    case 1: return GpuFormat::DXT1;
    case 2: return GpuFormat::DXT2;
    case 3: return GpuFormat::DXT3;
    case 4: return GpuFormat::DXT4;
    case 5: return GpuFormat::DXT5;
    case 6: return GpuFormat::A8R8G8B8;
    case 7: return GpuFormat::D32;
    case 8: return GpuFormat::D24S8;
    case 9: return GpuFormat::R16F;
    case 10: return GpuFormat::R32F;
    case 11: return GpuFormat::A4R4G4B4;
    default: return static_cast<uint32_t>(kind);
  }
}

// Gives a power of two from 64 to 4096: 100 becomes 128, 20 becomes 64, and 5000 becomes 4096,
// smaller than asked.
int DeviceTexture_RoundSize(int size) {
  int rounded = 64;
  while (rounded < size && rounded < 4096) rounded <<= 1;
  return rounded;
}

// Stores each size less one, so that 8192 fits in 13 bits as 0x1FFF. A 256 x 128 texture with one
// level packs as 255 | 127 << 13. A size of 0 would wrap to 8192, so sizes must be at least 1.
static uint32_t PackSize(int width, int height, int levels) {
  return static_cast<uint32_t>((width - 1) & 0x1FFF) | (static_cast<uint32_t>((height - 1) & 0x1FFF) << 13) |
         (static_cast<uint32_t>((levels - 1) & 0x3F) << 26);
}

static int BytesPerPixel(int kind) { return kind == 11 ? 2 : 4; }

static void Link(DeviceTexture* texture) {
  texture->next = s_first;
  s_first = texture;
}

static void Unlink(DeviceTexture* texture) {
  // Walks the links themselves rather than the records, so removing the first record needs no
  // special case. A record that is not in the list changes nothing.
  for (DeviceTexture** link = &s_first; *link; link = &(*link)->next)
    if (*link == texture) {
      *link = texture->next;
      return;
    }
}

static void ReleaseDeviceParts(DeviceTexture* texture) {
  if (!g_pGpuDevice) return;
  // A surface taken from the texture's own level 0 is not owned and is not released here; only a
  // separately created one is.
  if (texture->ownsSurface && texture->surface) g_pGpuDevice->ReleaseSurface(texture->surface);
  if (texture->depthSurface) g_pGpuDevice->ReleaseSurface(texture->depthSurface);
  if (texture->texture) g_pGpuDevice->ReleaseTexture(texture->texture);
  texture->surface = texture->depthSurface = 0;
  texture->texture = 0;
}

// Ordinary textures are rounded up to powers of two, while render targets keep their exact size
// and are refused above 8192.
DeviceTexture* DeviceTexture_Create(int width, int height, int levels, uint32_t flags, int kind) {
  if (!g_pGpuDevice || width < 1 || height < 1) return nullptr;
  bool renderTarget = (flags & DeviceTextureFlags::RenderTarget) != 0;
  if (!renderTarget) {
    width = DeviceTexture_RoundSize(width);
    height = DeviceTexture_RoundSize(height);
  } else if (width > 8192 || height > 8192) {
    g_pConsoleOutput->Log("CreateTexture failed - %08x\n", 0x8876086Cu);
    return nullptr;
  }
  if (levels < 1) levels = 1;
  DeviceTexture* texture = new DeviceTexture;
  texture->kind = kind;
  texture->created = true;
  texture->packedSize = PackSize(width, height, 1);
  // Linked before the device parts exist, so that a failure below can be undone by
  // DeviceTexture_Free, which unlinks the record and releases whatever was created.
  Link(texture);

  uint32_t format = DeviceTexture_FormatOfKind(kind);
  bool failed = false;
  if (renderTarget) {
    texture->texture = g_pGpuDevice->CreateTexture(width, height, 1, GpuUsage::RenderTarget, format);
    // Drawing goes to this surface with the wanted multisampling, and the texture beside it
    // receives the result in DeviceTexture_ResolveTarget. The depth surface uses the same size and
    // multisampling setting.
    texture->surface = g_pGpuDevice->CreateRenderTarget(width, height, format, g_Display.wantedMultisample);
    texture->ownsSurface = texture->surface != 0;
    texture->depthSurface = g_pGpuDevice->CreateDepthStencil(width, height, GpuFormat::D24S8, g_Display.wantedMultisample);
    // A render target needs all three parts.
    failed = texture->texture == 0 || texture->surface == 0 || texture->depthSurface == 0;
  } else {
    texture->texture = g_pGpuDevice->CreateTexture(width, height, levels, 0, format);
    failed = texture->texture == 0;
  }
  if (failed) {
    g_pConsoleOutput->Log("CreateTexture failed - %08x\n", 0x8876086Cu);
    DeviceTexture_Free(texture);
    return nullptr;
  }
  if (!texture->surface) texture->surface = g_pGpuDevice->GetTextureSurface(texture->texture, 0);
  texture->flags = 16;
  return texture;
}

// The image lands in the top left corner of a texture rounded up in size: 100 x 50 pixels go into
// 128 x 64. The info reports the rounded size, so the caller must remember the image's own. A
// failed upload still returns the texture.
DeviceTexture* DeviceTexture_CreateFromPixels(const void* pixels, int width, int height, DeviceTextureInfo* info) {
  int w = DeviceTexture_RoundSize(width), h = DeviceTexture_RoundSize(height);
  if (info) *info = DeviceTextureInfo{w, h, 32, 0, 6, -1, 6};
  DeviceTexture* texture = DeviceTexture_Create(w, h, 1, 0, 6);
  if (texture && pixels) DeviceTexture_Upload(texture, 0, width, height, pixels);
  return texture;
}

static uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// The layout is a 4-byte tag, then width, height and format as little-endian 32-bit values, then
// the pixels from byte 16. The pixels are converted in the caller's buffer, which must be writable
// and is changed.
static DeviceTexture* CreateFromRaw(uint8_t* bytes, size_t byteCount, DeviceTextureInfo* info) {
  if (byteCount < 16) return nullptr;
  uint32_t width = ReadU32(bytes + 4), height = ReadU32(bytes + 8), format = ReadU32(bytes + 12);
  if (format > 1 || width < 1 || height < 1 || width > 8192 || height > 8192) return nullptr;
  // With both sides limited to 8192 the product is at most 268435456 bytes, so it cannot overflow
  // even a 32-bit size.
  size_t pixelBytes = static_cast<size_t>(width) * height * (format == 0 ? 4 : 2);
  if (byteCount - 16 < pixelBytes) return nullptr;
  uint8_t* pixels = bytes + 16;
  int kind;
  if (format == 0) {
    // Exchanges the first and third byte of each pixel, leaving the second and fourth in place.
    for (size_t i = 0; i < pixelBytes; i += 4) std::swap(pixels[i], pixels[i + 2]);
    kind = 6;
  } else {
    for (size_t i = 0; i < pixelBytes; i += 2) {
      uint16_t v = static_cast<uint16_t>(pixels[i] | (pixels[i + 1] << 8));
      // Reverses the order of the four 4-bit channels: 0x1234 becomes 0x4321.
      v = static_cast<uint16_t>(((v & 0xF) << 12) | ((v & 0xF0) << 4) | ((v >> 4) & 0xF0) | (v >> 12));
      pixels[i] = static_cast<uint8_t>(v);
      pixels[i + 1] = static_cast<uint8_t>(v >> 8);
    }
    kind = 11;
  }
  // The info carries the size in the data, while DeviceTexture_Create may round the texture up
  // from it.
  if (info) *info = DeviceTextureInfo{static_cast<int32_t>(width), static_cast<int32_t>(height), format == 0 ? 32 : 16,
                                      0, kind, -1, kind};
  DeviceTexture* texture = DeviceTexture_Create(static_cast<int>(width), static_cast<int>(height), 1, 0, kind);
  if (texture) DeviceTexture_Upload(texture, 0, static_cast<int>(width), static_cast<int>(height), pixels);
  return texture;
}

// Data tagged as raw takes its kind from its own header and ignores the argument. Other data goes
// to the PNG decoder, and the result is stored as A8R8G8B8 whatever kind says.
DeviceTexture* DeviceTexture_CreateFromImage(void* bytes, size_t byteCount, DeviceTextureInfo* info, int kind) {
  if (!bytes) return nullptr;
  uint8_t* data = static_cast<uint8_t*>(bytes);
  if (byteCount >= 4 && std::memcmp(data, "RAW ", 4) == 0) return CreateFromRaw(data, byteCount, info);
  if (!g_pGpuDevice) return nullptr;

  // An image file. The texture takes the image's own size; a failed decode still gives a record,
  // without a device texture, so that drawing from it shows nothing.
  DeviceTexture* texture = new DeviceTexture;
  texture->kind = kind;
  Link(texture);
  int width = 0, height = 0;
  const uint8_t* pixels = Image_DecodePNG(data, byteCount, &width, &height, false);
  if (!pixels || width < 1 || height < 1 || width > 8192 || height > 8192) {
    Image_ReleasePNG();
    return texture;
  }
  if (info) *info = DeviceTextureInfo{width, height, 1, 1, kind, 3, 3};
  texture->packedSize = PackSize(width, height, 1);
  texture->texture = g_pGpuDevice->CreateTexture(width, height, 1, 0, GpuFormat::A8R8G8B8);
  if (texture->texture) {
    texture->surface = g_pGpuDevice->GetTextureSurface(texture->texture, 0);
    texture->flags = 16;
    g_pGpuDevice->WriteTexture(texture->texture, 0, GpuRect{0, 0, width, height}, pixels, width * 4);
  }
  // Released only after WriteTexture has read the decoded pixels; the failure path above releases
  // the decoder too.
  Image_ReleasePNG();
  return texture;
}

// The zero-filled system copy that uploads go through, made by the first upload: most created
// textures (the screen, surfaces) are drawn into and never uploaded into, and need none.
static void MakePixelCopy(DeviceTexture* texture) {
  if (texture->pixels) return;
  // Takes 4 bytes per pixel, enough for the 2-byte kind as well, plus 16 so that the start can be
  // moved up to a multiple of 16. A block at an address ending in 8 is used from 8 bytes further
  // on; pixelBlock keeps the real start for freeing.
  size_t bytes = static_cast<size_t>(texture->Width()) * texture->Height() * 4 + 16;
  texture->pixelBlock = MEM_ALLOC(bytes, true);
  texture->pixels = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(texture->pixelBlock) + 15) & ~uintptr_t(15));
}

// Copies tightly packed rows into the system copy, then writes the level from there. Parts of the
// copy that the new image does not cover keep what earlier uploads left.
bool DeviceTexture_Upload(DeviceTexture* texture, int level, int width, int height, const void* pixels) {
  // Decoded textures have no copy and are never uploaded into.
  if (!texture || !g_pGpuDevice || !texture->texture || !texture->created || !pixels || level < 0 || level > 12)
    return false;
  MakePixelCopy(texture);
  int bpp = BytesPerPixel(texture->kind);
  int allocatedWidth = texture->Width(), allocatedHeight = texture->Height();
  // Rows wider or taller than the texture are cut to it, never written past the copy.
  int copyWidth = width < allocatedWidth ? width : allocatedWidth;
  int copyHeight = height < allocatedHeight ? height : allocatedHeight;
  if (copyWidth < 1 || copyHeight < 1) return false;
  size_t pitch = static_cast<size_t>(allocatedWidth) * bpp;
  const uint8_t* source = static_cast<const uint8_t*>(pixels);
  // The source advances by the caller's full width and the copy by the texture's, so rows that
  // were cut still start at the right pixel.
  for (int y = 0; y < copyHeight; ++y)
    std::memcpy(texture->pixels + pitch * y, source + static_cast<size_t>(width) * bpp * y,
                static_cast<size_t>(copyWidth) * bpp);
  // Each level halves the size, and the shift can reach 0 (64 >> 7), so a side is kept at 1 or
  // more.
  int levelWidth = allocatedWidth >> level, levelHeight = allocatedHeight >> level;
  if (levelWidth < 1) levelWidth = 1;
  if (levelHeight < 1) levelHeight = 1;
  return g_pGpuDevice->WriteTexture(texture->texture, level, GpuRect{0, 0, levelWidth, levelHeight}, texture->pixels,
                                    static_cast<int>(pitch));
}

void DeviceTexture_Bind(int stage, DeviceTexture* texture) {
  if (stage < 0 || stage > 8 || !g_pGpuDevice) return;
  if (!texture) {
    g_pGpuDevice->SetTexture(static_cast<uint32_t>(stage), 0);
    return;
  }
  // Bit 1 is set when the texture becomes a render target. Its surface must be copied over before
  // sampling, or the texture would show older content.
  if (texture->flags & 1) DeviceTexture_ResolveTarget(texture);
  g_pGpuDevice->SetTexture(static_cast<uint32_t>(stage), texture->texture);
  if (texture->texture != s_lastBound) {
    ++g_TextureChangeCount;
    s_lastBound = texture->texture;
  }
}

void DeviceTexture_ResolveTarget(DeviceTexture* texture) {
  if (!texture) return;
  texture->flags &= ~1u;
  if (!g_pGpuDevice || !texture->ownsSurface) return;
  GpuSurfaceId level0 = g_pGpuDevice->GetTextureSurface(texture->texture, 0);
  // Copies the whole drawn surface into level 0. Textures without a surface of their own are drawn
  // into directly and need only the flag cleared.
  g_pGpuDevice->StretchRect(texture->surface, nullptr, level0, nullptr, true);
}

void DeviceTexture_SetBlending(bool on) {
  if (g_pGpuDevice) g_pGpuDevice->SetTextureModulate(on);
}

// The batch has to let go of the texture before its parts are released, and the record leaves the
// list before it is deleted. The last bound id is cleared so that a new texture given the same id
// still counts as a change.
void DeviceTexture_Free(DeviceTexture* texture) {
  if (!texture) return;
  Graphics_BatchForgetTexture(texture);
  if (s_lastBound == texture->texture) s_lastBound = 0;
  ReleaseDeviceParts(texture);
  if (texture->pixelBlock) MemoryManager::Free(texture->pixelBlock);
  Unlink(texture);
  delete texture;
}

// Render-target stack.
namespace {
// Holds only the ids of the bound surfaces and does not own them, so they must outlive the entry.
struct RenderTargetEntry {
  GpuSurfaceId colour[4];
  GpuSurfaceId depth;
};
RenderTargetEntry s_stack[8];
// The number of entries in use, which is also the index of the next free one.
int s_stackTop = 0;
}  // namespace

int Graphics_RenderTargetDepth() { return s_stackTop; }

// Forgets the entries above depth without binding anything on the device. A depth above the
// current one is ignored, so the stack can only shrink.
void Graphics_DropRenderTargets(int depth) {
  if (depth >= 0 && depth <= s_stackTop) s_stackTop = depth;
}

// Records the bound targets and changes none of them. Slots beyond what the device supports are
// stored as 0, and the pop skips them.
bool Graphics_PushRenderTarget() {
  if (!g_pGpuDevice) return false;
  if (s_stackTop >= 8) {
    g_pConsoleError->Log("Render target stack is full\n");
    return false;
  }
  RenderTargetEntry& entry = s_stack[s_stackTop];
  for (int i = 0; i < 4; ++i)
    entry.colour[i] = i < g_Display.simultaneousTargets ? g_pGpuDevice->GetRenderTarget(static_cast<uint32_t>(i)) : 0;
  entry.depth = g_pGpuDevice->GetDepthStencil();
  ++s_stackTop;
  return true;
}

// The flush comes first so that pending drawing still reaches the target being left. The entry is
// used up even if binding one of its surfaces fails.
bool Graphics_PopRenderTarget() {
  if (!g_pGpuDevice || s_stackTop <= 0) return false;
  Graphics_FlushBatch();
  --s_stackTop;
  const RenderTargetEntry& entry = s_stack[s_stackTop];
  for (int i = 0; i < g_Display.simultaneousTargets && i < 4; ++i)
    if (!g_pGpuDevice->SetRenderTarget(static_cast<uint32_t>(i), entry.colour[i])) return false;
  return g_pGpuDevice->SetDepthStencil(entry.depth);
}

void Graphics_PopAllRenderTargets() {
  while (s_stackTop > 0)
    if (!Graphics_PopRenderTarget()) s_stackTop = s_stackTop > 0 ? s_stackTop : 0;
}

bool Graphics_SetRenderTarget(int slot, DeviceTexture* texture) {
  if (!g_pGpuDevice) return false;
  Graphics_FlushBatch();
  if (slot < 0 || slot >= g_Display.simultaneousTargets || !texture || !texture->surface) return false;
  bool ok = g_pGpuDevice->SetRenderTarget(static_cast<uint32_t>(slot), texture->surface);
  // Depth follows slot 0 only, so further colour slots are drawn with the depth surface of the
  // first.
  if (ok && slot == 0) ok = g_pGpuDevice->SetDepthStencil(texture->depthSurface);
  // Makes the next DeviceTexture_Bind copy the drawn surface into the texture.
  texture->flags |= 1;
  return ok;
}
