// Logging consoles: the output console (progress, warnings, traces) and the error console.
#pragma once
#include <cstdarg>
#include <string>

class tagIConsole {
 public:
  virtual ~tagIConsole() = default;
  virtual bool Setup(void* a, void* b);
  virtual void Log(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
};

// Writes to standard output, the debug form's panel and, when enabled, a log file.
class TConsole : public tagIConsole {
 public:
  constexpr explicit TConsole(bool isOutput) : m_isOutput(isOutput) {}
  void Log(const char* format, ...) override __attribute__((format(printf, 2, 3)));
  void LogV(const char* format, va_list args);

 private:
  bool m_isOutput;
};

// Collects one error report in memory.
class TErrStreamConsole : public tagIConsole {
 public:
  TErrStreamConsole();
  ~TErrStreamConsole() override;
  TErrStreamConsole(const TErrStreamConsole&) = delete;
  TErrStreamConsole& operator=(const TErrStreamConsole&) = delete;
  void Log(const char* format, ...) override __attribute__((format(printf, 2, 3)));
  const char* Text() const { return m_text; }
  int Capacity() const { return m_capacity; }

 private:
  int m_capacity;
  char* m_text;
};

extern tagIConsole* g_pConsoleOutput;
extern tagIConsole* g_pConsoleError;

// Log files named on the command line ("-debugoutput" for the output console, "-output" for the
// error console). An empty name disables the file.
void Console_SetOutputLogFile(const std::string& path);
void Console_SetErrorLogFile(const std::string& path);

// The debug form's messages panel, when the form exists.
void Console_SetDebugFormSink(void (*sink)(const char* text));
