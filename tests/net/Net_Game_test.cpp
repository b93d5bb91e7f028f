// A game whose object has the "Networking" event: the step's network stage polls a server made
// by game code, and the event runs for the object's instance with async_load naming its map.
#include "Net_Fixture.h"
#include "core/code/Code_Compiled.h"
#include "world/run/Run_Global.h"
#include "world/run/Run_Hooks.h"
#include "world/run/Run_Main.h"
#include "world/run/Run_Step.h"
#include "world/variables/Variable_BuiltIn.h"
#include "world/World_Fixture.h"

using namespace nettest;

namespace {

// What one run of the event saw; bytes stays empty unless the event carried data.
struct Seen {
  int object = -1;
  int type = 0;
  std::string bytes;
};
// Global because OnNetworking is a plain function with no fixture to reach; SetUp empties it so
// that no test sees another's events.
std::vector<Seen> g_seen;

// The number under the key, or -1 when the map lacks it. The key value is built for the lookup
// only and freed here.
double MapReal(CDS_HashMap* map, const char* key) {
  ScriptValue k = ScriptValue_String(key);
  const DSMapEntry* entry = map->Find(&k);
  ScriptValue_Free(&k);
  return entry ? entry->value.real : -1;
}

// The object's Networking event: records what it saw and answers data with "echo:" and the bytes.
void OnNetworking(CRunInstance* self, CRunInstance*) {
  CDS_HashMap* map = g_DSMaps.Get(Variable_AsyncLoad());
  ASSERT_NE(map, nullptr);
  Seen seen{self->object_index, static_cast<int>(MapReal(map, "type")), ""};
  if (seen.type == kNetEventData) {
    IBuffer* buffer = Buffer_Get(static_cast<int>(MapReal(map, "buffer")));
    ASSERT_NE(buffer, nullptr);
    // The length comes from the map's "size" entry, not from the buffer's own size.
    seen.bytes.assign(reinterpret_cast<const char*>(buffer->GetData()), MapReal(map, "size"));
    int reply = BufferOf("echo:" + seen.bytes);
    // For data, "id" is the socket of the client that sent it, so the reply goes back to the
    // sender. The 5 is the length of "echo:": "hi" is answered with 7 bytes.
    testsupport::CallReal("network_send_packet", {MapReal(map, "id"), double(reply), double(seen.bytes.size() + 5)});
    Buffer_Delete(reply);
  }
  g_seen.push_back(seen);
}

// The name matches the code entry SetUp adds to the game data. That entry's own body only exits,
// so whatever reaches g_seen came through this function.
const CompiledScriptEntry kEntries[] = {{"networking", OnNetworking, nullptr}};
const CompiledScriptTable kTable{kEntries, 1};
const uint8_t kEmbedded[1] = {0};
const CompiledGameInfo kInfo{0, 0, 1, kEmbedded};

class NetGameTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    testsupport::EnsureFamily("buffer_create", Function_Buffer_Init);
    testsupport::EnsureFamily("ds_map_create", Function_Data_Structures_Init);
    testsupport::EnsureFamily("network_create_socket", Function_Networking_Init);
    Networking_Init();
    Networking_SetServerBindAddress(0x7F000001u);
    NetworkingHooks net;
    net.setAsyncLoad = Variable_SetAsyncLoad;
    net.performEvent = Event_DoNetworking;
    Networking_SetHooks(net);
    // Only networkingUpdate changes in the copy; the untouched original is kept for TearDown to
    // put back.
    savedRun = Run_Hooks();
    RunHooks run = savedRun;
    run.networkingUpdate = Networking_Update;
    Run_SetHooks(run);
    Code_Compiled_Install(&kInfo, &kTable);
    Run_InitGlobals();
    g_seen.clear();

    gamedata::Writer writer = NewGame(13, {0});
    gamedata::CodeBuilder exit;
    exit.Exit();
    writer.AddCode("networking", exit);
    gamedata::ObjectRecord listener;
    listener.name = "obj_listener";
    listener.events = {{7, kAsyncEventNetworking, 0, ""}};
    gamedata::AddObject(writer, listener);
    gamedata::ObjectRecord other;
    other.name = "obj_other";
    gamedata::AddObject(writer, other);
    gamedata::RoomRecord room;
    room.name = "room_net";
    // obj_other (1) has no events and obj_listener (0) has one, so a run for the wrong instance
    // would show in the recorded object index or count.
    room.instances = {{0, 0, 1, 100001}, {0, 0, 0, 100002}};
    gamedata::AddRoom(writer, room);
    Load(writer);
    ASSERT_TRUE(Object_Prepare());
    ASSERT_TRUE(Room_Prepare());
  }
  void TearDown() override {
    Networking_Shutdown();
    Networking_SetHooks(NetworkingHooks{});
    Run_StopGame();
    Run_FreeCarriedInstances();
    Code_Compiled_Install(nullptr, nullptr);
    Run_SetHooks(savedRun);
    WorldTest::TearDown();
  }
  RunHooks savedRun;
};

TEST_F(NetGameTest, StepsPerformTheNetworkingEventWithItsMap) {
  StartGame();
  int server = static_cast<int>(testsupport::CallReal("network_create_server", {0, 0, 4}));
  const NetSocketEntry* entry = Networking_Entry(server);
  ASSERT_TRUE(entry && entry->server) << "the game's server was not made";
  int port = entry->server->LocalPort();
  Peer peer("net_peer.py");
  ASSERT_TRUE(peer.Started());
  // Passed as the pump, so whole game steps run while the test waits for the peer; nothing else
  // here polls the server.
  auto step = [] { Run_Step(); };
  ASSERT_EQ(peer.Ask("connect " + std::to_string(port), step), "connected");
  // 6869 is "hi" in hex.
  ASSERT_EQ(peer.Ask("frame 6869", step), "sent");
  EXPECT_EQ(peer.Ask("recvframe", step), "frame " + Hex("echo:hi"));
  // One connect and one data event; the peer is still connected, so no disconnect is counted.
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[0].object, 0);
  EXPECT_EQ(g_seen[0].type, kNetEventConnect);
  EXPECT_EQ(g_seen[1].type, kNetEventData);
  EXPECT_EQ(g_seen[1].bytes, "hi");
  // Outside the event, async_load names no map.
  EXPECT_EQ(Variable_AsyncLoad(), -1);
}

}  // namespace
