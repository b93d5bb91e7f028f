#include "net/socket/Net_Server.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/Console_Log.h"
#include "library/Buffer_Interface.h"
#include "net/manager/Networking_Manager.h"
#include "net/socket/Net_Frame.h"
#include "net/socket/Net_Wire.h"

namespace {

NetDebugHandler g_debug;

void Log(const char* text) {
  if (g_pConsoleOutput) g_pConsoleOutput->Log("%s", text);
}

IBuffer* NewReplyBuffer(int32_t size) { return new Buffer_Standard(size, BUFFER_GROW, 1); }

void WriteU32(IBuffer* buffer, uint32_t value) { buffer->Write(BUFFER_U32, ScriptValue_Real(value)); }

// The bytes a debugger command block takes: 44, or for command 9 its fourth word (the whole rest
// when that cannot be trusted); 0 while too few bytes have come to tell.
size_t DebugCommandSize(const uint8_t* data, size_t length) {
  if (length < 12) return 0;
  if (NetWire::ReadU32(data + 8) != 9) return NetWire::kDebugCommandSize;
  if (length < 16) return 0;
  uint32_t declared = NetWire::ReadU32(data + 12);
  return declared >= 16 ? declared : length;
}

// True while the bytes could still become the start of a debugger command.
bool MayBeDebugCommand(const uint8_t* data, size_t length) {
  if (length >= 8) return NetWire::IsDebugCommand(data, length);
  uint8_t start[8];
  NetWire::WriteU32(start, NetWire::kDebugMagic);
  NetWire::WriteU32(start + 4, NetWire::kDebugCommandSize);
  return std::memcmp(data, start, length) == 0;
}

// A debugger command cut by the end of the read, that waits for its rest (a length beyond what
// one poll reads is not waited for: it is handed on as far as it came).
bool StillCut(const uint8_t* data, size_t length) {
  if (!MayBeDebugCommand(data, length)) return false;
  const size_t size = DebugCommandSize(data, length);
  return size == 0 || (size > length && size <= static_cast<size_t>(kNetServerReceiveLimit));
}

}  // namespace

void NetServer_SetDebugHandler(const NetDebugHandler& handler) { g_debug = handler; }
const NetDebugHandler& NetServer_DebugHandler() { return g_debug; }

bool nbSocketSet::Add(nbSocket* socket) {
  if (!socket || Contains(socket)) return false;
  for (nbSocket*& slot : m_slots) {
    if (!slot) {
      slot = socket;
      return true;
    }
  }
  return false;
}

void nbSocketSet::Remove(nbSocket* socket) {
  for (nbSocket*& slot : m_slots)
    if (slot == socket) slot = nullptr;
}

bool nbSocketSet::Contains(const nbSocket* socket) const {
  return std::find(m_slots.begin(), m_slots.end(), socket) != m_slots.end();
}

nbServer::nbServer() : m_receive(kNetServerReceiveSize) { Winsock_Init(); }

nbServer::~nbServer() { Destroy(); }

int nbServer::Start(int32_t protocol, int port, int32_t maxClients, bool debugger, uint32_t bindAddress) {
  if (protocol != kNetTCP && protocol != kNetUDP) return -1;
  auto* listen = new nbSocket(protocol);
  listen->m_debugger = debugger;
  listen->Create();
  if (listen->m_socket == PlatformNet::kNoSocket) {
    Log("Error: Can't open main server socket\n");
    delete listen;
    return -1;
  }
  if (int r = listen->Bind(bindAddress, static_cast<uint16_t>(port))) {
    Log("cannot bind port ");
    delete listen;
    return r;
  }
  if (protocol == kNetTCP) {
    if (int r = listen->Listen(5)) {
      Log("cannot listen on selected port");
      delete listen;
      return r;
    }
  } else {
    listen->m_pReply = NewReplyBuffer(m_clientBufferSize);
  }
  m_protocol = protocol;
  m_pListen = listen;
  m_maxClients = maxClients;
  m_pSet = new nbSocketSet();
  m_pSet->Add(listen);
  return 0;
}

void nbServer::SetTableId(int32_t id) {
  m_tableId = id;
  if (m_pListen) m_pListen->m_tableId = id;
}

int nbServer::LocalPort() const {
  PlatformNet::Address local;
  if (!m_pListen || !PlatformNet::LocalAddress(m_pListen->m_socket, &local)) return 0;
  return local.port;
}

void nbServer::Process() {
  if (!m_pListen || !m_pSet || m_processing) return;
  m_processing = true;
  if (m_protocol == kNetUDP)
    ProcessUDP();
  else
    ProcessTCP();
  m_processing = false;
}

void nbServer::ProcessTCP() {
  // What waited for a client goes out as far as it takes it; a client whose bytes cannot go out
  // is ended here and found gone by the poll below.
  for (nbSocket* s : m_pSet->Slots())
    if (s && s != m_pListen) s->SendQueued();
  std::vector<nbSocket*> watched;
  std::vector<PlatformNet::Handle> handles;
  for (nbSocket* s : m_pSet->Slots()) {
    if (s && s->m_socket != PlatformNet::kNoSocket) {
      watched.push_back(s);
      handles.push_back(s->m_socket);
    }
  }
  std::unique_ptr<bool[]> ready(new bool[handles.size()]());
  if (PlatformNet::PollReadable(handles.data(), handles.size(), ready.get(), 0) <= 0) return;
  for (size_t i = 0; i < watched.size(); ++i) {
    if (!ready[i]) continue;
    nbSocket* s = watched[i];
    // Only the client being handled can go away during its turn, so later ones stay valid;
    // a client forgotten by an event's destroy is skipped.
    if (!m_pSet || !m_pSet->Contains(s)) continue;
    if (s == m_pListen) {
      AcceptClient();
      continue;
    }
    int32_t length = 0;
    if (!ReadClient(s, &length)) {
      ClientGone(s);
      continue;
    }
    if (s->m_held.empty()) {
      Dispatch(s, m_receive.data(), length);
      continue;
    }
    // A debugger command cut by the end of the last read, joined with what came after it; one
    // still cut waits for its rest without being walked again, so a command trickled in costs
    // what its length does.
    s->m_held.insert(s->m_held.end(), m_receive.begin(), m_receive.begin() + length);
    if (StillCut(s->m_held.data(), s->m_held.size())) continue;
    std::vector<uint8_t> joined = std::move(s->m_held);
    s->m_held.clear();
    Dispatch(s, joined.data(), static_cast<int32_t>(joined.size()));
  }
}

void nbServer::AcceptClient() {
  PlatformNet::Address peer;
  PlatformNet::Handle h = m_pListen->Accept(&peer);
  if (h == PlatformNet::kNoSocket) return;
  auto* client = new nbSocket(h, m_protocol);
  // Accepted connections take their listening socket's time-outs, as the system gives them.
  client->m_readTimeout = m_pListen->m_readTimeout;
  client->m_writeTimeout = m_pListen->m_writeTimeout;
  if (m_clientCount >= m_maxClients) {
    delete client;
    return;
  }
  if (m_pListen->m_debugger) {
    client->m_debugger = true;
  } else {
    int32_t id = Networking_AllocEntry();
    if (id < 0) {
      delete client;
      return;
    }
    client->m_tableId = id;
    Networking_SetEntrySocket(id, client);
  }
  ++m_clientCount;
  m_pSet->Add(client);
  client->m_pServer = this;
  PlatformNet::Address address;
  PlatformNet::FormatIPv4(PlatformNet::PeerAddress(h, &address) ? address.ip : peer.ip, client->m_ip);
  if (g_pConsoleOutput) g_pConsoleOutput->Log("Client(%d) Conected: %s\n", client->m_tableId, client->m_ip);
  client->m_state = kNetStateGreeted;
  client->m_pReply = NewReplyBuffer(m_clientBufferSize);
  if (client->Write(reinterpret_cast<const uint8_t*>(NetWire::kGreeting), NetWire::kGreetingSize) <
      static_cast<int64_t>(NetWire::kGreetingSize)) {
    // The peer is gone before the game ever heard of it: dropped as a wrong hello is, so that
    // nothing is left holding this server or an entry no event named.
    Log("send error");
    DropClient(client);
  }
}

bool nbServer::ReadClient(nbSocket* client, int32_t* length) {
  int32_t total = 0;
  bool failed = false;
  for (;;) {
    int64_t waiting = PlatformNet::BytesWaiting(client->m_socket);
    if (waiting < 0) {
      Winsock_ReportError();
      failed = true;
      break;
    }
    if (waiting < 1) break;
    if (static_cast<size_t>(total) == m_receive.size()) {
      if (m_receive.size() + kNetServerReceiveGrowth > static_cast<size_t>(kNetServerReceiveLimit)) break;
      m_receive.resize(m_receive.size() + kNetServerReceiveGrowth);
    }
    int64_t n = client->Read(m_receive.data() + total, static_cast<int32_t>(m_receive.size() - total));
    if (n < 1) {
      failed = n < 0;
      break;
    }
    total += static_cast<int32_t>(n);
  }
  *length = total;
  return !failed && total > 0;
}

void nbServer::ClientGone(nbSocket* client) {
  if (g_pConsoleOutput) g_pConsoleOutput->Log("Client(%d) Disconnected: %s\n", client->m_tableId, client->m_ip);
  if (client->m_debugger && g_debug.clientGone) g_debug.clientGone(client);
  --m_clientCount;
  if (m_pSet) m_pSet->Remove(client);
  client->m_pServer = nullptr;
  // A peer that only ended its own side may still read what the game sent it.
  client->CloseConnection();
  client->m_state = kNetStateClosed;
  if (client->m_debugger) {
    delete client;
    return;
  }
  int32_t id = Networking_FreeEntryOfSocket(client);
  if (id < 0) delete client;
  Networking_PostConnect(m_tableId, id, false);
}

void nbServer::DropClient(nbSocket* client) {
  client->CloseSocket();
  client->m_state = kNetStateClosed;
  if (m_pSet) m_pSet->Remove(client);
  client->m_pServer = nullptr;
  --m_clientCount;
  if (client->m_debugger || Networking_FreeEntryOfSocket(client) < 0) delete client;
}

void nbServer::Deliver(nbSocket* client, const uint8_t* payload, size_t size) {
  if (NetSocket_Hooks().message) NetSocket_Hooks().message(client, payload, static_cast<int32_t>(size));
}

bool nbServer::Dispatch(nbSocket* client, const uint8_t* data, int32_t length) {
  if (client->m_pReply) client->m_pReply->Seek(0, 0);
  size_t left = length > 0 ? static_cast<size_t>(length) : 0;
  // Marked busy, the client outlives the events below (a destroy waits until the walk is done).
  bool wasBusy = client->m_busy;
  client->m_busy = true;
  if (client->m_state == kNetStateGreeted) {
    if (!NetWire::IsHello(data, left)) {
      client->m_busy = wasBusy;
      DropClient(client);
      return false;
    }
    Answer(client);
    // What the peer sent behind its hello is its first data, handed on after the connect event.
    data += NetWire::kHelloWordsSize;
    left -= NetWire::kHelloWordsSize;
    client->m_helloOwed = NetWire::kHelloSize - NetWire::kHelloWordsSize;
  }
  SkipHelloRest(client, &data, &left);
  Walk(client, data, left);
  client->m_busy = wasBusy;
  return true;
}

void nbServer::SkipHelloRest(nbSocket* client, const uint8_t** data, size_t* left) {
  if (client->m_helloOwed == 0 || *left == 0) return;
  // A debugger says hello in its first twelve bytes and a game in sixteen, the last word zero.
  // The bytes behind the twelve are that word only while they are zero: a command or a frame is
  // never taken for it, and no read waits for it.
  size_t rest = std::min(*left, client->m_helloOwed);
  bool zero = std::all_of(*data, *data + rest, [](uint8_t b) { return b == 0; });
  client->m_helloOwed = zero ? client->m_helloOwed - rest : 0;
  if (!zero) return;
  *data += rest;
  *left -= rest;
}

void nbServer::Answer(nbSocket* client) {
  uint8_t answer[NetWire::kAnswerSize];
  NetWire::WriteU32(answer, NetWire::kAnswerWord1);
  NetWire::WriteU32(answer + 4, NetWire::kAnswerWord2);
  NetWire::WriteU32(answer + 8, static_cast<uint32_t>(NetWire::kAnswerSize));
  if (client->m_pReply) {
    WriteU32(client->m_pReply, NetWire::kAnswerWord1);
    WriteU32(client->m_pReply, NetWire::kAnswerWord2);
    WriteU32(client->m_pReply, static_cast<uint32_t>(NetWire::kAnswerSize));
  }
  client->Write(answer, sizeof answer);
  client->m_state = kNetStateConnected;
  if (!client->m_debugger) Networking_PostConnect(m_tableId, client->m_tableId, true);
}

void nbServer::Walk(nbSocket* client, const uint8_t* data, size_t left) {
  while (left > 0) {
    size_t step;
    if (client->m_debugger && MayBeDebugCommand(data, left)) {
      if (StillCut(data, left)) {
        client->m_held.assign(data, data + left);
        return;
      }
      size_t size = DebugCommandSize(data, left);
      step = std::min(size, left);
      uint32_t number = NetWire::ReadU32(data + 8);
      if (g_debug.command) g_debug.command(client, client->m_pReply, number, data, step);
    } else {
      NetMessage message = NetFrame_Next(data, left);
      Deliver(client, message.payload, message.size);
      step = message.step;
    }
    if (step == 0) break;
    data += step;
    left -= step;
  }
}

void nbServer::ProcessUDP() {
  PlatformNet::Handle h = m_pListen->m_socket;
  bool ready = false;
  if (PlatformNet::PollReadable(&h, 1, &ready, 0) <= 0 || !ready) return;
  // A bounded number per poll, so a flood cannot hold the step; an empty datagram is read too.
  for (int i = 0; i < 1024; ++i) {
    int64_t waiting = PlatformNet::BytesWaiting(h);
    if (waiting < 0) break;
    while (static_cast<size_t>(waiting) > m_receive.size() &&
           m_receive.size() + kNetServerReceiveGrowth <= static_cast<size_t>(kNetServerReceiveLimit))
      m_receive.resize(m_receive.size() + kNetServerReceiveGrowth);
    char ip[16] = {};
    int64_t n = m_pListen->ReadFrom(m_receive.data(), static_cast<int32_t>(m_receive.size()), ip);
    if (n < 0) break;
    std::memcpy(m_pListen->m_ip, ip, sizeof ip);
    Dispatch(m_pListen, m_receive.data(), static_cast<int32_t>(n));
    if (!m_pListen) break;
  }
}

void nbServer::Forget(nbSocket* client) {
  if (!m_pSet || !m_pSet->Contains(client)) return;
  m_pSet->Remove(client);
  client->m_pServer = nullptr;
  --m_clientCount;
}

void nbServer::Destroy() {
  if (m_pSet) {
    for (nbSocket* s : m_pSet->Slots()) {
      if (!s || s == m_pListen) continue;
      s->m_pServer = nullptr;
      // A debugger connection has no table entry that would free it later.
      if (s->m_debugger) delete s;
    }
  }
  m_clientCount = 0;
  delete m_pListen;
  m_pListen = nullptr;
  delete m_pSet;
  m_pSet = nullptr;
  m_receive.clear();
  m_receive.shrink_to_fit();
}
