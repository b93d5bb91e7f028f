#include "input/Window_ViewMapping.h"

#include <gtest/gtest.h>

#include <climits>
#include <limits>

#include "graphics/device/Graphics_Display.h"

namespace {

class ViewMappings : public testing::Test {
 protected:
  void SetUp() override {
    Window_ClearViewMappings();
    Window_SetPortScale(1, 1);
    g_WindowSettings.clientWidth = g_WindowSettings.surfaceWidth = 640;
    g_WindowSettings.clientHeight = g_WindowSettings.surfaceHeight = 480;
  }
};

TEST_F(ViewMappings, MouseToRoomScalesOrMapsThroughViews) {
  g_WindowSettings.surfaceWidth = 1280;  // the window shows the surface at half size
  g_WindowSettings.surfaceHeight = 960;
  int rx = 0, ry = 0;
  Window_MouseToRoom(100, 50, &rx, &ry);
  EXPECT_EQ(rx, 200);
  EXPECT_EQ(ry, 100);

  g_WindowSettings.surfaceWidth = 640;
  g_WindowSettings.surfaceHeight = 480;
  // View 0 shows room (1000, 2000)-(1320, 2240) in the port at (0, 0) of size 640x480.
  Window_SetViewMapping(0, 0, 0, 640, 480, 1000, 2000, 320, 240, 0, 0);
  EXPECT_EQ(Window_ViewMappingCount(), 1);
  Window_MouseToRoom(100, 50, &rx, &ry);
  EXPECT_EQ(rx, 1050);
  EXPECT_EQ(ry, 2025);
  int wx = 0, wy = 0;
  Window_RoomToWindow(0, 1050, 2025, &wx, &wy);
  EXPECT_EQ(wx, 100);
  EXPECT_EQ(wy, 50);
  Window_ClearViewMapping(0);
  Window_ClearViewMapping(0);
  EXPECT_EQ(Window_ViewMappingCount(), 0);
}

// Ports and port scales far outside the window: the surface position is taken in 64 bits, the
// port's corner truncated as 32 bits give it (0x80000000 beyond them), and only the room position
// is brought back to 32 bits (0x80000000 where it does not fit).
TEST_F(ViewMappings, ExtremePortsMapWithoutOverflow) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const struct {
    const char* what;
    float portX, portY, portWidth, portHeight, viewWidth, viewHeight, scaleX;
    int roomX, roomY;
  } cases[] = {
      {"port y at -2^31", 0, -2147483648.0f, 640, 480, 320, 240, 1, 50, 1073741849},
      {"port x at 2^31", 2147483648.0f, 0, 640, 480, 320, 240, 1, 1073741874, 25},
      {"port x infinite", kInf, 0, 640, 480, 320, 240, 1, 1073741874, 25},
      {"a room position beyond 32 bits", 0, -2147483648.0f, 640, 480, 1280, 960, 1, 200, INT32_MIN},
      // The surface x, 2^25 x 100, is beyond 32 bits too.
      {"port 2^31 wide at 2^30", 1073741824.0f, 0, 2147483648.0f, 480, 320, 240, 1.0f / 33554432, -480, 25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Window_SetPortScale(c.scaleX, 1);
    Window_SetViewMapping(0, c.portX, c.portY, c.portWidth, c.portHeight, 0, 0, c.viewWidth, c.viewHeight, 0, 0);
    int rx = 0, ry = 0;
    ASSERT_TRUE(Window_WindowToRoom(0, 100, 50, &rx, &ry));
    EXPECT_EQ(rx, c.roomX);
    EXPECT_EQ(ry, c.roomY);
    Window_MouseToRoom(100, 50, &rx, &ry);  // outside the view: the one mapping's result stands
    EXPECT_EQ(rx, c.roomX);
    EXPECT_EQ(ry, c.roomY);
  }
}

}  // namespace
