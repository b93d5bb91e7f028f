#include "core/Console_Log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/Memory_Manager.h"
#include "core/text/String_UTF8.h"

namespace {

constexpr size_t kLineCapacity = 4096;
constexpr size_t kScratchCapacity = 16384;
constexpr int kStreamCapacity = 102400;

std::string g_outputLogFile;
std::string g_errorLogFile;
void (*g_debugFormSink)(const char*) = nullptr;

constinit TConsole g_outputConsole(true);
constinit TConsole g_errorConsole(false);

// The log files whose last write failed: said once on the standard output (which every line also
// reaches), never through the console itself.
std::string g_failedLogFiles[2];

void AppendToFile(const std::string& path, const char* text, std::string& failed) {
  if (path.empty()) return;
  // Logging never fails its caller.
  FILE* f = std::fopen(path.c_str(), "a+e");
  bool written = f && std::fputs(text, f) >= 0;
  if (f && std::fclose(f) != 0) written = false;
  if (written) {
    failed.clear();
  } else if (failed != path) {
    failed = path;
    std::fprintf(stdout, "Cannot add to the log file %s: %s\n", path.c_str(), std::strerror(errno));
  }
}

}  // namespace

tagIConsole* g_pConsoleOutput = &g_outputConsole;
tagIConsole* g_pConsoleError = &g_errorConsole;

bool tagIConsole::Setup(void*, void*) { return true; }

void TConsole::Log(const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogV(format, args);
  va_end(args);
}

void TConsole::LogV(const char* format, va_list args) {
  if (!format) return;
  // The arguments are formatted twice: each use needs its own copy of the list.
  va_list again;
  va_copy(again, args);
  std::vfprintf(stdout, format, args);
  char line[kLineCapacity];
  std::vsnprintf(line, sizeof line, format, again);
  va_end(again);
  if (g_debugFormSink) g_debugFormSink(line);
  AppendToFile(m_isOutput ? g_outputLogFile : g_errorLogFile, line, g_failedLogFiles[m_isOutput ? 0 : 1]);
  std::fflush(stdout);
}

TErrStreamConsole::TErrStreamConsole()
    : m_capacity(kStreamCapacity), m_text(static_cast<char*>(MEM_ALLOC(kStreamCapacity, false))) {
  m_text[0] = '\0';
}

TErrStreamConsole::~TErrStreamConsole() { MemoryManager::Free(m_text); }

void TErrStreamConsole::Log(const char* format, ...) {
  if (!format) return;
  static char scratch[kScratchCapacity];
  va_list args;
  va_start(args, format);
  std::vsnprintf(scratch, sizeof scratch, format, args);
  va_end(args);
  size_t add = std::strlen(scratch);
  // A piece cut to the scratch ends on a whole character, not inside one.
  if (add + 1 >= sizeof scratch) {
    add = UTF8_WholeLength(scratch, add, add);
    scratch[add] = '\0';
  }
  size_t have = std::strlen(m_text);
  if (add + have + 2 >= static_cast<size_t>(m_capacity)) {
    m_capacity += static_cast<int>(add) + 1024;
    m_text = static_cast<char*>(MEM_REALLOC(m_text, static_cast<size_t>(m_capacity)));
  }
  std::memcpy(m_text + have, scratch, add + 1);
}

void Console_SetOutputLogFile(const std::string& path) { g_outputLogFile = path; }
void Console_SetErrorLogFile(const std::string& path) { g_errorLogFile = path; }
void Console_SetDebugFormSink(void (*sink)(const char*)) { g_debugFormSink = sink; }
