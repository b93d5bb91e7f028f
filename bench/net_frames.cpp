// 100,000 small frames through a server and a client of the networking manager on loopback:
// the client sends them in rounds, the server echoes every data event back from inside the
// event, and the client counts the echoes' bytes. The baseline echoes the same bytes, in the same
// writes, between two plain sockets on one thread. The ratio of the two times is the cost of the
// framing, the events and their buffers and maps.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>
#include <functional>
#include <initializer_list>
#include <vector>

#include "core/Function_Table.h"
#include "library/Buffer_Interface.h"
#include "library/Buffer_Table.h"
#include "library/DS_Map.h"
#include "library/DS_Values.h"
#include "library/Function_Buffer.h"
#include "library/Function_Data_Structures.h"
#include "net/manager/Function_Networking.h"
#include "net/manager/Networking_Manager.h"
#include "net/socket/Net_Server.h"
#include "platform/net/Net_Platform.h"

namespace {

// Must be a multiple of kRound, because both benchmarks step by whole rounds: 100,000 / 100 gives
// 1,000 rounds per iteration.
constexpr int kFrames = 100000;
constexpr int kRound = 100;  // frames sent before the echoes are awaited
constexpr int kPayload = 16;
// Size of one baseline write: 16 + 12 = 28 bytes.
constexpr int kWire = kPayload + 12;

// Totals over completed iterations only: a run whose echoes time out returns before adding to
// them, so main's means hold no partial times.
double g_framedSeconds = 0, g_plainSeconds = 0;
int64_t g_framedRuns = 0, g_plainRuns = 0;

BuiltinRoutine Routine(const char* name) {
  int32_t id = -1;
  Code_Function_Lookup(name, &id);
  const BuiltinFunctionEntry* entry = Code_Function_Entry(id);
  return entry ? entry->routine : nullptr;
}

// Passes numbers only, and returns just the numeric part of the result. A routine that needs a
// string argument has to be called directly, as SetUpFramed does for network_connect.
double Call(BuiltinRoutine routine, std::initializer_list<double> reals) {
  std::vector<ScriptValue> args;
  for (double r : reals) args.push_back(ScriptValue_Real(r));
  ScriptValue result = ScriptValue_Real(0);
  routine(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
  return result.real;
}

// Game code names the keys with string constants, made once.
double MapValue(CDS_HashMap* map, const char* key) {
  // Keys are matched by the address of the literal, not by its text, which keeps the lookup cheap
  // inside the timed loop. The same text at another address would only add a second entry.
  static std::vector<std::pair<const char*, ScriptValue>> keys;
  const ScriptValue* k = nullptr;
  for (auto& [name, value] : keys)
    if (name == key) k = &value;
  if (!k) {
    keys.emplace_back(key, ScriptValue_String(key));
    // Taken after emplace_back, since growing the vector can move its elements and leave an older
    // pointer dangling.
    k = &keys.back().second;
  }
  const DSMapEntry* entry = map->Find(k);
  return entry ? entry->value.real : -1;
}

// State shared by the set-up, the event handler and the timed loop. The ids start at -1, so
// `admitted >= 0` shows that the connect event has arrived.
struct Framed {
  BuiltinRoutine sendPacket = nullptr;
  int server = -1, client = -1, admitted = -1;
  int32_t asyncLoad = -1;
  int64_t echoedBytes = 0;
  bool ok = false;
};
Framed g_framed;

// Handles the events of both ends, as server and client live in one process. Data whose id is the
// admitted socket has reached the server and is sent back; data on the client's own id is an echo,
// of which only the size is counted.
void OnEvent() {
  CDS_HashMap* map = g_DSMaps.Get(g_framed.asyncLoad);
  if (!map) return;
  int type = static_cast<int>(MapValue(map, "type"));
  int id = static_cast<int>(MapValue(map, "id"));
  if (type == kNetEventConnect) {
    g_framed.admitted = static_cast<int>(MapValue(map, "socket"));
  } else if (type == kNetEventData && id == g_framed.admitted) {
    Call(g_framed.sendPacket, {double(id), MapValue(map, "buffer"), MapValue(map, "size")});
  } else if (type == kNetEventData && id == g_framed.client) {
    g_framed.echoedBytes += static_cast<int64_t>(MapValue(map, "size"));
  }
}

// Does its work once: after a success, later calls return at the first line. The hooks are
// installed before connecting because the connect event supplies `admitted`, which is checked as
// soon as network_connect returns.
bool SetUpFramed() {
  if (g_framed.ok) return true;
  Function_Buffer_Init();
  Function_Data_Structures_Init();
  Function_Networking_Init();
  Networking_SetServerBindAddress(PlatformNet::kLoopbackAddress);
  NetworkingHooks hooks;
  hooks.setAsyncLoad = [](int32_t map) { g_framed.asyncLoad = map; };
  hooks.performEvent = OnEvent;
  Networking_SetHooks(hooks);
  g_framed.sendPacket = Routine("network_send_packet");
  g_framed.server = static_cast<int>(Call(Routine("network_create_server"), {0, 0, 4}));
  const NetSocketEntry* entry = Networking_Entry(g_framed.server);
  if (!entry || !entry->server) return false;
  // The server was created on port 0, which lets the system choose a free port, so the real number
  // is read back here.
  int port = entry->server->LocalPort();
  g_framed.client = static_cast<int>(Call(Routine("network_create_socket"), {0}));
  ScriptValue args[3] = {ScriptValue_Real(g_framed.client), ScriptValue_String("127.0.0.1"), ScriptValue_Real(port)};
  ScriptValue result = ScriptValue_Real(0);
  Routine("network_connect")(result, nullptr, nullptr, 3, args);
  ScriptValue_Free(&args[1]);
  g_framed.ok = result.real == 0 && g_framed.admitted >= 0;
  return g_framed.ok;
}

// Spins without sleeping, and `done` itself moves the data, so each test also makes progress. The
// deadline is checked only after a failed test; a false result means five seconds passed.
bool WaitFor(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
  }
  return true;
}

void BM_FramedEcho(benchmark::State& state) {
  if (!SetUpFramed()) {
    state.SkipWithError("the loopback server and client could not be set up");
    return;
  }
  int buffer = Buffer_Create(kPayload, BUFFER_FIXED, 1);
  std::memset(Buffer_Get(buffer)->GetData(), 'f', kPayload);
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    g_framed.echoedBytes = 0;
    for (int sent = 0; sent < kFrames; sent += kRound) {
      for (int i = 0; i < kRound; ++i) Call(g_framed.sendPacket, {double(g_framed.client), double(buffer), kPayload});
      // Cumulative, since echoedBytes is reset once per iteration: 1,600 bytes after the first
      // round, 1,600,000 after the last.
      int64_t want = static_cast<int64_t>(sent + kRound) * kPayload;
      if (!WaitFor([&] {
            Networking_Update();
            return g_framed.echoedBytes >= want;
          })) {
        state.SkipWithError("echoes went missing");
        return;
      }
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    g_framedSeconds += seconds;
    ++g_framedRuns;
    state.counters["frames_per_s"] = kFrames / seconds;
  }
  Buffer_Delete(buffer);
}

void BM_PlainEcho(benchmark::State& state) {
  using namespace PlatformNet;
  Startup();
  Handle listener = Open(Kind::Stream);
  Bind(listener, Address{kLoopbackAddress, 0});
  Listen(listener, 1);
  Address local;
  LocalAddress(listener, &local);
  Handle client = Open(Kind::Stream);
  SetNoDelay(client, true);
  // Connecting before Accept works on one thread because the system completes the connection
  // through the listen queue.
  if (Connect(client, Address{kLoopbackAddress, local.port}, 5000) != 0) {
    state.SkipWithError("no loopback connection");
    return;
  }
  Handle echo = Accept(listener, nullptr);
  // Both ends turn off write coalescing, which could otherwise hold back small writes and distort
  // the timing.
  SetNoDelay(echo, true);
  std::vector<uint8_t> frame(kWire, 'f'), scratch(1 << 20);
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    int64_t back = 0;
    for (int sent = 0; sent < kFrames; sent += kRound) {
      // Nothing reads while a round is being sent, so the round must fit in the socket buffers:
      // 100 * 28 = 2,800 bytes.
      for (int i = 0; i < kRound; ++i) SendAll(client, frame.data(), frame.size(), 5000);
      int64_t want = static_cast<int64_t>(sent + kRound) * kWire;
      if (!WaitFor([&] {
            bool ready = false;
            // A zero timeout keeps the poll from blocking, as this same thread must also read the
            // client's end.
            if (PollReadable(&echo, 1, &ready, 0) > 0 && ready) {
              // Echoed in the writes they came in, as the framed echo answers each frame.
              int64_t n = Receive(echo, scratch.data(), scratch.size());
              // One read may hold many frames or end inside one: 70 bytes go back as 28, 28 and
              // 14. An empty or failed read sends nothing.
              for (int64_t at = 0; at < n; at += kWire)
                SendAll(echo, scratch.data() + at, static_cast<size_t>(std::min<int64_t>(kWire, n - at)), 5000);
            }
            if (PollReadable(&client, 1, &ready, 0) > 0 && ready) {
              int64_t n = Receive(client, scratch.data(), scratch.size());
              if (n > 0) back += n;
            }
            return back >= want;
          })) {
        state.SkipWithError("echoes went missing");
        return;
      }
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    g_plainSeconds += seconds;
    ++g_plainRuns;
    state.counters["frames_per_s"] = kFrames / seconds;
  }
  Close(client);
  Close(echo);
  Close(listener);
}

}  // namespace

BENCHMARK(BM_FramedEcho)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainEcho)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Either benchmark may be filtered out on the command line or fail; without this test its mean
  // would divide by zero.
  if (g_framedRuns > 0 && g_plainRuns > 0) {
    double framed = g_framedSeconds / g_framedRuns, plain = g_plainSeconds / g_plainRuns;
    std::printf("\nframes per second: framed %.0f, plain echo %.0f\n", kFrames / framed, kFrames / plain);
    std::printf("time ratio (framed / plain echo): %.2f (target at most 1.50)\n", framed / plain);
  }
  return 0;
}
