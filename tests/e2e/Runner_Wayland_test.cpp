// The runner in Wayland sessions, under a headless compositor of the test's own: through XWayland
// (the x11 driver on the compositor's X server) and through SDL's own Wayland driver.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "e2e/E2E_Game.h"
#include "e2e/E2E_Run.h"
#include "support/Scoped_Environment.h"
#include "support/Wait_Until.h"
#include "support/Wayland_Compositor_Process.h"

// Last: Xlib's macros (None, Status, Bool) would clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "support/X_Window_Property.h"

namespace waylandtest {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testsupport::WaylandCompositor;

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<double> Numbers(const std::string& text) {
  std::istringstream in(text);
  std::vector<double> values;
  for (double v; in >> v;) values.push_back(v);
  return values;
}

// What the game reads of its display and window, as the script expression of a string:
// display width and height, window x, y, width and height, full screen.
const char* const kReadings =
    "string(display_get_width()) + \" \" + string(display_get_height()) + \" \" + string(window_get_x()) + \" \" + "
    "string(window_get_y()) + \" \" + string(window_get_width()) + \" \" + string(window_get_height()) + \" \" + "
    "string(window_get_fullscreen())";

// A game's step that switches full screen each time the test leaves a file "switch" in the save area.
const char* const kSwitchWhenAsked =
    "if (file_exists(\"switch\")) { file_delete(\"switch\"); window_set_fullscreen(!window_get_fullscreen()); }";

// A 640x480 game that writes its readings to created.txt at its instance's creation, to first.txt
// in its first step and, from the third on,
// "<step> <answers> <readings>" to values.txt, `answers` being a string of space-separated
// numbers that `step` may set.
gamedata::Writer ReadingsGame(const std::string& step, uint32_t infoFlags = 0) {
  gamedata::Writer writer = E2E_WindowGameWriter(640, 480, infoFlags);
  gamedata::ObjectRecord object;
  object.name = "obj_only";
  const std::string write = std::string("file_text_write_string(f, ") + kReadings + ");";
  object.events = {
      {gamedata::kEventCreate, 0, -1,
       std::string("n = 0; answers = \"\"; f = file_text_open_write(\"created.txt\"); ") + write + " file_text_close(f);"},
      {gamedata::kEventStep, 0, -1,
       "n += 1; if (n == 1) { f = file_text_open_write(\"first.txt\"); " + write + " file_text_close(f); }" + step +
           "if (n >= 3) { f = file_text_open_write(\"values.txt\"); file_text_write_string(f, string(n) + \" \" + "
           "answers + \" \"); " +
           write + " file_text_close(f); }"}};
  gamedata::AddObject(writer, object);
  gamedata::RoomRecord room = E2E_Room("room_only", 0, 100001);
  room.width = 640;
  room.height = 480;
  gamedata::AddRoom(writer, room);
  return writer;
}

// The window named `name` anywhere in the tree below `window`; 0 when there is none.
Window FindNamed(Display* display, Window window, const char* name) {
  char* own = nullptr;
  if (XFetchName(display, window, &own) && own) {
    const bool found = std::string(own) == name;
    XFree(own);
    if (found) return window;
  }
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, window, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i) found = FindNamed(display, children[i], name);
  if (children) XFree(children);
  return found;
}

// A window's client area on the screen, as "WxH at X,Y".
std::string ClientGeometry(Display* display, Window window) {
  Window root = 0, child = 0;
  int x = 0, y = 0, screenX = 0, screenY = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  if (!window || !XGetGeometry(display, window, &root, &x, &y, &width, &height, &border, &depth) ||
      !XTranslateCoordinates(display, window, root, 0, 0, &screenX, &screenY, &child))
    return "none";
  return std::to_string(width) + "x" + std::to_string(height) + " at " + std::to_string(screenX) + "," +
         std::to_string(screenY);
}

// The outer corner the server shows of a window: the client's corner less the frame the compositor
// says it drew, or else the corner of the frame window that holds the client.
std::vector<double> OuterCorner(Display* display, Window window) {
  const std::vector<unsigned long> extents =
      testsupport::WindowProperty(display, window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
  Window root = DefaultRootWindow(display), child = 0, top = window;
  int x = 0, y = 0;
  XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child);
  if (extents.size() == 4) return {double(x) - extents[0], double(y) - extents[2]};
  for (;;) {
    Window parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, top, &root, &parent, &children, &count)) break;
    if (children) XFree(children);
    if (parent == root || parent == 0) break;
    top = parent;
  }
  if (top != window) XTranslateCoordinates(display, top, root, 0, 0, &x, &y, &child);
  return {double(x), double(y)};
}

// The test's connection to the compositor's X server; errors about windows the compositor's
// window manager destroys while the tree is read are let go while it is open.
class XConnection {
 public:
  explicit XConnection(const std::string& name)
      : m_previous(XSetErrorHandler([](Display*, XErrorEvent*) { return 0; })), m_display(XOpenDisplay(name.c_str())) {}
  ~XConnection() {
    if (m_display) XCloseDisplay(m_display);
    XSetErrorHandler(m_previous);
  }
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;
  Display* Get() const { return m_display; }

 private:
  XErrorHandler m_previous;
  Display* m_display;
};

// The game's window as sway has it: "<floating|tiled> <full screen 0 or 1> WxH at X,Y", its
// content's rectangle on the output; empty when sway has no such window.
std::string SwayView(const WaylandCompositor& compositor) {
  const std::string tree = compositor.SwayMessage("get_tree");
  if (tree.empty()) return "";
  const std::string treeFile = compositor.RuntimeDir() + "/tree.json";
  std::ofstream(treeFile) << tree;
  const std::string script =
      "import json,sys\n"
      "def walk(n):\n"
      "  for c in n.get('nodes', []) + n.get('floating_nodes', []): yield from walk(c)\n"
      "  if n.get('type') in ('con', 'floating_con') and n.get('name') == 'E2E': yield n\n"
      "for n in walk(json.load(open(sys.argv[1]))):\n"
      "  r = n['window_rect']; o = n['rect']\n"
      "  print('floating' if n['type'] == 'floating_con' else 'tiled', n.get('fullscreen_mode', 0),\n"
      "        '%dx%d at %d,%d' % (r['width'], r['height'], o['x'] + r['x'], o['y'] + r['y']), end='')\n";
  return compositor.Output({"python3", "-c", script, treeFile});
}

class RunnerWayland : public E2EFolderTest {
 protected:
  // The numbers of values.txt once `done` holds of them; the last ones read when it never does.
  template <typename Done>
  std::vector<double> WaitForValues(Done done) {
    std::vector<double> values;
    testsupport::WaitUntil([&] { return done(values = Numbers(ReadText(m_saveArea + "/values.txt"))); }, 20ms);
    return values;
  }

  // Runs the game of `writer` on the X server of a headless weston with XWayland (the test is skipped
  // where weston cannot start), hands `play` the test's connection to that server and the runner,
  // and then expects the game to end cleanly when asked to.
  template <typename Play>
  void PlayUnderWestonsXWayland(gamedata::Writer writer, Play play) {
    WaylandCompositor compositor(WaylandCompositor::Kind::WestonWithXWayland);
    if (!compositor.Running()) GTEST_SKIP() << "no headless weston with XWayland: " << compositor.Why();
    XConnection connection(compositor.XDisplay());
    ASSERT_NE(connection.Get(), nullptr) << compositor.Log();
    std::string game = WriteGame(writer);
    testsupport::ScopedEnvironment env{{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", compositor.XDisplay().c_str()}};
    RunnerProcess runner(m_folder, {"-game", game});
    play(connection.Get(), runner);
    runner.Terminate();
    RunResult result = runner.Wait(30s);
    EXPECT_EQ(result.exitCode, 0) << result.output;
  }

  // Leaves the file `name` in the save area and waits until the game has taken it away.
  bool Ask(const std::string& name) {
    std::ofstream(m_saveArea + "/" + name) << "1";
    return testsupport::WaitUntil([&] { return !fs::exists(m_saveArea + "/" + name); }, 5ms);
  }

  // The game's window, once its first step has been taken; 0 when it never is.
  Window FirstStepWindow(Display* display) {
    Window window = 0;
    if (!testsupport::WaitUntil([&] { return Numbers(ReadText(m_saveArea + "/first.txt")).size() == 7; }, 20ms))
      return 0;
    testsupport::WaitUntil([&] { return (window = FindNamed(display, DefaultRootWindow(display), "E2E")); }, 20ms);
    return window;
  }

  // Waits until `read` holds of the game's values, the client geometry and the outer corner the
  // server shows, all read anew at each comparison; the failure gives what each showed at the last.
  template <typename Read>
  ::testing::AssertionResult ReadsAsTheServerShows(Display* display, Window window, Read read) {
    std::vector<double> values, corner;
    std::string geometry;
    auto compare = [&] {
      values = Numbers(ReadText(m_saveArea + "/values.txt"));
      geometry = ClientGeometry(display, window);
      corner = OuterCorner(display, window);
      return read(values, geometry, corner);
    };
    if (testsupport::WaitUntil(compare, 20ms)) return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure() << "the game read";
    for (double value : values) failure << " " << value;
    return failure << "; the server shows " << geometry << ", outer corner " << corner[0] << "," << corner[1];
  }
};

// XWayland takes a mode for the one client that asks (and shows it only on a window of exactly
// that size) but keeps its screen's size: every answer of a change of mode must be what the game
// then reads of the display, and full screen must cover the display as the game reads it.
TEST_F(RunnerWayland, UnderXWaylandAChangeOfModeAnswersWhatTheDisplayThenShows) {
  // Each change of mode followed by what the display then reads; the last one is back to the
  // mode the display had.
  struct Change {
    const char* call;
    int width, height;
  } changes[] = {{"display_set_size(1024, 768)", 1024, 768},
                 {"display_set_all(800, 600, 0, 0)", 800, 600},
                 {"display_set_all(1920, 1080, 0, 0)", 1920, 1080},
                 {"display_set_size(640, 480)", 640, 480}};
  std::string answers = "if (n == 3) answers = \"\"";
  for (const Change& c : changes)
    answers += std::string(" + string(") + c.call +
               ") + \" \" + string(display_get_width()) + \" \" + string(display_get_height()) + \" \"";
  gamedata::Writer writer = ReadingsGame(answers + "; if (n == 6) window_set_fullscreen(true);");
  PlayUnderWestonsXWayland(std::move(writer), [&](Display* display, RunnerProcess& runner) {
    // In a window: each answer against what the display then reads.
    constexpr size_t kCount = 1 + 3 * std::size(changes) + 7;
    std::vector<double> v = WaitForValues([&](const std::vector<double>& v) { return v.size() == kCount; });
    ASSERT_EQ(v.size(), kCount) << runner.Output();
    std::vector<double> before = {1920, 1080};
    for (size_t i = 0; i < std::size(changes); ++i) {
      const Change& c = changes[i];
      const double answer = v[1 + 3 * i];
      const std::vector<double> after = {v[2 + 3 * i], v[3 + 3 * i]};
      const std::vector<double> asked = {double(c.width), double(c.height)};
      EXPECT_EQ(after, answer == 1 ? asked : before)
          << c.call << " answered " << answer;
      before = after;
    }
    EXPECT_EQ(v[1 + 3 * (std::size(changes) - 2)], 1) << "back to the mode the display had";

    // In full screen: the window covers the display as the game reads it, at its corner (once the
    // compositor's window manager has put it there).
    auto covers = [&](const std::vector<double>& v) {
      return v.size() == kCount && v[kCount - 1] == 1 && v[kCount - 3] == v[kCount - 7] &&
             v[kCount - 2] == v[kCount - 6] && v[kCount - 5] == 0 && v[kCount - 4] == 0;
    };
    v = WaitForValues(covers);
    ASSERT_EQ(v.size(), kCount) << runner.Output();
    const std::string covering = std::to_string(static_cast<int>(v[kCount - 7])) + "x" +
                                 std::to_string(static_cast<int>(v[kCount - 6])) +
                                 " at 0,0";
    EXPECT_TRUE(covers(v)) << ReadText(m_saveArea + "/values.txt");
    const Window window = FindNamed(display, DefaultRootWindow(display), "E2E");
    EXPECT_TRUE(testsupport::WaitUntil([&] { return ClientGeometry(display, window) == covering; }, 20ms))
        << ClientGeometry(display, window);
  });
}

// A full-screen start through XWayland reads the display's rectangle from its first event on; back
// in a window and in full screen again by call, it reads the outer corner the server shows.
TEST_F(RunnerWayland, UnderXWaylandAFullScreenStartReadsTheWindowTheServerShowsAfterEachChange) {
  PlayUnderWestonsXWayland(ReadingsGame(kSwitchWhenAsked, 1), [&](Display* display, RunnerProcess& runner) {
    const Window window = FirstStepWindow(display);
    ASSERT_NE(window, 0u) << runner.Output();
    const std::vector<double> full = {1920, 1080, 0, 0, 1920, 1080, 1};
    EXPECT_EQ(Numbers(ReadText(m_saveArea + "/created.txt")), full) << "the instance's creation";
    EXPECT_EQ(Numbers(ReadText(m_saveArea + "/first.txt")), full) << "the first step";
    EXPECT_TRUE(testsupport::WaitUntil([&] { return ClientGeometry(display, window) == "1920x1080 at 0,0"; }, 20ms))
        << ClientGeometry(display, window);

    for (bool toFull : {false, true}) {
      SCOPED_TRACE(toFull ? "full screen again" : "back in a window");
      ASSERT_TRUE(Ask("switch")) << runner.Output();
      const std::string size = toFull ? "1920x1080 at " : "640x480 at ";
      auto read = [&](const auto& v, const std::string& geometry, const auto& corner) {
        return v.size() == 8 && v[7] == (toFull ? 1 : 0) && geometry.rfind(size, 0) == 0 &&
               std::vector<double>{v[3], v[4]} == corner && v[5] == (toFull ? 1920 : 640) &&
               v[6] == (toFull ? 1080 : 480);
      };
      EXPECT_TRUE(ReadsAsTheServerShows(display, window, read));
    }
  });
}

// Through XWayland under weston, which places every window itself: a move it does not make, with
// the size as it was, changes nothing the server could tell of, so nothing answers it. The game
// reads where the server shows the window all the same, after each call.
TEST_F(RunnerWayland, UnderXWaylandAWindowTheCompositorDoesNotMoveReadsWhereTheServerShowsIt) {
  // Each "next" the test leaves makes the next call, numbered in the game's answers.
  gamedata::Writer writer = ReadingsGame(
      "if (n == 1) calls = 0; if (file_exists(\"next\")) { file_delete(\"next\"); calls += 1; answers = string(calls); "
      "switch (calls) { case 1: window_set_position(300, 200); break; case 2: window_center(); break; "
      "case 3: window_set_rectangle(100, 50, 640, 480); break; case 4: window_set_size(640, 480); break; "
      "case 5: window_set_position(window_get_x() + 3, window_get_y()); break; } }");
  PlayUnderWestonsXWayland(std::move(writer), [&](Display* display, RunnerProcess& runner) {
    const Window window = FirstStepWindow(display);
    ASSERT_NE(window, 0u) << runner.Output();
    for (int call = 1; call <= 5; ++call) {
      SCOPED_TRACE("call " + std::to_string(call));
      ASSERT_TRUE(Ask("next")) << runner.Output();
      auto read = [&](const auto& v, const std::string& geometry, const auto& corner) {
        return v.size() == 9 && v[1] == call && geometry.rfind("640x480 at ", 0) == 0 &&
               std::vector<double>{v[4], v[5]} == corner && v[6] == 640 && v[7] == 480;
      };
      EXPECT_TRUE(ReadsAsTheServerShows(display, window, read));
    }
  });
}

// Through XWayland under sway, which manages X windows without framing them and tiles a window it
// is not told has a fixed size: a game that starts in full screen reads the output's rectangle from
// its first event, and leaving full screen gives it back its own window of the game's size.
TEST_F(RunnerWayland, UnderSwaysXWaylandAFullScreenStartReadsTheOutputAndLeavesToAWindowOfItsSize) {
  WaylandCompositor compositor(WaylandCompositor::Kind::SwayWithXWayland);
  if (!compositor.Running()) GTEST_SKIP() << "no headless sway with XWayland: " << compositor.Why();
  testsupport::ScopedEnvironment env{{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", compositor.XDisplay().c_str()}};
  XConnection connection(compositor.XDisplay());
  ASSERT_NE(connection.Get(), nullptr) << compositor.Log();
  Display* display = connection.Get();
  gamedata::Writer writer = ReadingsGame(
      kSwitchWhenAsked, 1);
  std::string game = WriteGame(writer);
  RunnerProcess runner(m_folder, {"-game", game});

  ASSERT_TRUE(testsupport::WaitUntil([&] { return Numbers(ReadText(m_saveArea + "/first.txt")).size() == 7; }, 20ms))
      << runner.Output();
  const std::vector<double> created = Numbers(ReadText(m_saveArea + "/created.txt"));
  ASSERT_EQ(created.size(), 7u);
  const int width = static_cast<int>(created[0]), height = static_cast<int>(created[1]);
  const std::vector<double> full = {double(width), double(height), 0, 0, double(width), double(height), 1};
  EXPECT_EQ(created, full) << "the instance's creation";
  EXPECT_EQ(Numbers(ReadText(m_saveArea + "/first.txt")), full) << "the first step";
  Window window = 0;
  ASSERT_TRUE(testsupport::WaitUntil([&] { return (window = FindNamed(display, DefaultRootWindow(display), "E2E")); },
                                     20ms));
  const std::string output = std::to_string(width) + "x" + std::to_string(height) + " at 0,0";
  EXPECT_TRUE(testsupport::WaitUntil([&] { return ClientGeometry(display, window) == output; }, 20ms))
      << ClientGeometry(display, window);

  std::ofstream(m_saveArea + "/switch") << "1";
  ASSERT_TRUE(testsupport::WaitUntil([&] { return !fs::exists(m_saveArea + "/switch"); }, 5ms)) << runner.Output();
  // Sway puts no frame around an X window: its outer corner is the client's.
  auto windowed = [&](const std::vector<double>& v) {
    return v.size() == 8 && v[7] == 0 && v[5] == 640 && v[6] == 480 &&
           ClientGeometry(display, window) == "640x480 at " + std::to_string(static_cast<int>(v[3])) + "," +
                                                  std::to_string(static_cast<int>(v[4])) &&
           SwayView(compositor).rfind("floating 0 640x480 at ", 0) == 0;
  };
  std::vector<double> v = WaitForValues(windowed);
  EXPECT_TRUE(windowed(v)) << ReadText(m_saveArea + "/values.txt") << "; the server shows "
                           << ClientGeometry(display, window) << "; sway shows " << SwayView(compositor);
  runner.Terminate();
  RunResult result = runner.Wait(30s);
  EXPECT_EQ(result.exitCode, 0) << result.output;
}

// Through XWayland under sway, which answers no move that leaves the window where it is and some
// not at all: a game that centres its window, places it where it stands or moves it by 3 pixels in
// each of 60 steps is never held by a wait for the answer (a second a step before); 60 steps take
// a second, the bound is far beyond.
TEST_F(RunnerWayland, UnderSwaysXWaylandMovesInEveryStepHoldNoStep) {
  WaylandCompositor compositor(WaylandCompositor::Kind::SwayWithXWayland);
  if (!compositor.Running()) GTEST_SKIP() << "no headless sway with XWayland: " << compositor.Why();
  testsupport::ScopedEnvironment env{{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", compositor.XDisplay().c_str()}};
  const char* const batches =
      "if (file_exists(\"centre\")) { file_delete(\"centre\"); batch = \"centre\"; left = 60; } "
      "if (file_exists(\"stay\")) { file_delete(\"stay\"); batch = \"stay\"; left = 60; } "
      "if (file_exists(\"shift\")) { file_delete(\"shift\"); batch = \"shift\"; left = 60; } "
      "if (n == 1) left = 0; "
      "if (left > 0) { "
      "if (batch == \"centre\") window_center(); "
      "if (batch == \"stay\") window_set_position(window_get_x(), window_get_y()); "
      "if (batch == \"shift\") window_set_position(window_get_x() + 3, window_get_y()); "
      "left -= 1; if (left == 0) { g = file_text_open_write(batch + \" done\"); file_text_close(g); } } ";
  gamedata::Writer writer = ReadingsGame(batches);
  std::string game = WriteGame(writer);
  RunnerProcess runner(m_folder, {"-game", game});
  ASSERT_TRUE(testsupport::WaitUntil([&] { return Numbers(ReadText(m_saveArea + "/values.txt")).size() == 8; }, 20ms))
      << runner.Output();
  for (const char* batch : {"centre", "stay", "shift"}) {
    std::ofstream(m_saveArea + "/" + batch) << "1";
    EXPECT_TRUE(testsupport::WaitUntil([&] { return fs::exists(m_saveArea + "/" + batch + " done"); }, 20ms, 30s))
        << "60 steps of " << batch << " took longer than 30 s; the game reads " << ReadText(m_saveArea + "/values.txt");
  }
  runner.Terminate();
  RunResult result = runner.Wait(30s);
  EXPECT_EQ(result.exitCode, 0) << result.output;
}

// SDL's Wayland driver ends the process at its start where the compositor offers no seat, as a
// headless weston does: the game starts on X where the session has an X display (XWayland), and
// otherwise stops start-up, exit code 1, never a crash, with a message on the error output: no
// message box waits on a display where nobody has a keyboard or a pointer to answer it.
TEST_F(RunnerWayland, WhereTheCompositorOffersNoSeatTheGameStartsOnXOrStopsWithAMessage) {
  for (bool withX : {true, false}) {
    SCOPED_TRACE(withX ? "with XWayland" : "without an X display");
    fs::remove(m_saveArea + "/first.txt");
    WaylandCompositor compositor(withX ? WaylandCompositor::Kind::WestonWithXWayland : WaylandCompositor::Kind::Weston);
    if (!compositor.Running()) GTEST_SKIP() << "no headless weston: " << compositor.Why();
    gamedata::Writer writer = ReadingsGame("");
    std::string game = WriteGame(writer);
    testsupport::ScopedEnvironment env{{"SDL_VIDEODRIVER", "wayland"},
                                       {"WAYLAND_DISPLAY", compositor.Socket().c_str()},
                                       {"XDG_RUNTIME_DIR", compositor.RuntimeDir().c_str()},
                                       {"DISPLAY", withX ? compositor.XDisplay().c_str() : nullptr},
                                       {"GDK_BACKEND", nullptr}};
    RunnerProcess runner(m_folder, {"-game", game}, testsupport::kRunnerProgram, true);
    if (withX) {
      auto played = [&] { return Numbers(ReadText(m_saveArea + "/first.txt")).size() == 7; };
      EXPECT_TRUE(testsupport::WaitUntil(played, 20ms)) << runner.Output() << runner.ErrorOutput();
      runner.Terminate();
    }
    RunResult result = runner.Wait(testsupport::kHangBound);
    const std::string errors = runner.ErrorOutput();
    EXPECT_FALSE(result.signalled) << "ended by signal " << result.signal << "\n" << result.output << errors;
    EXPECT_EQ(result.exitCode, withX ? 0 : 1) << result.output << errors;
    EXPECT_NE(result.output.find("The Wayland compositor offers no seat, which SDL's Wayland driver needs"),
              std::string::npos)
        << result.output;
    if (!withX) {
      EXPECT_NE(errors.find("The game's window could not be opened: the Wayland compositor offers no seat"),
                std::string::npos)
          << errors;
      EXPECT_EQ(result.output.find("Entering main loop."), std::string::npos) << result.output;
      // That message alone: the dialog toolkit, which cannot be used there, says nothing.
      std::istringstream lines(errors);
      for (std::string line; std::getline(lines, line);)
        EXPECT_TRUE(line.empty() || line.find("The game's window could not be opened: ") != std::string::npos) << errors;
    }
  }
}

// SDL's Wayland driver under sway, which tiles the windows it is not told have a fixed size: the
// game's window floats at its size, full screen is the compositor's own and covers the output,
// and leaving it gives the floating window at its size back; from the start too.
TEST_F(RunnerWayland, OnSDLsWaylandDriverFullScreenIsTheCompositorsAndTheWindowKeepsItsSize) {
  WaylandCompositor compositor(WaylandCompositor::Kind::Sway);
  if (!compositor.Running()) GTEST_SKIP() << "no headless sway: " << compositor.Why();
  struct Case {
    const char* name;
    uint32_t infoFlags;
  } cases[] = {{"asked for", 0}, {"from the start", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(m_saveArea + "/values.txt");
    gamedata::Writer writer = ReadingsGame(
        kSwitchWhenAsked,
        c.infoFlags);
    std::string game = WriteGame(writer);
    testsupport::ScopedEnvironment env{{"SDL_VIDEODRIVER", "wayland"},
                                       {"WAYLAND_DISPLAY", compositor.Socket().c_str()},
                                       {"XDG_RUNTIME_DIR", compositor.RuntimeDir().c_str()},
                                       {"DISPLAY", nullptr}};
    RunnerProcess runner(m_folder, {"-game", game});
    std::vector<double> v = WaitForValues([](const std::vector<double>& v) { return v.size() == 8; });
    ASSERT_EQ(v.size(), 8u) << runner.Output();
    const int width = static_cast<int>(v[1]), height = static_cast<int>(v[2]);
    const std::string output = std::to_string(width) + "x" + std::to_string(height) + " at 0,0";
    // Full screen and back, as the compositor has the window and as the game reads it.
    bool full = c.infoFlags == 1;
    for (int change = 0; change < 4; ++change, full = !full) {
      SCOPED_TRACE(full ? "in full screen" : "in a window");
      auto shown = [&] {
        const std::string view = SwayView(compositor);
        return full ? view == "floating 1 " + output || view == "tiled 1 " + output
                    : view.rfind("floating 0 640x480 at ", 0) == 0;
      };
      EXPECT_TRUE(testsupport::WaitUntil(shown, 20ms)) << SwayView(compositor);
      auto read = [&](const std::vector<double>& v) {
        return v.size() == 8 && v[7] == (full ? 1 : 0) && v[5] == (full ? width : 640) &&
               v[6] == (full ? height : 480) && (!full || (v[3] == 0 && v[4] == 0));
      };
      v = WaitForValues(read);
      EXPECT_TRUE(read(v)) << ReadText(m_saveArea + "/values.txt");
      std::ofstream(m_saveArea + "/switch") << "1";
      ASSERT_TRUE(testsupport::WaitUntil([&] { return !fs::exists(m_saveArea + "/switch"); }, 5ms)) << runner.Output();
    }
    runner.Terminate();
    RunResult result = runner.Wait(30s);
    EXPECT_EQ(result.exitCode, 0) << result.output;
  }
}

}  // namespace waylandtest
