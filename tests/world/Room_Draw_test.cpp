// The drawing order of a room: instances, tiles and particle systems merged deepest first.
#include <string>
#include <vector>

#include "World_Fixture.h"
#include "graphics/Graphics_Fixture.h"
#include "core/code/Code_Compiled.h"
#include "graphics/device/Matrix_Transform.h"
#include "world/rooms/Room_Draw.h"
#include "world/run/Run_Global.h"

namespace {

// The drawing hooks and the gui routine each append a label when called, so the order of the
// labels is the order of drawing. It is a global because plain function pointers and lambdas
// without captures must reach it, and SetUp empties it for each test.
std::vector<std::string> g_drawn;

void OnDrawGui(CRunInstance* self, CRunInstance*) {
  g_drawn.push_back("gui@" + std::to_string(static_cast<int>(self->x)));
}
const CompiledScriptEntry kGuiEntries[] = {{"gui", OnDrawGui, nullptr}};
const CompiledScriptTable kGuiTable{kGuiEntries, 1};
const uint8_t kEmbedded[1] = {0};
const CompiledGameInfo kInfo{0, 0, 1, kEmbedded};

class RoomDrawTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    ResetGraphicsSettings();
    m_device = new CGpuNullDevice(320, 240);
    ASSERT_TRUE(GR_D3D_InitWithDevice(m_device, 320, 240, 0));
    ASSERT_TRUE(Graphics_BeginFrame());
    RoomDrawHooks hooks;
    hooks.spriteExists = [](int32_t sprite) { return sprite >= 0; };
    // The label holds the sprite number and x, so an instance of object 0 at x 1 reads "sprite3@1"
    // and one of object 1 reads "sprite4@1".
    hooks.spriteDrawPlain = [](int32_t sprite, int32_t, float x, float) {
      g_drawn.push_back("sprite" + std::to_string(sprite) + "@" + std::to_string(static_cast<int>(x)));
    };
    hooks.backgroundExists = [](int32_t background) { return background >= 0; };
    hooks.backgroundDrawPart = [](int32_t, float, float, float, float, float x, float, float, float, uint32_t, float) {
      g_drawn.push_back("tile@" + std::to_string(static_cast<int>(x)));
    };
    hooks.particleTopDepth = [] { return m_particleDepth; };
    // After the depth a test chose there is no further particle depth above -1e9, so particles are
    // drawn once at most.
    hooks.particleNextDepth = [](double) { return -1e9; };
    hooks.particleDrawAtDepth = [](double depth) { g_drawn.push_back("particles" + std::to_string(static_cast<int>(depth))); };
    Room_SetDrawHooks(hooks);
    g_drawn.clear();
    m_particleDepth = -1e9;

    Code_Compiled_Install(&kInfo, &kGuiTable);
    gamedata::Writer writer = NewGame(13, {0});
    gamedata::CodeBuilder exit;
    exit.Exit();
    writer.AddCode("gui", exit);
    gamedata::ObjectRecord object;
    object.name = "obj";
    object.sprite = 3;
    gamedata::AddObject(writer, object);
    gamedata::ObjectRecord withGui;
    withGui.name = "obj_gui";
    withGui.sprite = 4;
    // The third number is the index of the code entry. Entry 0 is "gui", whose written body only
    // exits; OnDrawGui is tied to it by that name.
    withGui.events = {{8, 64, 0, ""}};
    gamedata::AddObject(writer, withGui);
    gamedata::RoomRecord room;
    room.name = "room";
    gamedata::AddRoom(writer, room);
    Load(writer);
    // The copy starts with no instances or tiles, so what a test draws comes from AddAt and
    // AddTile alone.
    m_room.CloneFrom(Room_Get(0), false);
    Run_SetCurrentRoom(&m_room);
  }
  void TearDown() override {
    Room_SetDrawHooks(RoomDrawHooks{});
    Code_Compiled_Install(nullptr, nullptr);
    // The current room must stop pointing at m_room before the fixture that owns it goes away.
    Run_SetCurrentRoom(nullptr);
    m_room.FreeActiveList();
    Graphics_ShutdownDevice();
    WorldTest::TearDown();
  }
  void AddAt(float x, float depth, int32_t object = 0) {
    CRunInstance* instance = m_room.AddInstance(x, 0, object);
    instance->depth = depth;
    // AddInstance linked the instance before its depth was set here, so it is taken out and put
    // back at the place its new depth calls for.
    m_room.UnlinkInstance(instance);
    m_room.InsertByDepth(instance);
  }
  void AddTile(float x, float depth) {
    RoomTile tile;
    tile.background = 0;
    tile.x = x;
    tile.width = tile.height = 16;
    tile.depth = depth;
    m_room.AddTile(tile);
  }
  CGpuNullDevice* m_device = nullptr;
  CRunRoom m_room;
  // Static, since the particle hook captures nothing and could not read a member of the fixture
  // object.
  static double m_particleDepth;
};
double RoomDrawTest::m_particleDepth = -1e9;

TEST_F(RoomDrawTest, DeepestFirstWithInstancesBeforeTilesAtEqualDepth) {
  AddAt(1, 10);
  AddAt(2, 0);
  AddTile(3, 5);
  AddTile(4, 0);
  Room_Draw();
  EXPECT_EQ(g_drawn, (std::vector<std::string>{"sprite3@1", "tile@3", "sprite3@2", "tile@4"}));
}

TEST_F(RoomDrawTest, ParticlesBeforeTilesAndAfterInstancesOfTheirDepth) {
  m_particleDepth = 5;
  AddAt(1, 5);
  AddTile(3, 5);
  Room_Draw();
  EXPECT_EQ(g_drawn, (std::vector<std::string>{"sprite3@1", "particles5", "tile@3"}));
}

TEST_F(RoomDrawTest, LaterOfTwoEqualInstancesFirstAndTheGuiPassLast) {
  AddAt(1, 5);
  AddAt(2, 5);
  AddAt(3, 0, 1);
  Room_Draw();
  EXPECT_EQ(g_drawn, (std::vector<std::string>{"sprite3@2", "sprite3@1", "sprite4@3", "gui@3"}));
}

TEST_F(RoomDrawTest, InvisibleAndMarkedInstancesAreSkipped) {
  AddAt(1, 1);
  AddAt(2, 2);
  // With two instances, first and last are different ones, so each has just one reason to be
  // skipped.
  m_room.m_active.first->visible = 0;
  m_room.m_active.last->marked = 1;
  Room_Draw();
  EXPECT_TRUE(g_drawn.empty());
}

TEST_F(RoomDrawTest, TheGuiPassLeavesThe3DModeAsItFoundIt) {
  AddAt(1, 0, 1);
  // Both modes are tried, because a pass that left one fixed mode behind would satisfy a single
  // case.
  for (bool mode : {false, true}) {
    Graphics_Set3DMode(mode);
    Room_Draw();
    EXPECT_EQ(g_Graphics3DMode, mode);
  }
  Graphics_Set3DMode(false);
}

}  // namespace
