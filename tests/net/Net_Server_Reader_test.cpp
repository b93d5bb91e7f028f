// The server's reader of what its clients send, which debugger clients and game clients share:
// every shape of bytes that passes through it, each write of the client read by the server on its
// own, and what the server makes of it (the debugger's commands, the game's data events).
#include <memory>

#include "Net_Fixture.h"
#include "support/Loopback_Client.h"

using namespace nettest;
using testsupport::LoopbackClient;

namespace {

std::string Hello() {
  uint8_t hello[NetWire::kHelloSize];
  NetWire::WriteHello(hello);
  return std::string(reinterpret_cast<const char*>(hello), sizeof hello);
}

std::string Answer() {
  uint8_t answer[NetWire::kAnswerSize];
  NetWire::WriteU32(answer, NetWire::kAnswerWord1);
  NetWire::WriteU32(answer + 4, NetWire::kAnswerWord2);
  NetWire::WriteU32(answer + 8, NetWire::kAnswerSize);
  return std::string(reinterpret_cast<const char*>(answer), sizeof answer);
}

const std::string kHello = Hello();
// The debugger's hello: the first twelve bytes of the game's.
const std::string kHello12 = kHello.substr(0, 12);

// The bytes as one write each.
std::vector<std::string> OneByOne(const std::string& bytes) {
  std::vector<std::string> writes;
  for (char c : bytes) writes.emplace_back(1, c);
  return writes;
}

std::vector<std::string> Then(std::vector<std::string> first, const std::vector<std::string>& rest) {
  first.insert(first.end(), rest.begin(), rest.end());
  return first;
}

// A frame whose header declares a length other than its payload's.
std::string FrameDeclaring(const std::string& payload, uint32_t declared) {
  uint8_t header[NetWire::kFrameHeaderSize];
  NetWire::WriteFrameHeader(header, declared);
  return std::string(reinterpret_cast<const char*>(header), sizeof header) + payload;
}

std::string Raw(std::initializer_list<int> bytes) {
  std::string text;
  for (int b : bytes) text += static_cast<char>(b);
  return text;
}

// One shape: the client's writes, and what the server hears of them in order (a debugger
// client's commands as "number/size", a game client's data events as their bytes).
struct Shape {
  const char* name;
  std::vector<std::string> writes;
  std::vector<std::string> heard;
  bool refused = false;  // the hello is wrong: the connection is closed and nothing is heard
};

std::vector<std::string> s_commands;

class ReaderTest : public NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    m_oldDebug = NetServer_DebugHandler();
    NetDebugHandler recording;
    recording.command = [](nbSocket*, IBuffer*, uint32_t number, const uint8_t*, size_t size) {
      s_commands.push_back(std::to_string(number) + "/" + std::to_string(size));
    };
    NetServer_SetDebugHandler(recording);
  }
  void TearDown() override {
    if (m_debug) m_debug->Destroy();
    NetServer_SetDebugHandler(m_oldDebug);
    NetTest::TearDown();
  }

  nbServer* DebugServer() {
    m_debug = std::make_unique<nbServer>();
    EXPECT_EQ(m_debug->Start(kNetTCP, 0, 4, true, PlatformNet::kLoopbackAddress), 0);
    return m_debug.get();
  }
  nbServer* GameServer(int type) {
    int port = 0;
    const NetSocketEntry* entry = Networking_Entry(MakeServer(4, &port, type));
    EXPECT_TRUE(entry && entry->server);
    return entry ? entry->server : nullptr;
  }

  // Bytes that wait at the server's side: on its admitted clients (TCP) or its socket (UDP).
  static size_t Waiting(nbServer* server) {
    size_t waiting = 0;
    for (nbSocket* s : server->m_pSet->Slots())
      if (s && (s != server->m_pListen || server->m_protocol == kNetUDP))
        waiting += static_cast<size_t>(std::max<int64_t>(PlatformNet::BytesWaiting(s->m_socket), 0));
    return waiting;
  }
  static bool Readable(nbServer* server) {
    PlatformNet::Handle h = server->m_pListen->m_socket;
    bool ready = false;
    return PlatformNet::PollReadable(&h, 1, &ready, 0) > 0 && ready;
  }

  // One write of the client, read by the server as one read: it is polled once the write is there.
  void WriteAsOneRead(nbServer* server, LoopbackClient& client, const std::string& bytes) {
    ASSERT_TRUE(client.Write(bytes));
    const bool udp = server->m_protocol == kNetUDP;
    ASSERT_TRUE(testsupport::WaitUntil([&] { return udp ? Readable(server) : Waiting(server) >= bytes.size(); },
                                       std::chrono::milliseconds(1)));
    server->Process();
  }

  // Runs the shape on a new connection and gives what the server heard; the connection is gone
  // from the server afterwards.
  std::vector<std::string> Hear(nbServer* server, const Shape& shape) {
    s_commands.clear();
    events.clear();
    const bool udp = server->m_protocol == kNetUDP;
    LoopbackClient client(server->LocalPort(), [server] { server->Process(); }, udp);
    EXPECT_TRUE(client.Connected());
    if (!udp) {
      EXPECT_EQ(client.Read(NetWire::kGreetingSize), std::string(NetWire::kGreeting, NetWire::kGreetingSize));
    }
    size_t written = 0;
    bool answered = udp;
    for (const std::string& write : shape.writes) {
      WriteAsOneRead(server, client, write);
      written += write.size();
      // The answer comes once twelve bytes of the hello have.
      if (!answered && !shape.refused && written >= 12) {
        EXPECT_EQ(Hex(client.Read(NetWire::kAnswerSize)), Hex(Answer()));
        answered = true;
      }
    }
    if (shape.refused) {
      EXPECT_TRUE(client.Ended()) << "a wrong hello closes the connection";
    }
    std::vector<std::string> heard = s_commands;
    int admitted = -1;
    for (const NetEvent& e : events) {
      if (e.type == 1) admitted = e.socket;
      if (e.type != 3) continue;
      EXPECT_EQ(e.id, udp ? events[0].id : admitted) << "data before the connect event";
      heard.push_back(e.bytes);
    }
    if (!udp && !server->m_pListen->m_debugger && !shape.refused) {
      EXPECT_TRUE(!events.empty() && events[0].type == 1) << "the connect event comes first";
    }
    client.Close();
    if (!udp) {
      EXPECT_TRUE(testsupport::WaitUntil([&] { return server->Process(), server->m_clientCount == 0; },
                                         std::chrono::milliseconds(1)));
    }
    return heard;
  }

  void HearAll(nbServer* server, const std::vector<Shape>& shapes) {
    for (const Shape& shape : shapes) {
      SCOPED_TRACE(shape.name);
      std::vector<std::string> heard = Hear(server, shape);
      EXPECT_EQ(heard.size(), shape.heard.size());
      for (size_t i = 0; i < std::min(heard.size(), shape.heard.size()); ++i)
        EXPECT_EQ(Hex(heard[i]), Hex(shape.heard[i])) << "message " << i;
    }
  }

  std::unique_ptr<nbServer> m_debug;
  NetDebugHandler m_oldDebug;
};

const std::string kStatus = DebugCommand(1), kPause = DebugCommand(3), kRun = DebugCommand(4),
                  kEvaluate = DebugCommand(9, 60);
const std::string kWrongHello(16, '\x01');

TEST_F(ReaderTest, EveryShapeADebuggerClientSendsIsReadAsItWas) {
  const std::vector<Shape> shapes = {
      {"hello, then a command", {kHello, kStatus}, {"1/44"}},
      {"a command behind the hello", {kHello + kPause}, {"3/44"}},
      {"a command a byte at a time", Then({kHello}, OneByOne(kStatus)), {"1/44"}},
      {"three commands in one write", {kHello, kStatus + kPause + kRun}, {"1/44", "3/44", "4/44"}},
      {"a command cut in two", {kHello, kStatus.substr(0, 20), kStatus.substr(20)}, {"1/44"}},
      {"an evaluate cut inside its header", {kHello, kEvaluate.substr(0, 10), kEvaluate.substr(10)}, {"9/60"}},
      {"an evaluate and a command in one write", {kHello, kEvaluate + kStatus}, {"9/60", "1/44"}},
      {"a command and the start of the next", {kHello, kStatus + kPause.substr(0, 30), kPause.substr(30)},
       {"1/44", "3/44"}},
      {"a frame between commands is passed over", {kHello, Frame("x") + kStatus}, {"1/44"}},
      {"the hello's last word with a command", {kHello12, kHello.substr(12) + kStatus}, {"1/44"}},
      {"the hello cut inside its last word", {kHello.substr(0, 14), kHello.substr(14), kStatus}, {"1/44"}},
      {"a wrong hello", {kWrongHello}, {}, true},
      {"a hello cut before its twelfth byte", {kHello.substr(0, 8)}, {}, true},
  };
  HearAll(DebugServer(), shapes);
}

TEST_F(ReaderTest, EveryShapeAGameClientSendsIsReadAsItWas) {
  const std::string cut = Frame("abcde"), header = Frame("xy");
  const std::vector<Shape> shapes = {
      {"hello, then a frame", {kHello, Frame("one")}, {"one"}},
      {"frames behind the hello", {kHello + Frame("one") + Frame("two")}, {"one", "two"}},
      {"several frames in one write", {kHello, Frame("a") + Frame("bb") + Frame("ccc")}, {"a", "bb", "ccc"}},
      {"a zero-length frame", {kHello, Frame("")}, {""}},
      {"raw bytes", {kHello, Raw({1, 2, 3})}, {Raw({1, 2, 3})}},
      {"a declared length past the bytes", {kHello, FrameDeclaring("ABCD", 100)}, {"ABCD"}},
      {"a frame cut in two is not joined", {kHello, cut.substr(0, 14), cut.substr(14)}, {"ab", "cde"}},
      {"a header cut short is raw", {kHello, header.substr(0, 8), header.substr(8)},
       {header.substr(0, 8), header.substr(8)}},
      {"a frame a byte at a time is raw byte by byte", Then({kHello}, OneByOne(Frame("h"))), OneByOne(Frame("h"))},
      {"a frame cut by the end of the hello's write", {kHello + cut.substr(0, 14), cut.substr(14)}, {"ab", "cde"}},
      {"the hello's last word with a frame", {kHello12, kHello.substr(12) + Frame("one")}, {"one"}},
      {"the hello's last word alone, then a frame", {kHello12, kHello.substr(12), Frame("one")}, {"one"}},
      {"a wrong hello", {kWrongHello}, {}, true},
      {"a hello cut before its twelfth byte", {kHello.substr(0, 8)}, {}, true},
  };
  HearAll(GameServer(kNetTCP), shapes);
}

// A hello said in twelve bytes, as a debugger client says it, is answered and what comes after it
// is heard whole: the bytes behind the twelve are the hello's last word only while they are the
// zeros it holds.
TEST_F(ReaderTest, AHelloInTwelveBytesIsFollowedByWholeCommandsAndFrames) {
  const std::vector<Shape> debugger = {
      {"twelve-byte hello, then a command", {kHello12, kStatus}, {"1/44"}},
      {"twelve-byte hello, then two commands in two writes", {kHello12, kStatus, kPause}, {"1/44", "3/44"}},
      {"a command behind a twelve-byte hello", {kHello12 + kStatus}, {"1/44"}},
      {"twelve-byte hello, then a command a byte at a time", Then({kHello12}, OneByOne(kStatus)), {"1/44"}},
      {"twelve-byte hello, then an evaluate cut in two", {kHello12, kEvaluate.substr(0, 10), kEvaluate.substr(10)},
       {"9/60"}},
  };
  HearAll(DebugServer(), debugger);
  const std::vector<Shape> game = {
      {"twelve-byte hello, then a frame", {kHello12, Frame("hello")}, {"hello"}},
      {"frames behind a twelve-byte hello", {kHello12 + Frame("one") + Frame("two")}, {"one", "two"}},
      {"twelve-byte hello, then two frames in one write", {kHello12, Frame("a") + Frame("bb")}, {"a", "bb"}},
      {"twelve-byte hello, then raw bytes that begin with a zero", {kHello12, Raw({0, 0, 0, 1, 2})},
       {Raw({0, 0, 0, 1, 2})}},
      {"the hello's last word in two pieces, then a frame", {kHello12, Raw({0, 0}), Raw({0, 0}) + Frame("one")},
       {"one"}},
  };
  HearAll(GameServer(kNetTCP), game);
}

TEST_F(ReaderTest, EveryShapeAUdpClientSendsIsReadAsItWas) {
  const std::vector<Shape> shapes = {
      {"a framed datagram", {Frame("zzz")}, {"zzz"}},
      {"two frames in one datagram", {Frame("a") + Frame("b")}, {"a", "b"}},
      {"a raw datagram", {"qqq"}, {"qqq"}},
      {"an empty datagram, then another", {"", "qqq"}, {"qqq"}},
      {"a datagram that looks like a hello is raw", {kHello}, {kHello}},
  };
  HearAll(GameServer(kNetUDP), shapes);
}

}  // namespace
