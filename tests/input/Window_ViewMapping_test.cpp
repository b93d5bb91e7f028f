#include "input/Window_ViewMapping.h"

#include <gtest/gtest.h>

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

}  // namespace
