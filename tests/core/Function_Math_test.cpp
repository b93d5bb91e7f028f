/*
 * Calls the math and string built-ins by name through the function table and compares their
 * results exactly. The suite registers the family once and notes the table's size beforehand, so
 * slots are checked relative to that start. Arguments are wrapped as values, and a result is read
 * back as a real or a text.
 */
#include "core/Function_Math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/Memory_Manager.h"
#include "support/Builtin_Call.h"

namespace {

// Registers the family once and calls built-ins by name through the table.
class MathBuiltins : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    static bool registered = false;
    // If the suite is repeated in one process, registering again would append a second family and
    // move s_first away from the entries that lookups find.
    if (!registered) {
      s_first = Code_Function_Count();
      Function_Math_Init();
      registered = true;
    }
  }

  using Val = testsupport::Val;
  static Val Call(const char* name, std::vector<Val> args) { return testsupport::CallBuiltin(name, args); }
  static double Real(const char* name, std::vector<Val> args) { return Call(name, std::move(args)).real(); }
  static std::string Text(const char* name, std::vector<Val> args) { return Call(name, std::move(args)).str(); }
  static Val R(double x) { return Val(x); }
  static Val S(const char* t) { return Val(t); }

  static int32_t s_first;
};
int32_t MathBuiltins::s_first = 0;

TEST_F(MathBuiltins, RegistrationOrderFixesTableSlots) {
  // Slots count from 0, so 79 entries end at s_first + 78. A built-in inserted in the middle
  // shifts those after it.
  ASSERT_EQ(Code_Function_Count() - s_first, 79);
  EXPECT_STREQ(Code_Function_Entry(s_first)->name, "is_real");
  EXPECT_STREQ(Code_Function_Entry(s_first + 46)->name, "string");
  EXPECT_STREQ(Code_Function_Entry(s_first + 47)->name, "string_format");
  EXPECT_STREQ(Code_Function_Entry(s_first + 69)->name, "point_distance");
  EXPECT_STREQ(Code_Function_Entry(s_first + 78)->name, "math_set_epsilon");
}

// Halves round to the even neighbour, 2.5 to 2 and 3.5 to 4. The comparison is exact, so sin of pi
// has to be 0 and not the tiny remainder that doubles leave. abs gives 0.1 at float precision.
// Angles run counter-clockwise with y pointing down, so a target 10 below lies at 270.
TEST_F(MathBuiltins, RoundingAndTrigonometry) {
  const std::pair<const char*, std::pair<double, double>> cases[] = {
      {"round", {2.5, 2}},   {"round", {3.5, 4}},  {"round", {-2.5, -2}}, {"floor", {-1.5, -2}},
      {"ceil", {-1.5, -1}},  {"sin", {kMathPi, 0}}, {"cos", {0, 1}},       {"abs", {0.1, 0.10000000149011612}},
      {"frac", {-1.5, -0.5}}, {"sign", {-3, -1}},
  };
  for (const auto& [name, io] : cases) EXPECT_EQ(Real(name, {R(io.first)}), io.second) << name << " " << io.first;
  EXPECT_EQ(Real("point_direction", {R(0), R(0), R(0), R(10)}), 270);
  EXPECT_EQ(Real("point_direction", {R(0), R(0), R(-1), R(0)}), 180);
  EXPECT_EQ(Real("point_direction", {R(5), R(5), R(5), R(5)}), 0);
  EXPECT_EQ(Real("lengthdir_x", {R(10), R(90)}), 0);
  EXPECT_EQ(Real("lengthdir_y", {R(10), R(90)}), -10);
}

TEST_F(MathBuiltins, AggregatesAndRandomRanges) {
  EXPECT_EQ(Real("choose", {}), 0);
  EXPECT_EQ(Real("mean", {}), 0);
  // An even count takes the upper of the two middle values: 3 from 1, 2, 3, 4.
  EXPECT_EQ(Real("median", {R(3), R(1), R(2), R(4)}), 3);
  // These are too large for a signed 32-bit integer, so narrowing them before the comparison would
  // fail here.
  EXPECT_EQ(Real("median", {R(3e9), R(4e9), R(5e9)}), 4e9);
  EXPECT_EQ(Real("min", {R(2), R(1), R(1)}), 1);
  EXPECT_EQ(Real("clamp", {R(5), R(10), R(0)}), 0);  // hi wins when lo > hi
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(Real("irandom", {R(0)}), 0);
    double v = Real("irandom", {R(-3)});
    EXPECT_TRUE(v >= -3 && v <= 0) << v;
    double w = Real("irandom_range", {R(5), R(1)});
    EXPECT_TRUE(w >= 1 && w <= 5) << w;
  }
  EXPECT_EQ(Real("irandom", {R(std::nan(""))}), 0);
}

TEST_F(MathBuiltins, ConversionsToAndFromText) {
  // Leading blanks are skipped, as is the two-byte character before the 3 below, and reading stops
  // at the a.
  EXPECT_EQ(Real("real", {S("  12.5abc")}), 12.5);
  EXPECT_EQ(Real("real", {S("\xC3\xA9" "3")}), 3);
  EXPECT_EQ(Real("real", {S("")}), 0);
  EXPECT_EQ(Text("string", {R(3)}), "3");
  EXPECT_EQ(Text("string", {R(2.5)}), "2.50");
  EXPECT_EQ(Text("string_format", {R(1.5), R(4), R(2)}), "1.50");
  EXPECT_FALSE(Text("string_format", {R(1.5), R(1e9), R(2)}).empty());  // no fixed buffer to overflow
}

// Positions count characters from 1. In the copy and char_at rows 0 acts as 1 and a position past
// the end gives nothing, while an insert there appends. Replacing takes matches without overlap,
// "aaaa" to "bb", but string_count counts overlapping ones, 3 in "aaaa".
TEST_F(MathBuiltins, StringBuiltinsTable) {
  struct Case {
    const char* name;
    std::vector<const char*> texts;
    std::vector<double> reals;
    const char* expect;
  };
  const Case cases[] = {
      {"string_copy", {"hello"}, {2, 3}, "ell"},       {"string_copy", {"hello"}, {0, 2}, "he"},
      {"string_copy", {"hello"}, {6, 1}, ""},          {"string_char_at", {"hello"}, {0}, "h"},
      {"string_char_at", {"hello"}, {9}, ""},          {"string_delete", {"hello"}, {2, 2}, "hlo"},
      {"string_delete", {"hello"}, {3, 0}, "hello"},   {"string_delete", {"hello"}, {4, 10}, "hel"},
      {"string_insert", {"XY", "abc"}, {2}, "aXYbc"},  {"string_insert", {"XY", "abc"}, {99}, "abcXY"},
      {"string_replace_all", {"aaaa", "aa", "b"}, {}, "bb"},
      {"string_replace", {"abab", "b", "X"}, {}, "aXab"},
      {"string_repeat", {"ab"}, {2.5}, "abab"},        {"string_repeat", {"ab"}, {-1}, ""},
      {"string_upper", {"stra\xC3\x9F" "e"}, {}, "STRA\xC3\x9F" "E"},
      {"string_lettersdigits", {"a-1_B"}, {}, "a1B"},
      {"chr", {}, {233}, "\xC3\xA9"},                  {"chr", {}, {0}, ""},
  };
  for (const Case& c : cases) {
    std::vector<Val> args;
    for (const char* t : c.texts) args.push_back(S(t));
    for (double r : c.reals) args.push_back(R(r));
    EXPECT_EQ(Text(c.name, args), c.expect) << c.name;
  }
  EXPECT_EQ(Real("string_length", {S("h\xC3\xA9llo")}), 5);
  EXPECT_EQ(Real("string_byte_length", {S("h\xC3\xA9llo")}), 6);
  EXPECT_EQ(Real("string_pos", {S("l"), S("hello")}), 3);
  EXPECT_EQ(Real("string_pos", {S(""), S("hello")}), 0);
  EXPECT_EQ(Real("string_count", {S("aa"), S("aaaa")}), 3);
  EXPECT_EQ(Real("ord", {S("\xC3\xA9")}), 233);
  // The first byte, 0xC3, is 195 and is read as signed: 195 - 256 = -61.
  EXPECT_EQ(Real("string_byte_at", {S("\xC3\xA9"), R(1)}), -61);
}

}  // namespace
