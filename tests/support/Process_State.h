// Whether another process still runs, read from /proc: one that ended and waits to be reaped does
// not, whichever process is to reap it.
#pragma once
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>

namespace testsupport {

// The process's /proc stat line, or "" once it is gone. Read with plain calls: a process that ends
// between the open and the read makes the read fail (ESRCH), which a stream would throw on.
inline std::string ProcessStatLine(const std::string& pid) {
  std::string text;
  int fd = open(("/proc/" + pid + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[512];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  close(fd);
  return n < 0 ? std::string() : text;
}

inline bool ProcessRunning(pid_t pid) {
  std::string text = ProcessStatLine(std::to_string(pid));
  size_t close = text.rfind(')');  // the state follows the name, which may hold anything
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z' && text[close + 2] != 'X';
}

}  // namespace testsupport
