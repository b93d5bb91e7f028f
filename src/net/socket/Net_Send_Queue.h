// Bytes a connection could not send at once, kept in order until the peer takes them. What
// matters of a peer is whether it keeps taking bytes, not how long a byte has waited: the queue
// knows how long the peer has taken nothing while bytes waited for it. That time is counted on a
// clock which runs while its owner looks at it step by step: a game that stops stepping for a
// while (a room that takes long to start, a dialog) does not make a peer that was keeping up look
// stalled. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/net/Net_Platform.h"

// How long a peer has taken nothing, on a clock that runs while its owner looks at it: a gap of
// more than kLongestGapMs between two looks counts as kLongestGapMs.
class NetStallClock {
 public:
  static constexpr int64_t kLongestGapMs = 500;
  // The peer is waited for from now on (the time before does not count).
  void Start(int64_t nowMs);
  // The peer took bytes now.
  void Taken(int64_t nowMs);
  int64_t StalledMs(int64_t nowMs);

 private:
  void Look(int64_t nowMs);
  int64_t m_clockMs = 0;
  int64_t m_lastLookMs = -1;
  int64_t m_takenMs = 0;  // on the clock
};

class NetSendQueue {
 public:
  // What the queue charges for each piece beside its bytes, so that many small sends count too.
  static constexpr size_t kPieceCost = 64;

  explicit NetSendQueue(size_t limit) : m_limit(limit) {}

  bool Empty() const { return m_pieces.empty(); }
  // The bytes waiting with the pieces' cost, as held against the limit.
  size_t Charged() const { return m_charged; }
  // The bytes waiting.
  size_t Waiting() const { return m_waiting; }

  // How long the peer has taken nothing while bytes waited for it (0 when none waits).
  int64_t StalledMs(int64_t nowMs) { return m_pieces.empty() ? 0 : m_stall.StalledMs(nowMs); }

  // Queues a copy of the runs' bytes from `skip` on, as one piece; false (nothing queued) when
  // the queue would pass its limit.
  bool Push(const PlatformNet::Bytes* runs, size_t count, size_t skip, int64_t nowMs);
  // Sends what the peer takes now, oldest first, without waiting. False when the socket failed.
  bool SendWaiting(PlatformNet::Handle handle, int64_t nowMs);
  // Drops what waits; gives the bytes dropped.
  size_t Clear();

 private:
  struct Piece {
    std::vector<uint8_t> bytes;
    size_t sent = 0;
  };

  std::deque<Piece> m_pieces;
  NetStallClock m_stall;
  size_t m_limit;
  size_t m_charged = 0;
  size_t m_waiting = 0;
};
