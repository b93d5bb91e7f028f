#include "core/text/Text_Helpers.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "core/Memory_Manager.h"

char* Common_JoinStrings(char* target, const char* s1, const char* s2, const char* s3,
                         const char* s4, const char* s5, const char* s6, const char* s7,
                         const char* s8, const char* s9, const char* s10) {
  const char* parts[10] = {s1, s2, s3, s4, s5, s6, s7, s8, s9, s10};
  size_t total = 0;
  for (const char* part : parts) {
    if (part != nullptr) total += std::strlen(part);
  }
  if (total == 0) return nullptr;
  // A fresh block, so that a part which is the old target is still whole while it is read.
  char* joined = static_cast<char*>(MEM_ALLOC(total + 1, false));
  char* cursor = joined;
  for (const char* part : parts) {
    if (part == nullptr) continue;
    size_t length = std::strlen(part);
    std::memcpy(cursor, part, length);
    cursor += length;
  }
  *cursor = 0;
  if (target != nullptr) MemoryManager::Free(target);
  return joined;
}

char16_t* Common_AsciiToWide(const char* text) {
  if (text == nullptr) return nullptr;
  size_t length = std::strlen(text);
  auto* wide = static_cast<char16_t*>(MEM_ALLOC((length + 1) * sizeof(char16_t), false));
  for (size_t i = 0; i < length; ++i) {
    wide[i] = static_cast<char16_t>(static_cast<int16_t>(static_cast<int8_t>(text[i])));
  }
  wide[length] = 0;
  return wide;
}

char* Common_WideToAscii(const char16_t* text) {
  if (text == nullptr) return nullptr;
  size_t length = 0;
  while (text[length] != 0) ++length;
  auto* narrow = static_cast<char*>(MEM_ALLOC(length + 1, false));
  for (size_t i = 0; i < length; ++i) narrow[i] = static_cast<char>(text[i] & 0xFF);
  narrow[length] = 0;
  return narrow;
}

int String_HashToLineBreak(char* text) {
  if (text == nullptr) return 0;
  char* write = text;
  int count = 0;
  bool afterBackslash = false;
  // Bytes are copied as they are. "#" is never a byte of a longer character, so each one is
  // seen whatever characters (four-byte or cut short) stand before it; a character counts at
  // its first byte.
  for (const char* read = text; *read != 0; ++read) {
    const char c = *read;
    if (c == '#') {
      if (afterBackslash) {
        write[-1] = '#';
      } else {
        *write++ = '\r';
        ++count;
      }
      afterBackslash = false;
      continue;
    }
    afterBackslash = c == '\\';
    *write++ = c;
    if ((static_cast<uint8_t>(c) & 0xC0) != 0x80) ++count;
  }
  *write = 0;
  return count;
}

std::string String_WithLineBreaks(const char* text) {
  std::string copy = text ? text : "";
  // The conversion only shortens the text: it ends at the terminator the conversion wrote.
  String_HashToLineBreak(copy.data());
  copy.resize(std::strlen(copy.c_str()));
  return copy;
}

char* VCL_Trim(char** holder, const char* text) {
  if (text == nullptr) text = "";
  const char* first = text;
  const char* last = text + std::strlen(text);
  while (first < last && static_cast<int8_t>(*first) <= 32) ++first;
  while (last > first && static_cast<int8_t>(last[-1]) <= 32) --last;
  size_t length = static_cast<size_t>(last - first);
  char* trimmed = static_cast<char*>(MEM_ALLOC(length + 1, false));
  std::memcpy(trimmed, first, length);
  trimmed[length] = 0;
  if (holder != nullptr) {
    if (*holder != nullptr) MemoryManager::Free(*holder);
    *holder = trimmed;
  }
  return trimmed;
}

void VCL_Free() {}
