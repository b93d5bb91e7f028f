/*
 * Exercises the built-ins that read, write and test variables by name, for globals and for
 * instances. A call finds its routine in the function table, passes the arguments and frees them
 * afterwards, so a stored text has to outlive its argument. The name leads to an id, and the id to
 * a value in the global list or in an instance's own list, which some tests read directly to
 * confirm what was stored.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/code/Error_Report.h"
#include "core/Function_Table.h"
#include "core/variables/Variable_Access.h"
#include "core/variables/Variable_List.h"
#include "core/variables/Variable_Names.h"
#include "tests/core/Variable_Access_fake.h"

namespace {

// Calls a variable built-in by name with the given arguments; returns the result (caller frees).
ScriptValue CallBuiltin(const char* name, CRunInstance* self, std::vector<ScriptValue> args) {
  static bool registered = false;
  if (!registered) {
    Function_Variable_Init();
    registered = true;
  }
  int32_t id = -1;
  EXPECT_TRUE(Code_Function_Lookup(name, &id)) << name;
  const BuiltinFunctionEntry* entry = Code_Function_Entry(id);
  EXPECT_EQ(entry->argumentCount, static_cast<int32_t>(args.size())) << name;
  ScriptValue result{};
  entry->routine(result, self, nullptr, static_cast<int>(args.size()), args.data());
  for (ScriptValue& a : args) ScriptValue_Free(&a);
  return result;
}

ScriptValue S(const char* text) { return ScriptValue_String(text); }
ScriptValue R(double r) { return ScriptValue_Real(r); }

// IndexOf adds nothing and gives -1 for a new name. Adding gives kVariableUserBase plus the old
// count, and adding again returns the same id. Case matters. Resolving a built-in's name gives its
// own index without enlarging the table.
TEST(VariableNames, IdsAreStableAndBuiltinsResolveToTheirIndex) {
  int32_t xId = FakeBuiltins_Register();
  int32_t before = Code_Variable_Count();
  EXPECT_EQ(Code_Variable_IndexOf("names_fresh"), -1);
  int32_t id = Code_Variable_AddName("names_fresh");
  EXPECT_EQ(id, kVariableUserBase + before);
  EXPECT_EQ(Code_Variable_AddName("names_fresh"), id);
  EXPECT_EQ(Code_Variable_IndexOf("names_fresh"), id);
  EXPECT_EQ(Code_Variable_IndexOf("NAMES_FRESH"), -1);
  EXPECT_EQ(Code_Variable_Resolve("fake_x"), xId);
  EXPECT_EQ(Code_Variable_Count(), before + 1);
  EXPECT_STREQ(Code_Variable_NameOf(id), "names_fresh");
  EXPECT_STREQ(Code_Variable_NameOf(xId), "fake_x");
  // User ids count up from the base, so base plus count is the first one without a name.
  EXPECT_STREQ(Code_Variable_NameOf(kVariableUserBase + Code_Variable_Count()), "<unknown variable>");
  EXPECT_STREQ(Code_Variable_NameOf(-3), "<unknown built-in variable>");
}

TEST(VariableBuiltins, GlobalsByName) {
  Variable_CreateGlobals();
  ScriptValue r = CallBuiltin("variable_global_exists", nullptr, {S("score_fv")});
  EXPECT_EQ(r.real, 0);
  EXPECT_GE(Code_Variable_IndexOf("score_fv"), kVariableUserBase);  // asking gave it an id

  CallBuiltin("variable_global_set", nullptr, {S("score_fv"), R(12)});
  EXPECT_EQ(CallBuiltin("variable_global_exists", nullptr, {S("score_fv")}).real, 1);
  EXPECT_EQ(CallBuiltin("variable_global_get", nullptr, {S("score_fv")}).real, 12);
  // The value set is the whole value, so reading it without an index gives it back.
  ScriptValue direct{};
  EXPECT_TRUE(Variable_ReadGlobal(Code_Variable_IndexOf("score_fv"), -1, &direct));
  EXPECT_TRUE(direct.IsReal());
  EXPECT_EQ(direct.real, 12);

  CallBuiltin("variable_global_array2_set", nullptr, {S("g_fv"), R(1), R(2), S("seven")});
  ScriptValue element{};
  // Row 1, column 2 is held under a single index: 1 * 32000 + 2 = 32002.
  EXPECT_TRUE(Variable_ReadGlobal(Code_Variable_IndexOf("g_fv"), 32002, &element));
  EXPECT_STREQ(element.text, "seven");
  ScriptValue_Free(&element);
  ScriptValue got = CallBuiltin("variable_global_array2_get", nullptr, {S("g_fv"), R(1), R(2)});
  EXPECT_STREQ(got.text, "seven");
  ScriptValue_Free(&got);
  CallBuiltin("variable_global_array_set", nullptr, {S("h_fv"), R(2.5), R(3)});  // index rounds to 2
  EXPECT_EQ(CallBuiltin("variable_global_array_get", nullptr, {S("h_fv"), R(2)}).real, 3);
  // A failed read leaves the real 0, even with unset variables as errors.
  Variable_SetUnsetIsError(true);
  EXPECT_EQ(CallBuiltin("variable_global_get", nullptr, {S("never_fv")}).real, 0);
  EXPECT_EQ(CallBuiltin("variable_global_array_get", nullptr, {S("h_fv"), R(9)}).real, 0);
  Variable_SetUnsetIsError(false);
}

// Both instances use the same id for hp_fv but keep their values in separate lists, so setting it
// on one leaves it unset on the other, where it reads as 0.
TEST(VariableBuiltins, LocalsBelongToEachInstance) {
  FakeWorld world;
  int32_t xId = FakeBuiltins_Register();
  FakeInstance& a = world.Add(100001, 0);
  FakeInstance& b = world.Add(100002, 0);
  CallBuiltin("variable_local_set", a.Handle(), {S("hp_fv"), R(3)});
  EXPECT_EQ(CallBuiltin("variable_local_get", a.Handle(), {S("hp_fv")}).real, 3);
  EXPECT_EQ(CallBuiltin("variable_local_exists", a.Handle(), {S("hp_fv")}).real, 1);
  EXPECT_EQ(CallBuiltin("variable_local_exists", b.Handle(), {S("hp_fv")}).real, 0);
  EXPECT_EQ(CallBuiltin("variable_local_get", b.Handle(), {S("hp_fv")}).real, 0);
  CallBuiltin("variable_local_set", b.Handle(), {S("hp_fv"), R(9)});
  EXPECT_EQ(CallBuiltin("variable_local_get", a.Handle(), {S("hp_fv")}).real, 3);

  CallBuiltin("variable_local_set", a.Handle(), {S("fake_x"), R(40)});  // a built-in variable by name
  // The name belongs to a built-in variable, so the write reaches the instance's x field.
  EXPECT_EQ(a.x, 40);
  EXPECT_EQ(CallBuiltin("variable_local_exists", a.Handle(), {S("fake_x")}).real, 1);
  EXPECT_EQ(Code_Variable_Resolve("fake_x"), xId);

  CallBuiltin("variable_local_array_set", a.Handle(), {S("list_fv"), R(4), R(1)});
  // Writing index 4 makes the row 5 long, for indices 0 to 4.
  EXPECT_EQ(a.variables.Find(Code_Variable_IndexOf("list_fv"))->value.array->rows[0].length, 5);
  // Adds row 1 to the same array; the value at index 4 of row 0 has to survive this.
  CallBuiltin("variable_local_array2_set", a.Handle(), {S("list_fv"), R(1), R(0), R(2)});
  EXPECT_EQ(CallBuiltin("variable_local_array2_get", a.Handle(), {S("list_fv"), R(1), R(0)}).real, 2);
  EXPECT_EQ(CallBuiltin("variable_local_array_get", a.Handle(), {S("list_fv"), R(4)}).real, 1);
}

// Row and column share one index at 32000 to a row, so column 32000 would be the same place as row
// 1, column 0. Such a write is reported as a non-fatal error and does not even create the
// variable.
TEST(VariableBuiltins, IndicesOf32000OrMoreAreReportedAndIgnored) {
  FakeWorld world;
  FakeInstance& a = world.Add(100001, 0);
  Code_Error_ResetState();
  // Without the dialog the report still reaches Code_Error_LastShown, which is read below.
  Code_Error_SetDialogOn(false);
  CallBuiltin("variable_local_array_set", a.Handle(), {S("big_fv"), R(32000), R(1)});
  EXPECT_NE(std::string(Code_Error_LastShown()).find("Array index >= 32000"), std::string::npos);
  EXPECT_EQ(a.variables.Find(Code_Variable_IndexOf("big_fv")), nullptr);
  CallBuiltin("variable_global_array2_set", nullptr, {S("big_fv"), R(0), R(32000), R(1)});
  EXPECT_FALSE(Variable_GlobalList()->Find(Code_Variable_IndexOf("big_fv")));
  EXPECT_FALSE(Code_Error_Stopped());
  Code_Error_ResetState();
}

}  // namespace
