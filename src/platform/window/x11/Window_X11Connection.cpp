#include "platform/window/x11/Window_X11Connection.h"

#include <X11/XKBlib.h>

Display* X11_Connection() {
  static Display* const display = [] {
    int event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion, reason = 0;
    return XkbOpenDisplay(nullptr, &event, &error, &major, &minor, &reason);
  }();
  return display;
}
