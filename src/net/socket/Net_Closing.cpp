#include "net/socket/Net_Closing.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/Console_Log.h"
#include "net/socket/Net_Socket.h"

namespace {

struct Closing {
  PlatformNet::Handle handle;
  NetSendQueue queue;
  std::string ip;
  int64_t unacknowledged = -1;  // in the system's buffer, as last seen once the queue was empty
  NetStallClock acknowledged;   // the peer's time while only those wait
  uint64_t givenUp = 0;         // bytes of the queue dropped
};

// Never destroyed: a socket may close during the process's static destruction (a server held by
// a static, after a run-time error's exit). What it hands over then is left to the system.
std::vector<Closing>& g_closing = *new std::vector<Closing>();

// Gives up what the queue still holds. What the system holds is not the runner's to give up: a
// close leaves it to the system, which goes on sending it to a peer that takes it.
void GiveUp(Closing& c) { c.givenUp = c.queue.Clear(); }

// True when nothing is left to do for the connection: every byte taken, or the rest given up
// (the peer failed, or took nothing for the time-out).
bool Done(Closing& c, int64_t nowMs) {
  if (!PlatformNet::DiscardReceived(c.handle) || !c.queue.SendWaiting(c.handle, nowMs)) {
    GiveUp(c);
    return true;
  }
  if (!c.queue.Empty()) {
    if (c.queue.StalledMs(nowMs) <= kNetSendQueueWaitMs) return false;
    GiveUp(c);
    return true;
  }
  int64_t left = PlatformNet::BytesUnacknowledged(c.handle);
  if (left <= 0) return true;
  if (c.unacknowledged < 0) c.acknowledged.Start(nowMs);
  else if (left < c.unacknowledged) c.acknowledged.Taken(nowMs);
  c.unacknowledged = left;
  return c.acknowledged.StalledMs(nowMs) > kNetSendQueueWaitMs;
}

// Closes a connection that is given up; bytes the peer sent and nobody read would make the close
// reset it under what the system still holds for the peer.
void CloseGivenUp(Closing& c) {
  PlatformNet::DiscardReceived(c.handle);
  PlatformNet::Close(c.handle);
}

void Report(const Closing& c) {
  if (c.givenUp && g_pConsoleOutput)
    g_pConsoleOutput->Log("%llu queued bytes for %s were given up\n", static_cast<unsigned long long>(c.givenUp),
                          c.ip.c_str());
}

// Steps every connection once; gives the bytes given up by those that are done (and closed).
// The rest keep their order, oldest first.
uint64_t StepAll(int64_t nowMs, bool reportEach) {
  uint64_t givenUp = 0;
  size_t kept = 0;
  for (size_t i = 0; i < g_closing.size(); ++i) {
    Closing& c = g_closing[i];
    if (!Done(c, nowMs)) {
      if (kept != i) g_closing[kept] = std::move(c);
      ++kept;
      continue;
    }
    if (reportEach) Report(c);
    givenUp += c.givenUp;
    PlatformNet::Close(c.handle);
  }
  g_closing.erase(g_closing.begin() + static_cast<std::ptrdiff_t>(kept), g_closing.end());
  return givenUp;
}

// Gives up the oldest connection at once, with its line.
void GiveUpOldest() {
  Closing& c = g_closing.front();
  GiveUp(c);
  Report(c);
  CloseGivenUp(c);
  g_closing.erase(g_closing.begin());
}

}  // namespace

size_t NetClosing_Limit() {
  return std::max<size_t>(PlatformNet::DescriptorLimit() / kNetClosingShare, kNetClosingLeast);
}

void NetClosing_Add(PlatformNet::Handle handle, NetSendQueue&& queue, const char* ip) {
  // A game that reconnects in bursts to peers that take nothing must not run the process out of
  // descriptors: past its share, the close that has lingered longest is given up first.
  const size_t limit = NetClosing_Limit();
  while (!g_closing.empty() && g_closing.size() >= limit) GiveUpOldest();
  g_closing.push_back(Closing{handle, std::move(queue), ip ? ip : "", -1, NetStallClock{}, 0});
}

void NetClosing_Send() {
  if (!g_closing.empty()) StepAll(NetSocket_NowMs(), true);
}

uint64_t NetClosing_Finish(int64_t waitMs) {
  // How often the connections are looked at while their peers take bytes or acknowledge them.
  constexpr int kLookMs = 20;
  uint64_t givenUp = 0;
  const int64_t end = NetSocket_NowMs() + waitMs;
  while (!g_closing.empty()) {
    int64_t now = NetSocket_NowMs();
    givenUp += StepAll(now, false);
    if (g_closing.empty()) break;
    if (now >= end) {
      for (Closing& c : g_closing) {
        GiveUp(c);
        givenUp += c.givenUp;
        CloseGivenUp(c);
      }
      g_closing.clear();
      break;
    }
    std::vector<PlatformNet::Handle> sending;
    for (const Closing& c : g_closing)
      if (!c.queue.Empty()) sending.push_back(c.handle);
    PlatformNet::WaitWritable(sending.data(), sending.size(), static_cast<int>(std::min<int64_t>(kLookMs, end - now)));
  }
  std::vector<Closing>().swap(g_closing);
  return givenUp;
}

size_t NetClosing_Count() { return g_closing.size(); }
