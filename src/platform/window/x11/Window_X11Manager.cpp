/*
 * Asks the window manager for full screen and reads the window's state, place, size and frame back
 * from the server. Reads that may name a window already gone run between two XSync calls under a
 * handler that counts errors in g_errors; the counter is shared, so one read must be judged before
 * the next begins. Support for a hint is believed only once a live manager is proven.
 */
#include "platform/window/x11/Window_X11Manager.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <vector>

namespace {

constexpr long kStateRemove = 0, kStateAdd = 1;
constexpr long kSourceApplication = 1;

int g_errors = 0;  // errors of the requests in flight, while a window they name may be gone
int CountError(Display*, XErrorEvent*) {
  ++g_errors;
  return 0;
}

Window g_ownWindow = 0;
XErrorHandler g_otherErrors = nullptr;
int LetGoneFramesPass(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow && error->resourceid != g_ownWindow) return 0;
  return g_otherErrors(display, error);
}

Atom Intern(Display* display, const char* name) { return XInternAtom(display, name, False); }

// A property of 32-bit items; empty when it is missing or the window is gone (the error would
// otherwise reach the video layer's handler, which ends the process).
std::vector<unsigned long> Property(Display* display, Window window, Atom property, Atom type) {
  // Errors of earlier requests arrive here, under the handler they belong to, and are not counted
  // against this read.
  XSync(display, False);
  g_errors = 0;
  XErrorHandler previous = XSetErrorHandler(CountError);
  Atom actualType = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // Reads at most 1024 items. A property stored under another type comes back with a count of 0,
  // so it gives an empty list as a missing one does.
  const int status =
      XGetWindowProperty(display, window, property, 0, 1024, False, type, &actualType, &format, &count, &after, &data);
  XSync(display, False);
  XSetErrorHandler(previous);
  std::vector<unsigned long> items;
  // Data of 8 or 16 bits lies packed, and reading it as longs would run past its end.
  if (status == Success && g_errors == 0 && data && format == 32) {
    const auto* values = reinterpret_cast<const unsigned long*>(data);  // Xlib hands 32-bit items as longs
    items.assign(values, values + count);
  }
  if (data) XFree(data);
  return items;
}

bool Contains(const std::vector<unsigned long>& items, unsigned long item) {
  return std::find(items.begin(), items.end(), item) != items.end();
}

// Whether the manager knows the window: mapped, or iconified (unmapped but in its normal or
// iconic state), rather than withdrawn.
bool Managed(Display* display, Window window, const XWindowAttributes& attributes) {
  if (attributes.map_state != IsUnmapped) return true;
  const Atom wmState = Intern(display, "WM_STATE");
  // WM_STATE is both the property's name and its type, and its first item is the state. A window
  // without one reads as unmanaged.
  const std::vector<unsigned long> state = Property(display, window, wmState, wmState);
  return !state.empty() && state[0] != WithdrawnState;
}

}  // namespace

bool X11Manager_Runs(Display* display, Window window, Window* checkWindow) {
  if (checkWindow) *checkWindow = 0;
  XWindowAttributes attributes;
  if (!display || !XGetWindowAttributes(display, window, &attributes)) return false;
  const Atom checkAtom = Intern(display, "_NET_SUPPORTING_WM_CHECK");
  const std::vector<unsigned long> check = Property(display, attributes.root, checkAtom, XA_WINDOW);
  if (check.size() != 1) return false;
  // A note left behind may name a window that is gone, which gives an empty list, or an id since
  // taken by another window, which does not name itself. If the root names 0x400001, that window
  // must hold exactly 0x400001.
  const std::vector<unsigned long> self = Property(display, check[0], checkAtom, XA_WINDOW);
  if (self.size() != 1 || self[0] != check[0]) return false;
  if (checkWindow) *checkWindow = check[0];
  return true;
}

namespace {

bool Lists(Display* display, Window window, const char* hint) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return false;
  return Contains(Property(display, attributes.root, Intern(display, "_NET_SUPPORTED"), XA_ATOM),
                  Intern(display, hint));
}

}  // namespace

bool X11Manager_HonoursFullscreen(Display* display, Window window, Window* check) {
  // The first test fills `check`, so it can name a running manager even where the hint is not
  // listed and the result is false.
  return X11Manager_Runs(display, window, check) && Lists(display, window, "_NET_WM_STATE_FULLSCREEN");
}

bool X11Manager_Supports(Display* display, Window window, const char* hint) {
  return X11Manager_Runs(display, window) && Lists(display, window, hint);
}

void X11Manager_RequestFullscreen(Display* display, Window window, bool fullscreen) {
  XWindowAttributes attributes;
  if (!display || !XGetWindowAttributes(display, window, &attributes)) return;
  const Atom state = Intern(display, "_NET_WM_STATE");
  const Atom full = Intern(display, "_NET_WM_STATE_FULLSCREEN");
  // Once managed, the window's state is the manager's to write, so the change is asked by message,
  // for an iconified window too.
  if (Managed(display, window, attributes)) {
    X11Manager_AskFullscreen(display, window, attributes.root, fullscreen);
    return;
  }
  std::vector<unsigned long> atoms = Property(display, window, state, XA_ATOM);
  // Other states are kept, and taking the atom out before adding it keeps it single when full
  // screen is asked twice.
  atoms.erase(std::remove(atoms.begin(), atoms.end(), full), atoms.end());
  if (fullscreen) atoms.push_back(full);
  XChangeProperty(display, window, state, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
  XFlush(display);
}

void X11Manager_AskFullscreen(Display* display, Window window, Window root, bool fullscreen) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = Intern(display, "_NET_WM_STATE");
  event.xclient.format = 32;
  event.xclient.data.l[0] = fullscreen ? kStateAdd : kStateRemove;
  event.xclient.data.l[1] = static_cast<long>(Intern(display, "_NET_WM_STATE_FULLSCREEN"));
  event.xclient.data.l[3] = kSourceApplication;
  // The event names the client but goes to the root, where these masks deliver it to the manager,
  // which redirects the root's children.
  XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display);
}

bool X11Manager_IsFullscreen(Display* display, Window window) {
  if (!display) return false;
  return Contains(Property(display, window, Intern(display, "_NET_WM_STATE"), XA_ATOM),
                  Intern(display, "_NET_WM_STATE_FULLSCREEN"));
}

bool X11Manager_ClientOrigin(Display* display, Window window, int* x, int* y) {
  XWindowAttributes attributes;
  Window child = 0;
  return display && XGetWindowAttributes(display, window, &attributes) &&
         XTranslateCoordinates(display, window, attributes.root, 0, 0, x, y, &child);
}

bool X11Manager_ClientSize(Display* display, Window window, int* width, int* height) {
  Window root = 0;
  int x = 0, y = 0;
  unsigned w = 0, h = 0, border = 0, depth = 0;
  if (!display || !XGetGeometry(display, window, &root, &x, &y, &w, &h, &border, &depth)) return false;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

void X11Manager_FrameExtents(Display* display, Window window, bool published, int* top, int* left, int* bottom,
                             int* right) {
  *top = *left = *bottom = *right = 0;
  if (!display) return;
  // The manager may destroy its frame while it is asked about: errors are counted, not reported.
  XSync(display, False);
  // Property resets this same counter, so it is called below only after the count has been read
  // and the handler put back.
  g_errors = 0;
  XErrorHandler previous = XSetErrorHandler(CountError);
  XWindowAttributes attributes{};
  Window holder = window, root = 0, parent = 0, *children = nullptr, child = 0;
  unsigned count = 0;
  bool known = XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
  // Climbs from the client to the ancestor directly under the root, however many windows the
  // manager nests. A failed query ends the climb.
  while (known && XQueryTree(display, holder, &root, &parent, &children, &count)) {
    if (children) XFree(children);
    if (parent == root || parent == 0) break;
    holder = parent;
  }
  int clientX = 0, clientY = 0, holderX = 0, holderY = 0;
  unsigned holderWidth = 0, holderHeight = 0, border = 0, depth = 0;
  const bool held = holder != window;
  known = known && held &&
          XTranslateCoordinates(display, window, attributes.root, 0, 0, &clientX, &clientY, &child) &&
          XGetGeometry(display, holder, &root, &holderX, &holderY, &holderWidth, &holderHeight, &border, &depth);
  XSync(display, False);
  XSetErrorHandler(previous);
  // A manager that frames nothing may draw a border on the window itself (bspwm): it is the
  // window's own, in its outer rectangle as a frame is.
  if (!held && g_errors == 0 && attributes.map_state == IsViewable)
    *top = *left = *bottom = *right = attributes.border_width;
  if (!known || g_errors != 0) return;
  // The holder's outer rectangle, its own border included.
  const int margins[4] = {
      clientY - holderY, clientX - holderX,
      holderY + static_cast<int>(holderHeight + 2 * border) - (clientY + attributes.height),
      holderX + static_cast<int>(holderWidth + 2 * border) - (clientX + attributes.width)};
  // Top, left, bottom, right, as in margins. A borderless holder at (100, 50) of 810 x 630 around
  // a client at (105, 75) of 800 x 600 gives 25, 5, 5, 5; the bottom is 50 + 630 - (75 + 600).
  int* out[4] = {top, left, bottom, right};
  for (int i = 0; i < 4; ++i) *out[i] = std::max(margins[i], 0);
  if (!published) return;
  const std::vector<unsigned long> extents =
      Property(display, window, Intern(display, "_NET_FRAME_EXTENTS"), XA_CARDINAL);
  // None published around a client its frame holds with margins is no frame's: the frame is read.
  if (extents.size() != 4 || (extents[0] | extents[1] | extents[2] | extents[3]) == 0) return;
  // Published as left, right, top, bottom.
  const unsigned long byOrder[4] = {extents[2], extents[0], extents[3], extents[1]};
  // With those margins and 30, 5, 0, 5 in byOrder, the result is 25, 5, 0, 5. Capping before the
  // cast keeps a huge value from becoming a negative int, which would win the minimum.
  for (int i = 0; i < 4; ++i) *out[i] = std::min(*out[i], static_cast<int>(std::min(byOrder[i], 0xFFFFUL)));
}

void X11Manager_LetGoneFramesPass(Window own) {
  g_ownWindow = own;
  // Installed once: a second install would return LetGoneFramesPass itself as the handler to pass
  // errors on to, and it would call itself without end. Later calls change only the window.
  if (!g_otherErrors) g_otherErrors = XSetErrorHandler(LetGoneFramesPass);
}
