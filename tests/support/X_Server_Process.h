// An Xvfb of a test's own on a free display number (told through -displayfd), stopped when the
// object goes; the test may also stop it at once while a program still uses it.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace testsupport {

class XvfbProcess {
 public:
  // One screen per entry ("800x600x24"), numbered from 0.
  explicit XvfbProcess(const std::vector<std::string>& screens = {"800x600x24"}) {
    int fds[2];
    if (pipe(fds) != 0) return;
    // Not reset when its last client leaves: a server of several screens can crash doing so.
    std::vector<std::string> args = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp", "-noreset"};
    for (size_t i = 0; i < screens.size(); ++i) args.insert(args.end(), {"-screen", std::to_string(i), screens[i]});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // Never the test's own output: a server left behind by a crashed test must not keep the test
    // runner waiting for the end of that output.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (m_pid > 0 && poll(&p, 1, 60000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) Stop();
    else m_name = ":" + number;
  }
  ~XvfbProcess() { End(SIGTERM); }
  XvfbProcess(const XvfbProcess&) = delete;
  XvfbProcess& operator=(const XvfbProcess&) = delete;

  bool Running() const { return m_pid > 0; }
  pid_t Pid() const { return m_pid; }
  // The display's name (":N"); empty when the server did not start.
  const std::string& Name() const { return m_name; }
  // Kills the server at once (a server that goes away) and reaps it.
  void Stop() { End(SIGKILL); }

 private:
  void End(int signal) {
    if (m_pid <= 0) return;
    kill(m_pid, signal);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }

  pid_t m_pid = -1;
  std::string m_name;
};

}  // namespace testsupport
