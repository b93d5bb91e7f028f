// A server made by game code, talked to by a Python client on loopback.
#include <sys/socket.h>

#include <algorithm>
#include <iterator>

#include "Net_Fixture.h"
#include "library/Digest_SHA1.h"
#include "net/socket/Net_Closing.h"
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

// What a client sends behind its hello is its first data, handed on right after the connect
// event: bytes in the hello's own write, and bytes behind the hello's last word where the hello
// came in two writes (the server answered its first twelve bytes).
TEST_F(ServerTest, BytesThatComeWithTheHelloAreTheClientsFirstData) {
  const char* const modes[] = {"hellowith", "splithello"};
  Peer peer("net_peer.py");
  ASSERT_TRUE(peer.Started());
  server = MakeServer(4, &port);
  for (const char* mode : modes) {
    SCOPED_TRACE(mode);
    events.clear();
    const std::string command =
        "connect " + std::to_string(port) + " " + mode + " " + Hex(Frame("one") + Frame("two"));
    ASSERT_EQ(peer.Ask(command, Pump), "connected");
    // The connection of the round before may end meanwhile: its disconnect is not looked at.
    std::vector<NetEvent> heard;
    auto hear = [&] {
      heard.clear();
      std::copy_if(events.begin(), events.end(), std::back_inserter(heard), [](const NetEvent& e) { return e.type != 2; });
      return heard.size() >= 3;
    };
    ASSERT_TRUE(PumpUntil(hear));
    Pump();
    hear();
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0].type, 1);
    EXPECT_EQ(heard[1].id, heard[0].socket);
    EXPECT_EQ(heard[1].bytes, "one");
    EXPECT_EQ(heard[2].bytes, "two");
  }
}

// A debugger command is handled whole however it arrives: in the hello's write, or cut in two by
// a poll between its writes (a status command, and an evaluate command cut inside its header).
TEST_F(ServerTest, DebuggerCommandsAreHandledWholeHoweverTheyArrive) {
  static std::vector<std::pair<uint32_t, size_t>> s_commands;
  const NetDebugHandler old = NetServer_DebugHandler();
  NetDebugHandler recording;
  recording.command = [](nbSocket*, IBuffer*, uint32_t number, const uint8_t*, size_t size) {
    s_commands.emplace_back(number, size);
  };
  NetServer_SetDebugHandler(recording);
  struct Case {
    const char* name;
    std::string withHello, first, second;
    std::pair<uint32_t, size_t> handled;
  };
  const std::string status = DebugCommand(1), evaluate = DebugCommand(9, 60);
  const Case cases[] = {
      {"with the hello", DebugCommand(3), "", "", {3, 44}},
      {"cut in two", "", status.substr(0, 20), status.substr(20), {1, 44}},
      {"cut inside its header", "", evaluate.substr(0, 10), evaluate.substr(10), {9, 60}},
  };
  nbServer debug;
  ASSERT_EQ(debug.Start(kNetTCP, 0, 4, true, PlatformNet::kLoopbackAddress), 0);
  Peer peer("net_peer.py");
  ASSERT_TRUE(peer.Started());
  auto poll = [&] { debug.Process(); };
  const std::string connect = "connect " + std::to_string(debug.LocalPort());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s_commands.clear();
    ASSERT_EQ(peer.Ask(c.withHello.empty() ? connect : connect + " hellowith " + Hex(c.withHello), poll), "connected");
    if (!c.first.empty()) {
      ASSERT_EQ(peer.Ask("send " + Hex(c.first)), "sent");
      for (int i = 0; i < 3; ++i) poll();
      ASSERT_EQ(peer.Ask("send " + Hex(c.second)), "sent");
    }
    EXPECT_TRUE(testsupport::WaitUntil([&] { return poll(), !s_commands.empty(); }, std::chrono::milliseconds(1),
                                       std::chrono::milliseconds(kFixtureWaitMs)));
    EXPECT_EQ(s_commands, (std::vector<std::pair<uint32_t, size_t>>{c.handled}));
  }
  debug.Destroy();
  NetServer_SetDebugHandler(old);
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
  // What the peer has not yet acknowledged still goes to it: the close comes with a later step.
  EXPECT_EQ(peer.Ask("waitended", Pump), "ended");
}

// A step held this long by one send is held far beyond the server's write time-out (120 ms), and
// still below the five seconds a send used to wait for a peer that took nothing, with room for a
// slow, busy machine.
constexpr int64_t kStepHeldMs = 4000;

class SendTest : public ServerTest {
 protected:
  // A client whose peer's receive window is small and whose own send room is too, whatever the
  // system's sizes, so that the peer's reading decides how fast bytes go.
  void ConnectSmallClient(Peer& peer) {
    ASSERT_EQ(peer.Ask("rcvbuf 65536"), "ok");
    ConnectClient(peer);
    int room = 65536;
    setsockopt(Networking_Entry(client)->socket->m_socket, SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
  }
  // network_send_packet of the first size bytes of the buffer; also records the longest send.
  double Send(int buffer, int32_t size) {
    int64_t start = NowMs();
    double sent = CallReal("network_send_packet", {double(client), double(buffer), double(size)});
    longestMs = std::max(longestMs, NowMs() - start);
    return sent;
  }
  // Steps until the client is reported gone; also records the longest step.
  bool StepUntilLost() {
    return testsupport::WaitUntil(
        [&] {
          int64_t start = NowMs();
          Networking_Update();
          longestMs = std::max(longestMs, NowMs() - start);
          return !events.empty();
        },
        std::chrono::milliseconds(1), std::chrono::milliseconds(kFixtureWaitMs));
  }
  void ExpectLostAsAClientThatLeaves() {
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, 2);
    EXPECT_EQ(events[0].id, server);
    EXPECT_EQ(events[0].socket, client);
    EXPECT_FALSE(Networking_Entry(client)->used);
    EXPECT_TRUE(output.Take("Client(" + std::to_string(client) + ") Disconnected: 127.0.0.1\n")) << output.text;
  }
  int64_t longestMs = 0;
};

// A client that stops reading, or reads a trickle and then stops, never holds the game: a send
// gives its whole count within the server's write time-out, the rest waiting for the client; once
// it has taken nothing for five seconds with bytes waiting, it is lost as a client that leaves is.
TEST_F(SendTest, AClientThatStopsTakingBytesHoldsNoStepAndIsLostFiveSecondsAfterItsLastTake) {
  struct Case {
    const char* name;
    const char* reading;  // the peer's command, or none
  };
  // 8 KB every 50 ms: enough for the system to open the window again every few reads, far too
  // little to take 4 MB before the trickle ends, and for longer than bytes may wait untaken.
  const int64_t trickleMs = 6000;
  const std::string trickle = "trickle 8192 50 " + std::to_string(trickleMs);
  const Case cases[] = {{"never reads", nullptr}, {"reads a trickle", trickle.c_str()}};
  const int32_t size = 4 * 1024 * 1024;
  int buffer = BufferOf(std::string(size, 'x'));
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    events.clear();
    longestMs = 0;
    Peer peer("net_peer.py");
    ASSERT_TRUE(peer.Started());
    ConnectSmallClient(peer);
    if (k.reading) {
      ASSERT_EQ(peer.Ask(k.reading), "trickling");
    }
    int64_t start = NowMs();
    EXPECT_EQ(Send(buffer, size), size + 12.0);
    EXPECT_EQ(Send(buffer, 1000), 1012) << "a send behind waiting bytes waits with them";
    ASSERT_TRUE(StepUntilLost());
    int64_t lostAfter = NowMs() - start;
    EXPECT_NE(output.text.find(" queued bytes for 127.0.0.1 were given up\n"), std::string::npos) << output.text;
    ExpectLostAsAClientThatLeaves();
    EXPECT_LT(longestMs, kStepHeldMs) << "a send or a step held the game";
    EXPECT_GE(lostAfter, kNetSendQueueWaitMs);
    if (k.reading) {
      EXPECT_GE(lostAfter, trickleMs) << "lost while the peer still read";
    }
  }
  Buffer_Delete(buffer);
}

// Memory stays bounded: the send that would queue more than one frame of the largest size for a
// client that takes nothing fails, and the client is lost; the sends before it held no step.
TEST_F(SendTest, AClientWhoseWaitingBytesWouldPassTheBoundIsLostAtThatSend) {
  Peer peer("net_peer.py");
  ASSERT_TRUE(peer.Started());
  ConnectSmallClient(peer);
  const int32_t size = 1 << 20;
  int buffer = BufferOf(std::string(size, 'y'));
  const int most = static_cast<int>(kNetSendQueueLimit / size) + 8;
  int taken = 0;
  double last = 0;
  for (int i = 0; i < most && (last = Send(buffer, size)) > 0; ++i) ++taken;
  Buffer_Delete(buffer);
  EXPECT_EQ(last, -1);
  EXPECT_GE(taken, static_cast<int>(kNetSendQueueLimit / (size + 12 + NetSendQueue::kPieceCost)));
  EXPECT_LT(longestMs, kStepHeldMs);
  EXPECT_EQ(Networking_Entry(client)->socket->m_queue.Charged(), 0u) << "the queue is given up at once";
  ASSERT_TRUE(StepUntilLost());
  ExpectLostAsAClientThatLeaves();
}

// No frame is cut on a connection that stays open: a slow reader gets every byte of many frames,
// also when the game destroys its entry right after the last send.
TEST_F(SendTest, ASlowReaderGetsEveryFrameEvenWhenItsEntryIsDestroyedAfterTheSends) {
  Peer peer("net_peer.py");
  ASSERT_TRUE(peer.Started());
  ConnectSmallClient(peer);
  ASSERT_EQ(peer.Ask("drain 5"), "draining");
  const int32_t size = 65536;
  const int frames = 64;
  int buffer = BufferOf(std::string(size, 'z'));
  for (int i = 0; i < frames; ++i) ASSERT_EQ(Send(buffer, size), size + 12.0) << i;
  Buffer_Delete(buffer);
  EXPECT_LT(longestMs, kStepHeldMs);
  CallReal("network_destroy", {double(client)});
  EXPECT_EQ(peer.Ask("drained", Pump), "drained " + std::to_string(frames * (size + 12)));
  EXPECT_EQ(NetClosing_Count(), 0u);
  EXPECT_TRUE(events.empty());
}

// Bytes wait for a client only while the game steps: a game that stops stepping for longer than
// the bound (a room that takes long to start) does not lose a client that keeps reading.
TEST_F(SendTest, AGameThatStopsSteppingAWhileKeepsAClientThatReads) {
  Peer peer("net_peer.py");
  ASSERT_TRUE(peer.Started());
  ConnectSmallClient(peer);
  ASSERT_EQ(peer.Ask("drain 1"), "draining");
  const int32_t size = 4 * 1024 * 1024;
  int buffer = BufferOf(std::string(size, 'w'));
  ASSERT_EQ(Send(buffer, size), size + 12.0);
  Buffer_Delete(buffer);
  std::this_thread::sleep_for(std::chrono::milliseconds(kNetSendQueueWaitMs + 1000));
  ASSERT_TRUE(PumpUntil([&] { return !events.empty() || Networking_Entry(client)->socket->m_queue.Empty(); }));
  EXPECT_TRUE(events.empty()) << "the client was lost";
  CallReal("network_destroy", {double(client)});
  EXPECT_EQ(peer.Ask("drained", Pump), "drained " + std::to_string(size + 12));
}

// A client that keeps reading is never lost, however much slower it reads than the game sends:
// frames and raw sends far beyond what the system's buffers take reach it whole and in order, and
// no send or step waits for it.
TEST_F(SendTest, AClientThatKeepsReadingSlowerThanTheGameSendsGetsEveryByteInOrder) {
  Peer peer("net_peer.py");
  ASSERT_TRUE(peer.Started());
  ConnectSmallClient(peer);
  // About 3 MB at 400 KB a second: the last bytes wait some 7 s, the first of them long before the
  // client has taken what came before.
  ASSERT_EQ(peer.Ask("pace 400000"), "pacing");
  const int32_t frameSize = 1000000, rawSize = 1000;
  std::string stream;
  for (int i = 0; i < 3; ++i) {
    std::string payload(frameSize, static_cast<char>('a' + i));
    payload[i * 1000] = '!';
    int buffer = BufferOf(payload);
    ASSERT_EQ(Send(buffer, frameSize), frameSize + 12.0) << i;
    Buffer_Delete(buffer);
    uint8_t header[NetWire::kFrameHeaderSize];
    NetWire::WriteFrameHeader(header, frameSize);
    stream += std::string(reinterpret_cast<const char*>(header), sizeof header) + payload;
    std::string raw(rawSize, static_cast<char>('0' + i));
    buffer = BufferOf(raw);
    int64_t start = NowMs();
    EXPECT_EQ(CallReal("network_send_raw", {double(client), double(buffer), double(rawSize)}), rawSize) << i;
    longestMs = std::max(longestMs, NowMs() - start);
    Buffer_Delete(buffer);
    stream += raw;
    Pump();
  }
  ASSERT_TRUE(PumpUntil([&] { return !events.empty() || Networking_Entry(client)->socket->m_queue.Empty(); }));
  EXPECT_TRUE(events.empty()) << "the client was lost while it read";
  EXPECT_LT(longestMs, kStepHeldMs) << "a send held the game";
  CallReal("network_destroy", {double(client)});
  SHA1Context digest;
  digest.Begin();
  digest.Add(reinterpret_cast<const uint8_t*>(stream.data()), static_cast<uint32_t>(stream.size()));
  ASSERT_TRUE(digest.End());
  char text[41];
  digest.ToText(text);
  EXPECT_EQ(peer.Ask("paced", Pump), "paced " + std::to_string(stream.size()) + " " + text);
}

// A connection that ends while bytes the game sent are still on their way keeps them going to a
// peer that reads: one that ended only its own side (the game hears it leave), and one that sent
// something the game never read when the game closed it (a close over unread bytes would reset
// the connection and drop what the system still held for the peer).
TEST_F(SendTest, BytesOnTheirWayReachAPeerThatReadsAfterItsConnectionEnds) {
  struct Case {
    const char* name;
    const char* before;  // the peer's command before it reads
  };
  const Case cases[] = {{"the peer ends its side", "halfclose"}, {"the peer sends as the game closes", "send 41424344"}};
  const int32_t size = 1 << 20;
  int buffer = BufferOf(std::string(size, 'h'));
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    events.clear();
    Peer peer("net_peer.py");
    ASSERT_TRUE(peer.Started());
    ConnectSmallClient(peer);
    ASSERT_EQ(Send(buffer, size), size + 12.0);
    ASSERT_NE(peer.Ask(k.before), "");
    if (std::string(k.before) == "halfclose") {
      ASSERT_TRUE(PumpUntilEvents(1));
      ExpectLostAsAClientThatLeaves();
    } else {
      CallReal("network_destroy", {double(client)});
    }
    // Slower than the game sends, so that the system holds bytes for the peer when the queue
    // has gone out.
    ASSERT_EQ(peer.Ask("drain 20"), "draining");
    EXPECT_EQ(peer.Ask("drained", Pump), "drained " + std::to_string(size + 12));
    EXPECT_EQ(NetClosing_Count(), 0u);
  }
  Buffer_Delete(buffer);
}

// At the game's end the bytes a send counted still go out under the rule of the game: a client
// that pauses a while and then reads gets every one; one that takes nothing is given up once it
// has taken nothing for the time-out, and a line says how many bytes were given up.
TEST_F(SendTest, AtTheEndQueuedBytesReachAClientThatReadsOnAndAreGivenUpForOneThatDoesNot) {
  struct Case {
    const char* name;
    const char* reading;  // the peer's command, or none
  };
  const Case cases[] = {{"pauses 3 s, then reads", "drain 0 3000"}, {"never reads", nullptr}};
  const int32_t size = 4 * 1024 * 1024;
  int buffer = BufferOf(std::string(size, 'e'));
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    output.text.clear();
    Peer peer("net_peer.py");
    ASSERT_TRUE(peer.Started());
    ConnectSmallClient(peer);
    if (k.reading) {
      ASSERT_EQ(peer.Ask(k.reading), "draining");
    }
    int64_t start = NowMs();  // before the send: the client's time runs from within it
    ASSERT_EQ(Send(buffer, size), size + 12.0);
    Networking_Shutdown();
    int64_t took = NowMs() - start;
    EXPECT_EQ(NetClosing_Count(), 0u);
    const size_t line = output.text.find(" queued bytes were given up at the end of the game\n");
    if (k.reading) {
      EXPECT_EQ(peer.Ask("drained"), "drained " + std::to_string(size + 12));
      EXPECT_EQ(line, std::string::npos) << output.text;
    } else {
      ASSERT_NE(line, std::string::npos) << output.text;
      const size_t from = output.text.rfind('\n', line) + 1;  // npos + 1 is the start
      const long long given = std::atoll(output.text.c_str() + from);
      EXPECT_GT(given, 0);
      EXPECT_LE(given, size + 12);
      EXPECT_GE(took, kNetSendQueueWaitMs) << "given up before the time-out";
    }
  }
  Buffer_Delete(buffer);
}

// A port a server holds is not given to a second server, TCP or UDP: the second fails as any bind
// does and leaves nothing, and the first still hears its clients.
TEST_F(ServerTest, ASecondServerOnAPortInUseFailsAndTheFirstKeepsIt) {
  for (int type : {0, 1}) {
    SCOPED_TRACE(type == 0 ? "TCP" : "UDP");
    events.clear();
    output.text.clear();
    server = MakeServer(4, &port, type);
    ASSERT_GT(port, 0);
    EXPECT_EQ(CallReal("network_create_server", {double(type), double(port), 4}), -1);
    EXPECT_TRUE(output.Take("Error: Can't bind port\n")) << output.text;
    EXPECT_TRUE(output.Take("cannot bind port ")) << output.text;
    for (int id = 0; id < kNetTableSize; ++id) {
      if (id != server) {
        EXPECT_FALSE(Networking_Entry(id)->used) << id;
      }
    }
    Peer peer("net_peer.py");
    ASSERT_TRUE(peer.Started());
    if (type == 0) {
      EXPECT_EQ(peer.Ask("connect " + std::to_string(port), Pump), "connected");
    } else {
      ASSERT_EQ(peer.Ask("udpsend " + std::to_string(port) + " 717171").rfind("from ", 0), 0u);
    }
    ASSERT_TRUE(PumpUntilEvents(1));
    EXPECT_EQ(events[0].id, server);
    EXPECT_EQ(events[0].type, type == 0 ? 1 : 3);
    Networking_Shutdown();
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
