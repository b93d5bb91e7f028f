/*
 * Checks the pieces the ds_ structures share: how two values compare, how ids are handed out, and
 * how the comparison precision is set. The precision is a global that comparisons read, so the
 * tests that change it hold a guard that puts it back. Ids are tested on a table of plain ints and
 * again through the list built-ins.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "DS_Call_test.h"
#include "library/DS_List.h"
#include "library/DS_Map.h"
#include "library/DS_Values.h"

using dstest::Val;

namespace {

// Saves the precision when made and restores it on leaving the scope, so it must be declared
// before the first change.
struct PrecisionGuard {
  double saved = g_DSPrecision;
  ~PrecisionGuard() { g_DSPrecision = saved; }
};

int Compare(const Val& a, const Val& b) { return DS_CompareValues(&a.v, &b.v); }

TEST(DSCompareValues, RealsCompareInSinglePrecisionWithinThePrecision) {
  PrecisionGuard guard;
  struct Case {
    double a, b;
    int expected;
  } cases[] = {
      {0.1 + 0.2, 0.3, 0},
      {1.0, 1.00000002, 0},
      {1.0, 1.001, -1},
      {1.001, 1.0, 1},
      {16777216.0, 16777217.0, 0},  // the same single-precision value
  };
  // As floats, 1.00000002 rounds to 1 and 16777217 to 16777216, so both pairs are equal; 1.001
  // stays further from 1 than the default precision allows.
  for (const Case& c : cases) EXPECT_EQ(Compare(c.a, c.b), c.expected) << c.a << " vs " << c.b;

  // Equality needs a difference strictly below the precision. With 0 even a difference of 0 fails,
  // and the result falls to 1.
  g_DSPrecision = 0;
  EXPECT_EQ(Compare(1.0, 1.0), 1) << "with precision 0 not even a real equals itself";
  EXPECT_EQ(Compare(16777216.0, 16777217.0), 1);
}

TEST(DSCompareValues, MixedKindsOrderRealsFirstAndArraysMatchNothing) {
  Val s("a"), r(1.0), empty;
  empty.v = ScriptValue{};
  empty.v.kind = VALUE_STRING;  // a string without text
  ScriptValue arr{};
  arr.kind = VALUE_ARRAY;
  arr.array = ValueArray_Create();

  EXPECT_EQ(Compare(r, s), -1);
  EXPECT_EQ(Compare(s, r), 1);
  EXPECT_EQ(Compare("a", "b"), -1);
  // 0xC3 is 195 against 97 for "a"; as a signed char it would be negative and sort first.
  EXPECT_EQ(Compare("\xC3", "a"), 1) << "bytes compare unsigned";
  EXPECT_EQ(Compare(s, s), 0);
  EXPECT_EQ(Compare(empty, empty), 1);
  // Anything involving an array gives 1 in either order, so the result means "no match" here and
  // cannot be used to sort.
  EXPECT_EQ(DS_CompareValues(&arr, &arr), 1);
  EXPECT_EQ(DS_CompareValues(&s.v, &arr), 1);
  EXPECT_EQ(DS_CompareValues(&arr, &s.v), 1);
  ScriptValue marked = DS_MarkedValue(3, DS_MARK_LIST);
  EXPECT_EQ(DS_CompareValues(&marked, &r.v), 1) << "a marked value is not a plain real";
  ScriptValue_Free(&arr);
}

TEST(DSIndexTable, TakesTheLowestFreeIdAndGrowsBySixteen) {
  DSIndexTable<int> table;
  int a = 0, b = 0, c = 0, d = 0, e = 0;
  EXPECT_EQ(table.Add(&a), 0);
  EXPECT_EQ(table.Add(&b), 1);
  EXPECT_EQ(table.Add(&c), 2);
  EXPECT_EQ(table.capacity, 16);
  EXPECT_EQ(table.Take(1), &b);  // as a destroy does
  // Id 1 was just freed and is refilled before the table extends. The next add then takes 3, and
  // the length ends at 4 after five adds.
  EXPECT_EQ(table.Add(&d), 1);
  EXPECT_EQ(table.Add(&e), 3);
  EXPECT_EQ(table.length, 4);
  EXPECT_EQ(table.Get(-1), nullptr);
  EXPECT_EQ(table.Get(4), nullptr);
  // Only the pointer array belongs to the memory manager; the entries point at local ints.
  MemoryManager::Free(table.entries);
}

TEST(DSIndexTable, DestroyedListIdIsHandedOutNext) {
  Val a = dstest::Call("ds_list_create", {});
  Val b = dstest::Call("ds_list_create", {});
  Val c = dstest::Call("ds_list_create", {});
  dstest::Call("ds_list_destroy", {b});
  Val again = dstest::Call("ds_list_create", {});
  // The three creates took the lowest free ids in turn, so nothing below b is free, whatever ids
  // were in use before.
  EXPECT_EQ(again.real(), b.real());
  for (const Val& id : {a, again, c}) dstest::Call("ds_list_destroy", {id});
}

TEST(DSPrecision, SetPrecisionStoresTheAbsoluteValue) {
  PrecisionGuard guard;
  dstest::Call("ds_set_precision", {-0.5});
  EXPECT_EQ(g_DSPrecision, 0.5);
}

}  // namespace
