// A server made by game code, talked to by a Python client on loopback.
#include <sys/socket.h>

#include <algorithm>

#include "Net_Fixture.h"
#include "net/socket/Net_Frame.h"

using namespace nettest;
using testsupport::CallReal;

namespace {

class ServerTest : public NetTest {
 protected:
  // A server and one Python client that has finished the handshake.
  void ConnectClient(Peer& peer) {
    server = MakeServer(4, &port);
    ASSERT_GT(port, 0);
    ASSERT_EQ(peer.Ask("connect " + std::to_string(port), Pump), "connected");
    ASSERT_TRUE(PumpUntilEvents(1));
    client = events[0].socket;
    events.clear();
  }
  int server = -1, port = -1, client = -1;
};

TEST_F(ServerTest, HandshakeRaisesConnectEventWithTheClientsEntry) {
  Peer peer("net_peer.py");
  ASSERT_TRUE(peer.Started());
  server = MakeServer(4, &port);
  ASSERT_GT(port, 0);
  ASSERT_EQ(peer.Ask("connect " + std::to_string(port), Pump), "connected");
  ASSERT_TRUE(PumpUntilEvents(1));
  const NetEvent& e = events[0];
  EXPECT_EQ(e.type, 1);
  EXPECT_EQ(e.id, server);
  EXPECT_NE(e.socket, server);
  EXPECT_EQ(e.ip, "127.0.0.1");
  std::vector<std::string> keys = e.keys;
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "ip", "socket", "type"}));
  const NetSocketEntry* entry = Networking_Entry(e.socket);
  ASSERT_TRUE(entry && entry->used && entry->socket);
  EXPECT_TRUE(output.Take("Client(" + std::to_string(e.socket) + ") Conected: 127.0.0.1\n"));
}

// Each row is one write of the client; the events it must give, in order (payload bytes).
struct FrameCase {
  const char* name;
  const char* command;
  std::vector<std::string> payloads;
};

TEST_F(ServerTest, ReceivedBytesBecomeOneDataEventPerFrameOrRawBlock) {
  Peer peer("net_peer.py");
  ASSERT_TRUE(peer.Started());
  ConnectClient(peer);
  const FrameCase cases[] = {
      {"whole frame", "frame 68656c6c6f", {"hello"}},
      {"two frames in one write", "frames 6161 626262", {"aa", "bbb"}},
      {"zero-length frame", "frame -", {""}},
      {"raw bytes", "send 0102030405", {"\x01\x02\x03\x04\x05"}},
      {"part of a header is raw", "send dec0adde0c000000", {std::string("\xde\xc0\xad\xde\x0c\x00\x00\x00", 8)}},
      {"declared length past the bytes", "frame 41424344 100", {"ABCD"}},
      {"declared length at the 32-bit limit", "frame 5a 4294967295", {"Z"}},
      {"header size other than 12 is raw", "send dec0adde0d0000000100000041",
       {std::string("\xde\xc0\xad\xde\x0d\x00\x00\x00\x01\x00\x00\x00\x41", 13)}},
  };
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.name);
    events.clear();
    ASSERT_EQ(peer.Ask(c.command), "sent");
    ASSERT_TRUE(PumpUntilEvents(c.payloads.size()));
    ASSERT_EQ(events.size(), c.payloads.size());
    for (size_t i = 0; i < events.size(); ++i) {
      EXPECT_EQ(events[i].type, 3);
      EXPECT_EQ(events[i].id, client);
      EXPECT_EQ(events[i].ip, "127.0.0.1");
      EXPECT_EQ(events[i].size, static_cast<int>(c.payloads[i].size()));
      EXPECT_EQ(Hex(events[i].bytes), Hex(c.payloads[i]));
      EXPECT_EQ(Buffer_Get(events[i].buffer), nullptr) << "the buffer lives only during the event";
    }
  }
}

TEST_F(ServerTest, FrameSplitAcrossWritesIsNotJoinedWithTheNextRead) {
  Peer peer("net_peer.py");
  ASSERT_TRUE(peer.Started());
  ConnectClient(peer);
  // The header announces five bytes; two arrive, then the other three in a later read.
  ASSERT_EQ(peer.Ask("frame 6162 5"), "sent");
  ASSERT_TRUE(PumpUntilEvents(1));
  ASSERT_EQ(peer.Ask("send 636465"), "sent");
  ASSERT_TRUE(PumpUntilEvents(2));
  EXPECT_EQ(events[0].bytes, "ab");
  EXPECT_EQ(events[1].bytes, "cde");
}

TEST_F(ServerTest, RepliesFromInsideDataEventsLeaveLaterFramesIntact) {
  Peer peer("net_peer.py");
  ASSERT_TRUE(peer.Started());
  ConnectClient(peer);
  onEvent = [&](const NetEvent& e) {
    int buffer = BufferOf("re:" + e.bytes);
    EXPECT_EQ(CallReal("network_send_packet", {double(e.id), double(buffer), double(e.bytes.size() + 3)}),
              e.bytes.size() + 15);
    Buffer_Delete(buffer);
  };
  ASSERT_EQ(peer.Ask("frames 31 3232 333333"), "sent");
  ASSERT_TRUE(PumpUntilEvents(3));
  EXPECT_EQ(events[1].bytes, "22");
  EXPECT_EQ(events[2].bytes, "333");
  EXPECT_EQ(peer.Ask("recvframe"), "frame " + Hex("re:1"));
  EXPECT_EQ(peer.Ask("recvframe"), "frame " + Hex("re:22"));
  EXPECT_EQ(peer.Ask("recvframe"), "frame " + Hex("re:333"));
}

TEST_F(ServerTest, ClientThatClosesRaisesDisconnectAndFreesItsEntry) {
  Peer peer("net_peer.py");
  ASSERT_TRUE(peer.Started());
  ConnectClient(peer);
  ASSERT_EQ(peer.Ask("close"), "closed");
  ASSERT_TRUE(PumpUntilEvents(1));
  EXPECT_EQ(events[0].type, 2);
  EXPECT_EQ(events[0].id, server);
  EXPECT_EQ(events[0].socket, client);
  EXPECT_EQ(events[0].ip, "");
  EXPECT_FALSE(Networking_Entry(client)->used);
  EXPECT_TRUE(output.Take("Client(" + std::to_string(client) + ") Disconnected: 127.0.0.1\n"));
}

TEST_F(ServerTest, WrongHelloDropsTheClientWithoutAnEvent) {
  Peer peer("net_peer.py");
  ASSERT_TRUE(peer.Started());
  server = MakeServer(4, &port);
  ASSERT_GT(port, 0);
  ASSERT_EQ(peer.Ask("connect " + std::to_string(port) + " badhello", Pump), "sent");
  EXPECT_EQ(peer.Ask("waitclosed", Pump), "closed");
  EXPECT_TRUE(events.empty());
  for (int id = 0; id < kNetTableSize; ++id) {
    if (id != server) {
      EXPECT_FALSE(Networking_Entry(id)->used) << id;
    }
  }
}

TEST_F(ServerTest, ServerWithOneClientRefusesASecondUntilTheFirstLeaves) {
  server = MakeServer(1, &port);
  ASSERT_GT(port, 0);
  Peer first("net_peer.py"), second("net_peer.py"), third("net_peer.py");
  for (const Peer* peer : {&first, &second, &third}) ASSERT_TRUE(peer->Started());
  std::string connect = "connect " + std::to_string(port);
  ASSERT_EQ(first.Ask(connect, Pump), "connected");
  EXPECT_EQ(second.Ask(connect, Pump), "badgreeting");  // accepted and closed at once
  ASSERT_EQ(first.Ask("close"), "closed");
  ASSERT_TRUE(PumpUntil([&] { return events.size() == 2 && events[1].type == 2; }));
  EXPECT_EQ(third.Ask(connect, Pump), "connected");
}

TEST_F(ServerTest, DestroyInsideAnEventWaitsUntilThePollIsDone) {
  Peer peer("net_peer.py");
  ASSERT_TRUE(peer.Started());
  ConnectClient(peer);
  onEvent = [&](const NetEvent& e) {
    EXPECT_EQ(CallReal("network_destroy", {double(e.id)}), -1);
    EXPECT_EQ(CallReal("network_destroy", {double(server)}), -1);
  };
  ASSERT_EQ(peer.Ask("frames 61 62 63"), "sent");
  ASSERT_TRUE(PumpUntilEvents(1));
  EXPECT_EQ(events.size(), 1u) << "a destroyed entry raises no further events";
  EXPECT_FALSE(Networking_Entry(client)->used);
  EXPECT_FALSE(Networking_Entry(server)->used);
  EXPECT_EQ(peer.Ask("waitclosed"), "closed");
}

TEST_F(ServerTest, EventMapDestroyedByGameCodeIsMadeAfreshWithoutTouchingItsSuccessor) {
  Peer peer("net_peer.py");
  ASSERT_TRUE(peer.Started());
  ConnectClient(peer);
  int userMap = -1;
  onEvent = [&](const NetEvent&) {
    if (userMap >= 0) return;
    CallReal("ds_map_destroy", {double(asyncLoad)});
    userMap = static_cast<int>(CallReal("ds_map_create", {}));
    testsupport::CallBuiltin("ds_map_add", {userMap, "mine", 1});
  };
  ASSERT_EQ(peer.Ask("frame 61"), "sent");
  ASSERT_TRUE(PumpUntilEvents(1));
  ASSERT_EQ(peer.Ask("frame 62"), "sent");
  ASSERT_TRUE(PumpUntilEvents(2));
  EXPECT_EQ(events[1].bytes, "b");
  EXPECT_EQ(CallReal("ds_map_size", {double(userMap)}), 1);
  CallReal("ds_map_destroy", {double(userMap)});
}

TEST_F(ServerTest, UdpServerDeliversDatagramsWithTheSendersAddress) {
  server = MakeServer(4, &port, 1);
  ASSERT_GT(port, 0);
  Peer peer("net_peer.py");
  ASSERT_TRUE(peer.Started());
  const std::pair<const char*, std::string> cases[] = {
      {"dec0adde0c000000030000007a7a7a", "zzz"},  // framed
      {"", ""},                                   // an empty datagram does not block the next
      {"717171", "qqq"},                          // raw
  };
  for (const auto& [hex, payload] : cases) {
    SCOPED_TRACE(hex);
    events.clear();
    ASSERT_EQ(peer.Ask("udpsend " + std::to_string(port) + " " + hex).rfind("from ", 0), 0u);
    if (payload.empty()) continue;
    ASSERT_TRUE(PumpUntilEvents(1));
    EXPECT_EQ(events.back().type, 3);
    EXPECT_EQ(events.back().id, server);
    EXPECT_EQ(events.back().ip, "127.0.0.1");
    EXPECT_EQ(events.back().bytes, payload);
  }
}

// A client that resets as it is accepted cannot be greeted: it is dropped, and nothing is left
// that points at its server, however the server and the game end afterwards.
TEST_F(ServerTest, ClientResetAtTheGreetingLeavesNothingBehind) {
  for (bool destroyServerFirst : {true, false}) {
    SCOPED_TRACE(destroyServerFirst ? "server destroyed, then the game ends" : "the game ends");
    events.clear();
    Peer peer("net_peer.py");
    ASSERT_TRUE(peer.Started());
    server = MakeServer(4, &port);
    ASSERT_GT(port, 0);
    ASSERT_EQ(peer.Ask("connectreset " + std::to_string(port)), "reset");
    ASSERT_TRUE(PumpUntil([&] { return output.text.find("send error") != std::string::npos; })) << output.text;
    EXPECT_TRUE(events.empty());
    for (int id = 0; id < kNetTableSize; ++id) {
      if (id != server) {
        EXPECT_FALSE(Networking_Entry(id)->used) << id;
      }
    }
    EXPECT_EQ(Networking_Entry(server)->server->m_clientCount, 0);
    if (destroyServerFirst) CallReal("network_destroy", {double(server)});
    Networking_Shutdown();
    output.text.clear();
  }
}

TEST_F(ServerTest, ClientsAndTheirServerAreDestroyedInEitherOrder) {
  enum Order { kServerFirst, kClientFirst, kShutdownOnly };
  for (Order order : {kServerFirst, kClientFirst, kShutdownOnly}) {
    SCOPED_TRACE(order);
    events.clear();
    Peer peer("net_peer.py");
    ASSERT_TRUE(peer.Started());
    ConnectClient(peer);
    if (order == kServerFirst) {
      CallReal("network_destroy", {double(server)});
      // The admitted client keeps its entry, no longer watched, until it is destroyed itself.
      ASSERT_TRUE(Networking_Entry(client)->used);
      EXPECT_EQ(Networking_Entry(client)->socket->m_pServer, nullptr);
      Pump();
      CallReal("network_destroy", {double(client)});
    } else if (order == kClientFirst) {
      CallReal("network_destroy", {double(client)});
      EXPECT_EQ(Networking_Entry(server)->server->m_clientCount, 0);
      CallReal("network_destroy", {double(server)});
    }
    Networking_Shutdown();
    EXPECT_EQ(peer.Ask("waitended"), "ended");
  }
}

// Debugger connections have no table entry: the server they came through frees them.
TEST_F(ServerTest, DestroyingADebugServerClosesItsConnections) {
  nbServer debug;
  ASSERT_EQ(debug.Start(kNetTCP, 0, 1, true, PlatformNet::kLoopbackAddress), 0);
  Peer peer("net_peer.py");
  ASSERT_TRUE(peer.Started());
  ASSERT_EQ(peer.Ask("connect " + std::to_string(debug.LocalPort()), [&] { debug.Process(); }), "connected");
  EXPECT_TRUE(output.Take("Client(-1) Conected: 127.0.0.1\n"));
  debug.Destroy();
  EXPECT_EQ(peer.Ask("waitended"), "ended");
}

// A send waits while the peer takes data and gives the whole count; only a peer that takes
// nothing for five seconds fails it, and then the connection is lost, as when the peer leaves.
TEST_F(ServerTest, SendsWaitForASlowReaderAndLoseAPeerThatNeverReads) {
  struct Case {
    const char* name;
    int32_t size;
    int drainPauseMs;  // -1: reads nothing until the send has ended
  };
  const Case cases[] = {
      {"slow reader", 8 * 1024 * 1024, 10},
      {"never reads", 4 * 1024 * 1024, -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    events.clear();
    Peer peer("net_peer.py");
    ASSERT_TRUE(peer.Started());
    ASSERT_EQ(peer.Ask("rcvbuf 65536"), "ok");
    ConnectClient(peer);
    // Small buffers on both sides, whatever the system's sizes, so that the send must wait.
    int room = 65536;
    setsockopt(Networking_Entry(client)->socket->m_socket, SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    if (k.drainPauseMs >= 0) {
      ASSERT_EQ(peer.Ask("drain " + std::to_string(k.drainPauseMs)), "draining");
    }
    int buffer = BufferOf(std::string(static_cast<size_t>(k.size), 'x'));
    int64_t start = NowMs();
    double sent = CallReal("network_send_packet", {double(client), double(buffer), double(k.size)});
    int64_t took = NowMs() - start;
    Buffer_Delete(buffer);
    if (k.drainPauseMs >= 0) {
      EXPECT_EQ(sent, k.size + 12.0);
      CallReal("network_destroy", {double(client)});
      EXPECT_EQ(peer.Ask("drained"), "drained " + std::to_string(k.size + 12));
      continue;
    }
    EXPECT_EQ(sent, -1);
    EXPECT_GE(took, 5000) << "a peer that takes nothing is waited for five seconds";
    ASSERT_TRUE(PumpUntilEvents(1));
    EXPECT_EQ(events[0].type, 2);
    EXPECT_EQ(events[0].id, server);
    EXPECT_EQ(events[0].socket, client);
    EXPECT_FALSE(Networking_Entry(client)->used);
    EXPECT_TRUE(output.Take("Client(" + std::to_string(client) + ") Disconnected: 127.0.0.1\n"));
    ASSERT_EQ(peer.Ask("drain 0"), "draining");
    std::string drained = peer.Ask("drained");
    ASSERT_EQ(drained.rfind("drained ", 0), 0u) << drained;
    EXPECT_LT(std::atoll(drained.c_str() + 8), k.size + 12);
  }
}

TEST(NetFrame, SplitsOnlyWholeHeadersAndNeverReadsPastTheBytes) {
  auto header = [](uint32_t size, uint32_t length) {
    uint8_t h[12];
    NetWire::WriteU32(h, NetWire::kFrameMagic);
    NetWire::WriteU32(h + 4, size);
    NetWire::WriteU32(h + 8, length);
    return std::string(reinterpret_cast<char*>(h), 12);
  };
  struct Case {
    const char* name;
    std::string bytes;
    size_t offset, size, step;
  };
  const Case cases[] = {
      {"empty frame", header(12, 0), 12, 0, 12},
      {"frame then more", header(12, 2) + "abXY", 12, 2, 14},
      {"short payload", header(12, 9) + "ab", 12, 2, 14},
      {"eleven bytes", header(12, 0).substr(0, 11), 0, 11, 11},
      {"wrong header size", header(16, 0), 0, 12, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy of exactly the block's bytes, so that an over-read shows under the sanitizer.
    std::vector<uint8_t> block(c.bytes.begin(), c.bytes.end());
    NetMessage m = NetFrame_Next(block.data(), block.size());
    EXPECT_EQ(static_cast<size_t>(m.payload - block.data()), c.offset);
    EXPECT_EQ(m.size, c.size);
    EXPECT_EQ(m.step, c.step);
  }
}

}  // namespace
