/*
 * Runs the ds_* built-ins by name and checks what game code would see: answers, id rounding and
 * which bad ids are reported. Call registers the built-in table on first use, while some checks
 * reach the global tables or the engine's own functions directly. Structures live in tables shared
 * by the whole process, so tests work with the ids handed back to them. Map short forms are played
 * against the ordinary routines on twin maps.
 */
#include <gtest/gtest.h>

#include <string>

#include "DS_Call_test.h"
#include "core/Memory_Manager.h"
#include "library/DS_List.h"
#include "library/DS_Map.h"
#include "library/DS_Values.h"

using dstest::Call;
using dstest::Val;

namespace {

// The error report is global, so it is emptied on both sides of a test; a report left behind would
// break later checks for an empty LastError.
class DSBuiltins : public ::testing::Test {
 protected:
  void SetUp() override { dstest::ResetErrors(); }
  void TearDown() override { dstest::ResetErrors(); }
};

TEST_F(DSBuiltins, RegisteredInOrderWithTheirArgumentCounts) {
  dstest::EnsureRegistered();
  int32_t first, last, mapCreate, gridSort;
  ASSERT_TRUE(Code_Function_Lookup("ds_set_precision", &first));
  ASSERT_TRUE(Code_Function_Lookup("ds_grid_sort", &last));
  // A difference of 110 means 111 ids counting both ends, so registering or dropping a built-in
  // between the two changes this number.
  EXPECT_EQ(last - first, 110);
  ASSERT_TRUE(Code_Function_Lookup("ds_map_create", &mapCreate));
  ASSERT_TRUE(Code_Function_Lookup("ds_grid_sort", &gridSort));
  EXPECT_EQ(Code_Function_ArgCount(mapCreate), 0);
  EXPECT_EQ(Code_Function_ArgCount(gridSort), 3);
  EXPECT_STREQ(Code_Function_Entry(first + 1)->name, "ds_stack_create");
}

TEST_F(DSBuiltins, IdsRoundHalvesToEvenAndFindIndexTruncates) {
  // Make sure stacks 0..2 exist; push a marker onto stack 2 through the id 1.5 and 2.5.
  while (Call("ds_stack_create", {}).real() < 2) {
  }
  Call("ds_stack_clear", {2.0});
  Call("ds_stack_push", {1.5, "one-and-a-half"});
  Call("ds_stack_push", {2.5, "two-and-a-half"});
  // Both 1.5 and 2.5 must land on id 2. Rounding halves up would send 2.5 to stack 3, and
  // truncation would send 1.5 to stack 1.
  EXPECT_EQ(Call("ds_stack_size", {2.0}).real(), 2.0);
  EXPECT_EQ(Call("ds_stack_pop", {2.0}).str(), "two-and-a-half");

  while (Call("ds_list_create", {}).real() < 1) {
  }
  Call("ds_list_clear", {1.0});
  Call("ds_list_add", {1.0, "needle"});
  EXPECT_EQ(Call("ds_list_find_index", {1.9, "needle"}).real(), 0.0);
  EXPECT_EQ(dstest::LastError(), "");
}

TEST_F(DSBuiltins, BadIdsAreReportedAndDestroyRulesDiffer) {
  Val stack = Call("ds_stack_create", {});
  Call("ds_stack_destroy", {stack});
  EXPECT_EQ(dstest::LastError(), "");
  Call("ds_stack_destroy", {stack});
  EXPECT_TRUE(dstest::ReportedBadIndex()) << "the stack destroy reports an id already destroyed";

  dstest::ResetErrors();
  Val list = Call("ds_list_create", {});
  Call("ds_list_destroy", {list});
  Call("ds_list_destroy", {list});
  Val map = Call("ds_map_create", {});
  Call("ds_map_destroy", {map});
  Call("ds_map_destroy", {map});
  EXPECT_EQ(dstest::LastError(), "") << "list and map destroys are silent on a destroyed id";
  Call("ds_list_destroy", {1e6});
  EXPECT_TRUE(dstest::ReportedBadIndex()) << "an id outside the table is still reported";

  const char* kinds[] = {"ds_stack_size", "ds_queue_size", "ds_list_size", "ds_map_size", "ds_priority_size",
                         "ds_grid_width"};
  for (const char* name : kinds) {
    dstest::ResetErrors();
    Val result = Call(name, {-1.0});
    EXPECT_TRUE(dstest::ReportedBadIndex()) << name;
    EXPECT_EQ(result.real(), 0.0) << name;
  }
}

TEST_F(DSBuiltins, CopyTestsBothIds) {
  Val a = Call("ds_list_create", {});
  Call("ds_list_add", {a, 5.0});
  // The source id is the bad one. The list must keep its single item, so both ids have to be
  // tested before the destination is emptied.
  Call("ds_list_copy", {a, -3.0});
  EXPECT_TRUE(dstest::ReportedBadIndex());
  EXPECT_EQ(Call("ds_list_size", {a}).real(), 1.0);
  Val b = Call("ds_list_create", {});
  Call("ds_list_copy", {b, a});
  EXPECT_EQ(Call("ds_list_find_value", {b, 0.0}).real(), 5.0);
  Call("ds_list_destroy", {a});
  Call("ds_list_destroy", {b});
}

TEST_F(DSBuiltins, ValuesComeOutAsPlainCopies) {
  // The list goes straight into the global table and its marked value straight into the map,
  // because the mark makes the map its owner. Looking the entry up must give kind 0, a plain real
  // holding the id.
  int32_t nested = g_DSLists.Add(new CDS_List());
  Val map = Call("ds_map_create", {});
  ScriptValue mark = DS_MarkedValue(nested, DS_MARK_LIST);
  Val key("items");
  g_DSMaps.Get(static_cast<int32_t>(map.real()))->Add(&key.v, &mark);
  Val found = Call("ds_map_find_value", {map, "items"});
  EXPECT_EQ(found.v.kind, 0u);
  EXPECT_EQ(found.real(), nested);
  EXPECT_EQ(Call("ds_map_find_value", {map, "absent"}).real(), 0.0);
  Call("ds_map_destroy", {map});
  EXPECT_EQ(g_DSLists.Get(nested), nullptr) << "destroying the map releases the nested list";

  Val stack = Call("ds_stack_create", {});
  EXPECT_EQ(Call("ds_stack_pop", {stack}).real(), 0.0);
  EXPECT_EQ(Call("ds_stack_top", {stack}).real(), 0.0);
  Call("ds_stack_push", {stack, "t"});
  Val top = Call("ds_stack_top", {stack});
  EXPECT_EQ(top.str(), "t");
  EXPECT_EQ(Call("ds_stack_write", {stack}).str(), "65000000010000000100000001000000" "74");
  Call("ds_stack_destroy", {stack});
}

TEST_F(DSBuiltins, MapBuiltins) {
  Val map = Call("ds_map_create", {});
  EXPECT_EQ(g_DSMaps.Get(static_cast<int32_t>(map.real()))->Mask(), 4095);
  // Add refuses a key already present and answers 0. Replace adds an absent key but answers 0 for
  // it, and 1 when it overwrites. So b keeps 1, and a ends as 4.
  EXPECT_EQ(Call("ds_map_add", {map, "b", 1.0}).real(), 1.0);
  EXPECT_EQ(Call("ds_map_add", {map, "b", 2.0}).real(), 0.0);
  EXPECT_EQ(Call("ds_map_replace", {map, "a", 3.0}).real(), 0.0);
  EXPECT_EQ(Call("ds_map_replace", {map, "a", 4.0}).real(), 1.0);
  EXPECT_EQ(Call("ds_map_find_first", {map}).str(), "b");
  EXPECT_EQ(Call("ds_map_find_next", {map, "b"}).str(), "a");
  EXPECT_EQ(Call("ds_map_find_next", {map, "a"}).real(), 0.0);
  EXPECT_EQ(Call("ds_map_find_previous", {map, "a"}).str(), "b");
  EXPECT_EQ(Call("ds_map_find_last", {map}).str(), "a");
  EXPECT_EQ(Call("ds_map_write", {map}).str(), "1:62:3FF0,1:61:4010");
  Call("ds_map_read", {map, "0::3FF0"});
  EXPECT_EQ(Call("ds_map_size", {map}).real(), 1.0);
  Call("ds_map_read", {map, 5.0});  // no text: nothing
  EXPECT_EQ(Call("ds_map_size", {map}).real(), 1.0);
  Call("ds_map_destroy", {map});

  // The networking manager's form: one argument gives the bucket count.
  Val args[] = {8.9};
  Val small;
  // The count 8.9 is cut to 8, and the mask is one less than the buckets, 7.
  F_DsMapCreate(small.v, nullptr, nullptr, 1, &args[0].v);
  EXPECT_EQ(g_DSMaps.Get(static_cast<int32_t>(small.real()))->Mask(), 7);
  Call("ds_map_destroy", {small});
}

// The short forms the virtual machine takes for plain-real calls answer what the routines answer,
// and leave the map as the routines would; a missing map, an id that is not a whole number or a
// value that is not a plain real is declined (nothing done, nothing reported) and left to the
// routine.
constexpr double kMap = -1;          // stands for the map under test
constexpr double kMapQuarter = -2;   // its id plus a quarter, which the routine rounds
struct ShortFormCase {
  const char* name;
  std::vector<double> args;
  bool declined;
};

// Plays the same calls on two maps, one through the routine and one through the short form,
// comparing each answer and finally both written texts. Cases build on earlier ones, so their
// order matters, and each needs at least two arguments because the messages print args[1]. A
// non-null firstKey is stored as the value under key 40.
void CheckShortForms(const char* firstKey, const std::vector<ShortFormCase>& cases) {
  Val byRoutine = Call("ds_map_create", {});
  Val byShortForm = Call("ds_map_create", {});
  if (firstKey != nullptr)
    for (const Val& m : {byRoutine, byShortForm}) Call("ds_map_add", {m, 40.0, firstKey});
  for (const ShortFormCase& c : cases) {
    int32_t id = -1;
    ASSERT_TRUE(Code_Function_Lookup(c.name, &id));
    BuiltinRealForm shortForm = Code_Function_Entry(id)->realForm;
    ASSERT_NE(shortForm, nullptr) << c.name;
    std::vector<Val> routineArgs, shortArgs;
    for (double a : c.args) {
      double quarter = a == kMapQuarter ? 0.25 : 0;
      bool map = a == kMap || a == kMapQuarter;
      routineArgs.emplace_back(map ? byRoutine.real() + quarter : a);
      shortArgs.emplace_back(map ? byShortForm.real() + quarter : a);
    }
    double raw[kBuiltinRealFormArgumentsMax] = {};
    for (size_t k = 0; k < shortArgs.size(); ++k) raw[k] = shortArgs[k].real();
    // The routine called for an earlier case, such as one on id 9999, may have left a report, so
    // it is cleared first.
    dstest::ResetErrors();
    auto [answer, made] = Code_CallRealForm(shortForm, raw);
    EXPECT_EQ(dstest::LastError(), "") << c.name;
    EXPECT_EQ(made, !c.declined) << c.name << " " << c.args[1];
    Val expected = testsupport::CallBuiltin(c.name, routineArgs);
    // A declined add has changed nothing, so the routine must make it on the second map too;
    // otherwise the maps drift apart and the final comparison fails.
    if (made)
      EXPECT_EQ(answer, expected.real()) << c.name << " " << c.args[1];
    else
      testsupport::CallBuiltin(c.name, shortArgs);  // as the machine then calls the routine
  }
  EXPECT_EQ(Call("ds_map_write", {byShortForm}).str(), Call("ds_map_write", {byRoutine}).str());
  for (const Val& m : {byRoutine, byShortForm}) Call("ds_map_destroy", {m});
}

TEST_F(DSBuiltins, MapShortFormsAgreeWithTheRoutines) {
  // Key 40 holds a text from the start, which is why finding it is declined. Keys themselves need
  // not be whole, as 2.5 shows, and a repeated key 1 checks the refusal of duplicates.
  CheckShortForms("text", {
      {"ds_map_add", {kMap, 0.0, 5.0}, false},    {"ds_map_add", {kMap, 1.0, 6.0}, false},
      {"ds_map_add", {kMap, 1.0, 7.0}, false},    {"ds_map_add", {kMap, -0.0, 8.0}, false},
      {"ds_map_find_value", {kMap, 1.0}, false},  {"ds_map_find_value", {kMap, -0.0}, false},
      {"ds_map_find_value", {kMap, 9.0}, false},  {"ds_map_find_value", {kMap, 40.0}, true},
      {"ds_map_add", {kMap, 2.5, 9.0}, false},    {"ds_map_find_value", {kMap, 2.5}, false},
      {"ds_map_exists", {kMap, 2.5}, false},      {"ds_map_exists", {kMap, 3.0}, false},
      {"ds_map_add", {9999.0, 1.0, 1.0}, true},   {"ds_map_find_value", {9999.0, 1.0}, true},
      {"ds_map_exists", {-5.0, 1.0}, true},
  });
}

// The same for a map of counting keys to plain reals, which keeps its values only until the
// -0 key makes it keep pairs.
TEST_F(DSBuiltins, MapShortFormsAgreeWithTheRoutinesOnCountingKeys) {
  // Keys count up from 0 in an empty map. The add through kMapQuarter is declined, but the routine
  // then makes it in both maps, so key 2 exists when the loop goes on from 3.
  std::vector<ShortFormCase> cases = {
      {"ds_map_add", {kMap, 0.0, 5.0}, false},         {"ds_map_add", {kMap, 1.0, 6.0}, false},
      {"ds_map_add", {kMap, 1.0, 7.0}, false},         {"ds_map_find_value", {kMap, 1.0}, false},
      {"ds_map_find_value", {kMap, -0.0}, false},      {"ds_map_find_value", {kMap, 2.0}, false},
      {"ds_map_find_value", {kMap, 0.5}, false},       {"ds_map_exists", {kMap, 1.0}, false},
      {"ds_map_exists", {kMap, 2.0}, false},           {"ds_map_add", {kMapQuarter, 2.0, 8.0}, true},
      {"ds_map_find_value", {kMapQuarter, 2.0}, true}, {"ds_map_exists", {kMapQuarter, 0.0}, true},
  };
  // Fills the map up to key 39. Among the lookups that follow, 4294967296 + 17 would become 17 if
  // cut to 32 bits, and wrongly find the 34 stored under that key.
  for (int i = 3; i < 40; ++i) cases.push_back({"ds_map_add", {kMap, static_cast<double>(i), i * 2.0}, false});
  // Keys whose truncation wraps or saturates are not counting numbers.
  for (double k : {39.0, 40.0, 17.0, -3.0, -39.0, 4294967296.0 + 17, 1e300, -1e300})
    cases.push_back({"ds_map_find_value", {kMap, k}, false});
  // Added last because it changes how the map is kept; the lookups after it check that earlier
  // entries survive.
  cases.push_back({"ds_map_add", {kMap, -0.0, 1.0}, false});
  for (double k : {-0.0, 0.0, 39.0}) cases.push_back({"ds_map_find_value", {kMap, k}, false});
  CheckShortForms(nullptr, cases);

  // A short form given the id of a map destroyed since its last call declines, and the id's next
  // map is the one it then finds.
  int32_t findId = -1;
  ASSERT_TRUE(Code_Function_Lookup("ds_map_find_value", &findId));
  BuiltinRealForm find = Code_Function_Entry(findId)->realForm;
  Val map = Call("ds_map_create", {});
  Call("ds_map_add", {map, 0.0, 3.0});
  double args[kBuiltinRealFormArgumentsMax] = {map.real(), 0};
  BuiltinRealAnswer answer = Code_CallRealForm(find, args);
  EXPECT_TRUE(answer.made);
  EXPECT_EQ(answer.real, 3.0);
  Call("ds_map_destroy", {map});
  EXPECT_FALSE(Code_CallRealForm(find, args).made);
  Val again = Call("ds_map_create", {});
  // The checks below mean something only if the new map took the old id: 4 instead of 3 then shows
  // that the destroyed map is not remembered.
  ASSERT_EQ(again.real(), map.real()) << "fixture: the id is taken again";
  Call("ds_map_add", {again, 0.0, 4.0});
  answer = Code_CallRealForm(find, args);
  EXPECT_TRUE(answer.made);
  EXPECT_EQ(answer.real, 4.0);
  Call("ds_map_destroy", {again});
}

// A grid whose cells cannot be had stops the game at once with the out-of-memory message,
// before a single cell is filled; one that fits is made as usual.
TEST(DSBuiltinsDeathTest, AGridBeyondMemoryFailsBeforeFilling) {
  // EXPECT_EXIT runs its statement in a child process, so limits set in the first two blocks do
  // not reach this one. Each limit is the memory in use plus 64 MiB: 10 billion or 16 million
  // cells exceed it, while the last grid's one million fit.
  dstest::EnsureRegistered();
  EXPECT_EXIT(
      {
        MemoryManager::SetLimit(static_cast<uint64_t>(MemoryManager::BytesInUse()) + (64u << 20));
        Call("ds_grid_create", {100000.0, 100000.0});
      },
      testing::ExitedWithCode(255), "Out of Memory!");
  EXPECT_EXIT(
      {
        MemoryManager::SetLimit(static_cast<uint64_t>(MemoryManager::BytesInUse()) + (64u << 20));
        Val g = Call("ds_grid_create", {10.0, 10.0});
        Call("ds_grid_resize", {g, 4000.0, 4000.0});
      },
      testing::ExitedWithCode(255), "Out of Memory!");
  MemoryManager::SetLimit(static_cast<uint64_t>(MemoryManager::BytesInUse()) + (64u << 20));
  Val g = Call("ds_grid_create", {1000.0, 1000.0});
  MemoryManager::SetLimit(0);
  EXPECT_EQ(Call("ds_grid_width", {g}).real(), 1000.0);
  Call("ds_grid_destroy", {g});
}

TEST_F(DSBuiltins, GridSortAndResizeArguments) {
  Val g = Call("ds_grid_create", {1.0, 2.0});
  Call("ds_grid_set", {g, 0.0, 0.0, 2.0});
  Call("ds_grid_set", {g, 0.0, 1.0, 1.0});
  Call("ds_grid_sort", {g, 0.0, 0.5});  // 0.5 is not above 0.5: descending
  EXPECT_EQ(Call("ds_grid_get", {g, 0.0, 0.0}).real(), 2.0);
  Call("ds_grid_sort", {g, 0.0, 1.0});
  EXPECT_EQ(Call("ds_grid_get", {g, 0.0, 0.0}).real(), 1.0);
  Call("ds_grid_sort", {g, 0.0, "0"});  // not all reals: nothing, no report
  // Even the id -1 goes unreported here, so the kinds of the arguments are tested before the id is
  // looked up.
  Call("ds_grid_sort", {-1.0, 0.0, "0"});
  EXPECT_EQ(dstest::LastError(), "");
  Call("ds_grid_add", {g, 0.0, 0.0, 10.0});
  EXPECT_EQ(Call("ds_grid_get_sum", {g, 0.0, 0.0, 0.0, 1.0}).real(), 13.0);

  // A width of 0.4 becomes 0 without a report, whereas exactly 0 is fatal below: the zero test
  // looks at the real argument before it is made whole.
  Call("ds_grid_resize", {g, 0.4, 5.0});
  EXPECT_EQ(Call("ds_grid_width", {g}).real(), 0.0);
  EXPECT_EQ(Call("ds_grid_height", {g}).real(), 5.0);
  EXPECT_EQ(dstest::LastError(), "");
  Call("ds_grid_resize", {g, 0.0, 5.0});
  EXPECT_NE(dstest::LastError().find("Error: Can not resize a grid with a dimension of 0"), std::string::npos);
  EXPECT_TRUE(Code_Error_Stopped()) << "the resize error is fatal";
  dstest::ResetErrors();
  Call("ds_grid_destroy", {g});
}

TEST_F(DSBuiltins, ListSortArgumentAndReadOfAnotherKind) {
  Val l = Call("ds_list_create", {});
  for (double v : {2.0, 1.0, 3.0}) Call("ds_list_add", {l, v});
  // The same 0.5 means descending for a grid sort, so the two limits differ. From 2, 1, 3 a
  // descending sort would put 3 first.
  Call("ds_list_sort", {l, 0.5});  // at least 0.5: ascending
  EXPECT_EQ(Call("ds_list_find_value", {l, 0.0}).real(), 1.0);
  Val stack = Call("ds_stack_create", {});
  // A stack wrote this text, so the list read must refuse it without losing the three items.
  Call("ds_list_read", {l, Call("ds_stack_write", {stack})});
  EXPECT_EQ(Call("ds_list_size", {l}).real(), 3.0);
  Call("ds_stack_destroy", {stack});
  Call("ds_list_destroy", {l});
}

TEST_F(DSBuiltins, QueueEntryPointsForTheEngine) {
  Val q = Call("ds_queue_create", {});
  int32_t id = static_cast<int32_t>(q.real());
  Call("ds_queue_enqueue", {q, "first"});
  Call("ds_queue_enqueue", {q, 2.0});
  // These functions take the id as a whole number. For -1 they report nothing: the size is 0, and
  // a dequeue leaves the caller's value alone, which the 99 put in beforehand makes visible.
  EXPECT_EQ(DS_QueueSize(id), 2);
  EXPECT_EQ(DS_QueueSize(-1), 0);
  Val out(99.0);
  DS_QueueDequeue(-1, &out.v);
  EXPECT_EQ(out.real(), 99.0);
  DS_QueueDequeue(id, &out.v);
  EXPECT_EQ(out.str(), "first");
  DS_QueueClear(id);
  EXPECT_EQ(DS_QueueSize(id), 0);
  EXPECT_EQ(dstest::LastError(), "");
  Call("ds_queue_destroy", {q});
  // A destroyed id also gives size 0 but is reported, unlike -1, which left the error empty above.
  EXPECT_EQ(DS_QueueSize(id), 0);
  EXPECT_TRUE(dstest::ReportedBadIndex());
}

}  // namespace
