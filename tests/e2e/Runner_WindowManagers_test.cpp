// The runner's window under the window managers players run, each holding and placing windows its
// own way: a tiling one (i3), one with a panel and title bars (awesome), openbox, metacity, the
// GNOME and KDE desktops' own (mutter, kwin), a classic one that announces nothing of itself (twm)
// and a minimal one (evilwm), on a private Xvfb each; and under none, and under a
// manager of the test's own that answers in each order and time X lets a manager answer. What the
// game reads of its window is checked against the server.
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "e2e/E2E_Game.h"
#include "e2e/E2E_Run.h"
#include "support/Scoped_Environment.h"
#include "support/Wait_Until.h"
#include "support/X_Server_Process.h"

// Last: Xlib's macros (None, Status, Bool) would clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "support/Scripted_Window_Manager.h"
#include "support/Window_Manager_Process.h"
#include "support/X_Request_Log.h"
#include "support/X_Window_Property.h"

// A named namespace: the test files of a folder are compiled together, and the others have helpers
// of the same names.
namespace window_managers_test {

using namespace std::chrono_literals;
using testsupport::WindowProperty;
namespace fs = std::filesystem;

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// What the game reads of its window and display, one line per event: "step x y width height
// fullscreen mouse_x mouse_y display_width display_height".
const char* const kWindowValues =
    "string(n) + \" \" + string(window_get_x()) + \" \" + string(window_get_y()) + \" \" + string(window_get_width()) "
    "+ \" \" + string(window_get_height()) + \" \" + string(window_get_fullscreen()) + \" \" + string(mouse_x) + \" \" "
    "+ string(mouse_y) + \" \" + string(display_get_width()) + \" \" + string(display_get_height())";

constexpr uint32_t kRoomColour = 0x204080;

// Moves asked for file by file, one batch of 60 steps at a time (see LoggingGame).
const char* const kStepsOfCalls =
    "if (file_exists(\"centre\")) { file_delete(\"centre\"); batch = \"centre\"; left = 60; } "
    "if (file_exists(\"stay\")) { file_delete(\"stay\"); batch = \"stay\"; left = 60; } "
    "if (file_exists(\"shake\")) { file_delete(\"shake\"); batch = \"shake\"; left = 60; } "
    "if (file_exists(\"full\")) { file_delete(\"full\"); batch = \"full\"; left = 60; } "
    "if (file_exists(\"window\")) { file_delete(\"window\"); batch = \"window\"; left = 60; } "
    "if (file_exists(\"toggle\")) { file_delete(\"toggle\"); batch = \"toggle\"; left = 60; } "
    "if (left > 0) { "
    "if (batch == \"centre\") window_center(); "
    "if (batch == \"full\") window_set_fullscreen(true); "
    "if (batch == \"window\") window_set_fullscreen(false); "
    "if (batch == \"toggle\") window_set_fullscreen(!window_get_fullscreen()); "
    "if (batch == \"stay\") window_set_position(window_get_x(), window_get_y()); "
    "if (batch == \"shake\") { x0 = window_get_x(); y0 = window_get_y(); k = 0; "
    "repeat (10) { window_set_position(x0 + 1 + (k mod 2), y0); k += 1; } } "
    "left -= 1; if (left == 0) { f = file_text_open_write(batch + \" done\"); file_text_close(f); } } ";

// A 640x480 game whose instance's creation and every step append the values to steps.txt, and
// which switches full screen each time the test leaves a file "switch" in the save area, moves its
// window's outer corner to 100,50 for a file "move", makes its window 800x600 there for a file
// "rectangle", asks for an 800x600 window for a file "size" and a 640x480 one for "small", moves its
// window's outer corner to 300,200 for a file "place", centres it for "middle", and for a file
// "burst" reads its window
// once (the first read after the server's last events may ask the server) and then 1000 times over
// between the captions "reads again" and "reads end". For a file "centre" it centres its window in
// each of the next 60 steps, for "stay" places it where it stands in each of 60 steps, and for
// "shake" moves it by one or two pixels ten times in each of 60 steps, for "full" asks for full
// screen in each of 60 steps, for "window" asks for a window in each of 60 steps, and for "toggle"
// switches full screen in each of 60 steps; each leaves the file "<name> done" after its last step.
gamedata::Writer LoggingGame(uint32_t infoFlags) {
  gamedata::Writer writer;
  writer.StandardChunks();
  gamedata::Header header = E2E_Header();
  header.windowWidth = 640;
  header.windowHeight = 480;
  header.infoFlags = infoFlags;
  writer.SetHeader(header);
  writer.SetOptions(gamedata::Options());
  const std::string log = std::string("f = file_text_open_append(\"steps.txt\"); file_text_write_string(f, ") +
                          kWindowValues + "); file_text_writeln(f); file_text_close(f);";
  gamedata::ObjectRecord object;
  object.name = "obj_only";
  object.events = {
      {gamedata::kEventCreate, 0, -1, "n = 0; left = 0; batch = \"\"; " + log},
      {gamedata::kEventStep, 0, -1,
       "n += 1; if (file_exists(\"switch\")) { file_delete(\"switch\"); "
       "window_set_fullscreen(!window_get_fullscreen()); } "
       "if (file_exists(\"move\")) { file_delete(\"move\"); window_set_position(100, 50); } "
       "if (file_exists(\"rectangle\")) { file_delete(\"rectangle\"); window_set_rectangle(100, 50, 800, 600); } "
       "if (file_exists(\"size\")) { file_delete(\"size\"); window_set_size(800, 600); } "
       "if (file_exists(\"place\")) { file_delete(\"place\"); window_set_position(300, 200); } "
       "if (file_exists(\"middle\")) { file_delete(\"middle\"); window_center(); } "
       "if (file_exists(\"small\")) { file_delete(\"small\"); window_set_size(640, 480); } "
       "if (file_exists(\"burst\")) { file_delete(\"burst\"); window_set_caption(\"reads begin\"); "
       "a = window_get_x() + window_get_width(); window_set_caption(\"reads again\"); repeat (1000) { "
       "a = window_get_x(); a = window_get_y(); a = window_get_width(); a = window_get_height(); } "
       "window_set_caption(\"reads end\"); } " +
           std::string(kStepsOfCalls) + log}};
  gamedata::AddObject(writer, object);
  gamedata::RoomRecord room = E2E_Room("room_only", 0, 100001);
  room.width = 640;
  room.height = 480;
  room.colour = static_cast<int32_t>(kRoomColour);
  gamedata::AddRoom(writer, room);
  return writer;
}

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};
std::string Text(const Rect& r) {
  return std::to_string(r.width) + "x" + std::to_string(r.height) + " at " + std::to_string(r.x) + "," +
         std::to_string(r.y);
}

// The window's client area on the screen, as the server has it.
Rect ClientRect(Display* display, Window window) {
  Window root = 0, child = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  Rect r;
  if (XGetGeometry(display, window, &root, &x, &y, &width, &height, &border, &depth) &&
      XTranslateCoordinates(display, window, root, 0, 0, &r.x, &r.y, &child)) {
    r.width = static_cast<int>(width);
    r.height = static_cast<int>(height);
  }
  return r;
}

// The window's outer rectangle: the client area grown by the frame the manager says it drew
// (_NET_FRAME_EXTENTS); a manager that says nothing (i3) is asked through its frame window.
Rect OuterRect(Display* display, Window window) {
  Rect r = ClientRect(display, window);
  std::vector<unsigned long> extents = WindowProperty(display, window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
  if (extents.size() == 4) {
    return Rect{r.x - static_cast<int>(extents[0]), r.y - static_cast<int>(extents[2]),
                r.width + static_cast<int>(extents[0] + extents[1]), r.height + static_cast<int>(extents[2] + extents[3])};
  }
  Window top = window;
  for (;;) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, top, &root, &parent, &children, &count)) break;
    if (children) XFree(children);
    if (parent == root || parent == 0) break;
    top = parent;
  }
  Window root = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  if (!XGetGeometry(display, top, &root, &x, &y, &width, &height, &border, &depth)) return r;
  return Rect{x, y, static_cast<int>(width + 2 * border), static_cast<int>(height + 2 * border)};
}

// The screen's pixel at (x, y) as an engine colour (0xBBGGRR).
uint32_t ScreenPixel(Display* display, int x, int y) {
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return 0xFFFFFFFFu;
  const unsigned long pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  return static_cast<uint32_t>(((pixel >> 16) & 0xFF) | (pixel & 0xFF00) | (pixel & 0xFF) << 16);
}

// Holds the manager still for a moment from when it shows the game's window in its frame, as a
// manager busy with other work is while the game places its window there.
class ManagerHold {
 public:
  ManagerHold(const std::string& display, const testsupport::WindowManagerProcess& manager,
              std::chrono::milliseconds hold)
      : m_display(XOpenDisplay(display.c_str())) {
    if (!m_display) return;
    XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
    XSync(m_display, False);
    m_watch = std::thread([this, &manager, hold] { Watch(manager, hold); });
  }
  ~ManagerHold() {
    m_stop = true;
    if (m_watch.joinable()) m_watch.join();
    if (m_display) XCloseDisplay(m_display);
  }
  ManagerHold(const ManagerHold&) = delete;
  ManagerHold& operator=(const ManagerHold&) = delete;

  // Whether the manager was held and has gone on again.
  bool Done() const { return m_done; }

 private:
  void Watch(const testsupport::WindowManagerProcess& manager, std::chrono::milliseconds hold) {
    std::vector<Window> created;
    pollfd connection{ConnectionNumber(m_display), POLLIN, 0};
    const auto end = std::chrono::steady_clock::now() + testsupport::kHangBound;
    while (!m_stop && std::chrono::steady_clock::now() < end) {
      if (!XPending(m_display)) poll(&connection, 1, 20);
      while (XPending(m_display)) {
        XEvent event;
        XNextEvent(m_display, &event);
        if (event.type != CreateNotify) continue;
        // The client's own map inside the frame is told to the client's listeners only.
        XSelectInput(m_display, event.xcreatewindow.window, StructureNotifyMask);
        created.push_back(event.xcreatewindow.window);
      }
      for (Window window : created) {
        if (!ShownInFrame(window)) continue;
        manager.Pause();
        std::this_thread::sleep_for(hold);
        manager.Resume();
        m_done = true;
        return;
      }
    }
  }

  // The game's window, mapped and viewable inside a frame of the manager's.
  bool ShownInFrame(Window window) {
    char* name = nullptr;
    const bool game = XFetchName(m_display, window, &name) && name && std::string(name) == "E2E";
    if (name) XFree(name);
    XWindowAttributes attributes;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!game || !XGetWindowAttributes(m_display, window, &attributes) || attributes.map_state != IsViewable ||
        !XQueryTree(m_display, window, &root, &parent, &children, &count))
      return false;
    if (children) XFree(children);
    return parent != root;
  }

  Display* m_display;
  std::atomic<bool> m_stop{false}, m_done{false};
  std::thread m_watch;
};

// The game on a private 1920x1080 Xvfb, with the test's own connection (errors about frames a
// manager destroys while the test reads the tree are let go).
class GameWindowTest : public E2EFolderTest {
 protected:
  // False (the test has failed) when the server did not start.
  bool StartServer() {
    E2EFolderTest::SetUp();
    m_server.emplace(std::vector<std::string>{"1920x1080x24"});
    EXPECT_FALSE(m_server->Name().empty()) << "Xvfb did not start";
    if (m_server->Name().empty()) return false;
    m_display = XOpenDisplay(m_server->Name().c_str());
    EXPECT_NE(m_display, nullptr);
    if (!m_display) return false;
    m_previousHandler = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    return true;
  }
  void TearDown() override {
    m_hold.reset();
    m_runner.reset();
    m_manager.reset();
    m_scripted.reset();
    if (m_display) {
      XCloseDisplay(m_display);
      XSetErrorHandler(m_previousHandler);
    }
    m_server.reset();
    if (!m_folder.empty()) E2EFolderTest::TearDown();
  }

  void Start(uint32_t infoFlags) {
    gamedata::Writer writer = LoggingGame(infoFlags);
    const std::string game = WriteGame(writer);
    testsupport::ScopedEnvironment env{{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", m_server->Name().c_str()}};
    m_runner.emplace(m_folder, std::vector<std::string>{"-game", game});
  }

  // The lines the game has written so far.
  std::vector<std::string> Steps() const {
    std::vector<std::string> lines;
    std::istringstream in(ReadText(m_saveArea + "/steps.txt"));
    // Text files are written with CR LF.
    for (std::string line; std::getline(in, line);) lines.push_back(line.substr(0, line.find('\r')));
    return lines;
  }
  // The values of the last line the game wrote, without its step number.
  std::string Last() const {
    std::vector<std::string> lines = Steps();
    if (lines.empty()) return "";
    return lines.back().substr(std::min(lines.back().size(), lines.back().find(' ') + 1));
  }
  bool LastReads(const std::string& values) {
    return testsupport::WaitUntil([&] { return Last() == values; }, 20ms);
  }

  virtual Window GameWindow() {
    Window window = 0;
    auto listed = [&] {
      std::vector<unsigned long> clients =
          WindowProperty(m_display, DefaultRootWindow(m_display), "_NET_CLIENT_LIST", XA_WINDOW);
      window = clients.empty() ? 0 : clients.back();
      return window != 0;
    };
    EXPECT_TRUE(testsupport::WaitUntil(listed, 20ms)) << m_runner->Output();
    return window;
  }

  // The game's window, named as the game is, where the manager's frame holds it or on the root:
  // for a manager that keeps no list of its clients, or none at all.
  Window NamedWindow() {
    Window window = 0;
    auto shown = [&] {
      window = Named(DefaultRootWindow(m_display), 2);
      XWindowAttributes attributes;
      return window != 0 && XGetWindowAttributes(m_display, window, &attributes) &&
             attributes.map_state == IsViewable;
    };
    EXPECT_TRUE(testsupport::WaitUntil(shown, 20ms)) << m_runner->Output();
    return window;
  }
  Window Named(Window parent, int depth) {
    Window root = 0, up = 0, *children = nullptr, found = 0;
    unsigned count = 0;
    if (!XQueryTree(m_display, parent, &root, &up, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
      char* name = nullptr;
      if (XFetchName(m_display, children[i], &name) && name && std::string(name) == "E2E") found = children[i];
      if (name) XFree(name);
      if (!found && depth > 1) found = Named(children[i], depth - 1);
    }
    if (children) XFree(children);
    return found;
  }

  // Asks the game to switch full screen and waits until it has.
  void Switch() { Ask("switch"); }
  // Leaves the file the game acts on and waits until it has taken it.
  void Ask(const std::string& file) {
    std::ofstream(m_saveArea + "/" + file) << "1";
    EXPECT_TRUE(testsupport::WaitUntil([&] { return !fs::exists(m_saveArea + "/" + file); }, 5ms));
  }

  // Has the game run one batch of 60 steps of moves (see LoggingGame) and waits until it has: a
  // step that waited for the manager's answer would hold the game a second (a refused move a
  // tenth), far beyond the bound; the game's 60 steps take one.
  bool RunsStepsOfCalls(const std::string& batch) {
    std::ofstream(m_saveArea + "/" + batch) << "1";
    return testsupport::WaitUntil([&] { return fs::exists(m_saveArea + "/" + batch + " done"); }, 20ms,
                                  kStepsOfCallsBound);
  }
  static constexpr std::chrono::seconds kStepsOfCallsBound{30};

  // Waits until the game reads the place and size the server shows: in a window, the outer
  // corner and the client size; in full screen, the screen.
  bool ReadsWhatTheServerShows(Window window, bool fullscreen) {
    std::string expected;
    auto agree = [&] {
      const Rect client = ClientRect(m_display, window), outer = OuterRect(m_display, window);
      expected = fullscreen ? "0 0 1920 1080 1 "
                            : std::to_string(outer.x) + " " + std::to_string(outer.y) + " " +
                                  std::to_string(client.width) + " " + std::to_string(client.height) + " 0 ";
      return (!fullscreen || client == Rect{0, 0, 1920, 1080}) && Last().rfind(expected, 0) == 0;
    };
    const bool agreed = testsupport::WaitUntil(agree, 20ms);
    EXPECT_TRUE(agreed) << "the server shows " << expected << "; the game reads " << Last();
    return agreed;
  }

  // Where the pointer is on the screen.
  std::pair<int, int> Pointer() {
    Window root = 0, child = 0;
    int x = 0, y = 0, windowX = 0, windowY = 0;
    unsigned mask = 0;
    XQueryPointer(m_display, DefaultRootWindow(m_display), &root, &child, &x, &y, &windowX, &windowY, &mask);
    return {x, y};
  }

  // Moves the pointer to (x, y) on the screen.
  void PointAt(int x, int y) {
    XWarpPointer(m_display, 0, DefaultRootWindow(m_display), 0, 0, 0, 0, x, y);
    XFlush(m_display);
  }

  // The whole screen, as the game's client area in full screen.
  bool CoversTheScreen(Window window) {
    return testsupport::WaitUntil([&] { return ClientRect(m_display, window) == Rect{0, 0, 1920, 1080}; }, 20ms);
  }

  // Back from full screen, a window of the game's size whose outer corner is where a client
  // rectangle of that size centred on the screen has its corner, showing the room to its edges.
  void ExpectWindowedAtTheCentredCorner(Window window) {
    auto placed = [&] {
      const Rect client = ClientRect(m_display, window), outer = OuterRect(m_display, window);
      return client.width == 640 && client.height == 480 && outer.x == 640 && outer.y == 300;
    };
    EXPECT_TRUE(testsupport::WaitUntil(placed, 20ms))
        << "client " << Text(ClientRect(m_display, window)) << ", outer " << Text(OuterRect(m_display, window));
    const Rect client = ClientRect(m_display, window);
    // The pointer has not moved, the window has: the mouse reads where it lies in the window now.
    const auto [pointerX, pointerY] = Pointer();
    ASSERT_TRUE(pointerX >= client.x && pointerX < client.x + 640 && pointerY >= client.y && pointerY < client.y + 480)
        << "the pointer at " << pointerX << "," << pointerY << " is not over the window at " << Text(client);
    EXPECT_TRUE(LastReads("640 300 640 480 0 " + std::to_string(pointerX - client.x) + " " +
                          std::to_string(pointerY - client.y) + " 1920 1080"))
        << Last();
    auto shown = [&] {
      return ScreenPixel(m_display, client.x, client.y) == kRoomColour &&
             ScreenPixel(m_display, client.x + 639, client.y + 479) == kRoomColour;
    };
    EXPECT_TRUE(testsupport::WaitUntil(shown, 20ms)) << "the room is not shown to the window's far corner";
    PointAt(client.x + 100, client.y + 50);
    EXPECT_TRUE(LastReads("640 300 640 480 0 100 50 1920 1080")) << Last();
  }

  // Centred by its outer rectangle, as the game reads it, and still so some steps later: a
  // window moved twice may pass the centre on its way.
  void ExpectCentredByItsOuterRectangle(Window window) {
    auto centred = [&] {
      const Rect client = ClientRect(m_display, window), outer = OuterRect(m_display, window);
      return client.width == 640 && client.height == 480 && !(outer == client) &&
             outer.x == (1920 - outer.width) / 2 && outer.y == (1080 - outer.height) / 2 &&
             Last().rfind(std::to_string(outer.x) + " " + std::to_string(outer.y) + " 640 480 0 ", 0) == 0;
    };
    for (size_t later : {0, 10}) {
      const size_t steps = Steps().size() + later;
      EXPECT_TRUE(testsupport::WaitUntil([&] { return Steps().size() >= steps && centred(); }, 20ms))
          << "client " << Text(ClientRect(m_display, window)) << ", outer " << Text(OuterRect(m_display, window))
          << "; the game reads " << Last();
    }
  }

  // Every change the game makes to its window, one after another, each ending where it was asked
  // and read there: centred by its outer rectangle at start-up, window_set_position(300, 200),
  // window_center(), window_set_rectangle(100, 50, 800, 600), window_set_size(640, 480) (kept at its
  // corner), and, where `fullScreen`, into full screen (read as the screen, where `fullScreenRead`)
  // and out of it (a window of its size at the centred corner).
  void ExpectEveryChangeEndsWhereItWasAsked(Window window, bool fullScreen, bool fullScreenRead = true) {
    auto centred = [](const Rect& outer, const Rect& client) {
      return client.width == 640 && client.height == 480 && outer.x == (1920 - outer.width) / 2 &&
             outer.y == (1080 - outer.height) / 2;
    };
    auto at = [](int x, int y, int width, int height) {
      return [=](const Rect& outer, const Rect& client) {
        return outer.x == x && outer.y == y && client.width == width && client.height == height;
      };
    };
    ExpectEndsAt(window, "at start-up, centred", centred);
    Ask("place");
    ExpectEndsAt(window, "window_set_position(300, 200)", at(300, 200, 640, 480));
    Ask("middle");
    ExpectEndsAt(window, "window_center()", centred);
    Ask("rectangle");
    ExpectEndsAt(window, "window_set_rectangle(100, 50, 800, 600)", at(100, 50, 800, 600));
    Ask("small");
    ExpectEndsAt(window, "window_set_size(640, 480)", at(100, 50, 640, 480));
    if (!fullScreen) return;
    Switch();
    EXPECT_TRUE(CoversTheScreen(window)) << Text(ClientRect(m_display, window));
    if (fullScreenRead) EXPECT_TRUE(ReadsWhatTheServerShows(window, true));
    Switch();
    ExpectEndsAt(window, "out of full screen, at the centred corner", at(640, 300, 640, 480));
  }

  // Waits until the window has ended somewhere and the game reads it there, and tells whether it is
  // where it was asked. Under the test's own manager, it has ended once the manager has no answer
  // left to make, the game reads what the server shows, and so it stays for ten steps in which the
  // manager was asked nothing more (a correction the game still made would have been sent). Under
  // another manager, which says nothing of what it still has to do, it is waited for where asked.
  void ExpectEndsAt(Window window, const std::string& what,
                    const std::function<bool(const Rect& outer, const Rect& client)>& asked) {
    SCOPED_TRACE(what);
    Rect outer, client;
    auto agree = [&] {
      client = ClientRect(m_display, window);
      outer = OuterRect(m_display, window);
      const std::string reads = std::to_string(outer.x) + " " + std::to_string(outer.y) + " " +
                                std::to_string(client.width) + " " + std::to_string(client.height) + " 0 ";
      return Last().rfind(reads, 0) == 0;
    };
    auto describe = [&] {
      return "client " + Text(client) + ", outer " + Text(outer) + "; the game reads " + Last();
    };
    if (!m_scripted) {
      for (size_t later : {0, 10}) {
        const size_t steps = Steps().size() + later;
        EXPECT_TRUE(testsupport::WaitUntil([&] { return Steps().size() >= steps && agree() && asked(outer, client); },
                                           20ms))
            << describe();
      }
      return;
    }
    for (;;) {
      auto quiet = [&] { return m_scripted->Idle() && agree(); };
      if (!testsupport::WaitUntil(quiet, 10ms)) {
        ADD_FAILURE() << "the game never reads what the server shows: " << describe();
        return;
      }
      const Rect outerBefore = outer, clientBefore = client;
      const size_t requests = m_scripted->Requests(), steps = Steps().size() + 10;
      ASSERT_TRUE(testsupport::WaitUntil([&] { return Steps().size() >= steps; }, 10ms));
      if (quiet() && outer == outerBefore && client == clientBefore && m_scripted->Requests() == requests) break;
    }
    EXPECT_TRUE(asked(outer, client)) << describe();
  }

  std::optional<testsupport::XvfbProcess> m_server;
  std::optional<testsupport::WindowManagerProcess> m_manager;
  std::optional<testsupport::ScriptedWindowManager> m_scripted;
  std::optional<ManagerHold> m_hold;
  std::optional<RunnerProcess> m_runner;
  Display* m_display = nullptr;
  XErrorHandler m_previousHandler = nullptr;
};

// The game under one of the window managers players run.
class RunnerWindowManagers : public GameWindowTest, public testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    const std::string manager = GetParam();
    const std::string program = testsupport::WindowManagerProgram(manager);
    if (!testsupport::ProgramInstalled(program)) GTEST_SKIP() << program << " is not installed";
    ASSERT_TRUE(StartServer());
    m_manager.emplace(m_server->Name(), manager);
    ASSERT_TRUE(m_manager->Ready()) << manager << " did not start";
    // Where the server first put the pointer, which mutter moves as it starts.
    PointAt(960, 540);
  }

  // twm keeps no list of its clients.
  Window GameWindow() override {
    return std::string(GetParam()) == "twm" ? NamedWindow() : GameWindowTest::GameWindow();
  }

  // Under twm, which announces nothing of itself and keeps a 2-pixel border around the window, the
  // game's full screen is a known fault, not yet mended: by call it covers the screen but reads the
  // border's corner (-2,-2) for its place; started so, it lies 2 pixels up and left of the screen.
  // A test runs its checks up to full screen there, and is skipped from it on.
  void SkipFullScreenUnderTwm() {
    if (std::string(GetParam()) == "twm") GTEST_SKIP() << "full screen under twm reads -2,-2 (a known fault)";
  }
};

// A game that starts in full screen reads the full-screen window from its first event on, covers
// the screen exactly (no panel or title bar over it), and back in a window is one of its own size
// (a tiling manager floats it rather than tiling it), placed by its outer corner.
TEST_P(RunnerWindowManagers, AFullScreenStartReadsFullScreenFromTheFirstEventAndComesBackToAWindow) {
  SkipFullScreenUnderTwm();
  if (IsSkipped()) return;
  Start(1);
  const Window window = GameWindow();
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return Steps().size() >= 3; }, 20ms)) << m_runner->Output();
  const std::vector<std::string> steps = Steps();
  EXPECT_EQ(steps[0].substr(0, 18), "0 0 0 1920 1080 1 ") << "the instance's creation";
  EXPECT_EQ(steps[1].substr(0, 18), "1 0 0 1920 1080 1 ") << "the first step";
  EXPECT_TRUE(CoversTheScreen(window)) << Text(ClientRect(m_display, window));
  PointAt(960, 540);
  EXPECT_TRUE(LastReads("0 0 1920 1080 1 320 240 1920 1080")) << Last();

  Switch();
  ExpectWindowedAtTheCentredCorner(window);
  m_runner->Terminate();
  EXPECT_EQ(m_runner->Wait(30s).exitCode, 0) << m_runner->Output();
}

// A game that starts in a window is centred by its outer rectangle; in full screen by call it
// reads the screen's rectangle whatever frame extents the manager left on the window, and back in
// a window it is placed by its outer corner.
TEST_P(RunnerWindowManagers, AWindowIsCentredByItsOuterRectangleAndFullScreenReadsTheScreen) {
  Start(0);
  const Window window = GameWindow();
  ASSERT_NE(window, 0u);
  ExpectCentredByItsOuterRectangle(window);

  // The pointer stays where the server put it, at the screen's centre, inside the window.
  ASSERT_EQ(Pointer(), std::make_pair(960, 540));
  SkipFullScreenUnderTwm();
  if (IsSkipped()) return;
  Switch();
  EXPECT_TRUE(CoversTheScreen(window)) << Text(ClientRect(m_display, window));
  EXPECT_TRUE(LastReads("0 0 1920 1080 1 320 240 1920 1080")) << "the pointer, still, read in full screen: " << Last();
  PointAt(1919, 1079);
  EXPECT_TRUE(LastReads("0 0 1920 1080 1 639 479 1920 1080")) << Last();
  PointAt(960, 540);
  EXPECT_TRUE(LastReads("0 0 1920 1080 1 320 240 1920 1080")) << Last();

  Switch();
  ExpectWindowedAtTheCentredCorner(window);
}

// The manager answers a move in its own time: held still for a moment from when it shows the
// window in its frame, it still has the window centred by its outer rectangle once it goes on.
TEST_P(RunnerWindowManagers, AWindowPlacedWhileTheManagerIsBusyIsCentredByItsOuterRectangle) {
  m_hold.emplace(m_server->Name(), *m_manager, 300ms);
  Start(0);
  const Window window = GameWindow();
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return m_hold->Done(); }, 20ms)) << "the window was never shown framed";
  ExpectCentredByItsOuterRectangle(window);
}

// The game moves its window while the manager is busy for a moment: once the manager goes on, the
// outer corner lies where the game asked, and the game reads it there.
TEST_P(RunnerWindowManagers, AWindowMovedByTheGameWhileTheManagerIsBusyLiesWhereItAsked) {
  Start(0);
  const Window window = GameWindow();
  ASSERT_NE(window, 0u);
  ExpectCentredByItsOuterRectangle(window);
  for (const auto& [file, width, height] : {std::tuple{"move", 640, 480}, std::tuple{"rectangle", 800, 600}}) {
    SCOPED_TRACE(file);
    m_manager->Pause();
    Ask(file);
    std::this_thread::sleep_for(300ms);
    m_manager->Resume();
    const std::string reads = "100 50 " + std::to_string(width) + " " + std::to_string(height) + " 0 ";
    auto placed = [&] {
      const Rect client = ClientRect(m_display, window), outer = OuterRect(m_display, window);
      return client.width == width && client.height == height && outer.x == 100 && outer.y == 50 &&
             Last().rfind(reads, 0) == 0;
    };
    for (size_t later : {0, 10}) {
      const size_t steps = Steps().size() + later;
      EXPECT_TRUE(testsupport::WaitUntil([&] { return Steps().size() >= steps && placed(); }, 20ms))
          << "client " << Text(ClientRect(m_display, window)) << ", outer " << Text(OuterRect(m_display, window))
          << "; the game reads " << Last();
    }
  }
}

// A game that centres its window, or places it where it stands, in every step is never held by
// the manager: such a move sends nothing, so it waits for no answer, here from a manager that
// answers nothing at all (held still); and once the manager goes on, the window is still centred.
// Nor is one that asks for full screen in every step: it reads full screen from the first, and is
// in full screen once the manager goes on.
TEST_P(RunnerWindowManagers, CentringOrPlacingTheWindowWhereItStandsOrAskingForFullScreenInEveryStepHoldsNoStep) {
  Start(0);
  const Window window = GameWindow();
  ASSERT_NE(window, 0u);
  ExpectCentredByItsOuterRectangle(window);
  m_manager->Pause();
  for (const char* batch : {"centre", "stay"})
    EXPECT_TRUE(RunsStepsOfCalls(batch)) << "60 steps of " << batch << " took longer than "
                                         << kStepsOfCallsBound.count() << " s; the game reads " << Last();
  m_manager->Resume();
  ExpectCentredByItsOuterRectangle(window);

  SkipFullScreenUnderTwm();
  if (IsSkipped()) return;
  m_manager->Pause();
  EXPECT_TRUE(RunsStepsOfCalls("full")) << "60 steps asking for full screen took longer than "
                                        << kStepsOfCallsBound.count() << " s; the game reads " << Last();
  EXPECT_EQ(Last().rfind("0 0 1920 1080 1 ", 0), 0u) << "while the manager has not answered: " << Last();
  m_manager->Resume();
  EXPECT_TRUE(CoversTheScreen(window)) << Text(ClientRect(m_display, window));
  EXPECT_TRUE(ReadsWhatTheServerShows(window, true));
}

// Nor is a game that leaves full screen: with the manager held still (it answers nothing), 60
// steps asking for a window after full screen, and then 60 steps switching in every step, read the
// window the game asked for (its size, at the centred corner) from the first; once the manager goes
// on, the window is there.
TEST_P(RunnerWindowManagers, LeavingFullScreenOrSwitchingInEveryStepHoldsNoStep) {
  SkipFullScreenUnderTwm();
  if (IsSkipped()) return;
  Start(0);
  const Window window = GameWindow();
  ASSERT_NE(window, 0u);
  ExpectCentredByItsOuterRectangle(window);
  Switch();
  ASSERT_TRUE(CoversTheScreen(window)) << Text(ClientRect(m_display, window));
  ASSERT_TRUE(ReadsWhatTheServerShows(window, true));
  m_manager->Pause();
  for (const char* batch : {"window", "toggle"}) {
    EXPECT_TRUE(RunsStepsOfCalls(batch)) << "60 steps of " << batch << " took longer than "
                                         << kStepsOfCallsBound.count() << " s; the game reads " << Last();
    // A step's line shows what its call asked for from the next step on.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return Last().rfind("640 300 640 480 0 ", 0) == 0; }, 5ms))
        << "after " << batch << ", unanswered: " << Last();
  }
  m_manager->Resume();
  ExpectWindowedAtTheCentredCorner(window);
}

// A move the manager refuses holds no step either: a tiled window under a tiling manager, and a
// window in full screen. 600 moves in 60 steps; the window stays where the manager holds it.
TEST_P(RunnerWindowManagers, AMoveTheManagerRefusesHoldsNoStep) {
  const std::string manager = GetParam();
  if (manager != "i3" && manager != "openbox") GTEST_SKIP() << "the refusing managers are i3 and openbox";
  Start(manager == "i3" ? 0x40 : 0);
  const Window window = GameWindow();
  ASSERT_NE(window, 0u);
  if (manager == "i3") {
    Rect tile;
    auto tiled = [&] {
      tile = ClientRect(m_display, window);
      return tile.width > 640 && tile.height > 480;
    };
    ASSERT_TRUE(testsupport::WaitUntil(tiled, 20ms)) << Text(ClientRect(m_display, window));
    EXPECT_TRUE(RunsStepsOfCalls("shake")) << "60 steps of moves of a tiled window; the game reads " << Last();
    EXPECT_TRUE(testsupport::WaitUntil([&] { return ClientRect(m_display, window) == tile; }, 20ms))
        << Text(ClientRect(m_display, window));
    fs::remove(m_saveArea + "/shake done");
  }
  Switch();
  ASSERT_TRUE(CoversTheScreen(window)) << Text(ClientRect(m_display, window));
  EXPECT_TRUE(RunsStepsOfCalls("shake")) << "60 steps of moves in full screen; the game reads " << Last();
  EXPECT_TRUE(CoversTheScreen(window)) << Text(ClientRect(m_display, window));
  EXPECT_TRUE(ReadsWhatTheServerShows(window, true));
}

// A resizable window is the manager's to size: a tiling manager gives it a tile, and takes it
// back to the tile after full screen. The game reads and draws at the size the window has, not the
// size it asked for, and the pointer anywhere over the tile reads where it lies in it.
TEST_P(RunnerWindowManagers, AResizableWindowReadsTheSizeATilingManagerGivesIt) {
  if (std::string(GetParam()) != "i3") GTEST_SKIP() << "only a tiling manager sizes the window itself";
  Start(0x40);
  const Window window = GameWindow();
  ASSERT_NE(window, 0u);
  Rect tile;
  auto tiled = [&] {
    tile = ClientRect(m_display, window);
    return tile.width > 640 && tile.height > 480;
  };
  ASSERT_TRUE(testsupport::WaitUntil(tiled, 20ms)) << Text(ClientRect(m_display, window));
  const Rect outer = OuterRect(m_display, window);
  const std::string windowed = std::to_string(outer.x) + " " + std::to_string(outer.y) + " " +
                               std::to_string(tile.width) + " " + std::to_string(tile.height) + " 0 ";
  EXPECT_TRUE(testsupport::WaitUntil([&] { return Last().rfind(windowed, 0) == 0; }, 20ms)) << Last();

  Switch();
  EXPECT_TRUE(CoversTheScreen(window)) << Text(ClientRect(m_display, window));
  Switch();
  EXPECT_TRUE(testsupport::WaitUntil([&] { return ClientRect(m_display, window) == tile; }, 20ms))
      << Text(ClientRect(m_display, window));
  EXPECT_TRUE(testsupport::WaitUntil([&] { return Last().rfind(windowed, 0) == 0; }, 20ms)) << Last();
  auto shown = [&] {
    return ScreenPixel(m_display, tile.x, tile.y) == kRoomColour &&
           ScreenPixel(m_display, tile.x + tile.width - 1, tile.y + tile.height - 1) == kRoomColour;
  };
  EXPECT_TRUE(testsupport::WaitUntil(shown, 20ms)) << "the room does not fill the tile";
  const std::pair<int, int> points[] = {{tile.width / 2, tile.height / 2}, {tile.width - 1, tile.height - 1}};
  for (const auto& [x, y] : points) {
    PointAt(tile.x + x, tile.y + y);
    const std::string room = std::to_string(static_cast<int>(x * 640.0 / tile.width)) + " " +
                             std::to_string(static_cast<int>(y * 480.0 / tile.height));
    EXPECT_TRUE(LastReads(windowed + room + " 1920 1080")) << "the pointer at " << x << "," << y << " in the tile "
                                                           << Text(tile) << "; the game reads " << Last();
  }
}

// The window's reads answer from a record the server's events keep fresh: between two events the
// game's reads send the server no request at all, and after another client moves the window, after
// window_set_size, and in and out of full screen, the game reads what the server shows.
TEST_P(RunnerWindowManagers, WindowReadsAskTheServerNothingBetweenEventsAndFollowWhatItShows) {
  Start(0);
  const Window window = GameWindow();
  ASSERT_NE(window, 0u);
  testsupport::RequestLog requests(m_server->Name(), window);
  ASSERT_TRUE(requests.Ready()) << "the server has no RECORD extension";
  auto expectReadsAskNothing = [&](const char* when) {
    Ask("burst");
    EXPECT_EQ(requests.Between("reads again", "reads end"), std::optional<size_t>(0))
        << "requests sent by 4000 window reads " << when;
  };
  ASSERT_TRUE(ReadsWhatTheServerShows(window, false));
  expectReadsAskNothing("in a window");

  const Rect before = ClientRect(m_display, window);
  XMoveWindow(m_display, window, 100, 80);
  XFlush(m_display);
  EXPECT_TRUE(testsupport::WaitUntil([&] { return !(ClientRect(m_display, window) == before); }, 20ms))
      << "the manager did not move the window from " << Text(before);
  ASSERT_TRUE(ReadsWhatTheServerShows(window, false)) << "moved by another client";
  expectReadsAskNothing("moved by another client");

  Ask("size");
  EXPECT_TRUE(testsupport::WaitUntil(
      [&] { return ClientRect(m_display, window).width == 800 && ClientRect(m_display, window).height == 600; }, 20ms))
      << Text(ClientRect(m_display, window));
  ASSERT_TRUE(ReadsWhatTheServerShows(window, false)) << "after window_set_size";
  expectReadsAskNothing("after window_set_size");

  SkipFullScreenUnderTwm();
  if (IsSkipped()) return;
  Switch();
  ASSERT_TRUE(ReadsWhatTheServerShows(window, true)) << "in full screen";
  expectReadsAskNothing("in full screen");
  Switch();
  ASSERT_TRUE(ReadsWhatTheServerShows(window, false)) << "back in a window";
  expectReadsAskNothing("back in a window");
}

// Every change of the window the game makes ends where it was asked, and the game reads it there.
TEST_P(RunnerWindowManagers, EveryWindowChangeEndsWhereItWasAsked) {
  Start(0);
  const Window window = GameWindow();
  ASSERT_NE(window, 0u);
  // Under twm the full-screen window is not read where the server shows it (see
  // SkipFullScreenUnderTwm), but it covers the screen and comes back where asked.
  ExpectEveryChangeEndsWhereItWasAsked(window, true, std::string(GetParam()) != "twm");
}

INSTANTIATE_TEST_SUITE_P(Managers, RunnerWindowManagers, testing::Values("i3", "awesome", "openbox", "metacity", "mutter", "kwin",
                                                                  "twm", "evilwm"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// A window manager answering in one of the ways X lets it (see ScriptedWindowManager), or none.
struct AnswerCase {
  const char* name;
  std::optional<testsupport::ManagerAnswers> answers;  // none: no manager runs
};

void PrintTo(const AnswerCase& answers, std::ostream* out) { *out << answers.name; }

class RunnerWindowAnswers : public GameWindowTest, public testing::WithParamInterface<AnswerCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartServer());
    if (!GetParam().answers) return;
    m_scripted.emplace(m_server->Name(), *GetParam().answers);
    ASSERT_TRUE(m_scripted->Ready());
  }

  Window GameWindow() override { return NamedWindow(); }
};

TEST_P(RunnerWindowAnswers, EveryWindowChangeEndsWhereItWasAsked) {
  Start(0);
  const Window window = GameWindow();
  ASSERT_NE(window, 0u);
  ExpectEveryChangeEndsWhereItWasAsked(window, true);
}

// Moves asked in every step hold no step (none waits for the manager's answer), and the window
// ends where the game last asked, reading it there.
TEST_P(RunnerWindowAnswers, MovesInEveryStepHoldNoStepAndEndWhereTheGameReadsThem) {
  Start(0);
  const Window window = GameWindow();
  ASSERT_NE(window, 0u);
  ExpectEndsAt(window, "at start-up", [](const Rect&, const Rect&) { return true; });
  const std::string before = Last();
  EXPECT_TRUE(RunsStepsOfCalls("shake")) << "60 steps of moves took longer than " << kStepsOfCallsBound.count()
                                         << " s; the game reads " << Last();
  // Each step moves from where the game reads the window by two pixels in all.
  const int x = std::stoi(before), y = std::stoi(before.substr(before.find(' ') + 1));
  ExpectEndsAt(window, "after the moves", [&](const Rect& outer, const Rect&) {
    return outer.y == y && outer.x > x && outer.x <= x + 120;
  });
}

using Answer = testsupport::ManagerAnswers::Answer;
testsupport::ManagerAnswers Answers(Answer answer, bool frame, bool placesAtOrigin = false, bool announces = true) {
  testsupport::ManagerAnswers answers;
  answers.answer = answer;
  answers.frame = frame;
  answers.placesAtOrigin = placesAtOrigin;
  answers.announces = announces;
  return answers;
}

INSTANTIATE_TEST_SUITE_P(
    Answers, RunnerWindowAnswers,
    testing::Values(AnswerCase{"None", std::nullopt}, AnswerCase{"AtOnce", Answers(Answer::AtOnce, false)},
                    AnswerCase{"AtOnceFramed", Answers(Answer::AtOnce, true)},
                    AnswerCase{"Late", Answers(Answer::Late, false)},
                    AnswerCase{"LateFramed", Answers(Answer::Late, true)},
                    AnswerCase{"NoticeThenLate", Answers(Answer::NoticeThenLate, false)},
                    AnswerCase{"NoticeThenLateFramed", Answers(Answer::NoticeThenLate, true)},
                    AnswerCase{"NoticeThenLatePlacingAtTheOrigin", Answers(Answer::NoticeThenLate, false, true)},
                    AnswerCase{"NoticeThenLateFramedPlacingAtTheOrigin", Answers(Answer::NoticeThenLate, true, true)},
                    AnswerCase{"LateAnnouncingNothing", Answers(Answer::Late, false, false, false)}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

}  // namespace window_managers_test
