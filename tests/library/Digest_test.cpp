/*
 * Checks the MD5 and SHA-1 contexts against known digests, with the message given whole and one
 * byte at a time. Both helpers follow the order the contexts need: Begin, any number of Add calls,
 * End, then ToText. The chosen lengths lie around the 64-byte block, where buffering and padding
 * change course, and the last test covers what SHA-1 answers to input after End.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/Digest_MD5.h"
#include "library/Digest_SHA1.h"

namespace {

// Feeding single bytes makes the context gather its blocks across calls, so both ways must give
// the same digest.
std::string Md5(const std::string& message, bool byteByByte = false) {
  MD5Context context;
  context.Begin();
  const auto* bytes = reinterpret_cast<const uint8_t*>(message.data());
  if (byteByByte) {
    for (size_t i = 0; i < message.size(); ++i) context.Add(bytes + i, 1);
  } else {
    context.Add(bytes, uint32_t(message.size()));
  }
  context.End();
  // 16 digest bytes make 32 hex digits, plus the terminator.
  char text[33];
  context.ToText(text);
  return text;
}

std::string Sha1(const std::string& message, bool byteByByte = false) {
  SHA1Context context;
  context.Begin();
  const auto* bytes = reinterpret_cast<const uint8_t*>(message.data());
  if (byteByByte) {
    for (size_t i = 0; i < message.size(); ++i) context.Add(bytes + i, 1);
  } else {
    context.Add(bytes, uint32_t(message.size()));
  }
  // Unlike the MD5 one, this End reports whether the context is still sound.
  EXPECT_TRUE(context.End());
  char text[41];
  context.ToText(text);
  return text;
}

TEST(Digest, Rfc1321TestSuite) {
  const struct {
    const char* in;
    const char* md5;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Md5(c.in), c.md5) << c.in;
    EXPECT_EQ(Md5(c.in, true), c.md5) << c.in;
  }
}

TEST(Digest, Rfc3174TestSuite) {
  EXPECT_EQ(Sha1(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(Sha1("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  // These 56 bytes leave no room in their block for the padding byte and the 8-byte length (56 + 1
  // + 8 = 65), so a second block is needed.
  const std::string two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  EXPECT_EQ(Sha1(two), "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
  EXPECT_EQ(Sha1(two, true), "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
  // A million bytes are exactly 15625 blocks, so the padding gets a block to itself.
  EXPECT_EQ(Sha1(std::string(1000000, 'a')), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
  std::string four;
  for (int i = 0; i < 10; ++i) four += "0123456701234567012345670123456701234567012345670123456701234567";
  EXPECT_EQ(Sha1(four), "dea356a2cddd90c7a7ecedc5ebb563934f460452");
}

TEST(Digest, PaddingBoundariesAgreeAcrossFeedings) {
  // 55 and 56 bytes sit on either side of the extra padding block; 63-65 around a full block.
  const struct {
    // With 55 bytes the padding just fits: 55 + 1 + 8 = 64.
    size_t length;
    const char* md5;
    const char* sha1;
  } cases[] = {
      {55, "ef1772b6dff9a122358552954ad0df65", "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
      {56, "3b0c8ac703f828b04c6c197006d17218", "c2db330f6083854c99d4b5bfb6e8f29f201be699"},
      {63, "b06521f39153d618550606be297466d5", "03f09f5b158a7a8cdad920bddc29b81c18a551f5"},
      {64, "014842d480b571495a4a0363793f7367", "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
      {65, "c743a45e0d2e6a95cb859adae0248435", "11655326c708d70319be2610e8a57d9a5b959d3b"},
  };
  for (const auto& c : cases) {
    std::string message(c.length, 'a');
    EXPECT_EQ(Md5(message), c.md5) << c.length;
    EXPECT_EQ(Md5(message, true), c.md5) << c.length;
    EXPECT_EQ(Sha1(message), c.sha1) << c.length;
    EXPECT_EQ(Sha1(message, true), c.sha1) << c.length;
  }
}

TEST(Digest, Sha1InputAfterEndCorruptsTheContext) {
  SHA1Context context;
  context.Begin();
  const uint8_t byte = 'x';
  context.Add(&byte, 1);
  ASSERT_TRUE(context.End());
  context.Add(&byte, 0);  // an empty add changes nothing
  // End may be called again on a finished context and still succeeds; only the real byte added
  // next makes it fail.
  EXPECT_TRUE(context.End());
  context.Add(&byte, 1);
  EXPECT_FALSE(context.End());
}

}  // namespace
