#include "net/socket/Net_Closing.h"

#include <utility>
#include <vector>

#include "net/socket/Net_Socket.h"

namespace {

struct Closing {
  PlatformNet::Handle handle;
  NetSendQueue queue;
};

std::vector<Closing> g_closing;

// True when nothing is left to do for the connection (all sent, the peer failed, or too late).
bool Done(Closing& c, int64_t nowMs) {
  if (!c.queue.SendWaiting(c.handle)) return true;
  return c.queue.Empty() || c.queue.WaitedMs(nowMs) > kNetSendQueueWaitMs;
}

}  // namespace

void NetClosing_Add(PlatformNet::Handle handle, NetSendQueue&& queue) {
  g_closing.push_back(Closing{handle, std::move(queue)});
}

void NetClosing_Send() {
  if (g_closing.empty()) return;
  int64_t now = NetSocket_NowMs();
  for (size_t i = 0; i < g_closing.size();) {
    if (Done(g_closing[i], now)) {
      PlatformNet::Close(g_closing[i].handle);
      g_closing[i] = std::move(g_closing.back());
      g_closing.pop_back();
    } else {
      ++i;
    }
  }
}

void NetClosing_CloseAll() {
  for (Closing& c : g_closing) {
    c.queue.SendWaiting(c.handle);
    PlatformNet::Close(c.handle);
  }
  std::vector<Closing>().swap(g_closing);
}

size_t NetClosing_Count() { return g_closing.size(); }
