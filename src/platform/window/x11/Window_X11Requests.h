// The changes of the window asked of an X window manager and not yet answered, and which answer
// is whose. An event's number says only which of our requests the server had read when it made
// the event, not which one the manager is answering: a manager answering late answers a move made
// several requests ago. So an answer is matched by what it shows:
// - a place where an open move asked for the window answers that move and those before it, and
//   leaves later ones open;
// - a size an open size change asked for answers it and those before it;
// - the window's state holding full screen answers going in, one without it answers leaving;
// - a place or size no open request asked for is the manager's own: from then on the window reads
//   as the server shows it, and nothing is answered.
// Until its answer a change reads as asked, but no longer than a manager has to answer (kBound):
// after that the window reads as the server shows it, and the request is still matched by what a
// later answer shows. Nothing here talks to the server: the record hands it what the server shows.
#pragma once
#include <chrono>
#include <deque>
#include <optional>
#include <utility>

class X11Requests {
 public:
  using Clock = std::chrono::steady_clock;
  // How long a change reads as asked without an answer.
  static constexpr std::chrono::milliseconds kBound{1000};
  // How long a request is kept to be matched with a late answer, and how many at the most.
  static constexpr std::chrono::seconds kKept{10};
  static constexpr size_t kMostKept = 64;
  // The times a move is made once more for a manager that read its corner the other way.
  static constexpr int kMostAgain = 2;

  // What the server shows of the window: its client area's corner on the root and size, and the
  // widths of the frame around it (top, left, bottom, right).
  struct Shown {
    int x = 0, y = 0, width = 0, height = 0;
    int frame[4] = {0, 0, 0, 0};
  };
  // A move to make once more: the client's corner wanted, the frame widths it is asked by, and the
  // corner the request names.
  struct Again {
    int x = 0, y = 0;
    int frame[4] = {0, 0, 0, 0};
    int namedX = 0, namedY = 0;
  };

  // A move of the client's corner to (x, y), asked by the frame of widths `frame` (top, left,
  // bottom, right), the request naming the corner (namedX, namedY): the frame's, the client's, or
  // another that the manager's way of reading the corner calls for (ShowPlace). `clientCorner`: the
  // client's corner is what must end at (x, y) (full screen placed by the game); else the outer
  // corner, frame included, at (x - left, y - top). `reads`: whether the move reads as asked until
  // its answer. `before`: what the server showed when it was asked, where known.
  void Move(int x, int y, const int frame[4], int namedX, int namedY, bool clientCorner, bool reads,
            Clock::time_point now, const Shown* before = nullptr);
  void Size(int width, int height, Clock::time_point now);
  void FullscreenIn(Clock::time_point now);
  void FullscreenOut(Clock::time_point now);
  // The moves asked so far read no more as asked (full screen takes over); they are still matched.
  void StopReadingMoves();
  // The newest move was never sent: nothing can answer it.
  void DropNewestMove() {
    if (!m_moves.empty()) m_moves.pop_back();
  }
  void DropFullscreenIn() { m_in.reset(); }
  void DropFullscreenOut() { m_out.reset(); }

  // What a change still read as asked gives: the client's corner, its size, full screen going in
  // or leaving.
  std::optional<std::pair<int, int>> PlaceAsked() const;
  std::optional<std::pair<int, int>> SizeAsked() const;
  bool ReadsFullscreenIn() const { return m_in && m_in->reads; }
  bool ReadsFullscreenOut() const { return m_out && m_out->reads; }
  bool GoingIn() const { return m_in.has_value(); }
  bool Leaving() const { return m_out.has_value(); }
  bool MovesOpen() const { return !m_moves.empty(); }

  // The server shows the window so; `changedPlace` and `changedSize` where it showed it otherwise
  // before, `notice` where a manager's notice of its place came with it. True when it answers a
  // request or ends a reading as asked (the window lies where the server shows it).
  //
  // A manager reads the corner a request names for a framed window one of three ways: as the
  // frame's outer corner, as the client's, or as the frame's corner inside its border (twm, which
  // keeps the border outside the place named). Where the answer to the newest move shows the
  // client where one of those readings puts it, in the frame asked by, but not where it was
  // wanted, and it can be the answer to no other open move, `again` is set to the move to make once
  // more, naming the corner that reading puts the client right by; so too where the client's
  // corner is wanted, the frame lies where asked, and the frame has other widths than asked by.
  // Only a place that changed is read so: one shown before has answered what it could; and only
  // once no size asked is on its way (ShowSize is told first).
  bool ShowPlace(const Shown& shown, bool changedPlace, bool notice, Clock::time_point now, std::optional<Again>* again);
  // A place an event showed on the way (the manager may have moved the window on since, answering
  // other moves): it answers the open move it shows and those before it, and ends nothing else.
  // True when it answers.
  bool ShowPassing(const Shown& shown);
  bool ShowSize(int width, int height, bool changedSize, bool notice);
  // The window's state now holds full screen or not. True when it answers going in or leaving.
  bool ShowState(bool fullscreen);

  // Ends each reading as asked that has had its bound, and forgets requests kept long enough.
  // True when a reading ended.
  bool Expire(Clock::time_point now);

 private:
  struct Open {
    Clock::time_point sent;
    bool reads = true;
  };
  struct OpenMove : Open {
    int x = 0, y = 0;
    int frame[4] = {0, 0, 0, 0};
    int namedX = 0, namedY = 0;
    bool clientCorner = false;
    int again = 0;
    bool answeredOnTheWay = false;  // by a place an event showed (ShowPassing)
    std::optional<Shown> before;    // what the server showed when it was asked
  };
  struct OpenSize : Open {
    int width = 0, height = 0;
  };

  // The newest open move whose place it shows; `inTheFrameAskedBy`: only in the frame the move was
  // asked by.
  std::optional<size_t> Shows(const Shown& shown, bool inTheFrameAskedBy = false) const;

  template <typename Item>
  static void Forget(std::deque<Item>& items, Clock::time_point now);

  std::deque<OpenMove> m_moves;  // oldest first
  std::deque<OpenSize> m_sizes;
  std::optional<Open> m_in, m_out;
};
