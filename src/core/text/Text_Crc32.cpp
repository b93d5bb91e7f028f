#include "core/text/Text_Crc32.h"

#include <zlib.h>

#include <cstring>

void Crc32_InitTable() {}

uint32_t Crc32_Buffer(const void* data, size_t length) {
  // zlib inverts before and after; undoing the final inversion leaves the engine's form.
  uLong crc = crc32_z(0, static_cast<const Bytef*>(data), length);
  return ~static_cast<uint32_t>(crc);
}

uint32_t Crc32_String(const char* text) {
  if (text == nullptr) return 0xFFFFFFFFu;
  return Crc32_Buffer(text, std::strlen(text));
}
