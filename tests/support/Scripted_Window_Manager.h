// A window manager of the test's own, on a thread with its own connection to a test's X server:
// it takes the root's substructure redirect and answers each ConfigureRequest the way it is told,
// at once, only late, or at once with a synthetic ConfigureNotify of the window's current place (as
// ICCCM lets a manager that does not move the window yet) and then late; with or without a 20 px
// title frame (a frame window the client is reparented into, told through _NET_FRAME_EXTENTS);
// placing new windows at 0,0 or where they ask; announcing itself (_NET_SUPPORTING_WM_CHECK, with
// full screen through _NET_WM_STATE) or not. Include after headers whose names Xlib's macros would
// clash with. The process's Xlib error handler must let errors pass (a client may go while it is
// answered).
#pragma once
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

struct ManagerAnswers {
  enum class Answer { AtOnce, Late, NoticeThenLate };
  Answer answer = Answer::AtOnce;
  std::chrono::milliseconds delay{300};  // of a late answer
  bool frame = false;
  bool placesAtOrigin = false;
  bool announces = true;
};

class ScriptedWindowManager {
 public:
  static constexpr int kTitle = 20;  // the frame's height above the client

  ScriptedWindowManager(const std::string& display, const ManagerAnswers& answers)
      : m_answers(answers), m_display(XOpenDisplay(display.c_str())) {
    if (!m_display) return;
    const Window root = DefaultRootWindow(m_display);
    XSelectInput(m_display, root, SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(m_display, False);
    if (m_answers.announces) Announce(root);
    XSync(m_display, False);
    m_ready = true;
    m_thread = std::thread([this] { Run(); });
  }
  ~ScriptedWindowManager() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_display) XCloseDisplay(m_display);
  }
  ScriptedWindowManager(const ScriptedWindowManager&) = delete;
  ScriptedWindowManager& operator=(const ScriptedWindowManager&) = delete;

  bool Ready() const { return m_ready; }
  // The first client window it has mapped; 0 before.
  Window Client() const { return m_client; }
  // Whether no answer is waiting to be made.
  bool Idle() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_late.empty();
  }
  // The ConfigureRequests and state changes it has been sent so far.
  size_t Requests() const { return m_requests; }

 private:
  struct Place {
    int x = 0, y = 0, width = 0, height = 0;
  };
  struct Managed {
    Window frame = 0;  // 0 without a frame
    Place place;       // the client area on the root
    bool fullscreen = false;
    Place windowed;  // the place before full screen
  };
  struct LateAnswer {
    std::chrono::steady_clock::time_point due;
    std::function<void()> answer;
  };

  Atom Intern(const char* name) { return XInternAtom(m_display, name, False); }

  void Announce(Window root) {
    const Window check = XCreateSimpleWindow(m_display, root, -10, -10, 1, 1, 0, 0, 0);
    XChangeProperty(m_display, root, Intern("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&check), 1);
    XChangeProperty(m_display, check, Intern("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&check), 1);
    const Atom supported[] = {Intern("_NET_WM_STATE"), Intern("_NET_WM_STATE_FULLSCREEN"),
                              Intern("_NET_FRAME_EXTENTS")};
    XChangeProperty(m_display, root, Intern("_NET_SUPPORTED"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(supported), 3);
  }

  void Run() {
    pollfd connection{ConnectionNumber(m_display), POLLIN, 0};
    while (!m_stop) {
      AnswerDue();
      if (!XPending(m_display)) poll(&connection, 1, 5);
      while (XPending(m_display)) {
        XEvent event;
        XNextEvent(m_display, &event);
        Handle(event);
      }
    }
  }

  void AnswerDue() {
    std::vector<std::function<void()>> due;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      const auto now = std::chrono::steady_clock::now();
      while (!m_late.empty() && m_late.front().due <= now) {
        due.push_back(std::move(m_late.front().answer));
        m_late.pop_front();
      }
    }
    for (auto& answer : due) answer();
    if (!due.empty()) XFlush(m_display);
  }

  // At once, or late as the manager is told to answer.
  void Answer(std::function<void()> answer) {
    if (m_answers.answer == ManagerAnswers::Answer::AtOnce) {
      answer();
      XFlush(m_display);
      return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_late.push_back({std::chrono::steady_clock::now() + m_answers.delay, std::move(answer)});
  }

  void Handle(const XEvent& event) {
    switch (event.type) {
      case MapRequest:
        Map(event.xmaprequest.window);
        break;
      case ConfigureRequest:
        Configure(event.xconfigurerequest);
        break;
      case ClientMessage:
        if (event.xclient.message_type == Intern("_NET_WM_STATE")) State(event.xclient);
        break;
      default:
        break;
    }
  }

  void Map(Window window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(m_display, window, &attributes)) return;
    Managed& client = m_clients[window];
    client.place = {attributes.x, attributes.y, attributes.width, attributes.height};
    if (m_answers.placesAtOrigin) client.place.x = client.place.y = 0;
    if (m_answers.frame) {
      client.place.y += kTitle;
      client.frame = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), client.place.x,
                                         client.place.y - kTitle, static_cast<unsigned>(client.place.width),
                                         static_cast<unsigned>(client.place.height + kTitle), 0, 0, 0x808080);
      // The client's requests come through its frame now.
      XSelectInput(m_display, client.frame, SubstructureRedirectMask | SubstructureNotifyMask);
      XAddToSaveSet(m_display, window);
      XReparentWindow(m_display, window, client.frame, 0, kTitle);
      XMapWindow(m_display, client.frame);
    } else {
      XMoveWindow(m_display, window, client.place.x, client.place.y);
    }
    Extents(window, !client.fullscreen);
    const long state[2] = {NormalState, 0};
    XChangeProperty(m_display, window, Intern("WM_STATE"), Intern("WM_STATE"), 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(state), 2);
    XMapWindow(m_display, window);
    XFlush(m_display);
    if (!m_client) m_client = window;
  }

  void Extents(Window window, bool framed) {
    if (!m_answers.frame) return;
    const long extents[4] = {0, 0, framed ? kTitle : 0, 0};  // left, right, top, bottom
    XChangeProperty(m_display, window, Intern("_NET_FRAME_EXTENTS"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(extents), 4);
  }

  // A request's corner is the frame's (north-west gravity).
  void Configure(const XConfigureRequestEvent& request) {
    ++m_requests;
    auto known = m_clients.find(request.window);
    if (known == m_clients.end()) {
      XWindowChanges changes{request.x, request.y, request.width, request.height, request.border_width, 0, 0};
      XConfigureWindow(m_display, request.window, request.value_mask & (CWX | CWY | CWWidth | CWHeight), &changes);
      XFlush(m_display);
      return;
    }
    const Window window = request.window;
    Managed& client = known->second;
    if (m_answers.answer == ManagerAnswers::Answer::NoticeThenLate || client.fullscreen) Notice(window, client.place);
    if (client.fullscreen) return;
    const int top = client.frame ? kTitle : 0;
    const unsigned long asked = request.value_mask & (CWX | CWY | CWWidth | CWHeight);
    if (!asked) return;
    const Place wanted{request.x, request.y + top, request.width, request.height};
    Answer([this, window, asked, wanted] {
      auto at = m_clients.find(window);
      if (at == m_clients.end() || at->second.fullscreen) return;
      Place place = at->second.place;
      if (asked & CWX) place.x = wanted.x;
      if (asked & CWY) place.y = wanted.y;
      if (asked & CWWidth) place.width = wanted.width;
      if (asked & CWHeight) place.height = wanted.height;
      Put(window, at->second, place);
    });
  }

  // Puts the client area there, its frame around it.
  void Put(Window window, Managed& client, const Place& place) {
    client.place = place;
    const unsigned width = static_cast<unsigned>(place.width), height = static_cast<unsigned>(place.height);
    if (client.frame) {
      XMoveResizeWindow(m_display, client.frame, place.x, place.y - kTitle, width, height + kTitle);
      XResizeWindow(m_display, window, width, height);
      Notice(window, place);
    } else {
      XMoveResizeWindow(m_display, window, place.x, place.y, width, height);
    }
  }

  // A synthetic ConfigureNotify giving the client area's place on the root.
  void Notice(Window window, const Place& place) {
    XEvent notice{};
    notice.xconfigure.type = ConfigureNotify;
    notice.xconfigure.event = window;
    notice.xconfigure.window = window;
    notice.xconfigure.x = place.x;
    notice.xconfigure.y = place.y;
    notice.xconfigure.width = place.width;
    notice.xconfigure.height = place.height;
    XSendEvent(m_display, window, False, StructureNotifyMask, &notice);
  }

  void State(const XClientMessageEvent& message) {
    ++m_requests;
    if (static_cast<Atom>(message.data.l[1]) != Intern("_NET_WM_STATE_FULLSCREEN") &&
        static_cast<Atom>(message.data.l[2]) != Intern("_NET_WM_STATE_FULLSCREEN"))
      return;
    const Window window = message.window;
    const long action = message.data.l[0];
    Answer([this, window, action] {
      auto at = m_clients.find(window);
      if (at == m_clients.end()) return;
      Managed& client = at->second;
      const bool fullscreen = action == 2 ? !client.fullscreen : action == 1;
      if (fullscreen == client.fullscreen) return;
      const Atom full = Intern("_NET_WM_STATE_FULLSCREEN");
      XChangeProperty(m_display, window, Intern("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&full), fullscreen ? 1 : 0);
      Extents(window, !fullscreen);
      if (fullscreen) {
        client.windowed = client.place;
        Screen* screen = DefaultScreenOfDisplay(m_display);
        client.fullscreen = true;
        // The frame's title lies above the screen.
        Put(window, client, {0, 0, WidthOfScreen(screen), HeightOfScreen(screen)});
      } else {
        client.fullscreen = false;
        Put(window, client, client.windowed);
      }
    });
  }

  ManagerAnswers m_answers;
  Display* m_display;
  std::atomic<bool> m_stop{false};
  bool m_ready = false;
  std::atomic<Window> m_client{0};
  std::atomic<size_t> m_requests{0};
  std::map<Window, Managed> m_clients;  // the manager's thread's
  std::mutex m_mutex;
  std::deque<LateAnswer> m_late;
  std::thread m_thread;
};

}  // namespace testsupport
