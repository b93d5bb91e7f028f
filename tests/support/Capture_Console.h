// A console that keeps what is logged, for tests that check log lines.
#pragma once
#include <cstdarg>
#include <cstdio>
#include <string>

#include "core/Console_Log.h"

class CaptureConsole : public tagIConsole {
 public:
  void Log(const char* format, ...) override __attribute__((format(printf, 2, 3))) {
    char buffer[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    text += buffer;
  }
  std::string text;
};

// The output console's lines, taken for as long as it lives.
class CapturedOutput : public CaptureConsole {
 public:
  CapturedOutput() : m_before(g_pConsoleOutput) { g_pConsoleOutput = this; }
  ~CapturedOutput() { g_pConsoleOutput = m_before; }
  CapturedOutput(const CapturedOutput&) = delete;
  CapturedOutput& operator=(const CapturedOutput&) = delete;

 private:
  tagIConsole* m_before;
};
