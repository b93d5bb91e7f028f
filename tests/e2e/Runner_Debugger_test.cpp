// The remote debugger across a whole run: a Python client on loopback drives a runner whose game
// is built for debugging (see Debug_Client.py for the checks it makes).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "e2e/E2E_Game.h"
#include "e2e/E2E_Run.h"
#include "support/Source_Path.h"

namespace {

using namespace std::chrono_literals;

// A port that was free a moment ago on the loopback address.
int FreeLoopbackPort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(s);
  return port;
}

// The game: global.n = 0 at creation; every step runs "global.n += 1" (line 0) and
// "global.m = global.n" (line 1, at byte 28).
gamedata::Writer DebugGame() {
  gamedata::Writer writer = E2E_OneRoomGame({{0, 0, 0, ""}, {3, 0, 1, ""}});
  gamedata::Header header;
  header.gameName = header.displayName = "E2E";
  header.windowWidth = 160;
  header.windowHeight = 120;
  header.roomOrder = {0};
  header.debugFlag = 0;
  writer.SetHeader(header);
  gamedata::CodeBuilder create, step;
  create.PushImmediate(0).PopVar("n", gamedata::kGlobal).Exit();
  step.PushVar("n", gamedata::kGlobal)
      .PushInt(1)
      .Op(gamedata::kOpAdd, gamedata::kTypeInt, gamedata::kTypeVariable)
      .PopVar("n", gamedata::kGlobal)
      .PushVar("n", gamedata::kGlobal)
      .PopVar("m", gamedata::kGlobal)
      .Exit();
  writer.AddCode("obj_only_Create_0", create);
  writer.AddCode("obj_only_Step_0", step);
  return writer;
}

// Debug information: the step code's two lines.
std::vector<uint8_t> DebugFile() {
  gamedata::Writer writer;
  writer.Get("DBGI").AddListed().U32(0);
  writer.Get("DBGI").AddListed().U32(2).I32(0).I32(0).I32(28).I32(15);
  writer.Get("SCPT").AddListed().Str("global.n = 0;");
  writer.Get("SCPT").AddListed().Str("global.n += 1;\nglobal.m = global.n;\n");
  return writer.Build();
}

class RunnerDebugger : public E2EFolderTest {};

TEST_F(RunnerDebugger, APythonClientPausesStepsEvaluatesAndBreaksTheGame) {
  gamedata::Writer writer = DebugGame();
  std::string game = WriteGame(writer);
  std::vector<uint8_t> debug = DebugFile();
  std::ofstream(m_folder + "/game.nbdebug", std::ios::binary)
      .write(reinterpret_cast<const char*>(debug.data()), static_cast<std::streamsize>(debug.size()));
  int port = FreeLoopbackPort();
  ASSERT_GT(port, 0);
  RunnerProcess runner(m_folder, {"-game", game, "-debugport", std::to_string(port)});
  ASSERT_TRUE(runner.WaitForOutput("Entering main loop.", 60s)) << runner.Output();
  ASSERT_NE(runner.Output().find("Start Server\n"), std::string::npos) << runner.Output();

  std::string script = testsupport::SourcePath("tests/e2e/Debug_Client.py");
  std::string log = m_folder + "/client.log";
  std::string command = "python3 '" + script + "' " + std::to_string(port) + " > '" + log + "' 2>&1";
  int status = std::system(("timeout 90 " + command).c_str());
  std::ifstream in(log);
  std::string clientOutput((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(status, 0) << clientOutput << "\n" << runner.Output();

  runner.Terminate();
  RunResult result = runner.Wait(30s);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("Client(-1) Conected: 127.0.0.1"), std::string::npos) << result.output;
}

// A debugger client on loopback that has finished the handshake; -1 when it could not.
int ConnectDebugger(int port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  timeval wait{60, 0};  // only a hang reaches it
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  auto readExactly = [&](size_t count) {
    std::string data;
    char piece[64];
    while (data.size() < count) {
      ssize_t n = recv(s, piece, std::min(sizeof piece, count - data.size()), 0);
      if (n <= 0) return std::string();
      data.append(piece, static_cast<size_t>(n));
    }
    return data;
  };
  const uint32_t hello[] = {0x4F4C4548, 0x00010000, 16, 0};
  if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || readExactly(18).size() != 18 ||
      send(s, hello, sizeof hello, MSG_NOSIGNAL) != sizeof hello || readExactly(12).size() != 12) {
    close(s);
    return -1;
  }
  return s;
}

// A debugger still connected when the game ends: the runner closes and frees its connection
// (the sanitizer build fails the exit of a run that leaks it).
TEST_F(RunnerDebugger, AClientStillConnectedWhenTheGameEndsIsClosedAndFreed) {
  struct WayOut {
    const char* name;
    const char* step;  // once the file "end" exists
    int exitCode;
  };
  const WayOut ways[] = {
      {"game_end", "game_end();", 0},
      {"fatal error", "t = \"text\"; t = t - 4;", 255},
      {"SIGTERM", "", 0},
  };
  for (const WayOut& way : ways) {
    SCOPED_TRACE(way.name);
    std::filesystem::remove(m_folder + "/end");
    std::string step = std::string("if (file_exists(\"end\")) { ") + way.step + " }";
    gamedata::Writer writer = E2E_OneRoomGame({{gamedata::kEventStep, 0, -1, step}});
    gamedata::Header header = E2E_Header();
    header.debugFlag = 0;
    writer.SetHeader(header);
    std::string game = WriteGame(writer);
    int port = FreeLoopbackPort();
    ASSERT_GT(port, 0);
    RunnerProcess runner(m_folder, {"-noerrors", "-game", game, "-debugport", std::to_string(port)});
    ASSERT_TRUE(runner.WaitForOutput("Entering main loop.", 60s)) << runner.Output();
    int client = ConnectDebugger(port);
    ASSERT_GE(client, 0) << runner.Output();
    ASSERT_TRUE(runner.WaitForOutput("Client(-1) Conected: 127.0.0.1", 60s)) << runner.Output();
    if (*way.step)
      std::ofstream(m_folder + "/end") << "end";
    else
      runner.Terminate();
    RunResult result = runner.Wait(60s);
    EXPECT_EQ(result.exitCode, way.exitCode) << result.output;
    EXPECT_EQ(result.output.find("LeakSanitizer"), std::string::npos) << result.output;
    close(client);
  }
}

// Debug mode without a display: the debug form runs as its state, restores its watches from
// "Debug.ini" and writes them back to the save area when the game ends.
TEST_F(RunnerDebugger, TheDebugFormKeepsItsWatchesInDebugIni) {
  gamedata::Writer writer = E2E_OneRoomGame({});
  std::string game = WriteGame(writer);
  std::ofstream(m_folder + "/Debug.ini") << "[DebugForm]\r\nNumWatches=2\r\nWatch1=1+2\r\n"
                                            "[GlobalsWindow]\r\nVisible=true\r\n";
  RunnerProcess runner(m_folder, {"-debug", "-game", game});
  ASSERT_TRUE(runner.WaitForOutput("Entering main loop.", 60s)) << runner.Output();
  EXPECT_NE(runner.Output().find("Create Debug Form"), std::string::npos) << runner.Output();
  // The carried debug flag of this game is not 0: no server.
  EXPECT_EQ(runner.Output().find("Start Server"), std::string::npos) << runner.Output();
  runner.Terminate();
  RunResult result = runner.Wait(30s);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  std::ifstream in(m_saveArea + "/Debug.ini");
  std::string ini((std::istreambuf_iterator<char>(in)), {});
  for (const char* line : {"Watch0=1+2", "NumWatches=1", "[GlobalsWindow]", "Visible=true", "FPSVisible=true"})
    EXPECT_NE(ini.find(line), std::string::npos) << line << "\n" << ini;
}

// A settings file whose watch count is huge starts as fast as any: the game runs its steps and
// ends by itself, and the watches that were stored come back numbered from 0.
TEST_F(RunnerDebugger, AHugeWatchCountInDebugIniDoesNotHoldTheGameUp) {
  gamedata::Writer writer = E2E_OneRoomGame(
      {{gamedata::kEventCreate, 0, -1, "n = 0;"}, {gamedata::kEventStep, 0, -1, "n += 1; if (n == 3) game_end();"}});
  std::string game = WriteGame(writer);
  std::ofstream(m_folder + "/Debug.ini") << "[DebugForm]\r\nNumWatches=2000000000\r\nWatch0=1+2\r\nWatch9=4\r\n";
  RunnerProcess runner(m_folder, {"-debug", "-game", game});
  RunResult result = runner.Wait(60s);  // only a hang reaches the bound
  EXPECT_EQ(result.exitCode, 0) << result.output;
  std::ifstream in(m_saveArea + "/Debug.ini");
  std::string ini((std::istreambuf_iterator<char>(in)), {});
  for (const char* line : {"Watch0=1+2", "Watch1=4", "NumWatches=2"})
    EXPECT_NE(ini.find(line), std::string::npos) << line << "\n" << ini;
}

}  // namespace
