/*
 * Checks the hashed variable list: reading and writing by id, copying, node reuse, console dumps
 * and saving. Values are kept by numeric id in memory but saved under their names, since ids
 * depend on the order in which names were added; loading maps each name back to an id and skips
 * unknown ones. Dumps and load warnings go through a console object, which the tests replace with
 * one that collects the text.
 */
#include "core/variables/Variable_List.h"

#include <gtest/gtest.h>

#include <string>

#include "core/Console_Log.h"
#include "core/variables/Variable_Access.h"
#include "core/variables/Variable_Names.h"
#include "library/Buffer_Interface.h"

namespace {

// Collects the output of successive calls in text, so a dump written piece by piece can be
// compared as one string. A single call is cut at 4095 characters.
class CaptureConsole : public tagIConsole {
 public:
  void Log(const char* format, ...) override {
    char line[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    text += line;
  }
  std::string text;
};

TEST(VariableList, UnsetVariablesReadAsZeroOrFailWithTheMarkerValue) {
  CVariableList list;
  ScriptValue out = ScriptValue_String("old");  // released by the read
  EXPECT_TRUE(list.GetValue(100000, -1, &out));
  EXPECT_TRUE(out.IsReal());
  EXPECT_EQ(out.real, 0);
  // With the switch on, the read fails but still fills out, with the marker value. The switch is
  // process-wide and is turned off again below.
  Variable_SetUnsetIsError(true);
  EXPECT_FALSE(list.GetValue(100000, -1, &out));
  EXPECT_EQ(out.real, kUnsetVariableValue);
  Variable_SetUnsetIsError(false);
  EXPECT_EQ(list.Count(), 0);  // reads add nothing
}

TEST(VariableList, ElementWritesAndReads) {
  CVariableList list;
  ScriptValue seven = ScriptValue_Real(7);
  // The variable does not exist yet, so the element write creates it as an array with items 0 to
  // 3.
  list.SetValue(100001, 3, &seven);
  EXPECT_EQ(list.Count(), 1);
  const VariableNode* node = list.Find(100001);
  ASSERT_TRUE(node && node->value.IsArray());
  EXPECT_EQ(node->value.array->rows[0].length, 4);

  ScriptValue out{};
  EXPECT_TRUE(list.GetValue(100001, 3, &out));
  EXPECT_EQ(out.real, 7);
  EXPECT_FALSE(list.GetValue(100001, 32000, &out));  // row 1 does not exist
  EXPECT_TRUE(ArrayIndexError.failed);
  EXPECT_TRUE(list.GetValue(100001, 0, &out));  // a good read clears the flag
  EXPECT_FALSE(ArrayIndexError.failed);
  // Ids that share a bucket stay apart.
  ScriptValue one = ScriptValue_Real(1);
  list.SetValue(100001 + CVariableList::kBuckets, -1, &one);
  EXPECT_TRUE(list.GetValue(100001 + CVariableList::kBuckets, -1, &out));
  EXPECT_EQ(out.real, 1);
  EXPECT_EQ(list.Count(), 2);
}

TEST(VariableList, CopySharesArraysUntilOneSideWrites) {
  CVariableList a, b;
  ScriptValue v = ScriptValue_Real(1);
  a.SetValue(100002, 0, &v);
  ScriptValue s = ScriptValue_String("text");
  a.SetValue(100003, -1, &s);
  ScriptValue_Free(&s);
  // Both lists now hold the same array, so its count is 2.
  b.CopyFrom(a);
  EXPECT_EQ(b.Count(), 2);
  ValueArray* shared = a.Find(100002)->value.array;
  EXPECT_EQ(b.Find(100002)->value.array, shared);
  EXPECT_EQ(shared->refCount, 2);
  EXPECT_NE(b.Find(100003)->value.text, a.Find(100003)->value.text);  // strings are duplicated

  ScriptValue two = ScriptValue_Real(2);
  // The write detaches b from the shared array, which drops back to one holder and keeps a's value
  // 1.
  b.SetValue(100002, 0, &two);
  EXPECT_NE(b.Find(100002)->value.array, shared);
  EXPECT_EQ(shared->refCount, 1);
  ScriptValue out{};
  a.GetValue(100002, 0, &out);
  EXPECT_EQ(out.real, 1);
}

TEST(VariableList, ClearedNodesAreReused) {
  CVariableList list;
  ScriptValue v = ScriptValue_Real(1);
  list.SetValue(100004, -1, &v);
  VariableNode* first = list.Find(100004);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Find(100004), nullptr);
  list.SetValue(100005, -1, &v);
  // The cleared node comes back under another id and in another bucket, so a pointer from Find
  // must not be used after Clear.
  EXPECT_EQ(list.Find(100005), first);
  EXPECT_EQ(list.Find(100005)->value.real, 1);
}

TEST(VariableList, DumpPrintsNamesAndValuesInBucketOrder) {
  int32_t hp = Code_Variable_AddName("dump_hp");
  int32_t tag = Code_Variable_AddName("dump_tag");
  CVariableList list;
  ScriptValue v = ScriptValue_Real(2.5);
  list.SetValue(hp, -1, &v);
  ScriptValue s = ScriptValue_String("a");
  list.SetValue(tag, -1, &s);
  ScriptValue_Free(&s);
  CaptureConsole console;
  list.DumpToConsole(&console);
  std::string hpLine = "dump_hp(" + std::to_string(hp) + ") = 2.500000\n";
  std::string tagLine = "dump_tag(" + std::to_string(tag) + ") = \"a\"\n";
  // The order depends on the bucket, id modulo 64, and the ids depend on names added earlier in
  // the process. With buckets 63 and 0, for example, dump_tag would come first although it was
  // added second.
  EXPECT_EQ(console.text, hp % 64 < tag % 64 ? hpLine + tagLine : tagLine + hpLine);
}

TEST(VariableList, DumpOfALargeArrayShowsThirtyRowsOfThirty) {
  ScriptValue grid{};
  ScriptValue item = ScriptValue_Real(1);
  // The grid is 40 by 40, ten more than the dump shows in both directions, so both the row and the
  // column ellipsis must appear.
  for (int r = 0; r < 40; ++r)
    for (int c = 0; c < 40; ++c) ScriptValue_WriteElement(&grid, &item, r * kArrayRowStride + c);
  CaptureConsole console;
  Variable_DumpValue(&console, &grid);
  std::string row = "{ 1";
  for (int c = 1; c < 30; ++c) row += " ,1";
  row += " ... },  ";
  std::string expected = "{ ";
  for (int r = 0; r < 30; ++r) expected += row;
  expected += " ...  }";
  EXPECT_EQ(console.text, expected);
  ScriptValue_Free(&grid);

  ScriptValue small{};
  ScriptValue_WriteElement(&small, &item, 1);
  console.text.clear();
  Variable_DumpValue(&console, &small);
  // One row of two items stays below both limits: no ellipsis, and item 0 is the filler created by
  // writing item 1.
  EXPECT_EQ(console.text, "{ { 0 ,1},   }");
  ScriptValue_Free(&small);
}

// Writes one saved variable by hand: its name, then its value.
void WriteEntry(IBuffer* buffer, const char* name, const ScriptValue& value) {
  buffer->WriteString(name);
  ScriptValue_SaveToBuffer(&value, buffer);
}

TEST(VariableListBuffer, SavedListsLoadByNameAndSkipUnknownNames) {
  int32_t a = Code_Variable_AddName("save_a");
  int32_t c = Code_Variable_AddName("save_c");
  IBuffer* buffer = Buffer_New(64, BUFFER_GROW, 1);
  // The saved form starts with the number of variables, which must match the three entries written
  // below.
  buffer->Write(BUFFER_S32, ScriptValue_Real(3));
  ScriptValue text = ScriptValue_String("first");
  WriteEntry(buffer, "save_a", text);
  ScriptValue grid{};
  ScriptValue one = ScriptValue_Real(1);
  // Index 32001 is row 1, column 1, so the skipped array has an empty row 0 followed by a row of
  // two items. The reader must pass over all of it to find save_c.
  ScriptValue_WriteElement(&grid, &one, 32001);
  WriteEntry(buffer, "save_not_in_this_game", grid);  // an array, so a skipped value is long
  WriteEntry(buffer, "save_c", ScriptValue_Real(3));
  // Reading starts at the current position, which the writes left at the end.
  buffer->Seek(0, 0);

  CaptureConsole output;
  tagIConsole* saved = g_pConsoleOutput;
  g_pConsoleOutput = &output;
  CVariableList list;
  ScriptValue stale = ScriptValue_Real(9);
  list.SetValue(c + 1, -1, &stale);  // loading replaces what the list held
  EXPECT_TRUE(list.LoadFromBuffer(buffer));
  // Restored before the checks that follow, because output is a local that the global must not
  // outlive.
  g_pConsoleOutput = saved;

  EXPECT_EQ(output.text, "WARNING: Load game failed to find variable \"save_not_in_this_game\"\n");
  // Loading does not add the unknown name to the name table.
  EXPECT_EQ(Code_Variable_IndexOf("save_not_in_this_game"), -1);
  // Two loaded variables and no third: the stale entry under c + 1 is gone.
  EXPECT_EQ(list.Count(), 2);
  EXPECT_STREQ(list.Find(a)->value.text, "first");
  EXPECT_EQ(list.Find(c)->value.real, 3);

  // Round trip: what a list saves, another list loads.
  IBuffer* again = Buffer_New(16, BUFFER_GROW, 1);
  list.SaveToBuffer(again);
  again->Seek(0, 0);
  CVariableList copy;
  EXPECT_TRUE(copy.LoadFromBuffer(again));
  EXPECT_EQ(copy.Count(), 2);
  EXPECT_STREQ(copy.Find(a)->value.text, "first");

  // A save cut short fails without reading past its end.
  for (int32_t cut : {0, 3, 6, again->GetPosition() - 1}) {
    // Lengths 0 and 3 end before the 4-byte count is complete, and 6 ends two bytes into the first
    // entry. The last one drops the final byte, because the load above left the position at the
    // end of the saved data.
    IBuffer* shorter = Buffer_New(cut, BUFFER_FIXED, 1);
    again->Copy(0, cut, shorter, 0);
    CVariableList partial;
    EXPECT_FALSE(partial.LoadFromBuffer(shorter)) << cut;
    delete shorter;
  }
  delete again;
  delete buffer;
  ScriptValue_Free(&text);
  ScriptValue_Free(&grid);
}

TEST(VariableListBuffer, GlobalsKeepTheirDeclaredFlags) {
  Variable_CreateGlobals();
  int32_t id = Code_Variable_AddName("save_global");
  Variable_DefineGlobal(id);
  ScriptValue v = ScriptValue_Real(5);
  Variable_WriteGlobal(id, -1, &v);
  IBuffer* buffer = Buffer_New(64, BUFFER_GROW, 1);
  Variable_SaveGlobals(buffer);
  // Wipes values and flags, so what the checks find after the load can only come from the buffer.
  Variable_CreateGlobals();
  EXPECT_FALSE(Variable_IsGlobalDefined(id));
  buffer->Seek(0, 0);
  EXPECT_TRUE(Variable_LoadGlobals(buffer));
  EXPECT_TRUE(Variable_IsGlobalDefined(id));
  // The id fits the initial flags, so loading leaves the table at its starting size.
  EXPECT_EQ(Variable_GlobalFlagCount(), 10000);
  ScriptValue out{};
  EXPECT_TRUE(Variable_ReadGlobal(id, -1, &out));
  EXPECT_EQ(out.real, 5);
  delete buffer;
  Variable_CreateGlobals();
}

}  // namespace
