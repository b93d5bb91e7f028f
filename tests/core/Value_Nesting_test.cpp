// Arrays nested far deeper than any stored form holds, through every walk over a value's arrays:
// freeing, copying on write, the text and the debug print. Each must end normally whatever the
// depth, so each runs on the main thread and again on a thread with a 2 MB stack.
#include <gtest/gtest.h>

#include <string>

#include "core/Memory_Manager.h"
#include "core/values/Value_Script.h"
#include "core/variables/Variable_List.h"
#include "support/Capture_Console.h"
#include "support/Nested_Arrays.h"
#include "support/Thread_Stack.h"

namespace {

using testsupport::ArrayNesting;
using testsupport::kDeepNesting;
using testsupport::NestedArray;

std::string TextOf(const ScriptValue& value) {
  int capacity = 256;
  char* start = static_cast<char*>(MEM_ALLOC(static_cast<size_t>(capacity), false));
  char* cursor = start;
  *cursor = '\0';
  ScriptValue_AppendAsText(&cursor, &start, &capacity, &value);
  std::string text(start);
  MemoryManager::Free(start);
  return text;
}

// One value through every walk in turn, ending with its last holder overwritten: the text and the
// debug print whole, a copy made on write that outlives the original, a holder freed while another
// keeps it, and the element holding it overwritten, which frees it all.
void WalkADeepValue(int levels) {
  const int64_t blocks = MemoryManager::BlocksInUse();
  ScriptValue value = NestedArray(levels);
  EXPECT_TRUE(TextOf(value) == testsupport::NestedArrayText(levels)) << "the whole text";
  {
    CaptureConsole console;
    Variable_DumpValue(&console, &value);
    std::string expected;
    for (int i = 0; i < levels; ++i) expected += "{ { ";
    expected += '1';
    for (int i = 0; i < levels; ++i) expected += "},   }";
    EXPECT_TRUE(console.text == expected) << "the whole print";
  }
  ScriptValue copy{};
  ScriptValue_Copy(&copy, &value);
  ScriptValue two = ScriptValue_Real(2);
  ScriptValue_WriteElement(&copy, &two, 1);
  ASSERT_NE(copy.array, value.array);
  ScriptValue_Free(&value);
  EXPECT_TRUE(value.IsReal());
  EXPECT_EQ(ArrayNesting(copy), levels);
  ScriptValue outer{};
  ScriptValue_WriteElement(&outer, &copy, 0);
  ScriptValue_Free(&copy);
  ScriptValue zero = ScriptValue_Real(0);
  ScriptValue_WriteElement(&outer, &zero, 0);
  ScriptValue_Free(&outer);
  EXPECT_EQ(MemoryManager::BlocksInUse(), blocks);
}

TEST(ValueNesting, ArraysNestedAMillionLevelsAreWalkedAndFreedWhole) {
  SCOPED_TRACE("on the main thread");
  WalkADeepValue(kDeepNesting);
}

TEST(ValueNesting, ArraysNestedAMillionLevelsAreWalkedAndFreedWholeOnA2MBStack) {
  testsupport::OnThreadWithStack([] { WalkADeepValue(kDeepNesting); });
}

// A tree of arrays in several rows, some shared with a holder that keeps them, some holding
// texts: freeing the root frees what only it held, in every row and at every level, and leaves
// the kept arrays whole.
TEST(ValueNesting, FreeingATreeFreesWhatOnlyItHeldAndKeepsWhatIsShared) {
  const int64_t blocks = MemoryManager::BlocksInUse();
  ScriptValue text = ScriptValue_String("leaf");
  ScriptValue keptDeep = NestedArray(50);
  ScriptValue kept{};
  ScriptValue_WriteElement(&kept, &text, 32000 * 2 + 3);
  ScriptValue root{};
  for (int32_t row = 0; row < 4; ++row) {
    for (int32_t column = 0; column < 3; ++column) {
      ScriptValue branch = NestedArray(row * 3 + column);
      ScriptValue_WriteElement(&branch, &text, 32000 + 1);
      if (row == 1 && column == 1) ScriptValue_WriteElement(&branch, &kept, 2);
      if (row == 3) ScriptValue_WriteElement(&branch, &keptDeep, 32000 * 2);
      ScriptValue_WriteElement(&root, &branch, row * 32000 + column);
      ScriptValue_Free(&branch);
    }
    ScriptValue_WriteElement(&root, &text, row * 32000 + 5);
  }
  ScriptValue_Free(&root);
  EXPECT_EQ(kept.array->refCount, 1);
  EXPECT_EQ(TextOf(kept), "{ 0,0,0,leaf }");
  EXPECT_EQ(keptDeep.array->refCount, 1);
  EXPECT_EQ(ArrayNesting(keptDeep), 50);
  ScriptValue_Free(&kept);
  ScriptValue_Free(&keptDeep);
  ScriptValue_Free(&text);
  EXPECT_EQ(MemoryManager::BlocksInUse(), blocks);
}

}  // namespace
