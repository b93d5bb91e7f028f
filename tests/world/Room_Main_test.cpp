/*
 * Writes small games, loads them and follows rooms from the loaded record to the running copy,
 * saving and code compilation. LoadGame puts two objects and the given rooms into a writer and
 * loads it; Room_Get then hands out the loaded rooms. Tests of a running room clone a loaded one
 * with true, which builds the placed instances and enters them in g_InstanceHash. That hash is
 * global, so a test that brings the same ids in twice first takes the earlier room's instances
 * out.
 */
#include "World_Fixture.h"
#include "core/code/Code_Object.h"
#include "core/code/Error_Report.h"
#include "library/Buffer_Interface.h"

namespace {

using gamedata::RoomRecord;

class RoomTest : public WorldTest {
 protected:
  // Two objects (depths 0 and -10) and one fully populated room.
  static RoomRecord FullRoom() {
    RoomRecord r;
    r.name = "rm_level";
    r.caption = "Level 1";
    r.width = 800;
    r.height = 600;
    r.speed = 60;
    r.colour = 0x112233;
    r.codeText = "score = 0";
    r.viewsEnabled = true;
    r.physics = true;
    r.gravityX = 0;
    r.gravityY = 9.8f;
    gamedata::RoomBackgroundRecord b;
    b.visible = true;
    b.index = 3;
    b.x = 5;
    b.hspeed = 2;
    // The filled record goes in slot 1 behind a default one, so the tests also see that list
    // positions are kept.
    r.backgrounds = {gamedata::RoomBackgroundRecord{}, b};
    gamedata::RoomViewRecord v;
    v.visible = true;
    v.viewX = 10;
    v.portWidth = 320;
    v.follow = 1;
    r.views = {v};
    r.instances = {{10, 20, 0, 100010, -1, "hp = 3", 2, 1, 0x80FF0000u, 45},
                   {0, 0, -1, 100011},  // object -1 makes no instance
                   {30, 40, 1, 100012},
                   {50, 60, 0, 100013}};
    r.tiles = {{0, 0, 1, 0, 0, 16, 16, 100, 10000001}, {16, 0, 1, 16, 0, 16, 16, 200, 10000002, 1, 1, 0x7F00FF00u}};
    return r;
  }

  void LoadGame(std::vector<RoomRecord> rooms, std::vector<int32_t> order = {}) {
    gamedata::Writer writer = NewGame(13, std::move(order));
    gamedata::ObjectRecord a, b;
    a.name = "obj_a";
    b.name = "obj_b";
    // The lower depth puts obj_b ahead of obj_a in the active list, whatever the creation order.
    b.depth = -10;
    gamedata::AddObject(writer, a);
    gamedata::AddObject(writer, b);
    for (const RoomRecord& r : rooms) gamedata::AddRoom(writer, r);
    Load(writer);
  }

  // Follows the next links from the head, so the result shows the list's own order as well as its
  // members.
  static std::vector<int32_t> Ids(const InstanceList& list) {
    std::vector<int32_t> ids;
    for (CRunInstance* i = list.first; i; i = i->next) ids.push_back(i->id);
    return ids;
  }
};

TEST_F(RoomTest, LoadsTheRoomRecord) {
  LoadGame({FullRoom()});
  CRunRoom* room = Room_Get(0);
  ASSERT_NE(room, nullptr);
  EXPECT_STREQ(Room_GetName(0), "rm_level");
  EXPECT_STREQ(room->m_caption, "Level 1");
  EXPECT_EQ(room->m_width, 800);
  EXPECT_EQ(room->m_speed, 60);
  EXPECT_EQ(room->m_colour, 0x112233u);
  EXPECT_STREQ(room->m_creationCodeText, "score = 0");
  ASSERT_NE(room->m_creationCode, nullptr);
  EXPECT_TRUE(room->m_viewsEnabled);
  EXPECT_EQ(room->m_gravityX, 0);
  EXPECT_EQ(room->m_gravityY, 9);  // truncated
  EXPECT_EQ(room->m_backgrounds[1].index, 3);
  EXPECT_EQ(room->m_backgrounds[1].hspeed, 2);
  EXPECT_EQ(room->m_backgrounds[2].index, -1);  // slots past the list keep their defaults
  EXPECT_EQ(room->m_views[0].viewX, 10);
  EXPECT_EQ(room->m_views[0].portWidth, 320);
  EXPECT_EQ(room->m_views[0].follow, 1);
  EXPECT_EQ(room->m_views[1].viewWidth, 640);
  // The definition keeps all four entries, even the one with object -1; that one is dropped only
  // on entering.
  EXPECT_EQ(room->m_definition->instances.size(), 4u);
  EXPECT_EQ(room->TileCount(), 2);
  EXPECT_EQ(Room_Find("rm_level"), 0);
  EXPECT_STREQ(Room_GetName(5), "<undefined>");
}

TEST_F(RoomTest, EnteringBuildsInstancesTilesAndCreationCode) {
  LoadGame({FullRoom()});
  CRunRoom running;
  running.CloneFrom(Room_Get(0), true);
  EXPECT_EQ(running.m_creationIds, (std::vector<int32_t>{100010, 100012, 100013}));
  // Depth order: obj_b (-10) first, then the obj_a instances in creation order.
  EXPECT_EQ(Ids(running.m_active), (std::vector<int32_t>{100012, 100010, 100013}));
  CRunInstance* first = g_InstanceHash.Find(100010);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->x, 10);
  EXPECT_EQ(first->image_xscale, 2);
  // The colour 0x80FF0000 is split: the top byte 0x80 is 128 and becomes the alpha 128 / 255,
  // about 0.5, and the low three bytes 0xFF0000 become the blend.
  EXPECT_EQ(first->image_blend, 0xFF0000u);
  EXPECT_FLOAT_EQ(first->image_alpha, 128.0f / 255.0f);
  EXPECT_EQ(first->image_angle, 45);
  ASSERT_NE(first->creation_code, nullptr);
  EXPECT_STREQ(first->creation_code->GetText(), "hp = 3");
  EXPECT_EQ(g_InstanceHash.Find(100012)->creation_code, nullptr);
  // Instances 100010 and 100013 are both of object 0, and entering lists them with their object
  // too.
  EXPECT_EQ(Object_Get(0)->m_instances.Count(), 2);
  // The tiles are filled once.
  ASSERT_EQ(running.TileCount(), 2);
  EXPECT_EQ(running.m_tiles[1].x, 16);
  EXPECT_EQ(running.m_tiles[1].depth, 200);
  EXPECT_EQ(running.m_tiles[1].blend, 0x00FF00u);
  // The running room shares the loaded room's creation code object instead of making its own.
  EXPECT_EQ(running.m_creationCode, Room_Get(0)->m_creationCode);
  EXPECT_EQ(running.m_gravityY, 9);
}

TEST_F(RoomTest, AddedRoomsAreNumberedAfterTheLoadedOnes) {
  // Nine default rooms take the numbers 0 to 8, so the added ones get 9 and 10, and the second
  // name needs two digits.
  LoadGame(std::vector<RoomRecord>(9));
  EXPECT_EQ(Room_Add(), 9);
  EXPECT_EQ(Room_Add(), 10);
  EXPECT_STREQ(Room_GetName(9), "__newroom9");
  EXPECT_STREQ(Room_GetName(10), "__newroom10");
  EXPECT_EQ(Room_Get(10)->m_width, 640);
}

TEST_F(RoomTest, DuplicatingALoadedRoomTakesItsTilesFromTheDefinition) {
  LoadGame({FullRoom()});
  int32_t copy = Room_Duplicate(0);
  EXPECT_EQ(copy, 1);
  EXPECT_STREQ(Room_GetName(1), "__newroom1");
  CRunRoom* room = Room_Get(copy);
  ASSERT_EQ(room->TileCount(), 2);
  // A duplicate holds no live instances; the placed ones are made when the room is entered.
  EXPECT_EQ(room->m_active.count, 0);
  EXPECT_EQ(Room_Duplicate(7), -1);

  // Assigning keeps the placed instances in the definition: entering makes each once.
  EXPECT_TRUE(Room_Assign(1, 0));
  CRunRoom running;
  running.CloneFrom(Room_Get(1), true);
  // Three, not four: the entry with object -1 is passed over here as well.
  EXPECT_EQ(running.m_active.count, 3);
  EXPECT_EQ(running.TileCount(), 2);
  EXPECT_FALSE(Room_Assign(1, 9));
}

TEST_F(RoomTest, NextAndPreviousFollowTheRoomOrder) {
  LoadGame(std::vector<RoomRecord>(4), {2, 0, 3, 1});
  struct Case {
    int32_t room, next, previous;
  };
  // In the order 2, 0, 3, 1, the room after the last one, 1, is given as 0, the second entry, and
  // the room before the first one, 2, as 3, the last but one. Room 7 is not in the order and gets
  // the same two answers.
  for (Case c : {Case{2, 0, 3}, Case{0, 3, 2}, Case{1, 0, 3}, Case{3, 1, 0}, Case{7, 0, 3}}) {
    EXPECT_EQ(Room_Next(c.room), c.next) << c.room;
    EXPECT_EQ(Room_Previous(c.room), c.previous) << c.room;
  }
  EXPECT_EQ(Room_First(), 2);
  EXPECT_EQ(Room_Last(), 1);
  Room_SetOrder({4});
  // An order of a single room has no second entry and no last but one, so both directions give -1.
  EXPECT_EQ(Room_Next(4), -1);
  EXPECT_EQ(Room_Previous(4), -1);
}

TEST_F(RoomTest, TileSearchesAndDeletes) {
  CRunRoom room;
  auto tile = [](float x, float depth) {
    RoomTile t;
    t.x = x;
    t.width = 16;
    t.height = 16;
    // The scale counts towards the covered area: 16 wide at scale 2 reaches 32 to the right of x,
    // so the tile at 100 covers 110.
    t.xscale = 2;
    t.depth = depth;
    return t;
  };
  room.AddTile(tile(0, 10));   // covers x 0..32
  room.AddTile(tile(100, 0));  // depth 0
  room.AddTile(tile(200, -5));
  EXPECT_EQ(room.FindTileAt(31.9f, 0, false), 0);
  EXPECT_EQ(room.FindTileAt(32, 0, false), -1);   // the right edge is outside for a search
  EXPECT_EQ(room.FindTileAt(110, 5, true), -1);   // depth 0 is a background tile
  EXPECT_EQ(room.FindTileAt(110, 5, false), 1);
  EXPECT_EQ(room.FindTileAt(210, 5, true), 2);
  // FindTile takes a tile's id and returns its index in m_tiles, the kind of number DeleteTile
  // takes.
  EXPECT_EQ(room.FindTile(room.m_tiles[2].id), 2);
  room.DeleteTileAt(32, 0, false);  // ... but inside for a delete
  EXPECT_EQ(room.TileCount(), 2);
  room.DeleteTileAt(100, 16, true);  // depth 0 goes with foreground deletes too
  ASSERT_EQ(room.TileCount(), 1);
  EXPECT_EQ(room.m_tiles[0].depth, -5);
  // Index 5 lies past the one remaining tile and must be harmless; index 0 then empties the list.
  room.DeleteTile(5);
  room.DeleteTile(0);
  EXPECT_EQ(room.TileCount(), 0);
}

TEST_F(RoomTest, TileLayersAndSorting) {
  CRunRoom room;
  for (float depth : {1.0f, 5.0f, 1.0f, 3.0f}) {
    RoomTile t;
    t.depth = depth;
    t.width = t.height = 8;
    room.AddTile(t);
  }
  // The ids are noted before sorting, since afterwards the indices 0 and 2 name other tiles.
  int32_t firstId = room.m_tiles[0].id, thirdId = room.m_tiles[2].id;
  room.SortTiles();
  std::vector<float> depths;
  for (const RoomTile& t : room.m_tiles) depths.push_back(t.depth);
  EXPECT_EQ(depths, (std::vector<float>{5, 3, 1, 1}));
  EXPECT_EQ(room.m_tiles[2].id, firstId);  // equal depths keep their order
  EXPECT_EQ(room.m_tiles[3].id, thirdId);
  // The layer functions choose tiles by depth, not by index: depth 1 now sits at indices 2 and 3,
  // while index 0 has depth 5.
  room.TileLayerHide(1);
  EXPECT_EQ(room.m_tiles[3].visible, 0);
  EXPECT_EQ(room.m_tiles[0].visible, 1);
  room.TileLayerShift(1, 4, 0);
  // The shift by 4 moves the 8 wide tiles from 0..8 to 4..12, so 11.5 is hit only after it. Of the
  // two tiles there, the first index is returned.
  EXPECT_EQ(room.TileLayerFind(1, 11.5f, 0), 2);
  room.TileLayerDepth(1, 7);
  // Both tiles of depth 1 were moved to depth 7, so deleting that layer takes two of the four.
  room.TileLayerDelete(7);
  EXPECT_EQ(room.TileCount(), 2);
  room.ClearTiles();
  EXPECT_EQ(room.TileCount(), 0);
  // The remembered index is dropped with the tiles, as it would otherwise point into an empty
  // list.
  EXPECT_EQ(room.m_lastFoundTile, -1);
}

TEST_F(RoomTest, ActivationMovesInstancesBetweenLists) {
  LoadGame({});
  CRunRoom room;
  CRunInstance* a = room.AddInstance(0, 0, 0);
  CRunInstance* b = room.AddInstance(0, 0, 0);
  // Setting the flag moves nothing by itself; ApplyActivation compares it with the list the
  // instance is in and moves it.
  b->deactivated = 1;
  room.ApplyActivation();
  EXPECT_EQ(Ids(room.m_active), (std::vector<int32_t>{a->id}));
  EXPECT_EQ(Ids(room.m_deactivated), (std::vector<int32_t>{b->id}));
  // A deactivated instance also leaves its object's list, and rejoins it when activated again.
  EXPECT_EQ(Object_Get(0)->m_instances.Count(), 1);
  b->deactivated = 0;
  room.ApplyActivation();
  EXPECT_EQ(room.m_active.count, 2);
  EXPECT_EQ(room.m_deactivated.count, 0);
  EXPECT_EQ(Object_Get(0)->m_instances.Count(), 2);

  a->marked = 1;
  room.RemoveMarked();
  EXPECT_EQ(room.m_active.count, 1);
  // RemoveMarked takes the instance out of the hash as well as the list, leaving only b to be
  // found by id.
  EXPECT_EQ(g_InstanceHash.Count(), 1);
}

TEST_F(RoomTest, SaveAndLoadRoundTrip) {
  RoomRecord record = FullRoom();
  // A room with physics refuses to be saved, so the flag has to be off for this test.
  record.physics = false;
  LoadGame({record});
  CRunRoom running;
  running.CloneFrom(Room_Get(0), true);
  g_InstanceHash.Find(100013)->deactivated = 1;
  running.ApplyActivation();
  Buffer_Standard buffer(64, BUFFER_GROW, 1);
  ASSERT_TRUE(running.Serialise(&buffer));
  // The loaded room brings back the same ids, so the old instances leave the hash first; otherwise
  // a lookup such as the one for 100010 could find the old one.
  running.UnhashActive();
  running.UnhashDeactivated();

  // Writing left the position at the end of the data, and reading must begin at the start.
  buffer.Seek(0, 0);
  CRunRoom loaded;
  ASSERT_TRUE(loaded.Deserialise(&buffer));
  EXPECT_STREQ(loaded.m_caption, "Level 1");
  EXPECT_EQ(loaded.m_width, 800);
  EXPECT_EQ(loaded.m_backgrounds[1].hspeed, 2);
  EXPECT_EQ(loaded.m_views[0].follow, 1);
  ASSERT_EQ(loaded.TileCount(), 2);
  EXPECT_EQ(loaded.m_tiles[0].id, 10000001);
  EXPECT_EQ(Ids(loaded.m_active), (std::vector<int32_t>{100012, 100010}));
  // The deactivated instance returns to its own list, not to the active one.
  EXPECT_EQ(Ids(loaded.m_deactivated), (std::vector<int32_t>{100013}));
  EXPECT_EQ(g_InstanceHash.Find(100010)->image_xscale, 2);

  // Twelve bytes that cannot grow are too few for a room, so loading has to report failure.
  Buffer_Standard truncated(12, BUFFER_FIXED, 1);
  CRunRoom broken;
  EXPECT_FALSE(broken.Deserialise(&truncated));
}

TEST_F(RoomTest, PhysicsRoomsAreNotSaved) {
  LoadGame({FullRoom()});
  // The last shown error is global state; clearing it makes sure the message checked below comes
  // from this save.
  Code_Error_ResetState();
  Buffer_Standard buffer(64, BUFFER_GROW, 1);
  EXPECT_FALSE(Room_Get(0)->Serialise(&buffer));
  ASSERT_NE(Code_Error_LastShown(), nullptr);
  EXPECT_NE(std::string(Code_Error_LastShown()).find("ERROR: game_save unavailable for rooms using physics"),
            std::string::npos);
  Code_Error_ResetState();
}

TEST_F(RoomTest, PrepareCompilesRoomAndInstanceCode) {
  RoomRecord broken;
  broken.name = "rm_broken";
  broken.codeText = "ok()";
  // The first entry's code is refused by the parser, and the second is there to show that
  // compiling stops at that point within the room.
  broken.instances = {{0, 0, 0, 100001, -1, "bad()"}, {0, 0, 0, 100002, -1, "skipped()"}};
  RoomRecord fine;
  fine.name = "rm_fine";
  fine.codeText = "fine()";
  fine.instances = {{0, 0, 0, 100003, -1, "x = 1"}};
  LoadGame({broken, fine});
  CodeEngineHooks saved = Code_EngineHooks();
  CodeEngineHooks hooks;
  hooks.parse = RefusingParse;
  Code_SetEngineHooks(hooks);
  Code_Error_ResetState();
  bool prepared = Room_Prepare();
  // The hooks are global, so they are put back before the checks, where a failed ASSERT would
  // leave the test early.
  Code_SetEngineHooks(saved);

  EXPECT_FALSE(prepared);
  EXPECT_FALSE(Code_Error_Stopped());  // not fatal
  ASSERT_NE(Code_Error_LastShown(), nullptr);
  EXPECT_NE(std::string(Code_Error_LastShown()).find("COMPILATION ERROR in room script\n"), std::string::npos);
  EXPECT_STREQ(Room_Get(0)->m_creationCode->m_compileName, "Room.rm_broken");
  EXPECT_FALSE(Room_Get(0)->m_definition->instances[1].code->m_compiled);  // the rest of that room waits
  // The next room is still compiled.
  EXPECT_STREQ(Room_Get(1)->m_definition->instances[0].code->m_compileName, "Instance.rm_fine.0");
  Code_Error_ResetState();
}

TEST_F(RoomTest, DefinitionBuiltInsAppendEntries) {
  LoadGame({FullRoom()});
  CRunRoom* room = Room_Get(0);
  // The counter holds the last id given out, so the next instance gets one more. The tile counter
  // works alike: after TileAdd it equals the returned id.
  int32_t before = Room_InstanceIdCounter();
  EXPECT_EQ(room->InstanceAdd(5, 6, 1), before + 1);
  EXPECT_EQ(room->m_definition->instances.back().object, 1);
  int32_t tileId = room->TileAdd(1, 0, 0, 8, 8, 40, 40, 3, 1, 1, 0xFFFFFFFFu);
  EXPECT_EQ(tileId, Room_TileIdCounter());
  room->InstanceClear();
  CRunRoom running;
  running.CloneFrom(room, true);
  // InstanceClear emptied the placed instances, including the one just added, but left the tiles:
  // two from the record and one from TileAdd.
  EXPECT_EQ(running.m_active.count, 0);
  EXPECT_EQ(running.TileCount(), 3);
}

}  // namespace
