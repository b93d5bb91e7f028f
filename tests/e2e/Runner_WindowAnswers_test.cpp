// The runner's window under none, and under a window manager of the test's own that answers in each
// order and time X lets a manager answer (tests/support/Scripted_Window_Manager.h). What the game
// reads of its window is checked against the server.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "e2e/E2E_GameWindow.h"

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

}  // namespace window_answers_test
