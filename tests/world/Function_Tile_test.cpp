/*
 * Calls the tile built-ins by name, as a script would, and checks what they do to a single room
 * that the test owns. The functions are registered once for the suite, while each test gets an
 * empty room and a hook that knows one 64x64 background, number 0. Tiles are then handled only
 * through the ids that tile_add returns, or through the depth that forms a layer.
 */
#include "world/builtins/Function_Tile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Function_Table.h"
#include "world/instances/Instance_Hooks.h"
#include "world/rooms/Room_Class.h"
#include "world/rooms/Room_Main.h"
#include "support/Builtin_Call.h"

namespace {

class TileBuiltins : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The function table outlives the suite, so a second run in the same process must not register
    // again. The value -1 stands for not yet registered.
    if (s_first < 0) {
      s_first = Code_Function_Count();
      Function_Tile_Register();
    }
  }
  void SetUp() override {
    InstanceSpriteHooks hooks;
    hooks.backgroundSize = [](int32_t background, int32_t* w, int32_t* h) {
      *w = *h = 64;
      // Any other background number is reported as missing, which makes tile_add fail with -1.
      return background == 0;
    };
    Instance_SetSpriteHooks(hooks);
    Run_SetCurrentRoom(&m_room);
  }
  void TearDown() override {
    // The current room is a member of the test object, so the global pointer has to be dropped
    // before that object is destroyed.
    Run_SetCurrentRoom(nullptr);
    Instance_SetSpriteHooks(InstanceSpriteHooks{});
  }
  static double Call(const char* name, std::vector<double> reals) { return testsupport::CallReal(name, reals); }
  CRunRoom m_room;
  static int32_t s_first;
};
int32_t TileBuiltins::s_first = -1;

TEST_F(TileBuiltins, RegisteredInOrder) {
  // This counts everything registered since s_first, so it holds only while nothing else adds
  // functions in between.
  ASSERT_EQ(Code_Function_Count() - s_first, 33);
  EXPECT_STREQ(Code_Function_Entry(s_first)->name, "tile_get_x");
  EXPECT_STREQ(Code_Function_Entry(s_first + 32)->name, "tile_layer_depth");
}

TEST_F(TileBuiltins, AddedTilesHaveConsecutiveIdsAndDefaults) {
  double a = Call("tile_add", {0, 0, 0, 16, 16, 10, 20, 5});
  double b = Call("tile_add", {0, 16, 0, 16, 16, 30, 20, 5});
  EXPECT_EQ(b, a + 1);
  // The default blend 16777215 is 0xFFFFFF, which is white and leaves the colours as they are.
  EXPECT_EQ(Call("tile_get_blend", {a}), 16777215);
  EXPECT_EQ(Call("tile_get_alpha", {a}), 1);
  EXPECT_EQ(Call("tile_get_x", {a}), 10);
  EXPECT_EQ(Call("tile_add", {7, 0, 0, 16, 16, 0, 0, 0}), -1);  // no such background
}

TEST_F(TileBuiltins, DeletedTilesReadAsZeroAndDoNotExist) {
  double id = Call("tile_add", {0, 0, 0, 16, 16, 10, 20, 5});
  Call("tile_set_position", {id, 40, 50});
  EXPECT_EQ(Call("tile_get_y", {id}), 50);
  Call("tile_delete", {id});
  EXPECT_EQ(Call("tile_exists", {id}), 0);
  EXPECT_EQ(Call("tile_get_x", {id}), 0);
}

TEST_F(TileBuiltins, FindAndLayers) {
  double back = Call("tile_add", {0, 0, 0, 16, 16, 0, 0, 10});
  double front = Call("tile_add", {0, 0, 0, 16, 16, 0, 0, -10});
  EXPECT_EQ(Call("tile_find", {4, 4, 1}), front);  // foreground: negative depths only
  EXPECT_EQ(Call("tile_find", {4, 4, 0}), back);
  // Both searches answer with the tile's id, not its place in the room's list.
  EXPECT_EQ(Call("tile_layer_find", {-10, 4, 4}), front);
  EXPECT_EQ(Call("tile_layer_find", {10, 4, 4}), back);
  // The tile covers x from 0 up to but not including 16.
  EXPECT_EQ(Call("tile_layer_find", {10, 16, 4}), -1);  // half-open: the right edge is outside
  EXPECT_EQ(Call("tile_layer_find", {7, 4, 4}), -1);
  Call("tile_layer_hide", {10});
  EXPECT_EQ(Call("tile_get_visible", {back}), 0);
  // The layer is moved as a whole: its tile is now at depth 20, and the id stays the same.
  Call("tile_layer_depth", {10, 20});
  EXPECT_EQ(Call("tile_get_depth", {back}), 20);
  Call("tile_layer_delete", {-10});
  EXPECT_EQ(Call("tile_exists", {front}), 0);
}

}  // namespace
