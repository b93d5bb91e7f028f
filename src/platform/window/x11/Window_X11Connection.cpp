/*
 * Opens one X connection on first use and hands it out until it breaks. Losing it only sets a
 * flag, after which callers get null, while errors on other connections go to the handler
 * installed before.
 */
#include "platform/window/x11/Window_X11Connection.h"

#include <X11/XKBlib.h>

#include "platform/window/x11/Window_X11ServerLoss.h"

namespace {

Display* g_connection = nullptr;
bool g_lost = false;
bool g_refused = false;
XIOErrorHandler g_otherConnections = nullptr;

int OnConnectionError(Display* display) {
  if (display == g_connection) return 0;  // then OnConnectionLost, and the call under way fails
  X11ServerLoss_NoteSaid();  // Xlib's own handler says it, and ends the process
  return g_otherConnections ? g_otherConnections(display) : 0;
}

void OnConnectionLost(Display*, void*) { g_lost = true; }

}  // namespace

Display* X11_Connection() {
  static const bool opened = [] {
    int event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion, reason = 0;
    g_connection = XkbOpenDisplay(nullptr, &event, &error, &major, &minor, &reason);
    g_refused = reason == XkbOD_ConnectionRefused;
    if (g_connection) {
      g_otherConnections = XSetIOErrorHandler(OnConnectionError);
      // The error handler above serves the whole process, this one a single connection; without it
      // Xlib would end the process once OnConnectionError returns.
      XSetIOErrorExitHandler(g_connection, OnConnectionLost, nullptr);
    }
    return g_connection != nullptr;
  }();
  return opened && !g_lost ? g_connection : nullptr;
}

bool X11_ServerUnreachable() {
  X11_Connection();
  return g_refused || g_lost;
}
