// The X server's events as the video layer reads them: they keep the record of each window's
// place, size and frame fresh (x11/Window_X11Record), and give the pointer's position in a window
// as the server's event has it.
#pragma once
#include <SDL2/SDL_events.h>

// Has the video layer hand over the X server's events; once a window on X is followed by a record.
void WindowSDL_FollowXEvents();
// Judges the answers to the windows' own moves among the events read so far (a move never waits
// for them); after each pump.
void WindowSDL_SettleXMoves();

// An event the pump reads in place of the video layer's pointer motion on X: the position the
// server's event gave, in the window's client area; false for any other event.
bool WindowSDL_ServerPointer(const SDL_Event& event, int* x, int* y);
