// An X server that goes away while the video layer builds the window and its GL context, or
// draws to it: the GL driver asks the server through a connection of its own, gets no answer and
// faults on it, or writes to the closed connection and gets a broken pipe, before Xlib has noticed
// anything. The process's own connection to the same server tells that the server has gone, and
// the process then ends as it does when Xlib notices: with Xlib's message for a broken connection,
// exit code 1 and the exit cleanup.
#pragma once

// Called once the video layer runs on X, before it builds anything: from then on a memory fault or
// broken pipe that comes once the server has gone ends the process so, and any other goes on to
// the handler that held it before. A server gone already ends the process at once.
void X11ServerLoss_Watch();

// Asks the server (one round trip) and ends the process as above when it has gone: for a failure
// of the video layer that may be the lost server's doing.
void X11ServerLoss_EndIfGone();

// Xlib ends the process for another broken connection and has said so: a fault on the way out
// does not say it again.
void X11ServerLoss_NoteSaid();
