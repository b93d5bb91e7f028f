// Where the pointer lies in a window of the video layer, asked of the window system itself.
#pragma once

struct SDL_Window;

// The pointer's position in the window's client area; false when it lies outside it, or where the
// window system cannot be asked (then the video layer's own motion events are all there is).
bool WindowSDL_PointerInClient(SDL_Window* window, int* x, int* y);
// Has the pump read where the pointer lies in the window once its events so far are delivered:
// for the window's own changes of place and size, which the video layer does not report.
void WindowSDL_PostPointerCheck(SDL_Window* window);
