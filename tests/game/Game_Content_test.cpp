// The game file that the content generator writes, loaded through the real loader in compiled
// mode: header, objects and their event bindings, rooms with their exact instances, sprites and
// the font on the texture page, and the four sounds.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "audio/Audio_Module.h"
#include "audio/Audio_Sound.h"
#include "core/code/Code_Object.h"
#include "core/Console_Log.h"
#include "game/Game_Tables.h"
#include "game_content/Content_Game.h"
#include "graphics/images/Image_PNG.h"
#include "world/gamedata/Chunk_Readers.h"
#include "world/gamedata/Game_Header.h"
#include "world/gamedata/Game_Load.h"
#include "world/objects/Object_Class.h"
#include "world/objects/Object_Main.h"
#include "world/rooms/Room_Class.h"
#include "world/rooms/Room_Main.h"
#include "world/run/World_Directory.h"

namespace {

// Builds the game file in memory, loads it afresh for each test and compares the outcome with
// tables written out by hand below. The fixture runs the loader in its stages and catches the
// texture page through a hook, while a console that drops its output keeps the run quiet. Objects,
// rooms and sounds are checked as the runner holds them; sprites and fonts are read straight from
// their chunks with a cursor, whose reads must follow the record layout exactly. The loader's
// state is global, so teardown has to undo what setup installed.
class QuietConsole : public tagIConsole {
 public:
  void Log(const char*, ...) override {}
};

// The file is built on the first call and shared by all tests. Setup passes a raw pointer to these
// bytes, so the vector must not be resized or changed afterwards.
std::vector<uint8_t>& GameFile() {
  static std::vector<uint8_t> bytes = game_content::BuildGameFile();
  return bytes;
}

std::vector<uint8_t> g_page;  // the texture page the loader was given

// Copies the bytes, since the pointer belongs to the loader. A second page would replace the
// first, so the tests can look at one page only.
int32_t KeepPage(const uint8_t* data, uint32_t length, int) {
  g_page.assign(data, data + length);
  return 0;
}

class GameContent : public testing::Test {
 protected:
  // Clears what an earlier test may have left, installs hooks and compiled info, and only then
  // loads: first the game, then the header chunks, then the rest. If a stage fails, the assertion
  // ends setup and the test body is skipped, but teardown still runs.
  void SetUp() override {
    m_saved = g_pConsoleOutput;
    g_pConsoleOutput = &m_console;
    GameData_Reset();
    Chunk_ClearReaders();
    GameLoadHooks hooks;
    hooks.loadTexturePage = KeepPage;
    GameLoad_SetHooks(hooks);
    World_Init();
    Audio_InstallLoaderHooks();
    m_info = Game_CompiledInfo(GameFile().data(), static_cast<uint32_t>(GameFile().size()));
    // The address of m_info is handed over, so it is a member and lives until teardown installs
    // null.
    Code_Compiled_Install(&m_info, &g_GameScriptTable);
    // No reference tables are given, so these tests say nothing about the linking of names.
    GameData_SetCompiledReferences(nullptr, nullptr);
    g_page.clear();
    ASSERT_TRUE(RunnerLoadGame()) << GameData_LastError();
    ASSERT_TRUE(Runner_ReadHeaderChunks()) << GameData_LastError();
    ASSERT_TRUE(LoadGameData()) << GameData_LastError();
  }
  void TearDown() override {
    Room_FreeAll();
    Object_FreeAll();
    Audio_FreeSounds();
    GameData_Reset();
    Chunk_ClearReaders();
    GameLoad_SetHooks(GameLoadHooks{});
    Code_Compiled_Install(nullptr, nullptr);
    // Takes the current hooks, clears one and sets them again, so that the other engine hooks stay
    // as they were.
    CodeEngineHooks engine = Code_EngineHooks();
    engine.codeEntry = nullptr;
    Code_SetEngineHooks(engine);
    // The quiet console is a member of the fixture and dies with it, so the global pointer must be
    // put back before then.
    g_pConsoleOutput = m_saved;
  }

  // The top offset list of a chunk of the loaded file.
  static std::vector<uint32_t> ChunkList(const char* id) {
    // The reader takes a start and an end, not a length, hence offset plus length. A chunk that is
    // not found gives an empty list, which the callers' size checks catch. The check here is an
    // EXPECT because an ASSERT cannot be used in a function that returns a value.
    std::vector<ChunkSpan> spans;
    std::string error;
    EXPECT_TRUE(Chunk_ReadDirectory(GameData_Block(), spans, error)) << error;
    std::vector<uint32_t> list;
    for (const ChunkSpan& span : spans)
      if (std::strcmp(span.id, id) == 0) GameData_Block().ReadOffsetList(span.offset, span.offset + span.length, list);
    return list;
  }

  QuietConsole m_console;
  tagIConsole* m_saved = nullptr;
  CompiledGameInfo m_info{};
};

TEST_F(GameContent, HeaderValues) {
  EXPECT_EQ(g_GameHeader.gameName, "Zarn");
  EXPECT_EQ(g_GameHeader.displayName, "Zarn");
  EXPECT_EQ(g_GameHeader.configName, "Default");
  EXPECT_EQ(g_GameHeader.windowWidth, 640u);
  EXPECT_EQ(g_GameHeader.windowHeight, 640u);
  EXPECT_EQ(g_GameHeader.infoFlags, 0x30u);
  EXPECT_EQ(g_GameHeader.version, 13);
  EXPECT_EQ(g_GameHeader.debugFlag, 1);
  EXPECT_EQ(g_GameHeader.steamAppId, 0u);
  EXPECT_FALSE(g_GameHeader.useSteam);
  EXPECT_EQ(g_GameHeader.roomOrder, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
  // The code chunks are empty: the program carries the routines.
  EXPECT_TRUE(GameData_Code().empty());
}

// One row for each object; the sprite is an index into kSprites and the parent an index into this
// same table.
struct ObjectExpectation {
  const char* name;
  int32_t sprite, depth;
  bool solid, persistent;
  int32_t parent;  // -1: none
};

// The row number is the object's index, so rows must not be moved: parents 22, 24 and 26 are
// Wave1, Wave2 and Wave3, and the constants used by the room table below count the same rows.
const ObjectExpectation kObjects[34] = {
    {"PlayerSpawn", 0, 94, false, false, -1}, {"HWall", 2, 97, true, false, -1},
    {"VWall", 3, 97, true, false, -1},       {"Exit", 5, 98, false, false, -1},
    {"Coin", 6, 95, false, false, -1},       {"Ring1", -1, 0, false, false, 22},
    {"Ring2", -1, 0, false, false, 22},      {"Ring3", -1, 0, false, false, 22},
    {"Ring4", -1, 0, false, false, 22},      {"Ring5", -1, 0, false, false, 22},
    {"Ring6", -1, 0, false, false, 22},      {"Spiral1", -1, 0, false, false, 24},
    {"Spiral2", -1, 0, false, false, 24},    {"Spiral3", -1, 0, false, false, 24},
    {"Laser1", -1, 0, false, false, 26},     {"Laser2", -1, 0, false, false, 26},
    {"MirrorU", 7, 100, false, false, -1},   {"MirrorL", 8, 100, false, false, -1},
    {"MirrorD", 9, 100, false, false, -1},   {"MirrorR", 10, 100, false, false, -1},
    {"Mirror1", -1, 102, false, false, -1},  {"Mirror2", -1, 101, false, false, -1},
    {"Wave1", 1, 96, false, false, -1},      {"Bullet1", 4, 200, false, false, -1},
    {"Wave2", 1, 96, false, false, -1},      {"Bullet2", 4, 200, false, false, -1},
    {"Wave3", 1, 96, false, false, -1},      {"Bullet3", 4, 200, false, false, -1},
    {"Player", 0, 99, false, false, -1},     {"GlobalObject", -1, 0, false, true, -1},
    {"GlobalDraw", -1, 201, false, true, -1}, {"EasyObject", 5, 98, false, false, -1},
    {"NormalObject", 5, 98, false, false, -1}, {"HardObject", 5, 98, false, false, -1},
};

TEST_F(GameContent, ObjectsAndTheRoutinesTheirEventsBindTo) {
  ASSERT_EQ(Object_Count(), 34);
  // The routine names follow the object and event, so each event must have been given the code
  // index of its own routine.
  const std::pair<int, const char*> kEventNames[] = {{0, "Create"},    {1, "Destroy"}, {3, "Step"}, {4, "Collision"},
                                                     {5, "Keyboard"}, {8, "Draw"},    {9, "KeyPress"}};
  // Gathers the name of each event's routine. Object, event type and number are all part of the
  // name, so two events cannot share one and the final size is the number of events found.
  std::set<std::string> bound;
  for (int32_t i = 0; i < 34; ++i) {
    SCOPED_TRACE(kObjects[i].name);
    CObjectDef* object = Object_Get(i);
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(object->GetName(), kObjects[i].name);
    EXPECT_EQ(object->m_spriteIndex, kObjects[i].sprite);
    EXPECT_EQ(object->m_depth, kObjects[i].depth);
    EXPECT_EQ(object->IsSolid(), kObjects[i].solid);
    EXPECT_EQ(object->IsPersistent(), kObjects[i].persistent);
    EXPECT_TRUE(object->IsVisible());
    EXPECT_EQ(object->m_maskIndex, -1);
    // Any negative parent means none, so it is brought to -1 before it is compared with the table.
    EXPECT_EQ(object->m_parentIndex < 0 ? -1 : object->m_parentIndex, kObjects[i].parent);
    for (int type = 0; type < kEventTypeCount; ++type) {
      const char* eventName = nullptr;
      for (const auto& [t, n] : kEventNames)
        if (t == type) eventName = n;
      // The position in the list is the event's number within its type, and unused numbers hold
      // null.
      for (size_t number = 0; number < object->m_events[type].size(); ++number) {
        CEvent* event = object->m_events[type][number];
        if (!event) continue;
        // An event type without a name in the list above has to stop the test here, because the
        // null would otherwise be added to a string below.
        ASSERT_NE(eventName, nullptr) << "unexpected event type " << type;
        ASSERT_NE(event->m_code, nullptr);
        ASSERT_NE(event->m_code->m_compiledEntry, nullptr) << type << "/" << number;
        // For example, event type 3, number 0 of the object Player would have to be bound to
        // qvs_Object_Player_Step_0.
        std::string expected = std::string("qvs_Object_") + kObjects[i].name + "_" + eventName + "_" +
                               std::to_string(number);
        EXPECT_EQ(event->m_code->m_compiledEntry->name, expected);
        bound.insert(expected);
      }
    }
  }
  EXPECT_EQ(bound.size(), 62u);  // every routine is bound, each to one event
}

// One instance as the room should hold it: the object's index and its position.
struct Placed {
  int32_t object, x, y;
};
// A row of wall pieces 32 apart, with a piece at both ends: from 192 to 448 gives 9 pieces.
struct Run {
  int32_t object, fixed, from, to;  // HWall runs along x at y = fixed; VWall along y at x = fixed
};
// The three lists follow one another in the order in which the file stores the instances, which
// matters because ids are given in that order. The count is written down separately, as a check on
// the lists themselves.
struct RoomExpectation {
  size_t count;
  std::vector<Placed> before;
  std::vector<Run> walls;
  std::vector<Placed> after;
};

// The values are row numbers in kObjects. Rows 18 to 27 have no constant because no room below
// places those objects.
enum : int32_t { kSpawn = 0, kH = 1, kV = 2, kExit = 3, kCoin = 4, kRing1 = 5, kRing2 = 6, kRing3 = 7, kRing4 = 8,
                 kRing5 = 9, kRing6 = 10, kSpiral1 = 11, kSpiral2 = 12, kSpiral3 = 13, kLaser1 = 14, kLaser2 = 15,
                 kMirrorU = 16, kMirrorL = 17, kPlayer = 28, kGlobalObject = 29, kGlobalDraw = 30, kEasy = 31,
                 kNormal = 32, kHard = 33 };

// The first room shows the sum: two horizontal runs of 9 pieces and two vertical runs of 5 make
// 28, and with five instances before and one after that is 34. Where runs meet at a corner, each
// places its own piece, so two walls at one spot are expected.
const RoomExpectation kRooms[9] = {
    {34,
     {{kGlobalDraw, 32, 0}, {kPlayer, 320, 352}, {kEasy, 224, 288}, {kNormal, 320, 288}, {kHard, 416, 288}},
     {{kH, 256, 192, 448}, {kH, 384, 192, 448}, {kV, 192, 256, 384}, {kV, 448, 256, 384}},
     {{kGlobalObject, 0, 0}}},
    {52,
     {{kExit, 576, 320}},
     {{kH, 256, 32, 608}, {kH, 384, 32, 608}, {kV, 32, 256, 384}, {kV, 608, 256, 384}},
     {{kSpawn, 64, 320}, {kRing1, 320, 224}, {kRing1, 320, 416}}},
    {66,
     {{kExit, 576, 320}},
     {{kH, 256, 32, 608}, {kH, 320, 160, 480}, {kH, 384, 32, 608}, {kV, 32, 256, 384}, {kV, 608, 256, 384}},
     {{kCoin, 96, 320}, {kCoin, 288, 288}, {kCoin, 288, 352}, {kSpawn, 576, 320}, {kRing1, 320, 192},
      {kRing1, 320, 448}}},
    {71,
     {{kExit, 576, 320}},
     {{kH, 128, 128, 512}, {kH, 256, 480, 608}, {kH, 384, 512, 608}, {kH, 512, 128, 512}, {kV, 128, 128, 512},
      {kV, 512, 128, 256}, {kV, 512, 384, 512}, {kV, 608, 256, 384}},
     {{kCoin, 192, 192}, {kCoin, 192, 448}, {kCoin, 448, 448}, {kCoin, 448, 192}, {kSpawn, 576, 320},
      {kSpiral1, 320, 320}, {kSpiral2, 320, 320}}},
    {85,
     {{kMirrorU, 288, 384}, {kExit, 480, 480}},
     {{kH, 96, 96, 544}, {kH, 416, 96, 224}, {kH, 416, 416, 544}, {kH, 544, 96, 544}, {kV, 96, 96, 544},
      {kV, 320, 96, 320}, {kV, 544, 96, 544}},
     {{kCoin, 160, 160}, {kCoin, 480, 160}, {kSpawn, 160, 480}, {kRing2, 320, 160}, {kRing2, 320, 608}}},
    {68,
     {{kExit, 512, 512}},
     {{kH, 96, 96, 544}, {kH, 544, 96, 544}, {kV, 96, 96, 544}, {kV, 544, 96, 544}},
     {{kCoin, 128, 128}, {kCoin, 224, 416}, {kCoin, 416, 224}, {kSpawn, 512, 512}, {kLaser1, 320, 320},
      {kLaser2, 320, 320}, {kRing3, 320, 320}}},
    {73,
     {{kExit, 544, 352}},
     {{kH, 192, 64, 576}, {kH, 320, 160, 576}, {kH, 448, 64, 576}, {kV, 64, 192, 448}, {kV, 576, 192, 448}},
     {{kCoin, 544, 288}, {kCoin, 96, 224}, {kSpawn, 544, 416}, {kRing1, 128, 480}, {kRing4, 544, 160},
      {kRing4, 512, 480}}},
    {83,
     {{kMirrorL, 448, 448}, {kMirrorU, 448, 448}, {kExit, 480, 480}},
     {{kH, 64, 64, 416}, {kH, 352, 416, 576}, {kH, 416, 64, 352}, {kH, 576, 352, 576}, {kV, 64, 64, 416},
      {kV, 352, 416, 576}, {kV, 416, 64, 352}, {kV, 576, 352, 576}},
     {{kCoin, 96, 96}, {kCoin, 96, 384}, {kCoin, 384, 96}, {kSpawn, 544, 544}, {kRing5, 160, 160},
      {kRing5, 736, 160}, {kRing5, 160, 736}, {kRing5, 736, 736}}},
    {92,
     {{kExit, 544, 544}},
     {{kH, 64, 64, 576}, {kH, 320, 64, 160}, {kH, 320, 480, 576}, {kH, 576, 64, 576}, {kV, 64, 64, 576},
      {kV, 320, 64, 160}, {kV, 320, 480, 576}, {kV, 576, 64, 576}},
     {{kCoin, 96, 96}, {kCoin, 544, 96}, {kCoin, 96, 544}, {kSpawn, 544, 544}, {kRing6, 320, 320},
      {kRing4, 320, 320}, {kSpiral3, 320, 320}}},
};

// Turns a room's three lists into one, in file order. A run such as {kV, 448, 256, 384} becomes
// five walls at x 448, with y 256, 288, 320, 352 and 384. The distance between the ends must be a
// multiple of 32, or the last piece would fall short of the end.
std::vector<Placed> Expand(const RoomExpectation& room) {
  std::vector<Placed> all = room.before;
  for (const Run& run : room.walls)
    for (int32_t at = run.from; at <= run.to; at += 32)
      all.push_back(run.object == kH ? Placed{kH, at, run.fixed} : Placed{kV, run.fixed, at});
  all.insert(all.end(), room.after.begin(), room.after.end());
  return all;
}

TEST_F(GameContent, NineRoomsWithTheirExactInstancesAndIds) {
  ASSERT_EQ(Room_Count(), 9);
  // Carries on from room to room: the first room's 34 instances take 100000 to 100033, and the
  // second room starts at 100034.
  int32_t nextId = 100000;
  for (int32_t r = 0; r < 9; ++r) {
    SCOPED_TRACE("room" + std::to_string(r));
    CRunRoom* room = Room_Get(r);
    ASSERT_NE(room, nullptr);
    EXPECT_STREQ(Room_GetName(r), ("room" + std::to_string(r)).c_str());
    EXPECT_EQ(room->m_width, 640);
    EXPECT_EQ(room->m_height, 640);
    EXPECT_EQ(room->m_speed, 60);
    EXPECT_EQ(room->m_colour, 0u);
    EXPECT_EQ(room->m_showColour, 1);
    EXPECT_EQ(room->m_persistent, 0);
    EXPECT_EQ(room->m_viewsEnabled, 0);
    EXPECT_EQ(room->m_physicsWorld, 0);
    EXPECT_FALSE(room->m_creationCode);
    // The definition is read through on the next lines, so a missing one has to end the test here.
    ASSERT_TRUE(room->m_definition);
    const std::vector<RoomInstanceEntry>& instances = room->m_definition->instances;
    EXPECT_TRUE(room->m_definition->tiles.empty());
    std::vector<Placed> expected = Expand(kRooms[r]);
    ASSERT_EQ(expected.size(), kRooms[r].count);  // the table above agrees with itself
    // The sizes must match before the loop, which uses one index for both lists.
    ASSERT_EQ(instances.size(), expected.size());
    for (size_t i = 0; i < instances.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(instances[i].object, expected[i].object);
      EXPECT_EQ(instances[i].x, expected[i].x);
      EXPECT_EQ(instances[i].y, expected[i].y);
      // Ids have to rise by one in file order, so adding, removing or reordering an instance
      // shifts the ids of those after it.
      EXPECT_EQ(instances[i].id, nextId++);
      EXPECT_EQ(instances[i].code, nullptr);
      EXPECT_EQ(instances[i].colour, 0xFFFFFFFFu);
      EXPECT_EQ(instances[i].xscale, 1.0f);
      EXPECT_EQ(instances[i].yscale, 1.0f);
      EXPECT_EQ(instances[i].rotation, 0.0f);
    }
  }
  // The counts of the nine rooms add up to 624.
  EXPECT_EQ(nextId, 100624);  // room8 ends at 100623
  // The counter holds the last id in use, not the next free one, so it is one less than nextId.
  EXPECT_EQ(Room_InstanceIdCounter(), 100623);  // instances made at run time follow the placed ones
}

// The box edges are inclusive, so a box over a whole frame 32 wide has left 0 and right 31.
struct SpriteExpectation {
  const char* name;
  int32_t width, height, xorigin, yorigin, left, top, right, bottom;
  bool precise;
  uint32_t frames;
};

// The row number is the sprite index that kObjects refers to. The last sprite has no frames, which
// leaves eleven frames for the texture page.
const SpriteExpectation kSprites[12] = {
    {"PlayerSprite", 6, 6, 3, 3, 2, 2, 3, 3, false, 1}, {"sprite1", 8, 8, 4, 4, 2, 2, 5, 5, false, 1},
    {"HWallSprite", 32, 8, 16, 4, 0, 0, 31, 7, false, 1}, {"VWallSprite", 8, 32, 4, 16, 0, 0, 7, 31, false, 1},
    {"dfgdfgdfgd", 1, 1, 0, 0, 0, 0, 0, 0, false, 1},    {"sprite5", 20, 20, 10, 10, 2, 2, 17, 17, true, 1},
    {"sprite6", 12, 12, 6, 6, 0, 0, 11, 11, true, 1},    {"sprite7", 32, 5, 16, 2, 0, 0, 31, 4, false, 1},
    {"sprite8", 5, 32, 2, 16, 0, 0, 4, 31, false, 1},    {"sprite9", 32, 5, 16, 2, 0, 0, 31, 4, false, 1},
    {"sprite10", 5, 32, 2, 16, 0, 0, 4, 31, false, 1},   {"sprite11", 32, 32, 0, 0, 0, 0, 0, 0, false, 0},
};

// The decoded page as 0xAARRGGBB.
struct Page {
  // A size of -1 that the decoder has not filled in fails the callers' size check before any pixel
  // is read.
  int width = -1, height = -1;
  std::vector<uint32_t> pixels;
  // Pixels lie row by row from the top. There is no range check here, so callers must first make
  // sure that the point is on the page.
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
};

// The decoder owns its buffer, so the pixels, four bytes each, are copied out before the release.
// The release runs after a failed decode as well, and the page then has no pixels.
Page DecodePage() {
  Page page;
  uint8_t* pixels = Image_DecodePNG(g_page.data(), g_page.size(), &page.width, &page.height, false);
  if (pixels) {
    page.pixels.resize(static_cast<size_t>(page.width) * static_cast<size_t>(page.height));
    std::memcpy(page.pixels.data(), pixels, page.pixels.size() * 4);
  }
  Image_ReleasePNG();
  return page;
}

// Where a picture lies on the page: sx, sy, sw and sh give the stored rectangle, tx and ty its
// place inside the frame, and bw and bh the size of the whole frame. The stored part can be
// smaller than the frame when its empty border was left out.
struct PageEntry {
  int16_t sx, sy, sw, sh, tx, ty, tw, th, bw, bh, page;
};

// Reads eleven 16-bit values one after another; the order of the pointers is the order in the file
// and must stay so.
PageEntry ReadEntry(uint32_t offset) {
  PageEntry e{};
  ChunkCursor c(GameData_Block(), offset);
  int16_t* fields[] = {&e.sx, &e.sy, &e.sw, &e.sh, &e.tx, &e.ty, &e.tw, &e.th, &e.bw, &e.bh, &e.page};
  for (int16_t* f : fields) *f = c.I16();
  return e;
}

TEST_F(GameContent, SpritesOnOneTexturePageWithTheirMasks) {
  Page page = DecodePage();
  ASSERT_EQ(page.width, 128);
  ASSERT_EQ(page.height, 256);
  // Each frame has an entry of its own and the font has one for its whole area.
  EXPECT_EQ(ChunkList("TPAG").size(), 12u);  // 11 frames and the font
  std::vector<uint32_t> records = ChunkList("SPRT");
  ASSERT_EQ(records.size(), 12u);
  for (size_t i = 0; i < 12; ++i) {
    const SpriteExpectation& want = kSprites[i];
    SCOPED_TRACE(want.name);
    ChunkCursor c(GameData_Block(), records[i]);
    EXPECT_STREQ(c.String(), want.name);
    // The file keeps the box as left, right, bottom, top, unlike the table's left, top, right,
    // bottom. Declared one after another, the reads are sure to run in this order, which they
    // would not be as arguments of one call.
    int32_t width = c.I32(), height = c.I32(), left = c.I32(), right = c.I32(), bottom = c.I32(), top = c.I32();
    EXPECT_EQ(width, want.width);
    EXPECT_EQ(height, want.height);
    EXPECT_EQ(left, want.left);
    EXPECT_EQ(top, want.top);
    EXPECT_EQ(right, want.right);
    EXPECT_EQ(bottom, want.bottom);
    c.Skip(12);  // transparent, smooth, preload
    c.I32();     // bounding-box mode
    EXPECT_EQ(c.I32() != 0, want.precise);
    EXPECT_EQ(c.I32(), want.xorigin);
    EXPECT_EQ(c.I32(), want.yorigin);
    uint32_t frames = c.U32();
    ASSERT_EQ(frames, want.frames);
    // A sprite without frames has no page entry to follow, so only its mask count is left to read.
    if (frames == 0) {
      EXPECT_LE(c.I32(), 0);  // no masks either
      continue;
    }
    // Only the first frame's entry is read; no sprite in the table has more than one.
    PageEntry e = ReadEntry(c.U32());
    EXPECT_EQ(e.page, 0);
    EXPECT_EQ(e.bw, width);
    EXPECT_EQ(e.bh, height);
    // One pixel clear of the page's edges.
    EXPECT_GE(e.sx, 1);
    // The sum on the right is one past the last stored pixel, so a limit of 127 keeps column 127
    // free.
    EXPECT_GE(e.sy, 1);
    EXPECT_LE(e.sx + e.sw, 127);
    EXPECT_LE(e.sy + e.sh, 128) << "frames stay clear of the font area";
    // One mask is expected, and its rows begin right after this count.
    ASSERT_EQ(c.I32(), 1);
    // The mask: solid only inside the box; a box sprite is solid over the whole box, a precise one
    // exactly where the frame is opaque.
    int rowBytes = (width + 7) / 8;
    for (int y = 0; y < height; ++y) {
      // Each row starts on a new byte, so a row 20 pixels wide takes 3 bytes. The cursor itself
      // does not move; the row is found from its position.
      const uint8_t* row = GameData_Block().Bytes(c.Position() + static_cast<uint32_t>(y * rowBytes), static_cast<uint32_t>(rowBytes));
      ASSERT_NE(row, nullptr);
      for (int x = 0; x < width; ++x) {
        // The leftmost pixel is the highest bit: x = 10 is in byte 1 under 0x80 >> 2, which is
        // 0x20.
        bool solid = row[x / 8] & (0x80 >> (x % 8));
        bool inBox = x >= left && x <= right && y >= top && y <= bottom;
        // Moves a point of the frame to the page. With tx at 1, x = 0 comes out at sx - 1, just
        // outside the stored rectangle.
        int px = e.sx + x - e.tx, py = e.sy + y - e.ty;
        bool stored = px >= e.sx && px < e.sx + e.sw && py >= e.sy && py < e.sy + e.sh;
        // The test for stored comes first, so that a trimmed pixel counts as transparent and the
        // page is not read at a neighbouring picture or beyond its edge.
        bool opaque = stored && (page.At(px, py) >> 24) != 0;
        bool want_solid = inBox && (!want.precise || opaque);
        ASSERT_EQ(solid, want_solid) << x << "," << y;
      }
    }
  }
}

TEST_F(GameContent, SpriteLooks) {
  Page page = DecodePage();
  ASSERT_EQ(page.width, 128);
  std::vector<uint32_t> records = ChunkList("SPRT");
  // The colour of a frame pixel, through the sprite's page entry (0 where nothing is stored).
  auto pixel = [&](size_t sprite, int x, int y) {
    uint32_t frame = 0;
    // The offset of the first frame's entry is 60 bytes into the record, after fifteen 32-bit
    // fields: name, six sizes and edges, three skipped, box mode, precise flag, two origins and
    // the frame count.
    GameData_Block().ReadU32(records[sprite] + 60, frame);
    PageEntry e = ReadEntry(frame);
    int px = e.sx + x - e.tx, py = e.sy + y - e.ty;
    // Written 0u because the lambda's return type is deduced, and both returns must have the same
    // type.
    if (px < e.sx || px >= e.sx + e.sw || py < e.sy || py >= e.sy + e.sh) return 0u;
    return page.At(px, py);
  };
  EXPECT_EQ(pixel(2, 0, 0), 0xFFFF0000u);   // wall: solid red
  EXPECT_EQ(pixel(3, 7, 31), 0xFFFF0000u);
  EXPECT_EQ(pixel(4, 0, 0), 0xFFFF0000u);   // one red pixel
  EXPECT_EQ(pixel(0, 2, 2), 0xFFFF0000u);   // player: red with lighter corners
  // The low 16 bits are green and blue. They are zero in pure red, so any other value means a
  // lighter shade.
  EXPECT_NE(pixel(0, 0, 0) & 0xFFFF, 0u);
  EXPECT_EQ(pixel(1, 4, 4), 0xFFFF0000u);   // red disc ...
  // Only the alpha is compared, since the colour of a fully transparent pixel does not matter.
  EXPECT_EQ(pixel(1, 0, 0) >> 24, 0u);      // ... transparent in the corners
  EXPECT_EQ(pixel(5, 10, 10), 0xFFFFFFFFu);  // glow: opaque white at the centre ...
  EXPECT_EQ(pixel(5, 0, 10), 0u);            // ... nothing stored outside its 18 x 18 core
  EXPECT_GT(pixel(5, 10, 10) >> 24, pixel(5, 4, 10) >> 24);  // ... fading outwards
  EXPECT_EQ(pixel(6, 6, 6), 0xFFFFFF00u);    // yellow disc
  // Mirrors: white, grey, black from the lit side.
  EXPECT_EQ(pixel(7, 5, 0), 0xFFFFFFFFu);
  EXPECT_EQ(pixel(7, 5, 3), 0xFF808080u);
  EXPECT_EQ(pixel(7, 5, 4), 0xFF000000u);
  // The dark edge goes round with the sprites: bottom in 7, right in 8, top in 9 and left in 10.
  EXPECT_EQ(pixel(8, 4, 5), 0xFF000000u);
  EXPECT_EQ(pixel(9, 5, 0), 0xFF000000u);
  EXPECT_EQ(pixel(9, 5, 4), 0xFFFFFFFFu);
  EXPECT_EQ(pixel(10, 0, 5), 0xFF000000u);
  EXPECT_EQ(pixel(10, 4, 5), 0xFFFFFFFFu);
}

TEST_F(GameContent, FontGlyphsLieInTheFontAreaOfThePage) {
  Page page = DecodePage();
  ASSERT_EQ(page.width, 128);
  std::vector<uint32_t> fonts = ChunkList("FONT");
  ASSERT_GE(fonts.size(), 1u);
  ChunkCursor c(GameData_Block(), fonts[0]);
  EXPECT_STREQ(c.String(), "font0");
  EXPECT_STREQ(c.String(), "Gulim");
  EXPECT_EQ(c.I32(), 12);
  EXPECT_EQ(c.I32(), 0);  // bold
  EXPECT_EQ(c.I32(), 0);  // italic
  // Only the low half of this field is the first character; the high half is left unchecked.
  EXPECT_EQ(c.U32() & 0xFFFF, 32u);
  EXPECT_EQ(c.I32(), 127);
  // The font takes the lower half of the page, from row 128 down, which is why the sprite test
  // keeps frames above it.
  PageEntry area = ReadEntry(c.U32());
  EXPECT_EQ(area.sw, 128);
  EXPECT_EQ(area.sh, 128);
  EXPECT_EQ(area.sy, 128);
  EXPECT_EQ(c.F32(), 1.0f);
  EXPECT_EQ(c.F32(), 1.0f);
  std::vector<uint32_t> glyphs = c.OffsetList();
  // Covers all the reads above at once, before their results are used.
  ASSERT_TRUE(c.Ok());
  // Characters 32 to 127 inclusive make 96 glyphs.
  ASSERT_EQ(glyphs.size(), 96u);
  for (size_t i = 0; i < glyphs.size(); ++i) {
    ChunkCursor g(GameData_Block(), glyphs[i]);
    uint16_t code = g.U16();
    int16_t x = g.I16(), y = g.I16(), w = g.I16(), h = g.I16(), shift = g.I16();
    SCOPED_TRACE(code);
    // Glyphs follow the character codes without a gap, so glyph 33 is character 65, the letter A.
    ASSERT_EQ(code, 32 + i);
    EXPECT_GT(shift, 0);
    EXPECT_GE(h, 10);  // about 12 pixels
    EXPECT_LE(h, 16);
    // These limits also protect the loops below: the columns x - 1 and x + w must still lie inside
    // the font area.
    ASSERT_TRUE(x >= 1 && y >= 0 && w > 0 && x + w <= 127 && y + h <= 127);
    // A transparent column on either side of every glyph.
    for (int py = y; py < y + h; ++py)
      for (int px : {x - 1, x + w}) EXPECT_EQ(page.At(area.sx + px, area.sy + py) >> 24, 0u) << px << "," << py;
    int inked = 0;
    for (int py = y; py < y + h; ++py)
      for (int px = x; px < x + w; ++px) inked += (page.At(area.sx + px, area.sy + py) >> 24) != 0;
    // Holds in both directions: the space has no ink at all, and every other glyph has some,
    // character 127 included.
    EXPECT_EQ(inked == 0, code == ' ');
  }
}

TEST_F(GameContent, FourWavSoundsOfTheGivenLengths) {
  struct Want {
    const char* name;
    int channels;
    double seconds;
  };
  const Want kSounds[4] = {{"sound0", 2, 154.0}, {"sound1", 1, 0.63}, {"sound2", 1, 2.28}, {"sound3", 1, 0.57}};
  ASSERT_EQ(Audio_SoundCount(), 4);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(kSounds[i].name);
    // Sounds are found by name at their position in the file, so their order is checked too.
    EXPECT_EQ(Audio_FindSound(kSounds[i].name), i);
    CAudioSound* sound = Audio_GetSound(i);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->fileName, std::string(kSounds[i].name) + ".wav");
    EXPECT_EQ(sound->gain, 1.0f);
    EXPECT_FALSE(sound->streamed);  // a sample held in the game file
    EXPECT_FALSE(sound->decodeOnLoad);
    ASSERT_TRUE(sound->hasAudoEntry);
    std::span<const uint8_t> wav = sound->audoEntry;
    // The checks below read fixed positions in a header of 44 bytes, so a shorter entry has to
    // stop the test first.
    ASSERT_GE(wav.size(), 44u);
    // The file's numbers are stored low byte first, so they are put together byte by byte,
    // whatever the machine's own order.
    auto u16 = [&](size_t at) { return static_cast<uint32_t>(wav[at] | wav[at + 1] << 8); };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    // The size in the header leaves out the first 8 bytes, which are the tag and the size field
    // itself.
    EXPECT_EQ(u32(4), wav.size() - 8);
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(u16(20), 1u);  // PCM
    EXPECT_EQ(u16(22), static_cast<uint32_t>(kSounds[i].channels));
    EXPECT_EQ(u32(24), 44100u);
    EXPECT_EQ(u16(34), 16u);
    EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
    // The samples must fill the rest of the entry, with nothing after them.
    ASSERT_EQ(u32(40), wav.size() - 44);
    // Two bytes a sample, times channels, times rate: stereo runs at 176400 bytes a second, so 154
    // seconds take 27165600 bytes.
    double seconds = static_cast<double>(u32(40)) / (2.0 * kSounds[i].channels * 44100);
    EXPECT_NEAR(seconds, kSounds[i].seconds, 0.005);
    // Not silence.
    int16_t peak = 0;
    // Goes through the samples of all channels alike. Each is made a signed value before its size
    // is taken, or quiet negative samples would look loud.
    for (size_t at = 44; at + 1 < wav.size(); at += 2)
      peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(static_cast<int16_t>(u16(at)))));
    EXPECT_GT(peak, 3000);
  }
}

}  // namespace
