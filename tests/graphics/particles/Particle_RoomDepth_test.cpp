// Particle systems drawn by room drawing among instances and tiles, deepest first, on real pixels.
#include "Particle_Fixture.h"
#include "graphics/Graphics_Fixture.h"
#include "world/rooms/Room_Draw.h"
#include "world/run/Run_Hooks.h"
#include "world/World_Fixture.h"

namespace {

constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000;
constexpr int kWidth = 64, kHeight = 48;

// One instance (a red block over x 0..29), one tile (a blue block over x 20..49) and one
// particle system (a green square over x 13..26 and 33..46) overlap; the top colour of each
// overlap shows what was drawn last.
class ParticleRoomDepthTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    if (const char* why = OpenGLDeviceWindow<kWidth, kHeight>(&window)) GTEST_SKIP() << why;
    ASSERT_TRUE(Graphics_BeginFrame());

    saved = Room_DrawHooks();
    savedRun = Run_Hooks();
    RoomDrawHooks hooks;
    hooks.spriteExists = [](int32_t) { return true; };
    hooks.spriteDrawPlain = [](int32_t, int32_t, float, float) { Block(0, 29, kRed); };
    hooks.backgroundExists = [](int32_t) { return true; };
    hooks.backgroundDrawPart = [](int32_t, float, float, float, float, float, float, float, float, uint32_t, float) {
      Block(20, 49, kBlue);
    };
    Room_SetDrawHooks(hooks);
    Particle_Init();
    Particle_InstallModule();
    Particle_CreateTextures();

    gamedata::Writer writer = NewGame(13, {0});
    gamedata::ObjectRecord object;
    object.name = "obj";
    object.sprite = 0;
    gamedata::AddObject(writer, object);
    gamedata::RoomRecord room;
    room.name = "room";
    gamedata::AddRoom(writer, room);
    Load(writer);
    m_room.CloneFrom(Room_Get(0), false);
    Run_SetCurrentRoom(&m_room);

    int32_t type = Particle_CreateType();
    Particle_SetTypeShape(type, PT_SHAPE_SQUARE);
    Particle_SetTypeSize(type, 0.25f, 0.25f, 0, 0);
    system = Particle_CreateSystem();
    Particle_CreateParticlesColour(system, 20, 20, type, kGreen, 1);
    Particle_CreateParticlesColour(system, 40, 20, type, kGreen, 1);
  }
  void TearDown() override {
    Run_SetCurrentRoom(nullptr);
    m_room.FreeActiveList();
    Particle_Init();
    Particle_FreeTextures();
    Room_SetDrawHooks(saved);
    Run_SetHooks(savedRun);
    if (g_pGpuDevice) Graphics_ShutdownDevice();
    delete window;
    WorldTest::TearDown();
  }
  static void Block(float left, float right, uint32_t colour) {
    Draw_SetColour(colour);
    Draw_SetAlpha(1);
    Draw_Rectangle(left, 10, right, 30, false);
  }
  void AddInstance(float depth) {
    CRunInstance* instance = m_room.AddInstance(0, 0, 0);
    instance->depth = depth;
    m_room.UnlinkInstance(instance);
    m_room.InsertByDepth(instance);
  }
  void AddTile(float depth) {
    RoomTile tile;
    tile.background = 0;
    tile.x = 20;
    tile.width = tile.height = 16;
    tile.depth = depth;
    m_room.AddTile(tile);
  }
  // The top colours where the instance and particle, all three, and particle and tile overlap.
  std::vector<uint32_t> Overlaps() {
    Draw_Clear(0xFF000000u);
    Room_DrawAllByDepth(DrawRect{0, 0, kWidth, kHeight});
    Graphics_FlushBatch();
    return {Graphics_GetPixel(16, 20), Graphics_GetPixel(24, 20), Graphics_GetPixel(40, 20)};
  }

  IPlatformWindow* window = nullptr;
  RoomDrawHooks saved;
  RunHooks savedRun;
  CRunRoom m_room;
  int32_t system = -1;
};

TEST_F(ParticleRoomDepthTest, SystemsTakeTheirPlaceAmongInstancesAndTiles) {
  AddInstance(10);
  AddTile(0);
  const struct {
    float depth;
    std::vector<uint32_t> top;
  } cases[] = {
      {20, {kRed, kBlue, kBlue}},     // behind both
      {5, {kGreen, kBlue, kBlue}},    // between the instance and the tile
      {-5, {kGreen, kGreen, kGreen}}, // in front of both
      {10, {kGreen, kBlue, kBlue}},   // an instance goes before a system of its depth
      {0, {kGreen, kBlue, kBlue}},    // a system goes before a tile of its depth
  };
  for (const auto& c : cases) {
    Particle_SetSystemDepth(system, c.depth);
    EXPECT_EQ(Overlaps(), c.top) << c.depth;
  }
  // A system that does not draw itself is left out.
  Particle_SetSystemAutoDraw(system, false);
  Particle_SetSystemDepth(system, -5);
  EXPECT_EQ(Overlaps(), (std::vector<uint32_t>{kRed, kBlue, kBlue}));
}

}  // namespace
