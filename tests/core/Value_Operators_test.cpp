/*
 * Runs the script operators over tables of operands and checks the value or the error text that
 * comes back. An operator call stores its result in its left (or single) operand and returns true;
 * on an error it returns false and the message is read through Code_Error_LastText. That error
 * state outlives a call, so the tests clear it around the cases that are expected to fail. Strings
 * and arrays in a ScriptValue are released by hand, which is why cases that hold them end with
 * ScriptValue_Free.
 */
#include "core/values/Value_Operators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/code/Code_Object.h"
#include "core/code/Error_Report.h"

namespace {

using namespace OperatorCode;

ScriptValue R(double r) { return ScriptValue_Real(r); }
ScriptValue S(const char* t) { return ScriptValue_String(t); }

struct BinaryCase {
  const char* what;
  int op;
  ScriptValue left, right;
  double real;          // expected real, when text is null
  const char* text;     // expected string
};

// Comparisons and logical operators answer with the real 1 or 0, and 0.5 already counts as true
// while 0.4 does not. Bit operators round to an integer first, ties to even, so 1.5 | 0 and 2.5 |
// 0 both give 2. A shift by 33 acts as a shift by 1, and div and mod truncate toward zero: -7 div
// 2 is -3 and -7 mod 3 is -1.
TEST(ValueOperators, BinaryResults) {
  // In doubles 0.1 + 0.2 is 0.30000000000000004, hence the expected 0 in the first row. The
  // quotient 2147483648 of the "smallest div -1" row does not fit a signed 32-bit integer, so a
  // plain int division would overflow there.
  const BinaryCase cases[] = {
      {"0.1 + 0.2 == 0.3 is exact", kEqual, R(0.1 + 0.2), R(0.3), 0, nullptr},
      {"= compares too", kAssign, R(2), R(2), 1, nullptr},
      {"'abc' < 'abd'", kLess, S("abc"), S("abd"), 1, nullptr},
      {"bytes compare unsigned", kGreater, S("\xc3\xa9"), S("z"), 1, nullptr},
      {"a missing text is empty", kEqual, ScriptValue_StringTake(nullptr), S(""), 1, nullptr},
      {"!=", kNotEqual, R(1), R(2), 1, nullptr},
      {">=", kGreaterEqual, R(2), R(2), 1, nullptr},
      {"<=", kLessEqual, R(3), R(2), 0, nullptr},
      {"0.4 && 1", kAnd, R(0.4), R(1), 0, nullptr},
      {"0.5 || 0", kOr, R(0.5), R(0), 1, nullptr},
      {"0.5 ^^ 0", kXorLogical, R(0.5), R(0), 1, nullptr},
      {"1 ^^ 1", kXorLogical, R(1), R(1), 0, nullptr},
      {"reals add", kPlus, R(1.5), R(2), 3.5, nullptr},
      {"strings join", kPlus, S("ab"), S("cd"), 0, "abcd"},
      {"subtract", kMinus, R(1), R(3), -2, nullptr},
      {"3 * 'ab'", kTimes, R(3), S("ab"), 0, "ababab"},
      {"2.5 * 'x' rounds to even", kTimes, R(2.5), S("x"), 0, "xx"},
      {"-1 * 'x'", kTimes, R(-1), S("x"), 0, ""},
      {"divide", kDivide, R(7), R(2), 3.5, nullptr},
      {"7 div 2", kDiv, R(7), R(2), 3, nullptr},
      {"-7 div 2", kDiv, R(-7), R(2), -3, nullptr},
      {"smallest div -1", kDiv, R(-2147483648.0), R(-1), 2147483648.0, nullptr},
      {"-7 mod 3", kMod, R(-7), R(3), -1, nullptr},
      {"7 mod -3", kMod, R(7), R(-3), 1, nullptr},
      {"5.5 mod 2", kMod, R(5.5), R(2), 1.5, nullptr},
      {"1.5 | 0", kBitOr, R(1.5), R(0), 2, nullptr},
      {"2.5 | 0", kBitOr, R(2.5), R(0), 2, nullptr},
      {"6 & 3", kBitAnd, R(6), R(3), 2, nullptr},
      {"6 ^ 3", kBitXor, R(6), R(3), 5, nullptr},
      {"1 << 33", kShiftLeft, R(1), R(33), 2, nullptr},
      {"1 << 31", kShiftLeft, R(1), R(31), -2147483648.0, nullptr},
      {"-8 >> 1", kShiftRight, R(-8), R(1), -4, nullptr},
  };
  for (const BinaryCase& c : cases) {
    Code_Error_ClearAbort();
    // The result replaces left, so the case runs on locals, and these are what the loop releases
    // at its end.
    ScriptValue left = c.left;
    ScriptValue right = c.right;
    EXPECT_TRUE(Code_Operator_Binary(nullptr, 0, c.op, &left, &right)) << c.what;
    if (c.text) {
      // A wrong kind ends the test here, before text is read from a value that holds no string.
      ASSERT_TRUE(left.IsString()) << c.what;
      EXPECT_STREQ(left.text, c.text) << c.what;
    } else {
      ASSERT_TRUE(left.IsReal()) << c.what;
      EXPECT_EQ(left.real, c.real) << c.what;
    }
    ScriptValue_Free(&left);
    ScriptValue_Free(&right);
  }
}

struct ErrorCase {
  int op;
  ScriptValue left, right;
  const char* message;
};

// The count of a string repeat must stand on the left: 3 * 'ab' works, 'x' * 3 is an error. 7 div
// 0.5 reports a division by 0 because the divisor is rounded to an integer first, and 0.5 rounds
// to 0.
TEST(ValueOperators, BinaryErrorsAreReportedAtThePositionGiven) {
  const ErrorCase cases[] = {
      {kEqual, S("a"), R(1), "Cannot compare arguments."},
      {kAnd, S("a"), R(1), "Wrong type of arguments for &&."},
      {kOr, R(1), S("a"), "Wrong type of arguments for ||."},
      {kXorLogical, R(1), S("a"), "Wrong type of arguments for ^^."},
      {kPlus, S("a"), R(1), "Wrong type of arguments to +."},
      {kMinus, S("a"), S("b"), "Wrong type of arguments to -."},
      {kTimes, S("x"), R(3), "Wrong type of arguments to *."},
      {kDivide, R(1), R(0), "Division by 0."},
      {kDivide, S("a"), R(1), "Wrong type of arguments to /."},
      {kDiv, R(7), R(0.5), "Division by 0."},
      {kDiv, R(7), S("a"), "Wrong type of arguments to div."},
      {kMod, R(7), R(0), "Modulo by 0."},
      {kMod, S("a"), R(1), "Wrong type of arguments to mod."},
      {kBitOr, S("a"), R(1), "Wrong type of arguments for |."},
      {kBitAnd, S("a"), R(1), "Wrong type of arguments for &."},
      {kBitXor, S("a"), R(1), "Wrong type of arguments for ^."},
      {kShiftLeft, S("a"), R(1), "Wrong type of arguments for <<."},
      {kShiftRight, S("a"), R(1), "Wrong type of arguments for >>."},
      {999, R(1), R(1), "Internal error: unknown binary operator."},
  };
  CCode code("1 + 2", true);
  for (const ErrorCase& c : cases) {
    Code_Error_ClearAbort();
    ScriptValue left = c.left;
    ScriptValue right = c.right;
    // Offset 4 is the "2" in "1 + 2"; the message counts from one and therefore says position 5.
    EXPECT_FALSE(Code_Operator_Binary(&code, 4, c.op, &left, &right)) << c.message;
    // Must stop the test on null, since building a std::string from a null pointer is undefined.
    ASSERT_NE(Code_Error_LastText(), nullptr);
    EXPECT_EQ(std::string(Code_Error_LastText()), std::string("Error in expression: 1 + 2\n position 5: ") + c.message);
    ScriptValue_Free(&left);
    ScriptValue_Free(&right);
  }
  Code_Error_ClearAbort();
}

TEST(ValueOperators, UnaryOperators) {
  struct {
    int op;
    // 2.5 rounds to 2 before the bits are flipped, and ~2 is -3.
    double in, out;
  } cases[] = {{kNot, 0.4, 1}, {kNot, 0.5, 0}, {kPlus, 3, 3}, {kMinus, 3, -3}, {kBitNot, 2.5, -3}, {kBitNot, 0, -1}};
  for (auto& c : cases) {
    ScriptValue v = R(c.in);
    EXPECT_TRUE(Code_Operator_Unary(nullptr, 0, c.op, &v));
    EXPECT_EQ(v.real, c.out) << c.op << " " << c.in;
  }
  ScriptValue zero = R(0);
  Code_Operator_Unary(nullptr, 0, kMinus, &zero);
  // Negative zero compares equal to zero, so only the sign bit tells a real negation from 0 - x,
  // which would give +0.
  EXPECT_TRUE(std::signbit(zero.real));

  Code_Error_ClearAbort();
  ScriptValue s = S("a");
  EXPECT_FALSE(Code_Operator_Unary(nullptr, 0, kMinus, &s));
  EXPECT_NE(std::string(Code_Error_LastText()).find("Wrong type of arguments to unary operator."), std::string::npos);
  // A failed operator leaves its operand as it was, so the caller still owns the string and has to
  // free it.
  EXPECT_STREQ(s.text, "a");
  ScriptValue_Free(&s);
  Code_Error_ClearAbort();
  // kTimes is valid as a binary operator but has no unary form.
  ScriptValue r = R(1);
  EXPECT_FALSE(Code_Operator_Unary(nullptr, 0, kTimes, &r));
  EXPECT_NE(std::string(Code_Error_LastText()).find("Internal error: unknown unary operator."), std::string::npos);
  Code_Error_ClearAbort();
}

// Equality of arrays compares identity, not contents: a and b hold the same single element and
// still differ.
TEST(ValueOperators, ArraysAreEqualOnlyToThemselves) {
  ScriptValue a{}, b{};
  ScriptValue one = R(1);
  ScriptValue_WriteElement(&a, &one, 0);
  ScriptValue_WriteElement(&b, &one, 0);
  ScriptValue left{};
  ScriptValue_Copy(&left, &a);
  EXPECT_TRUE(Code_Operator_Binary(nullptr, 0, kEqual, &left, &a));
  EXPECT_EQ(left.real, 1);
  // The previous result replaced the array in left with a real, so left must share a's array again
  // before the next comparison.
  ScriptValue_Copy(&left, &a);
  EXPECT_TRUE(Code_Operator_Binary(nullptr, 0, kEqual, &left, &b));
  EXPECT_EQ(left.real, 0);
  ScriptValue_Copy(&left, &a);
  // Ordering two arrays is no error; it succeeds and answers 0.
  EXPECT_TRUE(Code_Operator_Binary(nullptr, 0, kLess, &left, &b));
  EXPECT_EQ(left.real, 0);
  ScriptValue_Free(&a);
  ScriptValue_Free(&b);
}

}  // namespace
