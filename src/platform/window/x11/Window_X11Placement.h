// Changing a window under an X window manager: a move, a change of size or of full screen is a
// request the manager answers in its own time (a configure event, ICCCM 4.1.5; a change of the
// window's state, for full screen), and where the window lies before it has answered says nothing
// about where the request puts it. The game never waits for the answer: the request is sent, and
// the answer is read from the events the pump reads.
#pragma once
#include <X11/Xlib.h>

#include <chrono>

// Asks for the window's client area at width x height and returns at once; a window of fixed size
// is told its new fixed size first (a manager holds a window to the size its hints fix).
void X11Placement_Resize(Display* display, Window window, int width, int height, bool fixed);

// Takes off the fixed size that X11Placement_Resize gave the window. Some managers read a change
// of the size hints only when they are next asked for a size (fvwm3 refuses full screen to a
// window it still takes as fixed): the window's own size is asked for again with it.
void X11Placement_Unfix(Display* display, Window window);

// Waits at most `limit` for the server to send anything more on the connection (events the
// connection has already read end it at once): the waits at start-up look again as soon as it has.
void X11Placement_AwaitInput(Display* display, std::chrono::milliseconds limit);
