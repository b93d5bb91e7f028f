// A window manager of the test's own, on a thread with its own connection to a test's X server:
// it takes the root's substructure redirect and answers each ConfigureRequest the way it is told,
// in each order and time ICCCM 4.1.5 leaves open:
// - at once, or only late (no sooner than a while after the last late answer, where told);
// - at once with a synthetic ConfigureNotify of the window's current place (as a manager that does
//   not move the window yet may), and then late;
// - declining, with only a synthetic ConfigureNotify of the unchanged place;
// - twice: at once at a passing place (the asked one moved by 37,23), and late where asked;
// - out of order: holding the requests until none has come for a while, then answering the newest
//   first;
// - never: making none of the moves and sizes asked, and telling nothing (full screen it still
//   answers).
// Where it places a window it may snap the frame's corner to a grid, keep the frame on the screen,
// or put the client's corner where the frame's was asked. It may frame its windows (a frame window
// the client is reparented into, told through _NET_FRAME_EXTENTS: a 20 px title, and 4 px at the
// other sides where asked), take the frame off a window that asks for none (_MOTIF_WM_HINTS) and
// in full screen, and put it back with its answer, late or never; a change of frame keeps the
// frame's corner where it was (north-west gravity). It may publish its frame's widths, 0 for each
// while the frame is there, or nothing, and set them to 0 as it leaves (as openbox does). It places
// new windows at 0,0 or where they ask, takes over the windows shown before it started (a manager
// replacing another), and announces itself (_NET_SUPPORTING_WM_CHECK, with full screen through
// _NET_WM_STATE where told) or not.
// Include after headers whose names Xlib's macros would clash with. The process's Xlib error
// handler must let errors pass (a client may go while it is answered).
#pragma once
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

struct ManagerAnswers {
  enum class Answer { AtOnce, Late, NoticeThenLate, Decline, Twice, OutOfOrder, Never };
  Answer answer = Answer::AtOnce;
  std::chrono::milliseconds delay{300};  // of a late answer
  // At least that long between two late answers, as a busy manager answers one request at a time:
  // it falls further behind a run of requests, each answer made on its own.
  std::chrono::milliseconds spacing{0};
  bool frame = false;  // a 20 px title frame
  int side = 0;        // the frame's width at the left, right and bottom
  bool placesAtOrigin = false;
  bool announces = true;
  bool fullscreen = true;  // holds full screen through _NET_WM_STATE, where it announces itself
  int grid = 0;            // snaps the frame's corner to a grid of that many pixels
  bool clamps = false;     // keeps the whole frame on the screen
  bool readsClientCorner = false;  // puts the client's corner where the frame's corner was asked
  enum class FrameBack { WithTheAnswer, Late, Never };
  FrameBack frameBack = FrameBack::WithTheAnswer;  // after full screen, or a window asking for its frame again
  std::chrono::milliseconds frameBackDelay{300};
  enum class Published { Widths, Zero, Nothing };
  Published published = Published::Widths;  // through _NET_FRAME_EXTENTS, where it frames
  bool zeroesExtentsAsItLeaves = false;
  bool adopts = false;  // takes over the windows shown when it starts
};

class ScriptedWindowManager {
 public:
  static constexpr int kTitle = 20;  // the frame's height above the client
  static constexpr int kPassingX = 37, kPassingY = 23;  // of the passing place of a twofold answer

  ScriptedWindowManager(const std::string& display, const ManagerAnswers& answers)
      : m_answers(answers), m_display(XOpenDisplay(display.c_str())) {
    if (!m_display) return;
    const Window root = DefaultRootWindow(m_display);
    XSelectInput(m_display, root, SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(m_display, False);
    if (m_answers.announces) Announce(root);
    if (m_answers.adopts) Adopt(root);
    XSync(m_display, False);
    m_ready = true;
    m_thread = std::thread([this] { Run(); });
  }
  ~ScriptedWindowManager() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_stop = true;
      m_roundTrip.notify_all();
    }
    if (m_thread.joinable()) m_thread.join();
    if (m_display) XCloseDisplay(m_display);
  }
  ScriptedWindowManager(const ScriptedWindowManager&) = delete;
  ScriptedWindowManager& operator=(const ScriptedWindowManager&) = delete;

  bool Ready() const { return m_ready; }
  // The first client window it has mapped; 0 before.
  Window Client() const { return m_client; }
  // Whether no answer is waiting to be made, once the manager has read every request the server
  // had for it when asked (a round trip of its own); the server has had every answer made so far.
  bool Idle() {
    std::unique_lock<std::mutex> lock(m_mutex);
    const size_t asked = ++m_roundTripsAsked;
    m_roundTrip.wait_for(lock, std::chrono::seconds(5), [&] { return m_roundTripsMade >= asked || m_stop; });
    return m_late.empty() && m_held.empty() && !m_answering;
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
    bool decorated = true;   // its frame drawn around it (extents published), not bare around the client
    bool wantsFrame = true;  // as its _MOTIF_WM_HINTS ask
    bool fullscreen = false;
    Place windowed;  // the place before full screen
    bool windowedDecorated = true;
    std::optional<Place> meant;  // where a twofold answer is to put it at last
  };
  struct LateAnswer {
    std::chrono::steady_clock::time_point due;
    std::function<void()> answer;
  };
  using Clock = std::chrono::steady_clock;

  Atom Intern(const char* name) { return XInternAtom(m_display, name, False); }

  void Announce(Window root) {
    const Window check = XCreateSimpleWindow(m_display, root, -10, -10, 1, 1, 0, 0, 0);
    XChangeProperty(m_display, root, Intern("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&check), 1);
    XChangeProperty(m_display, check, Intern("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&check), 1);
    std::vector<Atom> supported;
    if (m_answers.published != ManagerAnswers::Published::Nothing) supported.push_back(Intern("_NET_FRAME_EXTENTS"));
    if (m_answers.fullscreen)
      supported.insert(supported.end(), {Intern("_NET_WM_STATE"), Intern("_NET_WM_STATE_FULLSCREEN")});
    XChangeProperty(m_display, root, Intern("_NET_SUPPORTED"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(supported.data()), static_cast<int>(supported.size()));
  }

  // The windows another manager showed, each as if it had just asked to be shown.
  void Adopt(Window root) {
    Window rootAgain = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(m_display, root, &rootAgain, &parent, &children, &count)) return;
    std::vector<Window> shown;
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes attributes;
      if (XGetWindowAttributes(m_display, children[i], &attributes) && attributes.map_state == IsViewable &&
          !attributes.override_redirect)
        shown.push_back(children[i]);
    }
    if (children) XFree(children);
    for (Window window : shown) Map(window);
  }

  void Run() {
    pollfd connection{ConnectionNumber(m_display), POLLIN, 0};
    while (!m_stop) {
      AnswerDue();
      size_t asked = 0;
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        asked = m_roundTripsAsked;
      }
      // Every event the server has for the manager by now is in its queue after a round trip.
      if (asked > m_roundTripsMade) XSync(m_display, False);
      else if (!XPending(m_display)) poll(&connection, 1, 5);
      while (XPending(m_display)) {
        XEvent event;
        XNextEvent(m_display, &event);
        Handle(event);
      }
      if (asked > m_roundTripsMade) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_roundTripsMade = asked;
        m_roundTrip.notify_all();
      }
    }
    if (!m_answers.zeroesExtentsAsItLeaves) return;
    const long none[4] = {0, 0, 0, 0};
    for (const auto& [window, client] : m_clients)
      XChangeProperty(m_display, window, Intern("_NET_FRAME_EXTENTS"), XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(none), 4);
    XSync(m_display, False);
  }

  // Makes the answers that are due, and has the server take them before it counts as idle.
  void AnswerDue() {
    std::vector<std::function<void()>> due;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      const auto now = Clock::now();
      while (!m_late.empty() && m_late.front().due <= now) {
        due.push_back(std::move(m_late.front().answer));
        m_late.pop_front();
      }
      // Held requests are answered once none has come for a while, the newest first.
      if (!m_held.empty() && now - m_lastHeld >= m_answers.delay) {
        due.insert(due.end(), m_held.rbegin(), m_held.rend());
        m_held.clear();
      }
      m_answering = !due.empty();
    }
    if (due.empty()) return;
    for (auto& answer : due) answer();
    XSync(m_display, False);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answering = false;
  }

  void Later(std::chrono::milliseconds delay, std::function<void()> answer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto due = Clock::now() + delay;
    if (m_answers.spacing.count() > 0) due = m_lastDue = std::max(due, m_lastDue + m_answers.spacing);
    auto at = std::upper_bound(m_late.begin(), m_late.end(), due,
                               [](const Clock::time_point& when, const LateAnswer& late) { return when < late.due; });
    m_late.insert(at, {due, std::move(answer)});
  }

  // At once, or late as the manager is told to answer; the state changes of a manager that
  // declines, answers at once or never answers moves are made at once.
  void Answer(std::function<void()> answer) {
    using A = ManagerAnswers::Answer;
    if (m_answers.answer == A::AtOnce || m_answers.answer == A::Decline || m_answers.answer == A::Never) {
      answer();
      XSync(m_display, False);
      return;
    }
    Later(m_answers.delay, std::move(answer));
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
        if (event.xclient.message_type == Intern("_NET_WM_STATE") && m_answers.announces && m_answers.fullscreen)
          State(event.xclient);
        break;
      case PropertyNotify:
        if (event.xproperty.atom == Intern("_MOTIF_WM_HINTS")) Decorations(event.xproperty.window);
        break;
      default:
        break;
    }
  }

  int Side() const { return m_answers.frame ? m_answers.side : 0; }
  int Top() const { return m_answers.frame ? kTitle : 0; }
  // The frame's width at the top and left, drawn or not.
  int Top(const Managed& client) const { return client.decorated ? Top() : 0; }
  int Left(const Managed& client) const { return client.decorated ? Side() : 0; }

  void Map(Window window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(m_display, window, &attributes)) return;
    Managed& client = m_clients[window];
    XSelectInput(m_display, window, PropertyChangeMask);
    client.wantsFrame = WantsFrame(window);
    client.decorated = client.wantsFrame;
    client.place = {attributes.x, attributes.y, attributes.width, attributes.height};
    if (m_answers.placesAtOrigin) client.place.x = client.place.y = 0;
    if (m_answers.frame) {
      client.place.x += Left(client);
      client.place.y += Top(client);
      client.frame = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0x808080);
      // The client's requests come through its frame now.
      XSelectInput(m_display, client.frame, SubstructureRedirectMask | SubstructureNotifyMask);
      XAddToSaveSet(m_display, window);
      XReparentWindow(m_display, window, client.frame, Left(client), Top(client));
      Frame(window, client);
      XMapWindow(m_display, client.frame);
    } else {
      XMoveWindow(m_display, window, client.place.x, client.place.y);
    }
    Extents(window, client);
    const long state[2] = {NormalState, 0};
    XChangeProperty(m_display, window, Intern("WM_STATE"), Intern("WM_STATE"), 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(state), 2);
    XMapWindow(m_display, window);
    XSync(m_display, False);
    if (!m_client) m_client = window;
  }

  void Extents(Window window, const Managed& client) {
    using P = ManagerAnswers::Published;
    if (!m_answers.frame || m_answers.published == P::Nothing) return;
    const bool widths = m_answers.published == P::Widths;
    // Left, right, top, bottom.
    const long extents[4] = {widths ? Left(client) : 0, widths ? Left(client) : 0, widths ? Top(client) : 0,
                             widths ? Left(client) : 0};
    XChangeProperty(m_display, window, Intern("_NET_FRAME_EXTENTS"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(extents), 4);
  }

  // The frame window around the client's place, drawn or bare.
  void Frame(Window window, const Managed& client) {
    const Place& p = client.place;
    XMoveResizeWindow(m_display, client.frame, p.x - Left(client), p.y - Top(client),
                      static_cast<unsigned>(p.width + 2 * Left(client)),
                      static_cast<unsigned>(p.height + Top(client) + Left(client)));
    XMoveResizeWindow(m_display, window, Left(client), Top(client), static_cast<unsigned>(p.width),
                      static_cast<unsigned>(p.height));
  }

  bool WantsFrame(Window window) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom hints = Intern("_MOTIF_WM_HINTS");
    XGetWindowProperty(m_display, window, hints, 0, 5, False, AnyPropertyType, &type, &format, &count, &after, &data);
    bool wants = true;
    if (data && format == 32 && count >= 3) {
      const auto* values = reinterpret_cast<const unsigned long*>(data);
      if (values[0] & 2) wants = values[2] != 0;  // MWM_HINTS_DECORATIONS
    }
    if (data) XFree(data);
    return wants;
  }

  // The client area a request asks for: its corner is the frame's (north-west gravity), or the
  // client's where the manager reads it so; snapped and kept on the screen as the manager does.
  Place Wanted(const Managed& client, const Place& from, unsigned long asked, const Place& request) const {
    Place place = from;
    const int left = Left(client), top = Top(client);
    int frameX = place.x - left, frameY = place.y - top;
    // Where the manager reads the corner as the client's, the frame goes that far up and left.
    const int readLeft = m_answers.readsClientCorner ? left : 0, readTop = m_answers.readsClientCorner ? top : 0;
    if (asked & CWX) frameX = request.x - readLeft;
    if (asked & CWY) frameY = request.y - readTop;
    if (asked & CWWidth) place.width = request.width;
    if (asked & CWHeight) place.height = request.height;
    if (m_answers.grid > 0) {
      auto snap = [&](int v) {
        const int g = m_answers.grid;
        return static_cast<int>(std::lround(static_cast<double>(v) / g)) * g;
      };
      if (asked & (CWX | CWY)) frameX = snap(frameX), frameY = snap(frameY);
    }
    if (m_answers.clamps) {
      Screen* screen = DefaultScreenOfDisplay(m_display);
      const int outerWidth = place.width + 2 * left, outerHeight = place.height + top + left;
      frameX = std::clamp(frameX, 0, std::max(0, WidthOfScreen(screen) - outerWidth));
      frameY = std::clamp(frameY, 0, std::max(0, HeightOfScreen(screen) - outerHeight));
    }
    place.x = frameX + left;
    place.y = frameY + top;
    return place;
  }

  void Configure(const XConfigureRequestEvent& request) {
    ++m_requests;
    auto known = m_clients.find(request.window);
    if (known == m_clients.end()) {
      XWindowChanges changes{request.x, request.y, request.width, request.height, request.border_width, 0, 0};
      XConfigureWindow(m_display, request.window, request.value_mask & (CWX | CWY | CWWidth | CWHeight), &changes);
      XSync(m_display, False);
      return;
    }
    using A = ManagerAnswers::Answer;
    if (m_answers.answer == A::Never) return;
    const Window window = request.window;
    Managed& client = known->second;
    const unsigned long asked = request.value_mask & (CWX | CWY | CWWidth | CWHeight);
    if (client.fullscreen || !asked || m_answers.answer == A::Decline || m_answers.answer == A::NoticeThenLate) {
      Notice(window, client.place);
      XSync(m_display, False);
      if (client.fullscreen || !asked || m_answers.answer == A::Decline) return;
    }
    const Place corner{request.x, request.y, request.width, request.height};
    auto put = [this, window, asked, corner](int dx, int dy) {
      auto at = m_clients.find(window);
      if (at == m_clients.end() || at->second.fullscreen) return;
      Place place = Wanted(at->second, at->second.place, asked, corner);
      place.x += dx, place.y += dy;
      Put(window, at->second, place);
    };
    switch (m_answers.answer) {
      case A::AtOnce:
        put(0, 0);
        XSync(m_display, False);
        break;
      case A::Late:
      case A::NoticeThenLate:
        Later(m_answers.delay, [put] { put(0, 0); });
        break;
      case A::Twice: {
        // Where it means to put the window, with what it meant for requests still unanswered.
        const Place meant = Wanted(client, client.meant ? *client.meant : client.place, asked, corner);
        client.meant = meant;
        Later(m_answers.delay, [this, window] {
          auto at = m_clients.find(window);
          if (at == m_clients.end() || at->second.fullscreen || !at->second.meant) return;
          const Place last = *at->second.meant;
          at->second.meant.reset();
          Put(window, at->second, last);
        });
        Put(window, client, {meant.x + kPassingX, meant.y + kPassingY, meant.width, meant.height});
        XSync(m_display, False);
        break;
      }
      case A::OutOfOrder: {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_held.push_back([put] { put(0, 0); });
        m_lastHeld = Clock::now();
        break;
      }
      case A::Decline:
      case A::Never:
        break;
    }
  }

  // Puts the client area there, its frame around it, and tells the client.
  void Put(Window window, Managed& client, const Place& place) {
    client.place = place;
    if (client.frame) {
      Frame(window, client);
      Notice(window, place);
    } else {
      XMoveResizeWindow(m_display, window, place.x, place.y, static_cast<unsigned>(place.width),
                        static_cast<unsigned>(place.height));
    }
  }

  // Draws the frame or takes it off, its corner kept where it is.
  void Decorate(Window window, Managed& client, bool decorated) {
    if (!client.frame || client.decorated == decorated) return;
    const int frameX = client.place.x - Left(client), frameY = client.place.y - Top(client);
    client.decorated = decorated;
    Place place = client.place;
    place.x = frameX + Left(client);
    place.y = frameY + Top(client);
    Extents(window, client);
    Put(window, client, place);
  }

  // The frame comes back with the answer, late or never.
  void FrameBack(Window window) {
    using F = ManagerAnswers::FrameBack;
    if (m_answers.frameBack == F::Never) return;
    auto back = [this, window] {
      auto at = m_clients.find(window);
      if (at != m_clients.end() && !at->second.fullscreen && at->second.wantsFrame) Decorate(window, at->second, true);
    };
    if (m_answers.frameBack == F::Late) Later(m_answers.frameBackDelay, back);
    else back();
  }

  // A window asking for its frame or for none, through _MOTIF_WM_HINTS.
  void Decorations(Window window) {
    auto known = m_clients.find(window);
    if (known == m_clients.end() || !m_answers.frame) return;
    const bool wants = WantsFrame(window);
    if (wants == known->second.wantsFrame) return;
    known->second.wantsFrame = wants;
    ++m_requests;
    Answer([this, window, wants] {
      auto at = m_clients.find(window);
      if (at == m_clients.end() || at->second.fullscreen) return;
      if (wants) FrameBack(window);
      else Decorate(window, at->second, false);
    });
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
      if (fullscreen) {
        client.windowed = client.place;
        client.windowedDecorated = client.decorated;
        client.decorated = false;
        Extents(window, client);
        Screen* screen = DefaultScreenOfDisplay(m_display);
        Put(window, client, {0, 0, WidthOfScreen(screen), HeightOfScreen(screen)});
        client.fullscreen = true;
      } else {
        client.fullscreen = false;
        // Back where it was, bare at first: the client's corner where its frame's was, the frame to
        // come back around it from there.
        Place windowed = client.windowed;
        if (client.windowedDecorated) windowed.x -= Side(), windowed.y -= Top();
        client.decorated = false;
        Extents(window, client);
        Put(window, client, windowed);
        FrameBack(window);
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
  std::deque<LateAnswer> m_late;              // by when they are due
  std::vector<std::function<void()>> m_held;  // out of order: the requests held, oldest first
  Clock::time_point m_lastHeld{};
  Clock::time_point m_lastDue{};  // of the last late answer, where they are spaced
  bool m_answering = false;
  size_t m_roundTripsAsked = 0, m_roundTripsMade = 0;  // by Idle, and made since
  std::condition_variable m_roundTrip;
  std::thread m_thread;
};

}  // namespace testsupport
