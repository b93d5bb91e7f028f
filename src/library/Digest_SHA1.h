// SHA-1 message digest (RFC 3174), computed incrementally over byte ranges.
#pragma once
#include <cstdint>

struct SHA1Context {
  uint32_t hash[5];       // H0-H4: the digest once End succeeds
  uint32_t bitLength[2];  // low word, high word
  uint8_t messageBlock[64];
  int32_t blockIndex;     // bytes held in messageBlock
  int32_t computed;
  int32_t corrupted;      // input after End, or more than 2^64 - 1 bits

  void Begin();
  void Add(const uint8_t* bytes, uint32_t length);
  // False when the context is corrupted.
  bool End();
  // The five hash words as 40 lower-case hexadecimal digits and a terminating zero.
  void ToText(char out[41]) const;

 private:
  void ProcessBlock();
  void PadMessage();
};
