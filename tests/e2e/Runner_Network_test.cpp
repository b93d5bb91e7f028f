// The real runner's game server and how the game's end treats the bytes it has sent. The runner
// listens on every address of its network, so each run has a private network of its own (as root:
// a network namespace of the test's thread, with only the loopback device up).
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "e2e/E2E_Game.h"
#include "e2e/E2E_Run.h"
#include "net/socket/Net_Wire.h"

namespace {

using namespace std::chrono_literals;

// The test's thread in a network of its own for its life, with the loopback device up; what it
// starts (the runner) is in that network too.
class PrivateNetwork {
 public:
  PrivateNetwork() {
    if (geteuid() != 0) {
      m_why = "a network namespace needs root here";
      return;
    }
    m_home = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (m_home < 0 || unshare(CLONE_NEWNET) != 0) {
      m_why = std::string("no network namespace: ") + std::strerror(errno);
      return;
    }
    m_entered = true;
    int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strcpy(request.ifr_name, "lo");
    bool up = s >= 0 && ioctl(s, SIOCGIFFLAGS, &request) == 0 &&
              (request.ifr_flags |= IFF_UP, ioctl(s, SIOCSIFFLAGS, &request) == 0);
    if (s >= 0) close(s);
    if (!up) m_why = "the loopback device of the namespace cannot be brought up";
  }
  ~PrivateNetwork() {
    if (m_entered) setns(m_home, CLONE_NEWNET);
    if (m_home >= 0) close(m_home);
  }
  PrivateNetwork(const PrivateNetwork&) = delete;
  PrivateNetwork& operator=(const PrivateNetwork&) = delete;

  // Empty when the network is ready, else why not.
  const std::string& Why() const { return m_why; }

 private:
  int m_home = -1;
  bool m_entered = false;
  std::string m_why;
};

constexpr int kGamePort = 6510;
constexpr int32_t kSentSize = 16 * 1024 * 1024;

// A client of the game's server: connects (the runner may still be starting) and does the
// handshake. -1 when it could not.
int ConnectToGame() {
  auto end = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < end) {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kGamePort);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
      timeval wait{60, 0};
      setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
      uint8_t greeting[NetWire::kGreetingSize], hello[NetWire::kHelloSize], answer[NetWire::kAnswerSize];
      NetWire::WriteHello(hello);
      if (recv(s, greeting, sizeof greeting, MSG_WAITALL) == sizeof greeting &&
          send(s, hello, sizeof hello, MSG_NOSIGNAL) == sizeof hello &&
          recv(s, answer, sizeof answer, MSG_WAITALL) == sizeof answer && NetWire::IsAnswer(answer, sizeof answer))
        return s;
      close(s);
      return -1;
    }
    close(s);
    std::this_thread::sleep_for(50ms);
  }
  return -1;
}

// Reads until the connection ends; the bytes read, and whether each was what the game sent (one
// frame of kSentSize bytes of 'e').
struct Received {
  int64_t count = 0;
  int64_t wrong = 0;
};
Received ReadToTheEnd(int s) {
  Received got;
  uint8_t header[NetWire::kFrameHeaderSize];
  NetWire::WriteFrameHeader(header, kSentSize);
  std::vector<uint8_t> piece(1 << 16);
  for (;;) {
    ssize_t n = recv(s, piece.data(), piece.size(), 0);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i, ++got.count) {
      uint8_t expected = got.count < static_cast<int64_t>(sizeof header) ? header[got.count] : 'e';
      if (piece[i] != expected) ++got.wrong;
    }
  }
  return got;
}

class RunnerNetwork : public E2EFolderTest {};

// A send to a client gives its whole count; whatever way the game then ends, every byte still
// reaches a client that pauses 3 s and then reads on. Ways out: game_end, a fatal error the game
// shows, a run-time error (which ends the process through exit) and the system's request to
// terminate.
TEST_F(RunnerNetwork, EveryByteASendCountedReachesAClientThatPausesWhateverWayTheGameEnds) {
  PrivateNetwork network;
  if (!network.Why().empty()) GTEST_SKIP() << network.Why();
  struct Case {
    const char* name;
    const char* end;  // the game's code right after the send
    int exitCode;
  };
  const Case cases[] = {
      {"game_end", "game_end();", 0},
      {"fatal error", "show_error(\"stop\", true);", 0},
      {"run-time error", "var t; t = \"text\"; t = t - 1;", 255},
      {"termination request", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string size = std::to_string(kSentSize);
    const std::string onConnect =
        "if (ds_map_find_value(async_load, \"type\") == 1) {"
        "  b = buffer_create(" + size + ", 0, 1); buffer_fill(b, 0, 1, 101, " + size + ");"
        "  show_debug_message(\"sent \" + string(network_send_packet(ds_map_find_value(async_load, \"socket\"), b, " +
        size + ")));" + c.end + "}";
    gamedata::Writer writer = E2E_OneRoomGame(
        {{gamedata::kEventCreate, 0, -1, "network_create_server(0, " + std::to_string(kGamePort) + ", 4);"},
         {7, 68, -1, onConnect}});
    std::string game = WriteGame(writer);
    RunnerProcess runner(m_folder, {"-noerrors", "-game", game});
    int s = ConnectToGame();
    ASSERT_GE(s, 0) << runner.Output();
    ASSERT_TRUE(runner.WaitForOutput("sent " + std::to_string(kSentSize + 12) + "\n", 60s)) << runner.Output();
    if (!*c.end) runner.Terminate();
    std::this_thread::sleep_for(3s);
    Received got = ReadToTheEnd(s);
    close(s);
    RunResult result = runner.Wait(60s);
    EXPECT_EQ(got.count, kSentSize + 12) << result.output;
    EXPECT_EQ(got.wrong, 0);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
    EXPECT_EQ(result.output.find("given up"), std::string::npos) << result.output;
  }
}

// A client that takes nothing at all does not hold the game's end beyond the time-out: the runner
// ends and says how many bytes it gave up.
TEST_F(RunnerNetwork, AtTheEndAClientThatTakesNothingIsGivenUpWithALine) {
  PrivateNetwork network;
  if (!network.Why().empty()) GTEST_SKIP() << network.Why();
  const std::string size = std::to_string(kSentSize);
  gamedata::Writer writer = E2E_OneRoomGame(
      {{gamedata::kEventCreate, 0, -1, "network_create_server(0, " + std::to_string(kGamePort) + ", 4);"},
       {7, 68, -1,
        "if (ds_map_find_value(async_load, \"type\") == 1) {"
        "  b = buffer_create(" + size + ", 0, 1);"
        "  network_send_packet(ds_map_find_value(async_load, \"socket\"), b, " + size + "); game_end(); }"}});
  std::string game = WriteGame(writer);
  RunnerProcess runner(m_folder, {"-game", game});
  int s = ConnectToGame();
  ASSERT_GE(s, 0) << runner.Output();
  RunResult result = runner.Wait(60s);
  close(s);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  const size_t line = result.output.find(" queued bytes were given up at the end of the game\n");
  ASSERT_NE(line, std::string::npos) << result.output;
  const long long given = std::atoll(result.output.c_str() + result.output.rfind('\n', line) + 1);
  EXPECT_GT(given, 0);
  EXPECT_LE(given, kSentSize + 12);
}

// Two runners: the server's game sends a frame in its connect event, the usual welcome, right
// behind the handshake's answer; the client's game receives it on every one of 20 connections, made
// one after another in one run, on new sockets and on sockets connected again.
TEST_F(RunnerNetwork, TheFrameAServerSendsInItsConnectEventReachesTheClientOnEveryConnection) {
  PrivateNetwork network;
  if (!network.Why().empty()) GTEST_SKIP() << network.Why();
  const std::string port = std::to_string(kGamePort);
  gamedata::Writer serverGame = E2E_OneRoomGame(
      {{gamedata::kEventCreate, 0, -1,
        "network_create_server(0, " + port + ", 32); show_debug_message(\"serving\");"},
       {7, 68, -1,
        "if (ds_map_find_value(async_load, \"type\") == 1) {"
        "  b = buffer_create(7, 0, 1); buffer_fill(b, 0, 1, 119, 7);"
        "  network_send_packet(ds_map_find_value(async_load, \"socket\"), b, 7); buffer_delete(b); }"}});
  // Each connection waits for its welcome (a hang's bound of 10 s); every other one is made on a
  // new socket, the rest on the socket that held the one before.
  gamedata::Writer clientGame = E2E_OneRoomGame(
      {{gamedata::kEventCreate, 0, -1, "s = network_create_socket(0); connects = 0; welcomed = 0; waiting = 0;"},
       {gamedata::kEventStep, 0, -1,
        "if (waiting > 0) { waiting += 1; if (waiting > 600) waiting = 0; }"
        "if (waiting == 0 && connects == 20) {"
        "  show_debug_message(\"welcomed \" + string(welcomed) + \" of \" + string(connects)); game_end(); }"
        "else if (waiting == 0) {"
        "  if (connects % 2 == 1) { network_destroy(s); s = network_create_socket(0); }"
        "  if (network_connect(s, \"127.0.0.1\", " + port + ") == 0) { connects += 1; waiting = 1; }"
        "  else { show_debug_message(\"connect failed\"); game_end(); } }"},
       {7, 68, -1,
        "if (ds_map_find_value(async_load, \"type\") == 3 && ds_map_find_value(async_load, \"id\") == s) {"
        "  if (ds_map_find_value(async_load, \"size\") == 7) welcomed += 1;"
        "  waiting = 0; }"}});
  const std::string clientFolder = m_folder + "/client";
  std::filesystem::create_directories(clientFolder);
  std::string serverPath = WriteGame(serverGame, "server.win");
  std::string clientPath = WriteGame(clientGame, "client.win");
  RunnerProcess server(m_folder, {"-game", serverPath});
  ASSERT_TRUE(server.WaitForOutput("serving\n", 60s)) << server.Output();
  RunnerProcess client(clientFolder, {"-game", clientPath});
  RunResult result = client.Wait(120s);
  EXPECT_NE(result.output.find("welcomed 20 of 20\n"), std::string::npos) << result.output;
  EXPECT_EQ(result.exitCode, 0) << result.output;
  server.Terminate();
}

}  // namespace
