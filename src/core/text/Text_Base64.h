// Standard base64 (RFC 4648 alphabet, "=" padding).
#pragma once
#include <cstdint>

// Bytes an encoding of n bytes takes, with its terminating zero: 4 × ceil(n / 3) + 1.
int32_t Base64_EncodedSize(int32_t n);
// Writes the text of n bytes into dest, which the caller zero-filled with at least
// Base64_EncodedSize(n) bytes. Nothing is written for n = 0.
void Base64_Encode(const uint8_t* source, int32_t n, char* dest);
// Decodes up to the end of the text, a "=" or the first character outside the alphabet; a final
// group of k characters (2 or 3) gives k - 1 bytes. Writes at most destSize - 1 bytes; with
// terminate a zero byte follows when it still fits within those. Returns the bytes decoded.
int32_t Base64_Decode(const char* text, int32_t destSize, uint8_t* dest, bool terminate);
