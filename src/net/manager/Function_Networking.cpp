// The network_* built-ins. Each sets its default result, then checks the argument count and
// kinds; misuse is reported through the run-time error report and the default stays.
#include "net/manager/Function_Networking.h"

#include <cstring>
#include <string>

#include "core/code/Error_Report.h"
#include "core/Function_Args.h"
#include "core/Function_Table.h"
#include "core/values/Number_Convert.h"
#include "library/Buffer_Interface.h"
#include "library/Buffer_Table.h"
#include "net/manager/Networking_Manager.h"
#include "net/socket/Net_Server.h"
#include "net/socket/Net_Socket.h"

namespace {

void Report(const char* message) { Code_Error_Report(message, false); }

// Reads the real field without looking at the kind, so Builtin_ArgsOk must have accepted an "r" at
// this position first.
int32_t Int(const ScriptValue* args, int i) { return Convert::RoundToInt32(args[i].real); }
// A string argument without text reads as "", so the socket calls below are never handed a null
// host.
const char* Text(const ScriptValue* args, int i) { return args[i].text ? args[i].text : ""; }
// Both ends count as valid: 0 and 65535 pass, -1 and 65536 do not.
bool ValidPort(int32_t port) { return port >= 0 && port <= 65535; }

// The used entry of an id, or null.
const NetSocketEntry* UsedEntry(int32_t id) {
  // Networking_Entry gives a pointer for every id from 0 to 63, used or not, so the flag has to be
  // tested here. An entry whose destroy is still pending counts as used until the manager carries
  // it out.
  const NetSocketEntry* entry = Networking_Entry(id);
  return entry && entry->used ? entry : nullptr;
}

// The socket of a used entry that holds one, or null.
nbSocket* EntrySocket(int32_t id) {
  // A server's entry has no socket of its own, so its id gives null here, and the built-ins that
  // connect or send to one peer turn it down.
  const NetSocketEntry* entry = UsedEntry(id);
  return entry ? entry->socket : nullptr;
}

// The entry's socket, or a server entry's listening socket.
nbSocket* EntryAnySocket(int32_t id) {
  const NetSocketEntry* entry = UsedEntry(id);
  if (!entry) return nullptr;
  if (entry->socket) return entry->socket;
  return entry->server ? entry->server->m_pListen : nullptr;
}

// The buffer and the byte count to send from it; a size below 0 or beyond the buffer is an
// error of the caller.
bool SendRange(const char* name, int32_t bufferIndex, int32_t size, const uint8_t** data) {
  // A missing buffer fails without a report; only a bad size is reported here. With a 16-byte
  // buffer, sizes 0 to 16 pass while -1 and 17 are refused. On success the caller gets the
  // buffer's own memory, not a copy, so the pointer is good only while the buffer lives.
  IBuffer* buffer = Buffer_Get(bufferIndex);
  if (!buffer) return false;
  if (size < 0 || size > buffer->GetSize()) {
    std::string message = std::string(name) + ": Illegal size";
    Report(message.c_str());
    return false;
  }
  *data = buffer->GetData();
  return true;
}

// The table slot is taken before the socket is made, so a full table gives -1 with nothing to
// undo.
void network_create_socket(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  Builtin_SetReal(result, -1);
  if (!Builtin_ArgsOk(argc, args, "r")) return;
  Winsock_Init();
  int32_t type = Int(args, 0);
  int32_t id = Networking_AllocEntry();
  if (id < 0) return;
  auto* socket = new nbSocket(type);
  socket->AllocReceiveBuffer(kNetSocketReceiveSize);
  // The manager's message handler finds the entry through this id and drops messages whose id is
  // not live, so it must be set before anything is received.
  socket->m_tableId = id;
  if (type == kNetUDP) socket->Open();
  if (type == kNetBluetooth) Report("Error: Bluetooth not yet implemented");
  // From here the table owns the socket: destroying the entry deletes it.
  Networking_SetEntrySocket(id, socket);
  Builtin_SetReal(result, id);
}

void network_create_server(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  Builtin_SetReal(result, -1);
  if (!Builtin_ArgsOk(argc, args, "rrr")) return;
  Winsock_Init();
  int32_t type = Int(args, 0), port = Int(args, 1), maxClients = Int(args, 2);
  if (maxClients > kNetMaxClients) {
    Report("Illegal number of clients for server");
    return;
  }
  if (type == kNetBluetooth) Report("Error: Bluetooth not yet implemented");
  int32_t id = Networking_AllocEntry();
  if (id < 0) return;
  auto* server = new nbServer();
  // A port out of range, such as 70000, counts as a failed start and takes the same clean-up path.
  int started = ValidPort(port) ? server->Start(type, port, maxClients, false, Networking_ServerBindAddress()) : -1;
  if (started != 0) {
    // The entry does not hold the server yet, so it is deleted here and the destroy below only
    // gives back the slot. Inside a networking event that release waits until the event is over.
    delete server;
    Networking_DestroyEntry(id);
    return;
  }
  server->SetTableId(id);
  Networking_SetEntryServer(id, server);
  Builtin_SetReal(result, id);
}

// An id that names no entry with a socket gives -1, as does a port outside 0-65535.
template <typename Connect>
void ConnectWith(ScriptValue& result, int argc, ScriptValue* args, Connect connect) {
  // Wrong arguments leave 0, unlike the refusals below, which give -1.
  Builtin_SetReal(result, 0);
  if (!Builtin_ArgsOk(argc, args, "rsr")) return;
  nbSocket* socket = EntrySocket(Int(args, 0));
  int32_t port = Int(args, 2);
  // A waiting connect polls the servers, and their events can run game code that calls this again
  // with the same socket; the busy test refuses that nested call.
  if (!socket || socket->m_busy || !ValidPort(port)) {
    Builtin_SetReal(result, -1);
    return;
  }
  Builtin_SetReal(result, connect(socket, Text(args, 1), port));
}

void network_connect(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  ConnectWith(result, argc, args, [](nbSocket* s, const char* host, int port) { return s->ConnectHandshake(host, port); });
}

void network_connect_raw(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  ConnectWith(result, argc, args, [](nbSocket* s, const char* host, int port) { return s->Connect(host, port); });
}

void network_send_packet(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  Builtin_SetReal(result, -1);
  if (!Builtin_ArgsOk(argc, args, "rrr")) return;
  nbSocket* socket = EntrySocket(Int(args, 0));
  const uint8_t* data = nullptr;
  int32_t size = Int(args, 2);
  // The socket is tested first, so a bad id gives -1 without a size report.
  if (!socket || !SendRange("network_send_packet", Int(args, 1), size, &data)) return;
  Builtin_SetReal(result, static_cast<double>(socket->SendFrame(data, size)));
}

void network_send_raw(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  Builtin_SetReal(result, -1);
  if (!Builtin_ArgsOk(argc, args, "rrr")) return;
  nbSocket* socket = EntrySocket(Int(args, 0));
  const uint8_t* data = nullptr;
  int32_t size = Int(args, 2);
  if (!socket || !SendRange("network_send_raw", Int(args, 1), size, &data)) return;
  Builtin_SetReal(result, static_cast<double>(socket->Write(data, size)));
}

// Failures give 0 here, not -1 as in the other sends. A server's id works too: the data then goes
// out through its listening socket.
void network_send_broadcast(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  Builtin_SetReal(result, 0);
  if (!Builtin_ArgsOk(argc, args, "rrrr")) return;
  // Looked up ahead of the socket so that a bad buffer is reported even when the socket id is
  // wrong too; SendRange would fail on it silently.
  if (!Buffer_Get(Int(args, 2))) {
    Report("Illegal Buffer ID");
    return;
  }
  nbSocket* socket = EntryAnySocket(Int(args, 0));
  const uint8_t* data = nullptr;
  int32_t port = Int(args, 1), size = Int(args, 3);
  if (!socket || !ValidPort(port) || !SendRange("network_send_broadcast", Int(args, 2), size, &data)) return;
  Builtin_SetReal(result, socket->Broadcast(port, data, size));
}

// The destination comes with each call. A server's id is refused here, though
// network_send_broadcast takes one.
void network_send_udp(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  Builtin_SetReal(result, -1);
  if (!Builtin_ArgsOk(argc, args, "rsrrr")) return;
  nbSocket* socket = EntrySocket(Int(args, 0));
  const uint8_t* data = nullptr;
  int32_t port = Int(args, 2), size = Int(args, 4);
  if (!socket || !ValidPort(port) || !SendRange("network_send_udp", Int(args, 3), size, &data)) return;
  Builtin_SetReal(result, socket->SendFrameTo(Text(args, 1), port, data, size));
}

void network_resolve(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  Builtin_SetReal(result, 0);
  if (!Builtin_ArgsOk(argc, args, "s")) return;
  char text[16] = {};
  Net_ResolveToText(Text(args, 0), text);
  ScriptValue_Free(&result);
  result = ScriptValue_String(text);
}

// Reads nothing and leaves 0 in the result: arrived messages reach game code through the data
// event, in a buffer that lives only while that event runs.
void network_receive_packet(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  Builtin_SetReal(result, 0);
  if (!Builtin_ArgsOk(argc, args, "rrr")) return;
  if (!Buffer_Get(Int(args, 1))) Report("Illegal Buffer ID");
}

// The result stays -1 even when an entry was destroyed, so it says nothing about success. During a
// networking event, or while the socket is busy, the entry is only marked and goes later.
void network_destroy(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  Builtin_SetReal(result, -1);
  if (!Builtin_ArgsOk(argc, args, "r")) return;
  Networking_DestroyEntry(Int(args, 0));
}

void network_set_timeout(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  Builtin_SetReal(result, 0);
  if (!Builtin_ArgsOk(argc, args, "rrr")) return;
  // For a server's id the time-outs are set on its listening socket.
  nbSocket* socket = EntryAnySocket(Int(args, 0));
  if (!socket) return;
  Builtin_SetReal(result, socket->SetTimeouts(Int(args, 1), Int(args, 2)));
}

}  // namespace

// Must run before any socket is made: Networking_Init resets the entries without deleting what
// they hold.
void Function_Networking_Init() {
  Networking_Init();
  struct Entry {
    const char* name;
    BuiltinRoutine routine;
    int argc;
  };
  // Each count must match the length of the kinds string its routine checks: "rsrrr" in
  // network_send_udp makes 5.
  static const Entry kEntries[] = {
      {"network_create_socket", network_create_socket, 1},
      {"network_create_server", network_create_server, 3},
      {"network_connect", network_connect, 3},
      {"network_connect_raw", network_connect_raw, 3},
      {"network_send_packet", network_send_packet, 3},
      {"network_send_raw", network_send_raw, 3},
      {"network_send_broadcast", network_send_broadcast, 4},
      {"network_send_udp", network_send_udp, 5},
      {"network_resolve", network_resolve, 1},
      {"network_receive_packet", network_receive_packet, 3},
      {"network_destroy", network_destroy, 1},
      {"network_set_timeout", network_set_timeout, 3},
  };
  for (const Entry& e : kEntries) Code_Function_Register(e.name, e.routine, e.argc);
}
