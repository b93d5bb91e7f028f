/*
 * Fills the process-wide function table, then looks names up and reads entries back by id. The
 * tests share that table, so they work from its size at their start, take their lookup hooks out
 * again, and leave emptying it to a child process.
 */
#include "core/Function_Table.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

void Answer42(ScriptValue& result, CRunInstance*, CRunInstance*, int, ScriptValue*) { result.real = 42; }

TEST(FunctionTable, RegisterLookupAndGrowth) {
  int32_t base = Code_Function_Count();
  for (int i = 0; i < 501; ++i) {
    std::string name = "ft_fn_" + std::to_string(i);
    Code_Function_Register(name.c_str(), i == 0 ? Answer42 : nullptr, i % 3 - 1);
  }
  Code_Function_Register("ft_fn_7", Answer42, 2);  // a second registration is hidden by the first
  int32_t id = -2;
  ASSERT_TRUE(Code_Function_Lookup("ft_fn_0", &id));
  EXPECT_EQ(id, base);
  ScriptValue result{};
  Code_Function_Entry(id)->routine(result, nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(result.real, 42);
  ASSERT_TRUE(Code_Function_Lookup("ft_fn_7", &id));
  EXPECT_EQ(id, base + 7);
  // Entry 7 was registered with 7 % 3 - 1 = 0 arguments; the 2 of the second registration would
  // show here if it had won.
  EXPECT_EQ(Code_Function_ArgCount(id), 7 % 3 - 1);
  ASSERT_TRUE(Code_Function_Lookup("ft_fn_500", &id));
  EXPECT_STREQ(Code_Function_Entry(id)->name, "ft_fn_500");
}

TEST(FunctionTable, FailuresAndIdRanges) {
  // Starts at 0, so the -1 after a failed lookup must have been written by it.
  int32_t id = 0;
  EXPECT_FALSE(Code_Function_Lookup("", &id));
  EXPECT_EQ(id, -1);
  EXPECT_FALSE(Code_Function_Lookup(nullptr, &id));
  EXPECT_FALSE(Code_Function_Lookup("no_such_function", &id));
  EXPECT_EQ(Code_Function_ArgCount(99999), -100);
  EXPECT_EQ(Code_Function_ArgCount(100000), -1);
  EXPECT_EQ(Code_Function_ArgCount(500000), -100);
  EXPECT_EQ(Code_Function_ArgCount(-3), -100);
}

TEST(FunctionTable, ScriptsThenExtensionsThenBuiltins) {
  Code_Function_Register("ft_shadowed", Answer42, 0);
  FunctionLookupHooks hooks;
  hooks.scriptIndexOf = [](const char* n) { return std::string(n) == "ft_shadowed" ? 4 : -1; };
  hooks.extensionFindFunction = [](const char* n) { return std::string(n) == "ft_ext" ? 0 : -1; };
  Code_Function_SetLookupHooks(hooks);
  int32_t id = 0;
  EXPECT_TRUE(Code_Function_Lookup("ft_shadowed", &id));
  // A script's id is 100000 plus its index and an extension function's is 500000 plus its index.
  // The script hides the built-in of the same name.
  EXPECT_EQ(id, 100004);
  EXPECT_TRUE(Code_Function_Lookup("ft_ext", &id));
  EXPECT_EQ(id, 500000);
  Code_Function_SetLookupHooks({});
}

// Freeing empties the whole process's table, so this runs in a child process.
TEST(FunctionTableDeathTest, RegisteringAfterFreeStaysInsideTheTable) {
  EXPECT_EXIT(
      {
        for (int i = 0; i < 700; ++i) Code_Function_Register("ft_before_free", Answer42, 0);
        int32_t count = Code_Function_Count();
        Code_Function_Free();
        Code_Function_Register("ft_after_free", Answer42, 1);
        bool ok = Code_Function_Count() == count + 1 &&
                  std::string(Code_Function_Entry(count)->name) == "ft_after_free";
        std::exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
