/*
 * Turns bitmaps into image files and sprite frames into one wide picture. A strip save joins the
 * frames here, converts the result, and passes it back to the bitmap writer, which repacks the
 * rows for the PNG encoder. The stubs at the end serve built-ins that have no work to do.
 */
#include "builtins/resources/Resource_Images.h"

#include <algorithm>
#include <cstring>

#include "core/Console_Log.h"
#include "graphics/images/Bitmap_DIB.h"
#include "graphics/images/Bitmap_Working.h"
#include "graphics/device/Graphics_ReadBack.h"

bool Resource_WriteBitmap(const char* name, const TBitmap& bitmap) {
  const int width = bitmap.GetWidth(), height = bitmap.GetHeight();
  const uint8_t* pixels = bitmap.GetPixels();
  if (!pixels || width < 1 || height < 1 || bitmap.GetPixelFormat() != kBitmapFormat32Bit) return false;
  const size_t row = static_cast<size_t>(width) * 4;
  // A negative pitch becomes 0 and is then refused as shorter than a row.
  const size_t pitch = static_cast<size_t>(std::max(bitmap.GetPitch(), 0));
  // The last row needs no padding: width 3, height 2 and pitch 16 need 16 + 12 = 28 bytes.
  if (pitch < row || bitmap.GetPixelBytes() < pitch * static_cast<size_t>(height - 1) + row) return false;
  // The writer takes rows packed one after another.
  std::vector<uint8_t> packed(row * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y)
    std::memcpy(packed.data() + row * static_cast<size_t>(y), pixels + pitch * static_cast<size_t>(y), row);
  return write_png_file(name, packed.data(), width, height);
}

CBitmap32* Resource_JoinFrames(const std::vector<const CBitmap32*>& frames, int width, int height) {
  // Multiplied in 64 bits, so the limit test sees the true width instead of an overflowed one.
  const int64_t stripWidth = static_cast<int64_t>(width) * static_cast<int64_t>(frames.size());
  if (width < 1 || height < 1 || stripWidth > INT32_MAX) return nullptr;
  auto* strip = new CBitmap32(static_cast<int>(stripWidth), height, 0);
  if (!strip->IsValid() || strip->GetWidth() != stripWidth || strip->GetHeight() != height) {
    delete strip;
    return nullptr;
  }
  uint32_t* out = strip->GetPixels();
  for (size_t f = 0; f < frames.size(); ++f) {
    const CBitmap32* frame = frames[f];
    // A skipped frame's cell keeps its place and the initial fill.
    if (!frame || !frame->IsValid()) continue;
    const int columns = std::min(frame->GetWidth(), width);
    const int rows = std::min(frame->GetHeight(), height);
    // With width 32 and four frames, row 1 of frame 2 starts at pixel 128 + 64 = 192.
    for (int y = 0; y < rows; ++y)
      std::memcpy(out + static_cast<size_t>(y) * static_cast<size_t>(stripWidth) + f * static_cast<size_t>(width),
                  frame->GetPixels() + static_cast<size_t>(y) * static_cast<size_t>(frame->GetWidth()),
                  static_cast<size_t>(columns) * 4);
  }
  // The caller must delete the strip.
  return strip;
}

RESOURCE_BUILTIN(F_ResourceNothing) {}

RESOURCE_BUILTIN(F_ResourceUnsupported) {
  Resource_SetReal(result, -1);
  g_pConsoleOutput->Log("unsupported function");
}
