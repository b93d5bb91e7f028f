// The network built-ins' results and reports, without a peer.
#include "Net_Fixture.h"
#include "net/dplay/Function_DPlay.h"

using namespace nettest;
using testsupport::CallBuiltin;
using testsupport::CallReal;

namespace {

class NetworkBuiltins : public NetTest {};

TEST_F(NetworkBuiltins, SocketTableHoldsSixtyFourEntries) {
  // Entries are handed out from 0 upwards, so the id equals the loop counter; once the table is
  // full, creation gives -1.
  for (int i = 0; i < kNetTableSize; ++i) ASSERT_EQ(CallReal("network_create_socket", {0}), i);
  EXPECT_EQ(CallReal("network_create_socket", {0}), -1);
  // The -1 is what network_destroy gives on success too, so it proves nothing here. That entry 5
  // was freed shows in the next socket getting it.
  EXPECT_EQ(CallReal("network_destroy", {5}), -1);
  EXPECT_EQ(CallReal("network_create_socket", {0}), 5);  // the lowest free entry
}

TEST_F(NetworkBuiltins, ServerClientLimitIs1023) {
  EXPECT_EQ(CallReal("network_create_server", {0, 0, 1024}), -1);
  EXPECT_TRUE(errors.Take("Illegal number of clients for server"));
  // Cleared so that the last check sees only what the second creation reports.
  errors.text.clear();
  EXPECT_GE(CallReal("network_create_server", {0, 0, 1023}), 0);
  EXPECT_EQ(errors.text, "");
}

TEST_F(NetworkBuiltins, FailedServerLeavesNoEntry) {
  int port = 0;
  // MakeServer hands back the port it got through the pointer, and the next server asks for that
  // same port to make it fail.
  int first = MakeServer(1, &port);
  ASSERT_GE(first, 0);
  // Its port is taken, and protocol 7 does not exist.
  EXPECT_EQ(CallReal("network_create_server", {0, double(port), 1}), -1);
  EXPECT_EQ(CallReal("network_create_server", {7, 0, 1}), -1);
  // The whole table is searched, because an entry taken before the failure and not released could
  // sit at any free id.
  for (int id = 0; id < kNetTableSize; ++id)
    if (id != first) {
      EXPECT_FALSE(Networking_Entry(id)->used);
    }
}

TEST_F(NetworkBuiltins, DestroyAlwaysGivesMinusOne) {
  // 0 and 63 are the table's first and last entries; -1, 64 and 1e9 lie outside it and must be
  // turned away before the table is indexed.
  for (double id : {-1.0, 0.0, 63.0, 64.0, 1e9}) EXPECT_EQ(CallReal("network_destroy", {id}), -1) << id;
}

TEST_F(NetworkBuiltins, ResolveReadsLocalhostAsTheLoopbackAddress) {
  EXPECT_EQ(CallBuiltin("network_resolve", {"localhost"}).str(), "127.0.0.1");
  EXPECT_EQ(CallBuiltin("network_resolve", {"127.0.0.1"}).str(), "127.0.0.1");
}

TEST_F(NetworkBuiltins, SendsCheckTheirSocketBufferAndSize) {
  int socket = static_cast<int>(CallReal("network_create_socket", {0}));
  // Four bytes long, so a size of 4 just fits and 5 is one too many.
  int buffer = BufferOf("abcd");
  struct Case {
    const char* name;
    std::vector<testsupport::Val> args;
    double result;
    const char* report;
  };
  // Failure has no single value: the packet, raw and UDP sends give -1, while broadcast and
  // receive give 0. network_connect gives -1 for a missing entry or for port 70000, which is past
  // the largest port, 65535, but 0 for an argument of the wrong type. A case with an empty report
  // must fail silently.
  const Case cases[] = {
      {"network_send_packet", {63, buffer, 4}, -1, ""},      // unused entry
      {"network_send_packet", {socket, 999, 4}, -1, ""},     // no such buffer
      {"network_send_packet", {socket, buffer, -1}, -1, "network_send_packet: Illegal size"},
      {"network_send_raw", {socket, buffer, 5}, -1, "network_send_raw: Illegal size"},
      {"network_send_udp", {socket, "127.0.0.1", 9, buffer, 5}, -1, "network_send_udp: Illegal size"},
      {"network_send_packet", {socket, buffer, 4}, -1, ""},  // not connected
      {"network_send_broadcast", {socket, 9, 999, 1}, 0, "Illegal Buffer ID"},
      {"network_send_broadcast", {socket, 9, buffer, 9}, 0, "network_send_broadcast: Illegal size"},
      {"network_receive_packet", {socket, 999, 1}, 0, "Illegal Buffer ID"},
      {"network_receive_packet", {socket, buffer, 1}, 0, ""},
      {"network_connect", {40, "127.0.0.1", 1}, -1, ""},  // no entry
      {"network_connect", {socket, "127.0.0.1", 70000}, -1, ""},
      {"network_send_packet", {socket, buffer}, -1, "Illegal argument count"},
      {"network_connect", {socket, 5, 1}, 0, "Illegal argument type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Report text gathers over calls, so a line left by the case before could satisfy this one.
    errors.text.clear();
    EXPECT_EQ(CallBuiltin(c.name, c.args).real(), c.result);
    EXPECT_NE(errors.text.find(c.report), std::string::npos) << errors.text;
    // An empty text is found in every string, so the check above proves nothing for the silent
    // cases; they need this exact comparison.
    if (!*c.report) {
      EXPECT_EQ(errors.text, "");
    }
  }
  Buffer_Delete(buffer);
}

TEST_F(NetworkBuiltins, SetTimeoutActsOnSocketsAndServers) {
  int port = 0;
  int server = MakeServer(1, &port);
  int udp = static_cast<int>(CallReal("network_create_socket", {1}));
  int tcp = static_cast<int>(CallReal("network_create_socket", {0}));  // no descriptor until it connects
  EXPECT_EQ(CallReal("network_set_timeout", {double(server), 50, 50}), 0);
  EXPECT_EQ(CallReal("network_set_timeout", {double(udp), 50, 50}), 0);
  EXPECT_EQ(CallReal("network_set_timeout", {double(tcp), 50, 50}), -1);
  // Entry 60 was never created, yet the result is 0, the same as for success. Only the TCP socket,
  // which has an entry but no descriptor, gives -1, so a 0 does not prove that a timeout was set.
  EXPECT_EQ(CallReal("network_set_timeout", {60, 50, 50}), 0);
}

// Type 2 is treated differently by the two calls. The socket takes entry 0 in spite of the report,
// while the server gives -1 and leaves entry 1, the next free one, unused.
TEST_F(NetworkBuiltins, BluetoothIsReportedButTakesTheEntry) {
  EXPECT_EQ(CallReal("network_create_socket", {2}), 0);
  EXPECT_TRUE(errors.Take("Error: Bluetooth not yet implemented"));
  EXPECT_EQ(CallReal("network_create_server", {2, 0, 1}), -1);
  EXPECT_TRUE(errors.Take("Error: Bluetooth not yet implemented"));
  EXPECT_FALSE(Networking_Entry(1)->used);
}

TEST(MultiplayerBuiltins, AnswerWithoutATransport) {
  testsupport::EnsureFamily("mplay_init_ipx", Function_DPlay_Init);
  const std::pair<const char*, std::vector<testsupport::Val>> zeros[] = {
      {"mplay_init_ipx", {}},
      {"mplay_init_tcpip", {""}},
      {"mplay_init_modem", {"", "555"}},
      {"mplay_init_serial", {1, 9600, 1, 0, 0}},
      {"mplay_connect_status", {}},
      {"mplay_session_create", {"s", 4, "me"}},
      {"mplay_session_find", {}},
      {"mplay_session_join", {0, "me"}},
      {"mplay_session_status", {}},
      {"mplay_player_find", {}},
      {"mplay_player_id", {0}},
      {"mplay_data_write", {0, 5}},
      {"mplay_data_read", {0}},
      {"mplay_message_send", {0, 1, 2}},
      {"mplay_message_send_guaranteed", {"bob", 1, "x"}},
      {"mplay_message_receive", {0}},
      {"mplay_message_id", {}},
      {"mplay_message_value", {}},
      {"mplay_message_player", {}},
      {"mplay_message_count", {0}},
  };
  for (const auto& [name, args] : zeros) {
    testsupport::Val r = CallBuiltin(name, args);
    // The kind is checked along with the value, so a text result cannot pass for 0.
    EXPECT_TRUE(!r.isString() && r.real() == 0) << name;
  }
  for (const char* name : {"mplay_session_name", "mplay_player_name", "mplay_ipaddress"}) {
    std::vector<testsupport::Val> args;
    // mplay_ipaddress is called without an argument; the other two take an index.
    if (std::string(name) != "mplay_ipaddress") args.push_back(0);
    testsupport::Val r = CallBuiltin(name, args);
    EXPECT_TRUE(r.isString() && r.str().empty()) << name;
  }
  // Unlike the names above, the message name is a fixed placeholder and not an empty text.
  EXPECT_EQ(CallBuiltin("mplay_message_name", {}).str(), "(unknown)");

  // The ones that give nothing leave the caller's value alone.
  for (const char* name : {"mplay_end", "mplay_session_mode", "mplay_session_end", "mplay_data_mode",
                           "mplay_message_clear"}) {
    int32_t id = -1;
    ASSERT_TRUE(Code_Function_Lookup(name, &id));
    // Calling the routine directly lets the test choose what the result holds beforehand: the 42
    // can survive only if the routine writes nothing there.
    ScriptValue result = ScriptValue_Real(42);
    ScriptValue arg = ScriptValue_Real(1);
    // The count passed is the function's own, so for one that takes no arguments the single value
    // in arg is simply not counted.
    Code_Function_Entry(id)->routine(result, nullptr, nullptr, Code_Function_ArgCount(id), &arg);
    EXPECT_EQ(result.real, 42) << name;
  }
}

}  // namespace
