#include "graphics/images/Image_JPEG.h"

#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <csetjmp>

#include <jpeglib.h>
#include <jerror.h>

#include "core/Memory_Manager.h"
#include "graphics/images/Image_Limits.h"

namespace {

// libjpeg's default error exit ends the process; this one jumps back to the decoder.
struct JpegErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf recover;
};

void ExitToDecoder(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrorManager*>(info->err);
  std::longjmp(errors->recover, 1);
}

// What the source hands out once the data is used up: an end-of-image marker, as libjpeg's own
// sources do, so a truncated file ends its scan instead of reading past the data.
const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr info) {
  WARNMS(info, JWRN_JPEG_EOF);
  info->src->next_input_byte = kEndOfImage;
  info->src->bytes_in_buffer = sizeof kEndOfImage;
  return TRUE;
}

void SkipInputData(j_decompress_ptr info, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* source = info->src;
  const size_t skip = static_cast<size_t>(count);
  if (skip > source->bytes_in_buffer) {
    // Skipping past the end: what follows is the end marker.
    source->next_input_byte += source->bytes_in_buffer;
    source->bytes_in_buffer = 0;
    FillInputBuffer(info);
    return;
  }
  source->next_input_byte += skip;
  source->bytes_in_buffer -= skip;
}

void StorePixel(uint8_t* out, const JSAMPLE* in, int components) {
  if (components == 3) {
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
    out[3] = 0xFF;
  } else if (components == 4) {
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
    out[3] = in[3];
  }
}

}  // namespace

uint8_t* Image_DecodeJPEG(const uint8_t* data, size_t size, int* width, int* height) {
  if (!data || size == 0) return nullptr;
  jpeg_decompress_struct info;
  JpegErrorManager errors;
  jpeg_source_mgr source;
  // Written after the jump point and read after a jump: kept in memory.
  uint8_t* volatile row = nullptr;
  uint8_t* volatile pixels = nullptr;

  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = ExitToDecoder;
  if (setjmp(errors.recover)) {
    jpeg_destroy_decompress(&info);
    MemoryManager::Free(row);
    MemoryManager::Free(pixels);
    return nullptr;
  }
  jpeg_create_decompress(&info);
  source.next_input_byte = data;
  source.bytes_in_buffer = size;
  source.init_source = InitSource;
  source.fill_input_buffer = FillInputBuffer;
  source.skip_input_data = SkipInputData;
  source.resync_to_restart = jpeg_resync_to_restart;
  source.term_source = TermSource;
  info.src = &source;

  jpeg_read_header(&info, TRUE);
  // Grey images are asked for as RGB so that they come out opaque grey, not empty.
  if (info.jpeg_color_space == JCS_GRAYSCALE) info.out_color_space = JCS_RGB;
  jpeg_calc_output_dimensions(&info);
  if (!Image_SizeAllowed(info.output_width, info.output_height)) {
    jpeg_destroy_decompress(&info);
    return nullptr;
  }
  jpeg_start_decompress(&info);
  *width = static_cast<int>(info.output_width);
  *height = static_cast<int>(info.output_height);
  const int components = info.output_components;
  const size_t rowBytes = size_t{info.output_width} * static_cast<size_t>(components);
  row = static_cast<uint8_t*>(MEM_ALLOC(rowBytes, true));
  pixels = static_cast<uint8_t*>(MEM_ALLOC(size_t{info.output_width} * info.output_height * 4, true));
  while (info.output_scanline < info.output_height) {
    uint8_t* out = pixels + size_t{info.output_scanline} * info.output_width * 4;
    JSAMPROW rows[1] = {row};
    if (jpeg_read_scanlines(&info, rows, 1) != 1) break;
    for (JDIMENSION x = 0; x < info.output_width; ++x)
      StorePixel(out + size_t{x} * 4, row + size_t{x} * static_cast<size_t>(components), components);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  MemoryManager::Free(row);
  return pixels;
}
