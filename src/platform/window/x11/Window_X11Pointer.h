// The pointer's position as the X server has it.
#pragma once

// The pointer on the screen DISPLAY names, in that screen's pixels, asked of the server itself:
// it follows every way the pointer moves, synthesised motion included. False without a server.
bool X11Pointer_Query(int* x, int* y);
