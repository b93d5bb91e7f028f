/*
 * Walks, measures, searches and cuts UTF-8 text one character at a time. UTF8_DecodeChar is the
 * step the length, compare, find, substring and strip routines share, so their counts and indexes
 * are in characters as that decoder sees them, not in bytes. UTF8_WholeLength works on bytes
 * alone, backwards from the cut.
 */
#include "core/text/String_UTF8.h"

#include <cstring>

#include "core/Memory_Manager.h"

namespace {

int SequenceLength(uint8_t lead) {
  if (lead < 0x80) return 1;
  return (lead & 0x20) ? 3 : 2;
}

// Next byte of a sequence, or 0 when the text ends first (the cursor then stays on the terminator).
uint8_t Continuation(const char** cursor) {
  uint8_t b = static_cast<uint8_t>(**cursor);
  if (b != 0) ++*cursor;
  return b;
}

}  // namespace

uint32_t UTF8_DecodeChar(const char** cursor) {
  uint8_t lead = static_cast<uint8_t>(**cursor);
  if (lead == 0) return 0;
  ++*cursor;
  switch (SequenceLength(lead)) {
    case 1:
      return lead;
    case 2: {
      uint32_t second = Continuation(cursor);
      return ((lead & 0x1Fu) << 6) | (second & 0x3Fu);
    }
    default: {
      uint32_t second = Continuation(cursor);
      uint32_t third = Continuation(cursor);
      // The mask drops the marker bits of the lead byte, which the multiplication moved above bit
      // 15. For E2 82 AC the sum is 0xE2000 + 0x80 + 0x2C, which leaves 0x20AC.
      return ((lead * 4096u) + ((second & 0x3Fu) << 6) + (third & 0x3Fu)) & 0xFFFFu;
    }
  }
}

int UTF8_EncodedSize(uint32_t cp) { return cp < 0x80 ? 1 : (cp < 0x800 ? 2 : 3); }

void UTF8_EncodeChar(char** cursor, uint32_t cp) {
  auto put = [cursor](uint32_t b) { *(*cursor)++ = static_cast<char>(b & 0xFF); };
  if (cp < 0x80) {
    put(cp);
  } else if (cp < 0x800) {
    put(0xC0 | ((cp >> 6) & 0x1F));
    put(0x80 | (cp & 0x3F));
  } else {
    put(0xE0 | ((cp >> 12) & 0x0F));
    put(0x80 | ((cp >> 6) & 0x3F));
    put(0x80 | (cp & 0x3F));
  }
}

int UTF8_Length(const char* text) {
  if (!text) return 0;
  int count = 0;
  while (*text) {
    UTF8_DecodeChar(&text);
    ++count;
  }
  return count;
}

int UTF8_CompareN(const char* a, const char* b, int n) {
  for (int i = 0; i < n; ++i) {
    int ca = static_cast<int>(UTF8_DecodeChar(&a));
    int cb = static_cast<int>(UTF8_DecodeChar(&b));
    if (ca != cb) return ca - cb;
    // Both texts ended together, so they are equal even when n asks for more characters.
    if (ca == 0) return 0;
  }
  return 0;
}

int UTF8_Find(const char* sub, const char* text) {
  if (!sub || !text || !*sub || !*text) return -1;
  int subLength = UTF8_Length(sub);
  int index = 0;
  while (*text) {
    // No check of the room left is needed: near the end of text the comparison meets the
    // terminator, which differs from the next character of sub.
    if (UTF8_CompareN(sub, text, subLength) == 0) return index;
    UTF8_DecodeChar(&text);
    ++index;
  }
  return -1;
}

char* UTF8_Substring(const char* text, int first, int count) {
  if (!text) text = "";
  const char* start = text;
  // Both loops stop at the terminator, so a range past the end is shortened. A negative first
  // counts as 0, and a negative count gives an empty text.
  for (int i = 0; i < first && *start; ++i) UTF8_DecodeChar(&start);
  const char* end = start;
  for (int i = 0; i < count && *end; ++i) UTF8_DecodeChar(&end);
  size_t bytes = static_cast<size_t>(end - start);
  auto* out = static_cast<char*>(MEM_ALLOC(bytes + 1, false));
  std::memcpy(out, start, bytes);
  out[bytes] = '\0';
  return out;
}

char* UTF8_StripToAscii(const char* text) {
  if (!text) text = "";
  // Each kept character took at least one byte of the source, so the source's size is enough.
  auto* out = static_cast<char*>(MEM_ALLOC(std::strlen(text) + 1, false));
  char* w = out;
  while (*text) {
    uint32_t cp = UTF8_DecodeChar(&text);
    if (cp < 128) *w++ = static_cast<char>(cp);
  }
  *w = '\0';
  return out;
}

size_t UTF8_WholeLength(const char* text, size_t length, size_t maxBytes) {
  const size_t end = length < maxBytes ? length : maxBytes;
  // Back over the continuation bytes to the lead byte of the last character.
  size_t start = end;
  while (start > 0 && end - start < 3 && (static_cast<uint8_t>(text[start - 1]) & 0xC0) == 0x80) --start;
  if (start == 0) return end;
  const uint8_t lead = static_cast<uint8_t>(text[start - 1]);
  if (lead < 0xC0) return end;  // a whole one-byte character, or stray bytes kept as they are
  const size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  // A last character with fewer bytes than its lead asks for is left out. With "ab" followed by E2
  // 82 AC and a limit of 4, the lead is at index 2 and only 2 of its 3 bytes fit, so the result is
  // 2.
  return end - (start - 1) < need ? start - 1 : end;
}
