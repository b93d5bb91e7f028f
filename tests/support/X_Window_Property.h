// Reading a window's properties from the X server, for tests that check what a window manager
// or compositor did with the game's window. Include after headers whose names Xlib's macros would
// clash with.
#pragma once
#include <X11/Xlib.h>

#include <vector>

namespace testsupport {

// A property of 32-bit items of a window; empty when it has none.
inline std::vector<unsigned long> WindowProperty(Display* display, Window window, const char* name, Atom type) {
  Atom actualType = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> items;
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 64, False, type, &actualType, &format,
                         &count, &after, &data) == Success &&
      data && format == 32) {
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    items.assign(values, values + count);
  }
  if (data) XFree(data);
  return items;
}

}  // namespace testsupport
