// The listening server: one listening socket, the set of admitted clients, and a poll that
// accepts clients, performs the server side of the handshake and hands on what they send as
// frames, raw messages or debugger commands. Main thread only; a poll never blocks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "net/socket/Net_Socket.h"

class IBuffer;

constexpr int32_t kNetServerReceiveSize = 65536;
constexpr int32_t kNetServerReceiveGrowth = 32768;
// A poll reads at most this much from one client; the rest waits for the next poll.
constexpr int32_t kNetServerReceiveLimit = 4 * 1024 * 1024;
constexpr int32_t kNetMaxClients = 1023;
constexpr int kNetSetSize = 1024;

// The debugger's side of a debug server (a server started with the debugger flag).
struct NetDebugHandler {
  // One command block of a debugger client: it begins with the debugger magic and 44, and
  // `number` is its third word. size is what the block takes (44, or for command 9 its fourth
  // word). A block cut by the end of a read waits for its rest; one that claims more than a poll
  // reads is handed on as far as it arrived.
  void (*command)(nbSocket* client, IBuffer* reply, uint32_t number, const uint8_t* block, size_t size) = nullptr;
  // A debugger client has gone (before it is deleted).
  void (*clientGone)(nbSocket* client) = nullptr;
};
void NetServer_SetDebugHandler(const NetDebugHandler& handler);
const NetDebugHandler& NetServer_DebugHandler();

// The sockets a server watches: the listening socket and its admitted clients, in slot order.
class nbSocketSet {
 public:
  nbSocketSet() : m_slots(kNetSetSize, nullptr) {}
  // First free slot, unless present already or full. False when not added.
  bool Add(nbSocket* socket);
  void Remove(nbSocket* socket);
  bool Contains(const nbSocket* socket) const;
  const std::vector<nbSocket*>& Slots() const { return m_slots; }

 private:
  std::vector<nbSocket*> m_slots;
};

class nbServer {
 public:
  nbServer();
  ~nbServer();
  nbServer(const nbServer&) = delete;
  nbServer& operator=(const nbServer&) = delete;

  // 0, or a negative result (-1 for a bad protocol or no socket; else the failing call's result).
  int Start(int32_t protocol, int port, int32_t maxClients, bool debugger, uint32_t bindAddress);
  void SetTableId(int32_t id);
  // One poll. A server that is already polling (an event ran a connect) is left alone.
  void Process();
  // Handles bytes received from one client; false when the client was dropped (deleted).
  bool Dispatch(nbSocket* client, const uint8_t* data, int32_t length);
  // Closes the listening socket and frees the sets. Admitted clients keep their table entries
  // but are no longer watched; debugger connections, which have none, are closed and deleted.
  void Destroy();
  // A client that is going away elsewhere (its entry destroyed) stops being watched.
  void Forget(nbSocket* client);
  // The port the listening socket is bound to (0 when none).
  int LocalPort() const;

  nbSocket* m_pListen = nullptr;
  nbSocketSet* m_pSet = nullptr;
  std::vector<uint8_t> m_receive;
  int32_t m_clientBufferSize = kNetClientBufferSize;
  int32_t m_tableId = -1;
  int32_t m_protocol = kNetTCP;
  int32_t m_maxClients = 0;
  int32_t m_clientCount = 0;

 private:
  void ProcessTCP();
  void ProcessUDP();
  void AcceptClient();
  // Reads what a client sent; false when it has gone.
  bool ReadClient(nbSocket* client, int32_t* length);
  void ClientGone(nbSocket* client);
  void DropClient(nbSocket* client);
  void Deliver(nbSocket* client, const uint8_t* payload, size_t size);
  // Steps past what is still to come of a hello's last word (see Dispatch).
  void SkipHelloRest(nbSocket* client, const uint8_t** data, size_t* left);
  // Sends the handshake's answer; the client is connected (the game hears it).
  void Answer(nbSocket* client);
  // Hands on a connected client's bytes: debugger commands, frames and raw messages, in order.
  void Walk(nbSocket* client, const uint8_t* data, size_t left);
  bool m_processing = false;
};
