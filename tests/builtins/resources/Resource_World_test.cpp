// The sound, script, path, timeline, object, room and asset blocks of the resource built-ins, on
// the written game's resources and on resources made at run time.
#include <cmath>
#include <fstream>

#include "Resource_Fixture.h"
#include "world/instances/Instance_Hash.h"
#include "world/run/Run_Step.h"
#include "world/saves/Game_Save.h"

namespace {

using namespace resource_fixture;
using testsupport::Val;

// Calls the resource built-ins by name and compares their results, their error reports and, for
// objects and rooms, the structures behind them. The tests start from the resources of the written
// game, so an index made at run time follows the written ones, such as path 1 after path 0 or room
// 2 after rooms 0 and 1. Failing calls fall into two groups: those that report, which go through
// ExpectRefusals, and those that quietly do nothing or answer -1, which are checked through
// LastReport and ExpectMissing. Within a test the steps build on each other, so moving one changes
// the indices and values expected later.
class ResourceWorldTest : public ResourceTest {
 protected:
  // One failing call: the built-in, its arguments and the message it has to report.
  struct Refusal {
    const char* name;
    std::vector<Val> args;
    const char* message;
  };
  // Each call leaves its default result and shows its message.
  void ExpectRefusals(const std::vector<Refusal>& refusals, double defaultResult = 0) {
    for (const Refusal& r : refusals) {
      // Cleared before each call, so that a message left by the previous entry cannot satisfy this
      // one; several lists expect the same text twice in a row.
      Code_Error_ResetState();
      EXPECT_EQ(testsupport::CallBuiltin(r.name, r.args).real(), defaultResult) << r.name;
      EXPECT_TRUE(Reported(r.message)) << r.name << ": " << LastReport();
    }
  }
  // Every getter answers -1 for each missing index.
  static void ExpectMissing(std::initializer_list<const char*> getters, std::initializer_list<double> indices) {
    // Tries each getter with each index: two getters and the indices -1 and 3 make four checks.
    for (const char* getter : getters)
      for (double index : indices) EXPECT_EQ(Real(getter, {index}), -1) << getter << " " << index;
  }
};

TEST_F(ResourceWorldTest, SoundBlockOnTheLegacyList) {
  // The rest of the test holds for the legacy list only; with the audio system on, the same
  // built-ins answer differently.
  ASSERT_FALSE(Audio_IsOn());
  EXPECT_EQ(Real("sound_exists", {0}), 1);
  EXPECT_EQ(Text("sound_name", {0}), "snd_beep");
  EXPECT_EQ(Real("sound_get_kind", {0}), 0);
  EXPECT_EQ(Real("sound_get_preload", {0}), 1);
  EXPECT_EQ(Text("sound_get_name", {3}), "<undefined>");
  ExpectMissing({"sound_get_kind", "sound_get_preload"}, {-1, 3});

  // Four bytes are no playable sound, yet the add below succeeds: it needs the file to be there,
  // not valid wave data.
  std::ofstream(folder / "blip.wav", std::ios::binary) << "RIFF";
  const double added = Real("sound_add", {"blip.wav", 1, 0.5});
  ASSERT_EQ(added, 1);
  EXPECT_EQ(Real("sound_get_kind", {added}), 1);
  // The preload argument was 0.5, which is stored as on.
  EXPECT_EQ(Real("sound_get_preload", {added}), 1);
  // Replacing keeps the index and overwrites kind and preload: 1 and 1 become 3 and 0.
  EXPECT_EQ(Real("sound_replace", {added, "blip.wav", 3, 0}), 1);
  EXPECT_EQ(Real("sound_get_kind", {added}), 3);
  EXPECT_EQ(Real("sound_get_preload", {added}), 0);
  // A file that is not there gives -1 instead of an index.
  EXPECT_EQ(Real("sound_add", {"none.wav", 0, 0}), -1);
  EXPECT_EQ(Real("sound_delete", {added}), 1);
  EXPECT_EQ(Real("sound_exists", {added}), 0);
  ExpectRefusals({
      {"sound_delete", {added}, "Trying to delete non-existing sound."},
      {"sound_replace", {9, "blip.wav", 0, 0}, "Trying to replace non-existing sound."},
  });
  // Discarding and restoring a missing sound is quiet.
  Call("sound_discard", {9});
  Call("sound_restore", {9});
  EXPECT_EQ(LastReport(), "");
}

TEST_F(ResourceWorldTest, ScriptExecuteRunsTheScriptWithItsArgumentsAndReturnsItsResult) {
  EXPECT_EQ(Real("script_exists", {1}), 1);
  EXPECT_EQ(Real("script_exists", {2}), 0);
  EXPECT_EQ(Text("script_name", {0}), "scr_sum");
  EXPECT_EQ(Text("script_get_name", {5}), "<undefined>");
  EXPECT_EQ(Text("script_get_text", {0}), "");  // a compiled script keeps no source
  EXPECT_EQ(Text("script_get_text", {5}), "");

  // A marker value that no call here would set by itself. The script must see its own count of 3,
  // and the 7 must be back afterwards.
  g_ArgumentCount = 7;
  // The first value selects the script and is not passed on: 1 + 2 + 3.5 = 6.5 from three
  // arguments.
  EXPECT_EQ(Real("script_execute", {0, 1, 2, 3.5}), 6.5);
  EXPECT_EQ(g_seenArgc, 3);
  EXPECT_EQ(g_seenArgumentCount, 3);
  EXPECT_EQ(g_ArgumentCount, 7);  // restored after the call
  // The result comes back with its type, so a script can return a string as well as a number.
  Val echoed = Call("script_execute", {1, "hello"});
  EXPECT_TRUE(echoed.isString());
  EXPECT_EQ(echoed.str(), "echo hello");

  // Twenty values after the index: only the first fifteen reach the script.
  std::vector<Val> many = {0};
  for (int i = 1; i <= 20; ++i) many.emplace_back(i);
  // All twenty values would have given 210, so the sum also shows which ones were dropped.
  EXPECT_EQ(testsupport::CallBuiltin("script_execute", many).real(), 120);  // 1 + ... + 15
  EXPECT_EQ(g_seenArgc, 15);
  EXPECT_EQ(g_seenArgumentCount, 15);
  // With the index alone the script still runs, with a count of 0 in place of the 15 left by the
  // call before.
  EXPECT_EQ(Real("script_execute", {0}), 0);
  EXPECT_EQ(g_seenArgc, 0);

  ExpectRefusals({{"script_execute", {2, 1}, "Trying to execute non-existing script."},
                  {"script_execute", {-1}, "Trying to execute non-existing script."}});
}

TEST_F(ResourceWorldTest, PathPointsAndLengthFollowThePathArithmetic) {
  EXPECT_EQ(Text("path_name", {0}), "pth_line");
  // The line runs 30 across and 40 down, so its length is the root of 900 + 1600, which is 50, and
  // its halfway point is (15, 20).
  EXPECT_EQ(Real("path_get_length", {0}), 50);
  EXPECT_EQ(Real("path_get_number", {0}), 2);
  EXPECT_EQ(Real("path_get_closed", {0}), 0);
  EXPECT_EQ(Real("path_get_point_x", {0, 1}), 30);
  EXPECT_EQ(Real("path_get_x", {0, 0.5}), 15);
  EXPECT_EQ(Real("path_get_y", {0, 0.5}), 20);
  ExpectMissing({"path_get_length", "path_get_kind", "path_get_closed", "path_get_precision", "path_get_number"},
                {-1, 1});
  EXPECT_EQ(Real("path_get_point_x", {4, 0}), -1);
  EXPECT_EQ(Real("path_get_x", {4, 0.5}), -1);

  const double path = Real("path_add", {});
  EXPECT_EQ(path, 1);
  EXPECT_EQ(Text("path_get_name", {path}), "__newpath1");
  // Opened explicitly, because a closed path would also count the leg from the last point back to
  // the first in the lengths below.
  Call("path_set_closed", {path, 0});
  for (auto [x, y, speed] : {std::tuple{0, 0, 100}, {3, 4, 100}, {3, 10, 50}}) Call("path_add_point", {path, x, y, speed});
  EXPECT_EQ(Real("path_get_number", {path}), 3);
  // The legs are 5, from (0, 0) to (3, 4), and 6, from there to (3, 10).
  EXPECT_EQ(Real("path_get_length", {path}), 11);
  EXPECT_EQ(Real("path_get_point_speed", {path, 2}), 50);
  // Half of 11 is 5.5, which is 0.5 past the second point: y is 4 + 0.5.
  EXPECT_FLOAT_EQ(Real("path_get_y", {path, 0.5}), 4.5f);
  Call("path_set_closed", {path, 0.5});
  EXPECT_EQ(Real("path_get_closed", {path}), 1);
  // Closing adds the leg from (3, 10) back to (0, 0), the root of 9 + 100. The sum is compared as
  // a float because it is not a whole number.
  EXPECT_FLOAT_EQ(Real("path_get_length", {path}), 11 + static_cast<float>(std::sqrt(109.0)));
  Call("path_set_closed", {path, 0});

  // Every point moves, so the three are now (10, 0), (13, 4) and (13, 10).
  Call("path_shift", {path, 10, 0});
  EXPECT_EQ(Real("path_get_point_x", {path, 1}), 13);
  // Lowers the last point by one, so its leg grows from 6 to 7; the point inserted next at the
  // front adds a leg of 6.
  Call("path_change_point", {path, 2, 13, 11, 100});
  Call("path_insert_point", {path, 0, 10, -6, 100});
  EXPECT_EQ(Real("path_get_length", {path}), 18);  // 6 + 5 + 7
  Call("path_delete_point", {path, 0});
  // Three points are left after the deletion, and the two of path 0 are added behind them as they
  // are, which makes five.
  Call("path_append", {path, 0});
  EXPECT_EQ(Real("path_get_number", {path}), 5);
  const double copy = Real("path_duplicate", {path});
  EXPECT_EQ(Real("path_get_number", {copy}), 5);
  // Assigning replaces the five points instead of adding to them, so the length is that of path 0
  // alone.
  Call("path_assign", {copy, 0});
  EXPECT_EQ(Real("path_get_length", {copy}), 50);
  Call("path_clear_points", {copy});
  EXPECT_EQ(Real("path_get_number", {copy}), 0);
  EXPECT_EQ(Real("path_delete", {copy}), 1);
  EXPECT_EQ(Real("path_exists", {copy}), 0);
  Call("path_add_point", {copy, 1, 1, 1});  // a missing path: nothing, no report
  EXPECT_EQ(LastReport(), "");
  // Appending has a message for each side, the path appended to and the path appended; assigning
  // has one message for both.
  ExpectRefusals({
      {"path_delete", {copy}, "Trying to delete non-existing path."},
      {"path_duplicate", {copy}, "Trying to duplicate non-existing path."},
      {"path_assign", {copy, 9}, "Error assigning a path."},
      {"path_append", {copy, 0}, "Appending to non-existing path."},
      {"path_append", {0, copy}, "Appending a non-existing path."},
  });
}

TEST_F(ResourceWorldTest, TimelineBlock) {
  EXPECT_EQ(Real("timeline_exists", {0}), 1);
  EXPECT_EQ(Text("timeline_name", {0}), "tl_main");
  // Timelines cannot be made at run time: the answer is -1, and index 1 stays free.
  EXPECT_EQ(Real("timeline_add", {}), -1);
  EXPECT_EQ(Real("timeline_exists", {1}), 0);
  Call("timeline_moment_add", {0, 1, "x"});
  EXPECT_EQ(output.text, "timeline_moment_add :: deprecated function\n");
  Call("timeline_moment_clear", {0, 3});
  // Timeline 7 does not exist. Neither clear has a result that is checked; the calls only have to
  // come back.
  Call("timeline_moment_clear", {7, 3});
  EXPECT_EQ(Real("timeline_delete", {0}), 1);
  EXPECT_EQ(Real("timeline_exists", {0}), 0);
  EXPECT_EQ(Text("timeline_get_name", {0}), "<undefined>");
  ExpectRefusals({{"timeline_delete", {0}, "Trying to delete non-existing timeline."}});
}

TEST_F(ResourceWorldTest, ObjectGettersSettersAndRunTimeObjects) {
  struct Case {
    const char* getter;
    double parent, child, lone;
  };
  // Each row holds the answers for the parent, its child and the unrelated object. The child gives
  // its own values, not inherited ones: its parent is solid at depth 5, while it is not solid and
  // at depth 0.
  const Case cases[] = {
      {"object_exists", 1, 1, 1},       {"object_get_sprite", kSprBall, kSprWide, -1},
      {"object_get_solid", 1, 0, 0},    {"object_get_visible", 1, 1, 1},
      {"object_get_depth", 5, 0, 0},    {"object_get_persistent", 0, 0, 1},
      {"object_get_mask", -1, -1, -1},  {"object_get_parent", -1, kObjParent, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Real(c.getter, {kObjParent}), c.parent) << c.getter;
    EXPECT_EQ(Real(c.getter, {kObjChild}), c.child) << c.getter;
    EXPECT_EQ(Real(c.getter, {kObjLone}), c.lone) << c.getter;
  }
  // Index 3 is the first one past the written objects, and 1e6 lies far outside the table.
  ExpectMissing({"object_get_sprite", "object_get_solid", "object_get_visible", "object_get_depth",
                 "object_get_persistent", "object_get_mask", "object_get_parent"},
                {-1, 3, 1e6});
  EXPECT_EQ(Text("object_name", {kObjChild}), "obj_child");
  EXPECT_EQ(Text("object_get_name", {3}), "<undefined>");

  Call("object_set_depth", {kObjLone, 2.9});
  EXPECT_EQ(Real("object_get_depth", {kObjLone}), 2);
  // Depth is truncated toward zero; rounding down would have given -3.
  Call("object_set_depth", {kObjLone, -2.9});
  EXPECT_EQ(Real("object_get_depth", {kObjLone}), -2);
  // On and off values split at one half: 0.5 switches solid on, 0.4 switches visible off.
  Call("object_set_solid", {kObjLone, 0.5});
  Call("object_set_visible", {kObjLone, 0.4});
  Call("object_set_persistent", {kObjLone, 0});
  EXPECT_EQ(Real("object_get_solid", {kObjLone}), 1);
  EXPECT_EQ(Real("object_get_visible", {kObjLone}), 0);
  EXPECT_EQ(Real("object_get_persistent", {kObjLone}), 0);
  Call("object_set_sprite", {kObjLone, kSprWide});
  Call("object_set_mask", {kObjLone, kSprBall});
  EXPECT_EQ(Real("object_get_sprite", {kObjLone}), kSprWide);
  EXPECT_EQ(Real("object_get_mask", {kObjLone}), kSprBall);
  // Indices are stored as given, also those that name no sprite.
  for (double index : {42.0, -1.0, -7.0}) {
    Call("object_set_sprite", {kObjLone, index});
    Call("object_set_mask", {kObjLone, index});
    EXPECT_EQ(Real("object_get_sprite", {kObjLone}), index);
    EXPECT_EQ(Real("object_get_mask", {kObjLone}), index);
  }
  // An instance of the object takes the index and has no sprite to show or collide with.
  Call("object_set_sprite", {kObjLone, 42});
  CRunInstance* lone = Run_InstanceCreate(kObjLone, 5, 5);
  ASSERT_NE(lone, nullptr);
  EXPECT_EQ(lone->sprite_index, 42);
  // The point tested is the instance's own position, so a miss comes from the missing sprite, not
  // from the distance.
  EXPECT_FALSE(lone->CollisionPoint(5, 5, true));

  const double added = Real("object_add", {});
  EXPECT_EQ(added, 3);
  EXPECT_EQ(Text("object_get_name", {added}), "__newobject3");
  EXPECT_EQ(Real("object_get_parent", {added}), -1);
  EXPECT_EQ(Real("object_delete", {added}), 1);
  EXPECT_EQ(Real("object_exists", {added}), 0);
  Call("object_set_depth", {added, 4});  // a missing object: nothing
  // The comparison after the next call is exact, so output collected earlier must not be in it.
  output.text.clear();
  Call("object_event_add", {kObjLone, 0, 0, "x"});
  EXPECT_EQ(output.text, "object_event_add :: deprecated function\n");
  Call("object_event_clear", {kObjLone, 0, 0});
  EXPECT_EQ(LastReport(), "");
  ExpectRefusals({{"object_delete", {added}, "Trying to delete non-existing object."}});
}

TEST_F(ResourceWorldTest, ParentLinksHoldThroughACycleAttempt) {
  EXPECT_EQ(Real("object_is_ancestor", {kObjChild, kObjParent}), 1);
  EXPECT_EQ(Real("object_is_ancestor", {kObjParent, kObjChild}), 0);
  // An object is not its own ancestor. A missing object gives -1 instead of 0, which keeps "no
  // such object" apart from "not an ancestor".
  EXPECT_EQ(Real("object_is_ancestor", {kObjParent, kObjParent}), 0);
  EXPECT_EQ(Real("object_is_ancestor", {9, kObjParent}), -1);

  // lone -> child -> parent; then parent -> lone would close a loop.
  Call("object_set_parent", {kObjLone, 1.9});  // truncated to the child
  EXPECT_EQ(Real("object_get_parent", {kObjLone}), kObjChild);
  EXPECT_EQ(Real("object_is_ancestor", {kObjLone, kObjParent}), 1);
  // The link is held twice, as an index and as a pointer, and both have to name the same object.
  EXPECT_EQ(Object_Get(kObjLone)->m_parent, Object_Get(kObjChild));
  ExpectRefusals({
      {"object_set_parent", {kObjParent, kObjLone}, "Creating a cycle in the parent relation."},
      {"object_set_parent", {kObjParent, kObjParent}, "Creating a cycle in the parent relation."},
      {"object_set_parent", {kObjChild, 42}, "Setting a non-existing parent."},
  });
  // A refused call must leave the old links in place, for the parent as well as for the child.
  EXPECT_EQ(Real("object_get_parent", {kObjParent}), -1);
  EXPECT_EQ(Real("object_get_parent", {kObjChild}), kObjParent);
  EXPECT_EQ(Real("object_is_ancestor", {kObjParent, kObjLone}), 0);

  // Any negative parent here means none and reads back as -1, unlike sprite and mask indices,
  // which keep a -7 as given.
  Call("object_set_parent", {kObjLone, -7});
  EXPECT_EQ(Real("object_get_parent", {kObjLone}), -1);
  EXPECT_EQ(Object_Get(kObjLone)->m_parent, nullptr);
  EXPECT_EQ(Real("object_is_ancestor", {kObjLone, kObjParent}), 0);
  Call("object_set_parent", {9, kObjParent});  // a missing object: nothing
  EXPECT_EQ(LastReport(), "");
}

TEST_F(ResourceWorldTest, ARoomBuiltAtRunTimeIsEnteredWithItsInstancesAndTiles) {
  EXPECT_EQ(Real("room_exists", {kRoomOther}), 1);
  EXPECT_EQ(Text("room_name", {kRoomOther}), "rm_other");
  EXPECT_EQ(Text("room_get_name", {5}), "<undefined>");
  const double room = Real("room_add", {});
  ASSERT_EQ(room, 2);
  EXPECT_EQ(Real("room_exists", {room}), 1);
  Call("room_set_width", {room, 320});
  Call("room_set_height", {room, 200});
  Call("room_set_caption", {room, "built"});
  Call("room_set_background_color", {room, 0x123456, 0});
  Call("room_set_background", {room, 1, 1, 0, kBgSky, 4, 5, 0.5, 0, 1, 2, 0.25});
  Call("room_set_view", {room, 0, 1, 10, 20, 160, 100, 0, 0, 320, 200, 8, 9, 3, 4, kObjParent});
  // View 8 is one past the last slot checked below. The call must be ignored, not moved into slot
  // 7, whose viewX is still expected to be 0.
  Call("room_set_view", {room, 8, 1, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99});
  Call("room_set_view_enabled", {room, 1});
  // Positions are rounded to the nearest whole number, not truncated as depth is: (10.4, 20.6)
  // becomes (10, 21) in the expected list.
  const double first = Real("room_instance_add", {room, 10.4, 20.6, kObjParent});
  const double second = Real("room_instance_add", {room, 40, 50, kObjChild});
  EXPECT_EQ(second, first + 1);
  // An object that does not exist is taken as given; only a missing room refuses.
  const double orphan = Real("room_instance_add", {room, 60, 70, 42});
  EXPECT_EQ(orphan, second + 1);
  EXPECT_EQ(Real("room_instance_add", {9, 0, 0, kObjParent}), -1);
  const double tileId = Real("room_tile_add", {room, kBgSky, 0, 0, 8, 8, 16, 16, 100});
  const double tileAt = Real("room_tile_add_ext", {room, kBgSky, 8, 0, 8, 8, 32, 16, 50, 2, 2, 0.5});
  // The extended call answers 0, not the tile's id, so the id has to be read from the room's
  // definition.
  EXPECT_EQ(tileAt, 0);
  CRunRoom* definition = Room_Get(static_cast<int32_t>(room));
  // Two tiles were added, but this list holds one; its id is the one after tileId, so it is the
  // tile of the extended call.
  ASSERT_EQ(definition->m_tiles.size(), 1u);
  EXPECT_EQ(definition->m_tiles[0].id, tileId + 1);  // one counter for both
  ExpectRefusals({{"room_tile_add", {room, 9, 0, 0, 8, 8, 0, 0, 0}, "Background does not exist."},
                  {"room_tile_add_ext", {room, 9, 0, 0, 8, 8, 0, 0, 0, 1, 1, 1}, "Background does not exist."}});

  Call("room_goto", {room});
  // The step carries out the room change, so the current room is read only after it.
  Run_SingleStep();
  CRunRoom* current = Room_Current();
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(g_Run.currentRoomIndex, 2);
  EXPECT_EQ(current->m_width, 320);
  EXPECT_EQ(current->m_height, 200);
  EXPECT_STREQ(current->m_caption, "built");
  EXPECT_EQ(current->m_colour, 0x123456u);
  EXPECT_EQ(current->m_showColour, 0);
  const RoomBackground& b = current->m_backgrounds[1];
  EXPECT_EQ(b.visible, 1);
  EXPECT_EQ(b.index, kBgSky);
  EXPECT_EQ(b.x, 4);
  EXPECT_EQ(b.tileH, 1);  // 0.5 counts as on
  EXPECT_EQ(b.vspeed, 2);
  EXPECT_EQ(b.alpha, 0.25f);
  const RoomView& v = current->m_views[0];
  EXPECT_EQ(v.visible, 1);
  EXPECT_EQ(v.viewWidth, 160);
  EXPECT_EQ(v.portWidth, 320);
  EXPECT_EQ(v.hborder, 8);
  EXPECT_EQ(v.vspeed, 4);
  EXPECT_EQ(v.follow, kObjParent);
  EXPECT_EQ(current->m_views[7].viewX, 0);
  EXPECT_EQ(current->m_viewsEnabled, 1);
  // Collected first and then searched for each expected entry, so the test does not depend on the
  // order of the active list; the count rules out extra instances.
  std::vector<std::tuple<int32_t, float, float, int32_t>> instances;
  for (CRunInstance* i = current->m_active.first; i; i = i->next)
    instances.emplace_back(i->object_index, i->x, i->y, i->id);
  // The instance of the missing object is made as its record says, belonging to no object.
  const std::vector<std::tuple<int32_t, float, float, int32_t>> expected = {
      {kObjParent, 10.0f, 21.0f, static_cast<int32_t>(first)},
      {kObjChild, 40.0f, 50.0f, static_cast<int32_t>(second)},
      {42, 60.0f, 70.0f, static_cast<int32_t>(orphan)}};
  EXPECT_EQ(instances.size(), 3u);
  for (const auto& e : expected) EXPECT_NE(std::find(instances.begin(), instances.end(), e), instances.end());
  CRunInstance* orphanInstance = g_InstanceHash.Find(static_cast<int32_t>(orphan));
  ASSERT_NE(orphanInstance, nullptr);
  EXPECT_EQ(orphanInstance->object, nullptr);
  // The game runs on with it: steps, drawing and a save and load of the room.
  Run_SingleStep();
  Call("game_save", {"orphan.sav"});
  Call("game_load", {"orphan.sav"});
  // The load call only leaves a request; applying it here brings the saved room back before the
  // next step runs.
  ASSERT_TRUE(GameSave_ApplyPending());
  Run_SingleStep();
  // Looked up afresh by id: the instance must come back under the same id and still carry object
  // index 42.
  ASSERT_NE(g_InstanceHash.Find(static_cast<int32_t>(orphan)), nullptr);
  EXPECT_EQ(g_InstanceHash.Find(static_cast<int32_t>(orphan))->object_index, 42);
  EXPECT_EQ(current->m_tiles.size(), 1u);  // the definition's tile

  Call("room_instance_clear", {room});
  Call("room_tile_clear", {room});
  // The clears work on the room's definition, where instances and tiles are kept in separate
  // lists.
  EXPECT_TRUE(Room_Get(static_cast<int32_t>(room))->m_definition->instances.empty());
  EXPECT_TRUE(Room_Get(static_cast<int32_t>(room))->m_tiles.empty());
}

TEST_F(ResourceWorldTest, RoomCopiesAndRefusals) {
  Call("room_set_width", {kRoomOther, 123});
  const double copy = Real("room_duplicate", {kRoomOther});
  EXPECT_EQ(copy, 2);
  Call("room_set_persistent", {copy, 0.5});
  // The copy takes the width as changed at run time, not the one the room was written with.
  EXPECT_EQ(Room_Get(2)->m_width, 123);
  EXPECT_EQ(Room_Get(2)->m_persistent, 1);
  Call("room_assign", {copy, kRoomStart});
  // Assigning overwrites the whole width of the copy: 123 gives way to the start room's 640.
  EXPECT_EQ(Room_Get(2)->m_width, 640);
  Call("room_set_width", {9, 10});  // a missing room: nothing
  EXPECT_EQ(LastReport(), "");
  ExpectRefusals({{"room_duplicate", {9}, "Trying to duplicate non-existing room."},
                  {"room_assign", {9, kRoomStart}, "Error assigning a room."},
                  {"room_assign", {kRoomStart, 9}, "Error assigning a room."}});
}

TEST_F(ResourceWorldTest, AssetsAreFoundByNameForEachKind) {
  struct Case {
    const char* name;
    double index, type;
  };
  // The type is a number for each kind of resource, from 0 for objects to 8 for timelines; an
  // unknown name gives -1 for both index and type.
  const Case cases[] = {
      {"obj_child", kObjChild, 0}, {"spr_wide", kSprWide, 1}, {"snd_beep", 0, 2}, {"rm_other", kRoomOther, 3},
      {"bg_sky", kBgSky, 4},       {"pth_line", 0, 5},       {"scr_echo", 1, 6}, {"fnt_main", 0, 7},
      {"tl_main", 0, 8},           {"no_such_thing", -1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Real("asset_get_index", {c.name}), c.index) << c.name;
    EXPECT_EQ(Real("asset_get_type", {c.name}), c.type) << c.name;
  }
  // A number is not taken as a name, so it gives the same -1 as an unknown name.
  EXPECT_EQ(Real("asset_get_index", {1}), -1);
  EXPECT_EQ(Real("asset_get_type", {1}), -1);
  // Made at run time: the new sprite's generated name is found too.
  const double copy = Real("sprite_duplicate", {kSprBall});
  EXPECT_EQ(Real("asset_get_index", {"__newsprite2"}), copy);
  EXPECT_EQ(Real("asset_get_type", {"__newsprite2"}), 1);
}

}  // namespace
