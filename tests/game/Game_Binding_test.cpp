// The compiled game's binding: its reference tables resolved by name at load, and the slots it
// asks every instance to carry.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "Game_Fixture.h"
#include "audio/Audio_Module.h"
#include "core/code/Code_Bridge.h"
#include "core/code/Code_Object.h"
#include "core/Console_Log.h"
#include "core/Function_Math.h"
#include "core/Function_Table.h"
#include "core/variables/Variable_Access.h"
#include "game/Game_Tables.h"
#include "game_content/Content_Game.h"
#include "world/gamedata/Chunk_Readers.h"
#include "world/gamedata/Game_Load.h"
#include "world/instances/Instance_Class.h"
#include "world/objects/Object_Main.h"
#include "world/rooms/Room_Main.h"
#include "world/variables/Variable_BuiltIn.h"
#include "world/run/World_Directory.h"

namespace {

// Checks the tables that tie the compiled routines to the runner, and what linking and loading
// write into them. The first and third tests only read static tables and enums. The second
// registers the built-ins and links the variables itself, and the last lets the fixture load the
// game. Linking goes through arrays of pointers but fills the reference arrays behind them, so the
// tests read the ids back from there. FunctionId asks the function table by name, giving -1 for an
// unknown one, as a second route to the index that loading stored.
int32_t FunctionId(const char* name) {
  int32_t id = -1;
  return Code_Function_Lookup(name, &id) ? id : -1;
}

TEST(GameBinding, TablesAreNullTerminatedAndNamedOnce) {
  // The set drops repeated names, so a count of 62 entries together with 62 distinct names shows
  // that none occurs twice.
  std::set<std::string> names;
  for (int32_t i = 0; i < g_GameScriptTable.count; ++i) {
    ASSERT_NE(g_GameScriptTable.entries[i].name, nullptr);
    EXPECT_EQ(std::strncmp(g_GameScriptTable.entries[i].name, "qvs_Object_", 11), 0);
    names.insert(g_GameScriptTable.entries[i].name);
  }
  EXPECT_EQ(g_GameScriptTable.count, 62);
  EXPECT_EQ(names.size(), 62u);
  // Code that walks these tables is handed only their first element, with no length, so the null
  // at the end is what stops it.
  EXPECT_EQ(BuiltinFunctionRefTable.back(), nullptr);
  EXPECT_EQ(VariableRefTable.back(), nullptr);
  // Pointer i must lead to reference i, because the kVar_ and kFn_ constants index the reference
  // arrays directly. Writing i + 1 < size leaves out the closing null.
  for (size_t i = 0; i + 1 < BuiltinFunctionRefTable.size(); ++i) EXPECT_EQ(BuiltinFunctionRefTable[i], &g_GameFunctionRefs[i]);
  for (size_t i = 0; i + 1 < VariableRefTable.size(); ++i) EXPECT_EQ(VariableRefTable[i], &g_GameVariableRefs[i]);
}

TEST(GameBinding, VariableNamesResolveCaseSensitivelyToBuiltInsOrUserIds) {
  // This test does not use the fixture, so it has to register and link before it reads an id.
  RegisterGameBuiltins();
  Code_Bridge_LinkVariables(VariableRefTable.data());
  const std::set<std::string> builtIns = {"x",           "y",          "room",       "room_last",
                                          "transition_kind", "room_width", "room_height", "room_first",
                                          "hspeed",      "vspeed",     "speed",      "fps"};
  std::set<int32_t> userIds;
  for (const VariableRef& ref : g_GameVariableRefs) {
    SCOPED_TRACE(ref.name);
    // The two kinds of id lie in separate ranges: built-in variables below 10000, variables named
    // by the game from 100000 up.
    if (builtIns.count(ref.name)) {
      EXPECT_EQ(ref.id, Variable_BuiltInIndex(ref.name));
      EXPECT_GE(ref.id, 0);
      EXPECT_LT(ref.id, 10000);
    } else {
      EXPECT_GE(ref.id, 100000);
      userIds.insert(ref.id);
    }
  }
  // Ids go into a set, so two names that were given the same id would bring the size below 44.
  EXPECT_EQ(userIds.size(), 44u);  // the 43 slot variables and the global time
  // The player's slot variable is not the built-in of the same letters.
  EXPECT_NE(g_GameVariableRefs[kVar_SPEED].id, g_GameVariableRefs[kVar_speed].id);
  EXPECT_GE(g_GameVariableRefs[kVar_SPEED].id, 100000);
}

TEST(GameBinding, SlotsAreNumberedInTheOrderOfTheVariableTable) {
  // Each slot variable with its slot; the table's order, leaving out the built-ins and the global
  // time, must number them the same way.
  const std::pair<GameVariable, GameSlot> kSlotOf[] = {
      {kVar_timer, kSlot_timer},
      {kVar_size, kSlot_size},
      {kVar_spe, kSlot_spe},
      {kVar_widmultiplier, kSlot_widmultiplier},
      {kVar_wid, kSlot_wid},
      {kVar_radius, kSlot_radius},
      {kVar_num, kSlot_num},
      {kVar_dir, kSlot_dir},
      {kVar_rot, kSlot_rot},
      {kVar_precision, kSlot_precision},
      {kVar_inst, kSlot_inst},
      {kVar_horizontal, kSlot_horizontal},
      {kVar_rmax, kSlot_rmax},
      {kVar_show, kSlot_show},
      {kVar_i, kSlot_i},
      {kVar_rotdir, kSlot_rotdir},
      {kVar_timermax, kSlot_timermax},
      {kVar_ang, kSlot_ang},
      {kVar_t, kSlot_t},
      {kVar_st, kSlot_st},
      {kVar_ct, kSlot_ct},
      {kVar_dr, kSlot_dr},
      {kVar_dx, kSlot_dx},
      {kVar_dy, kSlot_dy},
      {kVar_ox, kSlot_ox},
      {kVar_oy, kSlot_oy},
      {kVar_rad, kSlot_rad},
      {kVar_xcounter, kSlot_xcounter},
      {kVar_ycounter, kSlot_ycounter},
      {kVar_xclock, kSlot_xclock},
      {kVar_yclock, kSlot_yclock},
      {kVar_move_left, kSlot_move_left},
      {kVar_move_right, kSlot_move_right},
      {kVar_move_down, kSlot_move_down},
      {kVar_move_up, kSlot_move_up},
      {kVar_SPEED, kSlot_SPEED},
      {kVar_move_horizontal, kSlot_move_horizontal},
      {kVar_move_vertical, kSlot_move_vertical},
      {kVar_imagex, kSlot_imagex},
      {kVar_imagey, kSlot_imagey},
      {kVar_paused, kSlot_paused},
      {kVar_info, kSlot_info},
      {kVar_col, kSlot_col}};
  // The comparison respects case: "speed" is left out as a built-in, while "SPEED" still counts as
  // a slot variable.
  const std::set<std::string> notSlots = {"x", "y", "room", "room_last", "time", "transition_kind", "room_width",
                                          "room_height", "room_first", "hspeed", "vspeed", "speed", "fps"};
  // Counts the slots met so far. A name that is left out does not advance it, so slots run on
  // without gaps past the built-ins lying between them.
  int32_t next = 0;
  for (int32_t v = 0; v < kGameVariableCount; ++v) {
    if (notSlots.count(g_GameVariableRefs[v].name)) continue;
    SCOPED_TRACE(g_GameVariableRefs[v].name);
    const std::pair<GameVariable, GameSlot>* found = nullptr;
    for (const auto& pair : kSlotOf)
      if (pair.first == v) found = &pair;
    ASSERT_NE(found, nullptr);
    // The macro evaluates its arguments once, so next moves on by exactly one for each slot
    // variable.
    EXPECT_EQ(found->second, next++);
  }
  // The loop alone would not notice a slot count larger than the number of slot variables; this
  // comparison does.
  EXPECT_EQ(next, kGameInstanceSlotCount);
}

using GameBindingLoad = GameFixture;

TEST_F(GameBindingLoad, LoadingFillsTheReferencesAndTheSlotCounts) {
  for (const BuiltinFunctionRef& ref : g_GameFunctionRefs) {
    SCOPED_TRACE(ref.name);
    // The index is checked both ways: the name leads to the index, and the entry at that index
    // carries the name.
    EXPECT_EQ(ref.index, FunctionId(ref.name));
    const BuiltinFunctionEntry* entry = Code_Function_Entry(ref.index);
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->name, ref.name);
  }
  // A call through the table reaches the built-in itself.
  ScriptValue result{}, sixteen = ScriptValue_Real(16);
  // Arguments are passed as an array of pointers to values, not as an array of values.
  ScriptValue* args[] = {&sixteen};
  VM_CallBuiltinIndex(g_GameFunctionRefs[kFn_sqrt].index, nullptr, nullptr, &result, 1, args);
  EXPECT_EQ(result.real, 4.0);
  ScriptValue_Free(&result);

  EXPECT_TRUE(Code_Compiled_IsNative());
  ASSERT_NE(g_GlobalSlots, nullptr);
  EXPECT_EQ(g_GlobalSlotCount, kGameGlobalSlotCount);
  // Every instance carries all the slots, each the real 0, whatever its object.
  CRunInstance instance(0, 0, 100000, 4, false);
  // Must hold before the loop, which uses the count to index the slots.
  ASSERT_EQ(instance.m_slotCount, kGameInstanceSlotCount);
  for (int32_t i = 0; i < instance.m_slotCount; ++i) {
    EXPECT_TRUE(instance.m_slots[i].IsReal());
    EXPECT_EQ(instance.m_slots[i].real, 0.0);
  }
}

}  // namespace
