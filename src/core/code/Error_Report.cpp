/*
 * Records, formats and shows errors, and decides whether the game goes on. Code_Error_Compile only
 * stores a text and raises the abort flag; a caller can later pass that text to Code_Error_Report,
 * which adds the context and hands it to Code_Error_Show. That function runs the dialog through
 * Code_Error_FormatReport, logs the message and, for a fatal error, asks the game to quit.
 * VM_Error and VM_NativeError go straight to a fatal report and then end the process, except
 * during a debugger evaluation. They share the flags below, which Code_Error_ResetState restores.
 */
#include "core/code/Error_Report.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/code/Code_Object.h"
#include "core/Console_Log.h"
#include "core/Memory_Manager.h"
#include "core/text/String_UTF8.h"
#include "core/variables/Variable_Access.h"
#include "core/variables/Variable_List.h"

CurrentEventContext g_CurrentEvent;

namespace {

constexpr size_t kHeaderCapacity = 32 * 1024;
constexpr size_t kNativeErrorCapacity = 1024;
constexpr int kRuleWidth = 92;
constexpr int kDialogRuleWidth = 43;
constexpr int32_t kRoomChangeFatal = -400;

ErrorReportHooks g_hooks;
VMReportHooks g_vm;

// Raised while an error is outstanding; it keeps later compile errors from replacing the first
// text.
bool g_abort = false;
char* g_lastText = nullptr;
char* g_lastShown = nullptr;
bool g_shown = false;
// Once a fatal error has been shown, Code_Error_Show ignores every further one until the state is
// reset.
bool g_stopped = false;
bool g_dialogOn = true;
bool g_abortOnAll = false;
bool g_debuggerEvaluating = false;

void ReplaceText(char** holder, const char* text) {
  // The old text is freed before the new one is copied, so text must not point into *holder.
  MemoryManager::Free(*holder);
  *holder = MemoryManager_StrDup(text);
}

void LeaveFullscreen() {
  if (g_hooks.leaveFullscreen) g_hooks.leaveFullscreen();
}

const char* Named(const char* (*lookup)(int32_t), int32_t index) {
  const char* name = lookup ? lookup(index) : nullptr;
  return name ? name : "<undefined>";
}

std::string Rule(char c) { return std::string(kRuleWidth, c) + "\n"; }

// The header names where the error happened: a shader compile, a timeline moment, or an event.
void FormatHeader(char* header, size_t capacity, const char* text, bool fatal) {
  const char* prefix = fatal ? "FATAL " : "";
  const CurrentEventContext& e = g_CurrentEvent;
  // The shader form has its own fixed wording and disregards the fatal flag.
  if (e.eventType == kEventContextShader) {
    const char* lead = e.shaderIsFragment ? "FATAL ERROR in Fragment Shader compilation\n\nShaderName: "
                                          : "FATAL ERROR in Vertex Shader compilation\n\nShaderName: ";
    std::snprintf(header, capacity, "%s%s\n\n\n%s\n", lead, e.shaderName ? e.shaderName : "", text);
  } else if (e.eventType == kEventContextTimeline) {
    // Actions are counted from 0 in the context and from 1 in the message.
    std::snprintf(header, capacity, "%sERROR in\naction number %d\nat time step%d\nof time line %s:\n\n\n%s", prefix,
                  e.actionNumber + 1, e.eventNumber, Named(g_hooks.timelineName, e.objectIndex), text);
  } else {
    const char* eventName = g_hooks.eventLongName ? g_hooks.eventLongName(e.eventType, e.eventNumber) : nullptr;
    std::snprintf(header, capacity, "%sERROR in\naction number %d\nof %s\nfor object %s:\n\n\n%s", prefix,
                  e.actionNumber + 1, eventName ? eventName : "<Unknown Event>",
                  Named(g_hooks.objectName, e.objectIndex), text);
  }
}

void DumpList(const char* title, const CVariableList* list) {
  if (!list || list->Count() == 0) return;
  g_pConsoleError->Log("%s%s", Rule('-').c_str(), title);
  list->DumpToConsole(g_pConsoleError);
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  // The measuring pass uses up args, so the writing pass needs its own copy.
  va_copy(again, args);
  int size = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(size > 0 ? static_cast<size_t>(size) : 0, '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  return text;
}

[[noreturn]] void ExitAfterFatal() { std::exit(-1); }

// A text that filled its buffer ends on a whole character: the cut drops a character that did
// not fit whole rather than leave a broken one in the dialog and the log.
void EndOnWholeCharacter(char* text, size_t capacity) {
  const size_t length = std::strlen(text);
  // A length of capacity - 1 may also be an exact fit, which cannot be told from a cut, so both go
  // through the same check.
  if (length + 1 >= capacity) text[UTF8_WholeLength(text, length, length)] = '\0';
}

}  // namespace

void Code_Error_SetHooks(const ErrorReportHooks& hooks) { g_hooks = hooks; }
void Code_Error_SetVMHooks(const VMReportHooks& hooks) { g_vm = hooks; }
const ErrorReportHooks& Code_Error_Hooks() { return g_hooks; }
const VMReportHooks& Code_Error_VMHooks() { return g_vm; }

bool Code_Error_Aborted() { return g_abort; }
void Code_Error_ClearAbort() { g_abort = false; }
void Code_Error_SetAbort() { g_abort = true; }
const char* Code_Error_LastText() { return g_lastText; }
void Code_Error_SetLastText(const char* text) { ReplaceText(&g_lastText, text); }
const char* Code_Error_LastShown() { return g_lastShown; }
bool Code_Error_Shown() { return g_shown; }
bool Code_Error_Stopped() { return g_stopped; }
void Code_Error_SetDialogOn(bool on) { g_dialogOn = on; }
bool Code_Error_DialogOn() { return g_dialogOn; }
void Code_Error_SetAbortOnAll(bool on) { g_abortOnAll = on; }
void Code_Error_SetDebuggerEvaluating(bool on) { g_debuggerEvaluating = on; }
bool Code_Error_DebuggerEvaluating() { return g_debuggerEvaluating; }

void Code_Error_ResetState() {
  g_abort = false;
  ReplaceText(&g_lastText, nullptr);
  ReplaceText(&g_lastShown, nullptr);
  g_shown = false;
  g_stopped = false;
  g_dialogOn = true;
  g_abortOnAll = false;
  g_debuggerEvaluating = false;
}

namespace {

// At most this many bytes of source are quoted around an error, so that the reason after the
// quote survives every box and buffer it passes through.
constexpr size_t kQuoteMax = 200;

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The source around byte `at`, cut on character boundaries and marked where it was cut.
std::string QuoteAround(const std::string& source, size_t at) {
  if (source.size() <= kQuoteMax) return source;
  // For 1000 bytes with the error at 500 the quote runs from 400 to 600; at 990 the window slides
  // back to 800 to 1000. The size test above keeps that subtraction from wrapping below zero.
  size_t start = at > kQuoteMax / 2 ? at - kQuoteMax / 2 : 0;
  if (start + kQuoteMax > source.size()) start = source.size() - kQuoteMax;
  // From here both ends move inward only, so the quote never exceeds the limit before the dots are
  // added.
  size_t end = start + kQuoteMax;
  while (start > 0 && start < end && IsContinuationByte(source[start])) ++start;
  while (end < source.size() && end > start && IsContinuationByte(source[end])) --end;
  std::string quoted = source.substr(start, end - start);
  if (start > 0) quoted.insert(0, "...");
  if (end < source.size()) quoted += "...";
  return quoted;
}

}  // namespace

void Code_Error_Compile(const CCode* code, int position, const char* message) {
  // Happens even for an error that is then dropped because one is already recorded.
  LeaveFullscreen();
  // Only the first error of a run is recorded.
  if (g_abort) return;
  g_abort = true;
  if (!message) message = "";
  const char* text = code && code->GetText() ? code->GetText() : "";
  int length = static_cast<int>(std::strlen(text));
  if (position < 0) position = 0;
  if (position > length) position = length;

  int line = 1;
  int column = 0;
  int lineStart = 0;
  for (int i = 0; i < position; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 0;
      lineStart = i + 1;
    } else if (text[i] != '\r') {
      ++column;
    }
  }
  const char* lineEnd = std::strchr(text + lineStart, '\n');
  std::string sourceLine(text + lineStart, lineEnd ? lineEnd : text + length);

  // A program names the line; an expression shows its whole text (a very long one only around
  // the error).
  std::string result;
  if (!code || code->m_kind == CODE_PROGRAM) {
    std::string quoted = QuoteAround(sourceLine, static_cast<size_t>(position - lineStart));
    result = Format("Error in code at line %d:\n   %s\n\nat position %d: %s", line, quoted.c_str(), column + 1,
                    message);
  } else {
    std::string quoted = QuoteAround(text, static_cast<size_t>(position));
    result = Format("Error in expression: %s\n position %d: %s", quoted.c_str(), column + 1, message);
  }
  ReplaceText(&g_lastText, result.c_str());
}

void Code_Error_Report(const char* text, bool fatal) {
  if (!text) text = "";
  // Static storage keeps 32 KB off the stack, and each report overwrites the last.
  static char header[kHeaderCapacity];
  FormatHeader(header, sizeof header, text, fatal);

  const char* runName = nullptr;
  int runLine = 0;
  const char* runSource = nullptr;
  // Without an active virtual machine run, the place, call stack, local and self variables are
  // left out; globals are still listed.
  bool vmActive = g_vm.activeRun && g_vm.activeRun(&runName, &runLine, &runSource);

  TErrStreamConsole report;
  std::string hashes = Rule('#');
  report.Log("%s", hashes.c_str());
  report.Log("%s\n", header);
  if (vmActive) report.Log(" at %s (line %d) - %s\n", runName ? runName : "", runLine, runSource ? runSource : "");
  report.Log("%s", hashes.c_str());
  if (vmActive && g_vm.writeCallStack) g_vm.writeCallStack(&report);

  // The dialog comes before the variable lists, which go only to the console. They are written
  // even when Code_Error_Show returns early after a stop.
  Code_Error_Show(report.Text(), fatal);

  if (vmActive) {
    DumpList("Local Variables : \n", g_vm.activeLocals ? g_vm.activeLocals() : nullptr);
    CRunInstance* self = g_vm.activeSelf ? g_vm.activeSelf() : nullptr;
    IInstanceDirectory* directory = Variable_InstanceDirectory();
    DumpList("Self Variables : \n", self && directory ? directory->VariableList(self) : nullptr);
  }
  DumpList("Global Variables : \n", Variable_GlobalList());
}

// A non-fatal error becomes fatal in two ways: abort-on-all is set, or the dialog, shown with
// ignoring allowed, answers true. With both the dialog and abort-on-all off, it is logged and the
// game goes on. Quitting is only requested through the hooks: this function returns, and a caller
// that needs an immediate end must exit itself.
void Code_Error_Show(const char* message, bool fatal) {
  if (g_stopped) return;
  if (!message) message = "";
  if (g_abortOnAll) fatal = true;
  LeaveFullscreen();
  if (g_hooks.debugFormUpdate) g_hooks.debugFormUpdate();
  if (g_dialogOn) {
    if (fatal) {
      Code_Error_FormatReport(message, false);
    } else if (Code_Error_FormatReport(message, true)) {
      fatal = true;
    }
  }
  // Keys held while the dialog was open must not stay down.
  if (g_hooks.clearInput) g_hooks.clearInput();
  ReplaceText(&g_lastShown, message);
  if (!g_debuggerEvaluating) g_pConsoleError->Log("ERROR!!! :: %s\n", message);
  g_shown = true;
  if (fatal) {
    g_stopped = true;
    if (g_hooks.setRoomChange) g_hooks.setRoomChange(kRoomChangeFatal);
    if (g_hooks.postQuit) g_hooks.postQuit();
  }
}

bool Code_Error_FormatReport(const char* text, bool allowIgnore) {
  if (!text) text = "";
  // The limit leaves room for line ends that double in size, but a tab becomes seven spaces: 300
  // tabs give 2102 bytes against a limit of 856, so the end is cut. The opening rule is not
  // counted.
  size_t limit = 2 * std::strlen(text) + 256;
  std::string dialog = "\r\n" + std::string(kDialogRuleWidth, '_') + "\r\n";
  std::string body;
  std::string line;
  auto endLine = [&]() {
    body += line;
    body += "\r\n";
    line.clear();
  };
  for (const char* p = text; *p; ++p) {
    char c = *p;
    if (c == '\r' || c == '\n') {
      endLine();
      // A carriage return and a line feed together, in either order, end one line.
      char pair = c == '\r' ? '\n' : '\r';
      if (p[1] == pair) ++p;
    } else if (c == '\t') {
      line += "       ";
    } else {
      line += c;
    }
  }
  if (!line.empty()) endLine();
  if (body.size() > limit) body.resize(UTF8_WholeLength(body.data(), body.size(), limit));
  dialog += body;
  // Without a dialog hook the answer is false, which Code_Error_Show takes as leave to go on.
  return g_hooks.showDialog ? g_hooks.showDialog(dialog.c_str(), allowIgnore) : false;
}

// Returns only while the debugger is evaluating: the run is stopped through its hook and the abort
// flag set, so a bad expression does not end the game. Otherwise the process exits after the
// report, without waiting for the quit request.
void VM_Error(VMExecState* state, const char* format, ...) {
  char text[kNativeErrorCapacity];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format ? format : "", args);
  va_end(args);
  EndOnWholeCharacter(text, sizeof text);
  if (g_debuggerEvaluating) {
    if (g_vm.stopRun) g_vm.stopRun(state);
    g_abort = true;
    return;
  }
  Code_Error_Report(text, true);
  ExitAfterFatal();
}

// Ends like VM_Error, for callers that have no execution state to stop. They must be ready for it
// to return during a debugger evaluation and leave their own data valid.
void VM_NativeError(const char* format, ...) {
  char text[kNativeErrorCapacity];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format ? format : "", args);
  va_end(args);
  EndOnWholeCharacter(text, sizeof text);
  if (g_debuggerEvaluating) {
    g_abort = true;
    return;
  }
  Code_Error_Report(text, true);
  ExitAfterFatal();
}
