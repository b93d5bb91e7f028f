/*
 * Edits images held as one unpadded array of 0xAARRGGBB pixels. The constructors fill the array
 * from a colour, another CBitmap32, a part of one or a TBitmap, and CreateTBitmap turns it back
 * into a TBitmap. Storage is obtained through Allocate, or replaced in Resize, and released
 * through Release. A constructor that refuses its input leaves the bitmap invalid, and the methods
 * then do nothing or return an empty result, so callers check validity instead of catching errors.
 */
#include "graphics/images/Bitmap_Working.h"

#include <algorithm>
#include <cstring>

#include "core/Memory_Manager.h"
#include "graphics/images/Bitmap_DIB.h"
#include "graphics/images/Image_Limits.h"

namespace {

constexpr uint32_t kAlphaMask = 0xFF000000u;
constexpr uint32_t kColourMask = 0x00FFFFFFu;
constexpr int kSmoothStep = 32;

uint32_t AlphaOf(uint32_t pixel) { return pixel >> 24; }

// Engine colour 0xBBGGRR to an opaque 0xAARRGGBB pixel.
uint32_t OpaqueFromEngineColour(uint32_t colour) {
  return kAlphaMask | (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
}

}  // namespace

// Drops the old pixels before checking the size, so a refusal leaves an empty, invalid bitmap. The
// new pixels start as zero, that is, fully transparent.
bool CBitmap32::Allocate(int width, int height) {
  Release();
  if (!Image_SizeAllowed(width, height)) return false;
  m_width = width;
  m_height = height;
  // The product is computed as int, so the image limits must keep width * height * 4 within its
  // range.
  m_byteSize = width * height * 4;
  m_pixels = static_cast<uint32_t*>(MEM_ALLOC(static_cast<size_t>(m_byteSize), true));
  m_valid = true;
  return true;
}

void CBitmap32::Release() {
  MemoryManager::Free(m_pixels);
  m_pixels = nullptr;
  m_valid = false;
  m_width = m_height = m_byteSize = 0;
}

CBitmap32::~CBitmap32() { Release(); }

CBitmap32::CBitmap32(int width, int height, uint32_t colour) {
  if (!Allocate(std::max(width, 1), std::max(height, 1))) return;
  std::fill_n(m_pixels, m_width * m_height, OpaqueFromEngineColour(colour));
}

CBitmap32::CBitmap32(const CBitmap32& other) { CopyFrom(other); }

// The part is not clipped: x = 8 with w = 3 on a source 10 wide reaches 11 and leaves the new
// bitmap invalid. The sums are 64-bit so that large arguments cannot wrap past the check.
CBitmap32::CBitmap32(const CBitmap32& source, int x, int y, int w, int h) {
  if (!source.m_valid || x < 0 || y < 0 || w < 1 || h < 1) return;
  if (int64_t{x} + w > source.m_width || int64_t{y} + h > source.m_height) return;
  if (!Allocate(w, h)) return;
  for (int row = 0; row < h; ++row)
    std::memcpy(m_pixels + static_cast<size_t>(row) * w,
                source.m_pixels + static_cast<size_t>(y + row) * source.m_width + x,
                static_cast<size_t>(w) * 4);
}

// Takes 32-bit sources, and 24-bit ones unless keepAlpha is set, as those have no alpha to keep.
// Without keepAlpha every pixel starts opaque. The smooth flag has an effect only together with
// removeBackground.
CBitmap32::CBitmap32(const TBitmap* source, bool removeBackground, bool smooth, bool keepAlpha) {
  if (!source || !source->GetPixels()) return;
  const int format = source->GetPixelFormat();
  const int bytesPerPixel = format == kBitmapFormat24Bit ? 3 : 4;
  if (format != kBitmapFormat32Bit && (keepAlpha || format != kBitmapFormat24Bit)) return;
  const int width = source->GetWidth();
  const int height = source->GetHeight();
  const int pitch = source->GetPitch();
  // The size may have changed after the block was made: read only rows the block holds.
  if (!Image_SizeAllowed(width, height) || pitch < width * bytesPerPixel ||
      static_cast<size_t>(pitch) * static_cast<size_t>(height) > source->GetPixelBytes())
    return;
  if (!Allocate(width, height)) return;
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = source->GetPixels() + static_cast<size_t>(y) * pitch;
    uint32_t* out = m_pixels + static_cast<size_t>(y) * width;
    if (keepAlpha) {
      std::memcpy(out, in, static_cast<size_t>(width) * 4);
      continue;
    }
    for (int x = 0; x < width; ++x, in += bytesPerPixel)
      out[x] = kAlphaMask | uint32_t{in[2]} << 16 | uint32_t{in[1]} << 8 | in[0];
  }
  if (removeBackground) {
    RemoveBackground();
    if (smooth) SmoothEdges();
  }
}

void CBitmap32::CopyFrom(const CBitmap32& other) {
  // Release would otherwise free the very pixels about to be copied.
  if (&other == this) return;
  Release();
  if (!other.m_valid) return;
  if (!Allocate(other.m_width, other.m_height)) return;
  std::memcpy(m_pixels, other.m_pixels, static_cast<size_t>(m_byteSize));
}

// Picks the nearest source pixel, rounding down, without blending: going from 2 to 4 columns reads
// columns 0, 0, 1, 1. A refused size leaves the image as it was, so callers that need the new size
// must check for it.
void CBitmap32::Resize(int width, int height) {
  if (!m_valid || (width == m_width && height == m_height)) return;
  if (!Image_SizeAllowed(width, height)) return;
  auto* pixels =
      static_cast<uint32_t*>(MEM_ALLOC(static_cast<size_t>(width) * height * 4, false));
  for (int y = 0; y < height; ++y) {
    const int64_t sy = int64_t{y} * m_height / height;
    for (int x = 0; x < width; ++x) {
      const int64_t sx = int64_t{x} * m_width / width;
      pixels[static_cast<size_t>(y) * width + x] = m_pixels[sy * m_width + sx];
    }
  }
  // The old pixels can go only now, since the loop above reads them.
  MemoryManager::Free(m_pixels);
  m_pixels = pixels;
  m_width = width;
  m_height = height;
  m_byteSize = width * height * 4;
}

// Uses the other image's brightness as a mask and ignores its alpha. Pixels outside the shared top
// left area keep their alpha.
void CBitmap32::SetAlphaFrom(const CBitmap32* other) {
  if (!m_valid || !other || !other->m_valid) return;
  const int width = std::min(m_width, other->m_width);
  const int height = std::min(m_height, other->m_height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t from = other->m_pixels[static_cast<size_t>(y) * other->m_width + x];
      const uint32_t mean = ((from >> 16 & 0xFF) + (from >> 8 & 0xFF) + (from & 0xFF)) / 3;
      uint32_t& pixel = m_pixels[static_cast<size_t>(y) * m_width + x];
      // Alpha can only fall: with a mask colour of 90, 120, 150 the mean is 120, so alpha 200
      // becomes 120 while alpha 50 stays.
      pixel = (pixel & kColourMask) | std::min(AlphaOf(pixel), mean) << 24;
    }
  }
}

// Finds the inclusive box around all pixels whose alpha is not zero. The caller owns the returned
// memory-manager block. An invalid bitmap gives all zeros.
Bitmap32Rect* CBitmap32::GetOpaqueBounds() const {
  auto* rect = static_cast<Bitmap32Rect*>(MEM_ALLOC(sizeof(Bitmap32Rect), true));
  if (!m_valid || !m_pixels) return rect;
  *rect = {m_width - 1, m_height - 1, 0, 0};
  for (int y = 0; y < m_height; ++y) {
    for (int x = 0; x < m_width; ++x) {
      if (AlphaOf(m_pixels[static_cast<size_t>(y) * m_width + x]) == 0) continue;
      rect->left = std::min(rect->left, x);
      rect->top = std::min(rect->top, y);
      rect->right = std::max(rect->right, x);
      rect->bottom = std::max(rect->bottom, y);
    }
  }
  return rect;
}

TBitmap* CBitmap32::CreateTBitmap() const {
  if (!m_valid) return nullptr;
  auto* bitmap = new TBitmap();
  // Format and size must be set before Lock, which sizes the block from them.
  bitmap->SetPixelFormat(kBitmapFormat32Bit);
  bitmap->SetWidth(m_width);
  bitmap->SetHeight(m_height);
  int pitch = 0;
  uint8_t* row = nullptr;
  uint8_t* pixels = bitmap->Lock(0, &row, &pitch);
  if (!pixels) {
    delete bitmap;
    return nullptr;
  }
  for (size_t i = 0, n = static_cast<size_t>(m_width) * m_height; i < n; ++i) {
    const uint32_t pixel = m_pixels[i];
    uint8_t* out = pixels + i * 4;
    // Pixel 0xFF112233 is stored as bytes 11 22 33 FF.
    out[0] = static_cast<uint8_t>(pixel >> 16);
    out[1] = static_cast<uint8_t>(pixel >> 8);
    out[2] = static_cast<uint8_t>(pixel);
    out[3] = static_cast<uint8_t>(pixel >> 24);
  }
  bitmap->Unlock(pixels);
  return bitmap;
}

// Takes the bottom left pixel's colour as the background and clears the alpha of every pixel of
// that colour, including areas enclosed by the image. The source alpha plays no part in the match.
// Alpha has to be cleared before the fill, which looks for pixels with alpha 0.
void CBitmap32::RemoveBackground() {
  if (!m_valid) return;
  const uint32_t reference = m_pixels[static_cast<size_t>(m_height - 1) * m_width] & kColourMask;
  for (size_t i = 0, n = static_cast<size_t>(m_width) * m_height; i < n; ++i)
    if ((m_pixels[i] & kColourMask) == reference) m_pixels[i] &= kColourMask;
  Bitmap32_FillTransparentColours(this);
}

// Each transparent pixel takes 32 from the alpha of its up to eight neighbours, so an opaque pixel
// beside a straight edge touches three and drops from 255 to 159.
void CBitmap32::SmoothEdges() {
  if (!m_valid) return;
  for (int y = 0; y < m_height; ++y) {
    for (int x = 0; x < m_width; ++x) {
      if (AlphaOf(m_pixels[static_cast<size_t>(y) * m_width + x]) != 0) continue;
      for (int ny = std::max(y - 1, 0); ny <= std::min(y + 1, m_height - 1); ++ny) {
        for (int nx = std::max(x - 1, 0); nx <= std::min(x + 1, m_width - 1); ++nx) {
          uint32_t& pixel = m_pixels[static_cast<size_t>(ny) * m_width + nx];
          // The test prevents a wrap below zero; 255 bottoms out at 31 after seven steps. An alpha
          // of 64 can reach 0, and if the scan gets to that pixel later, it counts as transparent
          // too.
          if (AlphaOf(pixel) >= kSmoothStep) pixel -= uint32_t{kSmoothStep} << 24;
        }
      }
    }
  }
}

// Gives transparent pixels the colour of a visible neighbour, so that filtering across the edge
// does not mix in the old background colour. The first hit wins, in the order left, right, above,
// below; without one the colour stays.
void Bitmap32_FillTransparentColours(CBitmap32* bitmap) {
  if (!bitmap || !bitmap->IsValid()) return;
  const int width = bitmap->GetWidth();
  const int height = bitmap->GetHeight();
  uint32_t* pixels = bitmap->GetPixels();
  auto opaqueAt = [&](int x, int y, uint32_t* out) {
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    const uint32_t pixel = pixels[static_cast<size_t>(y) * width + x];
    if (AlphaOf(pixel) == 0) return false;
    *out = pixel;
    return true;
  };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint32_t& pixel = pixels[static_cast<size_t>(y) * width + x];
      if (AlphaOf(pixel) != 0) continue;
      uint32_t neighbour = 0;
      if (opaqueAt(x - 1, y, &neighbour) || opaqueAt(x + 1, y, &neighbour) ||
          opaqueAt(x, y - 1, &neighbour) || opaqueAt(x, y + 1, &neighbour))
        pixel = neighbour & kColourMask;
    }
  }
}
