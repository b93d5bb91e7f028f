// CRC-32 (reflected polynomial 0xEDB88320) from 0xFFFFFFFF, without the final inversion.
#pragma once
#include <cstddef>
#include <cstdint>

// Kept for the start-up sequence; zlib's table needs no building.
void Crc32_InitTable();
uint32_t Crc32_String(const char* text);
uint32_t Crc32_Buffer(const void* data, size_t length);
// The same register over the 8 bytes of bits in little-endian order, without a call into zlib.
uint32_t Crc32_Word64(uint64_t bits);
