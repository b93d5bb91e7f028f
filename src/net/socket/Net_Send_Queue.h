// Bytes a connection could not send at once, kept in order until the peer takes them. Each send's
// rest is one piece, stamped with the time it was queued, so that the wait of the oldest byte
// still unsent is known. Main thread only.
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

  explicit NetSendQueue(size_t limit) : m_limit(limit) {}

  bool Empty() const { return m_pieces.empty(); }
  // The bytes waiting with the pieces' cost, as held against the limit.
  size_t Charged() const { return m_charged; }
  // When the oldest byte still waiting was queued (ms of the steady clock); the queue is not empty.
  int64_t OldestMs() const { return m_pieces.front().queuedMs; }

  // Queues a copy of the bytes; false (nothing queued) when the queue would pass its limit.
  bool Push(const uint8_t* data, size_t size, int64_t nowMs);
  // Sends what the peer takes now, oldest first, without waiting. False when the socket failed.
  bool SendWaiting(PlatformNet::Handle handle);
  void Clear();

 private:
  struct Piece {
    std::vector<uint8_t> bytes;
    size_t sent = 0;
    int64_t queuedMs = 0;
  };
  std::deque<Piece> m_pieces;
  size_t m_limit;
  size_t m_charged = 0;
};
