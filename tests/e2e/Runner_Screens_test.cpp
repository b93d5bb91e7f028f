// The runner on real X servers through the x11 driver (a private Xvfb each): a screen smaller than
// the game, no reachable display, a second screen named by DISPLAY, and full screen under a window
// manager with a dock.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/E2E_Game.h"
#include "e2e/E2E_Run.h"
#include "support/Picture_Compare.h"
#include "support/Scoped_Environment.h"
#include "support/Wait_Until.h"
#include "support/X_Server_Process.h"

// Last: Xlib's macros (None, Status, Bool) would clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "support/Window_Manager_Process.h"
#include "support/X_Window_Property.h"

namespace {

using namespace std::chrono_literals;
using testsupport::WindowProperty;
namespace fs = std::filesystem;

// The top-level windows on one screen of the display, with their position and size.
struct TopWindow {
  Window id;
  int x, y, width, height;
};
std::vector<TopWindow> TopWindows(Display* display, int screen) {
  std::vector<TopWindow> out;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, RootWindow(display, screen), &root, &parent, &children, &count)) return out;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable)
      out.push_back({children[i], a.x, a.y, a.width, a.height});
  }
  if (children) XFree(children);
  return out;
}

// The screen's pixel at (x, y) as an engine colour (0xBBGGRR).
uint32_t ScreenPixel(Display* display, int screen, int x, int y) {
  XImage* image = XGetImage(display, RootWindow(display, screen), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return 0xFFFFFFFFu;
  unsigned long pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  uint32_t r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
  return r | g << 8 | b << 16;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A game that writes `values` (a script expression giving a string) to values.txt in every step
// from the third on.
gamedata::Writer ValuesGame(uint32_t width, uint32_t height, const std::string& values,
                            const std::string& draw = "", const std::string& step = "", uint32_t infoFlags = 0) {
  gamedata::Writer writer = E2E_WindowGameWriter(width, height, infoFlags);
  gamedata::ObjectRecord object;
  object.name = "obj_only";
  object.events = {{gamedata::kEventCreate, 0, -1, "n = 0;"},
                   {gamedata::kEventStep, 0, -1,
                    "n += 1;" + step +
                        "if (n >= 3) { f = file_text_open_write(\"values.txt\"); file_text_write_string(f, " +
                        values + "); file_text_close(f); }"},
                   {kE2EEventDraw, 0, -1, draw}};
  gamedata::AddObject(writer, object);
  gamedata::RoomRecord room = E2E_Room("room_only", 0, 100001);
  room.width = static_cast<int32_t>(width);
  room.height = static_cast<int32_t>(height);
  room.colour = 0x204080;
  gamedata::AddRoom(writer, room);
  return writer;
}

// The child of the root that holds `window` (its manager's frame, or itself).
Window TopLevelOf(Display* display, Window window) {
  for (;;) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return 0;
    if (children) XFree(children);
    if (parent == root || parent == 0) return window;
    window = parent;
  }
}

// Where a top-level window stands among the root's children, bottom first; -1 when it is none.
int StackingIndex(Display* display, Window topLevel) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  int index = -1;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return index;
  for (unsigned i = 0; i < count; ++i)
    if (children[i] == topLevel) index = static_cast<int>(i);
  if (children) XFree(children);
  return index;
}

// A window's client area on the screen, as "WxH at X,Y".
std::string ClientGeometry(Display* display, Window window) {
  Window root = 0, child = 0;
  int x = 0, y = 0, screenX = 0, screenY = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  if (!XGetGeometry(display, window, &root, &x, &y, &width, &height, &border, &depth) ||
      !XTranslateCoordinates(display, window, root, 0, 0, &screenX, &screenY, &child))
    return "none";
  return std::to_string(width) + "x" + std::to_string(height) + " at " + std::to_string(screenX) + "," +
         std::to_string(screenY);
}

// The pixels of the whole screen that are not `colour` (0xBBGGRR), with the first of them.
struct Mismatch {
  long count = 0;
  std::string first;
};
Mismatch PixelsNot(Display* display, uint32_t colour) {
  const int screen = DefaultScreen(display), width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
  Mismatch out;
  XImage* image = XGetImage(display, RootWindow(display, screen), 0, 0, width, height, AllPlanes, ZPixmap);
  if (!image) return Mismatch{-1, "no image"};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      const uint32_t bgr = ((pixel >> 16) & 0xFF) | (pixel & 0xFF00) | (pixel & 0xFF) << 16;
      if (bgr == colour) continue;
      if (out.count++ == 0) out.first = std::to_string(x) + "," + std::to_string(y);
    }
  XDestroyImage(image);
  return out;
}

// A dock along the top of the screen, as desktop panels are: a window of the dock type holding a
// strut of its height, on the test's own connection.
Window MapDock(Display* display, int width, int height, unsigned long pixel) {
  XSetWindowAttributes attributes{};
  attributes.background_pixel = pixel;
  const Window dock = XCreateWindow(display, DefaultRootWindow(display), 0, 0, width, height, 0, CopyFromParent,
                                    InputOutput, CopyFromParent, CWBackPixel, &attributes);
  const Atom dockType = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False);
  XChangeProperty(display, dock, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&dockType), 1);
  const long strut[4] = {0, 0, height, 0};
  const long partial[12] = {0, 0, height, 0, 0, 0, 0, 0, 0, width - 1, 0, 0};
  XChangeProperty(display, dock, XInternAtom(display, "_NET_WM_STRUT", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(strut), 4);
  XChangeProperty(display, dock, XInternAtom(display, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(partial), 12);
  XMapWindow(display, dock);
  XSync(display, False);
  return dock;
}

// The test's own connection to a server where a window manager runs: the manager makes and
// destroys frames while the test walks the window tree, so errors about windows that are gone
// are let go while it is open.
class ManagedServerConnection {
 public:
  explicit ManagedServerConnection(const std::string& name)
      : m_display(XOpenDisplay(name.c_str())), m_previous(XSetErrorHandler([](Display*, XErrorEvent*) { return 0; })) {}
  ~ManagedServerConnection() {
    if (m_display) XCloseDisplay(m_display);
    XSetErrorHandler(m_previous);
  }
  ManagedServerConnection(const ManagedServerConnection&) = delete;
  ManagedServerConnection& operator=(const ManagedServerConnection&) = delete;
  Display* Get() const { return m_display; }

 private:
  Display* m_display;
  XErrorHandler m_previous;
};

// The dock, once the window manager has taken its strut off the work area; 0 when it does not.
Window MapDockTakenByTheManager(Display* display, int width, int height, unsigned long pixel) {
  const Window dock = MapDock(display, width, height, pixel);
  auto strutTaken = [&] {
    std::vector<unsigned long> area = WindowProperty(display, DefaultRootWindow(display), "_NET_WORKAREA", XA_CARDINAL);
    return area.size() >= 4 && area[1] == static_cast<unsigned long>(height);
  };
  return testsupport::WaitUntil(strutTaken, 20ms) ? dock : 0;
}

class RunnerScreens : public E2EFolderTest {
 protected:
  // values.txt once the game has written it with `count` space-separated numbers.
  std::vector<double> WaitForValues(RunnerProcess& runner, size_t count) {
    std::vector<double> values;
    auto ready = [&] {
      std::istringstream in(ReadText(m_saveArea + "/values.txt"));
      values.clear();
      for (double v; in >> v;) values.push_back(v);
      return values.size() == count;
    };
    EXPECT_TRUE(testsupport::WaitUntil(ready, 20ms)) << runner.Output();
    return values;
  }
};

// Without a display the game must not run unseen on the headless driver, which is taken only
// when asked for: start-up stops with a message saying why.
TEST_F(RunnerScreens, NoReachableDisplayStopsStartUpWithAMessage) {
  gamedata::Writer writer = E2E_OneRoomGame({});
  std::string game = WriteGame(writer);
  struct Case {
    const char* display;
    const char* why;
  } cases[] = {{nullptr, "no display is set"}, {":65531", "the display \":65531\" cannot be reached"}};
  for (const Case& c : cases) {
    testsupport::ScopedEnvironment env{{"SDL_VIDEODRIVER", nullptr}, {"WAYLAND_DISPLAY", nullptr}, {"DISPLAY", c.display}};
    RunnerProcess runner(m_folder, {"-game", game});
    RunResult result = runner.Wait(60s);
    EXPECT_FALSE(result.signalled) << c.why << ": still running\n" << result.output;
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_NE(result.output.find("The game's window could not be opened: " + std::string(c.why)), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("SDL_VIDEODRIVER=offscreen"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("Entering main loop."), std::string::npos) << result.output;
  }
}

// A 1024x768 game on a 640x480 screen: the window is clamped to the screen, the room fills the
// whole drawing surface (read back and saved at the game's size) and is shown shrunk once, and
// the pointer over the square as shown maps into the square.
TEST_F(RunnerScreens, AScreenSmallerThanTheGameShowsTheWholeRoomShrunkOnce) {
  testsupport::XvfbProcess server({"640x480x24"});
  ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
  gamedata::Writer writer = ValuesGame(
      1024, 768,
      "string(window_get_width()) + \" \" + string(window_get_height()) + \" \" + string(draw_getpixel(974, 718)) + "
      "\" \" + string(draw_getpixel(700, 500)) + \" \" + string(mouse_x) + \" \" + string(mouse_y)",
      "draw_set_colour(c_blue); draw_rectangle(600, 400, 799, 599, false);",
      "if (n == 3) screen_save(\"frame.png\");");
  std::string game = WriteGame(writer);
  testsupport::ScopedEnvironment env{{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", server.Name().c_str()}};
  RunnerProcess runner(m_folder, {"-game", game});
  std::vector<double> values = WaitForValues(runner, 6);
  ASSERT_EQ(values.size(), 6u);
  EXPECT_EQ(values[0], 640);
  EXPECT_EQ(values[1], 480);
  EXPECT_EQ(values[2], 0x204080) << "the room's colour at its far corner";
  EXPECT_EQ(values[3], 0xFF0000) << "the square";

  testsupport::Picture frame = testsupport::LoadPicture(m_saveArea + "/frame.png");
  ASSERT_TRUE(frame.Valid());
  EXPECT_EQ(frame.width, 1024);
  EXPECT_EQ(frame.height, 768);
  EXPECT_EQ(frame.At(974, 718) & 0xFFFFFFu, 0x804020u);  // 0xRRGGBB
  EXPECT_EQ(frame.At(700, 500) & 0xFFFFFFu, 0x0000FFu);

  Display* display = XOpenDisplay(server.Name().c_str());
  ASSERT_NE(display, nullptr);
  std::vector<TopWindow> windows = TopWindows(display, 0);
  ASSERT_EQ(windows.size(), 1u);
  const TopWindow& window = windows[0];
  EXPECT_EQ(window.width, 640);
  EXPECT_EQ(window.height, 480);
  // The square (600..799, 400..599 in the room) is shown at 375..499, 250..374 in the window.
  const int pointX = 437, pointY = 312;
  EXPECT_EQ(ScreenPixel(display, 0, window.x + pointX, window.y + pointY), 0xFF0000u) << "the square as shown";
  EXPECT_EQ(ScreenPixel(display, 0, window.x + 630, window.y + 470), 0x204080u) << "the room's far corner as shown";
  XWarpPointer(display, 0, RootWindow(display, 0), 0, 0, 0, 0, window.x + pointX, window.y + pointY);
  XFlush(display);
  auto mouseInSquare = [&] {
    std::istringstream in(ReadText(m_saveArea + "/values.txt"));
    std::vector<double> v;
    for (double x; in >> x;) v.push_back(x);
    return v.size() == 6 && v[4] == 699 && v[5] == 499;
  };
  EXPECT_TRUE(testsupport::WaitUntil(mouseInSquare, 20ms)) << ReadText(m_saveArea + "/values.txt");
  XCloseDisplay(display);
  runner.Terminate();
  RunResult result = runner.Wait(30s);
  EXPECT_EQ(result.exitCode, 0) << result.output;
}

// DISPLAY=:N.1 on a server with screens 1280x1024 and 800x600: the window opens on the second,
// and the display reads and full screen are that screen's, with or without a window manager there.
TEST_F(RunnerScreens, TheWindowDisplayReadsAndFullScreenUseTheScreenDisplayNames) {
  for (bool managed : {false, true}) {
    SCOPED_TRACE(managed ? "under a window manager" : "without a window manager");
    fs::remove(m_saveArea + "/values.txt");
    testsupport::XvfbProcess server({"1280x1024x24", "800x600x24"});
    ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
    std::string name = server.Name() + ".1";
    std::optional<testsupport::WindowManagerProcess> manager;
    if (managed) {
      manager.emplace(name);
      ASSERT_TRUE(manager->Ready()) << "metacity did not start";
    }
    gamedata::Writer writer = ValuesGame(
        320, 240,
        "string(display_get_width()) + \" \" + string(display_get_height()) + \" \" + string(window_get_width()) + "
        "\" \" + string(window_get_height())",
        "", "if (n == 5) window_set_fullscreen(true);");
    std::string game = WriteGame(writer);
    testsupport::ScopedEnvironment env{{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", name.c_str()}};
    RunnerProcess runner(m_folder, {"-game", game});
    std::vector<double> values = WaitForValues(runner, 4);
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values[0], 800);
    EXPECT_EQ(values[1], 600);
    ManagedServerConnection connection(name);
    Display* display = connection.Get();
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(TopWindows(display, 0).size(), 0u) << "a window on the first screen";
    if (!managed) {
      EXPECT_EQ(TopWindows(display, 1).size(), 1u) << "no window on the second screen";
    }
    // Full screen covers that screen.
    auto fullScreen = [&] { return ReadText(m_saveArea + "/values.txt") == "800 600 800 600"; };
    EXPECT_TRUE(testsupport::WaitUntil(fullScreen, 20ms)) << ReadText(m_saveArea + "/values.txt");
    std::vector<unsigned long> clients = WindowProperty(display, RootWindow(display, 1), "_NET_CLIENT_LIST", XA_WINDOW);
    std::vector<TopWindow> tops = TopWindows(display, 1);
    const Window window = managed ? (clients.empty() ? 0 : clients[0]) : (tops.empty() ? 0 : tops[0].id);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return ClientGeometry(display, window) == "800x600 at 0,0"; }, 20ms))
        << ClientGeometry(display, window);
    runner.Terminate();
    RunResult result = runner.Wait(30s);
    EXPECT_EQ(result.exitCode, 0) << result.output;
  }
}

// Full screen under a window manager that frames its windows, with a dock holding a strut along
// the top: the game covers the whole output above the dock, its picture to the last row and
// column, the mouse reads the points as shown; back in a window it is framed again at its size,
// centred, with the dock in sight.
TEST_F(RunnerScreens, FullScreenUnderAWindowManagerCoversTheOutputAboveItsDock) {
  constexpr int kWidth = 1024, kHeight = 768, kDockHeight = 40;
  constexpr uint32_t kRoomColour = 0x204080, kDockColour = 0xFF00FF;
  testsupport::XvfbProcess server({"1024x768x24"});
  ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
  ManagedServerConnection connection(server.Name());
  Display* display = connection.Get();
  ASSERT_NE(display, nullptr);
  const Window root = DefaultRootWindow(display);
  testsupport::WindowManagerProcess manager(server.Name());
  ASSERT_TRUE(manager.Ready()) << "metacity did not start";
  const Window dock = MapDockTakenByTheManager(display, kWidth, kDockHeight, kDockColour);
  ASSERT_NE(dock, 0u) << "the manager did not take the dock's strut";

  // Full screen asked for by the game, and from the start (the window is full screen before it is
  // first shown); each time left again at the test's word.
  struct Case {
    const char* name;
    uint32_t infoFlags;
    const char* step;
  } cases[] = {{"asked for", 0, "if (n == 5) window_set_fullscreen(true); "}, {"from the start", 1, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(m_saveArea + "/values.txt");
    fs::remove(m_saveArea + "/windowed");
    gamedata::Writer writer = ValuesGame(
        320, 240,
        "string(window_get_x()) + \" \" + string(window_get_y()) + \" \" + string(window_get_width()) + \" \" + "
        "string(window_get_height()) + \" \" + string(mouse_x) + \" \" + string(mouse_y)",
        "",
        std::string(c.step) +
            "if (n == 5) left = 0; "
            "if (n > 5 && left == 0 && file_exists(\"windowed\")) { left = 1; window_set_fullscreen(false); }",
        c.infoFlags);
    std::string game = WriteGame(writer);
    testsupport::ScopedEnvironment env{{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", server.Name().c_str()}};
    RunnerProcess runner(m_folder, {"-game", game});
    auto values = [&] { return ReadText(m_saveArea + "/values.txt"); };
    auto gameWindow = [&]() -> Window {
      for (unsigned long client : WindowProperty(display, root, "_NET_CLIENT_LIST", XA_WINDOW))
        if (client != dock) return client;
      return 0;
    };
    ASSERT_TRUE(testsupport::WaitUntil([&] { return gameWindow() != 0; }, 20ms)) << runner.Output();
    const Window window = gameWindow();

    // The whole output, the picture's last column and row and the dock's rows included.
    const std::string whole = std::to_string(kWidth) + "x" + std::to_string(kHeight) + " at 0,0";
    EXPECT_TRUE(testsupport::WaitUntil([&] { return ClientGeometry(display, window) == whole; }, 20ms))
        << ClientGeometry(display, window);
    // The manager may still be taking the game's frame away as the tree is read.
    auto aboveTheDock = [&] {
      return StackingIndex(display, TopLevelOf(display, window)) > StackingIndex(display, TopLevelOf(display, dock));
    };
    EXPECT_TRUE(testsupport::WaitUntil(aboveTheDock, 20ms)) << "the dock stays above the game";
    Mismatch shown;
    EXPECT_TRUE(testsupport::WaitUntil([&] { return (shown = PixelsNot(display, kRoomColour)).count == 0; }, 20ms))
        << shown.count << " pixels are not the room's, the first at " << shown.first;
    EXPECT_TRUE(testsupport::WaitUntil([&] { return values().rfind("0 0 1024 768 ", 0) == 0; }, 20ms)) << values();
    XWarpPointer(display, 0, root, 0, 0, 0, 0, 512, 384);
    XFlush(display);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return values() == "0 0 1024 768 160 120"; }, 20ms)) << values();

    // Back in a window: framed again at the game's size, its outer corner where the corner of a
    // client rectangle centred on the output lies, the dock in sight.
    std::ofstream(m_saveArea + "/windowed") << "1";
    auto placed = [&] {
      std::vector<unsigned long> frame = WindowProperty(display, window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
      return frame.size() == 4 && (frame[0] | frame[2]) != 0 &&
             ClientGeometry(display, window) == "320x240 at " + std::to_string(352 + frame[0]) + "," +
                                                    std::to_string(264 + frame[2]);
    };
    EXPECT_TRUE(testsupport::WaitUntil(placed, 20ms)) << ClientGeometry(display, window);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return TopLevelOf(display, window) != window; }, 20ms))
        << "no frame around the window";
    EXPECT_TRUE(testsupport::WaitUntil([&] { return ScreenPixel(display, 0, 10, 10) == kDockColour; }, 20ms))
        << std::hex << ScreenPixel(display, 0, 10, 10);
    runner.Terminate();
    RunResult result = runner.Wait(30s);
    EXPECT_EQ(result.exitCode, 0) << result.output;
  }
}

// Full screen switched on and off again and again under a manager that frames its windows, with a
// dock: every time the game leaves full screen the manager lets it go, framed at the game's size
// with the dock in sight, and every time it enters, it covers the output. (A fixed-size window
// given the output's size even for a moment is taken by the manager for one asking for full
// screen again.)
TEST_F(RunnerScreens, EveryWayBackFromFullScreenUnderAWindowManagerIsFramed) {
  constexpr int kDockHeight = 40;
  constexpr uint32_t kDockColour = 0xFF00FF;
  testsupport::XvfbProcess server({"1920x1080x24"});
  ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
  ManagedServerConnection connection(server.Name());
  Display* display = connection.Get();
  ASSERT_NE(display, nullptr);
  const Window root = DefaultRootWindow(display);
  testsupport::WindowManagerProcess manager(server.Name());
  ASSERT_TRUE(manager.Ready()) << "metacity did not start";
  const Window dock = MapDockTakenByTheManager(display, 1920, kDockHeight, kDockColour);
  ASSERT_NE(dock, 0u) << "the manager did not take the dock's strut";

  gamedata::Writer writer = ValuesGame(
      640, 480, "string(window_get_fullscreen())", "",
      "if (file_exists(\"switch\")) { file_delete(\"switch\"); window_set_fullscreen(!window_get_fullscreen()); }");
  std::string game = WriteGame(writer);
  testsupport::ScopedEnvironment env{{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", server.Name().c_str()}};
  RunnerProcess runner(m_folder, {"-game", game});
  ASSERT_EQ(WaitForValues(runner, 1), std::vector<double>{0});
  Window window = 0;
  auto found = [&] {
    for (unsigned long client : WindowProperty(display, root, "_NET_CLIENT_LIST", XA_WINDOW))
      if (client != dock) window = client;
    return window != 0;
  };
  ASSERT_TRUE(testsupport::WaitUntil(found, 20ms)) << runner.Output();
  const Atom fullState = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
  auto managerSaysFull = [&] {
    std::vector<unsigned long> state = WindowProperty(display, window, "_NET_WM_STATE", XA_ATOM);
    return std::find(state.begin(), state.end(), fullState) != state.end();
  };

  for (int round = 1; round <= 8; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    for (bool full : {true, false}) {
      std::ofstream(m_saveArea + "/switch") << "1";
      ASSERT_TRUE(testsupport::WaitUntil([&] { return !fs::exists(m_saveArea + "/switch"); }, 5ms));
      ASSERT_TRUE(testsupport::WaitUntil([&] { return ReadText(m_saveArea + "/values.txt") == (full ? "1" : "0"); }, 5ms));
      auto settled = [&] {
        const bool framed = TopLevelOf(display, window) != window;
        const std::string at = ClientGeometry(display, window);
        return full ? managerSaysFull() && !framed && at == "1920x1080 at 0,0"
                    : !managerSaysFull() && framed && at.rfind("640x480 at ", 0) == 0 &&
                          ScreenPixel(display, 0, 10, 10) == kDockColour;
      };
      ASSERT_TRUE(testsupport::WaitUntil(settled, 20ms))
          << (full ? "in" : "out of") << " full screen: " << ClientGeometry(display, window)
          << (managerSaysFull() ? ", full screen to the manager" : "")
          << (TopLevelOf(display, window) != window ? ", framed" : ", no frame");
    }
  }
}

}  // namespace
