/*
 * Runs source-text scripts through their whole path: a chunk is built and loaded, Script_Prepare
 * compiles it, and Script_Call runs a script by index. The tests cover name lookup, the argument
 * slots shared between caller and callee, and the failures at each stage. Preparation has to
 * follow loading and come before a call.
 */
#include "Code_VM_fixture.h"

namespace {

class Scripts : public CodeTest {};

TEST_F(Scripts, Lookups) {
  ScriptChunk chunk;
  chunk.Add("twice", "return 1;");
  // The repeated name still takes index 1, which puts "empty" at 2, while a lookup by name finds
  // the first entry.
  chunk.Add("twice", "return 2;");
  chunk.Add("empty", "");
  ASSERT_TRUE(chunk.Load());
  ASSERT_TRUE(Script_Prepare());
  EXPECT_EQ(Script_IndexOf("twice"), 0);
  EXPECT_EQ(Script_IndexOf("none"), -1);
  EXPECT_STREQ(Script_NameOf(-1), "<undefined>");
  EXPECT_STREQ(Script_NameOf(7), "<undefined>");
  EXPECT_STREQ(Script_NameOf(2), "empty");
  ScriptValue result = ScriptValue_Real(5);
  EXPECT_TRUE(Script_Call(2, self->Handle(), self->Handle(), 0, &result, nullptr));
  EXPECT_FALSE(Script_Call(9, self->Handle(), self->Handle(), 0, &result, nullptr));
}

TEST_F(Scripts, CallFillsAndRestoresTheArgumentSlots) {
  ScriptChunk chunk;
  chunk.Add("peek", "return argument0 * 100 + argument1 * 10 + argument3;");
  ASSERT_TRUE(chunk.Load());
  for (bool vm : {true, false}) {
    Code_SetVirtualMachineOn(vm);
    // Prepared again in each pass, after the mode is switched.
    ASSERT_TRUE(Script_Prepare());
    *Code_ScriptArgumentToWrite(3) = ScriptValue_String("caller");
    // Only two arguments are passed, so argument3 must read as 0 and not as the caller's text: 4 *
    // 100 + 2 * 10 + 0 = 420. The text is back in slot 3 after the call.
    ScriptValue args[2] = {ScriptValue_Real(4), ScriptValue_Real(2)};
    ScriptValue result = ScriptValue_Real(0);
    EXPECT_TRUE(Script_Call(0, self->Handle(), self->Handle(), 2, &result, args));
    EXPECT_EQ(result.real, 420) << vm;
    EXPECT_STREQ(Code_ScriptArgument(3)->text, "caller");
    Code_FreeScriptArguments();
    ScriptValue_Free(&result);
  }
}

TEST_F(Scripts, MoreThanSixteenArgumentsAreRefused) {
  ScriptChunk chunk;
  chunk.Add("any", "return 1;");
  ASSERT_TRUE(chunk.Load());
  ASSERT_TRUE(Script_Prepare());
  ScriptValue args[17] = {};
  ScriptValue result = ScriptValue_Real(0);
  EXPECT_FALSE(Script_Call(0, self->Handle(), self->Handle(), 17, &result, args));
  EXPECT_EQ(result.real, 0);
}

TEST_F(Scripts, RunTimeFailureNamesTheScript) {
  ScriptChunk chunk;
  // Subtracting from a string compiles, so the failure comes only when the script runs.
  chunk.Add("bad", "a = 'x'; return a - 1;");
  ASSERT_TRUE(chunk.Load());
  Code_SetVirtualMachineOn(false);
  ASSERT_TRUE(Script_Prepare());
  ScriptValue result = ScriptValue_Real(0);
  EXPECT_FALSE(Script_Call(0, self->Handle(), self->Handle(), 0, &result, nullptr));
  EXPECT_STREQ(result.text, "ERROR");
  // rfind with position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(std::string(Code_Error_LastText()).rfind("In script bad:\n", 0), 0u) << Code_Error_LastText();
  ScriptValue_Free(&result);
}

TEST_F(Scripts, CompileFailureStopsPreparation) {
  ScriptChunk chunk;
  chunk.Add("good", "return 1;");
  chunk.Add("broken", "x = ;");
  ASSERT_TRUE(chunk.Load());
  EXPECT_FALSE(Script_Prepare());
  EXPECT_EQ(std::string(Code_Error_LastShown()).rfind("COMPILATION ERROR in Script: broken\n", 0), 0u);
}

TEST_F(Scripts, MalformedChunksAreRejected) {
  // The payload is the first 8 bytes: a count of 2 and one offset, 200. Two offsets would need 4 +
  // 2 * 4 = 12 bytes. With a count of 1 the payload is long enough, but offset 200 lies past the
  // 16-byte block.
  uint8_t block[16] = {2, 0, 0, 0, 200, 0, 0, 0};
  EXPECT_FALSE(Script_LoadChunk(block, 8, block, sizeof block, false));  // count beyond the payload
  block[0] = 1;
  EXPECT_FALSE(Script_LoadChunk(block, 8, block, sizeof block, false));  // record beyond the block
}

}  // namespace
