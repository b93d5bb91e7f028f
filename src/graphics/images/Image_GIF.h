// GIF decoding from memory (the first image of the file).
#pragma once
#include <cstddef>
#include <cstdint>

// Decodes the first image of the GIF held in data[0..size) onto its logical screen: width x
// height (the screen size) 32-bit pixels, top row first, bytes blue, green, red, alpha. The frame
// is placed by its own rectangle and coloured from its own colour map (else the global one);
// pixels it does not cover, and indices outside the map, stay transparent black; the graphic
// control block's transparent index gets alpha 0. The block comes from the memory manager; the
// caller frees it with MemoryManager::Free. Null on failure (the out sizes are then unchanged).
uint8_t* Image_DecodeGIF(const uint8_t* data, size_t size, int* width, int* height);
