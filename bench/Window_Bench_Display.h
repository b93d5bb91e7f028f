// The window benchmarks' stage: a private 1920x1080 Xvfb under one window manager (a real one, or
// the tests' own answering late), or sway's XWayland ("sway"), and the game's 640x480 window shown
// there through the video layer, with the window built-ins registered.
#pragma once
#include <stdlib.h>

#include <cstdio>
#include <optional>
#include <string>

#include "core/Console_Log.h"
#include "graphics/builtins/Function_Draw.h"
#include "graphics/device/Graphics_Display.h"
#include "platform/window/Window_Platform.h"
#include "shell/Function_Window.h"
#include "shell/Window_Main.h"
#include "support/Scripted_Window_Manager.h"
#include "support/Wayland_Compositor_Process.h"
#include "support/Window_Manager_Process.h"
#include "support/X_Server_Process.h"

class WindowBenchDisplay {
 public:
  // False, with the reason on stderr, when the server, the manager or the window did not start.
  bool Start(const std::string& manager) {
    if (manager == "sway") {
      m_compositor.emplace(testsupport::WaylandCompositor::Kind::SwayWithXWayland);
      if (!m_compositor->Running()) return Fail(m_compositor->Why());
      setenv("DISPLAY", m_compositor->XDisplay().c_str(), 1);
    } else {
      m_server.emplace(std::vector<std::string>{"1920x1080x24"});
      if (m_server->Name().empty()) return Fail("Xvfb did not start");
      if (const std::optional<testsupport::ManagerAnswers> answers = ScriptedAnswers(manager)) {
        m_scripted.emplace(m_server->Name(), *answers);
        if (!m_scripted->Ready()) return Fail(manager + " did not start");
      } else {
        m_manager.emplace(m_server->Name(), manager);
        if (!m_manager->Ready()) return Fail(manager + " did not start");
      }
      setenv("DISPLAY", m_server->Name().c_str(), 1);
    }
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("ALSOFT_DRIVERS", "null", 0);
    g_pConsoleOutput = &m_quiet;
    g_pConsoleError = &m_quiet;
    Function_Window_Register();
    Function_Draw_RegisterDisplay();
    g_Window.window = Window_Create("bench", 640, 480);
    if (!g_Window.window) return Fail("no window");
    g_WindowSettings.surfaceWidth = g_WindowSettings.clientWidth = 640;
    g_WindowSettings.surfaceHeight = g_WindowSettings.clientHeight = 480;
    int x = 0, y = 0, width = 0, height = 0;
    Display_ScreenArea(&x, &y, &width, &height);
    g_Window.window->SetDesktopArea(x, y, width, height);
    g_Window.window->Show();
    Win32_ProcessMessages();
    return true;
  }
  ~WindowBenchDisplay() {
    delete g_Window.window;
    g_Window.window = nullptr;
  }

  // The X window manager, which can be held still; none under sway, whose XWayland is its own
  // child and would be held with it.
  const testsupport::WindowManagerProcess* Manager() const { return m_manager ? &*m_manager : nullptr; }
  // The private X server's; 0 under sway.
  pid_t ServerPid() const { return m_server ? m_server->Pid() : 0; }

 private:
  class QuietConsole : public tagIConsole {
   public:
    void Log(const char*, ...) override {}
  };
  // The tests' own manager: "notice-then-late" answers a move at once with a notice of the
  // window's current place and makes it 300 ms later, "late" only makes it then, "late-silent" too
  // without announcing itself; "late-framed" frames its windows (a 20 px title, 4 px at the other
  // sides) and answers 300 ms late, and "late-framed-placing" the same without holding full
  // screen, which the game then places itself, the frame taken off and put back late.
  static std::optional<testsupport::ManagerAnswers> ScriptedAnswers(const std::string& manager) {
    testsupport::ManagerAnswers answers;
    if (manager == "notice-then-late") answers.answer = testsupport::ManagerAnswers::Answer::NoticeThenLate;
    else if (manager == "late" || manager == "late-silent" || manager.rfind("late-framed", 0) == 0)
      answers.answer = testsupport::ManagerAnswers::Answer::Late;
    else return std::nullopt;
    answers.announces = manager != "late-silent";
    if (manager.rfind("late-framed", 0) == 0) answers.frame = true, answers.side = 4;
    if (manager == "late-framed-placing") answers.fullscreen = false;
    return answers;
  }
  static bool Fail(const std::string& why) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return false;
  }

  std::optional<testsupport::XvfbProcess> m_server;
  std::optional<testsupport::WindowManagerProcess> m_manager;
  std::optional<testsupport::ScriptedWindowManager> m_scripted;
  std::optional<testsupport::WaylandCompositor> m_compositor;
  QuietConsole m_quiet;
};
