/*
 * Holds bytes a socket would not take yet and sends them later in order, timing how long the peer
 * takes nothing. Push copies the unsent bytes into one piece and starts the clock if none waited;
 * SendWaiting drains pieces from the front and marks each progress on that clock. Both keep the
 * charge and the waiting count in step with the pieces.
 */
#include "net/socket/Net_Send_Queue.h"

#include <algorithm>
#include <new>

void NetStallClock::Look(int64_t nowMs) {
  // Looks at 1000, 1200 and 5000 ms advance the clock by 200, then 500.
  if (m_lastLookMs >= 0) m_clockMs += std::clamp<int64_t>(nowMs - m_lastLookMs, 0, kLongestGapMs);
  m_lastLookMs = nowMs;
}

void NetStallClock::Start(int64_t nowMs) {
  // With no last look, the next one adds nothing, so idle time before the wait is left out.
  m_lastLookMs = -1;
  Taken(nowMs);
}

void NetStallClock::Taken(int64_t nowMs) {
  Look(nowMs);
  m_takenMs = m_clockMs;
}

int64_t NetStallClock::StalledMs(int64_t nowMs) {
  Look(nowMs);
  return m_clockMs - m_takenMs;
}

bool NetSendQueue::Push(const PlatformNet::Bytes* runs, size_t count, size_t skip, int64_t nowMs) {
  size_t size = 0;
  for (size_t i = 0; i < count; ++i) size += runs[i].size;
  if (skip >= size) return true;
  size -= skip;
  size_t cost = size + kPieceCost;
  // The charge never exceeds the limit, so this subtraction cannot wrap, as adding the cost to the
  // charge might.
  if (cost > m_limit - m_charged) return false;
  Piece piece;
  try {
    piece.bytes.reserve(size);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (size_t i = 0; i < count; ++i) {
    const auto* bytes = static_cast<const uint8_t*>(runs[i].data);
    // The skip may span runs: with runs of 12 and 100 bytes and skip 20, the first gives nothing
    // and the second its last 92.
    size_t from = std::min(skip, runs[i].size);
    piece.bytes.insert(piece.bytes.end(), bytes + from, bytes + runs[i].size);
    skip -= from;
  }
  // Bytes that join others already waiting do not restart the peer's time.
  if (m_pieces.empty()) m_stall.Start(nowMs);
  m_pieces.push_back(std::move(piece));
  m_charged += cost;
  m_waiting += size;
  return true;
}

bool NetSendQueue::SendWaiting(PlatformNet::Handle handle, int64_t nowMs) {
  while (!m_pieces.empty()) {
    Piece& piece = m_pieces.front();
    size_t left = piece.bytes.size() - piece.sent;
    PlatformNet::Bytes run{piece.bytes.data() + piece.sent, left};
    int64_t n = PlatformNet::SendWithin(handle, &run, 1, 0, 0);
    if (n < 0) return false;
    if (n > 0) m_stall.Taken(nowMs);
    piece.sent += static_cast<size_t>(n);
    m_charged -= static_cast<size_t>(n);
    m_waiting -= static_cast<size_t>(n);
    if (static_cast<size_t>(n) < left) break;  // no more room for now
    // The piece's fixed cost is released only once its last byte is sent.
    m_charged -= kPieceCost;
    m_pieces.pop_front();
  }
  return true;
}

size_t NetSendQueue::Clear() {
  size_t dropped = m_waiting;
  std::deque<Piece>().swap(m_pieces);
  m_charged = 0;
  m_waiting = 0;
  return dropped;
}
