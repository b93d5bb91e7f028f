/*
 * Keeps a background picture in one of two forms and draws it: an entry on a texture page of the
 * game data, named by entryOffset, or its own bitmap with a texture made from it. The drawing
 * methods try the entry first and fall back to the texture, so code that gives the background its
 * own bitmap must also set entryOffset to 0. ExtractBitmap turns the first form into the second.
 * The decoders pass through LoadFromPixels to CreateFromBitmap, and CreateTexture uploads the
 * bitmap at the end.
 */
#include "graphics/sprites/Background_Class.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/Console_Log.h"
#include "core/Memory_Manager.h"
#include "graphics/images/Bitmap_DIB.h"
#include "graphics/images/Bitmap_Working.h"
#include "graphics/device/Graphics_ReadBack.h"
#include "graphics/images/Image_GIF.h"
#include "graphics/images/Image_JPEG.h"
#include "graphics/images/Image_PNG.h"
#include "graphics/sprites/Sprite_Class.h"
#include "graphics/device/Texture_Device.h"
#include "library/LoadSave_Files.h"
#include "world/gamedata/Chunk_Block.h"

namespace {

constexpr float kDegreesToRadians = 3.1415927f / 180.0f;
constexpr uint32_t kPageEntryBytes = 22;

float Radians(float degrees) { return degrees * kDegreesToRadians; }

}  // namespace

CBackgroundImage::~CBackgroundImage() { Release(); }

// Drops only the texture and the bitmap. The size, the flags and entryOffset stay, so callers set
// those themselves.
void CBackgroundImage::Release() {
  FreeTexture();
  bitmap.reset();
}

bool CBackgroundImage::LoadFromChunk(const ChunkBlock& block, uint32_t record) {
  Release();
  // Cleared before anything is read, so a record that fails leaves no entry or size from the
  // previous picture.
  entryOffset = 0;
  width = height = 0;
  ChunkCursor c(block, record);
  c.Skip(4);  // the name, kept by the table
  transparent = c.I32() != 0;
  smooth = c.I32() != 0;
  preload = c.I32() != 0;
  uint32_t entry = c.U32();
  if (!c.Ok()) return false;
  if (entry != 0) {
    // The whole entry is checked at once, which covers the two reads below: they end at byte 20 of
    // 22.
    if (!block.Contains(entry, kPageEntryBytes)) return false;
    int16_t w = 0, h = 0;
    block.ReadI16(entry + 16, w);
    block.ReadI16(entry + 18, h);
    entryOffset = entry;
    width = w;
    height = h;
  }
  return true;
}

// False for offset 0 or an unreadable entry. The drawing methods take that as the sign to use the
// texture instead.
bool CBackgroundImage::GetDrawEntry(TexturePageEntry& out) const {
  return entryOffset != 0 && Sprite_ReadGameEntry(entryOffset, out);
}

// -1 stands for no texture, and resetting to it keeps a second call from freeing the same texture
// again.
void CBackgroundImage::FreeTexture() {
  if (texture >= 0) Texture_Free(texture);
  texture = -1;
}

// The texture is a snapshot of the bitmap, so this has to run after each change to the pixels. The
// old texture goes first; without a usable bitmap, the background is left with none.
void CBackgroundImage::CreateTexture() {
  FreeTexture();
  if (!bitmap || !bitmap->IsValid() || !bitmap->GetPixels()) return;
  size_t bytes = static_cast<size_t>(bitmap->GetWidth()) * static_cast<size_t>(bitmap->GetHeight()) * 4;
  texture = Texture_CreateFromImage(bitmap->GetWidth(), bitmap->GetHeight(), bitmap->GetPixels(), bytes);
  if (texture >= 0 && preload) Texture_Preload(texture);
}

// The copy gets its own bitmap and its own texture, so either background can be changed or
// released alone. A page entry is shared by offset. The other background must be a different
// object, because Release runs before anything is copied.
void CBackgroundImage::CopyFrom(const CBackgroundImage& other) {
  Release();
  width = other.width;
  height = other.height;
  transparent = other.transparent;
  smooth = other.smooth;
  preload = other.preload;
  entryOffset = other.entryOffset;
  if (other.bitmap) bitmap = std::make_unique<CBitmap32>(*other.bitmap);
  CreateTexture();
}

// Reads the entry's rectangle back from the device and rebuilds the uncropped picture. False, with
// nothing changed, when a bitmap is already there or the entry, its page or its pixels cannot be
// had.
bool CBackgroundImage::ExtractBitmap() {
  if (bitmap) return false;
  TexturePageEntry entry;
  if (!GetDrawEntry(entry)) return false;
  DeviceTexture* page = Texture_GetDeviceTexture(entry.texturePage);
  if (!page || entry.sourceWidth <= 0 || entry.sourceHeight <= 0) return false;
  uint8_t* pixels = Graphics_ReadTextureRect(page, entry.sourceX, entry.sourceY, entry.sourceWidth,
                                             entry.sourceHeight);
  if (!pixels) return false;
  // The image has the bounding size, at least 1 by 1, rather than the size of the stored
  // rectangle, so cropped borders come back.
  auto image = std::make_unique<CBitmap32>(std::max<int>(entry.boundingWidth, 1),
                                           std::max<int>(entry.boundingHeight, 1), 0u);
  uint32_t* out = image->GetPixels();
  if (out) {
    // Zeroes all four bytes of each pixel, alpha included, so the borders that the stored
    // rectangle does not cover stay empty.
    std::memset(out, 0, static_cast<size_t>(image->GetWidth()) * static_cast<size_t>(image->GetHeight()) * 4);
    for (int y = 0; y < entry.sourceHeight; ++y) {
      int ty = entry.targetY + y;
      // Rows and columns outside the image are skipped, as the target offset can push part of the
      // rectangle over an edge.
      if (ty < 0 || ty >= image->GetHeight()) continue;
      for (int x = 0; x < entry.sourceWidth; ++x) {
        int tx = entry.targetX + x;
        if (tx < 0 || tx >= image->GetWidth()) continue;
        // With a bounding width of 64 and a target offset of 2, 5, source pixel 0, 0 goes to index
        // 5 * 64 + 2 = 322.
        std::memcpy(&out[static_cast<size_t>(ty) * static_cast<size_t>(image->GetWidth()) + tx],
                    pixels + (static_cast<size_t>(y) * static_cast<size_t>(entry.sourceWidth) + x) * 4, 4);
      }
    }
  }
  MemoryManager::Free(pixels);
  bitmap = std::move(image);
  // From here on GetDrawEntry must fail, or drawing would keep using the page and ignore later
  // changes to the bitmap.
  entryOffset = 0;
  CreateTexture();
  return true;
}

void CBackgroundImage::CreateFromBitmap(const TBitmap* source, bool transparent_, bool smooth_, bool preload_,
                                        bool keepAlpha) {
  Release();
  transparent = transparent_;
  smooth = smooth_;
  preload = preload_;
  entryOffset = 0;
  width = source ? source->GetWidth() : 0;
  height = source ? source->GetHeight() : 0;
  const int limit = DeviceTexture_MaxSize();
  // A picture that is too large is replaced by a plain colour, not scaled. Each side is clamped on
  // its own: with a limit of 4096, 5000 by 300 becomes 4096 by 300.
  if (width > limit || height > limit) {
    g_pConsoleOutput->Log(
        "Error creating background: image width or height exceeds maximum texture size of %d\n", limit);
    width = std::min(width, limit);
    height = std::min(height, limit);
    bitmap = std::make_unique<CBitmap32>(width, height, 0xFF0000u);
  } else if (keepAlpha) {
    // With keepAlpha the transparent and smooth settings are not handed to the bitmap, though the
    // background still stores them.
    bitmap = std::make_unique<CBitmap32>(source, false, false, true);
  } else {
    bitmap = std::make_unique<CBitmap32>(source, transparent_, smooth_, false);
  }
  CreateTexture();
}

void CBackgroundImage::CreateColour(int w, int h, uint32_t colour, bool preload_) {
  Release();
  entryOffset = 0;
  bitmap = std::make_unique<CBitmap32>(w, h, colour);
  // Read back from the bitmap instead of copied from w and h, so the stored size is that of the
  // pixels which exist.
  width = bitmap->GetWidth();
  height = bitmap->GetHeight();
  transparent = smooth = false;
  preload = preload_;
  CreateTexture();
}

// Works like CreateColour, with the two colours and the kind handed to the bitmap, which fills
// itself.
void CBackgroundImage::CreateGradient(int w, int h, uint32_t colour1, uint32_t colour2, int kind, bool preload_) {
  Release();
  entryOffset = 0;
  bitmap = std::make_unique<CBitmap32>(w, h, colour1, colour2, kind);
  width = bitmap->GetWidth();
  height = bitmap->GetHeight();
  transparent = smooth = false;
  preload = preload_;
  CreateTexture();
}

// Works on bitmaps only, so a background still drawn from a texture page needs ExtractBitmap
// first. The texture is then rebuilt, since the new alpha exists only in the bitmap.
void CBackgroundImage::SetAlphaFromBackground(const CBackgroundImage& other) {
  if (!bitmap || !other.bitmap) {
    g_pConsoleOutput->Log("Both bitmaps need to be duplicated first\n");
    return;
  }
  bitmap->SetAlphaFrom(other.bitmap.get());
  CreateTexture();
}

bool CBackgroundImage::LoadFromFile(const char* path, bool removeBackground, bool smooth_, bool preload_,
                                    bool keepAlpha) {
  int32_t size = 0;
  uint8_t* bytes = path ? LoadSave_ReadFromEither(path, &size) : nullptr;
  if (!bytes) return false;
  // Freed only once the file has been read, so a missing file leaves the background as it was.
  FreeTexture();
  LoadFromPngMemory(bytes, static_cast<size_t>(size), removeBackground, smooth_, preload_, keepAlpha);
  MemoryManager::Free(bytes);
  return true;
}

bool CBackgroundImage::LoadFromPngMemory(const uint8_t* bytes, size_t size, bool removeBackground, bool smooth_,
                                         bool preload_, bool keepAlpha) {
  int w = -1, h = -1;
  uint8_t* decoded = bytes ? Image_DecodePNG(bytes, size, &w, &h, false) : nullptr;
  std::vector<uint8_t> pixels;
  if (decoded && w > 0 && h > 0)
    pixels.assign(decoded, decoded + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  Image_ReleasePNG();
  if (pixels.empty()) return false;
  return LoadFromPixels(pixels.data(), w, h, removeBackground, smooth_, preload_, keepAlpha);
}

// Unlike the PNG path, the decoder's buffer is handed to this method, which frees it through
// MemoryManager once LoadFromPixels has finished with it.
bool CBackgroundImage::LoadFromJpegMemory(const uint8_t* bytes, size_t size, bool removeBackground, bool smooth_,
                                          bool preload_, bool keepAlpha) {
  int w = 0, h = 0;
  uint8_t* pixels = bytes ? Image_DecodeJPEG(bytes, size, &w, &h) : nullptr;
  if (!pixels) return false;
  LoadFromPixels(pixels, w, h, removeBackground, smooth_, preload_, keepAlpha);
  MemoryManager::Free(pixels);
  return true;
}

// Buffer ownership is the same as for JPEG: decode, build the background, then free.
bool CBackgroundImage::LoadFromGifMemory(const uint8_t* bytes, size_t size, bool removeBackground, bool smooth_,
                                         bool preload_, bool keepAlpha) {
  int w = 0, h = 0;
  uint8_t* pixels = bytes ? Image_DecodeGIF(bytes, size, &w, &h) : nullptr;
  if (!pixels) return false;
  LoadFromPixels(pixels, w, h, removeBackground, smooth_, preload_, keepAlpha);
  MemoryManager::Free(pixels);
  return true;
}

bool CBackgroundImage::LoadFromPixels(const uint8_t* pixels, int w, int h, bool removeBackground, bool smooth_,
                                      bool preload_, bool keepAlpha) {
  // The loader is declared first, so it is destroyed after the frame it produced. Both can go at
  // the end, because CreateFromBitmap builds a CBitmap32 of its own.
  std::unique_ptr<IBitmapLoader> loader(BitmapLoader_Create(pixels, w, h));
  std::unique_ptr<TBitmap> frame(loader->GetFrame(0));
  if (!frame) return true;
  CreateFromBitmap(frame.get(), removeBackground, smooth_, preload_, keepAlpha);
  return true;
}

void CBackgroundImage::Draw(float x, float y) {
  TexturePageEntry entry;
  if (GetDrawEntry(entry)) TexturePageEntry_Draw(&entry, x, y);
  else Texture_Draw(texture, x, y);
}

void CBackgroundImage::DrawExt(float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                               double alpha) {
  TexturePageEntry entry;
  // Callers give degrees and both drawing paths get radians: 90 becomes about 1.5708.
  float a = Radians(angle);
  if (GetDrawEntry(entry)) TexturePageEntry_DrawExt(&entry, 0.0f, 0.0f, x, y, xscale, yscale, a, colour, alpha);
  else Texture_DrawExt(texture, 0.0f, 0.0f, x, y, xscale, yscale, a, colour, alpha);
}

void CBackgroundImage::DrawStretched(float x, float y, float w, float h, uint32_t colour, double alpha) {
  // Rejects empty targets, and also an empty background, whose size would be a zero divisor below.
  if (w <= 0.0f || h <= 0.0f || width <= 0 || height <= 0) return;
  TexturePageEntry entry;
  // The target size becomes a scale: a 320-wide background drawn 640 wide gets an xscale of 2.
  float xscale = w / static_cast<float>(width), yscale = h / static_cast<float>(height);
  if (GetDrawEntry(entry)) TexturePageEntry_DrawExt(&entry, 0.0f, 0.0f, x, y, xscale, yscale, 0.0f, colour, alpha);
  else Texture_DrawExt(texture, 0.0f, 0.0f, x, y, xscale, yscale, 0.0f, colour, alpha);
}

// Passes a fixed angle of 0; a part that must be rotated goes through DrawGeneral.
void CBackgroundImage::DrawPart(float left, float top, float w, float h, float x, float y, float xscale, float yscale,
                                uint32_t colour, double alpha) {
  TexturePageEntry entry;
  if (GetDrawEntry(entry))
    TexturePageEntry_DrawPart(&entry, left, top, w, h, x, y, xscale, yscale, 0.0f, colour, alpha);
  else
    Texture_DrawPart(texture, left, top, w, h, x, y, xscale, yscale, 0.0f, colour, alpha);
}

// The angle is in degrees, as in DrawExt. The four colours are passed on in the order given, the
// same for both paths.
void CBackgroundImage::DrawGeneral(float left, float top, float w, float h, float x, float y, float xscale,
                                   float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                                   double alpha) {
  TexturePageEntry entry;
  float a = Radians(angle);
  if (GetDrawEntry(entry))
    TexturePageEntry_DrawGeneral(&entry, left, top, w, h, x, y, xscale, yscale, a, c1, c2, c3, c4, alpha);
  else
    Texture_DrawGeneral(texture, left, top, w, h, x, y, xscale, yscale, a, c1, c2, c3, c4, alpha);
}

// Does no tiling itself: the area and the two tiling switches go unchanged to the helper for the
// form in use.
void CBackgroundImage::DrawTiled(float x, float y, float xscale, float yscale, bool htiled, bool vtiled, float left,
                                 float top, float w, float h, uint32_t colour, double alpha) {
  TexturePageEntry entry;
  if (GetDrawEntry(entry))
    TexturePageEntry_DrawTiled(&entry, 0.0f, 0.0f, x, y, xscale, yscale, htiled, vtiled, left, top, w, h, colour,
                               alpha);
  else
    Texture_DrawTiled(texture, 0.0f, 0.0f, x, y, xscale, yscale, htiled, vtiled, left, top, w, h, colour, alpha);
}
