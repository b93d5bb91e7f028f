// Bytes a connection could not send at once, kept in order until the peer takes them. Each send's
// rest is one piece, stamped when it was queued, so that the wait of the oldest byte still unsent
// is known. The wait is counted on the queue's own clock, which runs while its owner looks at it
// step by step: a game that stops stepping for a while (a room that takes long to start, a dialog)
// does not make a peer that was keeping up look stalled. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/net/Net_Platform.h"

class NetSendQueue {
 public:
  // What the queue charges for each piece beside its bytes, so that many small sends count too.
  static constexpr size_t kPieceCost = 64;
  // The longest gap between two looks that counts in full.
  static constexpr int64_t kLongestGapMs = 500;

  explicit NetSendQueue(size_t limit) : m_limit(limit) {}

  bool Empty() const { return m_pieces.empty(); }
  // The bytes waiting with the pieces' cost, as held against the limit.
  size_t Charged() const { return m_charged; }

  // How long the oldest byte still waiting has waited (0 when none waits).
  int64_t WaitedMs(int64_t nowMs);

  // Queues a copy of the runs' bytes from `skip` on, as one piece; false (nothing queued) when
  // the queue would pass its limit.
  bool Push(const PlatformNet::Bytes* runs, size_t count, size_t skip, int64_t nowMs);
  // Sends what the peer takes now, oldest first, without waiting. False when the socket failed.
  bool SendWaiting(PlatformNet::Handle handle);
  void Clear();

 private:
  struct Piece {
    std::vector<uint8_t> bytes;
    size_t sent = 0;
    int64_t queuedMs = 0;  // on the queue's clock
  };
  // Moves the queue's clock on by the time since the last look, at most kLongestGapMs.
  void Look(int64_t nowMs);

  std::deque<Piece> m_pieces;
  int64_t m_clockMs = 0;
  int64_t m_lastLookMs = -1;
  size_t m_limit;
  size_t m_charged = 0;
};
