// The ends of a connection: network_connect to the game's own server on loopback (the greeting,
// hello and answer on both sides) followed by its destroy, and closes that linger handed over past
// their cap, each giving up the oldest.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/Console_Log.h"
#include "core/Function_Table.h"
#include "library/DS_Map.h"
#include "library/DS_Values.h"
#include "library/Function_Buffer.h"
#include "library/Function_Data_Structures.h"
#include "net/manager/Function_Networking.h"
#include "net/manager/Networking_Manager.h"
#include "net/socket/Net_Closing.h"
#include "net/socket/Net_Server.h"
#include "platform/net/Net_Platform.h"

namespace {

constexpr int kConnects = 200;

int32_t g_asyncLoad = -1;
int g_disconnects = 0;

BuiltinRoutine Routine(const char* name) {
  int32_t id = -1;
  Code_Function_Lookup(name, &id);
  const BuiltinFunctionEntry* entry = Code_Function_Entry(id);
  return entry ? entry->routine : nullptr;
}

double Call(const char* name, std::vector<ScriptValue> args) {
  ScriptValue result = ScriptValue_Real(0);
  Routine(name)(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
  for (ScriptValue& a : args) ScriptValue_Free(&a);
  return result.real;
}

void OnEvent() {
  CDS_HashMap* map = g_DSMaps.Get(g_asyncLoad);
  ScriptValue key = ScriptValue_String("type");
  const DSMapEntry* type = map ? map->Find(&key) : nullptr;
  ScriptValue_Free(&key);
  if (type && type->value.real == kNetEventDisconnect) ++g_disconnects;
}

void BM_ConnectToOwnServerAndDestroy(benchmark::State& state) {
  Function_Buffer_Init();
  Function_Data_Structures_Init();
  Function_Networking_Init();
  Networking_SetServerBindAddress(PlatformNet::kLoopbackAddress);
  NetworkingHooks hooks;
  hooks.setAsyncLoad = [](int32_t map) { g_asyncLoad = map; };
  hooks.performEvent = OnEvent;
  Networking_SetHooks(hooks);
  int server = static_cast<int>(Call("network_create_server", {ScriptValue_Real(0), ScriptValue_Real(0), ScriptValue_Real(4)}));
  const NetSocketEntry* entry = Networking_Entry(server);
  if (!entry || !entry->server) {
    state.SkipWithError("no server");
    return;
  }
  const int port = entry->server->LocalPort();
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kConnects; ++i) {
      int socket = static_cast<int>(Call("network_create_socket", {ScriptValue_Real(0)}));
      if (Call("network_connect", {ScriptValue_Real(socket), ScriptValue_String("127.0.0.1"), ScriptValue_Real(port)}) != 0) {
        state.SkipWithError("a connect failed");
        return;
      }
      Call("network_destroy", {ScriptValue_Real(socket)});
      // The server frees the client's entry once it has seen it go.
      const int seen = g_disconnects;
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (g_disconnects == seen) {
        if (std::chrono::steady_clock::now() > deadline) {
          state.SkipWithError("the server never saw a client go");
          return;
        }
        Networking_Update();
      }
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["connects_per_s"] = kConnects / seconds;
  }
  Networking_Shutdown();
}

// Every close past the cap gives up the oldest, which holds 1 KB in its own queue (its line is
// not printed, so that the console's speed is not measured).
void BM_ClosesGivenUpAtTheCap(benchmark::State& state) {
  tagIConsole* console = g_pConsoleOutput;
  g_pConsoleOutput = nullptr;
  const std::string queued(1024, 'q');
  const PlatformNet::Bytes run{queued.data(), queued.size()};
  for (auto _ : state) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) {
      state.SkipWithError("no socket pair");
      return;
    }
    close(pair[1]);
    NetSendQueue queue(kNetSendQueueLimit);
    queue.Push(&run, 1, 0, 0);
    NetClosing_Add(pair[0], std::move(queue), "127.0.0.1");
  }
  state.counters["cap"] = static_cast<double>(NetClosing_Limit());
  NetClosing_Finish(0);
  g_pConsoleOutput = console;
}

}  // namespace

BENCHMARK(BM_ConnectToOwnServerAndDestroy)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClosesGivenUpAtTheCap)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
