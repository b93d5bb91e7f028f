// Which open request a window manager's answer answers, told by what the answer shows, whatever
// order and time it comes in.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/window/x11/Window_X11Requests.h"

namespace {

using Clock = X11Requests::Clock;
using namespace std::chrono_literals;

constexpr int kTitle[4] = {20, 0, 0, 0};     // a 20 px title frame
constexpr int kFramed[4] = {20, 4, 4, 4};    // a title and 4 px at the other sides
constexpr int kFrameless[4] = {0, 0, 0, 0};
constexpr int kTwm[4] = {21, 2, 2, 2};       // a 19 px title inside a 2 px border

// The server showing the client's corner at (x, y) in a frame of those widths.
X11Requests::Shown At(int x, int y, const int frame[4] = kTitle) {
  X11Requests::Shown shown;
  shown.x = x, shown.y = y, shown.width = 640, shown.height = 480;
  std::copy(frame, frame + 4, shown.frame);
  return shown;
}

std::string Place(const X11Requests& requests) {
  const auto asked = requests.PlaceAsked();
  return asked ? std::to_string(asked->first) + "," + std::to_string(asked->second) : "server";
}

// Moves of the outer corner to (300, 200 + 20 k) by a 20 px title, one a step, answered in order
// two requests behind: each answer shows the client where the next move asks the frame's corner,
// and is that move's answer nonetheless. None is made again, and the last stays read as asked
// until its own answer.
TEST(WindowX11Requests, AnswersLaggingBehindARunOfMovesAnswerTheirOwnMoveAndNoneIsMadeAgain) {
  X11Requests requests;
  const Clock::time_point start = Clock::now();
  std::optional<X11Requests::Again> again;
  for (int k = 0; k < 30; ++k) {
    requests.Move(300, 220 + 20 * k, kTitle, 300, 200 + 20 * k, false, true, start + k * 16ms);
    if (k < 2) continue;
    // The answer to move k - 2: the client at (300, 220 + 20 (k - 2)).
    EXPECT_TRUE(requests.ShowPlace(At(300, 220 + 20 * (k - 2)), true, false, start + k * 16ms, &again)) << k;
    EXPECT_FALSE(again) << "a move made again after move " << k;
    EXPECT_EQ(Place(requests), "300," + std::to_string(220 + 20 * k)) << k;
  }
  for (int k = 28; k < 30; ++k) requests.ShowPlace(At(300, 220 + 20 * k), true, false, start + 500ms, &again);
  EXPECT_FALSE(again);
  EXPECT_FALSE(requests.MovesOpen());
  EXPECT_EQ(Place(requests), "server");
}

// Each way an answer can show the window, against the moves still open: which are answered, what
// reads as asked after it, and what is made once more.
struct ShowCase {
  const char* name;
  std::vector<std::pair<int, int>> moves;  // client corners asked, oldest first, by `frame`
  const int* frame;
  X11Requests::Shown shown;
  bool changed;
  bool notice;
  std::string reads;     // after the answer: the asked place still read, or "server"
  bool movesOpen;        // whether a move is still open after it
  std::optional<std::pair<int, int>> again;  // the corner named when asked once more
};

void PrintTo(const ShowCase& c, std::ostream* out) { *out << c.name; }

class WindowX11RequestsShown : public testing::TestWithParam<ShowCase> {};

TEST_P(WindowX11RequestsShown, AnswersWhatItShows) {
  const ShowCase& c = GetParam();
  X11Requests requests;
  const Clock::time_point now = Clock::now();
  for (auto [x, y] : c.moves) requests.Move(x, y, c.frame, x - c.frame[1], y - c.frame[0], false, true, now);
  std::optional<X11Requests::Again> again;
  requests.ShowPlace(c.shown, c.changed, c.notice, now, &again);
  EXPECT_EQ(Place(requests), c.reads);
  EXPECT_EQ(requests.MovesOpen(), c.movesOpen);
  ASSERT_EQ(again.has_value(), c.again.has_value());
  if (!again) return;
  EXPECT_EQ(again->namedX, c.again->first);
  EXPECT_EQ(again->namedY, c.again->second);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, WindowX11RequestsShown,
    testing::Values(
        ShowCase{"WhereAsked", {{300, 220}}, kTitle, At(300, 220), true, false, "server", false, std::nullopt},
        // The frame where the outer corner was asked, in a frame of other widths: the outer corner
        // is what the game asked for.
        ShowCase{"OuterWhereAskedInAnotherFrame", {{304, 220}}, kFramed, At(300, 220, kTitle), true, false, "server",
                 false, std::nullopt},
        // Without a frame, the client where it was asked.
        ShowCase{"TheClientWhereAskedWithoutAFrame", {{304, 220}}, kFramed, At(304, 220, kFrameless), true, false,
                 "server", false, std::nullopt},
        ShowCase{"TheEarlierOfTwo", {{300, 220}, {300, 240}}, kTitle, At(300, 220), true, false, "300,240", true,
                 std::nullopt},
        ShowCase{"TheLaterOfTwoAnswersBoth", {{300, 220}, {300, 240}}, kTitle, At(300, 240), true, false, "server",
                 false, std::nullopt},
        // Snapped, clamped or declined: the manager's own place, read from now on; the move stays
        // open for an answer that comes later.
        ShowCase{"Snapped", {{303, 227}}, kTitle, At(300, 230), true, false, "server", true, std::nullopt},
        ShowCase{"DeclinedWithANotice", {{300, 220}}, kTitle, At(640, 300), false, true, "server", true, std::nullopt},
        // An event that shows nothing new and is no notice ends nothing.
        ShowCase{"NothingNew", {{300, 220}}, kTitle, At(640, 300), false, false, "300,220", true, std::nullopt},
        // The client put where the frame's corner was asked: made once more by the client's corner.
        ShowCase{"TheFramesCornerReadAsTheClients", {{300, 220}}, kTitle, At(300, 200), true, false, "300,220", true,
                 std::pair{300, 220}},
        // The frame's corner read as that inside a 2 px border (twm): the border lies outside the
        // place named, and the client 2 px up and left of where it was wanted; named again 2 px on.
        ShowCase{"TheFramesCornerReadInsideItsBorder", {{302, 221}}, kTwm, At(300, 219, kTwm), true, false,
                 "302,221", true, std::pair{302, 202}},
        // That answer to an earlier move, while a later one is open: only the later one is read on,
        // nothing is made again (the later one's answer puts the window where it asked).
        ShowCase{"AMisreadEarlierMove", {{300, 220}, {500, 420}}, kTitle, At(300, 200), true, false, "500,420", true,
                 std::nullopt},
        // The client where the newest move asks the frame, but the frame where the one before asked
        // it: the answer to the one before, and nothing is made again.
        // The answer to the earlier of two moves looked at again, once it has answered: it shows
        // the client where the later one asks the frame, and is no answer to it.
        ShowCase{"AnAnswerLookedAtAgain", {{300, 240}}, kTitle, At(300, 220), false, false, "300,240", true,
                 std::nullopt},
        ShowCase{"AnAnswerThatLooksMisreadButIsAnother", {{300, 220}, {300, 240}}, kTitle, At(300, 220), true, false,
                 "300,240", true, std::nullopt}),
    [](const testing::TestParamInfo<ShowCase>& info) { return std::string(info.param.name); });

// Leaving full screen, the manager has put the window back at a place of its own, the client where
// the move asked now names the frame's corner; looked at again before the manager takes the move
// (the place read otherwise in between), it is still the place from before the move: no answer to
// it, and no misreading to make it again for. So too where only the frame's far edges have changed
// since (fluxbox draws the handle at its bottom edge after it has put the window back): the corners
// are the place. The manager's answer then puts the window where asked.
TEST(WindowX11Requests, ThePlaceShownWhenAMoveWasAskedIsNoMisreadingOfIt) {
  constexpr int kWithoutHandle[4] = {20, 1, 1, 1}, kWithHandle[4] = {20, 1, 7, 1};
  const std::pair<const int*, const int*> framesBeforeAndAfter[] = {{kTitle, kTitle}, {kWithoutHandle, kWithHandle}};
  for (const auto& [then, later] : framesBeforeAndAfter) {
    SCOPED_TRACE("a frame of bottom " + std::to_string(then[2]) + ", then " + std::to_string(later[2]));
    X11Requests requests;
    const Clock::time_point now = Clock::now();
    std::optional<X11Requests::Again> again;
    const X11Requests::Shown before = At(640, 300, then);
    const int wantedX = 640 + later[1], wantedY = 300 + later[0];
    requests.Move(wantedX, wantedY, later, 640, 300, false, true, now, &before);
    requests.ShowPlace(At(640, 300, later), true, true, now, &again);
    EXPECT_FALSE(again) << "made again from the place the window had before the move";
    requests.ShowPlace(At(wantedX, wantedY, later), true, true, now, &again);
    EXPECT_FALSE(again);
    EXPECT_FALSE(requests.MovesOpen());
    EXPECT_EQ(Place(requests), "server");
  }
}

// Leaving full screen, a manager may put the window at a place of its own before it has given it
// the size asked with the move (bspwm puts it back where it floated, the border around it, while it
// still has the screen's size): the client may lie where the corner was named, as if the manager
// read it as the client's. While the size asked is on its way, that place shows no misreading, and
// the manager's answer then ends the move; once the window has the size asked, the same place does.
TEST(WindowX11Requests, APlaceShownBeforeTheSizeAskedWithTheMoveIsNoMisreading) {
  constexpr int kBorder[4] = {1, 1, 1, 1};
  for (const bool sized : {false, true}) {
    SCOPED_TRACE(sized ? "at the size asked" : "at the screen's size");
    X11Requests requests;
    const Clock::time_point now = Clock::now();
    std::optional<X11Requests::Again> again;
    X11Requests::Shown before = At(0, 0, kFrameless);
    before.width = 1920, before.height = 1080;
    requests.Size(640, 480, now);
    requests.Move(641, 301, kBorder, 640, 300, false, true, now, &before);
    X11Requests::Shown shown = At(640, 300, kBorder);
    if (!sized) shown.width = 1920, shown.height = 1080;
    requests.ShowSize(shown.width, shown.height, false, false);
    requests.ShowPlace(shown, true, false, now, &again);
    EXPECT_EQ(again.has_value(), sized);
    if (sized) continue;
    requests.ShowSize(640, 480, true, false);
    requests.ShowPlace(At(641, 301, kBorder), true, false, now, &again);
    EXPECT_FALSE(again);
    EXPECT_FALSE(requests.MovesOpen()) << "the manager's answer ends the move";
  }
}

// A manager that reads the correction the other way too is answered once more by the frame's
// corner, and no more than that.
TEST(WindowX11Requests, AMoveIsMadeAgainTwiceAtTheMost) {
  X11Requests requests;
  const Clock::time_point now = Clock::now();
  std::optional<X11Requests::Again> again;
  requests.Move(300, 220, kTitle, 300, 200, false, true, now);
  requests.ShowPlace(At(300, 200), true, false, now, &again);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->namedY, 220) << "named by the client's corner";
  // The correction read the other way (as the frame's): named by the frame's corner once more.
  requests.ShowPlace(At(300, 240), true, false, now, &again);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->namedY, 200);
  requests.ShowPlace(At(300, 200), true, false, now, &again);
  EXPECT_FALSE(again);
  EXPECT_EQ(Place(requests), "server");
}

// Moves in every step, many open at once (they fill more than one block of the queue they are
// kept in), the newest read by the client's corner: it is made again by the frame it was asked by,
// read after its answer has let go of the moves before it.
TEST(WindowX11Requests, TheNewestOfManyOpenMovesMisreadIsMadeAgainByItsOwnFrame) {
  X11Requests requests;
  const Clock::time_point now = Clock::now();
  std::optional<X11Requests::Again> again;
  for (int k = 0; k < 40; ++k) requests.Move(301 + k % 2, 220, kFramed, 297 + k % 2, 200, false, true, now);
  requests.ShowPlace(At(298, 200, kFramed), true, false, now, &again);
  ASSERT_TRUE(again);
  EXPECT_TRUE(std::equal(kFramed, kFramed + 4, again->frame));
  EXPECT_EQ(again->namedX, 302) << "named by the client's corner";
  EXPECT_EQ(again->namedY, 220);
  EXPECT_EQ(Place(requests), "302,220");
}

// Leaving full screen, a manager may pass through frames of its own before it puts its frame back
// (a frame the size of the screen around the client): the client where the move asked it, in such
// a frame, answers nothing. The manager then puts the client where the frame's corner was asked
// (the named corner read as the client's): made once more by the client's corner.
TEST(WindowX11Requests, TheClientWhereAskedInAPassingFrameAnswersNothing) {
  X11Requests requests;
  const Clock::time_point now = Clock::now();
  std::optional<X11Requests::Again> again;
  const int framed[4] = {22, 4, 4, 4}, passing[4] = {300, 640, 300, 640};
  requests.Move(644, 322, framed, 640, 300, false, true, now);
  requests.ShowPlace(At(644, 322, passing), true, false, now, &again);
  EXPECT_FALSE(again);
  EXPECT_TRUE(requests.MovesOpen()) << "answered by a place in a passing frame";
  requests.ShowPlace(At(640, 300, framed), true, false, now, &again);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->namedX, 644);
  EXPECT_EQ(again->namedY, 322);
}

// A place an event showed on the way, the window moved on since: it answers the move it shows and
// those before it, and no other place ends a reading as asked. The next look at the server may
// find an earlier answer's place (made last, or looked at late): it is still that move's answer,
// and nothing is made again.
TEST(WindowX11Requests, APassingPlaceAnswersOnlyTheMoveItShows) {
  X11Requests requests;
  const Clock::time_point now = Clock::now();
  std::optional<X11Requests::Again> again;
  for (int k = 0; k < 3; ++k) requests.Move(300, 220 + 20 * k, kTitle, 300, 200 + 20 * k, false, true, now);
  EXPECT_FALSE(requests.ShowPassing(At(640, 300)));
  EXPECT_EQ(Place(requests), "300,260");
  EXPECT_TRUE(requests.ShowPassing(At(300, 240)));
  EXPECT_EQ(Place(requests), "300,260");
  EXPECT_TRUE(requests.ShowPassing(At(300, 260)));
  EXPECT_EQ(Place(requests), "server");
  // The client where the last move asked the frame: the answer to the one before, not a misreading.
  EXPECT_TRUE(requests.ShowPlace(At(300, 240), true, false, now, &again));
  EXPECT_FALSE(again);
  EXPECT_FALSE(requests.MovesOpen());
}

// A notice passing by in a frame other than the move was asked by (leaving full screen, the frame
// not back yet, the frame known may be any of those passed through) answers nothing: the look at
// the server decides.
TEST(WindowX11Requests, APassingPlaceInAnotherFrameAnswersNothing) {
  X11Requests requests;
  const Clock::time_point now = Clock::now();
  const int framed[4] = {22, 4, 4, 4};
  requests.Move(644, 322, framed, 640, 300, false, true, now);
  EXPECT_FALSE(requests.ShowPassing(At(640, 300, kFrameless)));
  EXPECT_FALSE(requests.ShowPassing(At(644, 322, kFrameless)));
  EXPECT_EQ(Place(requests), "644,322");
}

// Full screen placed by the game wants the client at the corner: a manager that keeps a frame the
// window asked to be without puts the frame there, and the window is moved once more by it.
TEST(WindowX11Requests, AClientCornerMoveInAFrameKeptIsMadeAgainByThatFrame) {
  X11Requests requests;
  const Clock::time_point now = Clock::now();
  std::optional<X11Requests::Again> again;
  requests.Move(0, 0, kFrameless, 0, 0, true, true, now);
  const int lwm[4] = {20, 7, 7, 7};
  requests.ShowPlace(At(7, 20, lwm), true, false, now, &again);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->namedX, -7);
  EXPECT_EQ(again->namedY, -20);
  EXPECT_TRUE(std::equal(lwm, lwm + 4, again->frame));
  EXPECT_EQ(Place(requests), "0,0");
  requests.ShowPlace(At(0, 0, lwm), true, false, now, &again);
  EXPECT_FALSE(again);
  EXPECT_FALSE(requests.MovesOpen());
}

// Sizes: the one shown answers it and those before; another is the manager's own (a tile).
TEST(WindowX11Requests, SizesAreAnsweredByTheSizeShown) {
  X11Requests requests;
  const Clock::time_point now = Clock::now();
  requests.Size(800, 600, now);
  requests.Size(500, 350, now);
  EXPECT_TRUE(requests.ShowSize(800, 600, true, false));
  ASSERT_TRUE(requests.SizeAsked());
  EXPECT_EQ(requests.SizeAsked()->first, 500);
  EXPECT_TRUE(requests.ShowSize(1000, 700, true, false));
  EXPECT_FALSE(requests.SizeAsked());
}

// Full screen: the state holding it answers going in, and only one without it answers leaving; a
// late answer to going in is no answer to the leaving asked after it.
TEST(WindowX11Requests, FullScreenIsAnsweredByTheStateAlone) {
  X11Requests requests;
  const Clock::time_point now = Clock::now();
  requests.FullscreenIn(now);
  EXPECT_TRUE(requests.ReadsFullscreenIn());
  requests.FullscreenOut(now + 500ms);
  EXPECT_FALSE(requests.ShowState(true));
  EXPECT_TRUE(requests.Leaving());
  EXPECT_TRUE(requests.ShowState(false));
  EXPECT_FALSE(requests.Leaving());
}

// No answer within a manager's time: the window reads as the server shows it, and a move answered
// after that is still matched, not taken for the manager's own.
TEST(WindowX11Requests, AnUnansweredChangeReadsTheServerAfterTheBoundAndIsStillMatched) {
  X11Requests requests;
  const Clock::time_point now = Clock::now();
  requests.Move(300, 220, kTitle, 300, 200, false, true, now);
  requests.Size(800, 600, now);
  requests.FullscreenOut(now);
  EXPECT_FALSE(requests.Expire(now + X11Requests::kBound - 1ms));
  EXPECT_EQ(Place(requests), "300,220");
  EXPECT_TRUE(requests.Expire(now + X11Requests::kBound));
  EXPECT_EQ(Place(requests), "server");
  EXPECT_FALSE(requests.SizeAsked());
  EXPECT_FALSE(requests.ReadsFullscreenOut());
  EXPECT_TRUE(requests.Leaving()) << "the bound decides nothing: leaving waits for the state";
  std::optional<X11Requests::Again> again;
  requests.ShowPlace(At(300, 200), true, false, now + 1500ms, &again);
  EXPECT_TRUE(again) << "a late answer read the other way is still the move's";
}

}  // namespace
