/*
 * Tests the calls that compiled game code makes into the runtime: built-ins by index, text
 * helpers, operators that mix a value with a real, and the linking of names to indexes and ids.
 * Register puts two small routines into the function table, and the tests reach them through
 * VM_CallBuiltinIndex. bridge_sum leaves the instances it was given in two globals that the tests
 * compare afterwards. The last test joins the parts: names are linked first, then Code_Exec_Run
 * reaches CompiledStep, which works with the linked numbers.
 */
#include "core/code/Code_Bridge.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/code/Code_Object.h"
#include "core/Function_Table.h"
#include "core/Memory_Manager.h"
#include "core/variables/Variable_Access.h"
#include "core/variables/Variable_Names.h"
#include "tests/core/Variable_Access_fake.h"

namespace {

// Changes its string argument in place and answers with its length.
void bridge_scribble(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  // The write goes straight into the argument's own characters, so it would show in the caller's
  // value if the bridge passed that text on. An empty text is left alone, as its first character
  // is the ending zero.
  if (argc > 0 && args[0].IsString() && args[0].text && args[0].text[0]) args[0].text[0] = '#';
  result.real = argc > 0 && args[0].text ? static_cast<double>(std::strlen(args[0].text)) : -1;
}

// Sums its arguments and records which instances it was called for.
CRunInstance* g_seenSelf = nullptr;
CRunInstance* g_seenOther = nullptr;
// Adds onto result.real instead of setting it, so the sum is right only if the result comes in as
// zero; the callers here start from ScriptValue{}.
void bridge_sum(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args) {
  g_seenSelf = self;
  g_seenOther = other;
  for (int i = 0; i < argc; ++i) result.real += args[i].real;
}

// Looks the name up first because several tests ask for bridge_sum and may share one process. The
// index comes from a look-up in both cases, and -1 remains the starting value for a name that is
// not found.
int32_t Register(const char* name, BuiltinRoutine routine) {
  int32_t id = -1;
  if (!Code_Function_Lookup(name, &id)) {
    Code_Function_Register(name, routine, -1);
    Code_Function_Lookup(name, &id);
  }
  return id;
}

TEST(CodeBridge, BuiltinsGetPrivateCopiesOfTheirArguments) {
  int32_t index = Register("bridge_scribble", bridge_scribble);
  ScriptValue text = ScriptValue_String("hello");
  ScriptValue* args[] = {&text};
  ScriptValue result{};
  EXPECT_EQ(VM_CallBuiltinIndex(index, nullptr, nullptr, &result, 1, args), &result);
  EXPECT_EQ(result.real, 5);
  // With a shared text this would read "#ello". The length of 5 above holds either way, since the
  // routine replaces a character and removes none.
  EXPECT_STREQ(text.text, "hello");
  ScriptValue_Free(&text);
}

TEST(CodeBridge, BuiltinsSeeSelfOtherAndManyArguments) {
  int32_t index = Register("bridge_sum", bridge_sum);
  ScriptValue values[20];
  ScriptValue* args[20];
  for (int i = 0; i < 20; ++i) {
    values[i] = ScriptValue_Real(i);
    args[i] = &values[i];
  }
  // These two ints only lend distinct addresses: bridge_sum stores the pointers and does not look
  // behind them.
  int self = 0, other = 0;
  ScriptValue result{};
  VM_CallBuiltinIndex(index, reinterpret_cast<CRunInstance*>(&self), reinterpret_cast<CRunInstance*>(&other),
                      &result, 20, args);
  // The values are 0 to 19, so the sum is 19 * 20 / 2 = 190; a lost or repeated argument other
  // than the 0 would change it.
  EXPECT_EQ(result.real, 190);
  EXPECT_EQ(g_seenSelf, reinterpret_cast<CRunInstance*>(&self));
  EXPECT_EQ(g_seenOther, reinterpret_cast<CRunInstance*>(&other));
}

TEST(CodeBridge, AnIndexOutsideTheTableIsAFatalError) {
  EXPECT_EXIT(
      {
        ScriptValue result{};
        VM_CallBuiltinIndex(Code_Function_Count() + 5, nullptr, nullptr, &result, 0, nullptr);
      },
      ::testing::ExitedWithCode(255), "");
}

TEST(CodeBridge, StringHelpers) {
  char* copy = VM_DuplicateString("abc");
  EXPECT_STREQ(copy, "abc");
  EXPECT_EQ(VM_DuplicateString(nullptr), nullptr);
  struct {
    const char *a, *b, *joined;
  } cases[] = {{"ab", "cd", "abcd"}, {nullptr, "cd", "cd"}, {"ab", nullptr, "ab"}, {"", "", ""}};
  for (auto& c : cases) {
    // A null side counts as no text, so null and "cd" join to "cd". The answer is a text of its
    // own that the caller gives back with Code_FreeText.
    char* joined = VM_ConcatStrings(c.a, c.b);
    EXPECT_STREQ(joined, c.joined);
    Code_FreeText(joined);
  }
  // Two nulls give null, not an empty text, so there is nothing to free here.
  EXPECT_EQ(VM_ConcatStrings(nullptr, nullptr), nullptr);
  Code_FreeText(copy);
}

TEST(CodeBridge, StringBuilderGrowsByHalves) {
  CStringBuilder builder;
  CStringBuilder::Append(&builder, nullptr);
  EXPECT_EQ(builder.text, nullptr);
  for (int i = 0; i < 100; ++i) CStringBuilder::Append(&builder, "x");
  EXPECT_EQ(builder.length, 100);
  // The capacity has to cover the ending zero as well: 100 characters need 101.
  EXPECT_GE(builder.capacity, 101);
  EXPECT_EQ(std::string(builder.text), std::string(100, 'x'));
  std::string longer(500, 'y');
  // One append may need far more room than the text so far: 100 + 500 characters and the zero make
  // 601.
  CStringBuilder::Append(&builder, longer.c_str());
  EXPECT_EQ(builder.length, 600);
  EXPECT_GE(builder.capacity, 601);
  EXPECT_EQ(std::strlen(builder.text), 600u);
  CStringBuilder_Free(&builder);
}

TEST(CodeBridge, CompoundOperatorsOnValues) {
  ScriptValue five = ScriptValue_Real(5);
  ScriptValue text = ScriptValue_String("ab");
  ScriptValue result{};
  Operator_ValueTimesReal(&result, &five, 3);
  EXPECT_EQ(result.real, 15);
  Operator_ValueDivReal(&result, &five, 2);
  EXPECT_EQ(result.real, 2.5);
  Operator_ValueMinusReal(&result, &five, 1);
  EXPECT_EQ(result.real, 4);
  Operator_ValueMinusReal(&result, &text, 1);  // a string is returned unchanged
  ASSERT_TRUE(result.IsString());
  EXPECT_STREQ(result.text, "ab");
  // The result must hold its own copy of the text, because both values are freed separately:
  // result on the next line, text at the end of the test.
  EXPECT_NE(result.text, text.text);
  ScriptValue_Free(&result);
  Operator_RealMinusValue(&result, 10, &five);
  EXPECT_EQ(result.real, 5);
  // A string on the right leaves the real as it was, for minus as for plus: 10 stays 10. A string
  // on the left, as above, is itself the answer.
  Operator_RealMinusValue(&result, 10, &text);
  EXPECT_EQ(result.real, 10);
  Operator_RealPlusValue(&result, 10, &text);
  EXPECT_EQ(result.real, 10);
  Operator_RealPlusValue(&result, 10, &five);
  EXPECT_EQ(result.real, 15);
  Operator_RealDivValue(&result, 10, &five);
  EXPECT_EQ(result.real, 2);

  // The result may be the operand itself.
  ScriptValue slot = ScriptValue_String("keep");
  // Result and operand share one slot here, as in "slot -= 1". Freeing the result before reading
  // the operand would lose "keep".
  Operator_ValueMinusReal(&slot, &slot, 1);
  EXPECT_STREQ(slot.text, "keep");
  ScriptValue_Free(&slot);
  ScriptValue_Free(&text);
}

TEST(CodeBridge, TimesOrDivideOnAStringEndsTheGame) {
  ScriptValue text = ScriptValue_String("ab");
  ScriptValue result{};
  // Each EXPECT_EXIT runs its call in a child process, so the parent goes on to the second check
  // and still owns text.
  EXPECT_EXIT(Operator_ValueTimesReal(&result, &text, 2), ::testing::ExitedWithCode(255), "");
  EXPECT_EXIT(Operator_ValueDivReal(&result, &text, 2), ::testing::ExitedWithCode(255), "");
  ScriptValue_Free(&text);
}

TEST(CodeBridge, FunctionReferencesMustNameBuiltins) {
  int32_t sum = Register("bridge_sum", bridge_sum);
  BuiltinFunctionRef good{"bridge_sum", 0};
  // The table has no count; a null pointer marks its end.
  BuiltinFunctionRef* table[] = {&good, nullptr};
  char* error = nullptr;
  EXPECT_TRUE(Code_Bridge_LinkFunctions(table, &error));
  EXPECT_EQ(good.index, sum);
  EXPECT_EQ(error, nullptr);

  BuiltinFunctionRef missing{"bridge_no_such_function", 0};
  BuiltinFunctionRef* bad[] = {&good, &missing, nullptr};
  EXPECT_FALSE(Code_Bridge_LinkFunctions(bad, &error));
  // Linking good again causes no complaint, so the message names the missing function alone. The
  // caller owns the message and frees it below.
  EXPECT_STREQ(error, "Error on load\nUnable to find function bridge_no_such_function\n");
  EXPECT_EQ(missing.index, -1);
  MemoryManager::Free(error);

  // A script of that name is found first, but compiled code can only call built-ins by index.
  // The look-up hooks are process-wide, so this runs in a child process.
  EXPECT_EXIT(
      {
        Code_Function_SetLookupHooks(
            {[](const char* name) { return std::strcmp(name, "bridge_sum") == 0 ? 0 : -1; }, nullptr, nullptr});
        bool linked = Code_Bridge_LinkFunctions(table, &error);
        std::fprintf(stderr, "%s", error ? error : "");
        std::exit(linked ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "Unable to find function bridge_sum");
}

TEST(CodeBridge, VariableReferencesResolveToBuiltinsOrUserIds) {
  Variable_RegisterBuiltIn("bridge_builtin", nullptr, nullptr);
  VariableRef builtin{"bridge_builtin", 0};
  VariableRef user{"bridge_user", 0};
  VariableRef* table[] = {&builtin, &user, nullptr};
  Code_Bridge_LinkVariables(table);
  EXPECT_EQ(builtin.id, Variable_BuiltInIndex("bridge_builtin"));
  // Unlike an unknown function, a name without a built-in is no error: it gets a user id, the same
  // one that Code_Variable_IndexOf answers.
  EXPECT_EQ(user.id, Code_Variable_IndexOf("bridge_user"));
  EXPECT_GE(user.id, kVariableUserBase);
}

// A routine in the form the game's compiler emits: it reads self's x by variable id, calls a
// built-in by index with slot 0 and x, keeps the answer in slot 1 and in slot 2 of every
// instance of object 7.
BuiltinFunctionRef g_sumRef{"bridge_sum", 0};
VariableRef g_xRef{"fake_x", 0};
// Needs g_sumRef and g_xRef linked before it runs; until then both hold 0, which is not their real
// number.
void CompiledStep(CRunInstance* self, CRunInstance* other) {
  ScriptValue x{};
  Variable_ReadInstance(self, g_xRef.id, -1, &x);
  ScriptValue* slots = Variable_InstanceDirectory()->VariableSlots(self);
  // The first argument points right at the instance's slot 0 and is not copied here; the bridge
  // makes the copy that the built-in sees.
  ScriptValue* args[] = {&slots[0], &x};
  ScriptValue result{};
  VM_CallBuiltinIndex(g_sumRef.index, self, other, &result, 2, args);
  ScriptValue_Copy(&slots[1], &result);
  Variable_WriteTargetSlot(7, 2, -1, &result);
  // Slot 1 and the slots of object 7 were written before this, so the local result can go.
  ScriptValue_Free(&result);
  ScriptValue_Free(&x);
}

TEST(CodeBridge, ABoundRoutineReachesBuiltinsVariablesAndSlots) {
  // bridge_sum and the fake variables have to be registered before the link calls below look for
  // their names.
  Register("bridge_sum", bridge_sum);
  FakeBuiltins_Register();
  static const CompiledScriptEntry entries[] = {{"qvs_Object_o_Step_0", CompiledStep, nullptr}};
  static const CompiledScriptTable table{entries, 1};
  static const uint8_t data[8] = {'F', 'O', 'R', 'M'};
  static const CompiledGameInfo info{2, 3, sizeof data, data};
  // Comes before the global slots are made, because their number, 2, is taken from info.
  Code_Compiled_Install(&info, &table);
  Code_Compiled_CreateGlobalSlots();
  ASSERT_NE(g_GlobalSlots, nullptr);
  EXPECT_EQ(g_GlobalSlotCount, 2);
  ScriptValue* globals = g_GlobalSlots;
  Code_Compiled_CreateGlobalSlots();  // made once
  EXPECT_EQ(g_GlobalSlots, globals);

  BuiltinFunctionRef* functions[] = {&g_sumRef, nullptr};
  VariableRef* variables[] = {&g_xRef, nullptr};
  char* error = nullptr;
  ASSERT_TRUE(Code_Bridge_LinkFunctions(functions, &error));
  Code_Bridge_LinkVariables(variables);

  FakeWorld world;
  FakeInstance& self = world.Add(100001, 1, 3);
  // Both this instance and the next are of object 7, the target that CompiledStep writes to; self
  // is of object 1 and must stay untouched in slot 2.
  FakeInstance& other = world.Add(100002, 7, 3);
  FakeInstance& another = world.Add(100003, 7, 3);
  self.x = 10;
  self.slots[0] = ScriptValue_Real(5);
  CCode code(0, false);
  EXPECT_TRUE(Code_Exec_Run(self.Handle(), other.Handle(), &code, nullptr));
  // Slot 0 holds 5 and x is 10, so bridge_sum answers 15, which then also appears in slot 2 of
  // both instances of object 7.
  EXPECT_EQ(self.slots[1].real, 15);
  EXPECT_EQ(other.slots[2].real, 15);
  EXPECT_EQ(another.slots[2].real, 15);
  EXPECT_EQ(self.slots[2].real, 0);
  EXPECT_EQ(g_seenSelf, self.Handle());
  EXPECT_EQ(g_seenOther, other.Handle());
  // The installed tables outlast the test, so they are taken out again for the tests that follow.
  Code_Compiled_Install(nullptr, nullptr);
}

}  // namespace
