/*
 * Checks how ScriptValues are printed, indexed, copied and released. A flat index addresses rows
 * of 32000 items, so 32001 means row 1, column 1, and -1 stands for the whole value. Arrays are
 * shared through a reference count and split on a write, while strings are duplicated on copy.
 * Failed indexing is recorded in the global ArrayIndexError, which the tests reset before they
 * provoke a failure.
 */
#include "core/values/Value_Script.h"

#include <gtest/gtest.h>

#include <string>

#include "core/Memory_Manager.h"

namespace {

// The append call allocates and grows the buffer behind start, so the three variables begin as
// null and 0 and the block goes back to MemoryManager afterwards.
std::string ToText(const ScriptValue& v) {
  char* start = nullptr;
  char* cursor = nullptr;
  int capacity = 0;
  ScriptValue_AppendAsText(&cursor, &start, &capacity, &v);
  std::string out = start ? start : "";
  MemoryManager::Free(start);
  return out;
}

ScriptValue Real(double r) { return ScriptValue_Real(r); }

TEST(ScriptValue, TextOfRealsAndArrays) {
  // Whole numbers print without decimals and others with two, but 3e9 exceeds a 32-bit integer and
  // gets decimals too. -0.125 is an exact tie and prints as -0.12.
  const std::pair<double, const char*> reals[] = {
      {3.0, "3"}, {2.5, "2.50"}, {3e9, "3000000000.00"}, {-7.0, "-7"}, {-0.125, "-0.12"}};
  for (auto [r, text] : reals) EXPECT_EQ(ToText(Real(r)), text) << r;

  ScriptValue a{};
  ScriptValue one = Real(1), two = Real(2), three = Real(3), four = Real(4);
  ScriptValue_WriteElement(&a, &one, 0);
  ScriptValue_WriteElement(&a, &two, 1);
  ScriptValue_WriteElement(&a, &three, 32000);
  ScriptValue_WriteElement(&a, &four, 32001);
  // Rows follow one another without a separator: "1,2" and "3,4" run together as "1,23,4".
  EXPECT_EQ(ToText(a), "{ 1,23,4 }");
  ScriptValue_Free(&a);

  ScriptValue empty{};
  empty.kind = VALUE_ARRAY;
  empty.array = ValueArray_Create();
  EXPECT_EQ(ToText(empty), "{  }");
  ScriptValue_Free(&empty);
}

TEST(ScriptValue, ReadElementOfRealAndWholeArray) {
  ScriptValue r = Real(9), out{};
  // A plain real answers with itself whatever the index.
  EXPECT_TRUE(ScriptValue_ReadElement(&out, &r, 5));
  EXPECT_EQ(out.real, 9);

  ScriptValue a{};
  ScriptValue_WriteElement(&a, &r, 0);
  EXPECT_TRUE(ScriptValue_ReadElement(&out, &a, -1));
  EXPECT_EQ(out.array, a.array);
  EXPECT_EQ(a.array->refCount, 2);
  ScriptValue_Free(&out);
  ScriptValue_Free(&a);
}

TEST(ScriptValue, WriteGrowsRowsAndItems) {
  ScriptValue a{}, v = Real(5), out{};
  ScriptValue_WriteElement(&a, &v, 3);
  ASSERT_EQ(a.array->rowCount, 1);
  // Writing item 3 makes the row four long, and the skipped items become real 0.
  EXPECT_EQ(a.array->rows[0].length, 4);
  EXPECT_EQ(a.array->rows[0].items[0].real, 0);

  // 64000 is row 2, column 0; row 1 is created along the way but stays empty, which makes the read
  // of 32000 below fail.
  ScriptValue_WriteElement(&a, &v, 64000);
  EXPECT_EQ(a.array->rowCount, 3);
  EXPECT_EQ(a.array->rows[1].length, 0);
  ArrayIndexError = {};
  EXPECT_FALSE(ScriptValue_ReadElement(&out, &a, 32000));
  EXPECT_EQ(ArrayIndexError.failed, 1);
  EXPECT_EQ(ArrayIndexError.row, 1);
  EXPECT_EQ(ArrayIndexError.column, 0);
  EXPECT_EQ(ArrayIndexError.rowCount, 3);
  EXPECT_EQ(ArrayIndexError.rowLength, 0);
  ScriptValue_Free(&a);
}

TEST(ScriptValue, NegativeIndicesWriteNothing) {
  // Divided by 32000, -5 gives row 0 with column -5, and -32000 gives row -1 with column 0, so a
  // negative column and a negative row are both covered.
  for (int32_t index : {-5, -32000}) {
    ScriptValue a{}, v = Real(1);
    ArrayIndexError = {};
    ScriptValue_WriteElement(&a, &v, index);
    EXPECT_EQ(ArrayIndexError.failed, 1) << index;
    ASSERT_TRUE(a.IsArray());
    EXPECT_EQ(a.array->rowCount, 0) << index;
    ScriptValue_Free(&a);
  }
}

TEST(ScriptValue, CopyOnWriteAndSharedFree) {
  ScriptValue a{}, b{}, one = Real(1), two = Real(2), out{};
  ScriptValue_WriteElement(&a, &one, 0);
  ScriptValue_Copy(&b, &a);
  ASSERT_EQ(a.array, b.array);
  // The array has two holders at this point, so the write gives b its own copy and a keeps the
  // value 1.
  ScriptValue_WriteElement(&b, &two, 0);
  EXPECT_NE(a.array, b.array);
  EXPECT_EQ(a.array->refCount, 1);
  EXPECT_EQ(b.array->refCount, 1);
  ScriptValue_ReadElement(&out, &a, 0);
  EXPECT_EQ(out.real, 1);

  // Freeing one holder of a shared array leaves the other's items intact.
  ScriptValue c{};
  ScriptValue_Copy(&c, &a);
  ScriptValue_Free(&a);
  EXPECT_TRUE(a.IsReal());
  ScriptValue_ReadElement(&out, &c, 0);
  EXPECT_EQ(out.real, 1);
  ScriptValue_Free(&b);
  ScriptValue_Free(&c);
}

TEST(ScriptValue, StringsAreDuplicatedAndFreedBlocksBalance) {
  int64_t before = MemoryManager::BlocksInUse();
  {
    ScriptValue s = ScriptValue_String("hello"), t{};
    ScriptValue_Copy(&t, &s);
    EXPECT_NE(t.text, s.text);
    EXPECT_STREQ(t.text, "hello");
    ScriptValue a{};
    ScriptValue_WriteElement(&a, &s, 32005);
    ScriptValue nested{};
    // The nested element keeps its own hold on a's array, so a may be freed first.
    ScriptValue_WriteElement(&nested, &a, 0);
    ScriptValue_Free(&a);
    ScriptValue_Free(&nested);
    ScriptValue_Free(&s);
    EXPECT_TRUE(s.IsString());
    // A freed string keeps its kind with a null text, unlike a freed array, which turns into a
    // real.
    EXPECT_EQ(s.text, nullptr);
    ScriptValue_Free(&t);
  }
  EXPECT_EQ(MemoryManager::BlocksInUse(), before);
}

}  // namespace
