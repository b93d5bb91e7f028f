// What a compositor needs of an X window before it takes it as one of its own.
#pragma once
#include <X11/Xlib.h>

// A compositor running X windows through XWayland takes a mapped window as its own only once the
// window has shown something: paints the mapped window black once (its picture comes later).
void X11Content_ShowBlack(Display* display, Window window);
