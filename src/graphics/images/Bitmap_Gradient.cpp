/*
 * Fills a new CBitmap32 with a blend of two engine colours. For each pixel or ellipse ring the
 * constructor turns the position into a fraction t, Colour_Lerp mixes the colours channel by
 * channel, and OpaquePixel converts the result to pixel order.
 */
#include <algorithm>

#include "core/values/Number_Convert.h"
#include "graphics/images/Bitmap_Working.h"

namespace {

// Blends the 8 bits at the shift: 0 to 200 at t = 0.25 gives 50. The mask keeps the result out of
// the neighbouring channels.
uint32_t LerpChannel(uint32_t a, uint32_t b, int shift, double t) {
  const double from = a >> shift & 0xFF;
  const double to = b >> shift & 0xFF;
  const double value = from * (1.0 - t) + to * t;
  return (static_cast<uint32_t>(Convert::RoundToInt32(value)) & 0xFF) << shift;
}

// Engine colour 0xBBGGRR to an opaque 0xAARRGGBB pixel.
uint32_t OpaquePixel(uint32_t colour) {
  // Red and blue change places: engine red 0x0000FF becomes 0xFFFF0000.
  return 0xFF000000u | (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
}

// True when (x, y) lies in ellipse ring i of a w x h gradient.
bool InsideEllipse(int x, int y, double w, double h, int i) {
  // The caller keeps i below half the smaller side, so neither radius reaches zero.
  const double rx = (w - 2.0 * i) / 2.0;
  const double ry = (h - 2.0 * i) / 2.0;
  const double dx = x - w / 2.0;
  const double dy = y - h / 2.0;
  return dx * dx / (rx * rx) + dy * dy / (ry * ry) <= 1.0;
}

}  // namespace

uint32_t Colour_Lerp(uint32_t colourA, uint32_t colourB, double t) {
  return LerpChannel(colourA, colourB, 0, t) | LerpChannel(colourA, colourB, 8, t) |
         LerpChannel(colourA, colourB, 16, t);
}

// Sizes below 1 become 1; if Allocate refuses the size, the bitmap stays invalid.
CBitmap32::CBitmap32(int width, int height, uint32_t colour1, uint32_t colour2, int kind) {
  if (!Allocate(std::max(width, 1), std::max(height, 1))) return;
  const int wi = m_width;
  const int hi = m_height;
  const double w = wi;
  const double h = hi;
  const double m = std::min(w, h) / 2.0;
  auto lerp = [&](double t) { return OpaquePixel(Colour_Lerp(colour1, colour2, t)); };
  auto at = [&](int x, int y) -> uint32_t& { return m_pixels[static_cast<size_t>(y) * wi + x]; };

  if (kind == kGradientEllipse) {
    std::fill_n(m_pixels, static_cast<size_t>(wi) * hi, OpaquePixel(colour1));
    // Concentric ellipses from the outside in, so the centre ends nearest colour 2.
    for (int i = 0; i < m; ++i) {
      // A 5 x 5 image has m = 2.5, so rings 0, 1 and 2 get t = 0, 0.4 and 0.8.
      const uint32_t pixel = lerp(i / m);
      for (int y = i; y <= hi - 1 - i; ++y)
        for (int x = i; x <= wi - 1 - i; ++x)
          if (InsideEllipse(x, y, w, h, i)) at(x, y) = pixel;
    }
    return;
  }
  for (int y = 0; y < hi; ++y) {
    for (int x = 0; x < wi; ++x) {
      // Stays opaque black for an unknown kind.
      uint32_t pixel = 0xFF000000u;
      switch (kind) {
        case kGradientHorizontal: pixel = lerp(x / w); break;
        case kGradientVertical: pixel = lerp(y / h); break;
        case kGradientRectangle:
          pixel = lerp(std::min({x, wi - 1 - x, y, hi - 1 - y}) / m);
          break;
        // Width 5 gives t = 0, 0.4, 0.8, 0.4, 0.
        case kGradientDoubleHorizontal: pixel = lerp(std::min(x, wi - 1 - x) / (w / 2.0)); break;
        case kGradientDoubleVertical: pixel = lerp(std::min(y, hi - 1 - y) / (h / 2.0)); break;
        default: break;
      }
      at(x, y) = pixel;
    }
  }
}
