// A window manager on a test's X server, ended when the object goes: by default one that frames
// its windows (metacity, without compositing); also a tiling one (i3), one with a panel and
// title bars (awesome, its own default set-up), openbox, the managers of the GNOME and KDE
// desktops on X (mutter and kwin, each compositing), a classic one that announces nothing of
// itself (twm), a minimal one that draws only a thin border (evilwm), the Xfce and MATE desktops'
// managers (xfwm4 and marco, each on a message bus of its own, compositing off), fluxbox, icewm,
// fvwm3 and jwm, and two tiling ones that float a window of fixed size (bspwm, herbstluftwm), each
// also with a rule that tiles every window ("bspwm-tiling", "herbstluftwm-tiling"), lwm (a minimal
// one with a title frame), xmonad (a tiling one that floats a window of fixed size, with a 1 px
// border on the window itself, and announces nothing of itself) and spectrwm (a tiling one that
// floats a window of fixed size). Each runs with the least configuration it starts with. openbox
// and i3 may also replace the manager that runs. Include after headers whose names Xlib's macros
// would clash with.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "support/Wait_Until.h"

extern char** environ;

namespace testsupport {

// Whether a program of that name is on the search path.
inline bool ProgramInstalled(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/bin:/bin";
  for (size_t start = 0; start <= folders.size();) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string candidate = folders.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// The program a manager of WindowManagerProcess runs as.
inline std::string WindowManagerProgram(const std::string& manager) {
  if (manager.rfind("metacity", 0) == 0) return "metacity";
  if (manager == "kwin") return "kwin_x11";
  if (const size_t variant = manager.find("-tiling"); variant != std::string::npos) return manager.substr(0, variant);
  return manager;
}

class WindowManagerProcess {
 public:
  // Starts `manager` ("metacity", "metacity-compositing", "i3", "awesome", "openbox", "mutter",
  // "kwin", "twm", "evilwm", "xfwm4", "marco", "fluxbox", "icewm", "fvwm3", "jwm", "bspwm",
  // "bspwm-tiling", "herbstluftwm", "herbstluftwm-tiling", "lwm", "xmonad" or "spectrwm") on the
  // display named and waits until it manages the screen (and has run its start-up script, where it
  // has one). `replacing`: openbox or i3 takes the screen over from the manager that runs (which
  // then ends), and is waited for until it has named a check window of its own.
  explicit WindowManagerProcess(const std::string& display, const std::string& manager = "metacity",
                                bool replacing = false) {
    std::vector<std::string> args;
    std::vector<std::string> environment = {"DISPLAY=" + display};
    if (manager == "metacity") args = {"metacity", "--display=" + display, "--compositor=none", "--sm-disable"};
    else if (manager == "metacity-compositing") args = {"metacity", "--display=" + display, "--compositor=xrender", "--sm-disable"};
    else if (manager == "i3") args = {"i3", "-c", I3Config()};
    else if (manager == "awesome") args = {"awesome", "--no-argb"};
    else if (manager == "openbox") args = {"openbox", "--sm-disable"};
    else if (manager == "mutter") args = {"mutter", "--x11", "--replace", "--sm-disable"};
    else if (manager == "kwin") args = {"kwin_x11", "--replace"};
    else if (manager == "twm") args = {"twm", "-f", TwmConfig()};
    // Its default font ("variable") is not among the few a bare Xvfb has; "fixed" always is.
    else if (manager == "evilwm") args = {"evilwm", "--fn", "fixed"};
    // Both read their settings through a message bus: one of their own, ended with them.
    else if (manager == "xfwm4") args = {"dbus-run-session", "--", "xfwm4", "--compositor=off", "--sm-client-disable"};
    else if (manager == "marco") args = {"dbus-run-session", "--", "marco", "--no-composite", "--sm-disable"};
    else if (manager == "fluxbox") args = {"fluxbox"};
    else if (manager == "icewm") args = {"icewm"};
    else if (manager == "fvwm3") args = {"fvwm3"};
    else if (manager == "jwm") args = {"jwm"};
    else if (manager == "bspwm" || manager == "bspwm-tiling") {
      args = {"bspwm", "-c", BspwmConfig(manager == "bspwm-tiling")};
      environment.push_back("BSPWM_SOCKET=" + m_folder + "/bspwm-socket");
    } else if (manager == "herbstluftwm" || manager == "herbstluftwm-tiling")
      args = {"herbstluftwm", "--autostart", HerbstluftwmConfig(manager == "herbstluftwm-tiling")};
    else if (manager == "lwm" || manager == "xmonad" || manager == "spectrwm") args = {manager};
    else return;
    if (replacing && (manager == "openbox" || manager == "i3")) args.push_back("--replace");
    if (manager != "metacity" && manager != "metacity-compositing" && manager != "i3" && manager != "awesome" &&
        manager != "openbox" && manager != "twm") {
      // Settings and caches in a folder of the test's, never the user's, and none kept between runs.
      const std::string home = PrivateFolder();
      environment.insert(environment.end(), {"HOME=" + home, "XDG_CONFIG_HOME=" + home, "XDG_CACHE_HOME=" + home,
                                             "XDG_DATA_HOME=" + home, "XDG_RUNTIME_DIR=" + home,
                                             "GSETTINGS_BACKEND=memory"});
    }
    // Each takes the display from the environment; metacity's own option wins over it.
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('='));
      bool set = false;
      for (const std::string& own : environment) set = set || own.rfind(name + "=", 0) == 0;
      if (!set) environment.push_back(entry);
    }
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // A group of its own, so that what it starts (i3's bar, awesome's helpers) ends with it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    if (posix_spawnp(&m_pid, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0) m_pid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    Display* connection = m_pid > 0 ? XOpenDisplay(display.c_str()) : nullptr;
    if (!connection) return;
    const Window root = DefaultRootWindow(connection);
    const Atom check = XInternAtom(connection, "_NET_SUPPORTING_WM_CHECK", False);
    auto checkWindow = [&] {
      Atom type = 0;
      int format = 0;
      unsigned long count = 0, after = 0;
      unsigned char* data = nullptr;
      XGetWindowProperty(connection, root, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data);
      const Window named = data && count == 1 ? *reinterpret_cast<const unsigned long*>(data) : 0;
      if (data) XFree(data);
      return named;
    };
    // The one the manager it replaces named.
    const Window before = replacing ? checkWindow() : 0;
    auto managing = [&] {
      int status = 0;
      if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        return true;  // it ended: nothing to wait for
      }
      if (!m_started.empty() && !std::filesystem::exists(m_started)) return false;
      if (manager == "twm" || manager == "xmonad") {
        // They name no supporting window: each manages the screen from when it holds the root's
        // redirection, as a request made after that waits for it.
        XWindowAttributes attributes;
        return XGetWindowAttributes(connection, root, &attributes) &&
               (attributes.all_event_masks & SubstructureRedirectMask) != 0;
      }
      const Window named = checkWindow();
      return named != 0 && named != before;
    };
    m_ready = WaitUntil(managing, std::chrono::milliseconds(20)) && m_pid > 0;
    // Kept to see that the server answers while the manager is held still (Pause).
    m_watch = connection;
  }
  ~WindowManagerProcess() {
    if (m_pid > 0) {
      Resume();
      kill(-m_pid, SIGTERM);
      // A manager that looks at its exit flag only between X events may not end on the signal.
      auto ended = [this] { return waitpid(m_pid, nullptr, WNOHANG) == m_pid; };
      if (!WaitUntil(ended, std::chrono::milliseconds(10), std::chrono::seconds(5))) {
        kill(-m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
      }
      // What it started (a message bus and the services it ran) may still be writing in the
      // private folder: they are ended too before it goes.
      auto groupGone = [this] { return kill(-m_pid, 0) != 0; };
      if (!WaitUntil(groupGone, std::chrono::milliseconds(10), std::chrono::seconds(5))) {
        kill(-m_pid, SIGKILL);
        WaitUntil(groupGone, std::chrono::milliseconds(10), std::chrono::seconds(5));
      }
    }
    if (m_watch) XCloseDisplay(m_watch);
    std::error_code ignored;
    if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ignored);
  }
  WindowManagerProcess(const WindowManagerProcess&) = delete;
  WindowManagerProcess& operator=(const WindowManagerProcess&) = delete;

  // Whether it runs and manages the screen.
  bool Ready() const { return m_ready; }

  // Holds the manager (and what it started) still, as a manager busy with other work is, or lets
  // it go on. Never while it holds the server to itself (metacity grabs it while it reframes a
  // window): every other client, the game's GL driver too, would wait for it, which no manager
  // busy elsewhere makes anyone do. Stopped so, it is let go on for a moment and stopped again.
  void Pause() const {
    if (m_pid <= 0) return;
    for (int tries = 0; tries < 50; ++tries) {
      kill(-m_pid, SIGSTOP);
      // Stopped indeed before the server is asked: a signal is delivered in the process's own time.
      WaitUntil([this] { return Stopped(); }, std::chrono::milliseconds(1));
      if (!m_watch) return;
      auto answered = std::async(std::launch::async, [this] { XSync(m_watch, False); });
      if (answered.wait_for(std::chrono::milliseconds(250)) == std::future_status::ready) return;
      kill(-m_pid, SIGCONT);
      answered.wait();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  void Resume() const {
    if (m_pid > 0) kill(-m_pid, SIGCONT);
  }

 private:
  // Whether the manager's process is stopped (or gone), as the system shows it.
  bool Stopped() const {
    std::ifstream stat("/proc/" + std::to_string(m_pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const size_t state = line.rfind(')');
    return state == std::string::npos || state + 2 >= line.size() || line[state + 2] == 'T' ||
           line[state + 2] == 't' || line[state + 2] == 'Z';
  }

  std::string PrivateFolder() {
    char pattern[] = "/tmp/runner_wmXXXXXX";
    if (m_folder.empty() && mkdtemp(pattern)) m_folder = pattern;
    return m_folder;
  }

  // A set-up without a bar, and with its control socket in a folder of the test's, as i3 starts
  // its configuration wizard without one.
  std::string I3Config() {
    if (PrivateFolder().empty()) return "";
    const std::string path = m_folder + "/config";
    std::ofstream(path) << "# i3 config file (v4)\nfont pango:monospace 8\nipc-socket " << m_folder << "/ipc\n";
    return path;
  }

  // bspwm manages windows only on a desktop its start-up script makes; the tiling variant tiles
  // every window, a window of fixed size too.
  std::string BspwmConfig(bool tiling) {
    return StartUpScript("bspwmrc",
                         std::string("bspc monitor -d I\n") + (tiling ? "bspc rule -a '*' state=tiled\n" : ""));
  }

  // herbstluftwm's own start-up script (its rules float a window of fixed size), then, for the
  // tiling variant, a rule that tiles every window.
  std::string HerbstluftwmConfig(bool tiling) {
    return StartUpScript("autostart", std::string("/etc/xdg/herbstluftwm/autostart\n") +
                                          (tiling ? "herbstclient rule floating=off\n" : ""));
  }

  // A shell script of those lines in the private folder, which leaves a file once it has run.
  std::string StartUpScript(const std::string& name, const std::string& lines) {
    if (PrivateFolder().empty()) return "";
    const std::string path = m_folder + "/" + name;
    m_started = m_folder + "/started";
    std::ofstream(path) << "#!/bin/sh\n" << lines << "touch '" << m_started << "'\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
  }

  // Without one, twm has the user place each new window with the pointer; this has it keep where
  // the program asks (or choose a place itself) and use the one font a bare Xvfb surely has. As its
  // system-wide configuration does, it gives a window that names another (the root, as the game's
  // does) a title bar too.
  std::string TwmConfig() {
    if (PrivateFolder().empty()) return "";
    const std::string path = m_folder + "/twmrc";
    std::ofstream(path) << "RandomPlacement\nUsePPosition \"on\"\nDecorateTransients\n"
                        << "TitleFont \"fixed\"\nIconFont \"fixed\"\nIconManagerFont \"fixed\"\n"
                        << "MenuFont \"fixed\"\nResizeFont \"fixed\"\n";
    return path;
  }

  pid_t m_pid = -1;
  bool m_ready = false;
  Display* m_watch = nullptr;
  std::string m_folder;
  std::string m_started;  // the file a start-up script leaves once it has run; empty without one
};

}  // namespace testsupport
