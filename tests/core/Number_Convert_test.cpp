/*
 * Checks the conversions from double to integer against fixed values. A table feeds each input to
 * both the rounding and the truncating 32-bit form, and single checks cover the unsigned, 64-bit
 * and floor forms.
 */
#include "core/values/Number_Convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

struct Case {
  double in;
  int32_t round;
  int32_t trunc;
};

TEST(NumberConvert, RoundAndTruncateTable) {
  // Ties round to the even neighbour, so 1.5 and 2.5 both give 2. Input that has no int32_t value
  // gives INT32_MIN.
  const Case cases[] = {
      {0.5, 0, 0},          {1.5, 2, 1},
      {2.5, 2, 2},          {-0.5, 0, 0},
      {-1.5, -2, -1},       {-2.7, -3, -2},
      {2147483647.0, INT32_MAX, INT32_MAX},
      {2147483647.4, INT32_MAX, INT32_MAX},
      {2147483648.0, INT32_MIN, INT32_MIN},  // 2^31: out of range
      {-2147483648.0, INT32_MIN, INT32_MIN},
      {-2147483649.0, INT32_MIN, INT32_MIN},  // -2^31-1: out of range
      {kNaN, INT32_MIN, INT32_MIN},
      {kInf, INT32_MIN, INT32_MIN},
      {-kInf, INT32_MIN, INT32_MIN},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Convert::RoundToInt32(c.in), c.round) << c.in;
    EXPECT_EQ(Convert::TruncToInt32(c.in), c.trunc) << c.in;
  }
}

TEST(NumberConvert, UnsignedLowBitsAndWideForms) {
  // 4294967297.9 truncates to 2^32 + 1, whose low 32 bits are 1.
  EXPECT_EQ(Convert::TruncToUInt32Low(4294967297.9), 1u);
  EXPECT_EQ(Convert::TruncToUInt32Low(-1.0), 0xFFFFFFFFu);
  EXPECT_EQ(Convert::TruncToInt64(kNaN), INT64_MIN);
  EXPECT_EQ(Convert::RoundToInt64(4.5), 4);
  EXPECT_EQ(Convert::FloorToInt32(-0.5), -1);
}

}  // namespace
