#include "graphics/images/Image_PNG.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

#include "core/Console_Log.h"
#include "core/Memory_Manager.h"
#include "graphics/images/Image_Limits.h"

namespace {

constexpr size_t kSignatureBytes = 8;
// Deflate cannot expand its input more than 1032 times; an image whose pixel bytes exceed that
// cannot be in the data, however its header claims it.
constexpr uint64_t kDeflateMaxRatio = 1032;
constexpr uint64_t kDeflateSlack = 4096;

// The one decoded image the decoder holds between a decode and Image_ReleasePNG.
struct PngState {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t cursor = 0;
  png_structp read = nullptr;
  png_infop info = nullptr;
  png_infop endInfo = nullptr;
  int width = 0;
  int height = 0;
  uint8_t* pixels = nullptr;
  png_bytep* rows = nullptr;
  bool held = false;
};

PngState g_png;

void ReadFromMemory(png_structp read, png_bytep out, png_size_t length) {
  auto* state = static_cast<PngState*>(png_get_io_ptr(read));
  if (length > state->size - state->cursor) png_error(read, "read past the end of the data");
  std::memcpy(out, state->data + state->cursor, length);
  state->cursor += length;
}

void DestroyState() {
  if (g_png.read) png_destroy_read_struct(&g_png.read, &g_png.info, &g_png.endInfo);
  MemoryManager::Free(g_png.pixels);
  MemoryManager::Free(g_png.rows);
  g_png = PngState{};
}

// True when the pixel bytes the header promises could come from `dataSize` bytes of input.
bool FitsInData(png_structp read, png_infop info, size_t dataSize) {
  const uint64_t bitsPerPixel =
      uint64_t{png_get_channels(read, info)} * png_get_bit_depth(read, info);
  const uint64_t rowBytes = (uint64_t{png_get_image_width(read, info)} * bitsPerPixel + 7) / 8;
  const uint64_t pixelBytes = rowBytes * png_get_image_height(read, info);
  return pixelBytes <= uint64_t{dataSize} * kDeflateMaxRatio + kDeflateSlack;
}

// Asks libpng for 8-bit rows of blue, green, red, alpha whatever the file holds.
void SetTransforms(png_structp read, png_infop info) {
  const int bitDepth = png_get_bit_depth(read, info);
  const int colourType = png_get_color_type(read, info);
  bool transparent = false;
  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    png_bytep alphas = nullptr;
    int count = 0;
    png_color_16p colour = nullptr;
    if (png_get_tRNS(read, info, &alphas, &count, &colour) != 0 && count > 0) transparent = true;
    // Palette expansion also turns the tRNS entries into alpha.
    png_set_palette_to_rgb(read);
  }
  if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) {
    if (bitDepth < 8) png_set_expand_gray_1_2_4_to_8(read);
    png_set_gray_to_rgb(read);
  }
  if (bitDepth == 16) png_set_strip_16(read);
  // The filler is the opaque value of the 8-bit rows libpng produces after the expansions.
  if ((colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_RGB ||
       colourType == PNG_COLOR_TYPE_PALETTE) &&
      !transparent)
    png_set_add_alpha(read, 0xFF, PNG_FILLER_AFTER);
  png_set_bgr(read);
  png_set_interlace_handling(read);
}

uint8_t* Fail(int* width, int* height) {
  g_pConsoleOutput->Log("ReadPNG :: a PNG error occured");
  *width = -1;
  *height = -1;
  return nullptr;
}

// Decodes into g_png; false on any failure (the state is then destroyed).
bool Decode(const uint8_t* data, size_t size) {
  g_png.data = data;
  g_png.size = size;
  g_png.cursor = kSignatureBytes;
  g_png.read = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!g_png.read) return false;
  g_png.info = png_create_info_struct(g_png.read);
  g_png.endInfo = png_create_info_struct(g_png.read);
  if (!g_png.info || !g_png.endInfo) {
    DestroyState();
    return false;
  }
  // Only plain data lives in this frame, so the long jump skips no destructor.
  if (setjmp(png_jmpbuf(g_png.read))) {
    DestroyState();
    return false;
  }
  png_set_user_limits(g_png.read, kImageMaxDimension, kImageMaxDimension);
  png_set_read_fn(g_png.read, &g_png, ReadFromMemory);
  png_set_sig_bytes(g_png.read, kSignatureBytes);
  png_read_info(g_png.read, g_png.info);

  const png_uint_32 width = png_get_image_width(g_png.read, g_png.info);
  const png_uint_32 height = png_get_image_height(g_png.read, g_png.info);
  if (!Image_SizeAllowed(width, height) || !FitsInData(g_png.read, g_png.info, size))
    png_error(g_png.read, "image size out of bounds");
  SetTransforms(g_png.read, g_png.info);
  png_read_update_info(g_png.read, g_png.info);

  const size_t rowBytes = png_get_rowbytes(g_png.read, g_png.info);
  if (rowBytes != size_t{width} * 4) png_error(g_png.read, "unexpected row layout");
  g_png.width = static_cast<int>(width);
  g_png.height = static_cast<int>(height);
  g_png.pixels = static_cast<uint8_t*>(MEM_ALLOC(rowBytes * height, true));
  g_png.rows = static_cast<png_bytep*>(MEM_ALLOC(sizeof(png_bytep) * height, false));
  for (png_uint_32 i = 0; i < height; ++i) g_png.rows[i] = g_png.pixels + i * rowBytes;
  png_read_image(g_png.read, g_png.rows);
  g_png.held = true;
  return true;
}

}  // namespace

uint8_t* Image_DecodePNG(const uint8_t* data, size_t size, int* width, int* height, bool) {
  if (g_png.held) {
    *width = g_png.width;
    *height = g_png.height;
    return g_png.pixels;
  }
  if (!data || size < kSignatureBytes || png_sig_cmp(data, 0, kSignatureBytes) != 0) {
    g_pConsoleOutput->Log("Not a PNG");
    return Fail(width, height);
  }
  if (!Decode(data, size)) return Fail(width, height);
  *width = g_png.width;
  *height = g_png.height;
  return g_png.pixels;
}

void Image_ReleasePNG() { DestroyState(); }

size_t Image_PNGLength(const uint8_t* data, size_t size) {
  if (!data || size < kSignatureBytes || png_sig_cmp(data, 0, kSignatureBytes) != 0) return 0;
  // Chunks: a big-endian length, a 4-byte type, the data, a 4-byte check.
  for (size_t at = kSignatureBytes; size - at >= 12;) {
    const uint8_t* chunk = data + at;
    size_t length = size_t{chunk[0]} << 24 | size_t{chunk[1]} << 16 | size_t{chunk[2]} << 8 | chunk[3];
    if (length > size - at - 12) return 0;
    at += 12 + length;
    if (std::memcmp(chunk + 4, "IEND", 4) == 0) return at;
  }
  return 0;
}
