/*
 * Implements the string functions that scripts can call and registers them by name. Each routine
 * reads its arguments from args and leaves a new value in result, mostly through SetText or
 * SetReal. Positions are 1-based and count UTF-8 characters, except in the byte functions, which
 * index raw bytes. Routines that cut or join text turn character positions into byte offsets with
 * ByteOffsetOfChar first, while lookalike functions share one helper, such as MapCase, Filter or
 * ReplaceBuiltin.
 */
#include "core/text/Function_String.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/code/Error_Report.h"
#include "core/Memory_Manager.h"
#include "core/values/Number_Convert.h"
#include "core/text/String_UTF8.h"

namespace {

// A missing or non-string argument counts as having no text.
const char* TextArg(int argc, const ScriptValue* args, int i) {
  if (i >= argc || !args[i].IsString()) return nullptr;
  return args[i].text;
}
const char* TextOrEmpty(int argc, const ScriptValue* args, int i) {
  const char* t = TextArg(argc, args, i);
  return t ? t : "";
}
bool IsRealArg(int argc, const ScriptValue* args, int i) { return i < argc && args[i].IsReal(); }
int32_t Rounded(const ScriptValue& v) { return Convert::RoundToInt32(v.real); }

// Copies the text into a block from the memory manager and hands that block to result. The old
// content of result is overwritten, not freed, so it must own no text on entry. The length is
// explicit because some callers pass bytes without a terminator.
void SetText(ScriptValue& result, const char* text, size_t length) {
  char* block = static_cast<char*>(MEM_ALLOC(length + 1, false));
  std::memcpy(block, text, length);
  block[length] = '\0';
  result = ScriptValue_StringTake(block);
}
void SetText(ScriptValue& result, const std::string& text) { SetText(result, text.data(), text.size()); }
void SetReal(ScriptValue& result, double r) { result = ScriptValue_Real(r); }

// Byte offset of the character with 0-based index `chars` (or the end).
size_t ByteOffsetOfChar(const char* text, int chars) {
  const char* p = text;
  for (int i = 0; i < chars && *p; ++i) UTF8_DecodeChar(&p);
  return static_cast<size_t>(p - text);
}

std::string Encode(uint32_t cp) {
  // Four bytes hold the longest UTF-8 sequence. No terminator is written; the advanced write
  // pointer marks the end.
  char buffer[4];
  char* w = buffer;
  UTF8_EncodeChar(&w, cp);
  return std::string(buffer, w);
}

// A string argument comes back unchanged. For a number the field width is the total minus the
// decimals: 3.14159 with total 8 and decimals 2 uses "%6.2f" and gives 3.14 with two leading
// spaces. A negative width aligns to the left.
void string_format(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  if (argc > 0 && args[0].IsString()) {
    SetText(result, TextOrEmpty(argc, args, 0));
    return;
  }
  int32_t total = Convert::TruncToInt32(argc > 1 ? args[1].real : 0);
  int32_t decimals = Convert::TruncToInt32(argc > 2 ? args[2].real : 0);
  int width = total - decimals;
  // A huge width or precision would make an enormous text: keep both to what a number can show.
  width = std::max(-1000, std::min(width, 1000));
  decimals = std::max(-1, std::min(decimals, 330));
  char format[64];
  std::snprintf(format, sizeof format, "%%%d.%df", width, decimals);
  double value = argc > 0 ? args[0].real : 0;
  // The first call only measures, so the buffer fits whatever length the number needs; the second
  // writes the text, with the terminator going into the string's own extra byte.
  int needed = std::snprintf(nullptr, 0, format, value);
  std::string out(static_cast<size_t>(std::max(needed, 0)), '\0');
  std::snprintf(out.data(), out.size() + 1, format, value);
  SetText(result, out);
}

void chr(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  int64_t x = Convert::TruncToInt64(argc > 0 ? args[0].real : 0);
  // Negative codes also land here and keep their low 7 bits, so -1 gives byte 127. Code 0 gives an
  // empty string, since a zero byte would end the text anyway.
  if (x <= 127) {
    char byte = static_cast<char>(x & 0x7F);
    return SetText(result, &byte, byte ? 1 : 0);
  }
  if (x <= 0x7FF) return SetText(result, Encode(static_cast<uint32_t>(x)));
  // Three bytes from the low 16 bits, even where fewer would do.
  uint32_t low = static_cast<uint32_t>(x) & 0xFFFF;
  // Code 8364 (0x20AC) splits into 2, 2 and 0x2C and becomes the bytes E2 82 AC.
  const char bytes[3] = {static_cast<char>(0xE0 | ((low >> 12) & 0x0F)), static_cast<char>(0x80 | ((low >> 6) & 0x3F)),
                         static_cast<char>(0x80 | (low & 0x3F))};
  SetText(result, bytes, 3);
}

void ansi_char(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  // Keeps the low 8 bits, so 321 gives byte 65. From 128 up the result is one raw byte, which is
  // not valid UTF-8 by itself, unlike the output of chr.
  char byte = static_cast<char>(Rounded(args[0]) & 0xFF);
  (void)argc;
  SetText(result, &byte, byte ? 1 : 0);
}

void ord(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const char* t = TextOrEmpty(argc, args, 0);
  SetReal(result, UTF8_DecodeChar(&t));
}

void string_length(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  SetReal(result, UTF8_Length(TextOrEmpty(argc, args, 0)));
}

void string_byte_length(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  SetReal(result, static_cast<double>(std::strlen(TextOrEmpty(argc, args, 0))));
}

void string_pos(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  // Adding one shifts the index from UTF8_Find to the 1-based positions that scripts use.
  SetReal(result, UTF8_Find(TextOrEmpty(argc, args, 0), TextOrEmpty(argc, args, 1)) + 1);
}

void string_copy(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  if (argc < 3 || !args[0].IsString() || !IsRealArg(argc, args, 1) || !IsRealArg(argc, args, 2)) {
    return SetText(result, "", 0);
  }
  const char* text = TextOrEmpty(argc, args, 0);
  int length = UTF8_Length(text);
  int32_t index = std::max(Rounded(args[1]), 1);
  int32_t count = std::max(Rounded(args[2]), 0);
  // An index of length + 1 is still accepted and yields an empty text; only positions beyond that
  // are reported.
  if (index > length + 1) {
    char message[1200];
    // The precision limits how much of the text is quoted, leaving room in the buffer for the
    // numbers and the explanation.
    std::snprintf(message, sizeof message, "string_copy(%.1000s, %d, %d): Index is out of bounds", text,
                  Rounded(args[1]), Rounded(args[2]));
    Code_Error_Report(message, false);
    return SetText(result, "", 0);
  }
  // Trims the count to what is left: on "hello", index 4 and count 10 leave 5 - 3 = 2 characters,
  // "lo".
  count = std::min(count, length - (index - 1));
  result = ScriptValue_StringTake(UTF8_Substring(text, index - 1, count));
}

void string_char_at(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  if (argc < 2 || !args[0].IsString() || !IsRealArg(argc, args, 1)) return SetText(result, "", 0);
  // Positions below 1 read the first character. The upper end is not checked here but left to
  // UTF8_Substring.
  int32_t index = std::max(Rounded(args[1]), 1);
  result = ScriptValue_StringTake(UTF8_Substring(TextOrEmpty(argc, args, 0), index - 1, 1));
}

void string_byte_at(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  if (argc < 2 || !args[0].IsString() || !IsRealArg(argc, args, 1)) return SetReal(result, 0);
  const char* text = TextOrEmpty(argc, args, 0);
  int32_t length = static_cast<int32_t>(std::strlen(text));
  if (length == 0) return SetReal(result, 0);
  // Out-of-range positions are clamped to the first or last byte; the empty text returned earlier,
  // as it has no byte to clamp to.
  int32_t index = std::min(std::max(Rounded(args[1]), 1), length);
  // The byte is read as signed, so values from 128 up come out negative: 0xC3 gives -61, not 195.
  SetReal(result, static_cast<int8_t>(text[index - 1]));
}

void string_set_byte_at(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  // Works on a copy that is returned in every case, so wrong argument types or a bad index give
  // the text back unchanged. Only the bad index is reported.
  std::string copy = TextOrEmpty(argc, args, 0);
  if (argc >= 3 && args[0].IsString() && IsRealArg(argc, args, 1) && IsRealArg(argc, args, 2)) {
    int32_t index = Rounded(args[1]);
    if (index < 1 || index > static_cast<int32_t>(copy.size())) {
      Code_Error_Report("string_set_byte_at : index beyond end of string", false);
    } else {
      copy[static_cast<size_t>(index - 1)] = static_cast<char>(Convert::TruncToInt64(args[2].real) & 0xFF);
    }
  }
  SetText(result, copy);
}

void string_delete(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const char* text = TextOrEmpty(argc, args, 0);
  int length = UTF8_Length(text);
  int32_t index = argc > 1 ? Rounded(args[1]) : 0;
  int32_t count = argc > 2 ? Rounded(args[2]) : 0;
  // Nothing to delete means the whole text is returned. Missing arguments read as 0 and end up
  // here too.
  if (index < 1 || index > length || count <= 0) return SetText(result, text, std::strlen(text));
  count = std::min(count, length - index + 1);
  size_t from = ByteOffsetOfChar(text, index - 1);
  // The second offset is counted from the first, so only the deleted characters are decoded again.
  // For "abcdef", index 3 and count 2, from is 2 and to is 4, which leaves "ab" and "ef".
  size_t to = from + ByteOffsetOfChar(text + from, count);
  SetText(result, std::string(text, from) + (text + to));
}

void string_insert(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const char* sub = TextArg(argc, args, 0);
  const char* text = TextArg(argc, args, 1);
  if (!sub || !text) return SetText(result, "", 0);
  int length = UTF8_Length(text);
  int32_t index = argc > 2 ? Rounded(args[2]) : 1;
  // Clamped rather than rejected: inserting "X" into "abc" at 2 gives "aXbc", at 0 it goes in
  // front and at 99 it is appended.
  index = std::min(std::max(index, 1), length + 1);
  size_t at = ByteOffsetOfChar(text, index - 1);
  SetText(result, std::string(text, at) + sub + (text + at));
}

template <int (*Map)(int)>
void MapCase(ScriptValue& result, int argc, ScriptValue* args) {
  if (argc < 1 || !args[0].IsString()) return SetText(result, "", 0);
  std::string copy = TextOrEmpty(argc, args, 0);
  for (char& c : copy) {
    // The conversion to unsigned matters, as the C case functions are undefined for negative
    // values other than EOF. Bytes from 128 up are skipped, which keeps multi-byte characters
    // intact.
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 128) c = static_cast<char>(Map(u));  // "C" locale: only A-Z and a-z change
  }
  SetText(result, copy);
}
void string_lower(ScriptValue& r, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  MapCase<std::tolower>(r, argc, args);
}
void string_upper(ScriptValue& r, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  MapCase<std::toupper>(r, argc, args);
}

void string_repeat(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const char* text = TextOrEmpty(argc, args, 0);
  int32_t count = argc > 1 ? Rounded(args[1]) : 0;
  size_t length = std::strlen(text);
  if (length == 0 || count <= 0) return SetText(result, "", 0);
  // The size is computed in 64 bits; a result the memory manager cannot hold takes its
  // out-of-memory path instead of wrapping around.
  uint64_t total = static_cast<uint64_t>(length) * static_cast<uint64_t>(count);
  // A text of 65536 bytes repeated 65536 times needs 2^32 bytes, which would wrap to 0 in 32 bits;
  // here it is seen as too large.
  if (total >= 0x7FFFFFFFu) MemoryManager::OutOfMemory();
  std::string out;
  out.reserve(total);
  for (int32_t i = 0; i < count; ++i) out += text;
  SetText(result, out);
}

// The two flags choose which ASCII classes are kept. Every byte of a multi-byte character lies
// outside both ranges, so accented letters are dropped whole.
template <bool Letters, bool Digits>
void Filter(ScriptValue& result, int argc, ScriptValue* args) {
  std::string out;
  for (const char* p = TextOrEmpty(argc, args, 0); *p; ++p) {
    char c = *p;
    bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    bool digit = c >= '0' && c <= '9';
    if ((Letters && letter) || (Digits && digit)) out += c;
  }
  SetText(result, out);
}
void string_letters(ScriptValue& r, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  Filter<true, false>(r, argc, args);
}
void string_digits(ScriptValue& r, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  Filter<false, true>(r, argc, args);
}
void string_lettersdigits(ScriptValue& r, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  Filter<true, true>(r, argc, args);
}

std::string Replace(const char* text, const char* sub, const char* with, bool all) {
  std::string out;
  size_t subLength = std::strlen(sub);
  // An empty search text would match at every position without moving forward, so the loop below
  // would not end.
  if (subLength == 0) return text;
  const char* p = text;
  while (const char* hit = std::strstr(p, sub)) {
    out.append(p, hit);
    out += with;
    // The search resumes behind the hit in the source text, so inserted text is not searched
    // again: replacing "a" by "aa" in "aba" gives "aabaa" and stops.
    p = hit + subLength;
    if (!all) break;
  }
  return out + p;
}
void ReplaceBuiltin(ScriptValue& result, int argc, ScriptValue* args, bool all) {
  const char* text = TextOrEmpty(argc, args, 0);
  if (!*text) return SetText(result, "", 0);
  // A missing or non-string replacement counts as empty, so the hits are simply removed.
  SetText(result, Replace(text, TextOrEmpty(argc, args, 1), TextOrEmpty(argc, args, 2), all));
}
void string_replace(ScriptValue& r, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  ReplaceBuiltin(r, argc, args, false);
}
void string_replace_all(ScriptValue& r, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  ReplaceBuiltin(r, argc, args, true);
}

void string_count(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const char* sub = TextOrEmpty(argc, args, 0);
  const char* text = TextOrEmpty(argc, args, 1);
  int count = 0;
  if (*sub && *text) {
    // Moves on by one byte, not by the length of the match, so overlapping hits count: "aa" occurs
    // 3 times in "aaaa", although string_replace_all would replace only 2.
    for (const char* p = std::strstr(text, sub); p; p = std::strstr(p + 1, sub)) ++count;
  }
  SetReal(result, count);
}

}  // namespace

// The names are the ones scripts use, and the number matches the arguments the routine reads:
// string_copy uses args[0] to args[2] and is registered with 3.
void Function_String_Register() {
  Code_Function_Register("string_format", string_format, 3);
  Code_Function_Register("chr", chr, 1);
  Code_Function_Register("ansi_char", ansi_char, 1);
  Code_Function_Register("ord", ord, 1);
  Code_Function_Register("string_length", string_length, 1);
  Code_Function_Register("string_pos", string_pos, 2);
  Code_Function_Register("string_copy", string_copy, 3);
  Code_Function_Register("string_char_at", string_char_at, 2);
  Code_Function_Register("string_byte_length", string_byte_length, 1);
  Code_Function_Register("string_byte_at", string_byte_at, 2);
  Code_Function_Register("string_set_byte_at", string_set_byte_at, 3);
  Code_Function_Register("string_delete", string_delete, 3);
  Code_Function_Register("string_insert", string_insert, 3);
  Code_Function_Register("string_lower", string_lower, 1);
  Code_Function_Register("string_upper", string_upper, 1);
  Code_Function_Register("string_repeat", string_repeat, 2);
  Code_Function_Register("string_letters", string_letters, 1);
  Code_Function_Register("string_digits", string_digits, 1);
  Code_Function_Register("string_lettersdigits", string_lettersdigits, 1);
  Code_Function_Register("string_replace", string_replace, 3);
  Code_Function_Register("string_replace_all", string_replace_all, 3);
  Code_Function_Register("string_count", string_count, 2);
}
