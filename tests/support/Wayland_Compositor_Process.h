// A headless Wayland compositor of a test's own in a private runtime folder: weston (which offers
// no seat headless, optionally with XWayland) or sway (which offers one, optionally with XWayland). Stopped, with everything
// it started, when the object goes, and killed should the test process end without that. Where it
// is missing or cannot start, Why() says so.
#pragma once
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/Wait_Until.h"

extern char** environ;

namespace testsupport {

class WaylandCompositor {
 public:
  enum class Kind { Weston, WestonWithXWayland, Sway, SwayWithXWayland };

  explicit WaylandCompositor(Kind kind) : m_kind(kind) {
    char folder[] = "/tmp/wd-XXXXXX";
    if (!mkdtemp(folder)) {
      m_why = "no runtime folder could be made";
      return;
    }
    m_runtimeDir = folder;
    if (kind == Kind::Sway || kind == Kind::SwayWithXWayland) StartSway();
    else StartWeston();
  }
  ~WaylandCompositor() {
    if (m_pid > 0) {
      // Its clients and its XWayland are in its process group.
      kill(-m_pid, SIGTERM);
      const bool ended = WaitUntil([&] { return waitpid(m_pid, nullptr, WNOHANG) == m_pid; },
                                   std::chrono::milliseconds(10), std::chrono::seconds(10));
      kill(-m_pid, SIGKILL);
      if (!ended) waitpid(m_pid, nullptr, 0);
    }
    std::error_code ignored;
    if (!m_runtimeDir.empty()) std::filesystem::remove_all(m_runtimeDir, ignored);
  }
  WaylandCompositor(const WaylandCompositor&) = delete;
  WaylandCompositor& operator=(const WaylandCompositor&) = delete;

  bool Running() const { return m_why.empty(); }
  // Why it is not running (for a test's skip message).
  const std::string& Why() const { return m_why; }
  const std::string& RuntimeDir() const { return m_runtimeDir; }
  // The name its clients give in WAYLAND_DISPLAY.
  const std::string& Socket() const { return m_socket; }
  // Its XWayland's display (":N"); empty without one.
  const std::string& XDisplay() const { return m_xDisplay; }
  // Its log so far.
  std::string Log() const {
    std::ifstream in(m_runtimeDir + "/compositor.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Sway's answer to an IPC message type ("get_tree", ...) as raw JSON; empty when it gives none.
  std::string SwayMessage(const std::string& type) const {
    return Output({"swaymsg", "-s", m_swaySocket, "-r", "-t", type});
  }
  // What a program run to its end writes to its output; empty when it fails.
  std::string Output(const std::vector<std::string>& args) const {
    const std::string out = m_runtimeDir + "/output.txt";
    pid_t pid = Spawn(args, environ, out, false);
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return "";
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  static bool Installed(const char* program) {
    for (const char* folder : {"/usr/bin/", "/usr/local/bin/", "/bin/"})
      if (access((std::string(folder) + program).c_str(), X_OK) == 0) return true;
    return false;
  }

  // Starts a program in a process group of its own, its output to `log`.
  static pid_t Spawn(std::vector<std::string> args, char** env, const std::string& log, bool ownGroup = true) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (ownGroup) {
      posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
      posix_spawnattr_setpgroup(&attributes, 0);
    }
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), env) != 0) pid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }

  bool Exited() {
    if (m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == m_pid) m_pid = -1;
    return m_pid <= 0;
  }

  void Fail(const std::string& why) {
    m_why = why + "\n" + Log();
  }

  void StartWeston() {
    if (!Installed("weston")) {
      m_why = "weston is not installed";
      return;
    }
    m_socket = "wd-0";
    // XWayland's socket goes in the usual folder, which a fresh machine may not have yet.
    if (m_kind == Kind::WestonWithXWayland && mkdir("/tmp/.X11-unix", 01777) == 0) chmod("/tmp/.X11-unix", 01777);
    std::vector<std::string> args = {"setpriv", "--pdeathsig=KILL", "weston", "--backend=headless-backend.so",
                                     "--no-config", "--socket=" + m_socket, "--width=1920", "--height=1080",
                                     "--idle-time=0"};
    if (m_kind == Kind::WestonWithXWayland) args.push_back("--xwayland");
    std::vector<std::string> variables = {"XDG_RUNTIME_DIR=" + m_runtimeDir, "HOME=" + m_runtimeDir,
                                          "PATH=/usr/local/bin:/usr/bin:/bin"};
    std::vector<char*> env;
    for (std::string& v : variables) env.push_back(v.data());
    env.push_back(nullptr);
    m_pid = Spawn(args, env.data(), m_runtimeDir + "/compositor.log");
    const std::string socket = m_runtimeDir + "/" + m_socket;
    if (!WaitUntil([&] { return Exited() || std::filesystem::exists(socket); }, std::chrono::milliseconds(10)) ||
        Exited()) {
      Fail("weston did not start");
      return;
    }
    if (m_kind != Kind::WestonWithXWayland) return;
    // It names XWayland's display once it listens there (XWayland itself starts at the first client).
    const std::string mark = "xserver listening on display ";
    auto listening = [&] {
      const std::string log = Log();
      const size_t at = log.find(mark);
      if (at == std::string::npos) return Exited();
      const size_t end = log.find('\n', at);
      if (end == std::string::npos) return false;
      m_xDisplay = log.substr(at + mark.size(), end - at - mark.size());
      return true;
    };
    if (!WaitUntil(listening, std::chrono::milliseconds(10)) || m_xDisplay.empty()) Fail("weston's XWayland did not start");
  }

  void StartSway() {
    if (!Installed("sway") || !Installed("swaymsg")) {
      m_why = "sway is not installed";
      return;
    }
    // Sway will not run as root: there it runs as nobody, in a runtime folder of nobody's.
    std::vector<std::string> args;
    if (geteuid() == 0) {
      const passwd* nobody = getpwnam("nobody");
      if (!nobody || chown(m_runtimeDir.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
        m_why = "sway cannot run as root and there is no user nobody to run it";
        return;
      }
      args = {"setpriv", "--reuid=" + std::to_string(nobody->pw_uid), "--regid=" + std::to_string(nobody->pw_gid),
              "--clear-groups"};
    }
    // Set once the user has changed, which would clear it.
    args.insert(args.end(), {"setpriv", "--pdeathsig=KILL"});
    const std::string config = m_runtimeDir + "/sway.conf";
    // With XWayland, sway gives its X display to the programs it starts. Its XWayland takes
    // clients of its own user only: the one it starts lets the test's user (root) in too.
    const std::string xDisplayFile = m_runtimeDir + "/xdisplay";
    if (m_kind == Kind::SwayWithXWayland) {
      if (mkdir("/tmp/.X11-unix", 01777) == 0) chmod("/tmp/.X11-unix", 01777);
      const std::string script = m_runtimeDir + "/let-in.py";
      std::ofstream(script)
          << "import ctypes, os, pwd\n"
             "x = ctypes.CDLL('libX11.so.6')\n"
             "x.XOpenDisplay.restype = ctypes.c_void_p\n"
             "d = ctypes.c_void_p(x.XOpenDisplay(None))\n"
             "class Interpreted(ctypes.Structure):\n"
             "  _fields_ = [('tl', ctypes.c_int), ('vl', ctypes.c_int), ('t', ctypes.c_char_p), ('v', ctypes.c_char_p)]\n"
             "class Host(ctypes.Structure):\n"
             "  _fields_ = [('family', ctypes.c_int), ('length', ctypes.c_int), ('address', ctypes.c_void_p)]\n"
             "user = pwd.getpwuid("
          << geteuid()
          << ").pw_name.encode()\n"
             "si = Interpreted(9, len(user), b'localuser', user)\n"
             "host = Host(5, ctypes.sizeof(si), ctypes.cast(ctypes.pointer(si), ctypes.c_void_p))\n"
             "x.XAddHost(d, ctypes.byref(host))\n"
             "x.XSync(d, 0)\n"
             "open(os.sys.argv[1] + '.part', 'w').write(os.environ['DISPLAY'])\n"
             "os.rename(os.sys.argv[1] + '.part', os.sys.argv[1])\n";
      chmod(script.c_str(), 0644);
      std::ofstream(config) << "xwayland enable\nexec python3 " << script << " " << xDisplayFile << "\n";
    } else {
      std::ofstream(config) << "xwayland disable\n";
    }
    chmod(config.c_str(), 0644);
    args.insert(args.end(), {"sway", "-c", config});
    std::vector<std::string> variables = {"XDG_RUNTIME_DIR=" + m_runtimeDir, "HOME=" + m_runtimeDir,
                                          "PATH=/usr/local/bin:/usr/bin:/bin", "WLR_BACKENDS=headless",
                                          "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman"};
    std::vector<char*> env;
    for (std::string& v : variables) env.push_back(v.data());
    env.push_back(nullptr);
    m_pid = Spawn(args, env.data(), m_runtimeDir + "/compositor.log");
    // Sway names its sockets itself: the Wayland one and its IPC one.
    auto ready = [&] {
      if (Exited()) return true;
      std::error_code error;
      for (const auto& entry : std::filesystem::directory_iterator(m_runtimeDir, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("wayland-", 0) == 0 && name.find(".lock") == std::string::npos) m_socket = name;
        if (name.rfind("sway-ipc.", 0) == 0) m_swaySocket = entry.path().string();
      }
      return !m_socket.empty() && !m_swaySocket.empty() && !SwayMessage("get_outputs").empty();
    };
    if (!WaitUntil(ready, std::chrono::milliseconds(20)) || Exited()) {
      Fail("sway did not start");
      return;
    }
    if (m_kind != Kind::SwayWithXWayland) return;
    auto named = [&] {
      std::ifstream in(xDisplayFile);
      in >> m_xDisplay;
      return !m_xDisplay.empty() || Exited();
    };
    if (!WaitUntil(named, std::chrono::milliseconds(20)) || m_xDisplay.empty()) Fail("sway's XWayland did not start");
  }

  Kind m_kind;
  pid_t m_pid = -1;
  std::string m_why, m_runtimeDir, m_socket, m_xDisplay, m_swaySocket;
};

}  // namespace testsupport
