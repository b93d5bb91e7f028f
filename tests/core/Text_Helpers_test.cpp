#include "core/text/Text_Helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/Memory_Manager.h"

namespace {

TEST(TextHelpers, HashToLineBreak) {
  const struct {
    const char* in;
    const char* out;
    int count;
  } cases[] = {
      {"a#b\\#c", "a\rb#c", 5},
      {"##", "\r\r", 2},
      {"\\\\#", "\\#", 2},            // only the backslash right before "#" goes
      {"\xc3\xa9#\xe2\x82\xac", "\xc3\xa9\r\xe2\x82\xac", 3},  // characters, not bytes
      {"x\xe2", "x\xe2", 2},          // a character cut short by the end stays inside the text
      // A "#" is never a byte of a character: after four-byte characters and a cut one it breaks too.
      {"\xf0\x9f\x98\x80#\xf0\x9f\x8e\x89#x", "\xf0\x9f\x98\x80\r\xf0\x9f\x8e\x89\rx", 5},
      {"\xe2\x82#a", "\xe2\x82\ra", 3},
      {"", "", 0},
  };
  for (const auto& c : cases) {
    char text[32];
    std::strcpy(text, c.in);
    EXPECT_EQ(String_HashToLineBreak(text), c.count) << c.in;
    EXPECT_STREQ(text, c.out) << c.in;
  }
  EXPECT_EQ(String_HashToLineBreak(nullptr), 0);
}

TEST(TextHelpers, TrimDropsBlanksControlsAndEdgeMultiByteCharacters) {
  char* holder = MemoryManager_StrDup("old");
  EXPECT_STREQ(VCL_Trim(&holder, " \tx\r\n"), "x");
  EXPECT_STREQ(holder, "x");
  EXPECT_STREQ(VCL_Trim(&holder, "\xc3\xa9 a b \xc3\xa9"), "a b");
  EXPECT_STREQ(VCL_Trim(&holder, "   "), "");
  EXPECT_STREQ(VCL_Trim(&holder, holder), "");  // the old text may be the source
  MemoryManager::Free(holder);
}

TEST(TextHelpers, JoinSkipsEmptyPartsAndMayReadItsTarget) {
  char* target = MemoryManager_StrDup("ab");
  target = Common_JoinStrings(target, "x", nullptr, target, "", "y");
  EXPECT_STREQ(target, "xaby");
  char* same = Common_JoinStrings(target, "", nullptr);
  EXPECT_EQ(same, nullptr);  // nothing to join: target untouched
  EXPECT_STREQ(target, "xaby");
  MemoryManager::Free(target);
}

TEST(TextHelpers, ByteAndWideConversions) {
  char16_t* wide = Common_AsciiToWide("A\xe9");
  EXPECT_EQ(wide[0], u'A');
  EXPECT_EQ(wide[1], char16_t(0xFFE9));  // sign-extended
  EXPECT_EQ(wide[2], 0);
  char* narrow = Common_WideToAscii(wide);
  EXPECT_STREQ(narrow, "A\xe9");
  MemoryManager::Free(wide);
  MemoryManager::Free(narrow);
  EXPECT_EQ(Common_AsciiToWide(nullptr), nullptr);
}

}  // namespace
