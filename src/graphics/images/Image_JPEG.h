// JPEG decoding from memory.
#pragma once
#include <cstddef>
#include <cstdint>

// Decodes the JPEG image held in data[0..size) into width x height 32-bit pixels, top row first,
// bytes blue, green, red, alpha (alpha 255 for colour and grey images). The block comes from the
// memory manager; the caller frees it with MemoryManager::Free. Null on failure (the out sizes
// may then hold the header's size). Data that ends early decodes as far as it goes.
uint8_t* Image_DecodeJPEG(const uint8_t* data, size_t size, int* width, int* height);
