#include "platform/window/x11/Window_X11Placement.h"

#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>

#include "platform/window/x11/Window_X11Manager.h"

namespace {

// Once an answer is in, the quiet that tells that the manager has answered every request it held.
constexpr auto kQuiet = std::chrono::milliseconds(40);
// A manager that has not answered by then will not (a move it refuses without a word): the place
// read is the server's again.
constexpr auto kAnswerLimit = std::chrono::seconds(1);
// A manager may move a window a second and a half after its notice that it has not moved it yet.
constexpr auto kMoveAnswerLimit = std::chrono::seconds(2);
// The earlier requests' corners a move keeps (two a request).
constexpr size_t kEarlierKept = 2048;

}  // namespace

void X11Placement_Resize(Display* display, Window window, int width, int height, bool fixed) {
  if (width < 1 || height < 1) return;
  if (fixed) {
    if (XSizeHints* hints = XAllocSizeHints()) {
      long supplied = 0;
      XGetWMNormalHints(display, window, hints, &supplied);
      hints->min_width = hints->max_width = width;
      hints->min_height = hints->max_height = height;
      hints->flags |= PMinSize | PMaxSize;
      XSetWMNormalHints(display, window, hints);
      XFree(hints);
    }
  }
  XResizeWindow(display, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XFlush(display);
}

void X11Placement_Unfix(Display* display, Window window) {
  XSizeHints* hints = XAllocSizeHints();
  if (!hints) return;
  long supplied = 0;
  XGetWMNormalHints(display, window, hints, &supplied);
  hints->flags &= ~(PMinSize | PMaxSize);
  XSetWMNormalHints(display, window, hints);
  XFree(hints);
  XFlush(display);
}

void X11PendingMove::Request(Display* display, Window window, int frameX, int frameY) {
  // Where the window stands before the manager has the request: a place it shows after is its answer.
  m_beforeKnown = X11Manager_ClientOrigin(display, window, &m_beforeX, &m_beforeY);
  m_firstSerial = NextRequest(display);
  m_frameX = frameX;
  m_frameY = frameY;
  m_changed = false;
  m_sent = Clock::now();
  XMoveWindow(display, window, frameX, frameY);
  XFlush(display);
}

void X11PendingMove::Send(Display* display, Window window, int frameX, int frameY, int clientX, int clientY) {
  if (m_pending) {
    // A manager far behind holds many; the oldest are let go.
    if (m_earlier.size() >= kEarlierKept) m_earlier.erase(m_earlier.begin(), m_earlier.begin() + kEarlierKept / 2);
    m_earlier.emplace_back(m_clientX, m_clientY);
    m_earlier.emplace_back(m_frameX, m_frameY);
  }
  m_pending = true;
  m_corrected = false;
  m_clientX = clientX;
  m_clientY = clientY;
  Request(display, window, frameX, frameY);
}

void X11PendingMove::Note(const XEvent& event, bool client) {
  if (!m_pending || event.type != ConfigureNotify || event.xany.serial < m_firstSerial) return;
  const XConfigureEvent& configure = event.xconfigure;
  // A manager's notice gives the client's place on the root.
  if (configure.send_event &&
      (!client || (m_beforeKnown && configure.x == m_beforeX && configure.y == m_beforeY)))
    return;
  m_changed = true;
  m_lastAnswer = Clock::now();
}

bool X11PendingMove::AskedEarlier(int x, int y) const {
  return std::find(m_earlier.begin(), m_earlier.end(), std::make_pair(x, y)) != m_earlier.end();
}

bool X11PendingMove::Settle(Display* display, Window window) {
  if (!m_pending) return false;
  const Clock::time_point now = Clock::now();
  const bool answering = now - m_sent < kMoveAnswerLimit;
  int x = 0, y = 0;
  if (!m_changed || !X11Manager_ClientOrigin(display, window, &x, &y)) {
    if (answering && m_beforeKnown) return false;
    End();
    return true;
  }
  if (x == m_clientX && y == m_clientY) {
    End();
    return true;
  }
  if ((x == m_beforeX && y == m_beforeY) || AskedEarlier(x, y)) {
    // Not moved yet (a change of size or frame, or a notice of a place the server does not show),
    // or moved as an earlier request asked.
    m_changed = false;
    if (answering) return false;
    End();
    return true;
  }
  // The server shows where the manager put the window.
  if (now - m_lastAnswer < kQuiet) return false;
  if (m_corrected) {
    End();
    return true;
  }
  // The manager put the client where the frame was asked for (or kept a frame it did not tell of):
  // once more, by the difference.
  m_corrected = true;
  Request(display, window, m_frameX + m_clientX - x, m_frameY + m_clientY - y);
  return false;
}

void X11PendingFullscreen::Expect(int x, int y, int width, int height) {
  m_pending = true;
  m_x = x, m_y = y, m_width = width, m_height = height;
  m_asked = std::chrono::steady_clock::now();
}

bool X11PendingFullscreen::Settle(Display* display, Window window) {
  if (!m_pending) return false;
  int x = 0, y = 0, width = 0, height = 0;
  const bool covers = X11Manager_IsFullscreen(display, window) && X11Manager_ClientOrigin(display, window, &x, &y) &&
                      X11Manager_ClientSize(display, window, &width, &height) && x == m_x && y == m_y &&
                      width == m_width && height == m_height;
  if (!covers && std::chrono::steady_clock::now() - m_asked < kAnswerLimit) return false;
  m_pending = false;
  return true;
}

void X11PendingLeave::Expect(unsigned long firstSerial, int x, int y, int width, int height, bool fixed,
                             const int frame[4]) {
  m_firstSerial = firstSerial;
  m_answered = false;
  m_pending = true;
  m_x = x, m_y = y, m_width = width, m_height = height;
  m_fixed = fixed;
  std::copy(frame, frame + 4, m_frame);
  m_asked = std::chrono::steady_clock::now();
}

void X11PendingLeave::Note(const XEvent& event) {
  if (!m_pending || event.xany.serial < m_firstSerial) return;
  if (event.type == ConfigureNotify || event.type == PropertyNotify || event.type == ReparentNotify) {
    m_answered = true;
    m_lastAnswer = std::chrono::steady_clock::now();
  }
}

bool X11PendingLeave::Settle(Display* display, Window window, int frame[4]) {
  if (!m_pending) return false;
  const auto now = std::chrono::steady_clock::now();
  const bool answering = now - m_asked < kAnswerLimit;
  // The server is asked only once the manager has answered and gone quiet.
  if (answering && (!m_answered || now - m_lastAnswer < kQuiet)) return false;
  const bool out = !X11Manager_IsFullscreen(display, window);
  if (answering && !out) return false;
  int given[4] = {0, 0, 0, 0};
  if (out) X11Manager_FrameExtents(display, window, &given[0], &given[1], &given[2], &given[3]);
  const bool framed = (m_frame[0] | m_frame[1] | m_frame[2] | m_frame[3]) != 0;
  const bool framedAgain = (given[0] | given[1] | given[2] | given[3]) != 0;
  if (answering && framed && !framedAgain) return false;
  // A manager that has not answered in time will frame the window as it did before.
  const int* kept = framed && !framedAgain ? m_frame : given;
  std::copy(kept, kept + 4, frame);
  m_pending = false;
  return true;
}

void X11Placement_AwaitInput(Display* display, std::chrono::milliseconds limit) {
  if (QLength(display) > 0) return;
  pollfd connection{ConnectionNumber(display), POLLIN, 0};
  poll(&connection, 1, static_cast<int>(limit.count()));
}
