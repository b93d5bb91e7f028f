#include "platform/window/x11/Window_X11Record.h"

#include <algorithm>

#include "platform/window/x11/Window_X11Manager.h"

namespace {

std::vector<X11WindowRecord*> g_records;

}  // namespace

X11WindowRecord::X11WindowRecord(Display* display, Window window)
    : m_display(display),
      m_window(window),
      m_frameExtents(XInternAtom(display, "_NET_FRAME_EXTENTS", False)),
      m_netState(XInternAtom(display, "_NET_WM_STATE", False)),
      m_wmState(XInternAtom(display, "WM_STATE", False)) {
  g_records.push_back(this);
}

X11WindowRecord::~X11WindowRecord() { std::erase(g_records, this); }

void X11WindowRecord::Forget() { m_sizeStale = m_placeStale = true; }

bool X11WindowRecord::ClientSize(int* width, int* height) {
  int x = 0, y = 0;
  if (m_fullscreen.Area(&x, &y, width, height) || m_leave.Rectangle(&x, &y, width, height)) return true;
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

bool X11WindowRecord::ClientOrigin(int* x, int* y) {
  int width = 0, height = 0;
  if (m_fullscreen.Area(x, y, &width, &height) || m_leave.Rectangle(x, y, &width, &height) || m_move.Target(x, y))
    return true;
  if (m_placeStale) FrameExtents(&m_frame[0], &m_frame[1], &m_frame[2], &m_frame[3]);
  if (m_originKnown) *x = m_x, *y = m_y;
  return m_originKnown;
}

void X11WindowRecord::FrameExtents(int* top, int* left, int* bottom, int* right) {
  int x = 0, y = 0, width = 0, height = 0;
  if (m_fullscreen.Area(&x, &y, &width, &height)) {
    *top = *left = *bottom = *right = 0;
    return;
  }
  if (m_leave.Frame(top, left, bottom, right)) return;
  if (m_placeStale) {
    // Followed before the server is asked: a move made after the answer then reaches the record.
    if (m_holdersStale) FollowHolders();
    m_placeStale = false;
    m_originKnown = X11Manager_ClientOrigin(m_display, m_window, &m_x, &m_y);
    X11Manager_FrameExtents(m_display, m_window, &m_frame[0], &m_frame[1], &m_frame[2], &m_frame[3]);
  }
  *top = m_frame[0], *left = m_frame[1], *bottom = m_frame[2], *right = m_frame[3];
}

void X11WindowRecord::Move(int frameX, int frameY, int clientX, int clientY) {
  m_move.Send(m_display, m_window, frameX, frameY, clientX, clientY);
  m_placeStale = true;
}

void X11WindowRecord::Settle() {
  const bool moved = m_move.Settle(m_display, m_window);
  const bool covered = m_fullscreen.Settle(m_display, m_window);
  int x = 0, y = 0, width = 0, height = 0, frame[4] = {0, 0, 0, 0}, given[4] = {0, 0, 0, 0};
  m_leave.Rectangle(&x, &y, &width, &height);
  m_leave.Frame(&frame[0], &frame[1], &frame[2], &frame[3]);
  const bool fixed = m_leave.Fixed();
  const bool left = m_leave.Settle(m_display, m_window, given);
  if (left) {
    // Out of full screen (or never answered: the requests wait behind the leave in the manager's
    // queue): the window's size and place as a window, from here on as any resize and move. The
    // outer corner read until now is kept: the frame the manager gives back can differ from the
    // one read before (a manager still drawing its title bar when the window was first shown).
    const int outerX = x - frame[1], outerY = y - frame[0];
    X11Placement_Resize(m_display, m_window, width, height, fixed);
    m_move.Send(m_display, m_window, outerX, outerY, outerX + given[1], outerY + given[0]);
  }
  if (!moved && !covered && !left) return;
  m_placeStale = m_sizeStale = true;
  if (m_settled) m_settled();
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
  if (about == m_window) {
    switch (event.type) {
      case ConfigureNotify:
        m_move.Note(event, true);
        m_leave.Note(event);
        // Real or sent by the manager, it gives the client's size as it is now.
        m_width = event.xconfigure.width;
        m_height = event.xconfigure.height;
        m_sizeKnown = true;
        m_placeStale = true;
        break;
      case ReparentNotify:
        m_leave.Note(event);
        m_holdersStale = m_placeStale = true;
        break;
      case MapNotify:
      case UnmapNotify:
      case GravityNotify:
        m_placeStale = true;
        break;
      case PropertyNotify:
        if (event.xproperty.atom == m_frameExtents || event.xproperty.atom == m_netState ||
            event.xproperty.atom == m_wmState) {
          m_leave.Note(event);
          m_placeStale = true;
        }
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
      m_move.Note(event, false);
      m_leave.Note(event);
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
