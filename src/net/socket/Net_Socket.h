// The runner's socket: one TCP or UDP descriptor with the connection protocol on top (the
// handshake, the 12-byte frame header, raw mode) and the splitting of received bytes into
// messages. Main thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "net/socket/Net_Send_Queue.h"
#include "net/socket/Net_Wire.h"
#include "platform/net/Net_Platform.h"

class IBuffer;
class nbServer;
class nbSocket;

constexpr int32_t kNetTCP = 0;
constexpr int32_t kNetUDP = 1;
constexpr int32_t kNetBluetooth = 2;

// Handshake states.
constexpr int32_t kNetStateNone = 0;
constexpr int32_t kNetStateGreeted = 1;  // server side: greeting sent, hello awaited
constexpr int32_t kNetStateConnected = 2;
constexpr int32_t kNetStateClosed = 3;

constexpr int32_t kNetSocketReceiveSize = 65536;
constexpr int32_t kNetClientBufferSize = 131072;
constexpr int kNetDefaultTimeoutMs = 120;
// How long a connect, the greeting and the answer may take.
constexpr int kNetHandshakeWaitMs = 5000;
// How long a send waits for a peer that takes nothing at all; one that takes data is waited for.
// A socket whose game set a write time-out waits no longer than that.
constexpr int kNetSendStallMs = 5000;
// A connection a server admitted never holds the game longer than its write time-out: what does
// not go out by then waits in its queue. The peer is lost when, with bytes waiting for it, it has
// taken nothing for this long while the game steps, or when the queue would hold more than one
// frame of the largest size. A peer that keeps taking bytes is kept, however slowly it takes them.
constexpr int64_t kNetSendQueueWaitMs = 5000;
constexpr size_t kNetSendQueueLimit =
    NetWire::kMaxFramePayload + NetWire::kFrameHeaderSize + NetSendQueue::kPieceCost;

// What the protocol hands on. Installed by the networking manager (and by tests).
struct NetSocketHooks {
  // One received message (a frame's payload, or raw bytes) of this socket.
  void (*message)(nbSocket* socket, const uint8_t* payload, int32_t size) = nullptr;
  // One poll of every server, while a connect waits (so a game can connect to its own server).
  void (*serviceServers)() = nullptr;
};
void NetSocket_SetHooks(const NetSocketHooks& hooks);
const NetSocketHooks& NetSocket_Hooks();

// Starts the socket layer once; false (logged) when it cannot be started.
bool Winsock_Init();
// Logs "Error (<name>): <text>\r\n" for the reported codes of the last failure.
void Winsock_ReportError();
// The steady clock in milliseconds.
int64_t NetSocket_NowMs();
// The result of the last connect or name look-up.
int32_t Net_LastSocketError();
// The dotted text of a host ("" when it cannot be resolved); text holds 16 bytes.
bool Net_ResolveToText(const char* host, char* text);

class nbSocket {
 public:
  explicit nbSocket(int32_t protocol);
  nbSocket(PlatformNet::Handle accepted, int32_t protocol);
  ~nbSocket();
  nbSocket(const nbSocket&) = delete;
  nbSocket& operator=(const nbSocket&) = delete;

  int Open();
  int Create();
  int Bind(uint32_t ip, uint16_t port);
  int Listen(int backlog);
  PlatformNet::Handle Accept(PlatformNet::Address* peer);
  int64_t Read(uint8_t* data, int32_t size);
  int64_t ReadFrom(uint8_t* data, int32_t size, char* ipText);
  int64_t BytesWaiting();
  // Sends every byte: the byte count or -1. A connection a server admitted sends what goes out
  // within its write time-out and queues the rest; any other waits for a peer that takes data
  // (at most the write time-out the game set, if it set one), and fails when the peer took nothing
  // for kNetSendStallMs. A stream that failed part way cannot be resumed, so its connection is
  // ended then and reads as lost; so is one whose queue is over its bounds.
  int64_t Write(const uint8_t* data, int32_t length);
  // Sends what waits in the queue as far as the peer takes it now; false when the connection was
  // lost (it failed, or the peer took nothing for the time-out) and is ended.
  bool SendQueued();
  // Closes the connection and the broadcast socket; see CloseConnection.
  void Close();
  // Closes the connection; what the game sent on it still goes to the peer after it (Net_Closing),
  // unless the connection was lost.
  void CloseConnection();
  // Closes the connection at once, dropping what is queued.
  void CloseSocket();
  int SetTimeouts(int readMs, int writeMs);
  void AllocReceiveBuffer(int32_t size);

  // 0 connected, -1 failed, or the look-up's error code.
  int Connect(const char* host, int port);
  int ConnectHandshake(const char* host, int port);
  // The bytes sent (length + 12) or -1.
  int64_t SendFrame(const uint8_t* data, int32_t length);
  // 0, -2 (send failed), -3 (short send) or the look-up's error code.
  int SendFrameTo(const char* host, int port, const uint8_t* data, int32_t length);
  int Broadcast(int port, const uint8_t* data, int32_t length);
  int SendTo(const char* host, int port, const uint8_t* data, int32_t length);
  // Reads what is waiting into the receive buffer behind the bytes it still holds (those that came
  // with the handshake, a frame awaiting its rest); gives the count of bytes it holds.
  int32_t ReadAll();
  // One step's receive: reads what is waiting and hands on its messages (a UDP socket's datagrams
  // each on its own). A frame cut by the end of the handshake's read, one that fits the buffer,
  // waits there for its rest.
  void ReceiveWaiting();
  // Splits received bytes into frames and raw messages, each handed to the message hook.
  // Null data means the receive buffer. A frame whose payload runs past the bytes is handed on
  // as far as it arrived.
  void ProcessReceived(int32_t length, const uint8_t* data);

  PlatformNet::Handle m_socket = PlatformNet::kNoSocket;
  PlatformNet::Handle m_broadcastSocket = PlatformNet::kNoSocket;
  int32_t m_protocol = kNetTCP;
  int32_t m_flags = 0;
  int32_t m_state = kNetStateNone;
  bool m_debugger = false;
  IBuffer* m_pReply = nullptr;          // server side: where answers are assembled
  std::vector<uint8_t> m_receive;       // received bytes
  size_t m_kept = 0;                    // bytes at its start not yet handed on (see ReadAll)
  size_t m_handshakeBytes = 0;          // how many of those came in the handshake's read
  int32_t m_tableId = -1;
  char m_ip[16] = {};
  int m_readTimeout = kNetDefaultTimeoutMs;
  int m_writeTimeout = kNetDefaultTimeoutMs;
  bool m_writeTimeoutSet = false;  // set on the descriptor in use by SetTimeouts
  bool m_accepted = false;         // made around what accept gave: sends queue, never wait long
  bool m_lost = false;             // ended by Lose: what it owed the peer is given up
  NetSendQueue m_queue{kNetSendQueueLimit};
  bool m_busy = false;  // its receive buffer is being walked
  nbServer* m_pServer = nullptr;  // the server that admitted it, while it watches it
  size_t m_helloOwed = 0;         // server side: bytes of a hello's last word that may still come
  std::vector<uint8_t> m_held;    // server side, a debugger client: a command cut by a read's end

 private:
  int32_t ReadAllAt(size_t offset);
  // Reads whole datagrams behind offset; their sizes go to m_datagrams.
  int32_t ReadDatagramsAt(size_t offset);
  void ReceiveDatagrams();
  std::vector<size_t> m_datagrams;
  // Write of the runs as one stream of bytes (a frame's header and payload).
  int64_t WriteRuns(const PlatformNet::Bytes* runs, size_t count);
  int64_t WriteOrQueue(const PlatformNet::Bytes* runs, size_t count, size_t length);
  // Ends a connection whose bytes cannot go out: what waits is dropped (a line says how much),
  // and the connection reads as lost.
  void Lose();
  // Gathers at least `need` bytes at the start of the receive buffer, which holds `have` already,
  // within the wait, servicing the servers meanwhile; `enough` (optional) ends the wait early when
  // it holds for the bytes so far. Gives the bytes held.
  size_t WaitRead(size_t have, size_t need, bool (*enough)(const uint8_t*, size_t), int waitMs);
  // Drops the first count of the `have` bytes held; gives the bytes left.
  size_t TakeFront(size_t have, size_t count);
  int SendDatagram(const char* host, int port, PlatformNet::Handle handle, const PlatformNet::Bytes* runs,
                   size_t count);
};
