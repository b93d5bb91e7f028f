// A window manager that frames its windows (metacity, without compositing) on a test's X server,
// ended when the object goes. Include after headers whose names Xlib's macros would clash with.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/Wait_Until.h"

extern char** environ;

namespace testsupport {

class WindowManagerProcess {
 public:
  // Starts it on the display named and waits until it manages the screen.
  explicit WindowManagerProcess(const std::string& display) {
    std::vector<std::string> args = {"metacity", "--display=" + display, "--compositor=none", "--sm-disable"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    Display* connection = m_pid > 0 ? XOpenDisplay(display.c_str()) : nullptr;
    if (!connection) return;
    const Window root = DefaultRootWindow(connection);
    const Atom check = XInternAtom(connection, "_NET_SUPPORTING_WM_CHECK", False);
    auto managing = [&] {
      int status = 0;
      if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        return true;  // it ended: nothing to wait for
      }
      Atom type = 0;
      int format = 0;
      unsigned long count = 0, after = 0;
      unsigned char* data = nullptr;
      XGetWindowProperty(connection, root, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data);
      if (data) XFree(data);
      return count == 1;
    };
    m_ready = WaitUntil(managing, std::chrono::milliseconds(20)) && m_pid > 0;
    XCloseDisplay(connection);
  }
  ~WindowManagerProcess() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
  }
  WindowManagerProcess(const WindowManagerProcess&) = delete;
  WindowManagerProcess& operator=(const WindowManagerProcess&) = delete;

  // Whether it runs and manages the screen.
  bool Ready() const { return m_ready; }

 private:
  pid_t m_pid = -1;
  bool m_ready = false;
};

}  // namespace testsupport
