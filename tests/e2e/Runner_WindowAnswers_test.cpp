// The runner's window under none, and under a window manager of the test's own that answers in each
// order and time X lets a manager answer (tests/support/Scripted_Window_Manager.h). What the game
// reads of its window is checked against the server.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "e2e/E2E_GameWindow.h"
#include "support/X_Request_Gate.h"

// A named namespace: the test files of a folder are compiled together, and the others have helpers
// of the same names.
namespace window_answers_test {

using namespace e2e_game_window;
using namespace std::chrono_literals;

using Answer = testsupport::ManagerAnswers::Answer;
using FrameBack = testsupport::ManagerAnswers::FrameBack;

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
  // Each step moves from where the game reads the window by two pixels in all. A manager that
  // answers a move first at a passing place (twice, or by the client's corner before the move is
  // made once more) moves what the game reads, and with it where the game asks next: there it ends
  // wherever the game last asked.
  const int x = std::stoi(before), y = std::stoi(before.substr(before.find(' ') + 1));
  const std::optional<testsupport::ManagerAnswers>& answers = GetParam().answers;
  const bool passing = answers && (answers->answer == Answer::Twice || answers->readsClientCorner);
  ExpectEndsAt(window, "after the moves", [&](const Rect& outer, const Rect&) {
    return passing || (outer.y == y && outer.x > x && outer.x <= x + 120);
  });
}

testsupport::ManagerAnswers Answers(Answer answer, bool frame, bool placesAtOrigin = false, bool announces = true) {
  testsupport::ManagerAnswers answers;
  answers.answer = answer;
  answers.frame = frame;
  answers.placesAtOrigin = placesAtOrigin;
  answers.announces = announces;
  return answers;
}
// Framed by a 20 px title and 4 px at the other sides.
testsupport::ManagerAnswers Framed(Answer answer, std::function<void(testsupport::ManagerAnswers&)> also = {}) {
  testsupport::ManagerAnswers answers = Answers(answer, true);
  answers.side = 4;
  if (also) also(answers);
  return answers;
}

// Those answers, as `also` changes them.
testsupport::ManagerAnswers With(testsupport::ManagerAnswers answers,
                                 const std::function<void(testsupport::ManagerAnswers&)>& also) {
  also(answers);
  return answers;
}

INSTANTIATE_TEST_SUITE_P(
    Answers, RunnerWindowAnswers,
    testing::Values(
        AnswerCase{"None", std::nullopt}, AnswerCase{"AtOnce", Answers(Answer::AtOnce, false)},
        AnswerCase{"AtOnceFramed", Answers(Answer::AtOnce, true)}, AnswerCase{"Late", Answers(Answer::Late, false)},
        AnswerCase{"LateFramed", Answers(Answer::Late, true)},
        AnswerCase{"NoticeThenLate", Answers(Answer::NoticeThenLate, false)},
        AnswerCase{"NoticeThenLateFramed", Answers(Answer::NoticeThenLate, true)},
        AnswerCase{"NoticeThenLatePlacingAtTheOrigin", Answers(Answer::NoticeThenLate, false, true)},
        AnswerCase{"NoticeThenLateFramedPlacingAtTheOrigin", Answers(Answer::NoticeThenLate, true, true)},
        AnswerCase{"LateAnnouncingNothing", Answers(Answer::Late, false, false, false)},
        AnswerCase{"Clamping", With(Answers(Answer::AtOnce, false), [](auto& a) { a.clamps = true; })},
        AnswerCase{"ClampingFramed", Framed(Answer::AtOnce, [](auto& a) { a.clamps = true; })},
        AnswerCase{"Twice", Framed(Answer::Twice)}, AnswerCase{"OutOfOrder", Framed(Answer::OutOfOrder)},
        AnswerCase{"ReadingTheClientCorner", Framed(Answer::AtOnce, [](auto& a) { a.readsClientCorner = true; })},
        AnswerCase{"LateFramedHoldingFullScreen", Framed(Answer::Late, [](auto& a) { a.delay = 1500ms; })},
        AnswerCase{"LateFramedHoldingFullScreenPuttingTheFrameBackNever",
                   Framed(Answer::Late, [](auto& a) { a.frameBack = FrameBack::Never; })},
        AnswerCase{"LateFramedPlacingFullScreenItself",
                   With(Answers(Answer::Late, true), [](auto& a) { a.delay = 1500ms, a.fullscreen = false; })},
        AnswerCase{"LateFramedPuttingTheFrameBackLatePlacingFullScreenItself",
                   Framed(Answer::Late, [](auto& a) {
                     a.delay = 700ms, a.fullscreen = false, a.frameBack = FrameBack::Late;
                   })}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

// Full screen left in the same step as the window is changed: the change is where it ends, with no
// manager, and under a framing one holding full screen that answers at once or late.
class RunnerWindowLeavingAnswers : public RunnerWindowAnswers {};

TEST_P(RunnerWindowLeavingAnswers, AChangeAskedInTheStepThatLeavesFullScreenIsWhereTheWindowEnds) {
  Start(0);
  const Window window = GameWindow();
  ASSERT_NE(window, 0u);
  ExpectEndsAt(window, "at start-up", [](const Rect&, const Rect&) { return true; });
  ExpectChangesAskedWhileLeavingFullScreenEndWhereAsked(window);
}

INSTANTIATE_TEST_SUITE_P(Answers, RunnerWindowLeavingAnswers,
                         testing::Values(AnswerCase{"None", std::nullopt},
                                         AnswerCase{"FramedAllRound", Framed(Answer::AtOnce)},
                                         AnswerCase{"LateFramedAllRound", Framed(Answer::Late)}),
                         [](const testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

// The game under the test's own manager answering one way, for the checks that only it calls for.
class RunnerWindowAnswer : public GameWindowTest {
 protected:
  void SetUp() override { ASSERT_TRUE(StartServer()); }
  // Starts the manager and the game, and waits until the game's window has ended somewhere.
  Window StartUnder(const testsupport::ManagerAnswers& answers) {
    m_scripted.emplace(m_server->Name(), answers);
    EXPECT_TRUE(m_scripted->Ready());
    Start(0);
    const Window window = GameWindow();
    if (window) ExpectEndsAt(window, "at start-up", [](const Rect&, const Rect&) { return true; });
    return window;
  }
  Window GameWindow() override { return NamedWindow(); }
  // Waits until the game has logged that many more steps.
  void AwaitSteps(size_t count) {
    const size_t steps = Steps().size() + count;
    EXPECT_TRUE(testsupport::WaitUntil([&] { return Steps().size() >= steps; }, 5ms));
  }
};

std::function<bool(const Rect&, const Rect&)> OuterAt(int x, int y) {
  return [=](const Rect& outer, const Rect&) { return outer.x == x && outer.y == y; };
}

// A manager that declines a move answers with a notice of the place the window keeps: the game
// reads that place from the step after, and the window is not moved again.
TEST_F(RunnerWindowAnswer, ADeclinedMoveIsReadWhereTheWindowStays) {
  const Window window = StartUnder(Framed(Answer::Decline));
  ASSERT_NE(window, 0u);
  const Rect before = OuterRect(m_display, window);
  for (auto [x, y] : {std::pair{300, 200}, std::pair{1700, 900}}) {
    AskPosition(x, y);
    ExpectEndsAt(window, "window_set_position(" + std::to_string(x) + ", " + std::to_string(y) + ")",
                 OuterAt(before.x, before.y));
  }
}

// A manager that snaps the frame's corner to a grid of 10 pixels: each move ends on the grid
// where it put the window, and a centring asked soon after a move is centred on the grid, not
// moved by what the manager made of the move.
TEST_F(RunnerWindowAnswer, AMoveSnappedToAGridEndsWhereTheManagerSnappedIt) {
  const Window window = StartUnder(Framed(Answer::AtOnce, [](auto& a) { a.grid = 10; }));
  ASSERT_NE(window, 0u);
  AskPosition(303, 207);
  ExpectEndsAt(window, "window_set_position(303, 207)", OuterAt(300, 210));
  AskPosition(101, 99);
  AwaitSteps(5);
  Ask("middle");
  // The outer rectangle is 648x504: centred at 636,288.
  ExpectEndsAt(window, "window_set_position(101, 99), and window_center() five steps later", OuterAt(640, 290));
}

// A manager that holds two moves and answers the later first ends where it put the window last,
// at the earlier move's place: the game reads it there and does not move it again.
TEST_F(RunnerWindowAnswer, MovesAnsweredOutOfOrderEndWhereTheManagerPutTheWindowLast) {
  const Window window = StartUnder(Framed(Answer::OutOfOrder, [](auto& a) { a.delay = 1000ms; }));
  ASSERT_NE(window, 0u);
  AskPosition(300, 200);
  AskPosition(500, 400);
  ExpectEndsAt(window, "window_set_position(300, 200), then (500, 400)", OuterAt(300, 200));
}

// The same with the answers made while the game is held (as a busy machine holds it): its next
// look finds only where the manager put the window last, the earliest move's place, and the
// answers to the later moves among the events before it. Each answer counts for its move: the game
// reads the window where the server shows it from the step after, not the last place asked.
TEST_F(RunnerWindowAnswer, MovesAnsweredOutOfOrderWhileTheGameIsHeldAreReadWhereTheServerShowsThem) {
  const Window window = StartUnder(Framed(Answer::OutOfOrder));
  ASSERT_NE(window, 0u);
  const size_t before = m_scripted->Requests();
  ASSERT_TRUE(Walks(300, 200, 0, 20, 3));
  ASSERT_TRUE(testsupport::WaitUntil([&] { return m_scripted->Requests() >= before + 3; }, 5ms));
  kill(m_runner->Pid(), SIGSTOP);
  const bool answered = testsupport::WaitUntil([&] { return m_scripted->Idle(); }, 10ms);
  kill(m_runner->Pid(), SIGCONT);
  ASSERT_TRUE(answered);
  ExpectEndsAt(window, "three moves, answered the last first while the game was held", OuterAt(300, 200));
}

// Full screen placed by the game under a framing manager that takes the frame off, and puts it
// back, late: the runner sends its changes and reads the answers as they come, asking the server
// nothing over and over while the manager has not answered (a wait for the frame would), in and
// out of full screen.
TEST_F(RunnerWindowAnswer, FullScreenPlacedByTheGameWaitsForNoFrame) {
  const Window window = StartUnder(Framed(Answer::Late, [](auto& a) { a.delay = 1500ms, a.fullscreen = false; }));
  ASSERT_NE(window, 0u);
  testsupport::RequestLog requests(m_server->Name(), window);
  ASSERT_TRUE(requests.Ready()) << "the server has no RECORD extension";
  constexpr int kGetInputFocus = 43;  // the round trip of every wait for the server
  for (const char* way : {"into full screen", "out of full screen"}) {
    Ask("marked switch");
    const std::optional<size_t> trips = requests.Between("switch asked", "switch made", kGetInputFocus);
    ASSERT_TRUE(trips.has_value()) << way;
    EXPECT_LE(*trips, 40u) << way << ": the runner asked the server again and again";
    EXPECT_TRUE(testsupport::WaitUntil([&] { return m_scripted->Idle(); }, 10ms)) << way;
  }
  ExpectEndsAt(window, "out of full screen, at the centred corner", OuterAt(640, 300));
}

// A run of moves, one a step, under a manager that answers each late, in order: the answer to an
// earlier move comes after later ones were asked, and shows the window where that earlier move put
// it: the client's corner where a later move asked for the frame's, where the moves go by the
// frame's widths or a fraction of them. The window ends where the last move asked, the game reads it
// there, and the runner sends no move of its own beyond the game's.
struct LaggingCase {
  const char* name;
  int right, down;  // by that much a move
  int moves;        // one a step
  testsupport::ManagerAnswers answers;
};

void PrintTo(const LaggingCase& lagging, std::ostream* out) { *out << lagging.name; }

class RunnerWindowLaggingAnswers : public RunnerWindowAnswer, public testing::WithParamInterface<LaggingCase> {};

TEST_P(RunnerWindowLaggingAnswers, MovesAnsweredLateEndWhereTheLastWasAskedAndTheRunnerMovesNothingMore) {
  const LaggingCase& lagging = GetParam();
  const Window window = StartUnder(lagging.answers);
  ASSERT_NE(window, 0u);
  testsupport::RequestLog requests(m_server->Name(), window);
  ASSERT_TRUE(requests.Ready()) << "the server has no RECORD extension";
  const int lastX = 300 + (lagging.moves - 1) * lagging.right, lastY = 200 + (lagging.moves - 1) * lagging.down;
  ASSERT_TRUE(Walks(300, 200, lagging.right, lagging.down, lagging.moves)) << "the game never made its moves";
  ExpectEndsAt(window,
               "window_set_position(300 + " + std::to_string(lagging.right) + " k, 200 + " +
                   std::to_string(lagging.down) + " k) in each of " + std::to_string(lagging.moves) + " steps",
               [&](const Rect& outer, const Rect& client) {
                 return outer.x == lastX && outer.y == lastY && client.width == 640 && client.height == 480;
               });
  Ask("mark");
  constexpr int kConfigureWindow = 12;
  const std::optional<size_t> moves = requests.Between("walk begins", "marked", kConfigureWindow);
  ASSERT_TRUE(moves.has_value());
  EXPECT_EQ(*moves, static_cast<size_t>(lagging.moves)) << "window configurations sent for the game's moves";
}

// Framed by a 20 px title alone, answering each request that late, and at least `spacing` after its
// last answer: a run of moves, one a step, leaves it further and further behind, each answer read on
// its own.
testsupport::ManagerAnswers TitledLate(std::chrono::milliseconds delay, std::chrono::milliseconds spacing = 50ms) {
  return With(Answers(Answer::Late, true), [=](auto& a) { a.delay = delay, a.spacing = spacing; });
}
// Framed by a 20 px title and 4 px at the other sides, likewise.
testsupport::ManagerAnswers FramedLate(std::chrono::milliseconds delay) {
  return Framed(Answer::Late, [=](auto& a) { a.delay = delay, a.spacing = 50ms; });
}

INSTANTIATE_TEST_SUITE_P(
    Answers, RunnerWindowLaggingAnswers,
    testing::Values(LaggingCase{"Titled20msEachBy20", 0, 20, 30, TitledLate(20ms, 0ms)},
                    LaggingCase{"Titled50msBy20", 0, 20, 30, TitledLate(50ms)},
                    LaggingCase{"Titled300msBy20", 0, 20, 30, TitledLate(300ms)},
                    LaggingCase{"Titled50msBy10", 0, 10, 30, TitledLate(50ms)},
                    LaggingCase{"Framed50msBy4And20", 4, 20, 30, FramedLate(50ms)},
                    LaggingCase{"Framed300msBy4And20", 4, 20, 30, FramedLate(300ms)},
                    LaggingCase{"TwoMovesTitled500ms", 0, 20, 2, TitledLate(500ms)},
                    LaggingCase{"TwoMovesTitled1000ms", 0, 20, 2, TitledLate(1000ms)}),
    [](const testing::TestParamInfo<LaggingCase>& info) { return std::string(info.param.name); });

std::function<bool(const Rect&, const Rect&)> OuterAtSized(int x, int y, int width, int height) {
  return [=](const Rect& outer, const Rect& client) {
    return outer.x == x && outer.y == y && client.width == width && client.height == height;
  };
}

// Full screen held by a framing manager that answers 1.5 s late, asked for and left again half a
// second later, before the manager has answered going in: once the manager has answered both, the
// window is back at the centred corner, at its size.
TEST_F(RunnerWindowAnswer, FullScreenLeftBeforeTheManagerAnswersGoingInEndsAtTheCentredCorner) {
  const Window window = StartUnder(Framed(Answer::Late, [](auto& a) { a.delay = 1500ms; }));
  ASSERT_NE(window, 0u);
  AskWith("full for", {30});
  ASSERT_TRUE(testsupport::WaitUntil([&] { return fs::exists(m_saveArea + "/full for done"); }, 5ms));
  ExpectEndsAt(window, "full screen for 30 steps", OuterAtSized(640, 300, 640, 480));
}

// The same, asked in the game's first step and left ten steps later, both before the manager has
// answered the window's placing at start-up.
TEST_F(RunnerWindowAnswer, FullScreenAskedBeforeTheStartUpPlacingIsAnsweredEndsAtTheCentredCorner) {
  m_scripted.emplace(m_server->Name(), Framed(Answer::Late, [](auto& a) { a.delay = 1500ms; }));
  ASSERT_TRUE(m_scripted->Ready());
  fs::create_directories(m_saveArea);
  std::ofstream(m_saveArea + "/full for") << "10\n";
  Start(0);
  const Window window = GameWindow();
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return fs::exists(m_saveArea + "/full for done"); }, 5ms));
  ExpectEndsAt(window, "full screen from the first step for 10 steps", OuterAtSized(640, 300, 640, 480));
}

// A manager that makes none of the moves asked and tells nothing of them (spectrwm with a window it
// floats): the window stays where it is, and the game reads it there once the manager has had its
// time to answer, and from then on.
TEST_F(RunnerWindowAnswer, AMoveTheManagerNeverAnswersIsReadWhereTheWindowStays) {
  const Window window = StartUnder(Answers(Answer::Never, false));
  ASSERT_NE(window, 0u);
  const Rect before = Outer(window);
  AskPosition(300, 200);
  // Read as asked first (the game has taken the move), then, with no answer, as the server shows.
  const size_t asked = Steps().size();
  auto readAsAsked = [&] {
    const std::vector<std::string> lines = Steps();
    for (size_t i = asked; i < lines.size(); ++i)
      if (lines[i].find(" 300 200 ") != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(testsupport::WaitUntil(readAsAsked, 5ms)) << "the move is not read as asked: " << Last();
  const std::string reads = Reads(before, ClientRect(m_display, window));
  EXPECT_TRUE(testsupport::WaitUntil([&] { return Last().rfind(reads, 0) == 0; }, 20ms))
      << "the server shows " << reads << "; the game reads " << Last();
  const size_t from = Steps().size();
  ASSERT_TRUE(testsupport::WaitUntil([&] { return Steps().size() >= from + 30; }, 5ms));
  const std::vector<std::string> lines = Steps();
  for (size_t i = from; i < lines.size(); ++i) {
    const std::string values = lines[i].substr(std::min(lines[i].size(), lines[i].find(' ') + 1));
    ASSERT_EQ(values.rfind(reads, 0), 0u) << "line " << i << " reads " << values << "; the server shows " << reads;
  }
  EXPECT_EQ(Text(Outer(window)), Text(before)) << "the manager moved the window";
}

// A frame whose widths the manager publishes as 0 while it holds the window: the window's outer
// rectangle is the frame the server shows, the window is centred by it at start-up, and a move
// puts the frame's corner where it was asked.
TEST_F(RunnerWindowAnswer, AFramePublishedAsNoneIsTheFrameTheServerShows) {
  m_outerAsHeld = true;
  const Window window =
      StartUnder(Framed(Answer::AtOnce, [](auto& a) { a.published = testsupport::ManagerAnswers::Published::Zero; }));
  ASSERT_NE(window, 0u);
  if (HasFailure()) return;
  // The frame is 648x504. A game that never reads the window would hold each check to the bound.
  ExpectEndsAt(window, "at start-up, centred", OuterAtSized(636, 288, 640, 480));
  if (HasFailure()) return;
  Ask("place");
  ExpectEndsAt(window, "window_set_position(300, 200)", OuterAtSized(300, 200, 640, 480));
}

// A manager that publishes its frame's widths, and sets them to 0 as it leaves (as openbox does),
// replaced by one that frames the window and publishes nothing: the widths left behind are no
// longer the frame's; the frame the server shows is.
TEST_F(RunnerWindowAnswer, FrameWidthsLeftByAManagerThatWasReplacedCountForNothing) {
  const Window window =
      StartUnder(With(Answers(Answer::AtOnce, true), [](auto& a) { a.zeroesExtentsAsItLeaves = true; }));
  ASSERT_NE(window, 0u);
  m_scripted.reset();
  m_scripted.emplace(m_server->Name(), Framed(Answer::AtOnce, [](auto& a) {
    a.published = testsupport::ManagerAnswers::Published::Nothing;
    a.adopts = true;
  }));
  ASSERT_TRUE(m_scripted->Ready());
  m_outerAsHeld = true;
  ASSERT_TRUE(testsupport::WaitUntil([&] { return !Holders(m_display, window).empty(); }, 20ms))
      << "the new manager did not frame the window";
  // A game that never reads the window would hold each check to the bound.
  ExpectEndsAt(window, "taken over by the new manager", [](const Rect&, const Rect&) { return true; });
  if (HasFailure()) return;
  Ask("place");
  ExpectEndsAt(window, "window_set_position(300, 200)", OuterAtSized(300, 200, 640, 480));
  if (HasFailure()) return;
  Ask("middle");
  ExpectEndsAt(window, "window_center()", OuterAtSized(636, 288, 640, 480));
}

// A change that falls between the game's reads of its window, as a manager's two changes may on a
// busy machine (bspwm puts a window back from full screen bare and then gives it its border
// again): the game has read the corner without the border and then the border, a place the window
// never had. The gate in front of the server makes the change fall there every time. That read
// answers nothing and shows no misreading of the move asked meanwhile: the move is made once, and
// the window ends where asked.
TEST_F(RunnerWindowAnswer, AChangeBetweenTheReadsOfTheWindowShowsNoMisreadMove) {
  testsupport::XRequestGate gate(m_server->Name());
  ASSERT_FALSE(gate.Name().empty()) << "no display of the test's own";
  m_runnerDisplay = gate.Name();
  Start(0);
  const Window window = GameWindow();
  ASSERT_NE(window, 0u);
  // Once the game has placed its window at start-up (which would undo the test's place).
  ExpectEndsAt(window, "at start-up", [](const Rect&, const Rect&) { return true; });
  if (HasFailure()) return;
  // The border bspwm draws on the window itself.
  XWindowChanges bordered{};
  bordered.x = bordered.y = 100;
  bordered.border_width = 1;
  XConfigureWindow(m_display, window, CWX | CWY | CWBorderWidth, &bordered);
  XSync(m_display, False);
  ExpectEndsAt(window, "with a border", OuterAt(100, 100));
  if (HasFailure()) return;
  // From here the test is the window's manager: the game's changes come to it as requests, which
  // it carries out as asked once it has made its own change.
  Display* manager = XOpenDisplay(m_server->Name().c_str());
  ASSERT_NE(manager, nullptr);
  XSelectInput(manager, DefaultRootWindow(manager), SubstructureRedirectMask);
  XSync(manager, False);
  auto carryOut = [manager] {
    while (XPending(manager)) {
      XEvent event;
      XNextEvent(manager, &event);
      if (event.type != ConfigureRequest) continue;
      const XConfigureRequestEvent& r = event.xconfigurerequest;
      XWindowChanges asked{r.x, r.y, r.width, r.height, 0, 0, 0};
      XConfigureWindow(manager, r.window, r.value_mask & (CWX | CWY | CWWidth | CWHeight), &asked);
    }
    XSync(manager, False);
  };
  // ConfigureWindow (12) of the game's window's corner; the corner it names.
  auto move = [window](const testsupport::XRequestGate::Request& r) {
    return r.Opcode() == 12 && r.Word(4) == window && (r.Word(8) & (CWX | CWY)) == (CWX | CWY);
  };
  const size_t movesBefore = gate.Count(move);
  gate.HoldAfter([&](const auto&, const auto& r) { return move(r) && r.Word(12) == 640 && r.Word(16) == 300; });
  AskPosition(640, 300);
  ASSERT_TRUE(gate.Held(testsupport::kHangBound)) << "the game never asked the move";
  // The manager moves the window there without its border...
  XWindowChanges bare{};
  bare.x = 640, bare.y = 300;
  XConfigureWindow(manager, window, CWX | CWY | CWBorderWidth, &bare);
  XSync(manager, False);
  // ...and gives it its border back once the game has read the client's corner (XGetWindowAttributes,
  // which ends with GetGeometry, 14, then TranslateCoordinates, 40, of the window), before the game
  // reads the border.
  gate.HoldAfter([window](const auto& earlier, const auto& r) {
    return r.Opcode() == 40 && r.Word(4) == window && earlier.Opcode() == 14 && earlier.Word(4) == window;
  });
  ASSERT_TRUE(gate.Held(testsupport::kHangBound)) << "the game never read its window's corner";
  XSetWindowBorderWidth(manager, window, 1);
  XSync(manager, False);
  gate.Release();
  for (size_t steps = Steps().size() + 30; Steps().size() < steps;) {
    carryOut();
    std::this_thread::sleep_for(5ms);
  }
  carryOut();
  ExpectEndsAt(window, "window_set_position(640, 300)", OuterAt(640, 300));
  EXPECT_EQ(gate.Count(move), movesBefore + 1) << "the move was made again";
  XCloseDisplay(manager);
}

}  // namespace window_answers_test
