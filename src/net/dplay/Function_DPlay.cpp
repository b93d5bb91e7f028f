/*
 * Registers the mplay_* names with the function table and answers them from one shared state
 * record. Names without an operation behind them share a few routines that return 0, empty text or
 * nothing, while the query routines read the record. Function_DPlay_Init gives the message value
 * its starting real 0, and DPlay_Free releases that value and puts the same default back.
 */
#include "net/dplay/Function_DPlay.h"

#include <string>
#include <vector>

#include "core/Function_Table.h"
#include "core/values/Number_Convert.h"

namespace {

struct DPlayState {
  int32_t connectionStatus = 0;
  int32_t sessionStatus = 0;
  bool sessionMode = false;
  int32_t messageId = 0;
  ScriptValue messageValue{};
  int32_t messagePlayer = 0;
  std::vector<int32_t> playerIds;
  std::vector<std::string> playerNames;
};

DPlayState g_dplay;

void SetReal(ScriptValue& result, double value) {
  // What the result held is released first, since the assignment would otherwise drop it without
  // freeing it.
  ScriptValue_Free(&result);
  result = ScriptValue_Real(value);
}

void SetText(ScriptValue& result, const char* text) {
  ScriptValue_Free(&result);
  result = ScriptValue_String(text);
}

#define DPLAY_ROUTINE(name) void name(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args)

// Routines whose operation has no transport: the real 0.
DPLAY_ROUTINE(ReturnZero) {
  (void)argc;
  (void)args;
  SetReal(result, 0);
}
// Routines that give nothing: the result keeps what the caller gave it.
DPLAY_ROUTINE(ReturnNothing) {
  (void)result;
  (void)argc;
  (void)args;
}
// Used for the names and the address, so that a script expecting text receives a string and not
// the real 0.
DPLAY_ROUTINE(ReturnEmptyText) {
  (void)argc;
  (void)args;
  SetText(result, "");
}

DPLAY_ROUTINE(mplay_connect_status) {
  (void)argc;
  (void)args;
  SetReal(result, g_dplay.connectionStatus);
}
DPLAY_ROUTINE(mplay_session_mode) {
  (void)result;
  // The number is rounded before the test, so 1 turns the mode on while 0.2 rounds to 0 and turns
  // it off. A missing argument or one that is not a real keeps the earlier mode.
  if (argc >= 1 && args[0].IsReal()) g_dplay.sessionMode = Convert::RoundToInt32(args[0].real) > 0;
}
DPLAY_ROUTINE(mplay_session_status) {
  (void)argc;
  (void)args;
  SetReal(result, g_dplay.sessionStatus);
}
DPLAY_ROUTINE(mplay_message_id) {
  (void)argc;
  (void)args;
  SetReal(result, g_dplay.messageId);
}
DPLAY_ROUTINE(mplay_message_value) {
  (void)argc;
  (void)args;
  ScriptValue_Free(&result);
  // The freed result is reset to a blank value before the copy, so nothing of its old contents
  // remains.
  result = ScriptValue{};
  ScriptValue_Copy(&result, &g_dplay.messageValue);
}
DPLAY_ROUTINE(mplay_message_player) {
  (void)argc;
  (void)args;
  SetReal(result, g_dplay.messagePlayer);
}
DPLAY_ROUTINE(mplay_message_name) {
  (void)argc;
  (void)args;
  // Ids and names are parallel lists matched by index, and the double bound keeps the walk within
  // the shorter one. The first matching id wins.
  for (size_t i = 0; i < g_dplay.playerIds.size() && i < g_dplay.playerNames.size(); ++i) {
    if (g_dplay.playerIds[i] == g_dplay.messagePlayer) {
      SetText(result, g_dplay.playerNames[i].c_str());
      return;
    }
  }
  // Reached when no id matches, which includes empty lists.
  SetText(result, "(unknown)");
}

}  // namespace

void Function_DPlay_Init() {
  g_dplay.messageValue = ScriptValue_Real(0);
  struct Entry {
    const char* name;
    BuiltinRoutine routine;
    int argc;
  };
  // Each row holds the script name, the routine and the argument count passed on at registration.
  // Several names may share a routine, so changing a shared one changes all of its rows.
  static const Entry kEntries[] = {
      {"mplay_init_ipx", ReturnZero, 0},
      {"mplay_init_tcpip", ReturnZero, 1},
      {"mplay_init_modem", ReturnZero, 2},
      {"mplay_init_serial", ReturnZero, 5},
      {"mplay_connect_status", mplay_connect_status, 0},
      {"mplay_end", ReturnNothing, 0},
      {"mplay_session_mode", mplay_session_mode, 1},
      {"mplay_session_create", ReturnZero, 3},
      {"mplay_session_find", ReturnZero, 0},
      {"mplay_session_name", ReturnEmptyText, 1},
      {"mplay_session_join", ReturnZero, 2},
      {"mplay_session_status", mplay_session_status, 0},
      {"mplay_session_end", ReturnNothing, 0},
      {"mplay_player_find", ReturnZero, 0},
      {"mplay_player_name", ReturnEmptyText, 1},
      {"mplay_player_id", ReturnZero, 1},
      {"mplay_data_write", ReturnZero, 2},
      {"mplay_data_read", ReturnZero, 1},
      {"mplay_data_mode", ReturnNothing, 1},
      {"mplay_message_send", ReturnZero, 3},
      {"mplay_message_send_guaranteed", ReturnZero, 3},
      {"mplay_message_receive", ReturnZero, 1},
      {"mplay_message_id", mplay_message_id, 0},
      {"mplay_message_value", mplay_message_value, 0},
      {"mplay_message_player", mplay_message_player, 0},
      {"mplay_message_name", mplay_message_name, 0},
      {"mplay_message_count", ReturnZero, 1},
      {"mplay_message_clear", ReturnNothing, 1},
      {"mplay_ipaddress", ReturnEmptyText, 0},
  };
  for (const Entry& e : kEntries) Code_Function_Register(e.name, e.routine, e.argc);
}

void DPlay_Free() {
  g_dplay.playerIds.clear();
  g_dplay.playerNames.clear();
  // The real 0 set next keeps the record valid, so a later mplay_message_value copies a number
  // rather than a freed value. The status numbers and message ids are not reset.
  ScriptValue_Free(&g_dplay.messageValue);
  g_dplay.messageValue = ScriptValue_Real(0);
}
