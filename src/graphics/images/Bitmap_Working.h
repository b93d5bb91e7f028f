// The working 32-bit image kept by sprite frames and backgrounds: CBitmap32.
// Pixels are 0xAARRGGBB, row-major, top row first; alpha 0 is fully transparent.
#pragma once
#include <cstdint>

class TBitmap;

// {left, top, right, bottom} of the opaque pixels (16 bytes, from the memory manager).
struct Bitmap32Rect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

// The pixel block of a bitmap; it stays owned by the bitmap.
struct Bitmap32PixelBuffer {
  int32_t byteSize;
  uint32_t* pixels;
};

// Gradient kinds of the gradient constructor.
enum Bitmap32GradientKind {
  kGradientHorizontal = 0,
  kGradientVertical = 1,
  kGradientRectangle = 2,
  kGradientEllipse = 3,
  kGradientDoubleHorizontal = 4,
  kGradientDoubleVertical = 5,
};

class CBitmap32 {
 public:
  // Every pixel the engine colour (0xBBGGRR) with alpha 255; sizes below 1 become 1. A size
  // beyond the image limits gives an invalid bitmap.
  CBitmap32(int width, int height, uint32_t colour);
  CBitmap32(const CBitmap32& other);
  // The w x h rectangle at (x, y) of the source; invalid unless it lies inside a valid source.
  CBitmap32(const CBitmap32& source, int x, int y, int w, int h);
  // From a 24-bit or 32-bit TBitmap. keepAlpha false: opaque pixels from the colour bytes (blue,
  // green, red); keepAlpha true: a 32-bit source's pixels as they are. Then the background is
  // removed when asked, and the edges smoothed when that and `smooth` are asked. A missing source,
  // another format, or a block too small for the bitmap's size gives an invalid bitmap.
  CBitmap32(const TBitmap* source, bool removeBackground, bool smooth, bool keepAlpha);
  // A two-colour gradient of a Bitmap32GradientKind; other kinds are black. Alpha 255.
  CBitmap32(int width, int height, uint32_t colour1, uint32_t colour2, int kind);
  virtual ~CBitmap32();
  CBitmap32& operator=(const CBitmap32&) = delete;

  void CopyFrom(const CBitmap32& other);

  bool IsValid() const { return m_valid; }
  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }
  Bitmap32PixelBuffer GetPixelBuffer() const { return {m_byteSize, m_pixels}; }
  uint32_t* GetPixels() const { return m_pixels; }

  // Nearest-pixel resize; nothing when invalid, unchanged, below 1 or beyond the image limits.
  void Resize(int width, int height);
  // Each alpha becomes min(alpha, (red + green + blue) / 3 of the other's pixel) over the
  // common area.
  void SetAlphaFrom(const CBitmap32* other);
  // A new rectangle the caller frees with MemoryManager::Free: all 0 when invalid or empty,
  // {width - 1, height - 1, 0, 0} when no pixel has alpha.
  Bitmap32Rect* GetOpaqueBounds() const;
  // A new 32-bit TBitmap whose pixel bytes are red, green, blue, alpha (the PNG writer's order);
  // null when invalid. The caller deletes it.
  TBitmap* CreateTBitmap() const;
  // Makes every pixel of the bottom-left pixel's colour transparent, then fills the colours.
  void RemoveBackground();
  // Lowers by 32 the alpha of pixels next to transparent ones.
  void SmoothEdges();

 private:
  bool Allocate(int width, int height);
  void Release();

  bool m_valid = false;
  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_byteSize = 0;
  uint32_t* m_pixels = nullptr;
};

// Gives each transparent pixel the colour (not the alpha) of its first opaque neighbour, in the
// order left, right, above, below, so filtered texture edges do not darken.
void Bitmap32_FillTransparentColours(CBitmap32* bitmap);

// Per channel a x (1 - t) + b x t, rounded halves to even; engine colours (0xBBGGRR).
uint32_t Colour_Lerp(uint32_t colourA, uint32_t colourB, double t);
