// The remote debugger: a client connected to the debug server pauses, runs and steps the game,
// sets breakpoints, evaluates expressions and reads the game data, the code position and the
// variables. Commands are carried out between frames, on the main thread.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/values/Value_Script.h"

class IBuffer;
class nbSocket;
class CRunInstance;

constexpr int kDebugServerPort = 6502;

// Command numbers of the debugger's packets.
enum DebugCommand : uint32_t {
  kDebugStatus = 1,
  kDebugGameData = 2,
  kDebugPause = 3,
  kDebugRun = 4,
  kDebugStep = 5,
  kDebugStepLine = 6,
  kDebugBreakpoint = 8,
  kDebugEvaluate = 9,
  kDebugCallStack = 10,
};

// Start-up hook of the remote interface; installs the command handlers and the break handler.
void DebugNet_Init();
// Starts the debug server (TCP, one client) on the address (host order) and port; false when it
// could not be started. A running server is kept.
bool DebugNet_StartServer(uint32_t bindAddress, int port);
void DebugNet_StopServer();
bool DebugNet_ServerRunning();
// The port the server listens on (0 when none).
int DebugNet_ServerPort();
// Once per frame, paused or not.
void DebugNet_Poll();

// One command block of a debugger client (the server's dispatch calls this).
void DebugNet_Command(nbSocket* client, IBuffer* reply, uint32_t number, const uint8_t* block, size_t size);
void DebugNet_SendStatus(nbSocket* client);
void DebugNet_SetPaused(bool paused);
bool DebugNet_Paused();
void DebugNet_Step(bool line);
void DebugNet_SetBreakpoint(uint32_t location, bool add);
// An evaluate packet of `size` received bytes; a packet whose lengths do not fit is refused
// (nothing is sent). False when refused.
bool DebugNet_ReadVariables(nbSocket* client, const uint8_t* packet, size_t size);
void DebugNet_SendCallStack(nbSocket* client);
// Evaluates one expression for the debugger: a real or a string, "Unable to evaluate" when it does
// not compile or fails while it runs. The caller frees the result.
void DebugNet_ExecuteScript(const char* text, ScriptValue* result);
void DebugNet_ClearBreakpoints();
// Sends the bytes written into the reply buffer from its start up to its position.
void DebugNet_SendReply(nbSocket* client, IBuffer* reply);

// Runs an expression with self and other `instance`, the error dialog off and run-time errors
// ending only the expression; false when it does not compile or fails. Shared with the debug form.
bool DebugEval_Run(const char* text, const char* name, CRunInstance* instance, ScriptValue* result);
