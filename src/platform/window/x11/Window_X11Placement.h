// Moving a window under an X window manager: a move is a request the manager answers in its own
// time (a configure event, ICCCM 4.1.5), and where the window lies before it has answered says
// nothing about where the move puts it.
#pragma once
#include <X11/Xlib.h>

// Asks for the window's top-left corner (the frame's, as the manager reads a move of a framed
// window) at (x, y) on the connection the window was made through, and waits until the manager has
// answered: a configure event of the window made after the request, after which either the client
// area's corner lies at (clientX, clientY), or no further answer comes for a moment (a manager that
// was busy answers the requests it holds one after another, the video layer's earlier ones first).
// At most `limitMs` milliseconds; false when no answer came in that time. Events stay queued for
// the pump.
bool X11Placement_MoveAndAwaitAnswer(Display* display, Window window, int x, int y, int clientX, int clientY,
                                     int limitMs);

// Where the window's client area lies on the screen, asked of the server now: what a placement
// checks must be the server's answer, not a record that the pump keeps.
bool X11Placement_ClientCorner(Display* display, Window window, int* x, int* y);
