// Sockets made by game code: connecting to a Python server and to a server of the same game,
// framed and raw sends, and UDP.
#include <arpa/inet.h>
#include <dirent.h>
#include <poll.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>

#include "Net_Fixture.h"
#include "net/socket/Net_Closing.h"

using namespace nettest;
using testsupport::CallBuiltin;
using testsupport::CallReal;

namespace {

int OpenDescriptors() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir)) ++count;
    closedir(dir);
  }
  return count;
}

// Ends the child process of a death test, saying why on standard error.
[[noreturn]] void FailChild(const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
  std::_Exit(1);
}

// In the child process of a death test: the descriptor limit becomes the open ones and `room`
// more; gives the new limit.
rlim_t LowerDescriptorLimit(int room) {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = static_cast<rlim_t>(OpenDescriptors() + room);
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) FailChild("no lower descriptor limit");
  return limit.rlim_cur;
}

// A loopback listener whose connections take a few kilobytes at most until they are accepted and
// read; sets its address. In the child process of a death test.
int SmallListener(sockaddr_in* address) {
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  int small = 4096;
  setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  *address = sockaddr_in{};
  address->sin_family = AF_INET;
  address->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof *address;
  if (bind(listener, reinterpret_cast<sockaddr*>(address), sizeof *address) != 0 || listen(listener, 4096) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(address), &length) != 0)
    FailChild("no listener");
  return listener;
}

class ClientTest : public NetTest {
 protected:
  // A UDP socket of the game that has sent the peer a datagram, which gives it its port; gives its
  // id and sets the address it reads on.
  int UdpSocketKnownTo(Peer& peer, int peerPort, PlatformNet::Address* local) {
    int socket = static_cast<int>(CallReal("network_create_socket", {1}));
    int hello = BufferOf("hi");
    EXPECT_EQ(CallBuiltin("network_send_udp", {socket, "127.0.0.1", peerPort, hello, 2}).real(), 0);
    Buffer_Delete(hello);
    EXPECT_EQ(peer.Ask("udprecv").rfind("dgram ", 0), 0u);
    EXPECT_TRUE(PlatformNet::LocalAddress(Networking_Entry(socket)->socket->m_socket, local));
    return socket;
  }
};

TEST_F(ClientTest, ConnectsToAPythonServerAndExchangesFrames) {
  Peer peer("net_peer.py");
  ASSERT_TRUE(peer.Started());
  int port = Peer::Port(peer.Ask("listen"));
  ASSERT_GT(port, 0);
  ASSERT_EQ(peer.Ask("serve handshake"), "serving");
  int socket = static_cast<int>(CallReal("network_create_socket", {0}));
  ASSERT_GE(socket, 0);
  EXPECT_EQ(CallBuiltin("network_connect", {socket, "localhost", port}).real(), 0);
  ASSERT_EQ(peer.Ask("accepted"), "accepted");

  int buffer = BufferOf("ping!");
  EXPECT_EQ(CallReal("network_send_packet", {double(socket), double(buffer), 5}), 17);
  EXPECT_EQ(peer.Ask("recvframe"), "frame " + Hex("ping!"));
  EXPECT_EQ(CallReal("network_send_raw", {double(socket), double(buffer), 4}), 4);
  EXPECT_EQ(peer.Ask("recv 4"), "got " + Hex("ping"));
  Buffer_Delete(buffer);

  ASSERT_EQ(peer.Ask("frame 706f6e67"), "sent");
  ASSERT_TRUE(PumpUntilEvents(1));
  EXPECT_EQ(events[0].type, 3);
  EXPECT_EQ(events[0].id, socket);
  EXPECT_EQ(events[0].bytes, "pong");
  EXPECT_EQ(events[0].ip, "127.0.0.1");
}

TEST_F(ClientTest, GreetingDecidesHowTheConnectEnds) {
  const std::pair<const char*, double> cases[] = {
      {"short", -1},      // a greeting cut short is a failure
      {"badanswer", -1},  // the hello is answered wrongly
      {"other", 0},       // not one of ours: the connection stays and carries raw bytes
  };
  for (const auto& [mode, expected] : cases) {
    SCOPED_TRACE(mode);
    Peer peer("net_peer.py");
    ASSERT_TRUE(peer.Started());
    int port = Peer::Port(peer.Ask("listen"));
    ASSERT_GT(port, 0);
    ASSERT_EQ(peer.Ask(std::string("serve ") + mode), "serving");
    int socket = static_cast<int>(CallReal("network_create_socket", {0}));
    EXPECT_EQ(CallBuiltin("network_connect", {socket, "127.0.0.1", port}).real(), expected);
    CallReal("network_destroy", {double(socket)});
  }
}

TEST_F(ClientTest, RawConnectSkipsTheHandshake) {
  Peer peer("net_peer.py");
  ASSERT_TRUE(peer.Started());
  int port = Peer::Port(peer.Ask("listen"));
  ASSERT_GT(port, 0);
  ASSERT_EQ(peer.Ask("serve none"), "serving");
  int socket = static_cast<int>(CallReal("network_create_socket", {0}));
  EXPECT_EQ(CallBuiltin("network_connect_raw", {socket, "127.0.0.1", port}).real(), 0);
  ASSERT_EQ(peer.Ask("accepted"), "accepted");
  ASSERT_EQ(peer.Ask("send 78797a"), "sent");
  ASSERT_TRUE(PumpUntilEvents(1));
  EXPECT_EQ(events[0].bytes, "xyz");
}

TEST_F(ClientTest, RefusedConnectionFails) {
  // A port that was just free: bound by a server that is gone again.
  int port = 0;
  int server = MakeServer(1, &port);
  CallReal("network_destroy", {double(server)});
  int socket = static_cast<int>(CallReal("network_create_socket", {0}));
  EXPECT_EQ(CallBuiltin("network_connect", {socket, "127.0.0.1", port}).real(), -1);
  EXPECT_EQ(CallBuiltin("network_connect_raw", {socket, "127.0.0.1", port}).real(), -1);
}

TEST_F(ClientTest, GameConnectsToItsOwnServerAndBothSidesHearEachOther) {
  int port = 0;
  int server = MakeServer(4, &port);
  int socket = static_cast<int>(CallReal("network_create_socket", {0}));
  // The connect keeps the game's servers polled while it waits for the greeting.
  EXPECT_EQ(CallBuiltin("network_connect", {socket, "127.0.0.1", port}).real(), 0);
  ASSERT_TRUE(PumpUntilEvents(1));
  ASSERT_EQ(events[0].type, 1);
  int admitted = events[0].socket;

  int buffer = BufferOf("up");
  CallReal("network_send_packet", {double(socket), double(buffer), 2});
  ASSERT_TRUE(PumpUntilEvents(2));
  EXPECT_EQ(events[1].id, admitted);
  EXPECT_EQ(events[1].bytes, "up");
  CallReal("network_send_packet", {double(admitted), double(buffer), 1});
  ASSERT_TRUE(PumpUntilEvents(3));
  EXPECT_EQ(events[2].id, socket);
  EXPECT_EQ(events[2].bytes, "u");
  Buffer_Delete(buffer);

  CallReal("network_destroy", {double(socket)});
  ASSERT_TRUE(PumpUntilEvents(4));
  EXPECT_EQ(events[3].type, 2);
  EXPECT_EQ(events[3].id, server);
}

// The game's own server hears the connect while the connect still waits for the answer: a
// destroy of the connecting socket from that event waits until the connect is done.
TEST_F(ClientTest, DestroyOfASocketWhoseConnectWaitsComesAfterTheConnect) {
  int port = 0;
  int server = MakeServer(4, &port);
  int socket = static_cast<int>(CallReal("network_create_socket", {0}));
  onEvent = [&](const NetEvent& e) {
    if (e.type == 1) CallReal("network_destroy", {double(socket)});
  };
  EXPECT_EQ(CallBuiltin("network_connect", {socket, "127.0.0.1", port}).real(), 0);
  ASSERT_TRUE(PumpUntilEvents(2));
  EXPECT_FALSE(Networking_Entry(socket)->used);
  EXPECT_EQ(events[1].type, 2);
  EXPECT_EQ(events[1].id, server);
}

// What a server sends behind a message of the handshake, in the same write, is the game's first
// data, handed on by the next step in order with what follows: frames in the answer's write, a
// frame or a header cut by the end of that write, and the first block of a server that does not
// greet (a block of its own, or fewer bytes than a greeting).
TEST_F(ClientTest, BytesThatComeWithTheHandshakeAreTheFirstDataEventsInOrder) {
  struct Case {
    const char* name;
    std::string serve;  // the peer's mode and the bytes of its first write
    std::string then;   // the peer's next write, once the connect is done
    std::vector<std::string> payloads;
  };
  const std::string cut = Frame("split across"), header = Frame("cut header");
  const Case cases[] = {
      {"a frame with the answer", "handshake " + Hex(Frame("first")), "send " + Hex(Frame("second")),
       {"first", "second"}},
      {"two frames with the answer", "handshake " + Hex(Frame("one") + Frame("two")), "send " + Hex(Frame("three")),
       {"one", "two", "three"}},
      {"a frame cut by the answer's write", "handshake " + Hex(cut.substr(0, 16)), "send " + Hex(cut.substr(16)),
       {"split across"}},
      {"a header cut by the answer's write", "handshake " + Hex(header.substr(0, 5)), "send " + Hex(header.substr(5)),
       {"cut header"}},
      {"a server that does not greet", "raw " + Hex("not one of ours, 26 bytes."), "send " + Hex("more"),
       {"not one of ours, 26 bytes.", "more"}},
      {"fewer bytes than a greeting", "raw " + Hex("hi\n"), "", {"hi\n"}},
  };
  Peer peer("net_peer.py");
  ASSERT_TRUE(peer.Started());
  int port = Peer::Port(peer.Ask("listen"));
  ASSERT_GT(port, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    events.clear();
    ASSERT_EQ(peer.Ask("serve " + c.serve), "serving");
    int socket = static_cast<int>(CallReal("network_create_socket", {0}));
    EXPECT_EQ(CallBuiltin("network_connect", {socket, "127.0.0.1", port}).real(), 0);
    ASSERT_EQ(peer.Ask("accepted"), "accepted");
    // A few steps pass before the rest of a cut frame comes.
    for (int step = 0; step < 3; ++step) Pump();
    if (!c.then.empty()) {
      ASSERT_EQ(peer.Ask(c.then), "sent");
    }
    ASSERT_TRUE(PumpUntilEvents(c.payloads.size()));
    Pump();
    ASSERT_EQ(events.size(), c.payloads.size());
    for (size_t i = 0; i < events.size(); ++i) {
      EXPECT_EQ(events[i].id, socket);
      EXPECT_EQ(events[i].bytes, c.payloads[i]);
    }
    CallReal("network_destroy", {double(socket)});
  }
}

// A first block that holds more than the greeting (the greeting and other bytes, or the greeting
// twice) is not the greeting: no hello is sent, the connect gives 0 and the connection stays open;
// the block is dropped, and what the server sends later reaches the game.
TEST_F(ClientTest, AFirstBlockThatHoldsMoreThanTheGreetingGetsNoHelloAndTheConnectionStaysOpen) {
  const std::string greeting(NetWire::kGreeting, NetWire::kGreetingSize);
  const std::pair<const char*, std::string> cases[] = {
      {"the greeting and three bytes", "abc"},
      {"two greetings", greeting},
  };
  Peer peer("net_peer.py");
  ASSERT_TRUE(peer.Started());
  int port = Peer::Port(peer.Ask("listen"));
  ASSERT_GT(port, 0);
  for (const auto& [name, behind] : cases) {
    SCOPED_TRACE(name);
    events.clear();
    ASSERT_EQ(peer.Ask("serve greetwith " + Hex(behind)), "serving");
    int socket = static_cast<int>(CallReal("network_create_socket", {0}));
    EXPECT_EQ(CallBuiltin("network_connect", {socket, "127.0.0.1", port}).real(), 0);
    ASSERT_EQ(peer.Ask("accepted"), "accepted");
    EXPECT_EQ(peer.Ask("waiting"), "waiting 0") << "a hello went out";
    ASSERT_EQ(peer.Ask("frame " + Hex("later")), "sent");
    ASSERT_TRUE(PumpUntilEvents(1));
    Pump();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, 3);
    EXPECT_EQ(events[0].id, socket);
    EXPECT_EQ(events[0].bytes, "later");
    CallReal("network_destroy", {double(socket)});
  }
}

// The game's own server answers the hello while the connect waits, and its connect event sends
// at once: the frame reaches the connecting socket, a new one and one connected again.
TEST_F(ClientTest, AFrameTheServerSendsInItsConnectEventReachesTheSocketThatConnects) {
  int port = 0;
  MakeServer(8, &port);
  int buffer = BufferOf("welcome");
  onEvent = [&](const NetEvent& e) {
    if (e.type == 1) CallReal("network_send_packet", {double(e.socket), double(buffer), 7});
  };
  int socket = static_cast<int>(CallReal("network_create_socket", {0}));
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    events.clear();
    ASSERT_EQ(CallBuiltin("network_connect", {socket, "127.0.0.1", port}).real(), 0);
    auto welcomed = [&] {
      return std::any_of(events.begin(), events.end(), [&](const NetEvent& e) { return e.type == 3 && e.id == socket; });
    };
    ASSERT_TRUE(PumpUntil(welcomed));
    for (const NetEvent& e : events)
      if (e.type == 3 && e.id == socket) { EXPECT_EQ(e.bytes, "welcome"); }
  }
  Buffer_Delete(buffer);
}

// A game that connects, sends and closes in bursts, four a step, to a peer that takes nothing
// never runs the process out of descriptors: closes that linger hold at most their share of the
// descriptor limit, the oldest given up first. Every byte went to the system, which still holds
// them for the peer after the close, so no close given up drops any and none says it did. In a
// child process, under a low limit.
TEST_F(ClientTest, ClosesThatLingerInABurstNeverTakeTheProcesssLastDescriptors) {
  auto burst = [&] {
    const auto fail = FailChild;
    const rlim_t limit = LowerDescriptorLimit(100);
    // The peer: a listener that never accepts.
    sockaddr_in address;
    SmallListener(&address);
    const int port = ntohs(address.sin_port);
    const int closes = 4 * static_cast<int>(limit);
    const int32_t size = 65536;
    int buffer = BufferOf(std::string(size, 'b'));
    size_t most = 0;
    for (int i = 0; i < closes; ++i) {
      int socket = static_cast<int>(CallReal("network_create_socket", {0}));
      if (CallBuiltin("network_connect_raw", {socket, "127.0.0.1", port}).real() != 0)
        fail("connect " + std::to_string(i) + " failed with " + std::to_string(NetClosing_Count()) + " closes lingering");
      int room = 1 << 20;  // the whole send goes to the system at once
      setsockopt(Networking_Entry(socket)->socket->m_socket, SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
      if (CallReal("network_send_raw", {double(socket), double(buffer), double(size)}) != size) fail("send failed");
      CallReal("network_destroy", {double(socket)});
      most = std::max(most, NetClosing_Count());
      if (i % 4 == 3) Networking_Update();
    }
    if (most > NetClosing_Limit()) fail(std::to_string(most) + " closes lingered at once");
    if (NetClosing_Count() == static_cast<size_t>(closes)) fail("no close was given up");
    if (output.text.find("given up") != std::string::npos) fail("a line says bytes were given up: " + output.text);
    std::fprintf(stderr, "%d closes, at most %zu lingering\n", closes, most);
    std::_Exit(0);
  };
  EXPECT_EXIT(burst(), ::testing::ExitedWithCode(0), "closes, at most");
}

// A lingering close given up at the cap says only what the runner itself dropped, the bytes of its
// own queue: what it had handed to the system still goes to the peer, which receives every one of
// those bytes and a clean end. In a child process, under a low descriptor limit.
TEST_F(ClientTest, ACloseGivenUpAtTheCapCountsOnlyTheBytesItsOwnQueueDropped) {
  auto run = [&] {
    const auto fail = FailChild;
    LowerDescriptorLimit(64);
    // The peer: a listener that accepts only at the end.
    sockaddr_in address;
    const int listener = SmallListener(&address);
    // Each close hands 64 KB to the system; the second also has 1001 bytes of its own queue.
    const std::string sent(65536, 's'), queued(1001, 'q');
    for (size_t i = 0; i < NetClosing_Limit() + 2; ++i) {
      int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      int room = 1 << 20;
      setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
      if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) fail("no connection");
      if (send(fd, sent.data(), sent.size(), MSG_DONTWAIT) != static_cast<ssize_t>(sent.size())) fail("short send");
      NetSendQueue queue(kNetSendQueueLimit);
      const PlatformNet::Bytes bytes{queued.data(), queued.size()};
      if (i == 1 && !queue.Push(&bytes, 1, 0, NetSocket_NowMs())) fail("nothing queued");
      NetClosing_Add(fd, std::move(queue), "127.0.0.1");
    }
    if (output.text != "1001 queued bytes for 127.0.0.1 were given up\n") fail("lines: [" + output.text + "]");
    // The first two, given up, still deliver what the system held, and end cleanly.
    for (int i = 0; i < 2; ++i) {
      int peer = accept(listener, nullptr, nullptr);
      pollfd p{peer, POLLIN, 0};
      char piece[65536];
      size_t got = 0;
      ssize_t n = 1;
      while (n > 0 && poll(&p, 1, static_cast<int>(kFixtureWaitMs)) == 1) {
        n = recv(peer, piece, sizeof piece, 0);
        if (n > 0) got += static_cast<size_t>(n);
      }
      if (n != 0 || got != sent.size())
        fail("connection " + std::to_string(i) + " received " + std::to_string(got) + " bytes, ended with " +
             std::to_string(n));
      close(peer);
    }
    std::fprintf(stderr, "given up truly\n");
    std::_Exit(0);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "given up truly");
}

TEST_F(ClientTest, UdpSendsAFramedDatagram) {
  Peer peer("net_peer.py");
  ASSERT_TRUE(peer.Started());
  int port = Peer::Port(peer.Ask("udplisten"));
  ASSERT_GT(port, 0);
  int socket = static_cast<int>(CallReal("network_create_socket", {1}));
  int buffer = BufferOf("dgram");
  EXPECT_EQ(CallBuiltin("network_send_udp", {socket, "127.0.0.1", port, buffer, 5}).real(), 0);
  EXPECT_EQ(peer.Ask("udprecv"), "dgram dec0adde0c00000005000000" + Hex("dgram"));
  Buffer_Delete(buffer);
}

TEST_F(ClientTest, ConnectOnAUdpSocketGivesUpItsDescriptor) {
  int before = OpenDescriptors();
  int port = 0;
  int server = MakeServer(4, &port);
  int socket = static_cast<int>(CallReal("network_create_socket", {1}));
  EXPECT_EQ(CallBuiltin("network_connect", {socket, "127.0.0.1", port}).real(), 0);
  CallReal("network_destroy", {double(socket)});
  PumpUntilEvents(2);
  CallReal("network_destroy", {double(server)});
  EXPECT_EQ(OpenDescriptors(), before);
}

// A send on a socket of the game waits no longer than the write time-out the game set; without
// one, it waits while the peer takes data and fails once the peer took nothing for five seconds.
TEST_F(ClientTest, ASendWaitsNoLongerThanTheWriteTimeOutTheGameSet) {
  struct Case {
    const char* name;
    int writeMs;  // 0: none set
    int64_t leastMs, mostMs;
  };
  const Case cases[] = {
      {"a write time-out of 500 ms", 500, 450, 4000},
      {"none set", 0, kNetSendStallMs, kFixtureWaitMs},
  };
  const int32_t size = 16 * 1024 * 1024;
  int buffer = BufferOf(std::string(size, 'x'));
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Peer peer("net_peer.py");
    ASSERT_TRUE(peer.Started());
    ASSERT_EQ(peer.Ask("rcvbuf 65536"), "ok");
    int port = Peer::Port(peer.Ask("listen"));
    ASSERT_GT(port, 0);
    ASSERT_EQ(peer.Ask("serve handshake"), "serving");  // then reads nothing
    int socket = static_cast<int>(CallReal("network_create_socket", {0}));
    ASSERT_EQ(CallBuiltin("network_connect", {socket, "127.0.0.1", port}).real(), 0);
    int room = 65536;
    setsockopt(Networking_Entry(socket)->socket->m_socket, SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    if (k.writeMs > 0) {
      EXPECT_EQ(CallReal("network_set_timeout", {double(socket), 100, double(k.writeMs)}), 0);
    }
    int64_t start = NowMs();
    EXPECT_EQ(CallReal("network_send_packet", {double(socket), double(buffer), double(size)}), -1);
    int64_t took = NowMs() - start;
    EXPECT_GE(took, k.leastMs);
    EXPECT_LT(took, k.mostMs);
    CallReal("network_destroy", {double(socket)});
  }
  Buffer_Delete(buffer);
}

// A UDP socket of the game hands on whole datagrams only: of a flood larger than its buffer's
// room, what does not fit waits for the next read instead of being cut; an empty datagram is not
// in the way of later ones.
TEST_F(ClientTest, UdpSocketHandsOnWholeDatagramsOnly) {
  Peer peer("net_peer.py");
  ASSERT_TRUE(peer.Started());
  int peerPort = Peer::Port(peer.Ask("udplisten"));
  ASSERT_GT(peerPort, 0);
  struct Case {
    const char* name;
    int count;
    const char* extra;
  };
  // 80 framed datagrams of 1012 bytes are more than the 65536 bytes one read takes.
  const Case cases[] = {{"a flood past the buffer's room", 80, ""}, {"an empty datagram first", 3, " empty"}};
  std::string pattern;
  for (int i = 0; i < 1000; ++i) pattern += static_cast<char>('A' + i % 26);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    events.clear();
    PlatformNet::Address local;
    int socket = UdpSocketKnownTo(peer, peerPort, &local);
    PlatformNet::Handle h = Networking_Entry(socket)->socket->m_socket;
    int room = 1 << 20;  // the system keeps the whole flood
    setsockopt(h, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    ASSERT_EQ(peer.Ask("udpflood " + std::to_string(local.port) + " " + std::to_string(k.count) + " 1000" + k.extra),
              "flooded");
    ASSERT_TRUE(PumpUntil([&] { return !events.empty() && events.back().bytes == "end"; }));
    EXPECT_EQ(events.size(), static_cast<size_t>(k.count) + 1);
    for (size_t i = 0; i + 1 < events.size(); ++i) {
      EXPECT_EQ(events[i].size, 1000) << i;
      EXPECT_TRUE(events[i].bytes == pattern) << i;
    }
    CallReal("network_destroy", {double(socket)});
  }
}

// Datagrams that wait together are handed on each by itself: a raw one, or a frame whose length
// word claims more or fewer bytes than its datagram holds, never takes bytes of the next one.
TEST_F(ClientTest, DatagramsThatWaitTogetherAreHandedOnEachByItself) {
  Peer peer("net_peer.py");
  ASSERT_TRUE(peer.Started());
  int peerPort = Peer::Port(peer.Ask("udplisten"));
  ASSERT_GT(peerPort, 0);
  PlatformNet::Address local;
  UdpSocketKnownTo(peer, peerPort, &local);
  const std::string claimsMore = Frame("short").replace(8, 1, 1, '\x14');  // says 20 bytes
  const std::string claimsFewer = Frame("long").replace(8, 1, 1, '\x02');  // says 2 bytes
  ASSERT_EQ(peer.Ask("udpsendmany " + std::to_string(local.port) + " " + Hex("raw block") + " " + Hex(claimsMore) +
                     " " + Hex(claimsFewer) + " " + Hex(Frame("end"))),
            "sent");
  ASSERT_TRUE(PumpUntil([&] { return !events.empty() && events.back().bytes == "end"; }));
  std::vector<std::string> got;
  for (const NetEvent& e : events) got.push_back(e.bytes);
  EXPECT_EQ(got, (std::vector<std::string>{"raw block", "short", "lo", "ng", "end"}));
}

// A loopback connection whose sender's buffer is full: the reader's small buffer and the
// sender's room of 200000 bytes take a trickle many seconds to free.
struct FullConnection {
  PlatformNet::Handle listener = PlatformNet::kNoSocket, sender = PlatformNet::kNoSocket,
                      reader = PlatformNet::kNoSocket;
  std::vector<uint8_t> block = std::vector<uint8_t>(1 << 20, 'x');

  bool Open() {
    listener = PlatformNet::Open(PlatformNet::Kind::Stream);
    int small = 4096;
    setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);  // taken over by the accepted one
    PlatformNet::Address at;
    if (PlatformNet::Bind(listener, {PlatformNet::kLoopbackAddress, 0}) != 0 || PlatformNet::Listen(listener, 1) != 0 ||
        !PlatformNet::LocalAddress(listener, &at))
      return false;
    sender = PlatformNet::Open(PlatformNet::Kind::Stream);
    int room = 200000;
    setsockopt(sender, SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    if (PlatformNet::Connect(sender, {PlatformNet::kLoopbackAddress, at.port}, 5000) != 0) return false;
    reader = PlatformNet::Accept(listener, nullptr);
    if (reader == PlatformNet::kNoSocket) return false;
    while (::send(sender, block.data(), block.size(), MSG_DONTWAIT | MSG_NOSIGNAL) > 0) {
    }
    return true;
  }
  void CloseSender() {
    if (sender != PlatformNet::kNoSocket) PlatformNet::Close(sender);
    sender = PlatformNet::kNoSocket;
  }
  ~FullConnection() {
    CloseSender();
    for (PlatformNet::Handle h : {reader, listener})
      if (h != PlatformNet::kNoSocket) PlatformNet::Close(h);
  }
};

// A peer that reads a trickle frees too little room at a time to wake a waiting send, yet it takes
// data: the send goes on, however long the peer takes.
TEST(NetSend, APeerThatReadsATrickleIsWaitedFor) {
  FullConnection c;
  ASSERT_TRUE(c.Open());
  const PlatformNet::Handle sender = c.sender, reader = c.reader;
  std::vector<uint8_t>& block = c.block;
  std::atomic<bool> sent{false};
  std::thread trickle([&] {
    uint8_t piece[65536];
    for (;;) {
      int64_t n = PlatformNet::Receive(reader, piece, sent ? sizeof piece : 1024);
      if (n <= 0) return;
      if (!sent) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  EXPECT_EQ(PlatformNet::SendAll(sender, block.data(), 8192, 1500), 8192);
  sent = true;
  c.CloseSender();
  trickle.join();
}

// Room a peer frees by reading a little wakes no wait (the system signals room only once much is
// free): the send still takes it at once, and the peer's time runs from that take, not from the
// end of a wait that saw nothing.
TEST(NetSend, APeerThatStopsReadingFailsTheSendOneStallAfterItsLastTake) {
  FullConnection c;
  ASSERT_TRUE(c.Open());
  const PlatformNet::Handle sender = c.sender, reader = c.reader;
  std::vector<uint8_t>& block = c.block;
  std::atomic<bool> done{false};
  std::thread peer([&] {
    // Once the send waits, 64 KB are read (far below the room that wakes a wait), then nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    uint8_t piece[1024];
    for (int taken = 0; taken < 65536;) {
      int64_t n = PlatformNet::Receive(reader, piece, sizeof piece);
      if (n <= 0) return;
      taken += static_cast<int>(n);
    }
    while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  });
  // Long enough that the gap between one stall and two is far beyond any delay of a busy machine.
  const int stallMs = 5000;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(PlatformNet::SendAll(sender, block.data(), block.size(), stallMs), -1);
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  done = true;
  peer.join();
  // Waiting a whole stall before taking the room would end no earlier than two stalls.
  EXPECT_GE(took.count(), stallMs);
  EXPECT_LT(took.count(), stallMs * 2 - 1500) << "the stall ran from the end of a wait, not from the last take";
}

}  // namespace
