// Room and game built-ins, their registration, transitions and the event built-ins.
#include "Function_Game_Fixture.h"
#include "world/rooms/Transition_Registry.h"

namespace {

using namespace game_fixture;

class GameFunctionTest : public GameBuiltinTest {};

// A built-in is known by its position, so a name added, dropped or moved shifts the ids of those
// after it. The list has to be changed together with the registration.
TEST_F(GameFunctionTest, RegistersTheFamilyInItsFixedOrder) {
  const char* expected[] = {
      "move_random", "place_free", "place_empty", "place_meeting", "place_snapped", "move_snap",
      "move_towards_point", "move_contact", "move_contact_solid", "move_contact_all", "move_outside_solid",
      "move_outside_all", "move_bounce", "move_bounce_solid", "move_bounce_all", "move_wrap", "motion_set",
      "motion_add", "distance_to_point", "distance_to_object", "path_start", "path_end", "mp_linear_step",
      "mp_linear_path", "mp_linear_step_object", "mp_linear_path_object", "mp_potential_settings",
      "mp_potential_step", "mp_potential_path", "mp_potential_step_object", "mp_potential_path_object",
      "mp_grid_create", "mp_grid_destroy", "mp_grid_clear_all", "mp_grid_clear_cell", "mp_grid_clear_rectangle",
      "mp_grid_add_cell", "mp_grid_add_rectangle", "mp_grid_add_instances", "mp_grid_path", "mp_grid_draw",
      "collision_point", "collision_rectangle", "collision_circle", "collision_ellipse", "collision_line",
      "instance_find", "instance_exists", "instance_number", "instance_position", "instance_nearest",
      "instance_furthest", "instance_place", "instance_create", "instance_copy", "instance_change",
      "instance_destroy", "instance_sprite", "position_empty", "position_meeting", "position_destroy",
      "position_change", "instance_deactivate_all", "instance_deactivate_object", "instance_deactivate_region",
      "instance_activate_all", "instance_activate_object", "instance_activate_region", "room_goto",
      "room_goto_previous", "room_goto_next", "room_previous", "room_next", "room_restart", "game_end",
      "game_restart", "game_load", "game_save", "game_save_buffer", "game_load_buffer", "transition_define",
      "transition_exists", "sleep"};
  int32_t id = base;
  for (const char* name : expected) {
    const BuiltinFunctionEntry* entry = Code_Function_Entry(id++);
    // The check stops the test at a missing entry, since the next line reads through the pointer.
    ASSERT_NE(entry, nullptr) << name;
    EXPECT_STREQ(entry->name, name);
  }
  // Offsets 12 and 13 are move_bounce and move_bounce_solid, two names for one routine.
  EXPECT_EQ(Code_Function_Entry(base + 12)->routine, Code_Function_Entry(base + 13)->routine);
  // Offset 39 is mp_grid_path.
  EXPECT_EQ(Code_Function_Entry(base + 39)->argumentCount, 7);
}

TEST_F(GameFunctionTest, RoomRequestsOnlySetTheRoomChangeCode) {
  // The rooms are ordered 0, 1. The last room has no next one, the first no previous one, and 5 is
  // not in the order at all; these cases answer -1.
  EXPECT_EQ(Call(F_RoomNext, nullptr, {0}), 1);
  EXPECT_EQ(Call(F_RoomNext, nullptr, {1}), -1);
  EXPECT_EQ(Call(F_RoomNext, nullptr, {5}), -1);
  EXPECT_EQ(Call(F_RoomPrevious, nullptr, {1}), 0);
  EXPECT_EQ(Call(F_RoomPrevious, nullptr, {0}), -1);
  // A transition kind left from before must be cleared by the request, so a nonzero one is planted
  // first.
  g_Run.transitionKind = 3;
  Call(F_RoomGotoNext, nullptr, {});
  EXPECT_EQ(g_Run.roomChangeCode, 1);
  EXPECT_EQ(g_Run.transitionKind, 0);
  Call(F_RoomRestart, nullptr, {});
  // A restart is a request for the current room, which is still 0, as the earlier request for room
  // 1 was never carried out.
  EXPECT_EQ(g_Run.roomChangeCode, 0);
  Call(F_GameEnd, nullptr, {});
  EXPECT_EQ(g_Run.roomChangeCode, kRoomChangeEndGame);
  Call(F_GameRestart, nullptr, {});
  EXPECT_EQ(g_Run.roomChangeCode, kRoomChangeRestart);
  g_Run.roomChangeCode = kRoomChangeNone;
  // Room 1 is the last one. Asking for the room after it sets the fatal code and not a room
  // number.
  g_Run.currentRoomIndex = 1;
  Function_Game_RoomGotoNext();
  EXPECT_EQ(g_Run.roomChangeCode, kRoomChangeFatal);
  // No step runs here to act on the requests, so the room index and the code are put back by hand
  // before the game is stopped.
  g_Run.currentRoomIndex = 0;
  g_Run.roomChangeCode = kRoomChangeNone;
  Call(F_Sleep, nullptr, {0});
}

TEST_F(GameFunctionTest, TransitionsKnowOnlyTheBuiltInKinds) {
  EXPECT_EQ(Call(F_TransitionExists, nullptr, {5}), 1);
  console.text.clear();
  EXPECT_EQ(Call(F_TransitionExists, nullptr, {22}), 0);
  EXPECT_EQ(console.text, "TransFunctionExists()\n");
  // The string value belongs to the test, which frees it before the slot is used again and once
  // more at the end.
  ScriptValue args[2] = {ScriptValue_Real(22), ScriptValue_String("room_goto")};
  ScriptValue result{};
  F_TransitionDefine(result, nullptr, nullptr, 2, args);
  EXPECT_EQ(result.real, 1);
  EXPECT_STREQ(Transition_NameOf(22), "room_goto");
  // Defining kind 22 stores its name, yet the query still says no, because it knows only the
  // built-in kinds.
  EXPECT_EQ(Call(F_TransitionExists, nullptr, {22}), 0);
  ScriptValue_Free(&args[1]);
  args[1] = ScriptValue_String("no_such_function");
  F_TransitionDefine(result, nullptr, nullptr, 2, args);
  // A name that is no known function is refused with 0.
  EXPECT_EQ(result.real, 0);
  ScriptValue_Free(&args[1]);
  // A kind this large is not stored, and looking it up gives -1.
  Transition_Define(1000000, "x", 1);
  EXPECT_EQ(Transition_FunctionOf(1000000), -1);
  // The default is 80 steps, and a value of 0 is raised to 1.
  EXPECT_EQ(GV_TransitionSteps(), 80);
  SV_TransitionSteps(0);
  EXPECT_EQ(GV_TransitionSteps(), 1);
  Transition_FreeAll();
}

TEST_F(GameFunctionTest, EventBuiltinsPerformTheEventsTheyName) {
  CRunInstance* child = Make(kChild, 0, 0);
  CRunInstance* ghost = Make(kGhost, 0, 0);
  // Making the two instances has logged their create events, which are not part of this test.
  Log().clear();
  Call(F_EventUser, child, {3});  // inherited from the ball
  Call(F_EventPerform, child, {ev_step, ev_step_normal});
  // The ghost runs the ball's event as itself, so the entry ends in its own index 3.
  Call(F_EventPerformObject, ghost, {kBall, ev_other, 13});
  Call(F_EventPerform, ghost, {ev_step, ev_step_normal});  // the ghost has none
  // Four calls give four entries, though not one each: the child's step logs two, its own and the
  // inherited one, and the ghost's step logs none.
  EXPECT_EQ(Log(), (std::vector<std::string>{"user3:2", "child_step:2", "ball_step:2", "user3:3"}));
  // Outside any event of an object with a parent, event_inherited does nothing.
  Log().clear();
  Call(F_EventInherited, ghost, {});
  EXPECT_TRUE(Log().empty());
}

}  // namespace
