#include "core/text/String_UTF16.h"

#include "core/text/String_UTF8.h"

namespace {

constexpr uint32_t kFirstBeyondUnit = 0x10000;
constexpr uint32_t kLastCharacter = 0x10FFFF;
constexpr uint32_t kReplacement = 0xFFFD;

bool IsHighHalf(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowHalf(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

int UTF16_Encode(uint32_t codePoint, char16_t* out) {
  if (codePoint < kFirstBeyondUnit) {
    out[0] = static_cast<char16_t>(codePoint);
    return 1;
  }
  const uint32_t offset = codePoint - kFirstBeyondUnit;
  out[0] = static_cast<char16_t>(0xD800 + (offset >> 10));
  out[1] = static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
  return 2;
}

int UTF16_LastCharUnits(const char16_t* text, int length) {
  if (length <= 0) return 0;
  return length >= 2 && IsLowHalf(text[length - 1]) && IsHighHalf(text[length - 2]) ? 2 : 1;
}

uint32_t UTF16_DecodeChar(const char16_t** cursor) {
  const uint32_t unit = **cursor;
  if (unit == 0) return 0;
  ++*cursor;
  if (!IsHighHalf(unit) || !IsLowHalf(**cursor)) return unit;
  const uint32_t low = *(*cursor)++;
  return kFirstBeyondUnit + ((unit - 0xD800) << 10) + (low - 0xDC00);
}

uint32_t UTF8_DecodeWideChar(const char** cursor) {
  const auto lead = static_cast<uint8_t>(**cursor);
  if (lead < 0xF0 || lead > 0xF7) return UTF8_DecodeChar(cursor);
  ++*cursor;
  uint32_t codePoint = lead & 0x07u;
  for (int i = 0; i < 3; ++i) {
    const auto next = static_cast<uint8_t>(**cursor);
    if ((next & 0xC0) != 0x80) return kReplacement;
    codePoint = (codePoint << 6) | (next & 0x3Fu);
    ++*cursor;
  }
  return codePoint >= kFirstBeyondUnit && codePoint <= kLastCharacter ? codePoint : kReplacement;
}

void UTF8_EncodeWideChar(char** cursor, uint32_t codePoint) {
  if (codePoint < kFirstBeyondUnit) {
    UTF8_EncodeChar(cursor, codePoint);
    return;
  }
  auto put = [cursor](uint32_t b) { *(*cursor)++ = static_cast<char>(b & 0xFF); };
  put(0xF0 | ((codePoint >> 18) & 0x07));
  put(0x80 | ((codePoint >> 12) & 0x3F));
  put(0x80 | ((codePoint >> 6) & 0x3F));
  put(0x80 | (codePoint & 0x3F));
}
