#include "platform/window/x11/Window_X11Requests.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <climits>

void X11Requests::Move(int x, int y, const int frame[4], int namedX, int namedY, bool clientCorner, bool reads,
                       Clock::time_point now, const Shown* before) {
  OpenMove move;
  move.sent = now;
  move.reads = reads;
  move.x = x, move.y = y;
  std::copy(frame, frame + 4, move.frame);
  move.namedX = namedX, move.namedY = namedY;
  move.clientCorner = clientCorner;
  if (before) move.before = *before;
  m_moves.push_back(move);
  Forget(m_moves, now);
}

void X11Requests::Size(int width, int height, Clock::time_point now) {
  OpenSize size;
  size.sent = now;
  size.width = width, size.height = height;
  m_sizes.push_back(size);
  Forget(m_sizes, now);
}

void X11Requests::FullscreenIn(Clock::time_point now) {
  m_out.reset();
  m_in = Open{now, true};
}

void X11Requests::FullscreenOut(Clock::time_point now) {
  m_in.reset();
  m_out = Open{now, true};
}

void X11Requests::StopReadingMoves() {
  for (OpenMove& move : m_moves) move.reads = false;
}

std::optional<std::pair<int, int>> X11Requests::PlaceAsked() const {
  if (m_moves.empty() || !m_moves.back().reads) return std::nullopt;
  return std::pair{m_moves.back().x, m_moves.back().y};
}

std::optional<std::pair<int, int>> X11Requests::SizeAsked() const {
  if (m_sizes.empty() || !m_sizes.back().reads) return std::nullopt;
  return std::pair{m_sizes.back().width, m_sizes.back().height};
}

namespace {

bool SameWidths(const int a[4], const int b[4]) { return std::equal(a, a + 4, b); }

// The client's corner and the frame's: the frame's far edges (a handle drawn later) move neither.
bool SameCorners(const X11Requests::Shown& a, const X11Requests::Shown& b) {
  return a.x == b.x && a.y == b.y && a.frame[0] == b.frame[0] && a.frame[1] == b.frame[1];
}

}  // namespace

std::optional<size_t> X11Requests::Shows(const Shown& shown, bool inTheFrameAskedBy) const {
  const int outerX = shown.x - shown.frame[1], outerY = shown.y - shown.frame[0];
  // The frame's corner where the move asked it, or (in the frame asked by, or without one) the
  // client's: a manager passes through frames of its own (one the size of the screen, leaving full
  // screen) where the client alone answers nothing.
  const bool frameless = (shown.frame[0] | shown.frame[1] | shown.frame[2] | shown.frame[3]) == 0;
  auto where = [&](const OpenMove& move) {
    const bool client = shown.x == move.x && shown.y == move.y;
    if (move.clientCorner) return client;
    if (inTheFrameAskedBy) return client && SameWidths(shown.frame, move.frame);
    if (client && (frameless || SameWidths(shown.frame, move.frame))) return true;
    return outerX == move.x - move.frame[1] && outerY == move.y - move.frame[0];
  };
  for (size_t i = m_moves.size(); i-- > 0;)
    if (where(m_moves[i])) return i;
  return std::nullopt;
}

bool X11Requests::ShowPassing(const Shown& shown) {
  // The frame known as a notice passes may be any the manager passed through: only the frame the
  // move was asked by is taken at its word.
  const auto shows = Shows(shown, true);
  if (!shows) return false;
  // Kept until the next look at the server: the same place shown again there is still theirs.
  for (size_t i = 0; i <= *shows; ++i) m_moves[i].answeredOnTheWay = true, m_moves[i].reads = false;
  return true;
}

bool X11Requests::ShowPlace(const Shown& shown, bool changedPlace, bool notice, Clock::time_point now,
                            std::optional<Again>* again) {
  again->reset();
  // How the client lies from the corner named, where the manager read it one of the three ways, by
  // a frame of those widths: as the client's, as the frame's outer corner, or as the frame's inside
  // its border.
  using Offset = std::pair<int64_t, int64_t>;
  auto readBy = [&](const OpenMove& move, const int frame[4]) -> std::optional<Offset> {
    if ((frame[0] | frame[1]) == 0) return std::nullopt;
    const int64_t dx = int64_t{shown.x} - move.namedX, dy = int64_t{shown.y} - move.namedY;
    const int top = frame[0], left = frame[1];
    if ((dx == 0 && dy == 0) || (dx == left && dy == top) || (dx == 0 && dy == top - left)) return Offset{dx, dy};
    return std::nullopt;
  };
  // In the frame asked by; a move of the client's corner also in a frame of other widths (the
  // manager kept a frame the window asked to be without). The widths are copied: the move they
  // came from is let go of once answered.
  using Widths = std::array<int, 4>;
  auto widths = [](const int frame[4]) { return Widths{frame[0], frame[1], frame[2], frame[3]}; };
  auto reading = [&](const OpenMove& move) -> std::optional<std::pair<Offset, Widths>> {
    // The place the window had when the move was asked shows no reading of it, whatever was read
    // in between: the manager has not taken the move yet.
    if (move.before && SameCorners(*move.before, shown)) return std::nullopt;
    if (SameWidths(shown.frame, move.frame)) {
      if (const auto offset = readBy(move, move.frame)) return std::pair{*offset, widths(move.frame)};
    } else if (move.clientCorner) {
      if (const auto offset = readBy(move, shown.frame)) return std::pair{*offset, widths(shown.frame)};
    }
    return std::nullopt;
  };
  auto answerUpTo = [&](size_t index) { m_moves.erase(m_moves.begin(), m_moves.begin() + index + 1); };

  // The newest move whose place it shows: its answer, and that of every move before it, and of
  // those answered on the way.
  size_t answeredOnTheWay = 0;
  for (size_t i = 0; i < m_moves.size(); ++i)
    if (m_moves[i].answeredOnTheWay) answeredOnTheWay = i + 1;
  if (const auto shows = Shows(shown)) {
    answerUpTo(std::max(*shows + 1, answeredOnTheWay) - 1);
    return true;
  }
  if (answeredOnTheWay > 0) m_moves.erase(m_moves.begin(), m_moves.begin() + static_cast<std::ptrdiff_t>(answeredOnTheWay));
  // A place already shown has answered what it could: only a new one can show a corner misread.
  if (!changedPlace) {
    if (!notice) return false;
    StopReadingMoves();
    return true;
  }
  // While a size asked is on its way (read as asked, not shown yet), the manager is still changing
  // the window: a place it shows meanwhile is its own for the moment (leaving full screen, bspwm
  // puts the window back where it floated before it gives it the size asked), not a reading of
  // the corner named.
  const auto sizeAsked = SizeAsked();
  const bool sized = !sizeAsked || (sizeAsked->first == shown.width && sizeAsked->second == shown.height);
  // Only where it can be the answer to no other open move: one made again, once the newest's.
  for (size_t i = m_moves.size(); sized && i-- > 0;) {
    const auto read = reading(m_moves[i]);
    if (!read) continue;
    const OpenMove move = m_moves[i];
    const bool newest = i + 1 == m_moves.size();
    answerUpTo(i);
    if (newest && move.again < kMostAgain) {
      auto within = [](int64_t value) { return static_cast<int>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); };
      Again next;
      next.x = move.x, next.y = move.y;
      std::copy(read->second.begin(), read->second.end(), next.frame);
      next.namedX = within(move.x - read->first.first);
      next.namedY = within(move.y - read->first.second);
      Move(next.x, next.y, next.frame, next.namedX, next.namedY, move.clientCorner, true, now, &shown);
      m_moves.back().again = move.again + 1;
      *again = next;
    }
    return true;
  }
  // A place no open move asked for: the manager's own.
  StopReadingMoves();
  return true;
}

bool X11Requests::ShowSize(int width, int height, bool changedSize, bool notice) {
  for (size_t i = m_sizes.size(); i-- > 0;)
    if (m_sizes[i].width == width && m_sizes[i].height == height) {
      m_sizes.erase(m_sizes.begin(), m_sizes.begin() + static_cast<std::ptrdiff_t>(i) + 1);
      return true;
    }
  if (!changedSize && !notice) return false;
  for (OpenSize& size : m_sizes) size.reads = false;
  return true;
}

bool X11Requests::ShowState(bool fullscreen) {
  std::optional<Open>& answered = fullscreen ? m_in : m_out;
  if (!answered) return false;
  answered.reset();
  return true;
}

template <typename Item>
void X11Requests::Forget(std::deque<Item>& items, Clock::time_point now) {
  while (!items.empty() && (items.size() > kMostKept || now - items.front().sent >= kKept)) items.pop_front();
}

bool X11Requests::Expire(Clock::time_point now) {
  bool ended = false;
  auto expire = [&](Open& open) {
    if (open.reads && now - open.sent >= kBound) open.reads = false, ended = true;
  };
  for (OpenMove& move : m_moves) expire(move);
  for (OpenSize& size : m_sizes) expire(size);
  if (m_in) expire(*m_in);
  if (m_out) expire(*m_out);
  Forget(m_moves, now);
  Forget(m_sizes, now);
  return ended;
}
