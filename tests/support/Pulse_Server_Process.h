// A PulseAudio sound server of a test's own, playing into a null sink and listening on a socket in
// a temporary folder of its own, stopped when the object goes; the test may also kill it at once
// while a program still plays through it (a sound server that goes away).
#pragma once
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/Wait_Until.h"

namespace testsupport {

class PulseServerProcess {
 public:
  PulseServerProcess() {
    char folder[] = "/tmp/pulse_testXXXXXX";
    if (!mkdtemp(folder)) return;
    m_folder = folder;
    m_socket = m_folder + "/native";
    std::string script = m_folder + "/server.pa";
    std::ofstream(script) << "load-module module-null-sink sink_name=test_output\n"
                          << "load-module module-native-protocol-unix socket=" << m_socket << " auth-anonymous=1\n";
    // Its own home and runtime folders: nothing of another server's, or of the user's, is used.
    std::vector<std::string> env = {"HOME=" + m_folder, "XDG_RUNTIME_DIR=" + m_folder,
                                    "XDG_CONFIG_HOME=" + m_folder, "PATH=/usr/bin:/bin"};
    // Run as root (as CI does), the server warns and goes on; it must not exit when idle or asked.
    std::vector<std::string> args = {"pulseaudio",    "-n",          "--daemonize=no",   "--exit-idle-time=-1",
                                     "--system=false", "--disallow-exit", "--use-pid-file=no", "--disable-shm=yes",
                                     "-F",            script,        "--log-target=stderr"};
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, (m_folder + "/server.log").c_str(), O_WRONLY | O_CREAT, 0644);
    // Nothing of the test's own: a server left behind must not hold the test runner's output open.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    int error = posix_spawnp(&m_pid, "pulseaudio", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
      m_pid = -1;
      m_missing = error == ENOENT;
      return;
    }
    auto settled = [this] {
      if (waitpid(m_pid, &m_status, WNOHANG) == m_pid) m_pid = -1;  // it gave up
      return m_pid <= 0 || Accepts();
    };
    if (!WaitUntil(settled, std::chrono::milliseconds(20))) Kill();
  }
  ~PulseServerProcess() {
    End(SIGTERM);
    if (!m_folder.empty()) std::filesystem::remove_all(m_folder);
  }
  PulseServerProcess(const PulseServerProcess&) = delete;
  PulseServerProcess& operator=(const PulseServerProcess&) = delete;

  // The pulseaudio program is not installed.
  bool Missing() const { return m_missing; }
  bool Running() const { return m_pid > 0; }
  // The server's address, as PULSE_SERVER takes it.
  std::string Address() const { return "unix:" + m_socket; }
  // What the server said, for a failure's message.
  std::string Log() const {
    std::ifstream in(m_folder + "/server.log");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Kills the server at once and reaps it.
  void Kill() { End(SIGKILL); }

 private:
  bool Accepts() const {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, m_socket.c_str(), sizeof address.sun_path - 1);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
  }
  void End(int signal) {
    if (m_pid <= 0) return;
    kill(m_pid, signal);
    waitpid(m_pid, &m_status, 0);
    m_pid = -1;
  }

  std::string m_folder, m_socket;
  pid_t m_pid = -1;
  int m_status = 0;
  bool m_missing = false;
};

}  // namespace testsupport
