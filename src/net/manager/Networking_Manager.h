// The networking manager: the socket table through which game code reaches sockets and
// servers, the per-step poll of every entry, and the "Networking" asynchronous event (other
// event 68) with its result map. Main thread only.
#pragma once
#include <cstdint>

class nbServer;
class nbSocket;

constexpr int32_t kNetTableSize = 64;
constexpr int32_t kAsyncEventNetworking = 68;

constexpr int32_t kNetEventConnect = 1;
constexpr int32_t kNetEventDisconnect = 2;
constexpr int32_t kNetEventData = 3;

struct NetSocketEntry {
  bool used = false;
  nbSocket* socket = nullptr;  // a client socket, or a client admitted by a server
  nbServer* server = nullptr;
  bool destroyPending = false;  // destroyed by an event; carried out when the poll is done
};

// What performing the event needs of the run loop.
struct NetworkingHooks {
  void (*setAsyncLoad)(int32_t mapIndex) = nullptr;
  // Performs other event 68 for every instance that has it.
  void (*performEvent)() = nullptr;
};
void Networking_SetHooks(const NetworkingHooks& hooks);
const NetworkingHooks& Networking_Hooks();

// Clears the table and installs the protocol's hooks.
void Networking_Init();
// First unused entry (marked used, no pointers), or -1 when all 64 are used.
int32_t Networking_AllocEntry();
void Networking_SetEntrySocket(int32_t id, nbSocket* socket);
void Networking_SetEntryServer(int32_t id, nbServer* server);
// Null for an id outside 0-63.
const NetSocketEntry* Networking_Entry(int32_t id);
// Frees the used entry holding this socket (closing and deleting it); its index or -1.
int32_t Networking_FreeEntryOfSocket(nbSocket* socket);
// Frees a used entry, closing and deleting what it holds; deferred while an event of this
// manager runs or its socket is at work (a connect waiting). An unused entry or an id outside
// 0-63 does nothing.
void Networking_DestroyEntry(int32_t id);
// Once per step: servers poll, sockets read and split what arrived.
void Networking_Update();
// One poll of every server (while a connect waits).
void Networking_UpdateServers();
void Networking_PostConnect(int32_t serverId, int32_t socketId, bool connected);
void Networking_PostData(int32_t id, int32_t buffer, int32_t size);
// The longest the game's end waits for peers to take what the game sent them: some seconds beyond
// the time-out, so that one that paused a moment and reads on still gets everything.
constexpr int64_t kNetEndWaitMs = 10000;
// Frees every entry; what the game sent still goes to peers that keep taking it, at most
// kNetEndWaitMs, and a line says how many bytes were given up, if any. Also run at exit.
void Networking_Shutdown();

// The address game servers listen on: every local address, unless set otherwise (tests use
// the loopback address).
void Networking_SetServerBindAddress(uint32_t ip);
uint32_t Networking_ServerBindAddress();
