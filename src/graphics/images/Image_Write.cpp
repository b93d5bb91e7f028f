#include "graphics/images/Image_Write.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/Console_Log.h"
#include "library/LoadSave_Files.h"
#include "platform/files/Platform_Files.h"

namespace {

// Stages of a write, for the message of the stage that fails.
enum WriteStage { kStageInit, kStageHeader, kStageRows, kStageEnd };

const char* StageMessage(int stage) {
  switch (stage) {
    case kStageInit: return "[write_png_file] Error during init_io\n";
    case kStageHeader: return "[write_png_file] Error during writing header\n";
    case kStageRows: return "[write_png_file] Error during writing bytes";
    default: return "[write_png_file] Error during end of write";
  }
}

// libpng writes into `file`; the jump lands here and the stage tells what failed. Only plain data
// lives in this frame, so the long jump skips no destructor.
bool WriteToFile(FILE* file, const uint8_t* rgbaPixels, int width, int height) {
  png_structp write = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!write) {
    g_pConsoleOutput->Log("[write_png_file] png_create_write_struct failed\n");
    return false;
  }
  png_infop info = png_create_info_struct(write);
  if (!info) {
    g_pConsoleOutput->Log("[write_png_file] png_create_info_struct failed\n");
    png_destroy_write_struct(&write, nullptr);
    return false;
  }
  volatile int stage = kStageInit;
  if (setjmp(png_jmpbuf(write))) {
    g_pConsoleOutput->Log("%s", StageMessage(stage));
    png_destroy_write_struct(&write, &info);
    return false;
  }
  png_init_io(write, file);
  stage = kStageHeader;
  png_set_IHDR(write, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(write, info);
  stage = kStageRows;
  const size_t pitch = static_cast<size_t>(width) * 4;
  for (int y = 0; y < height; ++y) png_write_row(write, rgbaPixels + static_cast<size_t>(y) * pitch);
  stage = kStageEnd;
  png_write_end(write, nullptr);
  png_destroy_write_struct(&write, &info);
  return true;
}

}  // namespace

bool Image_WritePNG(const char* path, const uint8_t* rgbaPixels, int width, int height) {
  if (!path || !*path || !rgbaPixels || width < 1 || height < 1) return false;
  // Encoded in memory first, then written whole as every whole file is: beside the target and put
  // in its place once complete, or, where no replacement can be made, over it only once room for
  // the whole picture is shown. A failure never leaves half a picture, and a read-only one is kept.
  char* bytes = nullptr;
  size_t length = 0;
  FILE* memory = open_memstream(&bytes, &length);
  if (!memory) {
    g_pConsoleOutput->Log("%s", StageMessage(kStageInit));
    return false;
  }
  bool encoded = WriteToFile(memory, rgbaPixels, width, height);
  encoded = std::fclose(memory) == 0 && encoded;
  std::string why;
  const bool written =
      encoded && LoadSave_WriteFileFrom(path, length, [&](int fd) { return PlatformFiles::WriteBytes(fd, bytes, length); },
                                        &why);
  if (encoded && !written) g_pConsoleOutput->Log("%s: %s\n", StageMessage(kStageEnd), why.c_str());
  std::free(bytes);
  return written;
}
