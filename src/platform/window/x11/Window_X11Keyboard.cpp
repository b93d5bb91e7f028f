#include "platform/window/x11/Window_X11Keyboard.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>

namespace {

// A connection of our own, kept for the process: the lock state belongs to the server, not to
// the connection that SDL draws through.
Display* Connection() {
  static Display* const display = [] {
    int event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion, reason = 0;
    return XkbOpenDisplay(nullptr, &event, &error, &major, &minor, &reason);
  }();
  return display;
}

unsigned int NumLockMask(Display* display) { return display ? XkbKeysymToModifiers(display, XK_Num_Lock) : 0; }

}  // namespace

bool X11Keyboard_LockNumLock(bool on) {
  Display* display = Connection();
  unsigned int mask = NumLockMask(display);
  if (mask == 0 || !XkbLockModifiers(display, XkbUseCoreKbd, mask, on ? mask : 0)) return false;
  XSync(display, False);
  return true;
}

bool X11Keyboard_IsNumLockLocked() {
  Display* display = Connection();
  unsigned int mask = NumLockMask(display);
  XkbStateRec state{};
  return mask != 0 && XkbGetState(display, XkbUseCoreKbd, &state) == Success && (state.locked_mods & mask) != 0;
}
