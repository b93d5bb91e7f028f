/*
 * Writes extension packages into a game file in memory, reads its EXTN chunk back and calls the
 * functions of a real native library through the loaded tables. Function and NativePackage build
 * the records, LoadPackages turns them into bytes, and LoadBytes finds the chunk and loads it.
 * Extension_Prepare must follow a successful load before functions are called with CallId or the
 * start and finish functions are run. Loaded packages, libraries and the error state are global,
 * so the fixture and some tests reset them.
 */
#include "builtins/extensions/Extension_Main.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/Function_Table.h"
#include "gamedata/Writer_File.h"
#include "gamedata/Writer_Resources.h"
#include "library/File_Test_Fixture.h"
#include "builtins/extensions/External_Calls.h"
#include "world/gamedata/Chunk_Readers.h"
#include "support/Test_Programs.h"

namespace {

using gamedata::ExtensionFile;
using gamedata::ExtensionFunction;
using gamedata::ExtensionPackage;

// Result and argument kinds use 1 for text and 2 for a number. Without an external name the
// function is looked up in the library under its own name.
ExtensionFunction Function(const char* name, int32_t id, int32_t result, std::vector<int32_t> kinds,
                           const char* external = nullptr) {
  ExtensionFunction f;
  f.name = name;
  f.id = id;
  f.resultKind = result;
  f.externalName = external ? external : name;
  f.argumentKinds = std::move(kinds);
  return f;
}

// A package holding the test library as "native.dll", with its start and finish functions.
ExtensionPackage NativePackage(const char* maker = "Someone") {
  ExtensionFile file;
  file.fileName = "native.dll";
  file.initFunction = "native_start";
  file.finalFunction = "native_finish";
  file.functions = {Function("native_start", 0, 2, {}, "ext_start"), Function("native_finish", 1, 2, {}, "ext_finish"),
                    Function("native_state", 2, 2, {}, "ext_state"),
                    Function("native_mix", 5, 1, {1, 2, 1, 2}, "ext_mix4")};  // ids 3 and 4 are a gap
  ExtensionPackage package;
  package.maker = maker;
  package.name = "natives";
  package.files = {file};
  return package;
}

class Extensions : public FileAreas {
 protected:
  void SetUp() override {
    FileAreas::SetUp();
    // The fatal error provoked below must not open a dialog.
    Code_Error_SetDialogOn(false);
    DLL_FreeAll();
    // The packages ask for native.dll while the copy is named native.so, so these tests rely on
    // the loader swapping the ending.
    std::filesystem::copy_file(testsupport::kExternalTestLibrary, game + "/native.so");
  }
  void TearDown() override {
    // Packages are dropped before the libraries their functions come from.
    Extension_Reset();
    DLL_FreeAll();
    FileAreas::TearDown();
  }

  // Writes a game file holding the packages and reads its EXTN chunk.
  static bool LoadPackages(const std::vector<ExtensionPackage>& packages) {
    gamedata::Writer writer;
    // With no package to add, the chunk has to be made by hand, or LoadBytes would find no EXTN
    // and answer false.
    if (packages.empty()) writer.Get("EXTN").MakeList();
    for (const ExtensionPackage& p : packages) gamedata::AddExtension(writer, p);
    return LoadBytes(writer.Build());
  }
  static bool LoadBytes(std::vector<uint8_t> bytes) {
    ChunkBlock block(std::move(bytes));
    std::vector<ChunkSpan> chunks;
    std::string error;
    if (!Chunk_ReadDirectory(block, chunks, error)) return false;
    for (const ChunkSpan& span : chunks) {
      if (std::string(span.id) != "EXTN") continue;
      ChunkPayload payload{span, {}};
      // The offset list is limited to the chunk's own bytes, and a bad list fails the load.
      if (!block.ReadOffsetList(span.offset, span.offset + span.length, payload.list)) return false;
      return Extension_Load(block, payload);
    }
    return false;
  }
  static ScriptValue CallId(int id, std::vector<ScriptValue> args) {
    ScriptValue result{};
    EXPECT_TRUE(Extension_CallFunction(id, nullptr, nullptr, static_cast<int>(args.size()), args.data(), &result));
    // The arguments are released here after the call; a text result belongs to the caller.
    for (ScriptValue& a : args) ScriptValue_Free(&a);
    return result;
  }
};

TEST_F(Extensions, NativeFunctionsAreCalledByNameAndInitAndFinalRun) {
  ASSERT_TRUE(LoadPackages({NativePackage()}));
  ASSERT_TRUE(Extension_Prepare());
  // Functions are found by the id in their record, not by position: native_mix is fourth in the
  // list but has id 5.
  EXPECT_EQ(Extension_FindFunction("native_mix"), 5);
  EXPECT_EQ(Extension_GetArgCount(5), 4);
  EXPECT_EQ(Extension_GetFunctionName(5), "native_mix");
  EXPECT_EQ(Extension_FindFunction("nothing"), -1);
  EXPECT_EQ(Extension_GetArgCount(3), -100);

  ScriptValue mixed = CallId(5, {ScriptValue_String("a"), ScriptValue_Real(1), ScriptValue_String("b"),
                                 ScriptValue_Real(2)});
  ASSERT_TRUE(mixed.IsString());
  EXPECT_STREQ(mixed.text, "a|1|b|2");
  ScriptValue_Free(&mixed);

  ScriptValue gap = CallId(3, {});  // an id without a function does nothing
  EXPECT_EQ(gap.real, 0);
  ScriptValue outside{};
  // 5 is the highest id, so 6 lies outside the table and is refused, unlike the gap at 3.
  EXPECT_FALSE(Extension_CallDLL(6, 0, nullptr, &outside));

  ScriptValue before = CallId(2, {});
  EXPECT_TRUE(Extension_RunInitFunctions());
  ScriptValue afterStart = CallId(2, {});
  // The library's state works as a trail of digits: starting appends a 1 and finishing a 2, so 0
  // becomes 1 and then 12. Comparing with the earlier value avoids assuming where it began.
  EXPECT_EQ(afterStart.real, before.real * 10 + 1);
  EXPECT_TRUE(Extension_RunFinalFunctions());
  ScriptValue afterFinish = CallId(2, {});
  EXPECT_EQ(afterFinish.real, afterStart.real * 10 + 2);
}

TEST_F(Extensions, TheReservedMakersPackageContributesNothing) {
  ExtensionPackage reserved = NativePackage(kReservedMaker);
  reserved.files[0].initFunction = "missing_start";  // would be a fatal error if it ran
  ASSERT_TRUE(LoadPackages({reserved}));
  ASSERT_TRUE(Extension_Prepare());
  EXPECT_EQ(Extension_FindFunction("native_mix"), -1);
  EXPECT_TRUE(Extension_RunInitFunctions());
  EXPECT_EQ(Code_Error_LastShown(), nullptr);
}

TEST_F(Extensions, AMissingInitFunctionIsFatal) {
  ExtensionPackage package = NativePackage();
  package.files[0].initFunction = "missing_start";
  ASSERT_TRUE(LoadPackages({package}));
  ASSERT_TRUE(Extension_Prepare());
  EXPECT_FALSE(Extension_RunInitFunctions());
  ASSERT_NE(Code_Error_LastShown(), nullptr);
  EXPECT_STREQ(Code_Error_LastShown(), "Could not locate initialization function missing_start");
  EXPECT_TRUE(Code_Error_Stopped());
  // Clears the stopped state so that it does not carry over into the next test.
  Code_Error_ResetState();
}

TEST_F(Extensions, ALibraryOutsideTheGameFolderIsNotLoaded) {
  ExtensionPackage package = NativePackage();
  package.files[0].fileName = "../game/native.dll";
  package.files[0].initFunction.clear();
  ASSERT_TRUE(LoadPackages({package}));
  ASSERT_TRUE(Extension_Prepare());
  // The call itself still succeeds, but without a library it answers 0.
  ScriptValue state = CallId(2, {});
  EXPECT_EQ(state.real, 0);
}

TEST_F(Extensions, AnEmptyChunkAndDamagedRecords) {
  ASSERT_TRUE(LoadPackages({}));
  EXPECT_TRUE(Extension_Packages().empty());
  EXPECT_EQ(Extension_FindFunction("native_mix"), -1);

  // A function id that would size the call tables beyond reason is refused.
  ExtensionPackage huge = NativePackage();
  // One above the limit, the smallest id that must be refused.
  huge.files[0].functions[0].id = kExtensionMaxId + 1;
  EXPECT_FALSE(LoadPackages({huge}));
  // The failed load leaves no package behind, not even a partly read one.
  EXPECT_TRUE(Extension_Packages().empty());
  Extension_Reset();
}

}  // namespace
