// The pointer's position as the X server has it.
#pragma once

typedef struct _XDisplay Display;

// The pointer on the screen DISPLAY names, in that screen's pixels, asked of the server itself:
// it follows every way the pointer moves, synthesised motion included. False without a server.
bool X11Pointer_Query(int* x, int* y);
// Where the pointer lies in the window's client area, on the window's own connection; false when
// it lies outside it or on another screen.
bool X11Pointer_InWindow(Display* display, unsigned long window, int* x, int* y);
