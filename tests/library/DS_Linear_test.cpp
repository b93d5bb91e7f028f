/*
 * Exercises the list, stack, queue and priority containers through their public calls and compares
 * what they hold as text, as slots or as counts of memory blocks. Values go in by address and the
 * containers keep their own copies of strings, while a string popped, dequeued or deleted out of a
 * container belongs to the caller, who frees it. Nested lists and maps live in the global tables
 * g_DSLists and g_DSMaps; a marked value makes the list holding it their owner, a plain real with
 * the same id does not. The comparison precision is global too, so a test that changes it must put
 * it back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DS_Call_test.h"
#include "core/Memory_Manager.h"
#include "core/Random_Generator.h"
#include "library/DS_List.h"
#include "library/DS_Map.h"
#include "library/DS_PriorityQueue.h"
#include "library/DS_Queue.h"
#include "library/DS_Stack.h"
#include "library/DS_Values.h"

using dstest::Val;

namespace {

// Puts the global precision back when the scope ends, also when a failed assertion leaves the test
// early. Without it a precision of 0 would carry over into later tests that compare close reals.
struct PrecisionGuard {
  double saved = g_DSPrecision;
  ~PrecisionGuard() { g_DSPrecision = saved; }
};

// The list as text: reals with %g, strings quoted.
std::string Dump(const CDS_List& list) {
  std::string out;
  for (int32_t i = 0; i < list.Size(); ++i) {
    const ScriptValue* v = list.GetValue(i);
    if (!out.empty()) out += ",";
    // Any kind other than a string takes the real branch, so a mark would print as whatever its
    // real field holds.
    if (v->kind == VALUE_STRING) {
      out += std::string("\"") + (v->text ? v->text : "") + "\"";
    } else {
      char buf[64];
      // Ten significant digits keep 1.000000001 and 1.000000002 apart; plain %g has six and would
      // print both as 1.
      std::snprintf(buf, sizeof buf, "%.10g", v->real);
      out += buf;
    }
  }
  return out;
}

// The values may be temporaries of the calling line, so the list has to hold all it needs once Add
// returns.
void Fill(CDS_List& list, const std::vector<Val>& values) {
  for (const Val& v : values) list.Add(&v.v);
}

TEST(DSList, SortOrdersRealsBeforeStringsAndHandlesEqualValues) {
  struct Case {
    std::vector<Val> values;
    bool ascending;
    const char* expected;
  } cases[] = {
      {{1.0, "a", 0.5}, true, "0.5,1,\"a\""},
      {{1.0, "a", 0.5}, false, "\"a\",1,0.5"},
      // Equal within the precision: ascending keeps their order, descending reverses it.
      {{1.000000001, 1.000000002, 1.000000003}, true, "1.000000001,1.000000002,1.000000003"},
      {{1.000000001, 1.000000002, 1.000000003}, false, "1.000000003,1.000000002,1.000000001"},
      {{"b", "c", "a"}, true, "\"a\",\"b\",\"c\""},
  };
  for (const Case& c : cases) {
    CDS_List list;
    Fill(list, c.values);
    list.Sort(c.ascending);
    EXPECT_EQ(Dump(list), c.expected);
  }
}

TEST(DSList, PrecisionZeroMakesEveryRealUnequal) {
  PrecisionGuard guard;
  g_DSPrecision = 0;
  CDS_List list;
  Fill(list, {1.000000001, 1.000000002, 1.000000003});
  Val one(1.000000001);
  EXPECT_EQ(list.Find(&one.v), -1);
  list.Sort(true);
  EXPECT_EQ(Dump(list), "1.000000003,1.000000002,1.000000001");
  list.Sort(false);
  EXPECT_EQ(Dump(list), "1.000000003,1.000000002,1.000000001");
}

TEST(DSList, PositionsOutsideTheListAreIgnored) {
  CDS_List list;
  Fill(list, {1.0, 2.0});
  Val x("x");
  list.Insert(2, &x.v);  // count: appends
  list.Insert(4, &x.v);  // count + 1: nothing
  list.Insert(-1, &x.v);
  // Three items are held now, so 3 is one past the last. Insert would append there, but Replace
  // and Delete need an existing item.
  list.Replace(3, &x.v);
  list.Delete(3);
  list.Delete(-1);
  EXPECT_EQ(Dump(list), "1,2,\"x\"");
  list.Delete(0);
  list.Replace(0, &x.v);
  EXPECT_EQ(Dump(list), "\"x\",\"x\"");
  EXPECT_EQ(list.GetValue(2), nullptr);
  Val s("x"), r(0.0);
  // Both items match and the lowest position wins. The real 0 matches neither string.
  EXPECT_EQ(list.Find(&s.v), 0);
  EXPECT_EQ(list.Find(&r.v), -1);
}

TEST(DSList, ReplaceWithItsOwnSlotKeepsTheText) {
  CDS_List list;
  Fill(list, {"abc"});
  // The new value is the very slot being replaced, so freeing the old text before copying the new
  // one would read released memory.
  list.Replace(0, list.GetValue(0));
  EXPECT_EQ(Dump(list), "\"abc\"");
}

TEST(DSList, ShuffleDrawsEightSwapsPerElementFromTheRuntimeGenerator) {
  CDS_List a, b;
  Fill(a, {1.0, 2.0, 3.0, 4.0, 5.0});
  Fill(b, {1.0, 2.0, 3.0, 4.0, 5.0});
  Random_SetSeed(7);
  a.Shuffle();
  Random_SetSeed(7);
  // Five elements at eight swaps make 40 swaps, and two positions drawn per swap make 80 draws.
  // The number that follows them must match the one after the shuffle, since one draw more or
  // fewer would change later random results for the same seed.
  for (int i = 0; i < 80; ++i) Random_Int(5);
  uint32_t after = Random_NextU32();
  Random_SetSeed(7);
  b.Shuffle();
  EXPECT_EQ(Dump(a), Dump(b)) << "the same seed gives the same shuffle";
  EXPECT_EQ(Random_NextU32(), after);
}

// A list holding a list mark whose list holds a map mark: clearing releases both.
TEST(DSList, ClearReleasesNestedStructuresToAnyDepth) {
  auto* inner = new CDS_List();
  int32_t mapId = DS_MapAllocIndex();
  g_DSMaps.Store(mapId, new CDS_HashMap());
  ScriptValue mapMark = DS_MarkedValue(mapId, DS_MARK_MAP);
  inner->Add(&mapMark);
  int32_t innerId = g_DSLists.Add(inner);

  CDS_List outer;
  ScriptValue listMark = DS_MarkedValue(innerId, DS_MARK_LIST);
  outer.Add(&listMark);

  // The outer list is not in the global table itself. Clearing it follows the mark to the inner
  // list by id, and releasing that list follows its own mark to the map.
  outer.Clear();
  EXPECT_EQ(g_DSLists.Get(innerId), nullptr);
  EXPECT_EQ(g_DSMaps.Get(mapId), nullptr);
  EXPECT_EQ(DS_ListAllocIndex(), innerId) << "the id is free again";
}

// Fills a list after a pattern: 'r' a real, 's' a string, 'm' a new list it owns (a mark), 'i' a
// plain real that is the id of a live list it does not own. The lists made are noted.
void FillPattern(CDS_List& list, const std::string& pattern, std::vector<int32_t>* owned, std::vector<int32_t>* named) {
  for (size_t i = 0; i < pattern.size(); ++i) {
    // The half keeps plain reals from being whole numbers, so an 'r' item cannot equal a list id
    // by chance.
    ScriptValue v = ScriptValue_Real(static_cast<double>(i) + 0.5);
    if (pattern[i] == 's') v = ScriptValue_String(("text " + std::to_string(i)).c_str());
    if (pattern[i] == 'm') {
      owned->push_back(g_DSLists.Add(new CDS_List()));
      v = DS_MarkedValue(owned->back(), DS_MARK_LIST);
    }
    if (pattern[i] == 'i') {
      named->push_back(g_DSLists.Add(new CDS_List()));
      v = ScriptValue_Real(named->back());
    }
    list.Add(&v);
    // Releases the local value once the list has its copy. For a mark this must leave the nested
    // list alive, because the mark now in the list refers to it.
    DS_ReleaseValue(&v);
  }
}

// A list copy over every kind of list, with and without marks on either side: the destination
// takes the source's values (marks included, strings as copies of its own), its count, and the
// larger capacity, with the slots past the count empty; what it held is released (its strings
// and the lists it owned), and nothing else.
TEST(DSList, CopyOverAListTakesTheSourceAndReleasesWhatTheListHeld) {
  const std::string forty(40, 'r');
  struct Case {
    const char* name;
    std::string held, source;
  } cases[] = {
      {"an empty list over strings", "ssrs", ""},
      {"a short list over a long one", "s" + forty + "s", "sr"},
      {"a long list over a short one", "sr", forty + "s"},
      {"strings over as many strings", "ssss", "ssss"},
      {"over plain reals that are ids of live lists", "iri", "r"},
      {"a source holding a mark over a list holding none", "rs", "mr"},
      {"over a list holding a mark first", "mss", "s"},
      {"over a list holding a mark last", "ssm", "rr"},
      {"into a list that never held anything", "", "sm"},
  };
  for (const Case& c : cases) {
    std::vector<int32_t> heldOwned, sourceOwned, named;
    CDS_List source, list;
    FillPattern(list, c.held, &heldOwned, &named);
    FillPattern(source, c.source, &sourceOwned, &named);
    // Worked out before the copy, since Assign may change the destination's capacity.
    const int32_t capacity = std::max(list.Capacity(), source.Capacity());
    auto strings = [](const std::string& p) { return std::count(p.begin(), p.end(), 's'); };
    const int64_t slotArrays = !list.Slots() && capacity > 0 ? 1 : 0;  // a list's first slots
    const int64_t blocks = MemoryManager::BlocksInUse();

    list.Assign(&source);

    // A string costs one block, and growing existing slots leaves the count of arrays the same.
    // For "sr" over the 42-item list this gives 1 - 2 + 0 = -1; for "sm" into an untouched list it
    // gives 1 - 0 + 1 = 2.
    EXPECT_EQ(MemoryManager::BlocksInUse() - blocks, strings(c.source) - strings(c.held) + slotArrays) << c.name;
    ASSERT_EQ(list.Size(), source.Size()) << c.name;
    EXPECT_EQ(list.Capacity(), capacity) << c.name;
    for (int32_t i = 0; i < list.Size(); ++i) {
      const ScriptValue* got = list.GetValue(i);
      const ScriptValue* want = source.GetValue(i);
      EXPECT_EQ(got->kind, want->kind) << c.name << ", item " << i;
      if (got->kind == VALUE_STRING) {
        EXPECT_STREQ(got->text, want->text) << c.name << ", item " << i;
        // Compares addresses, where the check above compares characters: the same address would
        // mean that both lists hold one string.
        EXPECT_NE(got->text, want->text) << c.name << ": a string of its own";
      } else {
        EXPECT_EQ(got->real, want->real) << c.name << ", item " << i;
      }
    }
    for (int32_t i = list.Size(); i < list.Capacity(); ++i)
      EXPECT_TRUE(list.Slots()[i].kind == 0 && list.Slots()[i].real == 0 && !list.Slots()[i].pointer)
          << c.name << ": slot " << i << " past the count is empty";
    for (int32_t id : heldOwned) EXPECT_EQ(g_DSLists.Get(id), nullptr) << c.name << ": a list it owned is released";
    for (int32_t id : sourceOwned) EXPECT_NE(g_DSLists.Get(id), nullptr) << c.name << ": the source's own stay";
    // These ids were stored as plain reals, so no list owns them and the test has to destroy them
    // itself.
    for (int32_t id : named) {
      EXPECT_NE(g_DSLists.Get(id), nullptr) << c.name << ": a plain real releases nothing";
      g_DSLists.Destroy(id);
    }
  }
}

TEST(DSStack, PushPopTopAndAssign) {
  CDS_Stack stack;
  Val a(1.0), b("two");
  stack.Push(&a.v);
  stack.Push(&b.v);
  CDS_Stack copy;
  // Copied before the pops, so the copy must still hold both values when the original is empty.
  copy.Assign(&stack);
  ScriptValue out;
  ASSERT_TRUE(stack.Pop(&out));
  EXPECT_STREQ(out.text, "two");
  ScriptValue_Free(&out);
  EXPECT_EQ(stack.Top()->real, 1.0);
  ASSERT_TRUE(stack.Pop(&out));
  EXPECT_FALSE(stack.Pop(&out));
  EXPECT_EQ(stack.Top(), nullptr);
  EXPECT_EQ(copy.Size(), 2);
  EXPECT_STREQ(copy.Top()->text, "two");
}

TEST(DSQueue, CompactsOnlyPastSixteenAndHalfTheEnd) {
  struct Case {
    int enqueues, dequeues, head, end;
  } cases[] = {
      {17, 17, 0, 0},   // head 17 > 16 and > 8
      {40, 17, 17, 40}, // 17 is not above 20
      {40, 21, 0, 19},  // 21 > 20
  };
  for (const Case& c : cases) {
    CDS_Queue q;
    for (int i = 0; i < c.enqueues; ++i) {
      Val v(i);
      q.Enqueue(&v.v);
    }
    ScriptValue out;
    for (int i = 0; i < c.dequeues; ++i) {
      ASSERT_TRUE(q.Dequeue(&out));
      EXPECT_EQ(out.real, i);
    }
    // Compaction moves the remaining items down to slot 0. With 40 enqueued, the 21st dequeue puts
    // the head at 21, above both 16 and 40 / 2 = 20, so the 19 items left land in slots 0 to 18
    // and the end becomes 19.
    EXPECT_EQ(q.HeadSlot(), c.head) << c.enqueues << "/" << c.dequeues;
    EXPECT_EQ(q.EndSlot(), c.end);
    EXPECT_EQ(q.Size(), c.enqueues - c.dequeues);
    if (q.Size() > 0) {
      EXPECT_EQ(q.Head()->real, c.dequeues);
    }
  }
}

// Dequeued and compacted slots are reset: strings handed out are never held twice.
TEST(DSQueue, DequeuedStringsAreOwnedOnlyByTheCaller) {
  CDS_Queue q;
  for (int i = 0; i < 40; ++i) {
    Val v(std::to_string(i).c_str());
    q.Enqueue(&v.v);
  }
  for (int i = 0; i < 21; ++i) {
    ScriptValue out;
    // The last of these 21 dequeues is the one that compacts, so the copy below is made from items
    // that have just moved.
    ASSERT_TRUE(q.Dequeue(&out));
    ScriptValue_Free(&out);
  }
  CDS_Queue copy;
  copy.Assign(&q);
  EXPECT_EQ(copy.Size(), 19);
  EXPECT_STREQ(copy.Head()->text, "21");
  EXPECT_STREQ(copy.Tail()->text, "39");
  // Both queues release their slots on destruction; the sanitizer catches a double release.
}

TEST(DSPriority, EqualPrioritiesFavourTheLowestSlot) {
  CDS_Priority p;
  Val a("a"), b("b"), c("c"), five(5.0), three(3.0);
  p.Add(&a.v, &five.v);
  p.Add(&b.v, &three.v);
  p.Add(&c.v, &three.v);
  // b and c share priority 3; b sits in slot 1 and c in slot 2, so b wins.
  EXPECT_STREQ(p.FindMin()->text, "b");
  EXPECT_STREQ(p.FindMax()->text, "a");
  ScriptValue out;
  ASSERT_TRUE(p.DeleteMin(&out));
  EXPECT_STREQ(out.text, "b");
  ScriptValue_Free(&out);
  EXPECT_STREQ(p.ValueAt(0)->text, "a");
  EXPECT_STREQ(p.ValueAt(1)->text, "c");
  p.ChangePriority(&a.v, &three.v);
  EXPECT_EQ(p.FindPriority(&a.v)->real, 3.0);
  Val absent("z");
  EXPECT_EQ(p.FindPriority(&absent.v), nullptr);
}

TEST(DSPriority, DeleteValueMovesTheLastEntryIn) {
  CDS_Priority p;
  Val a("a"), b("b"), c("c"), one(1.0);
  p.Add(&a.v, &one.v);
  p.Add(&b.v, &one.v);
  p.Add(&c.v, &one.v);
  // With equal priorities the slots alone show what happened: c leaves slot 2 for slot 0 and b
  // stays in slot 1. Order of adding is therefore not kept, and as ties go to the lowest slot, a
  // deletion can change which entry wins later.
  p.DeleteValue(&a.v);
  ASSERT_EQ(p.Size(), 2);
  EXPECT_STREQ(p.ValueAt(0)->text, "c");
  EXPECT_STREQ(p.ValueAt(1)->text, "b");
  CDS_Priority empty;
  ScriptValue out;
  EXPECT_FALSE(empty.DeleteMax(&out));
  EXPECT_EQ(empty.FindMin(), nullptr);
}

}  // namespace
