/*
 * Checks the CRC-32 and Base64 routines against known results. The Encode and Decode helpers wrap
 * the raw buffer calls so that the tables can compare strings, while the size-limit test calls the
 * decoder directly to see which bytes it writes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/text/Text_Base64.h"
#include "core/text/Text_Crc32.h"

namespace {

std::string Encode(const std::string& bytes) {
  std::string text(static_cast<size_t>(Base64_EncodedSize(int32_t(bytes.size()))), '\0');
  Base64_Encode(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()), text.data());
  // Building from c_str() cuts at the first zero byte, which drops any part of the buffer beyond
  // the text.
  return std::string(text.c_str());
}

std::string Decode(const char* text, int32_t destSize = 64, bool terminate = false) {
  // destSize must not exceed the 64 bytes here.
  uint8_t out[64] = {};
  int32_t n = Base64_Decode(text, destSize, out, terminate);
  return std::string(reinterpret_cast<char*>(out), static_cast<size_t>(n));
}

TEST(Crc32, StartsFromAllOnesWithoutFinalInversion) {
  Crc32_InitTable();
  EXPECT_EQ(Crc32_String("abc"), 0xCADBBE3Du);
  // With no bytes to process, the starting value comes back unchanged.
  EXPECT_EQ(Crc32_String(""), 0xFFFFFFFFu);
  EXPECT_EQ(Crc32_Buffer("abc", 3), 0xCADBBE3Du);
  const char withZero[] = {'a', 0, 'b'};
  // The buffer form goes by length and reads on past the zero byte.
  EXPECT_NE(Crc32_Buffer(withZero, 3), Crc32_String("a"));
  // The word form agrees with the byte form over the word's little-endian bytes.
  for (uint64_t bits : {0ull, 1ull, 0x3FF0000000000000ull, 0x0123456789ABCDEFull, ~0ull}) {
    uint8_t bytes[8];
    // Shifting gives the low byte first whatever the byte order of the host.
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
    EXPECT_EQ(Crc32_Word64(bits), Crc32_Buffer(bytes, 8)) << bits;
  }
}

TEST(Base64, EncodeTable) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"", ""}, {"a", "YQ=="}, {"ab", "YWI="}, {"abc", "YWJj"}, {"abcd", "YWJjZA=="},
               {"\xff\xfe\xfd", "//79"}};
  for (const auto& c : cases) EXPECT_EQ(Encode(c.in), c.out) << c.in;
}

TEST(Base64, DecodeStopsAtPaddingOrForeignCharacters) {
  EXPECT_EQ(Decode("YWI="), "ab");
  EXPECT_EQ(Decode("YWJjZA=="), "abcd");
  EXPECT_EQ(Decode("YW*I"), "a");  // "YW" is a final group of 2
  EXPECT_EQ(Decode("Y"), "");      // a single character carries no whole byte
  EXPECT_EQ(Decode(""), "");
  EXPECT_EQ(Decode("//79"), "\xff\xfe\xfd");
}

TEST(Base64, DecodeRespectsTheDestinationSize) {
  // At most destSize - 1 bytes; the terminator only where it still fits within those.
  uint8_t out[8];
  // The 0xAA fill shows which bytes the decoder left alone.
  std::memset(out, 0xAA, sizeof out);
  // The text holds four bytes, "abcd", but a size of 4 allows three, which leaves no room for the
  // terminator.
  EXPECT_EQ(Base64_Decode("YWJjZA==", 4, out, true), 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 3), "abc");
  EXPECT_EQ(out[3], 0xAA);
  std::memset(out, 0xAA, sizeof out);
  // The terminator is written at out[2] but not counted in the result.
  EXPECT_EQ(Base64_Decode("YWI=", 8, out, true), 2);
  EXPECT_EQ(out[2], 0);
  EXPECT_EQ(Base64_Decode("YWI=", 0, out, true), 0);
}

}  // namespace
