// Feeds received bytes to the frame processor of a socket and to the server's dispatch, for a
// client awaiting its hello, a connected client and a debugger client. Every message handed on
// is read whole, so that a length taken from the wire that runs past the bytes shows at once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "net/manager/Networking_Manager.h"
#include "net/socket/Net_Server.h"
#include "net/socket/Net_Socket.h"

namespace {

volatile uint8_t g_sink;

void Touch(const uint8_t* data, size_t size) {
  uint8_t sum = 0;
  for (size_t i = 0; i < size; ++i) sum = static_cast<uint8_t>(sum + data[i]);
  g_sink = sum;
}

void Setup() {
  Networking_Init();
  NetSocketHooks hooks = NetSocket_Hooks();
  NetSocketHooks touching = hooks;
  static NetSocketHooks s_manager = hooks;
  touching.message = [](nbSocket* socket, const uint8_t* payload, int32_t size) {
    if (size < 0) std::abort();
    Touch(payload, static_cast<size_t>(size));
    if (s_manager.message) s_manager.message(socket, payload, size);
  };
  NetSocket_SetHooks(touching);
  NetDebugHandler debug;
  debug.command = [](nbSocket*, IBuffer*, uint32_t, const uint8_t* block, size_t size) { Touch(block, size); };
  NetServer_SetDebugHandler(debug);
}

}  // namespace

// Weak: the ordinary build links every fuzz source into one program beside the others.
extern "C" __attribute__((weak)) int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (Setup(), true);
  (void)ready;
  if (size < 1) return 0;
  int mode = data[0] % 3;
  // Exactly the received bytes, in a block of their own.
  std::vector<uint8_t> bytes(data + 1, data + size);

  // A socket's own frame walk, through the manager's data events.
  int32_t id = Networking_AllocEntry();
  auto* socket = new nbSocket(kNetTCP);
  socket->m_tableId = id;
  Networking_SetEntrySocket(id, socket);
  socket->ProcessReceived(static_cast<int32_t>(bytes.size()), bytes.data());
  Networking_DestroyEntry(id);

  // The server's dispatch of one client's read.
  nbServer server;
  auto* client = new nbSocket(kNetTCP);
  client->m_state = mode == 0 ? kNetStateGreeted : kNetStateConnected;
  client->m_debugger = mode == 2;
  int32_t clientId = -1;
  if (!client->m_debugger) {
    clientId = Networking_AllocEntry();
    client->m_tableId = clientId;
    Networking_SetEntrySocket(clientId, client);
  }
  bool kept = server.Dispatch(client, bytes.data(), static_cast<int32_t>(bytes.size()));
  if (kept) {
    if (clientId >= 0)
      Networking_DestroyEntry(clientId);
    else
      delete client;
  }
  return 0;
}
