/*
 * Decodes the first image of an in-memory GIF through giflib and paints it onto a block the size
 * of the logical screen. giflib pulls its bytes through a read callback that advances a cursor,
 * while records are walked until an image descriptor turns up. Extensions met on the way can set
 * the transparent index, so it is known before painting. Palette indices are gathered first and
 * turned into colours only once the whole raster has been read.
 */
#include "graphics/images/Image_GIF.h"

#include <gif_lib.h>

#include <cstring>
#include <vector>

#include "core/Memory_Manager.h"
#include "graphics/images/Image_Limits.h"

namespace {

constexpr int kGraphicControlCode = 0xF9;

// Must outlive the giflib handle, which keeps a pointer to it as UserData. The cursor never passes
// size.
struct GifInput {
  const uint8_t* data;
  size_t size;
  size_t cursor;
};

// Copies what is left of the request; a short count is a read error for giflib.
int ReadFromMemory(GifFileType* gif, GifByteType* out, int length) {
  auto* input = static_cast<GifInput*>(gif->UserData);
  if (length <= 0) return 0;
  size_t count = static_cast<size_t>(length);
  // Comparing with the remainder, not cursor + count with size, keeps the sum from overflowing.
  if (count > input->size - input->cursor) count = input->size - input->cursor;
  std::memcpy(out, input->data + input->cursor, count);
  input->cursor += count;
  return static_cast<int>(count);
}

struct FirstImage {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  int transparent = -1;
  // Borrowed from the giflib handle, so it is valid only until DGifCloseFile.
  const ColorMapObject* colours = nullptr;
  std::vector<GifPixelType> raster;
};

// Reads an extension; a graphic control block gives the transparent index when none was found.
bool ReadExtension(GifFileType* gif, FirstImage* image) {
  int code = 0;
  GifByteType* block = nullptr;
  if (DGifGetExtension(gif, &code, &block) != GIF_OK) return false;
  while (block) {
    // block[0] is the sub-block length, bit 0 of block[1] says a transparent index is present, and
    // block[4] is that index.
    if (code == kGraphicControlCode && image->transparent < 0 && block[0] == 4 && (block[1] & 1))
      image->transparent = block[4];
    code = 0;  // only the first sub-block holds the control fields
    if (DGifGetExtensionNext(gif, &block) != GIF_OK) return false;
  }
  return true;
}

bool ReadRaster(GifFileType* gif, FirstImage* image) {
  const GifImageDesc& desc = gif->Image;
  if (!Image_SizeAllowed(desc.Width, desc.Height)) return false;
  image->left = desc.Left;
  image->top = desc.Top;
  image->width = desc.Width;
  image->height = desc.Height;
  // Stays null when the file has neither map; the decoder checks for that before painting.
  image->colours = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
  image->raster.assign(static_cast<size_t>(desc.Width) * static_cast<size_t>(desc.Height), 0);
  auto rowAt = [&](int y) { return image->raster.data() + static_cast<size_t>(y) * desc.Width; };
  if (desc.Interlace) {
    // Interlaced rows arrive in four passes: for height 10 they are 0 8, then 4, then 2 6, then 1
    // 3 5 7 9.
    static const int kStart[4] = {0, 4, 2, 1};
    static const int kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (int y = kStart[pass]; y < desc.Height; y += kStep[pass])
        if (DGifGetLine(gif, rowAt(y), desc.Width) != GIF_OK) return false;
  } else {
    for (int y = 0; y < desc.Height; ++y)
      if (DGifGetLine(gif, rowAt(y), desc.Width) != GIF_OK) return false;
  }
  return true;
}

// Reads records up to and including the first image.
bool ReadFirstImage(GifFileType* gif, FirstImage* image) {
  for (;;) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &record) != GIF_OK) return false;
    switch (record) {
      case IMAGE_DESC_RECORD_TYPE:
        return DGifGetImageDesc(gif) == GIF_OK && ReadRaster(gif, image);
      case EXTENSION_RECORD_TYPE:
        if (!ReadExtension(gif, image)) return false;
        break;
      default:
        return false;  // the file ends before any image
    }
  }
}

// Paints the frame onto the screen block, clipped to the screen.
void Compose(const FirstImage& image, uint8_t* pixels, int screenWidth, int screenHeight) {
  const int colourCount = image.colours->ColorCount;
  for (int y = 0; y < image.height; ++y) {
    const int sy = image.top + y;
    // Rows only move down, so all later ones are off the screen too.
    if (sy >= screenHeight) break;
    const GifPixelType* in = image.raster.data() + static_cast<size_t>(y) * image.width;
    for (int x = 0; x < image.width; ++x) {
      const int sx = image.left + x;
      if (sx >= screenWidth) break;
      const int index = in[x];
      if (index >= colourCount) continue;
      const GifColorType& colour = image.colours->Colors[index];
      // With a screen 100 wide, the pixel at sx 5, sy 2 starts at byte (2 * 100 + 5) * 4 = 820.
      uint8_t* out = pixels + (static_cast<size_t>(sy) * screenWidth + sx) * 4;
      out[0] = colour.Blue;
      out[1] = colour.Green;
      out[2] = colour.Red;
      out[3] = index == image.transparent ? 0 : 0xFF;
    }
  }
}

}  // namespace

uint8_t* Image_DecodeGIF(const uint8_t* data, size_t size, int* width, int* height) {
  if (!data || size == 0) return nullptr;
  GifInput input{data, size, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&input, ReadFromMemory, &error);
  if (!gif) return nullptr;
  FirstImage image;
  uint8_t* pixels = nullptr;
  const int screenWidth = gif->SWidth;
  const int screenHeight = gif->SHeight;
  // The screen size is checked before anything is read or allocated; the frame's own size is
  // checked separately in ReadRaster.
  if (Image_SizeAllowed(screenWidth, screenHeight) && ReadFirstImage(gif, &image) &&
      image.colours && image.colours->Colors) {
    pixels = static_cast<uint8_t*>(
        MEM_ALLOC(static_cast<size_t>(screenWidth) * static_cast<size_t>(screenHeight) * 4, true));
    Compose(image, pixels, screenWidth, screenHeight);
    *width = screenWidth;
    *height = screenHeight;
  }
  // Closed only after Compose, which still reads the colour map; failed decodes come through here
  // too, with pixels null.
  DGifCloseFile(gif, &error);
  return pixels;
}
