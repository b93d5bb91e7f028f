/*
 * Converts between bytes and base64 text through groups of 24 bits: three bytes on one side, four
 * characters of six bits on the other. Both directions treat the last, shorter group apart, and
 * the decoder needs no padding to find its end.
 */
#include "core/text/Text_Base64.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int DecodeChar(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

int32_t Base64_EncodedSize(int32_t n) {
  if (n <= 0) return 1;
  return static_cast<int32_t>(4 * ((int64_t(n) + 2) / 3) + 1);
}

void Base64_Encode(const uint8_t* source, int32_t n, char* dest) {
  if (source == nullptr || dest == nullptr) return;
  int32_t i = 0;
  for (; i + 3 <= n; i += 3) {
    uint32_t group = uint32_t(source[i]) << 16 | uint32_t(source[i + 1]) << 8 | source[i + 2];
    *dest++ = kAlphabet[(group >> 18) & 63];
    *dest++ = kAlphabet[(group >> 12) & 63];
    *dest++ = kAlphabet[(group >> 6) & 63];
    *dest++ = kAlphabet[group & 63];
  }
  int32_t left = n - i;
  if (left > 0) {
    // The missing bytes count as zero bits. A single byte 0x4D gives the six-bit values 19 and 16,
    // so the text is "TQ==".
    uint32_t group = uint32_t(source[i]) << 16 | (left == 2 ? uint32_t(source[i + 1]) << 8 : 0);
    *dest++ = kAlphabet[(group >> 18) & 63];
    *dest++ = kAlphabet[(group >> 12) & 63];
    *dest++ = left == 2 ? kAlphabet[(group >> 6) & 63] : '=';
    *dest++ = '=';
  }
}

int32_t Base64_Decode(const char* text, int32_t destSize, uint8_t* dest, bool terminate) {
  if (text == nullptr || dest == nullptr || destSize < 1) return 0;
  const int32_t limit = destSize - 1;
  int32_t written = 0;
  bool ended = false;
  while (!ended && written < limit) {
    int values[4] = {0, 0, 0, 0};
    int count = 0;
    while (count < 4) {
      int v = DecodeChar(text[count]);
      // The terminator is outside the alphabet as well, so no character after it is read.
      if (v < 0) break;
      values[count++] = v;
    }
    if (count < 4) ended = true;
    if (count == 0) break;
    text += count;
    uint8_t bytes[3] = {
        uint8_t(values[0] << 2 | (count > 1 ? values[1] >> 4 : 0)),
        uint8_t(count > 2 ? (values[1] << 4 | values[2] >> 2) : 0),
        uint8_t(count > 3 ? (values[2] << 6 | values[3]) : 0),
    };
    // A lone character carries only six bits and gives no byte. "TWE" has the values 19, 22 and 4,
    // which give the two bytes 77 and 97.
    int produced = count == 4 ? 3 : (count >= 2 ? count - 1 : 0);
    for (int k = 0; k < produced && written < limit; ++k) dest[written++] = bytes[k];
  }
  if (terminate && written < limit) dest[written] = 0;
  return written;
}
