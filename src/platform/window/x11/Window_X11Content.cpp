#include "platform/window/x11/Window_X11Content.h"

void X11Content_ShowBlack(Display* display, Window window) {
  XSetWindowBackground(display, window, BlackPixel(display, DefaultScreen(display)));
  XClearWindow(display, window);
  // Without a background again, the server paints nothing over the game's picture as it resizes.
  XSetWindowBackgroundPixmap(display, window, None);
  XFlush(display);
}
