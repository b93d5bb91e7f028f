#include "shell/Function_Window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Function_Table.h"
#include "graphics/device/Graphics_Display.h"
#include "graphics/builtins/Function_Draw.h"
#include "graphics/device/Graphics_Frame.h"
#include "input/Window_ViewMapping.h"
#include "platform/display/fake/Display_FakeSettings.h"
#include "platform/gpu/null/Gpu_NullDevice.h"
#include "platform/window/Window_Platform.h"
#include "shell/services/Services_Main.h"
#include "shell/Window_Main.h"
#include "world/gamedata/Game_Options.h"
#include "support/Builtin_Call.h"

namespace {

class WindowBuiltins : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (s_first < 0) {
      s_first = Code_Function_Count();
      Function_Window_Register();
    }
  }
  static testsupport::Val Call(const char* name, std::initializer_list<testsupport::Val> args = {}) {
    return testsupport::CallBuiltin(name, args);
  }
  static int32_t s_first;
};
int32_t WindowBuiltins::s_first = -1;

TEST_F(WindowBuiltins, ThirtyEightInTheirOrder) {
  ASSERT_EQ(Code_Function_Count() - s_first, 38);
  EXPECT_STREQ(Code_Function_Entry(s_first)->name, "window_set_visible");
  EXPECT_STREQ(Code_Function_Entry(s_first + 37)->name, "window_views_mouse_set");
}

TEST_F(WindowBuiltins, CaptionCopiesAreIndependent) {
  Call("window_set_caption", {"Hello"});
  {
    testsupport::Val caption = Call("window_get_caption");
    ASSERT_TRUE(caption.isString());
    EXPECT_EQ(caption.str(), "Hello");
  }
  EXPECT_STREQ(Window_GetCaption(), "Hello");
}

TEST_F(WindowBuiltins, CursorSetsTheShowCursorOption) {
  Call("window_set_cursor", {testsupport::Val(-1)});
  EXPECT_FALSE(g_GameOptions.showCursor);
  EXPECT_EQ(Call("window_get_cursor").real(), -1);
  Call("window_set_cursor", {testsupport::Val(-3)});
  EXPECT_TRUE(g_GameOptions.showCursor);
}

TEST_F(WindowBuiltins, SizeChangesWaitForTheDisplay) {
  g_WindowSettings.clientWidth = 320;
  g_WindowSettings.clientHeight = 240;
  g_Run.deviceResetRequested = false;
  Call("window_set_size", {testsupport::Val(320), testsupport::Val(240)});
  EXPECT_FALSE(g_Run.deviceResetRequested);
  Call("window_set_size", {testsupport::Val(400), testsupport::Val(300)});
  EXPECT_TRUE(g_Run.deviceResetRequested);
  EXPECT_EQ(Call("window_get_width").real(), 320);
  EXPECT_EQ(Call("window_get_visible").real(), 1);
  EXPECT_EQ(Call("window_get_colour").real(), Window_GetColour());
}

// A window whose client area a window manager's frame of known widths surrounds; in full screen
// it has no frame and covers the desktop area it was given.
class FramedWindow : public IPlatformWindow {
 public:
  FramedWindow(int top, int left, int bottom, int right) : m_top(top), m_left(left), m_bottom(bottom), m_right(right) {}
  void GetClientSize(int* width, int* height) override { *width = clientWidth, *height = clientHeight; }
  void SetClientSize(int width, int height) override { clientWidth = width, clientHeight = height; }
  void GetPosition(int* x, int* y) override { *x = clientX, *y = clientY; }
  void SetPosition(int x, int y) override { clientX = x, clientY = y; }
  void GetBordersSize(int* top, int* left, int* bottom, int* right) override {
    *top = m_top, *left = m_left, *bottom = m_bottom, *right = m_right;
    if (fullscreen) *top = *left = *bottom = *right = 0;
  }
  void SetDesktopArea(int x, int y, int width, int height) override { area = {x, y, width, height}; }
  void Show() override {}
  bool SetFullscreen(bool on) override {
    fullscreen = on;
    if (on) clientX = area[0], clientY = area[1], clientWidth = area[2], clientHeight = area[3];
    return true;
  }
  void SetResizable(bool) override {}
  void SetTitle(const char*) override {}
  bool CreateGLContext(int, int) override { return false; }
  void* GLProcAddress(const char*) override { return nullptr; }
  void GLSwapBuffers() override {}
  void GLSetSwapInterval(int) override {}

  int clientX = 0, clientY = 0, clientWidth = 400, clientHeight = 300;
  bool fullscreen = false;
  std::vector<int> area = {0, 0, 0, 0};

 private:
  int m_top, m_left, m_bottom, m_right;
};

// The window's position is its outer top-left corner: with a frame 402 x 321 around a 400 x 300
// client, the client lies 1 right of and 20 below it; without a window manager the two are one.
TEST_F(WindowBuiltins, PositionAndCentringAreThoseOfTheOuterCorner) {
  WindowDisplayMode desktop{};
  ASSERT_TRUE(Window_GetDesktopMode(&desktop));
  const struct {
    const char* name;
    int top, left, bottom, right;
  } frames[] = {{"framed", 20, 1, 1, 1}, {"no window manager", 0, 0, 0, 0}};
  IPlatformWindow* saved = g_Window.window;
  for (const auto& f : frames) {
    SCOPED_TRACE(f.name);
    FramedWindow window(f.top, f.left, f.bottom, f.right);
    g_Window.window = &window;
    Call("window_set_position", {testsupport::Val(100), testsupport::Val(50)});
    EXPECT_EQ(window.clientX, 100 + f.left);
    EXPECT_EQ(window.clientY, 50 + f.top);
    EXPECT_EQ(Call("window_get_x").real(), 100);
    EXPECT_EQ(Call("window_get_y").real(), 50);

    Call("window_center");
    int outerX = (desktop.width - (400 + f.left + f.right)) / 2, outerY = (desktop.height - (300 + f.top + f.bottom)) / 2;
    EXPECT_EQ(Call("window_get_x").real(), outerX);
    EXPECT_EQ(Call("window_get_y").real(), outerY);
    EXPECT_EQ(window.clientX, outerX + f.left);
    EXPECT_EQ(window.clientY, outerY + f.top);
  }
  g_Window.window = saved;
}

// A corner at the ends of 32 bits: the client area goes as near the corner as 32 bits reach, and
// the outer corner reads from there; the mouse too is placed only as far as they reach.
TEST_F(WindowBuiltins, PositionsAtTheEndsOfThirtyTwoBitsStayThere) {
  IPlatformWindow* saved = g_Window.window;
  FramedWindow window(20, 4, 4, 4);
  g_Window.window = &window;
  Call("window_set_position", {testsupport::Val(2147483647.0), testsupport::Val(2147483647.0)});
  EXPECT_EQ(window.clientX, INT32_MAX);
  EXPECT_EQ(window.clientY, INT32_MAX);
  EXPECT_EQ(Call("window_get_x").real(), INT32_MAX - 4);
  EXPECT_EQ(Call("window_get_y").real(), INT32_MAX - 20);
  const bool active = g_Window.active;
  g_Window.active = true;
  Call("window_mouse_set", {testsupport::Val(1), testsupport::Val(1)});  // past the client's corner
  g_Window.active = active;
  Call("window_set_position", {testsupport::Val(-2147483648.0), testsupport::Val(-2147483648.0)});
  EXPECT_EQ(window.clientX, INT32_MIN + 4);
  EXPECT_EQ(window.clientY, INT32_MIN + 20);
  EXPECT_EQ(Call("window_get_x").real(), INT32_MIN);
  EXPECT_EQ(Call("window_get_y").real(), INT32_MIN);
  g_Window.window = saved;
}

// The display's output lies right of another one (at x 1024), and the game changes its mode to
// one of another shape: centring, full screen, the output size, the GUI size and the mouse
// mapping all follow the output as it is now.
TEST_F(WindowBuiltins, CentringAndFullScreenFollowTheDisplaysOutputAsItIsNow) {
  testsupport::EnsureFamily("display_set_size", Function_Draw_RegisterDisplay);
  FakeDisplaySettings display;
  display.modes = {{1920, 1080, 32, 60}, {1280, 720, 32, 60}};
  display.current = display.modes[0];
  display.x = 1024;
  DisplaySettings::Install(&display);
  g_WindowSettings = DisplayWindowSettings();
  g_WindowSettings.surfaceWidth = 400, g_WindowSettings.surfaceHeight = 300;
  ASSERT_TRUE(GR_D3D_InitWithDevice(new CGpuNullDevice(400, 300), 400, 300, 16));  // keep aspect
  FramedWindow window(20, 1, 1, 1);
  IPlatformWindow* saved = g_Window.window;
  g_Window.window = g_Display.window = &window;

  Call("window_center");
  EXPECT_EQ(Call("window_get_x").real(), 1024 + (1920 - 402) / 2);
  EXPECT_EQ(Call("window_get_y").real(), (1080 - 321) / 2);

  EXPECT_EQ(Call("display_set_size", {testsupport::Val(1280), testsupport::Val(720)}).real(), 1);
  Call("window_center");
  EXPECT_EQ(Call("window_get_x").real(), 1024 + (1280 - 402) / 2);
  EXPECT_EQ(Call("window_get_y").real(), (720 - 321) / 2);

  Call("window_set_fullscreen", {testsupport::Val(1)});
  ASSERT_TRUE(Graphics::ResetDevice());  // as the next frame does
  ASSERT_TRUE(Graphics_BeginFrame());
  EXPECT_TRUE(window.fullscreen);
  EXPECT_EQ(window.area, (std::vector<int>{1024, 0, 1280, 720}));
  EXPECT_EQ(Call("window_get_width").real(), 1280);
  EXPECT_EQ(g_Display.outputWidth, 1280);  // browser_width
  EXPECT_EQ(g_Display.outputHeight, 720);
  EXPECT_EQ(Services_GuiWidth(), 1280);
  EXPECT_EQ(Services_GuiHeight(), 720);
  // The 4:3 image is 960 x 720 between bars of 160; the client's middle is the room's.
  int x = -1, y = -1;
  Display_LetterboxOffset(&x, &y);
  EXPECT_EQ(x, 160);
  EXPECT_EQ(y, 0);
  int roomX = -1, roomY = -1;
  Window_MouseToRoom(640, 360, &roomX, &roomY);
  EXPECT_EQ(roomX, 200);
  EXPECT_EQ(roomY, 150);
  Graphics_EndFrame(false);

  // Back in a window: on the output again, its outer corner where the corner of a client area
  // centred on it lies.
  Call("window_set_fullscreen", {testsupport::Val(0)});
  ASSERT_TRUE(Graphics::ResetDevice());
  EXPECT_FALSE(window.fullscreen);
  EXPECT_EQ(Call("window_get_x").real(), 1024 + (1280 - 400) / 2);
  EXPECT_EQ(Call("window_get_y").real(), (720 - 300) / 2);
  EXPECT_EQ(window.clientX, 1024 + (1280 - 400) / 2 + 1);
  EXPECT_EQ(window.clientY, (720 - 300) / 2 + 20);

  Graphics_ShutdownDevice();
  EXPECT_EQ(display.current, display.modes[0]);
  g_Window.window = saved;
  g_Display.window = nullptr;
  DisplaySettings::Install(nullptr);
}

}  // namespace
