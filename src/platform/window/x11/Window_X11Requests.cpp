#include "platform/window/x11/Window_X11Requests.h"

#include <algorithm>
#include <cstdint>

void X11Requests::Move(int x, int y, const int frame[4], bool byFrame, bool clientCorner, bool reads,
                       Clock::time_point now) {
  OpenMove move;
  move.sent = now;
  move.reads = reads;
  move.x = x, move.y = y;
  std::copy(frame, frame + 4, move.frame);
  move.byFrame = byFrame;
  move.clientCorner = clientCorner;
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

}  // namespace

bool X11Requests::ShowPlace(const Shown& shown, bool changedPlace, bool notice, Clock::time_point now,
                            std::optional<Again>* again) {
  again->reset();
  const int outerX = shown.x - shown.frame[1], outerY = shown.y - shown.frame[0];
  auto where = [&](const OpenMove& move) {
    const bool client = shown.x == move.x && shown.y == move.y;
    if (move.clientCorner) return client;
    return client || (outerX == move.x - move.frame[1] && outerY == move.y - move.frame[0]);
  };
  // The client put where the request's corner named the other one: the frame's corner read as
  // the client's, or the client's as the frame's, around a frame of the widths asked by.
  auto misread = [&](const OpenMove& move) {
    if (!SameWidths(shown.frame, move.frame) || (move.frame[0] | move.frame[1]) == 0) return false;
    const int64_t sign = move.byFrame ? -1 : 1;
    return shown.x == move.x + sign * move.frame[1] && shown.y == move.y + sign * move.frame[0];
  };
  // The frame where a move of the client's corner asked it, but of other widths than asked by.
  auto reframed = [&](const OpenMove& move) {
    return move.clientCorner && !SameWidths(shown.frame, move.frame) && outerX == move.x - move.frame[1] &&
           outerY == move.y - move.frame[0];
  };
  auto answerUpTo = [&](size_t index) { m_moves.erase(m_moves.begin(), m_moves.begin() + index + 1); };

  // The newest move whose place it shows: its answer, and that of every move before it.
  for (size_t i = m_moves.size(); i-- > 0;)
    if (where(m_moves[i])) {
      answerUpTo(i);
      return true;
    }
  // A place already shown has answered what it could: only a new one can show a corner misread.
  if (!changedPlace) {
    if (!notice) return false;
    StopReadingMoves();
    return true;
  }
  // Only where it can be the answer to no other open move: one made again, once the newest's.
  for (size_t i = m_moves.size(); i-- > 0;) {
    const bool misreadHere = misread(m_moves[i]), reframedHere = reframed(m_moves[i]);
    if (!misreadHere && !reframedHere) continue;
    const OpenMove move = m_moves[i];
    const bool newest = i + 1 == m_moves.size();
    answerUpTo(i);
    if (newest && move.again < kMostAgain) {
      Again next;
      next.x = move.x, next.y = move.y;
      std::copy(misreadHere ? move.frame : shown.frame, (misreadHere ? move.frame : shown.frame) + 4, next.frame);
      next.byFrame = misreadHere ? !move.byFrame : true;
      Move(next.x, next.y, next.frame, next.byFrame, move.clientCorner, true, now);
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
