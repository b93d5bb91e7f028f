// Full screen asked of the X window manager (the extended window-manager hints), on the
// connection the window was made through, so that the requests keep their order with the video
// layer's own.
#pragma once
#include <X11/Xlib.h>

// True when a window manager runs on the window's screen and says it honours the full-screen
// state. A manager that went away leaves its note on the root window behind: its check window
// must still name itself.
bool X11Manager_HonoursFullscreen(Display* display, Window window);
// Adds or removes the window's full-screen state: through the manager once the window is mapped,
// on the window itself before (the manager reads it when the window is mapped).
void X11Manager_RequestFullscreen(Display* display, Window window, bool fullscreen);
// Whether the window's state, as the manager keeps it, is full screen.
bool X11Manager_IsFullscreen(Display* display, Window window);
// Where the window's client area lies on the screen, as the server has it now: the video layer
// misses moves the manager makes to a window it has reparented. False when it cannot tell.
bool X11Manager_ClientOrigin(Display* display, Window window, int* x, int* y);
// The video layer asks the server where a manager's frame lies as it reads the window's moves; a
// manager destroys the frame when it takes it off (full screen), and a question about it then
// fails with BadWindow, which would end the process. From now on such errors about any window
// but `own` are let go; every other error goes where it went before.
void X11Manager_LetGoneFramesPass(Window own);
