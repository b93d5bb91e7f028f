#include "net/socket/Net_Socket.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "core/Console_Log.h"
#include "library/Buffer_Interface.h"
#include "net/socket/Net_Closing.h"
#include "net/socket/Net_Frame.h"
#include "net/socket/Net_Wire.h"

namespace {

NetSocketHooks g_hooks;
int32_t g_lastSocketError = 0;
bool g_started = false;

void Log(const char* text) {
  if (g_pConsoleOutput) g_pConsoleOutput->Log("%s", text);
}

// 0 with the address, or the look-up's code (also kept as the last socket error).
int ResolveHost(const char* host, int port, PlatformNet::Address* address) {
  uint32_t ip = 0;
  int code = PlatformNet::Resolve(host, &ip);
  if (code != 0) {
    g_lastSocketError = code;
    return code;
  }
  *address = PlatformNet::Address{ip, static_cast<uint16_t>(port)};
  return 0;
}

}  // namespace

void NetSocket_SetHooks(const NetSocketHooks& hooks) { g_hooks = hooks; }
const NetSocketHooks& NetSocket_Hooks() { return g_hooks; }

bool Winsock_Init() {
  if (!g_started) {
    PlatformNet::Startup();
    g_started = true;
  }
  return g_started;
}

void Winsock_ReportError() {
  const char* name = nullptr;
  const char* text = nullptr;
  if (PlatformNet::ErrorText(PlatformNet::LastError(), &name, &text) && g_pConsoleOutput)
    g_pConsoleOutput->Log("Error (%s): %s\r\n", name, text);
}

int64_t NetSocket_NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int32_t Net_LastSocketError() { return g_lastSocketError; }

bool Net_ResolveToText(const char* host, char* text) {
  uint32_t ip = 0;
  int code = PlatformNet::Resolve(host, &ip);
  if (code != 0) {
    g_lastSocketError = code;
    text[0] = '\0';
    return false;
  }
  PlatformNet::FormatIPv4(ip, text);
  return true;
}

nbSocket::nbSocket(int32_t protocol) : m_protocol(protocol) {}

nbSocket::nbSocket(PlatformNet::Handle accepted, int32_t protocol)
    : m_socket(accepted), m_protocol(protocol), m_accepted(true) {}

nbSocket::~nbSocket() {
  Close();
  delete m_pReply;
}

int nbSocket::Open() {
  PlatformNet::CloseOnly(m_socket);
  m_socket = PlatformNet::Open(m_protocol == kNetUDP ? PlatformNet::Kind::Datagram : PlatformNet::Kind::Stream);
  return m_socket == PlatformNet::kNoSocket ? -1 : 0;
}

int nbSocket::Create() {
  if (m_protocol != kNetTCP && m_protocol != kNetUDP) return -1;
  m_socket = PlatformNet::Open(m_protocol == kNetTCP ? PlatformNet::Kind::Stream : PlatformNet::Kind::Datagram);
  if (m_socket == PlatformNet::kNoSocket) {
    Log("Error: Can't create socket\n");
    return -1;
  }
  // No-delay is a TCP option; datagram sockets go straight on to the rest.
  if (m_protocol == kNetTCP) {
    if (int r = PlatformNet::SetNoDelay(m_socket, true)) return r;
    if (int r = PlatformNet::SetLingerOff(m_socket)) return r;
  }
  // A TCP server can be restarted on its port at once, while connections of its last run wait
  // out their time, as on the system the protocol came from. Never for UDP: there the option
  // lets a second server take the port from the first.
  if (m_protocol == kNetTCP) PlatformNet::SetReuseAddress(m_socket);
  if (PlatformNet::SetNonBlocking(m_socket, true) != 0) Log("Error: Can't put sopcket into ASYNC mode\n");
  return SetTimeouts(m_readTimeout, m_writeTimeout);
}

int nbSocket::Bind(uint32_t ip, uint16_t port) {
  int r = PlatformNet::Bind(m_socket, PlatformNet::Address{ip, port});
  if (r != 0) Log("Error: Can't bind port\n");
  return r;
}

int nbSocket::Listen(int backlog) {
  int r = PlatformNet::Listen(m_socket, backlog);
  if (r != 0) Log("Error: Can't listen to socket\n");
  return r;
}

PlatformNet::Handle nbSocket::Accept(PlatformNet::Address* peer) {
  PlatformNet::Handle h = PlatformNet::Accept(m_socket, peer);
  if (h == PlatformNet::kNoSocket) Winsock_ReportError();
  return h;
}

int64_t nbSocket::Read(uint8_t* data, int32_t size) {
  if (size <= 0) return 0;
  return PlatformNet::Receive(m_socket, data, static_cast<size_t>(size));
}

int64_t nbSocket::ReadFrom(uint8_t* data, int32_t size, char* ipText) {
  if (size <= 0) return 0;
  PlatformNet::Address from;
  int64_t n = PlatformNet::ReceiveFrom(m_socket, data, static_cast<size_t>(size), &from);
  if (n >= 0 && ipText) PlatformNet::FormatIPv4(from.ip, ipText);
  return n;
}

int64_t nbSocket::BytesWaiting() {
  int64_t n = PlatformNet::BytesWaiting(m_socket);
  if (n < 0) {
    Winsock_ReportError();
    return 1;
  }
  return n;
}

int64_t nbSocket::Write(const uint8_t* data, int32_t length) {
  if (length < 0) return -1;
  PlatformNet::Bytes run{data, static_cast<size_t>(length)};
  return WriteRuns(&run, 1);
}

int64_t nbSocket::WriteRuns(const PlatformNet::Bytes* runs, size_t count) {
  if (m_socket == PlatformNet::kNoSocket) return -1;
  size_t length = 0;
  for (size_t i = 0; i < count; ++i) length += runs[i].size;
  if (m_accepted) return WriteOrQueue(runs, count, length);
  int stallMs = m_writeTimeoutSet ? m_writeTimeout : kNetSendStallMs;
  int limitMs = m_writeTimeoutSet ? m_writeTimeout : -1;
  int64_t sent = PlatformNet::SendAll(m_socket, runs, count, stallMs, limitMs);
  // The poll of its owner finds it ended and reports it gone as for any lost connection.
  if (sent < 0 && m_protocol == kNetTCP) {
    m_lost = true;
    PlatformNet::Shutdown(m_socket);
  }
  return sent;
}

int64_t nbSocket::WriteOrQueue(const PlatformNet::Bytes* runs, size_t count, size_t length) {
  if (!SendQueued()) return -1;
  size_t sent = 0;
  // Behind bytes that already wait, the new ones wait too, in order.
  if (m_queue.Empty()) {
    int waitMs = std::max(m_writeTimeout, 0);
    int64_t n = PlatformNet::SendWithin(m_socket, runs, count, waitMs, waitMs);
    if (n < 0) {
      Lose();
      return -1;
    }
    sent = static_cast<size_t>(n);
  }
  if (sent < length && !m_queue.Push(runs, count, sent, NetSocket_NowMs())) {
    Lose();
    return -1;
  }
  return static_cast<int64_t>(length);
}

bool nbSocket::SendQueued() {
  if (m_queue.Empty()) return true;
  int64_t now = NetSocket_NowMs();
  if (m_socket == PlatformNet::kNoSocket || !m_queue.SendWaiting(m_socket, now) ||
      m_queue.StalledMs(now) > kNetSendQueueWaitMs) {
    Lose();
    return false;
  }
  return true;
}

void nbSocket::Lose() {
  if (size_t dropped = m_queue.Clear(); dropped && g_pConsoleOutput)
    g_pConsoleOutput->Log("%llu queued bytes for %s were given up\n", static_cast<unsigned long long>(dropped), m_ip);
  m_lost = true;
  PlatformNet::Shutdown(m_socket);
}

void nbSocket::Close() {
  CloseConnection();
  PlatformNet::Close(m_broadcastSocket);
}

void nbSocket::CloseConnection() {
  // What the game sent still goes to the peer: the bytes queued, and those in the system's buffer,
  // which a close would drop should the peer send anything meanwhile.
  if (m_socket != PlatformNet::kNoSocket && m_protocol == kNetTCP && !m_lost &&
      (!m_queue.Empty() || PlatformNet::BytesUnacknowledged(m_socket) > 0)) {
    NetClosing_Add(m_socket, std::move(m_queue), m_ip);
    m_socket = PlatformNet::kNoSocket;
  }
  CloseSocket();
}

void nbSocket::CloseSocket() {
  m_queue.Clear();
  m_kept = 0;
  m_handshakeBytes = 0;
  PlatformNet::Close(m_socket);
}

int nbSocket::SetTimeouts(int readMs, int writeMs) {
  m_readTimeout = readMs;
  m_writeTimeout = writeMs;
  if (m_socket == PlatformNet::kNoSocket) return -1;
  int result = PlatformNet::SetTimeouts(m_socket, readMs, writeMs);
  // As the system reads it, a time-out of 0 or less is none.
  if (result == 0) m_writeTimeoutSet = writeMs > 0;
  return result;
}

void nbSocket::AllocReceiveBuffer(int32_t size) { m_receive.assign(static_cast<size_t>(std::max(size, 0)), 0); }

int nbSocket::Connect(const char* host, int port) {
  PlatformNet::Address address;
  if (int code = ResolveHost(host, port, &address)) return code;
  // A socket that already had a descriptor (a UDP socket, an earlier connection) gives it up
  // with the options set on it; what an earlier connection still owed its peer goes on to it.
  CloseConnection();
  PlatformNet::FormatIPv4(address.ip, m_ip);
  m_writeTimeoutSet = false;
  m_accepted = false;
  m_lost = false;
  m_kept = 0;  // an earlier connection's bytes are not this one's
  m_handshakeBytes = 0;
  m_socket = PlatformNet::Open(PlatformNet::Kind::Stream);
  int result = -1;
  if (m_socket != PlatformNet::kNoSocket) {
    PlatformNet::SetNoDelay(m_socket, true);
    result = PlatformNet::Connect(m_socket, address, kNetHandshakeWaitMs);
  }
  g_lastSocketError = result;
  if (result != 0) {
    Winsock_ReportError();
    PlatformNet::CloseOnly(m_socket);
    return -1;
  }
  m_protocol = kNetTCP;
  return 0;
}

int32_t nbSocket::ReadAll() {
  size_t kept = std::min(m_kept, m_receive.size());
  m_kept = 0;
  return static_cast<int32_t>(kept) + ReadAllAt(kept);
}

int32_t nbSocket::ReadAllAt(size_t offset) {
  int32_t sum = 0;
  if (m_socket == PlatformNet::kNoSocket) return 0;
  if (m_protocol == kNetUDP) return ReadDatagramsAt(offset);
  while (offset + static_cast<size_t>(sum) < m_receive.size() && BytesWaiting() > 0) {
    size_t at = offset + static_cast<size_t>(sum);
    int64_t n = Read(m_receive.data() + at, static_cast<int32_t>(m_receive.size() - at));
    if (n <= 0) break;
    sum += static_cast<int32_t>(n);
  }
  return sum;
}

// Whole datagrams only: one that does not fit in the room left waits for the next read, and one
// longer than the whole buffer is dropped, never handed on cut short. An empty datagram is taken
// too (the system gives its size, 0, as the bytes waiting, which would leave it in the way of
// every later one).
int32_t nbSocket::ReadDatagramsAt(size_t offset) {
  size_t at = offset;
  // A bounded number per read, so a flood cannot hold the step.
  for (int i = 0; i < 1024 && at < m_receive.size(); ++i) {
    if (!PlatformNet::WaitReadable(m_socket, 0)) break;
    int64_t waiting = PlatformNet::BytesWaiting(m_socket);
    if (waiting < 0) break;
    size_t room = m_receive.size() - at;
    if (static_cast<size_t>(waiting) > room && at > offset) break;
    size_t whole = 0;
    int64_t n = PlatformNet::ReceiveDatagram(m_socket, m_receive.data() + at, room, &whole);
    if (n < 0) break;
    if (whole <= room) {
      at += static_cast<size_t>(n);
      m_datagrams.push_back(static_cast<size_t>(n));
    }
  }
  return static_cast<int32_t>(at - offset);
}

size_t nbSocket::WaitRead(size_t have, size_t need, bool (*enough)(const uint8_t*, size_t), int waitMs) {
  int64_t deadline = NetSocket_NowMs() + waitMs;
  while (have < need && have < m_receive.size() && m_socket != PlatformNet::kNoSocket) {
    have += static_cast<size_t>(ReadAllAt(have));
    if (have >= need || (enough && have > 0 && enough(m_receive.data(), have))) break;
    if (g_hooks.serviceServers) g_hooks.serviceServers();
    int64_t left = deadline - NetSocket_NowMs();
    if (left <= 0) break;
    // A short wait, so that the servers of this process keep being serviced.
    if (PlatformNet::WaitReadable(m_socket, static_cast<int>(std::min<int64_t>(left, 2))) &&
        PlatformNet::BytesWaiting(m_socket) == 0)
      break;  // readable with nothing to read: the peer has gone
  }
  return have;
}

size_t nbSocket::TakeFront(size_t have, size_t count) {
  std::memmove(m_receive.data(), m_receive.data() + count, have - count);
  return have - count;
}

int nbSocket::ConnectHandshake(const char* host, int port) {
  if (int result = Connect(host, port)) return result;
  if (m_receive.size() < NetWire::kGreetingSize) AllocReceiveBuffer(kNetSocketReceiveSize);
  m_busy = true;
  // Bytes that cannot begin a greeting end the wait: the peer is not one of ours.
  size_t have = WaitRead(0, NetWire::kGreetingSize, [](const uint8_t* data, size_t length) {
    return !NetWire::MayBeGreeting(data, length);
  }, kNetHandshakeWaitMs);
  int result = 0;
  if (NetWire::IsGreeting(m_receive.data(), have)) {
    have = 0;
    uint8_t hello[NetWire::kHelloSize];
    NetWire::WriteHello(hello);
    if (Write(hello, sizeof hello) == static_cast<int64_t>(sizeof hello))
      have = WaitRead(have, NetWire::kAnswerSize, nullptr, kNetHandshakeWaitMs);
    // Whatever follows the answer is the peer's data: it stays, in order, and is handed on by the
    // next read (ReadAll) as if it had come with it.
    if (NetWire::IsAnswer(m_receive.data(), have)) have = TakeFront(have, NetWire::kAnswerSize);
    else result = -1;
  } else if (have > NetWire::kGreetingSize && NetWire::MayBeGreeting(m_receive.data(), have)) {
    // The greeting with more behind it is not the greeting: no hello is sent, and the block, a
    // message of the handshake, is dropped. The connection stays open.
    have = 0;
  } else if (have == 0 || NetWire::MayBeGreeting(m_receive.data(), have)) {
    result = -1;  // no whole greeting in time
  }
  // Any other first block: the peer is not one of ours, the connection carries raw bytes, and
  // the block is its first message.
  m_busy = false;
  if (result != 0) {
    CloseSocket();
    return -1;
  }
  m_kept = have;
  m_handshakeBytes = have;
  m_state = kNetStateConnected;
  return 0;
}

int64_t nbSocket::SendFrame(const uint8_t* data, int32_t length) {
  if (length < 0 || static_cast<uint32_t>(length) > NetWire::kMaxFramePayload) return -1;
  uint8_t header[NetWire::kFrameHeaderSize];
  NetWire::WriteFrameHeader(header, static_cast<uint32_t>(length));
  const PlatformNet::Bytes runs[] = {{header, sizeof header}, {data, static_cast<size_t>(length)}};
  return WriteRuns(runs, 2);
}

int nbSocket::SendDatagram(const char* host, int port, PlatformNet::Handle handle, const PlatformNet::Bytes* runs,
                           size_t count) {
  PlatformNet::Address address;
  if (host) {
    if (int code = ResolveHost(host, port, &address)) return code;
  } else {
    address = PlatformNet::Address{PlatformNet::kBroadcastAddress, static_cast<uint16_t>(port)};
  }
  size_t length = 0;
  for (size_t i = 0; i < count; ++i) length += runs[i].size;
  int64_t sent = PlatformNet::SendTo(handle, runs, count, address);
  if (sent < 0) return -2;
  if (static_cast<size_t>(sent) < length) return -3;
  return 0;
}

int nbSocket::SendTo(const char* host, int port, const uint8_t* data, int32_t length) {
  if (length < 0) return -2;
  PlatformNet::Bytes run{data, static_cast<size_t>(length)};
  return SendDatagram(host, port, m_socket, &run, 1);
}

int nbSocket::SendFrameTo(const char* host, int port, const uint8_t* data, int32_t length) {
  if (length < 0 || static_cast<uint32_t>(length) > NetWire::kMaxFramePayload) return -2;
  uint8_t header[NetWire::kFrameHeaderSize];
  NetWire::WriteFrameHeader(header, static_cast<uint32_t>(length));
  const PlatformNet::Bytes runs[] = {{header, sizeof header}, {data, static_cast<size_t>(length)}};
  return SendDatagram(host, port, m_socket, runs, 2);
}

int nbSocket::Broadcast(int port, const uint8_t* data, int32_t length) {
  if (length < 0) return -2;
  if (m_broadcastSocket == PlatformNet::kNoSocket) {
    m_broadcastSocket = PlatformNet::Open(PlatformNet::Kind::Datagram);
    if (m_broadcastSocket == PlatformNet::kNoSocket) return -1;
    PlatformNet::SetBroadcast(m_broadcastSocket);
  }
  PlatformNet::Bytes run{data, static_cast<size_t>(length)};
  return SendDatagram(nullptr, port, m_broadcastSocket, &run, 1);
}

void nbSocket::ReceiveWaiting() {
  if (m_protocol == kNetUDP) {
    ReceiveDatagrams();
    return;
  }
  int32_t length = ReadAll();
  if (length <= 0) return;
  size_t whole = static_cast<size_t>(length);
  // A frame cut by the end of the handshake's read waits for its rest: the peer wrote it behind
  // the answer, and its start is no message of its own. Later reads are handed on as they come.
  if (m_handshakeBytes > 0) {
    whole = NetFrame_WholeLength(m_receive.data(), whole, m_receive.size());
    if (whole >= m_handshakeBytes) whole = static_cast<size_t>(length);
  }
  if (whole > 0) ProcessReceived(static_cast<int32_t>(whole), nullptr);
  size_t tail = static_cast<size_t>(length) - whole;
  if (tail > 0) std::memmove(m_receive.data(), m_receive.data() + whole, tail);
  m_kept = tail;
  m_handshakeBytes = tail > 0 ? m_handshakeBytes - whole : 0;
}

void nbSocket::ReceiveDatagrams() {
  m_datagrams.clear();
  if (ReadAll() <= 0) return;
  // Each datagram on its own: a length word or a raw block never reaches into the next one.
  size_t at = 0;
  for (size_t size : m_datagrams) {
    if (size > 0) ProcessReceived(static_cast<int32_t>(size), m_receive.data() + at);
    at += size;
  }
}

void nbSocket::ProcessReceived(int32_t length, const uint8_t* data) {
  if (!data) {
    data = m_receive.data();
    length = std::min(length, static_cast<int32_t>(m_receive.size()));
  }
  bool wasBusy = m_busy;
  m_busy = true;
  size_t left = length > 0 ? static_cast<size_t>(length) : 0;
  while (left > 0) {
    NetMessage message = NetFrame_Next(data, left);
    if (g_hooks.message) g_hooks.message(this, message.payload, static_cast<int32_t>(message.size));
    if (message.step == 0) break;
    data += message.step;
    left -= message.step;
  }
  m_busy = wasBusy;
}
