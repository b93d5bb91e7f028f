/*
 * Sends size hints and size requests on the window's connection and returns without waiting for
 * the manager's answer; the one wait for events is bounded by its caller's limit.
 */
#include "platform/window/x11/Window_X11Placement.h"

#include <X11/Xutil.h>
#include <poll.h>

void X11Placement_Resize(Display* display, Window window, int width, int height, bool fixed) {
  if (width < 1 || height < 1) return;
  if (fixed) {
    if (XSizeHints* hints = XAllocSizeHints()) {
      long supplied = 0;
      // Read first because setting the hints replaces the whole property: the others the window
      // has stay as they were.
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
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes))
    XResizeWindow(display, window, static_cast<unsigned>(attributes.width), static_cast<unsigned>(attributes.height));
  XFlush(display);
}

void X11Placement_AwaitInput(Display* display, std::chrono::milliseconds limit) {
  // Events already queued no longer show on the socket, so poll could sleep the full limit with
  // them at hand.
  if (QLength(display) > 0) return;
  pollfd connection{ConnectionNumber(display), POLLIN, 0};
  poll(&connection, 1, static_cast<int>(limit.count()));
}
