/*
 * Runs the external-call built-ins against a real native library copied into a game folder, from
 * definition through call to freeing. A test defines a function by library and function name,
 * keeps the id it gets back, and passes that id with the arguments to a call built-in; the result
 * or the last error text is then compared. Names are asked for with a .dll ending although the
 * copies end in .so. Loaded libraries and the calls-disabled switch outlive a single test, so the
 * set-up frees the libraries and switches calls on again.
 */
#include "builtins/extensions/External_Calls.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/Function_Table.h"
#include "library/File_Test_Fixture.h"
#include "builtins/extensions/Function_External.h"
#include "support/Builtin_Call.h"
#include "support/Test_Programs.h"

namespace {

using testsupport::CallBuiltin;
using testsupport::Val;

// The test library copied into a game folder under the names a game would use.
class ExternalCalls : public FileAreas {
 protected:
  static void SetUpTestSuite() { testsupport::EnsureFamily("external_define", Function_External_Register); }
  void SetUp() override {
    FileAreas::SetUp();
    Code_Error_SetDialogOn(false);
    DLL_FreeAll();
    DLL_SetCallsDisabled(false);
    // A request for "native.dll" is answered by this copy. The next one exists only with a "lib"
    // prefix, so "prefixed.dll" is found only when the lookup also tries that form.
    std::filesystem::copy_file(testsupport::kExternalTestLibrary, game + "/native.so");
    std::filesystem::copy_file(testsupport::kExternalTestLibrary, game + "/libprefixed.so");
  }
  void TearDown() override {
    DLL_FreeAll();
    FileAreas::TearDown();
  }
  // Turns a null report into "", so that the tests can search the result without a check of their
  // own.
  static std::string LastError() {
    const char* t = Code_Error_LastShown();
    return t ? t : "";
  }
  // external_define(library, name, call type, result kind, count, kinds...)
  static double Define(const char* library, const char* name, int result, std::vector<Val> kinds) {
    // The count is taken from kinds, so it matches the kinds that follow. Tests of a wrong count
    // have to build the argument list themselves.
    std::vector<Val> args = {library, name, 0, result, static_cast<int>(kinds.size())};
    args.insert(args.end(), kinds.begin(), kinds.end());
    return CallBuiltin("external_define", args).real();
  }
  static Val Call(double id, std::vector<Val> args) {
    args.insert(args.begin(), id);
    return CallBuiltin("external_call", args);
  }
};

// Each row is defined and then called through its own id. The assertion on the id ends the test at
// the first failed definition, since calling a negative id would tell nothing about the signature.
TEST_F(ExternalCalls, EverySignatureKindIsCalledWithItsValues) {
  struct Case {
    const char* name;
    int result;  // 1 string, 0 real
    std::vector<Val> kinds;
    std::vector<Val> args;
    Val expected;
  };
  std::vector<Val> sixteenReals(16, 0), sixteenArgs;
  // Argument i has the value i and ext_weigh16 multiplies it by its place, so the sum is 1*1 + 2*2
  // + ... + 16*16 = 1496. Two swapped arguments would change it.
  for (int i = 1; i <= 16; ++i) sixteenArgs.push_back(i);
  const Case cases[] = {
      {"ext_answer", 0, {}, {}, 42},
      {"ext_hello", 1, {}, {}, "hello"},
      {"ext_half", 0, {0}, {7}, 3.5},
      {"ext_echo", 1, {1}, {"h\xC3\xA9"}, "h\xC3\xA9"},
      {"ext_echo", 1, {1}, {5}, ""},  // a real where a text is declared goes as ""
      {"ext_length_times", 0, {1, 0}, {"abcd", 2.5}, 10},
      {"ext_mix4", 1, {1, 0, 1, 0}, {"a", 1.5, "b", -2}, "a|1.5|b|-2"},
      {"ext_join4", 1, {1, 1, 1, 1}, {"w", "x", "y", "z"}, "wxyz"},
      {"ext_weigh5", 0, {0, 0, 0, 0, 0}, {1, 1, 1, 1, 2}, 20},
      {"ext_weigh16", 0, sixteenReals, sixteenArgs, 1496},
  };
  for (const Case& c : cases) {
    double id = Define("native.dll", c.name, c.result, c.kinds);
    ASSERT_GE(id, 0) << c.name << ": " << LastError();
    Val r = Call(id, c.args);
    // The kind is compared apart from the contents, so that a text result cannot pass for a number
    // or the reverse.
    EXPECT_EQ(r.isString(), c.expected.isString()) << c.name;
    EXPECT_EQ(r.str(), c.expected.str()) << c.name;
    EXPECT_EQ(r.real(), c.expected.real()) << c.name;
  }
  // A routine that returns no text gives a string value without text.
  Val none = Call(Define("native.dll", "ext_nothing", 1, {}), {});
  EXPECT_TRUE(none.isString());
  EXPECT_EQ(none.str(), "");
}

TEST_F(ExternalCalls, FixedCountFormsCopyTheirArguments) {
  // Here the argument kinds come first (text, real) and the result kind last, unlike
  // external_define, where the result kind stands before the count. The call below gives
  // strlen("abc") * 3 = 9.
  double id = CallBuiltin("external_define2", {"native.dll", "ext_length_times", 1, 0, 0}).real();
  ASSERT_GE(id, 0);
  EXPECT_EQ(CallBuiltin("external_call2", {id, "abc", 3}).real(), 9);
  // The five-argument form takes no kinds, only the result kind. With 1, 0, 0, 0, 1 the weighted
  // sum is 1*1 + 5*1 = 6.
  double five = CallBuiltin("external_define5", {"native.dll", "ext_weigh5", 0}).real();
  EXPECT_EQ(CallBuiltin("external_call5", {five, 1, 0, 0, 0, 1}).real(), 6);
  EXPECT_EQ(CallBuiltin("external_define0", {"native.dll", "no_such_function", 0}).real(), -1);
  EXPECT_NE(LastError().find("Error defining an external function."), std::string::npos);
}

TEST_F(ExternalCalls, LibrariesComeOnlyFromTheGameFolderByPlainName) {
  Write(save + "/saved.so", Read(game + "/native.so"));
  std::filesystem::create_directory(game + "/sub");
  std::filesystem::copy_file(game + "/native.so", game + "/sub/inner.so");
  // The link has a plain name inside the game folder but leads to the save area, so a check of the
  // name alone would let it through.
  std::filesystem::create_symlink(save + "/saved.so", game + "/linked.so");
  EXPECT_GE(Define("prefixed.dll", "ext_answer", 0, {}), 0);  // "libx.so" after "x.so"
  EXPECT_GE(Define("NATIVE.DLL", "ext_answer", 0, {}), 0);     // names are matched without case
  for (const std::string& refused : std::vector<std::string>{"../game/native.dll", game + "/native.dll", "sub/inner.dll", "sub\\inner.dll",
                                     "saved.dll", "linked.dll", "missing.dll", "", ".."}) {
    // Clears the report of the previous name, so that the message found below belongs to this one.
    Code_Error_ResetState();
    Code_Error_SetDialogOn(false);
    EXPECT_EQ(Define(refused.c_str(), "ext_answer", 0, {}), -1) << refused;
    EXPECT_NE(LastError().find("Error defining an external function."), std::string::npos) << refused;
  }
}

TEST_F(ExternalCalls, DefinitionChecksReportTheirMessages) {
  struct Case {
    std::vector<Val> args;
    const char* message;
  };
  // Five leading arguments and 17 kinds agree with the stated count of 17, so the limit of 16 is
  // what refuses the call, not the argument count check.
  std::vector<Val> seventeen = {"native.dll", "ext_weigh16", 0, 0, 17};
  for (int i = 0; i < 17; ++i) seventeen.push_back(0);
  const Case cases[] = {
      {{"native.dll", "ext_half", 0, 0, 2, 0}, "Wrong number of arguments to external_define()"},
      {{"native.dll", "ext_half"}, "Wrong number of arguments to external_define()"},
      {seventeen, "DLL functions can have at most 16 arguments"},
      {{"native.dll", "ext_weigh5", 0, 0, 5, 0, 0, 1, 0, 0},
       "DLL functions with more than 4 arguments cannot have string arguments"},
  };
  for (const Case& c : cases) {
    Code_Error_ResetState();
    Code_Error_SetDialogOn(false);
    // A refusal by these checks gives 0, while a library or function that cannot be found gives
    // -1.
    EXPECT_EQ(CallBuiltin("external_define", c.args).real(), 0);
    EXPECT_NE(LastError().find(c.message), std::string::npos) << c.message << " / " << LastError();
  }
  int32_t kinds[5] = {0, 0, 1, 0, 0};
  EXPECT_EQ(DLL_Define("native.dll", "ext_weigh5", 0, 5, kinds, false), -1);
  // From kinds + 1 the kinds are 0, 1, 0, 0. That is not the signature of ext_mix4, so the id is
  // only compared and must not be called.
  EXPECT_GE(DLL_Define("native.dll", "ext_mix4", 0, 4, kinds + 1, true), 0);  // four with texts are fine
}

TEST_F(ExternalCalls, CallsThatCannotBeMadeGiveZero) {
  double half = Define("native.dll", "ext_half", 0, {0});
  double answer = Define("native.dll", "ext_answer", 0, {});
  EXPECT_EQ(Call(half, {}).real(), 0);         // a different count calls nothing
  EXPECT_EQ(Call(half + 100, {1}).real(), 0);  // no such entry
  // The switch acts when a call is made and leaves the definitions alone: the same id gives 42
  // again once it is off.
  DLL_SetCallsDisabled(true);                  // "-ext"
  EXPECT_EQ(Call(answer, {}).real(), 0);
  DLL_SetCallsDisabled(false);
  EXPECT_EQ(Call(answer, {}).real(), 42);
  // Both definitions share the loaded library; freeing it silences both.
  CallBuiltin("external_free", {"native.dll"});
  EXPECT_EQ(Call(answer, {}).real(), 0);
  EXPECT_EQ(Call(half, {4}).real(), 0);
  double again = Define("native.dll", "ext_answer", 0, {});  // loads it anew
  EXPECT_EQ(Call(again, {}).real(), 42);
}

}  // namespace
