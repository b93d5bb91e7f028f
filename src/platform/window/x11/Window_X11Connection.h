// The process's own connection to the X server named by DISPLAY, for what SDL does not expose:
// the keyboard's locks and layout, and the pointer as the server has it.
#pragma once

typedef struct _XDisplay Display;

// Opened with the keyboard extension at first use and kept for the process; null when there is no
// such server, it lacks the extension, or the connection broke (the server went away). A broken
// connection does not end the process, as Xlib would: the window's own connection does that, once.
Display* X11_Connection();

// Whether the server has gone: it refused this connection when it was opened, or broke it since.
bool X11_ServerUnreachable();
