/*
 * Asks the server for the pointer and writes the caller's coordinates only on success, relative to
 * the root in one function and to the window in the other.
 */
#include "platform/window/x11/Window_X11Pointer.h"

#include <X11/Xlib.h>

#include "platform/window/x11/Window_X11Connection.h"

bool X11Pointer_Query(int* x, int* y) {
  Display* display = X11_Connection();
  if (!display) return false;
  Window root = 0, child = 0;
  int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
  unsigned int mask = 0;
  // Off this screen the coordinates are those on the pointer's own screen, which is still where it is.
  XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &windowX, &windowY, &mask);
  // The call's own result is not used, as it is false for a pointer on another screen too; a root
  // still 0 means no answer came.
  if (root == 0) return false;
  *x = rootX;
  *y = rootY;
  return true;
}

bool X11Pointer_InWindow(Display* display, unsigned long window, int* x, int* y) {
  XWindowAttributes attributes;
  if (!display || !XGetWindowAttributes(display, window, &attributes)) return false;
  Window root = 0, child = 0;
  int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
  unsigned int mask = 0;
  if (!XQueryPointer(display, window, &root, &child, &rootX, &rootY, &windowX, &windowY, &mask)) return false;
  // In a window 800 wide, 0 to 799 lie inside.
  if (windowX < 0 || windowY < 0 || windowX >= attributes.width || windowY >= attributes.height) return false;
  *x = windowX;
  *y = windowY;
  return true;
}
