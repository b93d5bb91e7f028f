// The main window: its creation from the header's size, the window procedure that turns platform
// events into window-side input, the message pump, and the window operations of the window
// built-ins and the display. The view mappings between window and room coordinates are input's.
#pragma once
#include <cstdint>

#include "input/Window_ViewMapping.h"
#include "platform/window/Window_Events.h"

class IPlatformWindow;

#include "world/run/Run_Global.h"  // g_Running: the pump clears it when the window is closed

// The sizes, full-screen and keep-position flags and the window colour are the display's
// g_WindowSettings, which both modules read and write; a display change is requested through the
// run loop's device-reset flag.
struct WindowState {
  IPlatformWindow* window = nullptr;
  int cursorConstant = 0;
  bool active = false;
};
extern WindowState g_Window;

// What the window needs of the display, the debugger and the platform services.
struct WindowHooks {
  void (*letterboxOffset)(int* ox, int* oy) = nullptr;  // the game image inside the window
  void (*pauseEvent)() = nullptr;                        // another program took the activation
  void (*debugFormPreTranslate)(const WindowEvent& event) = nullptr;
  void (*dialogPump)() = nullptr;  // modeless dialogs see their events first
};
void Window_SetHooks(const WindowHooks& hooks);
const WindowHooks& Window_Hooks();

// Creates the window; infoFlags are the header's (0x0001 borderless, 0x0040 resizable, 0x0020
// show the cursor). False when the platform could not make one (start-up then fails later).
bool Window_Create(int width, int height, uint32_t infoFlags);
void Window_Destroy();

// The window procedure for one event, and the pump.
void Window_HandleEvent(const WindowEvent& event);
void Win32_ProcessMessages();
// Waits at most that many microseconds for a window event, leaving it for the pump.
void Window_WaitMessages(int64_t microseconds);

void Window_SetCaption(const char* text, bool force);
const char* Window_GetCaption();
void Window_SetFullscreen(bool fullscreen);
bool Window_GetFullscreen();
void Window_SetPosition(int x, int y);
int Window_GetX();
int Window_GetY();
int Window_GetWidth();
int Window_GetHeight();
int Window_GetScreenWidth();
int Window_GetScreenHeight();
void Window_Center();
void Window_SetSize(int width, int height);
void Window_SetRectangle(int x, int y, int width, int height);
void Window_SetColour(uint32_t colour);
uint32_t Window_GetColour();
void Window_SetCursor(int constant);
int Window_GetCursor();
int Window_GetMouseX();
int Window_GetMouseY();
void Window_SetMousePosition(int x, int y);
