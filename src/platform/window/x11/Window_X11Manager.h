// Full screen asked of the X window manager (the extended window-manager hints), on the
// connection the window was made through, so that the requests keep their order with the video
// layer's own.
#pragma once
#include <X11/Xlib.h>

// True when a window manager runs on the window's screen. A manager that went away leaves its
// note on the root window behind: its check window must still name itself. `check`, where given,
// is set to that window (0 without one).
bool X11Manager_Runs(Display* display, Window window, Window* check = nullptr);
// True when a window manager runs on the window's screen and says it honours the full-screen
// state. A manager that went away leaves its note on the root window behind: its check window
// must still name itself. `check`, where given, is set to that window (0 without one).
bool X11Manager_HonoursFullscreen(Display* display, Window window, Window* check = nullptr);
// True when a window manager runs on the window's screen and lists the hint named among those it
// supports (_NET_SUPPORTED).
bool X11Manager_Supports(Display* display, Window window, const char* hint);
// Adds or removes the window's full-screen state: through the manager once the window is mapped,
// on the window itself before (the manager reads it when the window is mapped).
void X11Manager_RequestFullscreen(Display* display, Window window, bool fullscreen);
// The same for a window that is shown, on the screen whose root is `root`, asking the server
// nothing: a manager may hold the server while it answers an earlier request, and a question would
// wait for it.
void X11Manager_AskFullscreen(Display* display, Window window, Window root, bool fullscreen);
// Whether the window's state, as the manager keeps it, is full screen.
bool X11Manager_IsFullscreen(Display* display, Window window);
// Where the window's client area lies on the screen, as the server has it now: the video layer
// misses moves the manager makes to a window it has reparented. False when it cannot tell.
bool X11Manager_ClientOrigin(Display* display, Window window, int* x, int* y);
// The widths of the frame the manager keeps around the window, as the server has it now: the
// margins of the window that holds the client on the root, its border included, or, where
// `published` (the manager that wrote them runs), the extents the manager publishes, but never
// wider than those margins (a manager may leave them on a window it no longer frames, as in full
// screen), and none at all published counting for nothing; for a window the manager does not reparent, the border it has on the root. All 0 for a
// window that is unmapped.
void X11Manager_FrameExtents(Display* display, Window window, bool published, int* top, int* left, int* bottom,
                             int* right);
// The size of the window's client area as the server has it now: the video layer's record keeps
// a size it asked for that the manager refused (a tiling manager keeps its own). False when it
// cannot tell.
bool X11Manager_ClientSize(Display* display, Window window, int* width, int* height);
// The video layer asks the server where a manager's frame lies as it reads the window's moves; a
// manager destroys the frame when it takes it off (full screen), and a question about it then
// fails with BadWindow, which would end the process. From now on such errors about any window
// but `own` are let go; every other error goes where it went before.
void X11Manager_LetGoneFramesPass(Window own);
