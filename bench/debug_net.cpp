// The remote debugger's paths: status commands through the debug server from a plain loopback
// client (the server's reader, the dispatch and one reply per command), the call stack between
// frames with a thousand string globals (the variable dump and its texts), and the game-data
// block with the names of the registered built-ins (its texts).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "core/variables/Variable_Access.h"
#include "core/variables/Variable_List.h"
#include "core/variables/Variable_Names.h"
#include "core/vm/Code_Debug.h"
#include "library/Buffer_Interface.h"
#include "library/Function_Buffer.h"
#include "library/Function_Data_Structures.h"
#include "net/manager/Function_Networking.h"
#include "net/socket/Net_Wire.h"
#include "platform/net/Net_Platform.h"
#include "shell/debugger/Debug_GameData.h"
#include "shell/debugger/Debug_Net.h"
#include "world/variables/Variable_BuiltIn.h"

namespace {

constexpr int kCommands = 10000;
constexpr int kRound = 100;  // commands in one write before their replies are awaited
constexpr size_t kStatusReply = 12;
constexpr int kStringGlobals = 1000;

void Put(std::string& out, uint32_t value) {
  uint8_t bytes[4];
  NetWire::WriteU32(bytes, value);
  out.append(reinterpret_cast<const char*>(bytes), 4);
}

// Reads exactly count bytes from the client, the debug server polled meanwhile; false on a hang.
bool ReadPolled(PlatformNet::Handle client, std::vector<uint8_t>& scratch, size_t count) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  size_t got = 0;
  while (got < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    DebugNet_Poll();
    bool ready = false;
    if (PlatformNet::PollReadable(&client, 1, &ready, 0) > 0 && ready) {
      int64_t n = PlatformNet::Receive(client, scratch.data(), std::min(scratch.size(), count - got));
      if (n <= 0) return false;
      got += static_cast<size_t>(n);
    }
  }
  return true;
}

void BM_DebuggerStatusCommands(benchmark::State& state) {
  using namespace PlatformNet;
  DebugNet_Init();
  if (!DebugNet_StartServer(kLoopbackAddress, 0)) {
    state.SkipWithError("no debug server");
    return;
  }
  Handle client = Open(Kind::Stream);
  SetNoDelay(client, true);
  std::vector<uint8_t> scratch(1 << 16);
  uint8_t hello[NetWire::kHelloSize];
  NetWire::WriteHello(hello);
  if (Connect(client, Address{kLoopbackAddress, static_cast<uint16_t>(DebugNet_ServerPort())}, 5000) != 0 ||
      !ReadPolled(client, scratch, NetWire::kGreetingSize) || SendAll(client, hello, sizeof hello, 5000) < 0 ||
      !ReadPolled(client, scratch, NetWire::kAnswerSize)) {
    state.SkipWithError("no debugger connection");
    return;
  }
  std::string round;
  for (int i = 0; i < kRound; ++i) {
    std::string command;
    Put(command, NetWire::kDebugMagic);
    Put(command, NetWire::kDebugCommandSize);
    Put(command, kDebugStatus);
    command.resize(NetWire::kDebugCommandSize, '\0');
    round += command;
  }
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    for (int sent = 0; sent < kCommands; sent += kRound) {
      if (SendAll(client, round.data(), round.size(), 5000) < 0 || !ReadPolled(client, scratch, kRound * kStatusReply)) {
        state.SkipWithError("replies went missing");
        return;
      }
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["commands_per_s"] = kCommands / seconds;
  }
  Close(client);
  DebugNet_StopServer();
}

// Writes a reply's body from the start of one reply buffer in every iteration.
void WriteEachIteration(benchmark::State& state, void (*write)(IBuffer* buffer)) {
  Buffer_Standard buffer(128 * 1024, BUFFER_GROW, 1);
  for (auto _ : state) {
    buffer.Seek(0, 0);
    write(&buffer);
    benchmark::DoNotOptimize(buffer.GetPosition());
  }
  state.counters["bytes"] = buffer.GetPosition();
}

void BM_CallStackWithStringGlobals(benchmark::State& state) {
  static bool made = false;
  for (int i = 0; i < kStringGlobals && !made; ++i) {
    ScriptValue text = ScriptValue_String(("the text of global number " + std::to_string(i)).c_str());
    Variable_GlobalList()->SetValue(Code_Variable_Resolve(("bench_global_" + std::to_string(i)).c_str()), -1, &text);
    ScriptValue_Free(&text);
  }
  made = true;
  WriteEachIteration(state, VM_WriteDebugState);
}

void BM_GameDataBlock(benchmark::State& state) {
  static bool registered = false;
  if (!registered) {
    Function_Buffer_Init();
    Function_Data_Structures_Init();
    Function_Networking_Init();
    Variable_BuiltIn_Init();
    registered = true;
  }
  WriteEachIteration(state, DebugGameData_Write);
}

}  // namespace

BENCHMARK(BM_DebuggerStatusCommands)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CallStackWithStringGlobals)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GameDataBlock)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
