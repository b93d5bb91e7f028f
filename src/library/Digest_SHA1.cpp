/*
 * Computes SHA-1 over data handed in piece by piece. Begin must run first, then Add as often as
 * needed, which gathers bytes into a 64-byte block and folds each full block into the five running
 * hash words. End pads and folds the last bytes, after which ToText gives the digest; input after
 * End marks the context corrupted.
 */
#include "library/Digest_SHA1.h"

#include <cstdio>

namespace {

// n must be 1 to 31, since shifting 32 bits by 32 is undefined; the callers pass 1, 5 and 30.
inline uint32_t RotateLeft(uint32_t x, uint32_t n) { return (x << n) | (x >> (32 - n)); }

}  // namespace

void SHA1Context::Begin() {
  bitLength[0] = bitLength[1] = 0;
  blockIndex = 0;
  computed = 0;
  corrupted = 0;
  hash[0] = 0x67452301;
  hash[1] = 0xEFCDAB89;
  hash[2] = 0x98BADCFE;
  hash[3] = 0x10325476;
  hash[4] = 0xC3D2E1F0;
}

void SHA1Context::Add(const uint8_t* bytes, uint32_t length) {
  if (length == 0) return;
  if (computed || corrupted) {
    corrupted = 1;
    return;
  }
  for (uint32_t i = 0; i < length && !corrupted; ++i) {
    messageBlock[blockIndex++] = bytes[i];
    bitLength[0] += 8;
    // The low word wraps to 0 after 2^29 bytes (2^32 bits) and carries into the high word.
    if (bitLength[0] == 0) {
      bitLength[1]++;
      if (bitLength[1] == 0) corrupted = 1;  // the 64-bit count wrapped
    }
    if (blockIndex == 64) ProcessBlock();
  }
}

void SHA1Context::ProcessBlock() {
  static const uint32_t kRound[4] = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6};
  uint32_t w[80];
  for (int t = 0; t < 16; ++t) {
    w[t] = uint32_t(messageBlock[t * 4]) << 24 | uint32_t(messageBlock[t * 4 + 1]) << 16 |
           uint32_t(messageBlock[t * 4 + 2]) << 8 | uint32_t(messageBlock[t * 4 + 3]);
  }
  for (int t = 16; t < 80; ++t) w[t] = RotateLeft(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

  uint32_t a = hash[0], b = hash[1], c = hash[2], d = hash[3], e = hash[4];
  for (int t = 0; t < 80; ++t) {
    uint32_t f;
    if (t < 20) {
      f = (b & c) | (~b & d);
    } else if (t < 40 || t >= 60) {
      f = b ^ c ^ d;
    } else {
      f = (b & c) | (b & d) | (c & d);
    }
    // Each constant serves 20 rounds: t = 45 takes kRound[2].
    uint32_t temp = RotateLeft(a, 5) + f + e + w[t] + kRound[t / 20];
    e = d;
    d = c;
    c = RotateLeft(b, 30);
    b = a;
    a = temp;
  }
  hash[0] += a;
  hash[1] += b;
  hash[2] += c;
  hash[3] += d;
  hash[4] += e;
  blockIndex = 0;
}

void SHA1Context::PadMessage() {
  // With fewer than 9 bytes left for the marker and the length, an extra block is needed.
  messageBlock[blockIndex++] = 0x80;
  // 55 held bytes become 56 with the marker and fit one block; 56 become 57 and need two.
  if (blockIndex > 56) {
    while (blockIndex < 64) messageBlock[blockIndex++] = 0;
    ProcessBlock();
  }
  while (blockIndex < 56) messageBlock[blockIndex++] = 0;
  for (int i = 0; i < 4; ++i) {
    // High byte first: 3 bytes are 24 bits, so only byte 63 is set, to 0x18.
    messageBlock[56 + i] = uint8_t(bitLength[1] >> (24 - 8 * i));
    messageBlock[60 + i] = uint8_t(bitLength[0] >> (24 - 8 * i));
  }
  ProcessBlock();
}

bool SHA1Context::End() {
  if (corrupted) return false;
  // Padding twice would change the hash, so a repeated End only answers true.
  if (!computed) {
    PadMessage();
    computed = 1;
  }
  return true;
}

void SHA1Context::ToText(char out[41]) const {
  for (int i = 0; i < 5; ++i) std::snprintf(out + i * 8, 9, "%08x", hash[i]);
}
