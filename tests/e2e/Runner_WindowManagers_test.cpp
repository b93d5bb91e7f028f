// The runner's window under the window managers players run, each holding and placing windows its
// own way (tests/support/Window_Manager_Process.h), on a private Xvfb each. What the game reads of
// its window is checked against the server.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "e2e/E2E_GameWindow.h"

// A named namespace: the test files of a folder are compiled together, and the others have helpers
// of the same names.
namespace window_managers_test {

using namespace e2e_game_window;
using namespace std::chrono_literals;

bool Tiling(const std::string& manager) { return manager.find("-tiling") != std::string::npos; }

// A manager that announces no full-screen state the runner can ask for (twm and xmonad announce
// nothing of themselves; lwm's check window does not name itself) and keeps its frame or border
// around the window: the game places full screen itself, and reads it at the frame's corner.
bool KeepsItsFrameInFullScreen(const std::string& manager) {
  return manager == "twm" || manager == "lwm" || manager == "xmonad";
}

// spectrwm floats the game's window where it chooses and makes none of the moves asked.
bool PlacesItself(const std::string& manager) { return manager == "spectrwm"; }

// Why the test of that name is not run under `manager`, or nothing where it is: what each test
// needs of a manager, in one place.
std::string NotUnder(const std::string& test, const std::string& manager) {
  // xmonad floats the window with its 1 px border inside the size asked (a fixed 640x480 window is
  // shown 638x478, and read so): every check of the client's size is off by its border there.
  if (manager == "xmonad" && test != "FullScreenPlacedByTheGameCoversTheScreenWithTheFrameOutside")
    return "xmonad keeps its border inside the size asked";
  // Under a manager that keeps its frame around full screen placed by the game, full screen is read
  // at the frame's corner (RunnerWindowManagers::SkipFullScreenWhereTheFrameStays): the tests of
  // that are run there alone, and the others up to full screen.
  if (test.find("WithTheFrameOutside") != std::string::npos)
    return KeepsItsFrameInFullScreen(manager) ? "" : "full screen of a manager that keeps its frame";
  if (KeepsItsFrameInFullScreen(manager) &&
      (test == "AFullScreenStartReadsFullScreenFromTheFirstEventAndComesBackToAWindow" ||
       test == "LeavingFullScreenOrSwitchingInEveryStepHoldsNoStep" || test == "FullScreenOnOffAndOnAgain" ||
       test == "AltEnterFiveTimesSwitchesEachTime"))
    return "full screen is read at the frame's corner";
  if (test == "AWindowMovedByTheGameWhileTheManagerIsBusyLiesWhereItAsked" && PlacesItself(manager))
    return "the manager makes none of the moves asked";
  if ((test == "AWindowIsCentredByItsOuterRectangleAndFullScreenReadsTheScreen" ||
       test == "AWindowPlacedWhileTheManagerIsBusyIsCentredByItsOuterRectangle" ||
       test == "AWindowMovedByTheGameWhileTheManagerIsBusyLiesWhereItAsked") &&
      Tiling(manager))
    return "the manager tiles the window and places it itself";
  if (test == "AMoveTheManagerRefusesHoldsNoStep" && manager != "i3" && manager != "openbox" && !Tiling(manager))
    return "the refusing managers are i3, openbox and the tiling variants";
  if (test == "AResizableWindowReadsTheSizeATilingManagerGivesIt" && manager != "i3" && !Tiling(manager))
    return "only a tiling manager sizes the window itself";
  if (test == "AltEnterFiveTimesSwitchesEachTime" && manager.rfind("herbstluftwm", 0) == 0)
    return "herbstluftwm's own configuration takes Alt+Enter (Alt+Return starts a terminal)";
  if (test == "AltEnterFiveTimesSwitchesEachTime" && manager == "spectrwm")
    return "spectrwm's own bindings take Alt+Enter (Alt+Return swaps the main window)";
  if (test == "AChangeAskedInTheStepThatLeavesFullScreenIsWhereTheWindowEnds" && manager != "openbox")
    return "one manager that holds full screen stands for the rest";
  return "";
}

// The game under one of the window managers players run.
class RunnerWindowManagers : public GameWindowTest, public testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    const std::string manager = GetParam();
    const std::string program = testsupport::WindowManagerProgram(manager);
    if (!testsupport::ProgramInstalled(program)) GTEST_SKIP() << program << " is not installed";
    // Decided before a server and manager are started for nothing.
    const std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
    if (const std::string why = NotUnder(test.substr(0, test.find('/')), manager); !why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(StartServer());
    m_manager.emplace(m_server->Name(), manager);
    ASSERT_TRUE(m_manager->Ready()) << manager << " did not start";
    // Where the server first put the pointer, which mutter moves as it starts.
    PointAt(960, 540);
  }

  // twm and xmonad keep no list of their clients.
  Window GameWindow() override {
    const std::string manager = GetParam();
    return manager == "twm" || manager == "xmonad" ? NamedWindow() : GameWindowTest::GameWindow();
  }

  // Under a manager that announces no full-screen state and keeps its frame or border around the
  // window (twm, lwm, xmonad), the game's full screen covers the screen with the frame just outside
  // it, and the game reads its place at the frame's corner (the tests ...WithTheFrameOutside hold
  // that): a test runs its checks up to full screen there, and is skipped from it on (true: the
  // test is to return), whatever the checks before found.
  bool SkipFullScreenWhereTheFrameStays() {
    if (!KeepsItsFrameInFullScreen(GetParam())) return false;
    [] { GTEST_SKIP() << "full screen is read at the frame's corner"; }();
    return true;
  }

  // Starts the game in a window and switches full screen that many times, each once the last has
  // been answered: the window covers the screen, or comes back to a window of the game's size at
  // the centred corner, and the game reads it so.
  void ExpectEachSwitch(int times, const std::function<void(Window)>& doSwitch) {
    Start(0);
    const Window window = GameWindow();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(ReadsWhatTheServerShows(window, false));
    for (int i = 0; i < times; ++i) {
      SCOPED_TRACE("switch " + std::to_string(i + 1));
      doSwitch(window);
      if (i % 2 == 0) {
        EXPECT_TRUE(CoversTheScreen(window)) << Text(ClientRect(m_display, window));
        EXPECT_TRUE(ReadsWhatTheServerShows(window, true));
      } else {
        ExpectWindowedAtTheCentredCorner(window);
      }
    }
  }

  // The tiling variants tile every window, one of fixed size too; the other tiling managers float
  // a window of fixed size.
  bool Tiles() const override { return Tiling(GetParam()); }
  bool PlacesItself() const override { return window_managers_test::PlacesItself(GetParam()); }
};

// A game that starts in full screen reads the full-screen window from its first event on, covers
// the screen exactly (no panel or title bar over it), and back in a window is one of its own size
// (a tiling manager floats it rather than tiling it), placed by its outer corner.
TEST_P(RunnerWindowManagers, AFullScreenStartReadsFullScreenFromTheFirstEventAndComesBackToAWindow) {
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
  if (SkipFullScreenWhereTheFrameStays()) return;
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

  if (SkipFullScreenWhereTheFrameStays()) return;
  m_manager->Pause();
  const size_t before = Steps().size();
  EXPECT_TRUE(RunsStepsOfCalls("full")) << "60 steps asking for full screen took longer than "
                                        << kStepsOfCallsBound.count() << " s; the game reads " << Last();
  EXPECT_EQ(FirstChangeAfter(before).rfind("0 0 1920 1080 1 ", 0), 0u) << "while the manager has not answered";
  EXPECT_TRUE(ReadsTheServerUnanswered(window, true));
  m_manager->Resume();
  EXPECT_TRUE(CoversTheScreen(window)) << Text(ClientRect(m_display, window));
  EXPECT_TRUE(ReadsWhatTheServerShows(window, true));
}

// Nor is a game that leaves full screen: with the manager held still (it answers nothing), 60
// steps asking for a window after full screen, and then 60 steps switching in every step, read the
// window the game asked for (its size, at the centred corner) from the first; once the manager goes
// on, the window is there.
TEST_P(RunnerWindowManagers, LeavingFullScreenOrSwitchingInEveryStepHoldsNoStep) {
  Start(0);
  const Window window = GameWindow();
  ASSERT_NE(window, 0u);
  ExpectCentredByItsOuterRectangle(window);
  Switch();
  ASSERT_TRUE(CoversTheScreen(window)) << Text(ClientRect(m_display, window));
  ASSERT_TRUE(ReadsWhatTheServerShows(window, true));
  m_manager->Pause();
  for (const char* batch : {"window", "toggle"}) {
    const size_t before = Steps().size();
    EXPECT_TRUE(RunsStepsOfCalls(batch)) << "60 steps of " << batch << " took longer than "
                                         << kStepsOfCallsBound.count() << " s; the game reads " << Last();
    // The first change read is one asked for: the window at the centred corner, or full screen
    // (the game's flag is that of the step's own call, whose change is read from the next step).
    const std::string first = FirstChangeAfter(before);
    EXPECT_TRUE(first.rfind("640 300 640 480 ", 0) == 0 || first.rfind("0 0 1920 1080 ", 0) == 0)
        << "after " << batch << ", unanswered: " << first;
    EXPECT_TRUE(ReadsTheServerUnanswered(window, false)) << batch;
  }
  m_manager->Resume();
  ExpectWindowedAtTheCentredCorner(window);
}

// A move the manager refuses holds no step either: a tiled window under a tiling manager, and a
// window in full screen. 600 moves in 60 steps; the window stays where the manager holds it.
TEST_P(RunnerWindowManagers, AMoveTheManagerRefusesHoldsNoStep) {
  const std::string manager = GetParam();
  Start(manager == "i3" ? 0x40 : 0);
  const Window window = GameWindow();
  ASSERT_NE(window, 0u);
  if (manager == "i3" || Tiles()) {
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

  // A tiled window stays in its tile, and one the manager places itself where the manager keeps it.
  if (!Tiles() && !PlacesItself()) {
    const Rect before = ClientRect(m_display, window);
    XMoveWindow(m_display, window, 100, 80);
    XFlush(m_display);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return !(ClientRect(m_display, window) == before); }, 20ms))
        << "the manager did not move the window from " << Text(before);
    ASSERT_TRUE(ReadsWhatTheServerShows(window, false)) << "moved by another client";
    expectReadsAskNothing("moved by another client");

    Ask("size");
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] { return ClientRect(m_display, window).width == 800 && ClientRect(m_display, window).height == 600; },
        20ms))
        << Text(ClientRect(m_display, window));
    ASSERT_TRUE(ReadsWhatTheServerShows(window, false)) << "after window_set_size";
    expectReadsAskNothing("after window_set_size");
  }

  if (SkipFullScreenWhereTheFrameStays()) return;
  Switch();
  ASSERT_TRUE(ReadsWhatTheServerShows(window, true)) << "in full screen";
  expectReadsAskNothing("in full screen");
  Switch();
  ASSERT_TRUE(ReadsWhatTheServerShows(window, false)) << "back in a window";
  expectReadsAskNothing("back in a window");
}

// Full screen on, off and on again: each time the window covers the screen, or comes back to a
// window of the game's size at the centred corner, and the game reads it so.
TEST_P(RunnerWindowManagers, FullScreenOnOffAndOnAgain) {
  ExpectEachSwitch(3, [this](Window) { Switch(); });
}

// Alt+Enter five times, each once the last has been answered: full screen, a window, and so on.
TEST_P(RunnerWindowManagers, AltEnterFiveTimesSwitchesEachTime) {
  ExpectEachSwitch(5, [this](Window window) { PressAltEnter(window); });
}

// A manager that announces no full-screen state keeps its frame or border around the window (twm,
// lwm, xmonad): in full screen, placed by the game, the client area covers the screen and the frame
// lies just outside it, on, off and on again, and started so; the game reads the outer corner, the
// frame's.
TEST_P(RunnerWindowManagers, FullScreenPlacedByTheGameCoversTheScreenWithTheFrameOutside) {
  Start(0);
  const Window window = GameWindow();
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(ReadsWhatTheServerShows(window, false));
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE("switch " + std::to_string(i + 1));
    Switch();
    if (i % 2 == 0) ExpectCoveredWithTheFrameOutside(window);
    else ExpectWindowedAtTheCentredCorner(window);
  }
}
TEST_P(RunnerWindowManagers, AFullScreenStartPlacedByTheGameCoversTheScreenWithTheFrameOutside) {
  Start(1);
  const Window window = GameWindow();
  ASSERT_NE(window, 0u);
  ExpectCoveredWithTheFrameOutside(window);
  Switch();
  ExpectWindowedAtTheCentredCorner(window);
}

// Full screen left in the same step as the window is changed: the change is where the window ends.
TEST_P(RunnerWindowManagers, AChangeAskedInTheStepThatLeavesFullScreenIsWhereTheWindowEnds) {
  Start(0);
  const Window window = GameWindow();
  ASSERT_NE(window, 0u);
  ExpectCentredByItsOuterRectangle(window);
  ExpectChangesAskedWhileLeavingFullScreenEndWhereAsked(window);
}

// Every change of the window the game makes ends where it was asked, and the game reads it there.
TEST_P(RunnerWindowManagers, EveryWindowChangeEndsWhereItWasAsked) {
  Start(0);
  const Window window = GameWindow();
  ASSERT_NE(window, 0u);
  // Where the manager keeps its frame, the full-screen window is read at the frame's corner (see
  // SkipFullScreenWhereTheFrameStays), and it covers the screen and comes back where asked.
  ExpectEveryChangeEndsWhereItWasAsked(window, true, !KeepsItsFrameInFullScreen(GetParam()));
}

// The sanitizer build runs the table under managers that stand for the rest (a tiling one, a
// stacking one that publishes its frame, one that frames with a border and holds no full screen,
// one that reads the first move's corner as the client's, one that makes no move): it looks for
// memory faults, which do not depend on the manager, and each manager costs a server and a game
// start per test.
#if defined(__SANITIZE_ADDRESS__)
#define RUNNER_WINDOW_MANAGERS "i3", "openbox", "twm", "fvwm3", "spectrwm"
#else
#define RUNNER_WINDOW_MANAGERS                                                                                     \
  "i3", "awesome", "openbox", "metacity", "mutter", "kwin", "twm", "evilwm", "xfwm4", "marco", "fluxbox", "icewm", \
      "fvwm3", "jwm", "bspwm", "bspwm-tiling", "herbstluftwm", "herbstluftwm-tiling", "lwm", "xmonad", "spectrwm"
#endif
INSTANTIATE_TEST_SUITE_P(Managers, RunnerWindowManagers, testing::Values(RUNNER_WINDOW_MANAGERS),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// The game under a manager that another takes over from while it runs: openbox, taken over by
// openbox and then by i3 (each through --replace), or ended and followed by twm (which has no way
// to take over from one). After each change of manager the game reads its window as the server
// shows it, in the frame the new manager drew (the widths the one before published, or set to 0 as
// it left, count for nothing), a move puts the outer corner, frame or border included, where it was
// asked, and full screen in and out ends at the centred corner.
struct ManagerChange {
  const char* name;
  std::vector<const char*> managers;  // the first started, each later one taking over
};

void PrintTo(const ManagerChange& change, std::ostream* out) { *out << change.name; }

class RunnerWindowManagerChanges : public GameWindowTest, public testing::WithParamInterface<ManagerChange> {
 protected:
  void SetUp() override {
    for (const char* manager : GetParam().managers) {
      const std::string program = testsupport::WindowManagerProgram(manager);
      if (!testsupport::ProgramInstalled(program)) GTEST_SKIP() << program << " is not installed";
    }
    ASSERT_TRUE(StartServer());
    // The widths a manager published may be left behind by it: the frame is read as the server
    // shows it.
    m_outerAsHeld = true;
  }
  void TearDown() override {
    m_runner.reset();
    m_managers.clear();
    GameWindowTest::TearDown();
  }

  // Has `manager` take over the screen: through --replace where it has it, else once the manager
  // that runs has ended.
  void TakeOver(const std::string& manager) {
    const bool replaces = manager == "openbox" || manager == "i3";
    if (!replaces) m_managers.clear();
    m_managers.emplace_back(m_server->Name(), manager, replaces);
    ASSERT_TRUE(m_managers.back().Ready()) << manager << " did not start";
  }

  std::deque<testsupport::WindowManagerProcess> m_managers;  // the one that runs last
};

TEST_P(RunnerWindowManagerChanges, AfterEachChangeOfManagerTheWindowEndsWhereItWasAskedAndIsReadThere) {
  const std::vector<const char*>& managers = GetParam().managers;
  TakeOver(managers[0]);
  Start(0);
  const Window window = NamedWindow();
  ASSERT_NE(window, 0u);
  auto anywhere = [](const Rect&, const Rect&) { return true; };
  auto at = [](int x, int y) {
    return [=](const Rect& outer, const Rect& client) {
      return outer.x == x && outer.y == y && client.width == 640 && client.height == 480;
    };
  };
  ExpectEndsAt(window, std::string("at start-up under ") + managers[0], anywhere);
  Ask("place");
  ExpectEndsAt(window, "window_set_position(300, 200)", at(300, 200));
  for (size_t i = 1; i < managers.size(); ++i) {
    SCOPED_TRACE(std::string("taken over by ") + managers[i]);
    const std::vector<Window> before = Holders(m_display, window);
    TakeOver(managers[i]);
    auto framedAnew = [&] {
      const std::vector<Window> holders = Holders(m_display, window);
      return !holders.empty() && holders != before;
    };
    ASSERT_TRUE(testsupport::WaitUntil(framedAnew, 20ms)) << managers[i] << " never framed the window";
    // A game that never reads the window would hold each check to the bound.
    ExpectEndsAt(window, "as taken over", anywhere);
    if (HasFailure()) return;
    AskPosition(500, 400);
    ExpectEndsAt(window, "window_set_position(500, 400)", at(500, 400));
    Ask("place");
    ExpectEndsAt(window, "window_set_position(300, 200)", at(300, 200));
    if (HasFailure()) return;
  }
  Switch();
  if (std::string(managers.back()) == "twm") {
    ExpectCoveredWithTheFrameOutside(window);
  } else {
    EXPECT_TRUE(CoversTheScreen(window)) << Text(ClientRect(m_display, window));
    EXPECT_TRUE(ReadsWhatTheServerShows(window, true));
  }
  Switch();
  ExpectEndsAt(window, "out of full screen, at the centred corner", at(640, 300));
}

INSTANTIATE_TEST_SUITE_P(Managers, RunnerWindowManagerChanges,
                         testing::Values(ManagerChange{"openbox_openbox_i3", {"openbox", "openbox", "i3"}},
                                         ManagerChange{"openbox_twm", {"openbox", "twm"}}),
                         [](const testing::TestParamInfo<ManagerChange>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace window_managers_test
