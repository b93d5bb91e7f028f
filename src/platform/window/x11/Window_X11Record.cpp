#include "platform/window/x11/Window_X11Record.h"

#include <algorithm>

#include "platform/display/xrandr/Display_XRandRSettings.h"
#include "platform/window/x11/Window_X11Manager.h"

namespace {

std::vector<X11WindowRecord*> g_records;

}  // namespace

X11WindowRecord::X11WindowRecord(Display* display, Window window)
    : m_display(display),
      m_window(window),
      m_frameExtents(XInternAtom(display, "_NET_FRAME_EXTENTS", False)),
      m_netState(XInternAtom(display, "_NET_WM_STATE", False)),
      m_wmState(XInternAtom(display, "WM_STATE", False)),
      m_supportingCheck(XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False)),
      m_supported(XInternAtom(display, "_NET_SUPPORTED", False)),
      m_compositorPlaces(DisplaySettings::XRandRServerIsXWayland(display)) {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes)) m_root = attributes.root;
  g_records.push_back(this);
}

X11WindowRecord::~X11WindowRecord() { std::erase(g_records, this); }

void X11WindowRecord::Forget() { m_sizeStale = m_placeStale = true; }

// The video layer follows the root's properties: their events reach the record.
bool X11WindowRecord::HonoursFullscreen() {
  if (!m_honoursStale) return m_honours;
  m_honoursStale = false;
  const Window before = m_check;
  m_honours = X11Manager_HonoursFullscreen(m_display, m_window, &m_check);
  // Told when it goes (a manager that goes leaves its note on the root behind). One gone meanwhile
  // gives an error that the window's error handler lets pass (X11Manager_LetGoneFramesPass).
  if (m_check && m_check != before) XSelectInput(m_display, m_check, StructureNotifyMask);
  return m_honours;
}

bool X11WindowRecord::ClientSize(int* width, int* height) {
  if (m_fullscreen.Pending()) {
    *width = m_area[2], *height = m_area[3];
    return true;
  }
  if (m_leave.Pending()) {
    *width = m_leaveRect[2], *height = m_leaveRect[3];
    return true;
  }
  if (m_size.Pending()) {
    *width = m_widthAsked, *height = m_heightAsked;
    return true;
  }
  if (m_sizeStale) {
    m_sizeKnown = X11Manager_ClientSize(m_display, m_window, &m_width, &m_height);
    m_sizeStale = false;
  }
  if (m_sizeKnown) *width = m_width, *height = m_height;
  return m_sizeKnown;
}

bool X11WindowRecord::KnownClientSize(int* width, int* height) const {
  if (m_sizeKnown) *width = m_width, *height = m_height;
  return m_sizeKnown;
}

bool X11WindowRecord::KnownClientOrigin(int* x, int* y) const {
  if (m_move.Pending()) *x = m_moveX, *y = m_moveY;
  else if (m_originKnown) *x = m_x, *y = m_y;
  return m_move.Pending() || m_originKnown;
}

bool X11WindowRecord::ClientOrigin(int* x, int* y) {
  if (m_fullscreen.Pending()) {
    *x = m_area[0], *y = m_area[1];
    return true;
  }
  if (m_leave.Pending()) {
    *x = m_leaveRect[0], *y = m_leaveRect[1];
    return true;
  }
  if (m_move.Pending()) {
    *x = m_moveX, *y = m_moveY;
    return true;
  }
  if (m_placeStale) FrameExtents(&m_frame[0], &m_frame[1], &m_frame[2], &m_frame[3]);
  if (m_originKnown) *x = m_x, *y = m_y;
  return m_originKnown;
}

void X11WindowRecord::FrameExtents(int* top, int* left, int* bottom, int* right) {
  if (m_fullscreen.Pending()) {
    *top = *left = *bottom = *right = 0;
    return;
  }
  if (m_leave.Pending()) {
    *top = m_leaveFrame[0], *left = m_leaveFrame[1], *bottom = m_leaveFrame[2], *right = m_leaveFrame[3];
    return;
  }
  if (m_placeStale) {
    // Followed before the server is asked: a move made after the answer then reaches the record.
    if (m_holdersStale) FollowHolders();
    m_placeStale = false;
    m_originKnown = X11Manager_ClientOrigin(m_display, m_window, &m_x, &m_y);
    X11Manager_FrameExtents(m_display, m_window, &m_frame[0], &m_frame[1], &m_frame[2], &m_frame[3]);
  }
  *top = m_frame[0], *left = m_frame[1], *bottom = m_frame[2], *right = m_frame[3];
}

void X11WindowRecord::Move(int x, int y, const int frame[4]) {
  m_moveX = x, m_moveY = y;
  m_moveFrameX = x - frame[1], m_moveFrameY = y - frame[0];
  m_moveSerial = NextRequest(m_display);
  SentMove(m_moveSerial);
  // Without a frame the corner asked is the client's: there is nothing to move once more.
  m_moveOpen = m_moveFrameX != x || m_moveFrameY != y;
  m_moveAnswered = false;
  m_moveByFrame = true;
  m_moveAgain = 0;
  // What the server shows stands until an event says otherwise: a read meanwhile asks it nothing.
  XMoveWindow(m_display, m_window, m_moveFrameX, m_moveFrameY);
  XFlush(m_display);
}

// A compositor that places every window may answer a move with nothing at all (weston configures
// the window as it was, which the server tells nobody of): there the move is never read as asked.
void X11WindowRecord::SentMove(unsigned long serial) {
  if (m_compositorPlaces) m_move.Cancel();
  else m_move.Sent(serial);
}

void X11WindowRecord::Resize(int width, int height, bool fixed) {
  if (width < 1 || height < 1) return;
  m_widthAsked = width, m_heightAsked = height;
  m_size.Sent(NextRequest(m_display));
  X11Placement_Resize(m_display, m_window, width, height, fixed);
  m_sizeStale = true;
}

void X11WindowRecord::CancelMove() {
  m_move.Cancel();
  m_moveOpen = false;
}

void X11WindowRecord::ExpectFullscreen(unsigned long serial, int x, int y, int width, int height) {
  m_fullscreen.Sent(serial);
  m_area[0] = x, m_area[1] = y, m_area[2] = width, m_area[3] = height;
}

void X11WindowRecord::ExpectLeave(int x, int y, int width, int height, bool fixed, const int frame[4]) {
  m_leave.Sent(NextRequest(m_display));
  m_leaveAnswered = false;
  m_leaveRect[0] = x, m_leaveRect[1] = y, m_leaveRect[2] = width, m_leaveRect[3] = height;
  m_leaveFixed = fixed;
  std::copy(frame, frame + 4, m_leaveFrame);
}

// An event of the manager's on the window numbered `serial`: a configure event (`configured`)
// answers any request, a change of the window's state only full screen's in and out.
void X11WindowRecord::Answer(unsigned long serial, bool configured) {
  if (configured) {
    m_answered = m_move.Answer(serial) || m_answered;
    m_answered = m_size.Answer(serial) || m_answered;
    if (m_moveOpen && serial >= m_moveSerial) m_moveAnswered = true;
  }
  m_answered = m_fullscreen.Answer(serial) || m_answered;
  if (m_leave.Answer(serial)) m_answered = m_leaveAnswered = true;
}

void X11WindowRecord::Settle() {
  if (m_leaveAnswered) {
    // Out of full screen as the manager holds it: the window's size and place as a window, from
    // here on as any change, in the frame it had.
    m_leaveAnswered = false;
    Resize(m_leaveRect[2], m_leaveRect[3], m_leaveFixed);
    Move(m_leaveRect[0], m_leaveRect[1], m_leaveFrame);
  }
  if (m_moveAnswered) {
    m_moveAnswered = false;
    MoveOnceMore();
  }
  if (!m_answered) return;
  m_answered = false;
  m_placeStale = m_sizeStale = true;
  if (m_settled) m_settled();
}

// A manager that reads a move's corner as the client's rather than the frame's puts the client
// where the frame was asked: the move is made once more, by the client's corner, in the pump that
// read the answer (the game reads the corner asked on). One that reads that request as the
// frame's after all puts the frame there: the move is made once more by the frame's corner. Only
// where the answer shows exactly that, around the frame of the widths the move was asked by: any
// other place is the manager's own.
void X11WindowRecord::MoveOnceMore() {
  int x = 0, y = 0;
  if (!m_moveOpen || !X11Manager_ClientOrigin(m_display, m_window, &x, &y)) return;
  if (x == m_moveX && y == m_moveY) {
    m_moveOpen = false;
    return;
  }
  int top = 0, left = 0, bottom = 0, right = 0;
  X11Manager_FrameExtents(m_display, m_window, &top, &left, &bottom, &right);
  const int frameLeft = m_moveX - m_moveFrameX, frameTop = m_moveY - m_moveFrameY;
  if (top != frameTop || left != frameLeft) return;
  // Where the client lies when the manager read the last request's corner the other way.
  const int misreadX = m_moveByFrame ? m_moveFrameX : m_moveX + frameLeft;
  const int misreadY = m_moveByFrame ? m_moveFrameY : m_moveY + frameTop;
  if (x != misreadX || y != misreadY) return;
  m_moveByFrame = !m_moveByFrame;
  m_moveOpen = ++m_moveAgain < 2;
  // A request of its own: read as asked until the manager's answer to it.
  SentMove(NextRequest(m_display));
  XMoveWindow(m_display, m_window, m_moveByFrame ? m_moveFrameX : m_moveX, m_moveByFrame ? m_moveFrameY : m_moveY);
  XFlush(m_display);
  m_placeStale = true;
}

// A manager moves the frame that holds the client, not the client itself, and tells the client of
// it only by a synthetic event some managers leave out: the windows that hold it are followed too.
void X11WindowRecord::FollowHolders() {
  m_holdersStale = false;
  std::vector<Window> holders;
  Window holder = m_window, root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  while (XQueryTree(m_display, holder, &root, &parent, &children, &count)) {
    if (children) XFree(children);
    if (parent == root || parent == 0) break;
    holders.push_back(holder = parent);
  }
  // A frame the manager destroyed meanwhile gives an error that the window's error handler lets
  // pass (X11Manager_LetGoneFramesPass).
  for (Window old : m_holders)
    if (std::find(holders.begin(), holders.end(), old) == holders.end()) XSelectInput(m_display, old, NoEventMask);
  for (Window next : holders)
    if (std::find(m_holders.begin(), m_holders.end(), next) == m_holders.end())
      XSelectInput(m_display, next, StructureNotifyMask);
  m_holders = std::move(holders);
}

void X11WindowRecord::Note(const XEvent& event) {
  const Window about = event.xany.window;
  if ((about == m_root && event.type == PropertyNotify &&
       (event.xproperty.atom == m_supportingCheck || event.xproperty.atom == m_supported)) ||
      (about == m_check && event.type == DestroyNotify)) {
    m_honoursStale = true;
    return;
  }
  if (about == m_window) {
    switch (event.type) {
      case ConfigureNotify:
        Answer(event.xany.serial, true);
        // Real or sent by the manager, it gives the client's size as it is now.
        m_width = event.xconfigure.width;
        m_height = event.xconfigure.height;
        m_sizeKnown = true;
        m_placeStale = true;
        break;
      case ReparentNotify:
        m_holdersStale = m_placeStale = true;
        break;
      case MapNotify:
      case UnmapNotify:
      case GravityNotify:
        m_placeStale = true;
        break;
      case PropertyNotify:
        if (event.xproperty.atom == m_netState) Answer(event.xany.serial, false);
        if (event.xproperty.atom == m_frameExtents || event.xproperty.atom == m_netState ||
            event.xproperty.atom == m_wmState)
          m_placeStale = true;
        break;
      default:
        break;
    }
    return;
  }
  if (std::find(m_holders.begin(), m_holders.end(), about) == m_holders.end()) return;
  switch (event.type) {
    case ReparentNotify:
    case DestroyNotify:
      m_holdersStale = m_placeStale = true;
      break;
    case ConfigureNotify:
      Answer(event.xany.serial, true);
      m_placeStale = true;
      break;
    case MapNotify:
    case UnmapNotify:
    case GravityNotify:
      m_placeStale = true;
      break;
    default:
      break;
  }
}

void X11WindowRecord_Note(const XEvent& event) {
  for (X11WindowRecord* record : g_records) record->Note(event);
}

X11WindowRecord* X11WindowRecord_Of(Window window) {
  for (X11WindowRecord* record : g_records)
    if (record->Client() == window) return record;
  return nullptr;
}

void X11WindowRecord_SettleMoves() {
  for (X11WindowRecord* record : g_records) record->Settle();
}
