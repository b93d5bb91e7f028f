#include "core/text/Text_Crc32.h"

#include <zlib.h>

#include <array>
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

namespace {
// Slicing-by-8 tables: row k advances the register over a byte followed by k zero bytes, so the
// eight bytes of a word take eight look-ups and no loop.
using Crc32Tables = std::array<std::array<uint32_t, 256>, 8>;

constexpr Crc32Tables MakeTables() {
  Crc32Tables t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int b = 0; b < 8; ++b) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][i] = c;
  }
  for (int k = 1; k < 8; ++k)
    for (uint32_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFFu];
  return t;
}

constexpr Crc32Tables kTables = MakeTables();
}  // namespace

uint32_t Crc32_Word64(uint64_t bits) {
  uint32_t lo = 0xFFFFFFFFu ^ static_cast<uint32_t>(bits);
  auto hi = static_cast<uint32_t>(bits >> 32);
  return kTables[7][lo & 0xFFu] ^ kTables[6][(lo >> 8) & 0xFFu] ^ kTables[5][(lo >> 16) & 0xFFu] ^
         kTables[4][lo >> 24] ^ kTables[3][hi & 0xFFu] ^ kTables[2][(hi >> 8) & 0xFFu] ^
         kTables[1][(hi >> 16) & 0xFFu] ^ kTables[0][hi >> 24];
}
