#include "shell/debugger/Debug_Net.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/code/Code_Object.h"
#include "core/code/Error_Report.h"
#include "core/vm/Code_Debug.h"
#include "core/vm/Code_VM.h"
#include "library/Buffer_Interface.h"
#include "net/socket/Net_Server.h"
#include "net/socket/Net_Wire.h"
#include "shell/debugger/Debug_GameData.h"
#include "world/instances/Instance_Class.h"
#include "world/run/Run_Global.h"

namespace {

std::unique_ptr<nbServer> g_server;
// Self and other of every evaluated expression; made on first use, kept for the process.
CRunInstance* g_evaluationInstance = nullptr;

constexpr char kUnableToEvaluate[] = "Unable to evaluate";
// An evaluate packet: magic, 44, 9, S, N, then N entries of an id and a text.
constexpr size_t kEvaluateHeaderSize = 20;
// The smallest entry: an id, L = 1 and the terminating zero.
constexpr size_t kEvaluateEntryMinimum = 9;

void WriteHeader(IBuffer* reply) {
  reply->Seek(0, 0);
  IBuffer_WriteU32(reply, NetWire::kDebugMagic);
  IBuffer_WriteU32(reply, NetWire::kDebugCommandSize);
}

void ResetStepState() { VM_ResetStepLine(); }

// A breakpoint stops the game after the frame that reached it. A single step (asked for by the
// step command, or by step-line at a new line) runs its instruction and the game goes on: the
// runner never waits inside running code.
void OnBreak(VMExecState* state) {
  if (state->code->WordAt(state->pc) == kBreakWord) g_Run.paused = 1;
}

// One expression of an evaluate packet, read within its bounds.
struct EvaluateEntry {
  uint32_t id;
  std::string text;
};

// Reads the entries of a packet whose S and every L lie within the received bytes; false (and
// nothing read beyond the bytes) otherwise.
bool ParseEvaluate(const uint8_t* packet, size_t size, std::vector<EvaluateEntry>* entries) {
  if (size < kEvaluateHeaderSize) return false;
  uint32_t declared = NetWire::ReadU32(packet + 12);
  uint32_t count = NetWire::ReadU32(packet + 16);
  if (declared < kEvaluateHeaderSize || declared > size) return false;
  size_t end = declared;
  if (count > (end - kEvaluateHeaderSize) / kEvaluateEntryMinimum) return false;
  size_t at = kEvaluateHeaderSize;
  entries->reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    if (end - at < 8) return false;
    uint32_t id = NetWire::ReadU32(packet + at);
    uint32_t length = NetWire::ReadU32(packet + at + 4);
    at += 8;
    if (length < 1 || length > end - at) return false;
    const char* text = reinterpret_cast<const char*>(packet + at);
    entries->push_back({id, std::string(text, strnlen(text, length))});
    at += length;
  }
  return true;
}

}  // namespace

void DebugNet_Init() {
  NetDebugHandler handler;
  handler.command = DebugNet_Command;
  handler.clientGone = [](nbSocket*) {
    DebugNet_ClearBreakpoints();
    DebugNet_SetPaused(false);
  };
  NetServer_SetDebugHandler(handler);
  VM_SetBreakHandler(OnBreak);
}

bool DebugNet_StartServer(uint32_t bindAddress, int port) {
  if (g_server) return true;
  auto server = std::make_unique<nbServer>();
  if (server->Start(kNetTCP, port, 1, true, bindAddress) != 0) return false;
  g_server = std::move(server);
  return true;
}

void DebugNet_StopServer() { g_server.reset(); }
bool DebugNet_ServerRunning() { return g_server != nullptr; }
int DebugNet_ServerPort() { return g_server ? g_server->LocalPort() : 0; }

void DebugNet_Poll() {
  if (!g_server) return;
  VM_DisarmBreakpoints();
  g_server->Process();
  VM_ArmBreakpoints();
}

void DebugNet_Command(nbSocket* client, IBuffer* reply, uint32_t number, const uint8_t* block, size_t size) {
  // Every command but evaluate is a whole 44-byte block; a shorter one is refused.
  if (number != kDebugEvaluate && size < NetWire::kDebugCommandSize) return;
  switch (number) {
    case kDebugStatus: DebugNet_SendStatus(client); break;
    case kDebugGameData:
      if (reply) DebugGameData_Send(client, reply);
      break;
    case kDebugPause: DebugNet_SetPaused(true); break;
    case kDebugRun: DebugNet_SetPaused(false); break;
    case kDebugStep: DebugNet_Step(false); break;
    case kDebugStepLine: DebugNet_Step(true); break;
    case kDebugBreakpoint: DebugNet_SetBreakpoint(NetWire::ReadU32(block + 12), block[16] != 0); break;
    case kDebugEvaluate: DebugNet_ReadVariables(client, block, size); break;
    case kDebugCallStack: DebugNet_SendCallStack(client); break;
    default: break;
  }
}

void DebugNet_SendReply(nbSocket* client, IBuffer* reply) {
  int32_t length = reply->GetPosition();
  if (client && length > 0) client->Write(reply->GetData(), length);
}

void DebugNet_SendStatus(nbSocket* client) {
  IBuffer* reply = client->m_pReply;
  if (!reply) return;
  WriteHeader(reply);
  IBuffer_WriteU32(reply, g_Run.paused ? 1 : 0);
  DebugNet_SendReply(client, reply);
}

void DebugNet_SetPaused(bool paused) {
  g_Run.paused = paused ? 1 : 0;
  ResetStepState();
}

bool DebugNet_Paused() { return g_Run.paused != 0; }

void DebugNet_Step(bool line) {
  if (!line) {
    VM_RequestSingleStep();
    return;
  }
  // Between frames no line is recorded: the game resumes.
  VM_StepLine(g_pCurrentExec);
  g_Run.paused = 0;
}

void DebugNet_SetBreakpoint(uint32_t location, bool add) {
  if (add)
    VM_AddBreakpoint(location);
  else
    VM_RemoveBreakpoint(location);
}

bool DebugNet_ReadVariables(nbSocket* client, const uint8_t* packet, size_t size) {
  std::vector<EvaluateEntry> entries;
  IBuffer* reply = client ? client->m_pReply : nullptr;
  if (!reply || !ParseEvaluate(packet, size, &entries)) return false;
  WriteHeader(reply);
  IBuffer_WriteU32(reply, kDebugEvaluate);
  int32_t sizeAt = reply->GetPosition();
  IBuffer_WriteU32(reply, 0);
  IBuffer_WriteU32(reply, static_cast<uint32_t>(entries.size()));
  for (const EvaluateEntry& entry : entries) {
    ScriptValue result = ScriptValue_Real(0);
    DebugNet_ExecuteScript(entry.text.c_str(), &result);
    IBuffer_WriteU32(reply, entry.id);
    // Anything that is not a string (an array) travels as a real.
    bool isString = result.IsString();
    reply->Write(BUFFER_U8, ScriptValue_Real(isString ? 1 : 0));
    if (isString)
      DebugGameData_WriteString(reply, result.text);
    else
      reply->Write(BUFFER_F64, ScriptValue_Real(result.IsReal() ? result.real : 0));
    ScriptValue_Free(&result);
  }
  reply->Poke(sizeAt, BUFFER_U32, ScriptValue_Real(reply->GetPosition()));
  DebugNet_SendReply(client, reply);
  return true;
}

void DebugNet_SendCallStack(nbSocket* client) {
  IBuffer* reply = client->m_pReply;
  if (!reply) return;
  WriteHeader(reply);
  if (g_Run.paused) VM_WriteDebugState(reply);
  DebugNet_SendReply(client, reply);
}

bool DebugEval_Run(const char* text, const char* name, CRunInstance* instance, ScriptValue* result) {
  bool dialog = Code_Error_DialogOn();
  bool abortedBefore = Code_Error_Aborted();
  Code_Error_SetDialogOn(false);
  Code_Error_SetDebuggerEvaluating(true);
  Code_Error_ClearAbort();
  auto* code = new CCode(text ? text : "", true);
  bool ok = code->Compile(name) && Code_Exec_RunOrError(instance, instance, code, result) && !Code_Error_Aborted();
  delete code;
  Code_Error_ClearAbort();
  if (abortedBefore) Code_Error_SetAbort();
  Code_Error_SetDialogOn(dialog);
  Code_Error_SetDebuggerEvaluating(false);
  return ok;
}

void DebugNet_ExecuteScript(const char* text, ScriptValue* result) {
  if (!g_evaluationInstance) g_evaluationInstance = new CRunInstance(0, 0, 0, 0, false);
  ScriptValue_Free(result);
  *result = ScriptValue_Real(0);
  if (!DebugEval_Run(text, "execute_debug_script", g_evaluationInstance, result)) {
    ScriptValue_Free(result);
    *result = ScriptValue_String(kUnableToEvaluate);
  }
}

void DebugNet_ClearBreakpoints() { VM_ClearBreakpoints(); }
