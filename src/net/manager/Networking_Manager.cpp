#include "net/manager/Networking_Manager.h"

#include <cstdlib>
#include <cstring>

#include "core/Console_Log.h"
#include "library/Buffer_Interface.h"
#include "library/Buffer_Table.h"
#include "library/DS_Map.h"
#include "library/DS_Values.h"
#include "library/Function_Data_Structures.h"
#include "net/socket/Net_Closing.h"
#include "net/socket/Net_Server.h"
#include "net/socket/Net_Socket.h"

namespace {

NetSocketEntry g_entries[kNetTableSize];
NetworkingHooks g_hooks;
uint32_t g_bindAddress = PlatformNet::kAnyAddress;
int32_t g_mapId = -1;
CDS_HashMap* g_map = nullptr;  // the map g_mapId named when it was made
uint64_t g_mapSerial = 0;
int g_eventDepth = 0;          // events of this manager running (connects nest them)
const char* const* g_lastLayout = nullptr;  // the keys the map was last filled with

const char* const kConnectKeys[] = {"type", "id", "socket", "ip"};
const char* const kDataKeys[] = {"type", "id", "buffer", "size", "ip"};

bool ValidId(int32_t id) { return id >= 0 && id < kNetTableSize; }

void DestroyNow(NetSocketEntry& entry) {
  entry.used = false;
  entry.destroyPending = false;
  if (entry.server) {
    entry.server->Destroy();
    delete entry.server;
  }
  if (entry.socket) {
    if (entry.socket->m_pServer) entry.socket->m_pServer->Forget(entry.socket);
    delete entry.socket;
  }
  entry.server = nullptr;
  entry.socket = nullptr;
}

// A socket still working (a connect waiting, its bytes being walked) is held further up the
// call: its entry goes once it is done.
bool InUse(const NetSocketEntry& entry) { return g_eventDepth > 0 || (entry.socket && entry.socket->m_busy); }

void RunPendingDestroys() {
  for (NetSocketEntry& entry : g_entries)
    if (entry.used && entry.destroyPending && !InUse(entry)) DestroyNow(entry);
}

// The event map, made on first use. Game code may have destroyed it (and its id, even its address,
// may now belong to another map): then a new one is made.
CDS_HashMap* EventMap() {
  CDS_HashMap* named = g_mapId >= 0 ? g_DSMaps.Get(g_mapId) : nullptr;
  if (!named || named != g_map || named->Serial() != g_mapSerial) {
    ScriptValue result{};
    ScriptValue buckets = ScriptValue_Real(8);
    F_DsMapCreate(result, nullptr, nullptr, 1, &buckets);
    g_mapId = static_cast<int32_t>(result.real);
    g_map = g_DSMaps.Get(g_mapId);
    g_mapSerial = g_map ? g_map->Serial() : 0;
    g_lastLayout = nullptr;
  }
  return g_map;
}

struct KeyValue {
  const ScriptValue* key;
  ScriptValue value;
};

const ScriptValue* Key(const char* text) {
  // Keys live for the run: they are made once, not for every event.
  struct Slot {
    const char* name;
    ScriptValue value;
  };
  static Slot slots[8];
  static int used = 0;
  for (int i = 0; i < used; ++i)
    if (slots[i].name == text) return &slots[i].value;
  slots[used] = Slot{text, ScriptValue_String(text)};
  return &slots[used++].value;
}

// Fills the map with exactly these pairs in this order, as clearing it and adding them would.
// When the map still holds the same keys as after the previous event, their values are replaced
// in place, which leaves the same map for less work.
bool SameValue(const ScriptValue& a, const ScriptValue& b) {
  if (a.kind != b.kind) return false;
  if (a.IsReal()) return a.real == b.real;
  return a.IsString() && a.text && b.text && std::strcmp(a.text, b.text) == 0;
}

void FillMap(CDS_HashMap* map, const char* const* layout, KeyValue* pairs, int count) {
  bool replaced = g_lastLayout == layout && map->Size() == count;
  for (int i = 0; replaced && i < count; ++i) {
    DSMapEntry* entry = map->Find(pairs[i].key);
    replaced = entry && (SameValue(entry->value, pairs[i].value) || map->Replace(pairs[i].key, &pairs[i].value));
  }
  if (!replaced) {
    map->Clear();
    for (int i = 0; i < count; ++i) map->Add(pairs[i].key, &pairs[i].value);
  }
  for (int i = 0; i < count; ++i) ScriptValue_Free(&pairs[i].value);
  g_lastLayout = layout;
}

void Dispatch(int32_t map) {
  ++g_eventDepth;
  if (g_hooks.setAsyncLoad) g_hooks.setAsyncLoad(map);
  if (g_hooks.performEvent) g_hooks.performEvent();
  if (g_hooks.setAsyncLoad) g_hooks.setAsyncLoad(-1);
  --g_eventDepth;
}

bool Live(int32_t id) { return ValidId(id) && g_entries[id].used && !g_entries[id].destroyPending; }

// A received message becomes a buffer that lives while its data event runs.
void OnMessage(nbSocket* socket, const uint8_t* payload, int32_t size) {
  if (!Live(socket->m_tableId) || size < 0) return;
  int32_t buffer = Buffer_Create(size, BUFFER_FIXED, 1);
  IBuffer* b = Buffer_Get(buffer);
  if (!b) return;
  if (size > 0) std::memcpy(b->GetData(), payload, static_cast<size_t>(size));
  Networking_PostData(socket->m_tableId, buffer, size);
  Buffer_Delete(buffer);
}

const char* EntryIp(int32_t id) {
  if (!ValidId(id) || !g_entries[id].used) return "";
  const NetSocketEntry& e = g_entries[id];
  if (e.socket) return e.socket->m_ip;
  if (e.server && e.server->m_pListen) return e.server->m_pListen->m_ip;
  return "";
}

}  // namespace

void Networking_SetHooks(const NetworkingHooks& hooks) { g_hooks = hooks; }
const NetworkingHooks& Networking_Hooks() { return g_hooks; }

void Networking_Init() {
  // A game that ends through exit (a run-time error) passes the shutdown: what it sent still goes.
  static const bool shutDownAtExit = std::atexit(Networking_Shutdown) == 0;
  (void)shutDownAtExit;
  for (NetSocketEntry& entry : g_entries) entry = NetSocketEntry{};
  NetSocketHooks hooks;
  hooks.message = OnMessage;
  hooks.serviceServers = Networking_UpdateServers;
  NetSocket_SetHooks(hooks);
}

int32_t Networking_AllocEntry() {
  for (int32_t i = 0; i < kNetTableSize; ++i) {
    if (!g_entries[i].used) {
      g_entries[i] = NetSocketEntry{};
      g_entries[i].used = true;
      return i;
    }
  }
  return -1;
}

void Networking_SetEntrySocket(int32_t id, nbSocket* socket) {
  if (ValidId(id)) g_entries[id].socket = socket;
}

void Networking_SetEntryServer(int32_t id, nbServer* server) {
  if (ValidId(id)) g_entries[id].server = server;
}

const NetSocketEntry* Networking_Entry(int32_t id) { return ValidId(id) ? &g_entries[id] : nullptr; }

int32_t Networking_FreeEntryOfSocket(nbSocket* socket) {
  for (int32_t i = 0; i < kNetTableSize; ++i) {
    if (g_entries[i].used && g_entries[i].socket == socket) {
      DestroyNow(g_entries[i]);
      return i;
    }
  }
  return -1;
}

void Networking_DestroyEntry(int32_t id) {
  if (!ValidId(id) || !g_entries[id].used) return;
  if (InUse(g_entries[id])) {
    g_entries[id].destroyPending = true;
    return;
  }
  DestroyNow(g_entries[id]);
}

void Networking_Update() {
  for (int32_t i = 0; i < kNetTableSize; ++i) {
    NetSocketEntry& entry = g_entries[i];
    if (!entry.used || entry.destroyPending) continue;
    if (entry.server) {
      entry.server->Process();
      continue;
    }
    // A client whose server no longer watches it still sends what waits for it.
    if (entry.socket && !entry.socket->m_pServer) entry.socket->SendQueued();
    if (entry.socket && !entry.socket->m_pServer && !entry.socket->m_busy && !entry.socket->m_receive.empty()) {
      // Clients a server admitted are read only by their server.
      entry.socket->ReceiveWaiting();
    }
  }
  RunPendingDestroys();
  NetClosing_Send();
}

void Networking_UpdateServers() {
  for (NetSocketEntry& entry : g_entries)
    if (entry.used && !entry.destroyPending && entry.server) entry.server->Process();
  RunPendingDestroys();
}

void Networking_PostConnect(int32_t serverId, int32_t socketId, bool connected) {
  if (ValidId(serverId) && g_entries[serverId].destroyPending) return;
  CDS_HashMap* map = EventMap();
  if (!map) return;
  KeyValue pairs[] = {
      {Key(kConnectKeys[0]), ScriptValue_Real(connected ? kNetEventConnect : kNetEventDisconnect)},
      {Key(kConnectKeys[1]), ScriptValue_Real(serverId)},
      {Key(kConnectKeys[2]), ScriptValue_Real(socketId)},
      {Key(kConnectKeys[3]), ScriptValue_String(EntryIp(socketId))},
  };
  FillMap(map, kConnectKeys, pairs, 4);
  Dispatch(g_mapId);
}

void Networking_PostData(int32_t id, int32_t buffer, int32_t size) {
  CDS_HashMap* map = EventMap();
  if (!map) return;
  KeyValue pairs[] = {
      {Key(kDataKeys[0]), ScriptValue_Real(kNetEventData)}, {Key(kDataKeys[1]), ScriptValue_Real(id)},
      {Key(kDataKeys[2]), ScriptValue_Real(buffer)},        {Key(kDataKeys[3]), ScriptValue_Real(size)},
      {Key(kDataKeys[4]), ScriptValue_String(EntryIp(id))},
  };
  FillMap(map, kDataKeys, pairs, 5);
  Dispatch(g_mapId);
}

void Networking_Shutdown() {
  for (NetSocketEntry& entry : g_entries)
    if (entry.used) DestroyNow(entry);
  uint64_t givenUp = NetClosing_Finish(kNetEndWaitMs);
  if (givenUp && g_pConsoleOutput)
    g_pConsoleOutput->Log("%llu queued bytes were given up at the end of the game\n",
                          static_cast<unsigned long long>(givenUp));
}

void Networking_SetServerBindAddress(uint32_t ip) { g_bindAddress = ip; }
uint32_t Networking_ServerBindAddress() { return g_bindAddress; }
