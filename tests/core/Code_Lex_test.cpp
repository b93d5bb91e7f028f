/*
 * Feeds source texts to the tokenizer and compares the kind, text and position of the tokens it
 * returns. Tokens flattens a list into one string for the table tests; tests that look at
 * positions or the end token call the tokenizer directly and free the list themselves.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/compiler/Code_Lex.h"
#include "core/code/Error_Report.h"

namespace {

// "kind:text" for each token before the end token, blank separated.
std::string Tokens(const char* source, bool* ok = nullptr) {
  Code_Error_ResetState();
  CodeTokenList list;
  bool result = Code_Phase1_TokenizeText(nullptr, source, &list);
  if (ok != nullptr) *ok = result;
  std::string out;
  for (int32_t i = 0; i < list.count; ++i) {
    const CodeToken& t = list.tokens[i];
    if (t.kind == TOKEN_END) break;
    if (!out.empty()) out += ' ';
    out += std::to_string(t.kind) + ":" + (t.text != nullptr ? t.text : "<null>");
  }
  // The list is freed after a failed call too, since the result was only noted above.
  CodeTokenList_Free(&list);
  return out;
}

TEST(CodeLex, TokenTable) {
  // Some splits are easy to break: 1.2.3 gives 1.2 and .3, only $ starts a hex number, so 0x1F
  // becomes 0 and the name x1F, and a doubled quote ends one string and starts another. Keywords
  // are case sensitive, so AND is a plain name.
  const struct {
    const char* source;
    const char* tokens;
  } cases[] = {
      {"a<>b", "0:a 207:<> 0:b"},
      {"a=b a:=b", "0:a 101:= 0:b 0:a 101::= 0:b"},
      {"x=.5", "0:x 101:= 1:.5"},
      {"a.b", "0:a 112:. 0:b"},
      {"1.2.3", "1:1.2 1:.3"},
      {"$ff $FF $", "1:$ff 1:$FF 1:$"},
      {"0x1F", "1:0 0:x1F"},
      {"'it''s'", "2:it 2:s"},
      {"\"a'b\"", "2:a'b"},
      {"AND Begin and begin end", "0:AND 0:Begin 201:and 11:begin 12:end"},
      {"h\xc3\xa9llo", "0:h 0:llo"},
      {"a // note\r\nb /* x */ c /* open", "0:a 0:b 0:c"},
      {"x += 1; y ^^ z", "0:x 102:+= 1:1 108:; 0:y 216:^^ 0:z"},
      {"a<<b>>c!=d", "0:a 221:<< 0:b 222:>> 0:c 207:!= 0:d"},
      {"mod div xor not or", "215:mod 214:div 216:xor 203:not 202:or"},
      {"globalvar variable", "30:globalvar 0:variable"},
      {"'open", "2:open  "},
  };
  for (const auto& c : cases) EXPECT_EQ(Tokens(c.source), c.tokens) << c.source;
}

TEST(CodeLex, EmptyTextGivesOnlyTheEndToken) {
  CodeTokenList list;
  ASSERT_TRUE(Code_Phase1_TokenizeText(nullptr, "", &list));
  ASSERT_EQ(list.count, 1);
  EXPECT_EQ(list.tokens[0].kind, TOKEN_END);
  EXPECT_EQ(list.tokens[0].position, 3);  // the length of the padded text
  CodeTokenList_Free(&list);
}

TEST(CodeLex, PositionsAreCharacterIndices) {
  CodeTokenList list;
  // Blanks count towards positions: ab starts at 0, the = is at 3, the quote is at 5 and its text
  // starts at 6.
  ASSERT_TRUE(Code_Phase1_TokenizeText(nullptr, "ab = 'xy'", &list));
  EXPECT_EQ(list.tokens[0].position, 0);
  EXPECT_EQ(list.tokens[1].position, 3);
  EXPECT_EQ(list.tokens[2].position, 6);  // just after the opening quote
  CodeTokenList_Free(&list);
}

TEST(CodeLex, UnknownCharactersStopTokenizing) {
  for (const char* source : {"a # b", "a @ b"}) {
    // Starting from true shows that the tokenizer itself reported the failure.
    bool ok = true;
    Tokens(source, &ok);
    EXPECT_FALSE(ok) << source;
  }
}

TEST(CodeLex, LongIdentifiersAreCollectedWhole) {
  std::string name(2000, 'q');
  EXPECT_EQ(Tokens(name.c_str()), "0:" + name);
}

}  // namespace
