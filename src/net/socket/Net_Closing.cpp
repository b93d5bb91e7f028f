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
  uint64_t givenUp = 0;
};

// Never destroyed: a socket may close during the process's static destruction (a server held by
// a static, after a run-time error's exit). What it hands over then is left to the system.
std::vector<Closing>& g_closing = *new std::vector<Closing>();

// True when nothing is left to do for the connection: every byte taken, or the rest given up
// (the peer failed, or took nothing for the time-out).
bool Done(Closing& c, int64_t nowMs) {
  if (!PlatformNet::DiscardReceived(c.handle) || !c.queue.SendWaiting(c.handle, nowMs)) {
    c.givenUp = c.queue.Clear() + static_cast<uint64_t>(std::max<int64_t>(c.unacknowledged, 0));
    return true;
  }
  if (!c.queue.Empty()) {
    if (c.queue.StalledMs(nowMs) <= kNetSendQueueWaitMs) return false;
    c.givenUp = c.queue.Clear() + static_cast<uint64_t>(std::max<int64_t>(PlatformNet::BytesUnacknowledged(c.handle), 0));
    return true;
  }
  int64_t left = PlatformNet::BytesUnacknowledged(c.handle);
  if (left <= 0) return true;
  if (c.unacknowledged < 0) c.acknowledged.Start(nowMs);
  else if (left < c.unacknowledged) c.acknowledged.Taken(nowMs);
  c.unacknowledged = left;
  if (c.acknowledged.StalledMs(nowMs) <= kNetSendQueueWaitMs) return false;
  c.givenUp = static_cast<uint64_t>(left);
  return true;
}

// Steps every connection once; gives the bytes given up by those that are done (and closed).
uint64_t StepAll(int64_t nowMs, bool reportEach) {
  uint64_t givenUp = 0;
  for (size_t i = 0; i < g_closing.size();) {
    Closing& c = g_closing[i];
    if (!Done(c, nowMs)) {
      ++i;
      continue;
    }
    if (c.givenUp && reportEach && g_pConsoleOutput)
      g_pConsoleOutput->Log("%llu queued bytes for %s were given up\n", static_cast<unsigned long long>(c.givenUp),
                            c.ip.c_str());
    givenUp += c.givenUp;
    PlatformNet::Close(c.handle);
    c = std::move(g_closing.back());
    g_closing.pop_back();
  }
  return givenUp;
}

}  // namespace

void NetClosing_Add(PlatformNet::Handle handle, NetSendQueue&& queue, const char* ip) {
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
        givenUp += c.queue.Clear() + static_cast<uint64_t>(std::max<int64_t>(PlatformNet::BytesUnacknowledged(c.handle), 0));
        PlatformNet::Close(c.handle);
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
