// Moving a window under an X window manager: a move is a request the manager answers in its own
// time (a configure event, ICCCM 4.1.5), or not at all (a move that moves nothing, a move it
// refuses, a manager that is busy), and where the window lies before it has answered says nothing
// about where the move puts it. The game never waits for the answer: the move is sent, and the
// answer is judged from the events the pump reads.
#pragma once
#include <X11/Xlib.h>

#include <chrono>
#include <utility>
#include <vector>

class X11PendingMove {
 public:
  // Asks for the window's top-left corner (the frame's, as the manager reads a move of a framed
  // window) at (frameX, frameY) on the connection the window was made through, for its client
  // area's corner at (clientX, clientY), and returns at once.
  void Send(Display* display, Window window, int frameX, int frameY, int clientX, int clientY);
  // The client corner asked for, while the manager has not yet shown where the move put the window.
  // Here, as every read of the window's place asks it.
  bool Target(int* x, int* y) const {
    if (m_pending) *x = m_clientX, *y = m_clientY;
    return m_pending;
  }
  // Every configure event of the window (`client`) or of a window that holds it (the manager's
  // frame) made after the move's request. Only a change the server made, or the manager's notice of
  // a place other than the one the window had when the move was asked, can show what the manager
  // did: a notice repeating that place is sent by a manager that has not moved the window yet as
  // well as by one that will not.
  void Note(const XEvent& event, bool client);
  // Judges the answers the pump has read, without waiting: the move has ended once the server shows
  // the client where it was asked; once it shows it at another place than before the request, and
  // than one an earlier request still unanswered asked for (a manager that was busy answers the
  // requests it held one after another), and no further answer has come for a moment, after one
  // more move by the difference, where the manager read the corner as the client's rather than the
  // frame's; and when the server has shown no such answer in time. True when it has just ended: the
  // window's place is then the server's.
  bool Settle(Display* display, Window window);
  // Ends the move without judging it: full screen puts the window where the manager says.
  void Cancel() { End(); }

 private:
  using Clock = std::chrono::steady_clock;
  void Request(Display* display, Window window, int frameX, int frameY);
  void End() {
    m_pending = false;
    m_earlier.clear();
  }
  bool AskedEarlier(int x, int y) const;

  bool m_pending = false, m_corrected = false;
  bool m_changed = false;  // the server has changed the window or its frame since the request
  unsigned long m_firstSerial = 0;  // the request's: events made before it answer something else
  int m_frameX = 0, m_frameY = 0, m_clientX = 0, m_clientY = 0;
  int m_beforeX = 0, m_beforeY = 0;  // where the server showed the client when the request was sent
  bool m_beforeKnown = false;
  // The client and frame corners of the requests sent before this one while the move was pending:
  // the server may still show the manager's answers to them.
  std::vector<std::pair<int, int>> m_earlier;
  Clock::time_point m_sent{}, m_lastAnswer{};
};

// Full screen asked of the manager, which answers in its own time: until the server shows the
// window in full screen over the area, the window reads as covering it, frameless. The game never
// waits for the answer.
class X11PendingFullscreen {
 public:
  void Expect(int x, int y, int width, int height);
  // Here, as every read of the window's place and size asks it.
  bool Area(int* x, int* y, int* width, int* height) const {
    if (m_pending) *x = m_x, *y = m_y, *width = m_width, *height = m_height;
    return m_pending;
  }
  // As X11PendingMove::Settle: true when it has just ended, once the server shows the window
  // full screen over the area, or when no such answer has come in a second.
  bool Settle(Display* display, Window window);
  void Cancel() { m_pending = false; }

 private:
  bool m_pending = false;
  int m_x = 0, m_y = 0, m_width = 0, m_height = 0;
  std::chrono::steady_clock::time_point m_asked{};
};

// Leaving full screen asked of the manager, which answers in its own time: until the server shows
// the window out of full screen, the window reads as the windowed rectangle it is to get, inside
// the frame it had. The game never waits for the answer.
class X11PendingLeave {
 public:
  // The client rectangle the window is to get, whether its size is to be fixed, and the frame
  // (top, left, bottom, right) it had as a window; events made from request `firstSerial` on
  // answer.
  void Expect(unsigned long firstSerial, int x, int y, int width, int height, bool fixed, const int frame[4]);
  // Changes asked for while the manager has not answered: made once it has.
  void Aim(int x, int y) { m_x = x, m_y = y; }
  void Size(int width, int height) { m_width = width, m_height = height; }
  void Fix(bool fixed) { m_fixed = fixed; }
  // Asked again: the second to wait for the answer starts again.
  void Renew() { m_asked = std::chrono::steady_clock::now(); }
  bool Pending() const { return m_pending; }
  // Here, as every read of the window's place and size asks them.
  bool Rectangle(int* x, int* y, int* width, int* height) const {
    if (m_pending) *x = m_x, *y = m_y, *width = m_width, *height = m_height;
    return m_pending;
  }
  bool Frame(int* top, int* left, int* bottom, int* right) const {
    if (m_pending) *top = m_frame[0], *left = m_frame[1], *bottom = m_frame[2], *right = m_frame[3];
    return m_pending;
  }
  bool Fixed() const { return m_fixed; }
  // Every configure event of the window or of a window that holds it, and the window's changes of
  // state, frame and holder: the manager's answers.
  void Note(const XEvent& event);
  // As X11PendingFullscreen::Settle: true when it has just ended, once the manager has answered,
  // the server shows the window out of full screen, in a frame again where it had one, and the
  // manager has been quiet a moment (one that was busy answers the requests it held one after
  // another, in and out of full screen, and the server's state read between its answers is a
  // passing one), or when no such answer has come in a second. `frame` (top, left, bottom, right)
  // is then the frame the manager has given the window, or the one it had where it has none yet.
  bool Settle(Display* display, Window window, int frame[4]);
  void Cancel() { m_pending = false; }

 private:
  bool m_pending = false, m_fixed = false, m_answered = false;
  unsigned long m_firstSerial = 0;
  std::chrono::steady_clock::time_point m_lastAnswer{};
  int m_x = 0, m_y = 0, m_width = 0, m_height = 0;
  int m_frame[4] = {0, 0, 0, 0};
  std::chrono::steady_clock::time_point m_asked{};
};

// Asks for the window's client area at width x height and returns at once; a window of fixed size
// is told its new fixed size first (a manager holds a window to the size its hints fix).
void X11Placement_Resize(Display* display, Window window, int width, int height, bool fixed);

// Takes off the fixed size that X11Placement_Resize gave the window.
void X11Placement_Unfix(Display* display, Window window);

// Waits at most `limit` for the server to send anything more on the connection (events the
// connection has already read end it at once): the manager's waits look again as soon as it has.
void X11Placement_AwaitInput(Display* display, std::chrono::milliseconds limit);
