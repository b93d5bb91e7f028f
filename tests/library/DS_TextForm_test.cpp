/*
 * Checks the text form of the ds_ structures by building each one in memory, comparing what
 * WriteToString gives with exact text, and feeding that or damaged text to ReadFromString. Stacks,
 * lists, grids, priority queues and queues share one form: hex digits of little-endian 32-bit
 * words, first an id for the kind of structure, then its sizes, then its values, each led by a
 * kind word. Maps use a separate form of comma-separated entries. Nested arrays are also sent
 * through the ds_list built-ins, where a refused write must reach the console.
 */
#include <gtest/gtest.h>

#include <string>

#include "DS_Call_test.h"
#include "core/Memory_Manager.h"
#include "library/DS_Grid.h"
#include "library/DS_List.h"
#include "library/DS_Map.h"
#include "library/DS_PriorityQueue.h"
#include "library/DS_Queue.h"
#include "library/DS_Stack.h"
#include "library/DS_TextForm.h"
#include "library/DS_Values.h"
#include "support/Capture_Console.h"
#include "support/Nested_Arrays.h"

using dstest::Val;

namespace {

// Takes a memory-manager text into a std::string.
std::string Take(char* text) {
  // A null text becomes an empty string, so a check against "" cannot tell the two apart. The copy
  // has to be made before the free below, since the writer's text is the caller's to release.
  std::string s = text ? text : "";
  MemoryManager::Free(text);
  return s;
}

TEST(DSTextForm, ByteStreamFormsAreExact) {
  Val one(1.0), ab("ab"), three(3.0), x("x"), five(5.0);
  CDS_Stack stack;
  stack.Push(&one.v);
  stack.Push(&ab.v);
  // 65000000 is id 101 and 02000000 the count. The real 1 is kind 0 and eight bytes ending in
  // F03F; "ab" is kind 1, length 2 and the bytes 6162.
  EXPECT_EQ(Take(stack.WriteToString()), "650000000200000000000000000000000000F03F01000000020000006162");

  CDS_List list;
  list.Add(&three.v);
  list.Add(&x.v);
  EXPECT_EQ(Take(list.WriteToString()), "2D01000002000000000000000000000000000840010000000100000078");

  CDS_Grid grid(1, 2);
  grid.Set(0, 0, 1, &five.v);
  // After id 601, width 1 and height 2 comes the untouched cell as a real 0, then the 5 that was
  // set at column 0, row 1.
  EXPECT_EQ(Take(grid.WriteToString()),
            "590200000100000002000000000000000000000000000000000000000000000000001440");

  CDS_Priority prio;
  prio.Add(&x.v, &one.v);
  // The priority comes before its value: the real 1 first, then "x", although Add takes them the
  // other way round.
  EXPECT_EQ(Take(prio.WriteToString()), "F50100000100000000000000000000000000F03F010000000100000078");

  CDS_List empty;
  EXPECT_EQ(Take(empty.WriteToString()), "2D01000000000000");
}

TEST(DSTextForm, QueueWritesEverySlotAndReadsBack) {
  CDS_Queue q;
  for (int i = 0; i < 20; ++i) {
    Val v(i);
    q.Enqueue(&v.v);
  }
  for (int i = 0; i < 3; ++i) {
    ScriptValue out;
    q.Dequeue(&out);
  }
  std::string text = Take(q.WriteToString());
  // id 201, end 20, head 3, 32 slots, then 32 records of 12 bytes.
  EXPECT_EQ(text.substr(0, 32), "C9000000140000000300000020000000");
  // The text keeps the whole capacity, not just the 17 live values: 16 header bytes and 32 slots
  // of 12 bytes make 400 bytes, or 800 hex digits.
  EXPECT_EQ(text.size(), (16u + 32u * 12u) * 2u);
  // Dequeued slots hold the real 0, not the values handed out.
  EXPECT_EQ(text.substr(32, 24), "000000000000000000000000");

  CDS_Queue back;
  ASSERT_TRUE(back.ReadFromString(text.c_str()));
  // Size is end minus head, 20 - 3 = 17, and the head is the value enqueued fourth, the real 3.
  EXPECT_EQ(back.Size(), 17);
  EXPECT_EQ(back.Head()->real, 3.0);
  EXPECT_EQ(back.Capacity(), 32);

  // Dead slots read from a text hold nothing afterwards, so compaction loses no value.
  CDS_Queue strings;
  // The header gives end 2, head 1 and 3 slots, and the slots hold "a", "b" and "c". Only slot 1
  // lies between head and end, so "b" alone is live; slots 0 and 2 are written back as real 0.
  ASSERT_TRUE(strings.ReadFromString(
      "C9000000020000000100000003000000010000000100000061010000000100000062010000000100000063"));
  ASSERT_EQ(strings.Size(), 1);
  EXPECT_STREQ(strings.Head()->text, "b");
  EXPECT_EQ(Take(strings.WriteToString()),
            "C9000000020000000100000003000000000000000000000000000000010000000100000062000000000000000000000000");
}

TEST(DSTextForm, RoundTripsValuesOfEveryKind) {
  // A 2-row array: [[1, "a"], []] inside a list with a string and a string without text.
  ScriptValue arr{};
  Val one(1.0), a("a");
  ScriptValue_WriteElement(&arr, &one.v, 0);
  ScriptValue_WriteElement(&arr, &a.v, 1);
  CDS_List list;
  list.Add(&arr);
  // The list must stay whole after this free: the array is read back from the list's text further
  // down.
  ScriptValue_Free(&arr);
  Val x("x"), noText;
  noText.v.kind = VALUE_STRING;
  list.Add(&x.v);
  list.Add(&noText.v);

  CDS_List back;
  ASSERT_TRUE(back.ReadFromString(Take(list.WriteToString()).c_str()));
  ASSERT_EQ(back.Size(), 3);
  const ScriptValue* v0 = back.GetValue(0);
  ASSERT_EQ(v0->kind, static_cast<uint32_t>(VALUE_ARRAY));
  // Both elements were written to one row, so a single row of two items is expected.
  ASSERT_EQ(v0->array->rowCount, 1);
  ASSERT_EQ(v0->array->rows[0].length, 2);
  EXPECT_EQ(v0->array->rows[0].items[0].real, 1.0);
  EXPECT_STREQ(v0->array->rows[0].items[1].text, "a");
  EXPECT_EQ(DS_CompareValues(back.GetValue(1), &x.v), 0);
  EXPECT_EQ(back.GetValue(2)->kind, static_cast<uint32_t>(VALUE_STRING));
  // A string without text keeps its kind and comes back with a null pointer, not an empty buffer,
  // so code that reads such a value has to allow for null.
  EXPECT_EQ(back.GetValue(2)->text, nullptr);
  EXPECT_EQ(Take(back.WriteToString()), Take(list.WriteToString()));
}

TEST(DSTextForm, ReadersRefuseOtherKindsAndHostileCounts) {
  Val keep(7.0);
  CDS_List list;
  list.Add(&keep.v);
  // Each text breaks one rule. The counts are little-endian, so FFFFFF7F claims 2147483647 values
  // with four bytes behind it, FFFFFFFF is -1, and the string claims 16 bytes where three follow.
  struct Case {
    const char* why;
    const char* text;
  } refused[] = {
      {"a stack's text", "650000000200000000000000000000000000F03F01000000020000006162"},
      {"count beyond the bytes", "2D010000FFFFFF7F00000000"},
      {"negative count", "2D010000FFFFFFFF"},
      {"string longer than the bytes", "2D010000010000000100000010000000616263"},
      {"array rows beyond the bytes", "2D01000001000000020000000000FF7F"},
      {"empty text", ""},
  };
  for (const Case& c : refused) {
    EXPECT_FALSE(list.ReadFromString(c.text)) << c.why;
    // A refused read must leave the old content alone, so the 7 added before the loop has to
    // survive every case.
    ASSERT_EQ(list.Size(), 1) << c.why;
    EXPECT_EQ(list.GetValue(0)->real, 7.0) << c.why;
  }

  CDS_Queue q;
  // The words after the id are end, head and slot count: here end 5 with head 6, and in the next
  // text end 9 with no slots at all.
  EXPECT_FALSE(q.ReadFromString("C9000000050000000600000000000000")) << "head past end";
  EXPECT_FALSE(q.ReadFromString("C9000000090000000000000000000000")) << "end past the slots";
  CDS_Grid g(1, 1);
  // 65535 by 65535 is 4294836225 cells, more than a signed 32-bit product can hold.
  EXPECT_FALSE(g.ReadFromString("59020000FFFF0000FFFF0000")) << "cells beyond the bytes";
  EXPECT_FALSE(g.ReadFromString("59020000FFFFFF7F00000000")) << "a huge grid without cells";
  EXPECT_EQ(g.Width(), 1);
  // E8030000 is 1000. A grid with no cells is accepted at this width, while 2147483647 by 0 above
  // is refused, so having no cells to store does not excuse a huge side.
  ASSERT_TRUE(g.ReadFromString("59020000E803000000000000"));
  EXPECT_EQ(g.Width(), 1000);
  EXPECT_EQ(g.Height(), 0);
}

TEST(DSTextForm, ShortenedTextReadsMissingValuesAsZero) {
  CDS_List list;
  // Count 2, one real 3 record, then a kind word whose real is cut off.
  ASSERT_TRUE(list.ReadFromString("2D010000020000000000000000000000000008400000"));
  // Being cut short is not damage here: the count of 2 stands, and the second value, with only two
  // bytes left of its record, becomes a real 0.
  ASSERT_EQ(list.Size(), 2);
  EXPECT_EQ(list.GetValue(0)->real, 3.0);
  EXPECT_EQ(list.GetValue(1)->real, 0.0);
  CDS_Stack stack;
  // With nothing after the id, the missing count is read as 0.
  ASSERT_TRUE(stack.ReadFromString("65000000"));
  EXPECT_EQ(stack.Size(), 0);
}

// A text nesting arrays deeper than any writer writes is taken as damaged, not followed.
TEST(DSTextForm, DeeplyNestedArraysAreRefused) {
  std::string text = "2D01000001000000";
  // Each pass opens an array of one row and one item, the next array being that item. The loop
  // runs through the limit itself, so the text nests exactly one level too many.
  for (int i = 0; i <= kMaxStoredArrayNesting; ++i) text += "020000000100000001000000";
  text += "0000000000000000000000000";
  CDS_List list;
  EXPECT_FALSE(list.ReadFromString(text.c_str()));
}

// Arrays nested as deep as games nest them come back from the runner's own list text; a value
// nested deeper than any reader follows is refused by the writer, which says so, rather than
// written into a text that reads back as nothing.
TEST(DSTextForm, NestedArraysComeBackFromTheRunnersOwnText) {
  CapturedOutput console;
  for (int levels : testsupport::kNestingDepths) {
    SCOPED_TRACE(levels);
    // The limit is inclusive: a value nested exactly kMaxStoredArrayNesting levels is still
    // written.
    const bool written = levels <= kMaxStoredArrayNesting;
    Val nested;
    nested.v = testsupport::NestedArray(levels);
    Val list = dstest::Call("ds_list_create", {});
    dstest::Call("ds_list_add", {list, nested});
    Val text = dstest::Call("ds_list_write", {list});
    Val copy = dstest::Call("ds_list_create", {});
    // This value tells the outcomes apart: a successful read replaces it, and a refused one leaves
    // it in place.
    dstest::Call("ds_list_add", {copy, "kept"});
    dstest::Call("ds_list_read", {copy, text});
    if (written) {
      ASSERT_EQ(dstest::Call("ds_list_size", {copy}).real(), 1);
      EXPECT_EQ(testsupport::ArrayNesting(dstest::Call("ds_list_find_value", {copy, 0}).v), levels);
      // The capture spans all depths and is not reset between them, so a refused depth listed
      // before a written one would leave its message here and fail this check.
      EXPECT_EQ(console.text, "");
    } else {
      EXPECT_TRUE(text.str().empty()) << text.str().size() << " characters";
      EXPECT_EQ(dstest::Call("ds_list_find_value", {copy, 0}).str(), "kept");
      EXPECT_EQ(console.text, "ds_list_write: a value whose arrays nest more than " +
                                  std::to_string(kMaxStoredArrayNesting) + " levels deep cannot be written\n");
    }
    dstest::Call("ds_list_destroy", {list});
    dstest::Call("ds_list_destroy", {copy});
  }
}

// A marked value is written as its kind word alone; read back it owns nothing.
TEST(DSTextForm, MarksAreNeverReadBackFromText) {
  int32_t nestedId = g_DSLists.Add(new CDS_List());
  CDS_List owner;
  ScriptValue mark = DS_MarkedValue(nestedId, DS_MARK_LIST);
  owner.Add(&mark);
  std::string text = Take(owner.WriteToString());
  // The single value is the kind word 0x40000000, with no trace of the nested list's id.
  EXPECT_EQ(text, "2D0100000100000000000040");

  CDS_List back;
  ASSERT_TRUE(back.ReadFromString(text.c_str()));
  ASSERT_EQ(back.Size(), 1);
  EXPECT_EQ(back.GetValue(0)->kind, 0u);
  // The reader's list is cleared first, while the nested list is still alive, to show that it
  // releases nothing. Clearing the owner then does release it.
  back.Clear();
  EXPECT_NE(g_DSLists.Get(nestedId), nullptr);
  owner.Clear();
  EXPECT_EQ(g_DSLists.Get(nestedId), nullptr);
}

TEST(DSTextForm, MapTextForm) {
  struct RealCase {
    double real;
    const char* hex;
  } reals[] = {{0, ""}, {1, "3FF0"}, {0.5, "3FE0"}, {-1, "BFF0"}, {2, "40"}, {100, "4059"}, {0.1, "3FB999999999999A"}};
  // A real is written as its big-endian bytes with the trailing zero bytes dropped: 1 is
  // 3FF0000000000000 and gives 3FF0, 0 gives nothing, and 0.1 needs all eight bytes.
  for (const RealCase& c : reals) {
    CDS_HashMap map;
    Val key("id"), value(c.real);
    map.Add(&key.v, &value.v);
    EXPECT_EQ(Take(map.WriteToString()), std::string("1:6964:") + c.hex);
  }
  CDS_HashMap map;
  Val zero(0.0), abc("abc");
  map.Add(&zero.v, &abc.v);
  // The leading digit adds 1 for a string key and 2 for a string value. Here the key is the real
  // 0, which has no digits, and the value is "abc".
  EXPECT_EQ(Take(map.WriteToString()), "2::616263");
  CDS_HashMap empty;
  EXPECT_EQ(Take(empty.WriteToString()), "");

  CDS_HashMap two;
  Val b("b"), a("a");
  two.Add(&a.v, &zero.v);
  two.Add(&b.v, &abc.v);
  // The entry added second is written first, so the text does not follow the order of adding.
  EXPECT_EQ(Take(two.WriteToString()), "3:62:616263,1:61:");

  // An array has no form in a map's text: it goes as a number, and the console says so.
  CapturedOutput console;
  EXPECT_EQ(Take(two.WriteToString()), "3:62:616263,1:61:");
  EXPECT_EQ(console.text, "");
  Val nested;
  nested.v = testsupport::NestedArray(1);
  CDS_HashMap withArray;
  withArray.Add(&a.v, &nested.v);
  // Because the notice comes once in a run, this has to be the first write of a map with arrays in
  // the process; an earlier one in another test would leave the capture empty.
  EXPECT_EQ(Take(withArray.WriteToString()), "1:61:");
  EXPECT_EQ(console.text, "ds_map_write: the map holds arrays, which its text keeps as numbers only\n");
  // Once in a run: a game that writes such a map every step is told once.
  EXPECT_EQ(Take(withArray.WriteToString()), "1:61:");
  EXPECT_EQ(console.text, "ds_map_write: the map holds arrays, which its text keeps as numbers only\n");
}

TEST(DSTextForm, MapReaderReadsEntriesAsWritten) {
  CDS_HashMap map;
  ASSERT_TRUE(map.ReadFromString("0::3FF0"));
  Val zero(0.0);
  ASSERT_NE(map.Find(&zero.v), nullptr);
  EXPECT_EQ(map.Find(&zero.v)->value.real, 1.0);

  ASSERT_TRUE(map.ReadFromString("3:616263:"));
  Val abc("abc");
  EXPECT_EQ(map.Size(), 1) << "reading replaces the entries";
  ASSERT_NE(map.Find(&abc.v), nullptr);
  EXPECT_EQ(map.Find(&abc.v)->value.kind, static_cast<uint32_t>(VALUE_STRING));

  ASSERT_TRUE(map.ReadFromString("1:61:3ff0,1:61:40"));
  // The reader adds entries without looking for an equal key, and it takes lower-case hex digits
  // too.
  EXPECT_EQ(map.Size(), 2) << "a key named twice gives two entries";

  // Malformed texts never read outside the text.
  for (const char* text : {"1", "1:", "3:6", "0:FFFFFFFFFFFFFFFFFFFF:", ",,,", "2::zz"}) {
    // Unlike the other readers, the map's reports success even for malformed text, so its result
    // says nothing about whether the text was well formed.
    EXPECT_TRUE(map.ReadFromString(text)) << text;
  }

  CDS_HashMap source;
  for (const char* k : {"x", "y", "z"}) {
    Val key(k), value(k);
    source.Add(&key.v, &value.v);
  }
  CDS_HashMap copy;
  copy.ReadFromString(Take(source.WriteToString()).c_str());
  // Equal texts show that the order of the entries survives the round trip as well as their
  // content.
  EXPECT_EQ(Take(copy.WriteToString()), Take(source.WriteToString()));
}

}  // namespace
