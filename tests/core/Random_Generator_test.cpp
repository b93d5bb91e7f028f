/*
 * Pins the generator's output for given seeds and the ranges of the forms built on its 32-bit
 * draws. All tests share one global generator state, so each sets its own seed before drawing.
 */
#include "core/Random_Generator.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(RandomGenerator, SeedZeroGivesTheKnownFirstReal) {
  EXPECT_EQ(Random_SetSeed(0), 0);
  EXPECT_EQ(Random_GetSeed(), 0);
  EXPECT_DOUBLE_EQ(Random_Real(1.0), 0.15536452387459576);
}

TEST(RandomGenerator, SameSeedSameSequence) {
  Random_SetSeed(12345);
  std::vector<uint32_t> first;
  for (int i = 0; i < 40; ++i) first.push_back(Random_NextU32());  // more than one state cycle
  // Seeding again must reset the whole state, which the 40 draws above have moved on.
  Random_SetSeed(12345);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(Random_NextU32(), first[i]) << i;
  Random_SetSeed(-7);
  EXPECT_EQ(Random_GetSeed(), -7);
  EXPECT_NE(Random_NextU32(), first[0]);
}

TEST(RandomGenerator, RangesOfTheDerivedForms) {
  Random_SetSeed(99);
  for (int i = 0; i < 2000; ++i) {
    double r = Random_Real(10.0);
    EXPECT_GE(r, 0.0);
    EXPECT_LT(r, 10.0);
    int32_t k = Random_Int(-7);
    EXPECT_GE(k, 0);
    EXPECT_LT(k, 7);
    // Here the sign of the range is kept: -5 gives -4 to 0, while Random_Int(-7) gives 0 to 6.
    int64_t big = Random_Int64(-5);
    EXPECT_GE(big, -4);
    EXPECT_LE(big, 0);
    int64_t wide = Random_Int64(INT64_MIN);  // abs() does not fit: still a value in range
    EXPECT_LE(wide, 0);
  }
  EXPECT_GE(Random_Int(INT32_MIN), 0);
  // A zero range has no member; it gives 0 rather than dividing by zero.
  EXPECT_EQ(Random_Int(0), 0);
  EXPECT_EQ(Random_Int64(0), 0);
}

TEST(RandomGenerator, Int64UsesTwoDrawsLowWordFirst) {
  Random_SetSeed(5);
  uint64_t low = Random_NextU32();
  // Clearing the top bit keeps the joined 64-bit value non-negative before the remainder is taken.
  uint64_t high = Random_NextU32() & 0x7FFFFFFFu;
  Random_SetSeed(5);
  EXPECT_EQ(Random_Int64(INT64_MAX), static_cast<int64_t>(((high << 32) | low) % INT64_MAX));
}

}  // namespace
