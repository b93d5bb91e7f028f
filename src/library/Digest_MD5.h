// MD5 message digest (RFC 1321), computed incrementally over byte ranges.
#pragma once
#include <cstdint>

struct MD5Context {
  uint32_t bitCount[2];  // low word, high word
  uint32_t state[4];     // A, B, C, D
  uint8_t input[64];
  uint8_t digest[16];    // filled by End

  void Begin();
  void Add(const uint8_t* bytes, uint32_t length);
  void End();
  // The 16 digest bytes as 32 lower-case hexadecimal digits and a terminating zero.
  void ToText(char out[33]) const;

 private:
  void Transform(const uint8_t block[64]);
};
