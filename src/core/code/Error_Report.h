// Errors of the game's code: compile errors recorded as the last error text, run-time reports
// shown through the error dialog and the error console, and fatal errors that end the game.
#pragma once
#include <cstdint>

class CCode;
class CRunInstance;
class CVariableList;
class tagIConsole;
struct VMExecState;

// The event being performed, kept by event dispatch and the shader module for reports.
constexpr int32_t kEventContextShader = -1;
constexpr int32_t kEventContextTimeline = 100000;
struct CurrentEventContext {
  int32_t eventType = 0;     // an event type, kEventContextShader or kEventContextTimeline
  int32_t objectIndex = 0;   // object, or timeline index
  int32_t eventNumber = 0;   // event number, or time step
  int32_t actionNumber = 0;  // 0-based
  const char* shaderName = nullptr;
  bool shaderIsFragment = false;
};
extern CurrentEventContext g_CurrentEvent;

// Services of other subsystems that reports use. Missing hooks do nothing (or give "<undefined>"
// for names); the shell, the world and the debugger install theirs at start-up.
struct ErrorReportHooks {
  const char* (*eventLongName)(int32_t eventType, int32_t eventNumber) = nullptr;
  const char* (*objectName)(int32_t objectIndex) = nullptr;
  const char* (*timelineName)(int32_t timelineIndex) = nullptr;
  // Shows the error dialog; true when the player chose Abort.
  bool (*showDialog)(const char* text, bool allowIgnore) = nullptr;
  void (*leaveFullscreen)() = nullptr;
  void (*debugFormUpdate)() = nullptr;
  void (*clearInput)() = nullptr;
  void (*setRoomChange)(int32_t code) = nullptr;  // -400 after a fatal error
  void (*postQuit)() = nullptr;
};
void Code_Error_SetHooks(const ErrorReportHooks& hooks);
const ErrorReportHooks& Code_Error_Hooks();

// What a report shows of an active virtual-machine run. The virtual machine installs these.
struct VMReportHooks {
  // True when a run is active; then the running code's name, its current line and source line.
  bool (*activeRun)(const char** name, int* line, const char** sourceLine) = nullptr;
  // Writes the call-stack section (the "-" line, "stack frame is" and "called from" lines) when
  // the run is inside script calls.
  void (*writeCallStack)(tagIConsole* report) = nullptr;
  CVariableList* (*activeLocals)() = nullptr;
  CRunInstance* (*activeSelf)() = nullptr;
  // Ends a run during a debugger evaluation (program counter to the code size, depth 0).
  void (*stopRun)(VMExecState* state) = nullptr;
};
void Code_Error_SetVMHooks(const VMReportHooks& hooks);
const VMReportHooks& Code_Error_VMHooks();

// Process-wide error state.
bool Code_Error_Aborted();
void Code_Error_ClearAbort();
void Code_Error_SetAbort();
const char* Code_Error_LastText();       // null when none
void Code_Error_SetLastText(const char* text);
const char* Code_Error_LastShown();      // null when none
bool Code_Error_Shown();
bool Code_Error_Stopped();
void Code_Error_SetDialogOn(bool on);    // "-noerrors" turns it off
bool Code_Error_DialogOn();
void Code_Error_SetAbortOnAll(bool on);  // OPTN: every shown error is fatal
void Code_Error_SetDebuggerEvaluating(bool on);
bool Code_Error_DebuggerEvaluating();
// Back to the start-up state (for a game restart and for tests).
void Code_Error_ResetState();

void Code_Error_Compile(const CCode* code, int position, const char* message);
void Code_Error_Report(const char* text, bool fatal);
void Code_Error_Show(const char* message, bool fatal);
bool Code_Error_FormatReport(const char* text, bool allowIgnore);

// Fatal run-time errors of the virtual machine and of compiled code: reported, then the process
// exits with -1; while the debugger evaluates, only the run stops and the abort flag is set.
void VM_Error(VMExecState* state, const char* format, ...) __attribute__((format(printf, 2, 3)));
void VM_NativeError(const char* format, ...) __attribute__((format(printf, 1, 2)));
