// PNG writing (screenshots, sprite and background saves).
#pragma once
#include <cstdint>

// Writes width x height pixels as an 8-bit RGBA PNG (colour type 6, no interlace, default
// compression and filters) at `path`, which the caller has already mapped and whose folders
// exist. The pixels are top row first, rows width x 4 bytes apart, bytes red, green, blue,
// alpha: device read-backs (blue, green, red, alpha) must have red and blue swapped first.
// The file is written beside the target and put in its place once complete; a read-only file is
// kept. Returns false when the file cannot be opened (nothing logged), or libpng or the disk fails
// (the failing stage is logged).
bool Image_WritePNG(const char* path, const uint8_t* rgbaPixels, int width, int height);
