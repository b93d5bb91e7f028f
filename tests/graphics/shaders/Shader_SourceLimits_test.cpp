// The bounds on a program's text before the shader compiler reads it: what counts as nesting,
// and where the bounds lie.
#include <gtest/gtest.h>

#include <string>

#include "platform/shader/glslang/Shader_SourceLimits.h"

namespace {

// A count of zero or less gives an empty string. The cases below lean on exact counts, 256 against
// 257, so the loop must append exactly `times` pieces.
std::string Repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

}  // namespace

// Each case sits at the bound of 256 levels or far beyond what a plain count of symbols would
// allow. Mixed kinds of bracket share one count: 100 pairs of "{(" open 200 levels and 57 "[" make
// 257. Prefix operators count singly, so 129 times "- !" is 258.
TEST(ShaderSourceLimitsTest, NestingCountsWhatTheParserRecursesThrough) {
  const struct {
    const char* what;
    std::string text;
    // True when the check must return an empty error, which is how it reports success.
    bool within;
  } cases[] = {
      {"256 parentheses", Repeat("(", 256) + "a" + Repeat(")", 256), true},
      {"257 parentheses", Repeat("(", 257) + "a" + Repeat(")", 257), false},
      {"brackets of all kinds together", Repeat("{(", 100) + Repeat("[", 57), false},
      {"brackets in comments", "// " + Repeat("(", 1000) + "\n/* " + Repeat("{", 1000) + " */ a = 1;", true},
      {"brackets in a string", "\"" + Repeat("(", 1000) + "\" a = 1;", true},
      {"statements one after another", Repeat("if (a) b = 1; if (a) { b = 2; } for (;;) { } do { } while (a);", 500),
       true},
      {"an else-if chain with blocks", Repeat("if (a) { b = 1; } else ", 257) + "b = 2;", false},
      {"an else-if chain of statements", Repeat("if (a) b = 1; else ", 257) + "b = 2;", false},
      {"controlled statements nested without blocks", Repeat("while (a) ", 257) + "b = 1;", false},
      {"binary operators", "a" + Repeat(" - b", 1000) + ";", true},
      {"prefix operators one on another", Repeat("- !", 129) + " a", false},
      {"decrements one on another", Repeat("--", 257) + " a", false},
      {"prefix operators spread out", Repeat("a = -b + !c - ~d * -(e--);", 300), true},
  };
  for (const auto& c : cases) {
    std::string error = ShaderSource_CheckLimits(c.text, false);
    EXPECT_EQ(error.empty(), c.within) << c.what << ": " << error;
  }
}

TEST(ShaderSourceLimitsTest, ErrorsNameTheBoundAndTheLine) {
  std::string deep = "float a;\n// (((\nfloat b =\n" + Repeat("(", 300) + "1" + Repeat(")", 300) + ";";
  EXPECT_EQ(ShaderSource_CheckLimits(deep, false),
            "ERROR: 0:4: the program nests deeper than the 256 levels the shader compiler accepts\n");
  EXPECT_EQ(ShaderSource_CheckLimits(deep, true),
            "ERROR: 0:4: the program with its macros expanded nests deeper than the 256 levels the shader "
            "compiler accepts\n");
  // A text of exactly the bound passes and one more byte fails; blanks count here because the text
  // is checked as written.
  std::string longest(kShaderMaxSourceBytes, ' ');
  EXPECT_EQ(ShaderSource_CheckLimits(longest, false), "");
  EXPECT_EQ(ShaderSource_CheckLimits(longest + " ", false),
            "ERROR: the program is longer than the 131072 bytes the shader compiler accepts\n");
  // Expanded, the blanks the preprocessor puts between tokens do not count.
  std::string tokens = Repeat("a+b;", static_cast<int>(kShaderMaxSourceBytes / 4));
  // Each piece is 8 bytes with 4 that are not blank, so the text is 262144 bytes long, yet counts
  // as 131072 and just fits.
  EXPECT_EQ(ShaderSource_CheckLimits(Repeat("a + b ;\n", static_cast<int>(kShaderMaxSourceBytes / 4)), true), "");
  // The same tokens without blanks fill the bound exactly, so the extra "c" is the byte that
  // passes it.
  EXPECT_EQ(ShaderSource_CheckLimits(tokens + "c", true),
            "ERROR: the program with its macros expanded is longer than the 131072 bytes the shader compiler "
            "accepts\n");
}
