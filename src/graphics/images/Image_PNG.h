// PNG decoding from memory.
//
// Decoded pixels: width x height 32-bit pixels, top row first, rows packed without padding,
// bytes blue, green, red, alpha (0xAARRGGBB read as a little-endian uint32). Palette, grey and
// 16-bit images all come out in this form.
#pragma once
#include <cstddef>
#include <cstdint>

// Decodes the PNG image held in data[0..size). The decoder holds one image at a time: while an
// image is held (until Image_ReleasePNG) the held image is returned again and data is not read.
// The pixels belong to the decoder; copy them, then call Image_ReleasePNG.
// On failure: null, *width and *height -1. `reduce` is accepted for the texture reduction factor,
// which is always 1, so it changes nothing.
uint8_t* Image_DecodePNG(const uint8_t* data, size_t size, int* width, int* height, bool reduce);

// Drops the held image and the decoder's buffers. Safe to call when nothing is held.
void Image_ReleasePNG();

// The length of the PNG file that starts at data: up to the end of its IEND chunk. 0 when the
// bytes are no PNG signature or no IEND chunk ends inside data[0..size).
size_t Image_PNGLength(const uint8_t* data, size_t size);
