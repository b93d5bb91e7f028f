/*
 * Checks how variables are read and written on instances, object groups, globals and locals, with
 * FakeWorld in place of the game's instances. A target may be an instance id, an object index or a
 * special selector such as all or global; reads stop at the first usable instance, while writes go
 * to a whole group. Ids registered as built-ins go through getter and setter callbacks, others
 * through an instance's variable list. The globals, the built-in table and the unset-is-error
 * switch are process-wide, so tests that change them restore them or run in a child process.
 */
#include "core/variables/Variable_Access.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "core/code/Code_Compiled.h"
#include "core/Memory_Manager.h"
#include "core/Message_Box.h"
#include "core/variables/Variable_Names.h"
#include "core/variables/Variable_List.h"
#include "tests/core/Variable_Access_fake.h"

namespace {

// The index -1 reads the whole variable instead of an array element.
double ReadReal(int32_t target, int32_t id) {
  ScriptValue out{};
  EXPECT_TRUE(Variable_ReadTarget(target, id, -1, &out));
  double r = out.real;
  ScriptValue_Free(&out);
  return r;
}

// Each test gets a new fixture and with it an empty world, whereas the registered built-ins and
// the name behind hp persist for the process.
class VariableAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    xId = FakeBuiltins_Register();
    hp = Code_Variable_AddName("hp_access");
  }
  // Stores straight into the instance's list, so the setup does not depend on the target lookup
  // under test.
  void Set(FakeInstance& i, double value) {
    ScriptValue v = ScriptValue_Real(value);
    i.variables.SetValue(hp, -1, &v);
  }
  FakeWorld world;
  int32_t xId = -1;
  int32_t hp = -1;
};

TEST_F(VariableAccessTest, BuiltInTableNamesAndReadOnlyEntries) {
  EXPECT_EQ(Variable_BuiltInIndex("fake_x"), xId);
  EXPECT_EQ(Variable_BuiltInIndex("FAKE_X"), -1);  // names are case-sensitive
  EXPECT_STREQ(Variable_BuiltInName(xId), "fake_x");
  // Ids just outside the table at either end give the placeholder name instead of reading past it.
  EXPECT_STREQ(Variable_BuiltInName(-1), "<unknown built-in variable>");
  EXPECT_STREQ(Variable_BuiltInName(Variable_BuiltInCount()), "<unknown built-in variable>");

  FakeInstance& a = world.Add(100001, 0);
  ScriptValue v = ScriptValue_Real(12);
  EXPECT_TRUE(Variable_WriteInstance(a.Handle(), xId, -1, &v));
  EXPECT_EQ(a.x, 12);
  // fake_fps was registered without a setter, and that alone makes the write fail.
  EXPECT_FALSE(Variable_WriteInstance(a.Handle(), Variable_BuiltInIndex("fake_fps"), -1, &v));
  // An id below the built-in range that names no entry reads and writes nothing.
  EXPECT_FALSE(Variable_WriteInstance(a.Handle(), 9999, -1, &v));
  ScriptValue out{};
  EXPECT_FALSE(Variable_ReadInstance(a.Handle(), 9999, -1, &out));
}

// EXPECT_EXIT matches its pattern against the child's stderr, so the message box handler prints
// there. The fillers share one name, yet each still takes an entry, which lets the loop reach the
// capacity. The child exits with 0 only when the extra name cannot be found afterwards.
TEST(VariableBuiltinTable, TheFiveHundredAndFirstRegistrationIsRefused) {
  // The table is process-wide, so it is filled in a child process.
  EXPECT_EXIT(
      {
        MessageBox_SetHandler([](const char* text, const char*) { std::fprintf(stderr, "[%s]", text); });
        while (Variable_BuiltInCount() < kVariableBuiltinCapacity) Variable_RegisterBuiltIn("filler", nullptr, nullptr);
        Variable_RegisterBuiltIn("one_too_many", nullptr, nullptr);
        std::exit(Variable_BuiltInIndex("one_too_many") == -1 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "INTERNAL ERROR: Adding too many variables");
}

// Marked instances are skipped however they are addressed. Deactivated ones are skipped in
// searches by object or all, but can still be read by id.
TEST_F(VariableAccessTest, ReadsByTargetFindTheFirstLiveInstance) {
  FakeInstance& dead = world.Add(100001, 3);
  dead.marked = true;
  Set(dead, 1);
  FakeInstance& asleep = world.Add(100002, 3);
  asleep.deactivated = true;
  Set(asleep, 2);
  FakeInstance& live = world.Add(100003, 3);
  Set(live, 3);
  FakeInstance& other = world.Add(100004, 4);
  Set(other, 4);

  EXPECT_EQ(ReadReal(3, hp), 3);               // object: first live instance
  EXPECT_EQ(ReadReal(kTargetAll, hp), 3);      // all: first live instance of the room
  EXPECT_EQ(ReadReal(100002, hp), 2);          // by id a deactivated instance is still read
  ScriptValue out{};
  EXPECT_FALSE(Variable_ReadTarget(100001, hp, -1, &out));  // marked for deletion
  EXPECT_FALSE(Variable_ReadTarget(100099, hp, -1, &out));  // no such instance
  EXPECT_FALSE(Variable_ReadTarget(7, hp, -1, &out));       // object without instances
  EXPECT_FALSE(Variable_ReadTarget(kTargetNoone, hp, -1, &out));
  EXPECT_FALSE(Variable_ReadTarget(-8, hp, -1, &out));
  // Now object 3 has two marked instances and a deactivated one, and object 4 a deactivated one,
  // so both searches come up empty.
  live.marked = true;
  other.deactivated = true;
  EXPECT_FALSE(Variable_ReadTarget(3, hp, -1, &out));  // only a deactivated one is left
  EXPECT_FALSE(Variable_ReadTarget(kTargetAll, hp, -1, &out));
}

TEST_F(VariableAccessTest, ObjectReadsFallBackToThePendingListsOfThatObject) {
  FakeInstance& changing = world.Add(100001, 9);  // already moved to object 9
  Set(changing, 5);
  FakeInstance& waking = world.Add(100002, 3);
  Set(waking, 6);
  // Add put both instances into the active list; they must leave it so that only the pending lists
  // can supply them.
  world.active.clear();
  world.pendingChange = {&changing};
  world.pendingActivation = {&waking};
  ScriptValue out{};
  // Both pending lists hold an instance, but neither belongs to object 4, so the fallback has to
  // compare the object index.
  EXPECT_FALSE(Variable_ReadTarget(4, hp, -1, &out));
  EXPECT_EQ(ReadReal(9, hp), 5);
  EXPECT_EQ(ReadReal(3, hp), 6);
}

TEST_F(VariableAccessTest, WritesReachEveryLiveInstanceOfTheTarget) {
  FakeInstance& a = world.Add(100001, 3);
  FakeInstance& b = world.Add(100002, 3);
  FakeInstance& asleep = world.Add(100003, 3);
  asleep.deactivated = true;
  FakeInstance& c = world.Add(100004, 5);
  FakeInstance& queued = world.Add(100005, 3);
  FakeInstance& waking = world.Add(100006, 3);
  // Replaces the list that Add built: queued and waking are now reachable only through their
  // pending lists or by id.
  world.active = {&a, &b, &asleep, &c};
  world.pendingChange = {&queued};
  world.pendingActivation = {&waking};

  ScriptValue v = ScriptValue_Real(7);
  EXPECT_TRUE(Variable_WriteTarget(3, hp, -1, &v));
  for (FakeInstance* i : {&a, &b, &queued}) EXPECT_NE(i->variables.Find(hp), nullptr) << i->id;
  // Writes to an object include the pending object changes but not the pending activations,
  // whereas reads fall back to both. The deactivated instance and the one of another object stay
  // untouched as well.
  for (FakeInstance* i : {&asleep, &c, &waking}) EXPECT_EQ(i->variables.Find(hp), nullptr) << i->id;

  v.real = 8;
  EXPECT_TRUE(Variable_WriteTarget(kTargetAll, hp, -1, &v));
  EXPECT_EQ(c.variables.Find(hp)->value.real, 8);
  EXPECT_EQ(asleep.variables.Find(hp), nullptr);

  EXPECT_TRUE(Variable_WriteTarget(100003, hp, -1, &v));  // by id, deactivated or not
  EXPECT_NE(asleep.variables.Find(hp), nullptr);
  EXPECT_TRUE(Variable_WriteTarget(100099, hp, -1, &v));  // missing instance: true, nothing stored
  EXPECT_TRUE(Variable_WriteTarget(42, hp, -1, &v));      // object without instances
  // Global is not a target of this function; Variable_WriteSelector is the call that resolves it.
  EXPECT_FALSE(Variable_WriteTarget(kTargetGlobal, hp, -1, &v));
  // The answer is that of the last write: a read-only built-in fails.
  EXPECT_FALSE(Variable_WriteTarget(3, Variable_BuiltInIndex("fake_fps"), -1, &v));
}

TEST_F(VariableAccessTest, InstanceWithoutListStoresNothingAndReadsAsUnset) {
  FakeInstance& a = world.Add(100001, 0);
  a.hasList = false;
  ScriptValue v = ScriptValue_Real(3);
  EXPECT_TRUE(Variable_WriteInstance(a.Handle(), hp, -1, &v));
  ScriptValue out{};
  EXPECT_TRUE(Variable_ReadInstance(a.Handle(), hp, -1, &out));
  EXPECT_EQ(out.real, 0);
  // The switch turns the same read from a 0 into a failure. It must be reset, or unset reads in
  // later tests would fail.
  Variable_SetUnsetIsError(true);
  EXPECT_FALSE(Variable_ReadInstance(a.Handle(), hp, -1, &out));
  Variable_SetUnsetIsError(false);
}

TEST_F(VariableAccessTest, SlotWritesStoreIntoEachTargetInstancesSlots) {
  static const CompiledGameInfo info{0, 4, 0, nullptr};
  Code_Compiled_Install(&info, nullptr);
  FakeInstance& a = world.Add(100001, 2, 4);
  FakeInstance& b = world.Add(100002, 2, 4);
  FakeInstance& c = world.Add(100003, 6, 4);
  ScriptValue text = ScriptValue_String("hi");
  EXPECT_TRUE(Variable_WriteTargetSlot(2, 1, -1, &text));
  EXPECT_STREQ(a.slots[1].text, "hi");
  EXPECT_STREQ(b.slots[1].text, "hi");
  // c belongs to object 6, so its slot keeps the default real.
  EXPECT_EQ(c.slots[1].Kind(), VALUE_REAL);
  EXPECT_TRUE(Variable_WriteTargetSlot(100003, 3, 2, &text));  // element 2 of slot 3
  ASSERT_TRUE(c.slots[3].IsArray());
  // Writing element 2 turns the slot into an array whose first row holds items 0 to 2.
  EXPECT_EQ(c.slots[3].array->rows[0].length, 3);
  EXPECT_TRUE(Variable_WriteTargetSlot(2, 4, -1, &text));  // beyond the slots: nothing written
  // Self needs a scope to resolve, and this call has none.
  EXPECT_FALSE(Variable_WriteTargetSlot(kTargetSelf, 0, -1, &text));
  // Frees the test's own string; the strings in the slots are released by the FakeInstance
  // destructor.
  ScriptValue_Free(&text);
  Code_Compiled_Install(nullptr, nullptr);
}

TEST_F(VariableAccessTest, EverySelectorReachesItsVariables) {
  // Starts with empty globals, and must run before the table below takes the address of the global
  // list.
  Variable_CreateGlobals();
  FakeInstance& self = world.Add(100001, 1);
  FakeInstance& other = world.Add(100002, 2);
  CVariableList locals;
  // The selectors self, other and local are resolved through these three pointers; global and
  // instance targets do not need them.
  VariableScope scope{self.Handle(), other.Handle(), &locals};
  struct {
    int32_t target;
    CVariableList* where;  // the list that must hold the value afterwards
  } cases[] = {
      {kTargetSelf, &self.variables}, {kTargetOther, &other.variables}, {kTargetGlobal, Variable_GlobalList()},
      {kTargetLocal, &locals},        {kTargetImplicit, &self.variables}, {1, &self.variables},
      {100002, &other.variables},
  };
  // The value rises from 1 to 7 with the cases. Self, implicit and object 1 all end in self's
  // list, so a fixed value could hide a write that never arrived.
  double n = 0;
  for (auto& c : cases) {
    ScriptValue v = ScriptValue_Real(++n);
    EXPECT_TRUE(Variable_WriteSelector(scope, c.target, hp, -1, &v)) << c.target;
    ASSERT_NE(c.where->Find(hp), nullptr) << c.target;
    EXPECT_EQ(c.where->Find(hp)->value.real, n) << c.target;
    ScriptValue out{};
    EXPECT_TRUE(Variable_ReadSelector(scope, c.target, hp, -1, &out)) << c.target;
    EXPECT_EQ(out.real, n) << c.target;
  }
  // noone reads the real 0 and stores nothing; without a local list there are no locals.
  ScriptValue v = ScriptValue_Real(50);
  EXPECT_TRUE(Variable_WriteSelector(scope, kTargetNoone, hp, -1, &v));
  // Starts as a string to show that the read replaces the old value and its kind.
  ScriptValue out = ScriptValue_String("x");
  EXPECT_TRUE(Variable_ReadSelector(scope, kTargetNoone, hp, -1, &out));
  EXPECT_TRUE(out.IsReal());
  EXPECT_EQ(out.real, 0);
  VariableScope bare{self.Handle(), nullptr, nullptr};
  EXPECT_FALSE(Variable_WriteSelector(bare, kTargetLocal, hp, -1, &v));
  EXPECT_FALSE(Variable_ReadSelector(bare, kTargetOther, hp, -1, &out));

  // A global written through "global" is not what a plain name reaches until it is declared.
  int32_t g = Code_Variable_AddName("declared_later");
  ScriptValue seven = ScriptValue_Real(7);
  Variable_WriteSelector(scope, kTargetGlobal, g, -1, &seven);
  // g is stored but not declared, so the plain name looks in self, finds nothing there and reads
  // 0.
  EXPECT_TRUE(Variable_ReadSelector(scope, kTargetImplicit, g, -1, &out));
  EXPECT_EQ(out.real, 0);
  // Declaring keeps the 7 already stored and redirects the plain name, so the write of 8 below
  // lands in the global list and leaves self without an entry.
  Variable_DefineGlobal(g);
  EXPECT_TRUE(Variable_ReadSelector(scope, kTargetImplicit, g, -1, &out));
  EXPECT_EQ(out.real, 7);
  ScriptValue eight = ScriptValue_Real(8);
  Variable_WriteSelector(scope, kTargetImplicit, g, -1, &eight);
  EXPECT_EQ(Variable_GlobalList()->Find(g)->value.real, 8);
  EXPECT_EQ(self.variables.Find(g), nullptr);
  Variable_CreateGlobals();
}

// A stored global and a declared one are separate facts: a write stores the value, and only
// Variable_DefineGlobal sets the flag.
TEST(VariableGlobals, DeclaredFlagsGrowByThousandsAndWritesDoNotDeclare) {
  Variable_CreateGlobals();
  EXPECT_EQ(Variable_GlobalFlagCount(), 10000);
  int32_t id = Code_Variable_AddName("score_globals");
  ScriptValue v = ScriptValue_Real(4);
  EXPECT_TRUE(Variable_WriteGlobal(id, -1, &v));
  EXPECT_FALSE(Variable_IsGlobalDefined(id));
  ScriptValue out{};
  EXPECT_TRUE(Variable_ReadGlobal(id, -1, &out));
  EXPECT_EQ(out.real, 4);

  // Global ids start at 100000, so 99999 has no flag and is refused.
  EXPECT_EQ(Variable_DefineGlobal(99999), nullptr);
  VariableNode* node = Variable_DefineGlobal(112500);
  ASSERT_NE(node, nullptr);
  // Id 112500 needs flag 12500; the table of 10000 grows in steps of 1000 until that fits, which
  // gives 13000.
  EXPECT_EQ(Variable_GlobalFlagCount(), 13000);
  EXPECT_TRUE(Variable_IsGlobalDefined(112500));
  EXPECT_FALSE(Variable_IsGlobalDefined(112499));
  // An id past the end of the flags, or below the first global id as in the next check, counts as
  // undeclared.
  EXPECT_FALSE(Variable_IsGlobalDefined(200000));
  EXPECT_FALSE(Variable_IsGlobalDefined(5));

  Variable_CreateGlobals();  // a restart starts empty
  EXPECT_FALSE(Variable_IsGlobalDefined(112500));
  EXPECT_EQ(Variable_GlobalList()->Count(), 0);
}

}  // namespace
