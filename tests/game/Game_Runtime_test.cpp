// The conventions every routine follows: compound assignments on slots, truth, and comparisons
// within the runtime's epsilon.
#include <gtest/gtest.h>

#include "core/Function_Math.h"
#include "game/Game_Runtime.h"

namespace {

TEST(GameRuntime, CompoundAssignmentsLeaveAStringSlotAsItIs) {
  ScriptValue slot = ScriptValue_String("hi");
  Game_Subtract(slot, 1);
  Game_Add(slot, 2);
  ScriptValue real = ScriptValue_Real(3);
  Game_AddValue(slot, real);
  ASSERT_TRUE(slot.IsString());
  EXPECT_STREQ(slot.text, "hi");
  ScriptValue more = ScriptValue_String(" there");
  Game_AddValue(slot, more);  // strings join
  EXPECT_STREQ(slot.text, "hi there");
  Game_Store(slot, 4);  // a constant store replaces the string
  EXPECT_TRUE(slot.IsReal());
  EXPECT_EQ(slot.real, 4.0);
  Game_AddValue(slot, real);
  Game_Subtract(slot, 0.5);
  EXPECT_EQ(slot.real, 6.5);
  ScriptValue_Free(&more);
  ScriptValue_Free(&slot);
}

TEST(GameRuntime, TruthAndComparisonsUseTheEpsilon) {
  double saved = g_MathEpsilon;
  g_MathEpsilon = 0.00001;
  EXPECT_TRUE(Game_IsZero(0.000001));  // a timer this close to 0 has run out
  EXPECT_FALSE(Game_IsZero(0.0001));
  EXPECT_TRUE(Game_Equal(1.0, 1.000001));
  EXPECT_FALSE(Game_Greater(128.000001, 128));
  EXPECT_TRUE(Game_Greater(128.0001, 128));
  EXPECT_TRUE(Game_AtMost(360.000001, 360));
  EXPECT_FALSE(Game_Less(-0.000001, 0));
  EXPECT_TRUE(Game_Less(-0.0001, 0));
  g_MathEpsilon = 0.1;  // math_set_epsilon reaches the routines
  EXPECT_TRUE(Game_Equal(1.0, 1.05));
  g_MathEpsilon = saved;

  EXPECT_FALSE(Game_True(ScriptValue_Real(0.5)));
  EXPECT_TRUE(Game_True(ScriptValue_Real(0.51)));
  ScriptValue text = ScriptValue_String("1");
  EXPECT_FALSE(Game_True(text));
  ScriptValue_Free(&text);
  EXPECT_EQ(Game_Trunc(ScriptValue_Real(100034.9)), 100034);
  EXPECT_EQ(Game_Trunc(ScriptValue_Real(-2.7)), -2);
}

}  // namespace
