// Whether another process still runs, read from /proc: one that ended and waits to be reaped does
// not, whichever process is to reap it.
#pragma once
#include <sys/types.h>

#include <fstream>
#include <iterator>
#include <string>

namespace testsupport {

inline bool ProcessRunning(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t close = text.rfind(')');  // the state follows the name, which may hold anything
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z' && text[close + 2] != 'X';
}

}  // namespace testsupport
