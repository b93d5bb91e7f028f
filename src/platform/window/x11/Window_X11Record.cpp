#include "platform/window/x11/Window_X11Record.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "platform/display/xrandr/Display_XRandRSettings.h"
#include "platform/window/x11/Window_X11Manager.h"

namespace {

std::vector<X11WindowRecord*> g_records;

X11Requests::Clock::time_point Now() { return X11Requests::Clock::now(); }

}  // namespace

// Read once, before the game's first step: from then on the server's events keep it.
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
  ReadManager();
  m_stateFullscreen = X11Manager_IsFullscreen(display, window);
  g_records.push_back(this);
}

X11WindowRecord::~X11WindowRecord() { std::erase(g_records, this); }

void X11WindowRecord::Forget() { m_stale = true; }

// The video layer follows the root's properties: their events reach the record.
bool X11WindowRecord::HonoursFullscreen() {
  if (m_managerStale) ReadManager();
  return m_honours;
}

void X11WindowRecord::ReadManager() {
  m_managerStale = false;
  const Window before = m_check;
  m_honours = X11Manager_HonoursFullscreen(m_display, m_window, &m_check);
  m_listsExtents = m_check && X11Manager_Supports(m_display, m_window, "_NET_FRAME_EXTENTS");
  m_checkGone = m_check == 0;
  // Told when it goes (a manager that goes leaves its note on the root behind). One gone meanwhile
  // gives an error that the window's error handler lets pass (X11Manager_LetGoneFramesPass).
  if (m_check && m_check != before) XSelectInput(m_display, m_check, StructureNotifyMask);
}

bool X11WindowRecord::ClientSize(int* width, int* height) {
  if (m_requests.ReadsFullscreenIn()) {
    *width = m_area[2], *height = m_area[3];
    return true;
  }
  if (m_requests.ReadsFullscreenOut()) {
    *width = m_leaveRect[2], *height = m_leaveRect[3];
    return true;
  }
  if (const auto asked = m_requests.SizeAsked()) {
    *width = asked->first, *height = asked->second;
    return true;
  }
  if (m_stale) Refresh();
  if (m_sizeKnown) *width = m_width, *height = m_height;
  return m_sizeKnown;
}

bool X11WindowRecord::KnownClientSize(int* width, int* height) const {
  if (m_sizeKnown) *width = m_width, *height = m_height;
  return m_sizeKnown;
}

bool X11WindowRecord::KnownClientOrigin(int* x, int* y) const {
  if (const auto asked = m_requests.PlaceAsked()) {
    *x = asked->first, *y = asked->second;
    return true;
  }
  if (m_originKnown) *x = m_x, *y = m_y;
  return m_originKnown;
}

bool X11WindowRecord::ClientOrigin(int* x, int* y) {
  if (m_requests.ReadsFullscreenIn()) {
    *x = m_area[0], *y = m_area[1];
    return true;
  }
  if (m_requests.ReadsFullscreenOut()) {
    *x = m_leaveRect[0], *y = m_leaveRect[1];
    return true;
  }
  if (const auto asked = m_requests.PlaceAsked()) {
    *x = asked->first, *y = asked->second;
    return true;
  }
  if (m_stale) Refresh();
  if (m_originKnown) *x = m_x, *y = m_y;
  return m_originKnown;
}

void X11WindowRecord::FrameExtents(int* top, int* left, int* bottom, int* right) {
  if (m_requests.ReadsFullscreenIn()) {
    *top = *left = *bottom = *right = 0;
    return;
  }
  if (m_requests.ReadsFullscreenOut()) {
    *top = m_leaveFrame[0], *left = m_leaveFrame[1], *bottom = m_leaveFrame[2], *right = m_leaveFrame[3];
    return;
  }
  if (m_stale) Refresh();
  *top = m_frame[0], *left = m_frame[1], *bottom = m_frame[2], *right = m_frame[3];
}

void X11WindowRecord::Refresh() {
  if (m_managerStale) ReadManager();
  // Followed before the server is asked: a move made after the answer then reaches the record.
  if (m_holdersStale) FollowHolders();
  m_stale = false;
  int x = 0, y = 0, width = 0, height = 0, frame[4] = {0, 0, 0, 0};
  bool originKnown = false, sizeKnown = false;
  // A manager's change falling between the reads mixes the place before it with the frame after
  // (bspwm moves a window back from full screen and then gives it its border): a place the window
  // never had. Such a read is made again; where the manager goes on changing the window, what was
  // read before stands, and the change's events have the window read again.
  for (int read = 1;; ++read) {
    const unsigned long from = NextRequest(m_display);
    originKnown = X11Manager_ClientOrigin(m_display, m_window, &x, &y);
    sizeKnown = X11Manager_ClientSize(m_display, m_window, &width, &height);
    // Widths a manager publishes count only while the manager that wrote them runs. Ends with a
    // round trip: every event made during the reads is queued after it.
    X11Manager_FrameExtents(m_display, m_window, m_extentsCurrent || m_listsExtents, &frame[0], &frame[1],
                            &frame[2], &frame[3]);
    if (!ChangedSince(from)) break;
    if (read == kMostReads) return;
  }
  if (originKnown && (!m_originKnown || x != m_x || y != m_y || !std::equal(frame, frame + 4, m_frame)))
    m_placeChanged = true;
  if (sizeKnown && (!m_sizeKnown || width != m_width || height != m_height)) m_sizeChanged = true;
  m_originKnown = originKnown, m_sizeKnown = sizeKnown;
  if (originKnown) m_x = x, m_y = y;
  if (sizeKnown) m_width = width, m_height = height;
  std::copy(frame, frame + 4, m_frame);
}

bool X11WindowRecord::ChangedSince(unsigned long from) {
  struct Look {
    const X11WindowRecord* record;
    unsigned long from;
    bool changed;
  } look{this, from, false};
  auto seen = [](Display*, XEvent* event, XPointer argument) -> Bool {
    auto* look = reinterpret_cast<Look*>(argument);
    if (event->xany.serial >= look->from && look->record->Changes(*event)) look->changed = true;
    return False;
  };
  XEvent none;
  XCheckIfEvent(m_display, &none, seen, reinterpret_cast<XPointer>(&look));
  return look.changed;
}

bool X11WindowRecord::Changes(const XEvent& event) const {
  const Window about = event.xany.window;
  const bool holder = std::find(m_holders.begin(), m_holders.end(), about) != m_holders.end();
  if (about != m_window && !holder) return false;
  switch (event.type) {
    case ConfigureNotify:
    case ReparentNotify:
    case GravityNotify:
    case MapNotify:
    case UnmapNotify:
      return true;
    case DestroyNotify:
      return holder;
    case PropertyNotify:
      return about == m_window && event.xproperty.atom == m_frameExtents;
    default:
      return false;
  }
}

void X11WindowRecord::Move(int x, int y, const int frame[4], bool clientCorner) {
  auto within = [](int64_t value) { return static_cast<int>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); };
  Place(x, y, frame, within(int64_t{x} - frame[1]), within(int64_t{y} - frame[0]), clientCorner);
}

// A compositor that places every window may answer a move with nothing at all (weston configures
// the window as it was, which the server tells nobody of): there the move is never read as asked.
void X11WindowRecord::Place(int x, int y, const int frame[4], int namedX, int namedY, bool clientCorner) {
  if (m_unsent) m_requests.DropNewestMove();
  // What the server showed as it was asked: no answer to it.
  X11Requests::Shown before;
  before.x = m_x, before.y = m_y, before.width = m_width, before.height = m_height;
  std::copy(m_frame, m_frame + 4, before.frame);
  m_requests.Move(x, y, frame, namedX, namedY, clientCorner, !m_compositorPlaces, Now(),
                  m_originKnown ? &before : nullptr);
  // What the server shows stands until an event says otherwise: a read meanwhile asks it nothing.
  m_unsent = Unsent{namedX, namedY};
}

void X11WindowRecord::SendMove() {
  if (!m_unsent) return;
  XMoveWindow(m_display, m_window, m_unsent->x, m_unsent->y);
  XFlush(m_display);
  m_unsent.reset();
}

void X11WindowRecord::Resize(int width, int height, bool fixed) {
  if (width < 1 || height < 1) return;
  m_requests.Size(width, height, Now());
  X11Placement_Resize(m_display, m_window, width, height, fixed);
}

void X11WindowRecord::CancelMove() {
  if (m_unsent) m_requests.DropNewestMove();
  m_unsent.reset();
  m_requests.StopReadingMoves();
}

void X11WindowRecord::ExpectFullscreen(int x, int y, int width, int height) {
  m_requests.FullscreenIn(Now());
  m_area[0] = x, m_area[1] = y, m_area[2] = width, m_area[3] = height;
}

void X11WindowRecord::ExpectLeave(int x, int y, int width, int height, bool fixed, const int frame[4]) {
  // A window whose state, as last read, holds no full screen (and none asked for is on its way)
  // has left it already: the manager shows nothing more to answer with.
  const bool left = !m_stateFullscreen && !m_stateUnlooked && !m_requests.GoingIn();
  m_requests.FullscreenOut(Now());
  m_leaveRect[0] = x, m_leaveRect[1] = y, m_leaveRect[2] = width, m_leaveRect[3] = height;
  m_leaveFixed = fixed;
  std::copy(frame, frame + 4, m_leaveFrame);
  if (left) m_leaveAnswered = m_requests.ShowState(false);
}

// What the server shows now, read once after the events that may answer: it can only answer the
// requests its events answer or later ones.
void X11WindowRecord::LookForAnswers() {
  if (m_unlooked) {
    m_unlooked = false;
    if (m_stale) Refresh();
    X11Requests::Shown shown;
    shown.x = m_x, shown.y = m_y, shown.width = m_width, shown.height = m_height;
    std::copy(m_frame, m_frame + 4, shown.frame);
    std::optional<X11Requests::Again> again;
    // The size first: a place is read as a corner misread only once no size asked is on its way.
    if (m_sizeKnown && m_requests.ShowSize(m_width, m_height, m_sizeChanged, m_notice)) m_settle = true;
    if (m_originKnown && m_requests.ShowPlace(shown, m_placeChanged, m_notice, Now(), &again)) m_settle = true;
    m_placeChanged = m_sizeChanged = m_notice = false;
    if (again)
      m_unsent = Unsent{again->namedX, again->namedY};
  }
  if (m_stateUnlooked) {
    m_stateUnlooked = false;
    m_stateFullscreen = X11Manager_IsFullscreen(m_display, m_window);
    if (m_requests.ShowState(m_stateFullscreen)) {
      m_settle = true;
      m_leaveAnswered = m_leaveAnswered || !m_stateFullscreen;
    }
  }
}

void X11WindowRecord::Settle() {
  // Sent before the answers are looked for: what the server shows then answers none of it yet.
  SendMove();
  LookForAnswers();
  if (m_leaveAnswered) {
    // Out of full screen as the manager holds it: the window's size and place as a window, from
    // here on as any change, in the frame it had.
    m_leaveAnswered = false;
    Resize(m_leaveRect[2], m_leaveRect[3], m_leaveFixed);
    Move(m_leaveRect[0], m_leaveRect[1], m_leaveFrame);
  }
  SendMove();
  // Where no answer has come within a manager's time, the window reads as the server shows it.
  if (m_requests.Expire(Now())) m_stale = m_settle = true;
  if (!m_settle) return;
  m_settle = false;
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
  if (about == m_root && event.type == PropertyNotify &&
      (event.xproperty.atom == m_supportingCheck || event.xproperty.atom == m_supported)) {
    // Another manager, or the same one saying otherwise: the frame may count otherwise too.
    if (event.xproperty.atom == m_supportingCheck) m_extentsCurrent = false;
    m_managerStale = m_stale = m_unlooked = true;
    return;
  }
  if (about == m_check && event.type == DestroyNotify) {
    m_extentsCurrent = false;
    m_checkGone = m_managerStale = m_stale = m_unlooked = true;
    return;
  }
  if (about == m_window) {
    switch (event.type) {
      case ConfigureNotify:
        // Real or sent by the manager, it gives the client's size as it is now.
        if (m_sizeKnown && (event.xconfigure.width != m_width || event.xconfigure.height != m_height))
          m_sizeChanged = true;
        m_width = event.xconfigure.width;
        m_height = event.xconfigure.height;
        m_sizeKnown = true;
        m_notice = m_notice || event.xconfigure.send_event;
        m_stale = m_unlooked = true;
        NotePassingPlace(event.xconfigure);
        break;
      case ReparentNotify:
        m_holdersStale = m_stale = m_unlooked = true;
        break;
      case MapNotify:
      case UnmapNotify:
      case GravityNotify:
        m_stale = m_unlooked = true;
        break;
      case PropertyNotify:
        if (event.xproperty.atom == m_netState) m_stateUnlooked = m_stale = true;
        if (event.xproperty.atom == m_frameExtents) {
          // Written by the manager that runs now only where it was known to run when it wrote.
          m_extentsCurrent = !m_managerStale && !m_checkGone;
          m_stale = m_unlooked = true;
        }
        if (event.xproperty.atom == m_wmState) m_stale = true;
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
      m_holdersStale = m_stale = m_unlooked = true;
      break;
    case ConfigureNotify:
    case MapNotify:
    case UnmapNotify:
    case GravityNotify:
      m_stale = m_unlooked = true;
      break;
    default:
      break;
  }
}

// A manager that answers several moves at once may have moved the window on before the next look
// at the server: each answer is matched to its move as its event comes. The manager's notice gives
// the client's place on the root (ICCCM 4.1.5), as does the server's own event for a client that
// sits on the root; the frame is the one known.
void X11WindowRecord::NotePassingPlace(const XConfigureEvent& event) {
  const bool onRoot = !m_holdersStale && m_holders.empty();
  if (!event.send_event && !onRoot) return;
  X11Requests::Shown shown;
  shown.x = event.x + event.border_width, shown.y = event.y + event.border_width;
  shown.width = event.width, shown.height = event.height;
  std::copy(m_frame, m_frame + 4, shown.frame);
  if (m_requests.ShowPassing(shown)) m_settle = true;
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
