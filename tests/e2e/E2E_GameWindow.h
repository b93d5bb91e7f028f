// The game's window on a private X server, and what the game reads of it checked against the
// server: the fixture of the window-manager tests (Runner_WindowManagers_test.cpp, under the
// managers players run; Runner_WindowAnswers_test.cpp, under none and under a manager of the
// test's own). Include after the other headers of a test file: Xlib's macros (None, Status, Bool)
// would clash with names in them.
#pragma once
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
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "support/Scripted_Window_Manager.h"
#include "support/Window_Manager_Process.h"
#include "support/X_Request_Log.h"
#include "support/X_Window_Property.h"

// A named namespace: the test files of a folder are compiled together, and the others have helpers
// of the same names.
namespace e2e_game_window {


using namespace std::chrono_literals;
using testsupport::WindowProperty;
namespace fs = std::filesystem;

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// What the game reads of its window and display, one line per event: "step x y width height
// fullscreen mouse_x mouse_y display_width display_height".
inline const char* const kWindowValues =
    "string(n) + \" \" + string(window_get_x()) + \" \" + string(window_get_y()) + \" \" + string(window_get_width()) "
    "+ \" \" + string(window_get_height()) + \" \" + string(window_get_fullscreen()) + \" \" + string(mouse_x) + \" \" "
    "+ string(mouse_y) + \" \" + string(display_get_width()) + \" \" + string(display_get_height())";

inline constexpr uint32_t kRoomColour = 0x204080;

// Moves asked for file by file, one batch of 60 steps at a time (see LoggingGame).
inline const char* const kStepsOfCalls =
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

// Calls made over later steps, or several in one step, as files ask (see LoggingGame).
inline const char* const kLaterCalls =
    "if (file_exists(\"walk\")) { f = file_text_open_read(\"walk\"); wx = file_text_read_real(f); "
    "file_text_readln(f); wy = file_text_read_real(f); file_text_readln(f); wdx = file_text_read_real(f); "
    "file_text_readln(f); wdy = file_text_read_real(f); file_text_readln(f); wn = file_text_read_real(f); "
    "file_text_close(f); file_delete(\"walk\"); wk = 0; window_set_caption(\"walk begins\"); } "
    "if (wk < wn) { window_set_position(wx + wk * wdx, wy + wk * wdy); wk += 1; "
    "if (wk == wn) { f = file_text_open_write(\"walk done\"); file_text_close(f); } } "
    "if (file_exists(\"mark\")) { file_delete(\"mark\"); window_set_caption(\"marked\"); } "
    "if (off > 0) { off -= 1; if (off == 0) { window_set_fullscreen(false); "
    "f = file_text_open_write(\"full for done\"); file_text_close(f); } } "
    "if (file_exists(\"full for\")) { f = file_text_open_read(\"full for\"); off = file_text_read_real(f); "
    "file_text_close(f); file_delete(\"full for\"); window_set_fullscreen(true); } "
    "if (file_exists(\"leave to rectangle\")) { file_delete(\"leave to rectangle\"); "
    "window_set_fullscreen(false); window_set_rectangle(211, 133, 500, 350); } "
    "if (file_exists(\"leave to place\")) { file_delete(\"leave to place\"); window_set_fullscreen(0); "
    "window_set_size(640, 480); window_set_position(100, 100); } ";

// A 640x480 game whose instance's creation and every step append the values to steps.txt, and
// which switches full screen each time the test leaves a file "switch" in the save area (for a file
// "marked switch" between the captions "switch asked" and, a step later, "switch made"), moves its
// window's outer corner to 100,50 for a file "move", makes its window 800x600 there for a file
// "rectangle", asks for an 800x600 window for a file "size" and a 640x480 one for "small", moves its
// window's outer corner to the two numbers a file "position" holds (one a line), moves its
// window's outer corner to 300,200 for a file "place", centres it for "middle", and for a file
// "burst" reads its window
// once (the first read after the server's last events may ask the server) and then 1000 times over
// between the captions "reads again" and "reads end". For a file "centre" it centres its window in
// each of the next 60 steps, for "stay" places it where it stands in each of 60 steps, and for
// "shake" moves it by one or two pixels ten times in each of 60 steps, for "full" asks for full
// screen in each of 60 steps, for "window" asks for a window in each of 60 steps, and for "toggle"
// switches full screen in each of 60 steps; each leaves the file "<name> done" after its last step.
// For a file "walk" holding x, y, dx, dy and a count (one a line) it sets the caption "walk begins"
// and moves its window's outer corner to (x + k dx, y + k dy) in each of the next `count` steps, k
// from 0, leaving "walk done" after the last; for "mark" it sets the caption "marked". For a file
// "full for" holding a count it asks for full screen, and for a window that many steps later,
// leaving "full for done" then. For "leave to rectangle" it asks in one step for a window and for
// window_set_rectangle(211, 133, 500, 350); for "leave to place", for a window,
// window_set_size(640, 480) and window_set_position(100, 100).
inline gamedata::Writer LoggingGame(uint32_t infoFlags) {
  gamedata::Writer writer = E2E_WindowGameWriter(640, 480, infoFlags);
  const std::string log = std::string("f = file_text_open_append(\"steps.txt\"); file_text_write_string(f, ") +
                          kWindowValues + "); file_text_writeln(f); file_text_close(f);";
  gamedata::ObjectRecord object;
  object.name = "obj_only";
  object.events = {
      {gamedata::kEventCreate, 0, -1,
       "n = 0; left = 0; batch = \"\"; switched = false; wk = 0; wn = 0; off = 0; " + log},
      {gamedata::kEventStep, 0, -1,
       "n += 1; if (file_exists(\"switch\")) { file_delete(\"switch\"); "
       "window_set_fullscreen(!window_get_fullscreen()); } "
       "if (switched) { switched = false; window_set_caption(\"switch made\"); } "
       "if (file_exists(\"marked switch\")) { file_delete(\"marked switch\"); window_set_caption(\"switch asked\"); "
       "window_set_fullscreen(!window_get_fullscreen()); switched = true; } "
       "if (file_exists(\"move\")) { file_delete(\"move\"); window_set_position(100, 50); } "
       "if (file_exists(\"position\")) { f = file_text_open_read(\"position\"); px = file_text_read_real(f); "
       "file_text_readln(f); py = file_text_read_real(f); file_text_close(f); file_delete(\"position\"); "
       "window_set_position(px, py); } "
       "if (file_exists(\"rectangle\")) { file_delete(\"rectangle\"); window_set_rectangle(100, 50, 800, 600); } "
       "if (file_exists(\"size\")) { file_delete(\"size\"); window_set_size(800, 600); } "
       "if (file_exists(\"place\")) { file_delete(\"place\"); window_set_position(300, 200); } "
       "if (file_exists(\"middle\")) { file_delete(\"middle\"); window_center(); } "
       "if (file_exists(\"small\")) { file_delete(\"small\"); window_set_size(640, 480); } "
       "if (file_exists(\"burst\")) { file_delete(\"burst\"); window_set_caption(\"reads begin\"); "
       "a = window_get_x() + window_get_width(); window_set_caption(\"reads again\"); repeat (1000) { "
       "a = window_get_x(); a = window_get_y(); a = window_get_width(); a = window_get_height(); } "
       "window_set_caption(\"reads end\"); } " +
           std::string(kLaterCalls) + kStepsOfCalls + log}};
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
inline std::string Text(const Rect& r) {
  return std::to_string(r.width) + "x" + std::to_string(r.height) + " at " + std::to_string(r.x) + "," +
         std::to_string(r.y);
}

// The window's client area on the screen, as the server has it.
inline Rect ClientRect(Display* display, Window window) {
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

// The windows that hold the window (the manager's frame), up to the root's child.
inline std::vector<Window> Holders(Display* display, Window window) {
  std::vector<Window> holders;
  for (Window holder = window;;) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, holder, &root, &parent, &children, &count)) break;
    if (children) XFree(children);
    if (parent == root || parent == 0) break;
    holders.push_back(holder = parent);
  }
  return holders;
}

// The window's outer rectangle as the server shows it: that of the window that holds it on the
// root (the manager's frame), or of the window itself, borders included.
inline Rect HeldRect(Display* display, Window window) {
  const std::vector<Window> holders = Holders(display, window);
  const Window top = holders.empty() ? window : holders.back();
  Window root = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  if (!XGetGeometry(display, top, &root, &x, &y, &width, &height, &border, &depth)) return ClientRect(display, window);
  return Rect{x, y, static_cast<int>(width + 2 * border), static_cast<int>(height + 2 * border)};
}

// The window's outer rectangle: the client area grown by the frame the manager says it drew
// (_NET_FRAME_EXTENTS); a manager that says nothing, or 0 for each width (i3 was seen to leave 0
// around a frame with a title after full screen), is asked through its frame window, as the game
// is.
inline Rect OuterRect(Display* display, Window window) {
  Rect r = ClientRect(display, window);
  std::vector<unsigned long> extents = WindowProperty(display, window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
  if (extents.size() == 4 && (extents[0] | extents[1] | extents[2] | extents[3]) != 0) {
    return Rect{r.x - static_cast<int>(extents[0]), r.y - static_cast<int>(extents[2]),
                r.width + static_cast<int>(extents[0] + extents[1]), r.height + static_cast<int>(extents[2] + extents[3])};
  }
  return HeldRect(display, window);
}

// The screen's pixel at (x, y) as an engine colour (0xBBGGRR).
inline uint32_t ScreenPixel(Display* display, int x, int y) {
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

  // The game's window, mapped and viewable inside a frame of the manager's, or with the border a
  // manager that frames nothing draws on the window itself (bspwm).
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
    return parent != root || attributes.border_width > 0;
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
    const std::string display = m_runnerDisplay.empty() ? m_server->Name() : m_runnerDisplay;
    testsupport::ScopedEnvironment env{{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", display.c_str()}};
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

  // The game's window once the manager lists it among its clients (beside its own panels and
  // docks, which some list too).
  virtual Window GameWindow() {
    Window window = 0;
    auto listed = [&] {
      std::vector<unsigned long> clients =
          WindowProperty(m_display, DefaultRootWindow(m_display), "_NET_CLIENT_LIST", XA_WINDOW);
      auto game = std::find_if(clients.begin(), clients.end(), [&](unsigned long client) { return IsGame(client); });
      window = game == clients.end() ? 0 : *game;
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
      if (IsGame(children[i])) found = children[i];
      if (!found && depth > 1) found = Named(children[i], depth - 1);
    }
    if (children) XFree(children);
    return found;
  }

  bool IsGame(Window window) {
    char* name = nullptr;
    const bool game = XFetchName(m_display, window, &name) && name && std::string(name) == "E2E";
    if (name) XFree(name);
    return game;
  }

  // Has the manager give the window the keyboard, as a player's click does (a manager may take the
  // keyboard back from a window another client gives it), and presses Alt+Enter on it.
  void PressAltEnter(Window window) {
    auto focused = [&] {
      Window focus = 0;
      int revert = 0;
      XGetInputFocus(m_display, &focus, &revert);
      return focus == window;
    };
    const Atom active = XInternAtom(m_display, "_NET_ACTIVE_WINDOW", False);
    const std::vector<unsigned long> supported =
        WindowProperty(m_display, DefaultRootWindow(m_display), "_NET_SUPPORTED", XA_ATOM);
    if (!focused() && std::find(supported.begin(), supported.end(), active) != supported.end()) {
      XEvent activate{};
      activate.xclient.type = ClientMessage;
      activate.xclient.window = window;
      activate.xclient.message_type = active;
      activate.xclient.format = 32;
      activate.xclient.data.l[0] = 2;  // from a pager, as a player's choice
      activate.xclient.data.l[1] = CurrentTime;
      XSendEvent(m_display, DefaultRootWindow(m_display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                 &activate);
      XSync(m_display, False);
    } else if (!focused()) {
      // A manager that does not activate windows leaves the keyboard where a client sets it.
      XSetInputFocus(m_display, window, RevertToParent, CurrentTime);
      XSync(m_display, False);
    }
    EXPECT_TRUE(testsupport::WaitUntil(focused, 10ms)) << "the game's window does not get the keyboard";
    const KeyCode alt = XKeysymToKeycode(m_display, XK_Alt_L), enter = XKeysymToKeycode(m_display, XK_Return);
    XTestFakeKeyEvent(m_display, alt, True, 0);
    XTestFakeKeyEvent(m_display, enter, True, 0);
    XTestFakeKeyEvent(m_display, enter, False, 0);
    XTestFakeKeyEvent(m_display, alt, False, 0);
    XSync(m_display, False);
  }

  // Asks the game to move its window's outer corner to (x, y) and waits until it has taken the
  // request.
  void AskPosition(int x, int y) { AskWith("position", {x, y}); }
  // Leaves the file holding those numbers (one a line) and waits until the game has taken it; the
  // file is whole once it is there.
  void AskWith(const std::string& file, const std::vector<int>& numbers) {
    {
      std::ofstream part(m_saveArea + "/" + file + ".part");
      for (int number : numbers) part << number << "\n";
    }
    fs::rename(m_saveArea + "/" + file + ".part", m_saveArea + "/" + file);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return !fs::exists(m_saveArea + "/" + file); }, 5ms));
  }
  // Has the game move its window's outer corner in `count` steps in a row, from (x, y) by (dx, dy)
  // a step, and waits until it has made the last move.
  bool Walks(int x, int y, int dx, int dy, int count) {
    AskWith("walk", {x, y, dx, dy, count});
    return testsupport::WaitUntil([&] { return fs::exists(m_saveArea + "/walk done"); }, 5ms);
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
      const Rect client = ClientRect(m_display, window), outer = Outer(window);
      expected = fullscreen ? "0 0 1920 1080 1 "
                            : std::to_string(outer.x) + " " + std::to_string(outer.y) + " " +
                                  std::to_string(client.width) + " " + std::to_string(client.height) + " 0 ";
      return (!fullscreen || client == Rect{0, 0, 1920, 1080}) && Last().rfind(expected, 0) == 0;
    };
    const bool agreed = testsupport::WaitUntil(agree, 20ms);
    EXPECT_TRUE(agreed) << "the server shows " << expected << "; the game reads " << Last();
    return agreed;
  }

  // The values of the first line logged after the first `before` lines whose window place or size
  // differs from the line before it: the first change of the window the game read.
  std::string FirstChangeAfter(size_t before) {
    const std::vector<std::string> lines = Steps();
    auto values = [&](size_t i) { return lines[i].substr(std::min(lines[i].size(), lines[i].find(' ') + 1)); };
    auto window = [&](size_t i) {
      std::istringstream in(values(i));
      std::string x, y, width, height;
      in >> x >> y >> width >> height;
      return x + " " + y + " " + width + " " + height;
    };
    for (size_t i = std::max<size_t>(before, 1); i < lines.size(); ++i)
      if (window(i) != window(i - 1)) return values(i);
    return "";
  }

  // A manager that does not answer (held still) leaves the game reading as asked for a manager's
  // time to answer, and from then on as the server shows the window, the game's own full-screen
  // flag as it asked (`fullscreenFlag`).
  bool ReadsTheServerUnanswered(Window window, bool fullscreenFlag) {
    std::string expected;
    auto agree = [&] {
      const Rect client = ClientRect(m_display, window), outer = Outer(window);
      const bool full = client == Rect{0, 0, 1920, 1080};
      expected = (full ? std::string("0 0") : std::to_string(outer.x) + " " + std::to_string(outer.y)) + " " +
                 std::to_string(client.width) + " " + std::to_string(client.height) + " " +
                 (fullscreenFlag ? "1 " : "0 ");
      return Last().rfind(expected, 0) == 0;
    };
    const bool agreed = testsupport::WaitUntil(agree, 20ms);
    EXPECT_TRUE(agreed) << "the server shows " << expected << "; the game reads " << Last();
    return agreed;
  }

  // In full screen, the client area covers the screen and the frame lies outside it, where the
  // game reads its place.
  void ExpectCoveredWithTheFrameOutside(Window window) {
    EXPECT_TRUE(CoversTheScreen(window)) << Text(ClientRect(m_display, window));
    std::string reads;
    auto agree = [&] {
      const Rect outer = Outer(window);
      reads = std::to_string(outer.x) + " " + std::to_string(outer.y) + " 1920 1080 1 ";
      return outer.x < 0 && outer.y < 0 && Last().rfind(reads, 0) == 0;
    };
    EXPECT_TRUE(testsupport::WaitUntil(agree, 20ms)) << "the server shows " << reads << "; the game reads " << Last();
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
    if (Tiles() || PlacesItself()) {
      ExpectEndsAt(window, "back where the manager keeps it", [](const Rect&, const Rect&) { return true; });
      return;
    }
    auto placed = [&] {
      const Rect client = ClientRect(m_display, window), outer = Outer(window);
      return client.width == 640 && client.height == 480 && outer.x == 640 && outer.y == 300;
    };
    EXPECT_TRUE(testsupport::WaitUntil(placed, 20ms))
        << "client " << Text(ClientRect(m_display, window)) << ", outer " << Text(Outer(window))
        << "\nthe runner printed:\n" << m_runner->Output();
    Rect client = ClientRect(m_display, window);
    // The pointer has not moved, the window has: the mouse reads where it lies in the window now
    // (the client area where the manager leaves it inside its frame).
    const auto [pointerX, pointerY] = Pointer();
    ASSERT_TRUE(pointerX >= client.x && pointerX < client.x + 640 && pointerY >= client.y && pointerY < client.y + 480)
        << "the pointer at " << pointerX << "," << pointerY << " is not over the window at " << Text(client);
    auto readsThePointer = [&] {
      client = ClientRect(m_display, window);
      return Last() == "640 300 640 480 0 " + std::to_string(pointerX - client.x) + " " +
                           std::to_string(pointerY - client.y) + " 1920 1080";
    };
    EXPECT_TRUE(testsupport::WaitUntil(readsThePointer, 20ms))
        << Last() << " with the client area " << Text(client) << "\nthe runner printed:\n" << m_runner->Output();
    auto shown = [&] {
      return ScreenPixel(m_display, client.x, client.y) == kRoomColour &&
             ScreenPixel(m_display, client.x + 639, client.y + 479) == kRoomColour;
    };
    EXPECT_TRUE(testsupport::WaitUntil(shown, 20ms)) << "the room is not shown to the window's far corner";
    PointAt(client.x + 100, client.y + 50);
    EXPECT_TRUE(LastReads("640 300 640 480 0 100 50 1920 1080"))
        << Last() << "\nthe runner printed:\n" << m_runner->Output();
  }

  // Centred by its outer rectangle, as the game reads it, and still so some steps later: a
  // window moved twice may pass the centre on its way.
  void ExpectCentredByItsOuterRectangle(Window window) {
    if (Tiles()) {
      ExpectEndsAt(window, "at start-up, in its tile", [](const Rect&, const Rect&) { return true; });
      return;
    }
    auto centred = [&] {
      const Rect client = ClientRect(m_display, window), outer = Outer(window);
      return client.width == 640 && client.height == 480 && !(outer == client) &&
             outer.x == (1920 - outer.width) / 2 && outer.y == (1080 - outer.height) / 2 &&
             Last().rfind(std::to_string(outer.x) + " " + std::to_string(outer.y) + " 640 480 0 ", 0) == 0;
    };
    for (size_t later : {0, 10}) {
      const size_t steps = Steps().size() + later;
      EXPECT_TRUE(testsupport::WaitUntil([&] { return Steps().size() >= steps && centred(); }, 20ms))
          << "client " << Text(ClientRect(m_display, window)) << ", outer " << Text(Outer(window))
          << "; the game reads " << Last();
    }
  }

  // Every change the game makes to its window, one after another, each ending where it was asked
  // and read there: centred by its outer rectangle at start-up, window_set_position(300, 200),
  // window_set_position(300, 600) and (-100, -50), which reach out of the screen (where asked, or
  // kept on the screen as some managers keep a window), window_center(), window_set_rectangle(100,
  // 50, 800, 600), window_set_size(640, 480) (kept at its corner), and, where `fullScreen`, into full
  // screen (read as the screen, where `fullScreenRead`) and out of it (a window of its size at the
  // centred corner).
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
    auto atOrOnTheScreen = [at](int x, int y) {
      return [=](const Rect& outer, const Rect& client) {
        return at(x, y, 640, 480)(outer, client) ||
               (client.width == 640 && client.height == 480 && client.x >= 0 && client.y >= 0 &&
                client.x + client.width <= 1920 && client.y + client.height <= 1080);
      };
    };
    AskPosition(300, 600);
    ExpectEndsAt(window, "window_set_position(300, 600)", atOrOnTheScreen(300, 600));
    AskPosition(-100, -50);
    ExpectEndsAt(window, "window_set_position(-100, -50)", atOrOnTheScreen(-100, -50));
    Ask("middle");
    ExpectEndsAt(window, "window_center()", centred);
    Ask("rectangle");
    ExpectEndsAt(window, "window_set_rectangle(100, 50, 800, 600)", at(100, 50, 800, 600));
    Ask("small");
    ExpectEndsAt(window, "window_set_size(640, 480)", at(100, 50, 640, 480));
    if (!fullScreen) return;
    Switch();
    EXPECT_TRUE(CoversTheScreen(window)) << Text(ClientRect(m_display, window));
    if (fullScreenRead) {
      EXPECT_TRUE(ReadsWhatTheServerShows(window, true));
    }
    Switch();
    ExpectEndsAt(window, "out of full screen, at the centred corner", at(640, 300, 640, 480));
  }

  // Full screen left in the same step as the window is changed, twice: each change ends where it
  // was asked, window_set_rectangle(211, 133, 500, 350), and then window_set_size(640, 480) with
  // window_set_position(100, 100).
  void ExpectChangesAskedWhileLeavingFullScreenEndWhereAsked(Window window) {
    const std::tuple<const char*, const char*, Rect> leavings[] = {
        {"leave to rectangle", "out of full screen with window_set_rectangle(211, 133, 500, 350)",
         {211, 133, 500, 350}},
        {"leave to place", "out of full screen with window_set_size(640, 480) and window_set_position(100, 100)",
         {100, 100, 640, 480}}};
    for (const auto& [file, what, asked] : leavings) {
      SCOPED_TRACE(what);
      Switch();
      EXPECT_TRUE(CoversTheScreen(window)) << Text(ClientRect(m_display, window));
      EXPECT_TRUE(ReadsWhatTheServerShows(window, true));
      Ask(file);
      ExpectEndsAt(window, what, [asked](const Rect& outer, const Rect& client) {
        return outer.x == asked.x && outer.y == asked.y && client.width == asked.width &&
               client.height == asked.height;
      });
    }
  }

  // Follows the window and the windows that hold it (the manager's frame) on the test's own
  // connection: their configure events, the server's or a manager's notice, are each an answer of
  // the manager's or a change the game is to read.
  void Watch(Window window) {
    if (m_watched.empty()) XSelectInput(m_display, window, StructureNotifyMask | PropertyChangeMask);
    std::vector<Window> holders = Holders(m_display, window);
    for (Window next : holders)
      if (std::find(m_watched.begin(), m_watched.end(), next) == m_watched.end())
        XSelectInput(m_display, next, StructureNotifyMask);
    m_watched = std::move(holders);
    m_watched.push_back(window);
  }
  // Whether the watched windows have had an answer or a change since last asked.
  bool Answered(Window window) {
    Watch(window);
    bool answered = false;
    while (XPending(m_display)) {
      XEvent event;
      XNextEvent(m_display, &event);
      answered = answered || event.type == ConfigureNotify || event.type == ReparentNotify ||
                 (event.type == PropertyNotify &&
                  event.xproperty.atom == XInternAtom(m_display, "_NET_WM_STATE", False));
    }
    return answered;
  }

  // What the game reads of a window whose outer rectangle and client area the server shows so: the
  // start of its line.
  static std::string Reads(const Rect& outer, const Rect& client) {
    return std::to_string(outer.x) + " " + std::to_string(outer.y) + " " + std::to_string(client.width) + " " +
           std::to_string(client.height) + " 0 ";
  }

  // Whether the manager tiles the game's window: it then stays in its tile, whatever the game asks.
  virtual bool Tiles() const { return false; }
  // Whether the manager places the game's window itself and makes none of the moves asked, telling
  // nothing of them (spectrwm, a window it floats): the window ends where the manager keeps it, and
  // the game reads it there once the manager has had its time to answer.
  virtual bool PlacesItself() const { return false; }

  // The window's outer rectangle: as the manager publishes its frame, or where a test says the
  // published widths are not the frame's (left by a manager that has gone, or 0 around a frame), as
  // the server shows the windows that hold it.
  Rect Outer(Window window) const {
    return m_outerAsHeld ? HeldRect(m_display, window) : OuterRect(m_display, window);
  }

  // Waits until the window has ended somewhere: the server has shown no change and the manager sent
  // no answer for ten steps, and the game reads the window there (under the test's own manager,
  // once it has no answer left to make). Checks that the game reads it so from the second step after
  // the last change or answer on (the first may have read the server just before it; under a
  // manager that places the window itself and answers nothing, from the first step that reads it
  // so), and that it ends where `asked` says, or in its tile under a manager that tiles it (the
  // first such check takes the tile the window has), or wherever a manager that places it itself
  // keeps it.
  void ExpectEndsAt(Window window, const std::string& what,
                    const std::function<bool(const Rect& outer, const Rect& client)>& asked) {
    SCOPED_TRACE(what);
    Rect outer, client;
    std::string reads;
    size_t changed = 0;  // the steps logged when the server last showed a change or the manager answered
    bool first = true;
    auto ended = [&] {
      // Asked first: what is read after it shows every answer made before it.
      const bool idle = !m_scripted || m_scripted->Idle();
      const bool answered = Answered(window);
      const Rect nowOuter = Outer(window), nowClient = ClientRect(m_display, window);
      const size_t steps = Steps().size();
      if (first || answered || !(nowOuter == outer) || !(nowClient == client)) {
        changed = steps;
        outer = nowOuter, client = nowClient;
        first = false;
      }
      reads = Reads(outer, client);
      return idle && steps >= changed + 10 && Last().rfind(reads, 0) == 0;
    };
    auto describe = [&] {
      return "client " + Text(client) + ", outer " + Text(outer) + "; the game reads " + Last();
    };
    if (!testsupport::WaitUntil(ended, 5ms)) {
      ADD_FAILURE() << "the game never reads where the window ends: " << describe() << "\nthe runner printed:\n"
                    << m_runner->Output();
      return;
    }
    const std::vector<std::string> lines = Steps();
    auto valuesOf = [&](size_t i) { return lines[i].substr(std::min(lines[i].size(), lines[i].find(' ') + 1)); };
    size_t from = changed + 2;
    while (PlacesItself() && from < lines.size() && valuesOf(from).rfind(reads, 0) != 0) ++from;
    for (size_t i = from; i < lines.size(); ++i) {
      const std::string values = valuesOf(i);
      if (values.rfind(reads, 0) == 0) continue;
      ADD_FAILURE() << "the server has shown " << reads << "from step line " << changed << " on, but line " << i
                    << " of " << lines.size() << " reads " << values;
      break;
    }
    if (Tiles()) {
      if (!m_tile) m_tile = client;
      EXPECT_EQ(Text(client), Text(*m_tile)) << "out of its tile: " << describe();
      return;
    }
    if (PlacesItself()) return;
    EXPECT_TRUE(asked(outer, client)) << describe();
  }

  std::optional<testsupport::XvfbProcess> m_server;
  std::string m_runnerDisplay;  // where the game reaches the server, where not the server's own name
  std::optional<testsupport::WindowManagerProcess> m_manager;
  std::optional<testsupport::ScriptedWindowManager> m_scripted;
  std::optional<ManagerHold> m_hold;
  std::optional<RunnerProcess> m_runner;
  Display* m_display = nullptr;
  XErrorHandler m_previousHandler = nullptr;
  std::vector<Window> m_watched;  // the window and its holders, the first last
  std::optional<Rect> m_tile;     // the client area of a tiled window, once known
  bool m_outerAsHeld = false;     // see Outer
};

}  // namespace e2e_game_window
