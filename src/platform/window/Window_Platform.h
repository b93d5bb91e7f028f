// The main window as the engine sees it: size, position, visibility, full screen, the desktop's
// display modes, and the OpenGL context the GL device draws through. A later layer adds the
// message pump and input on top of this.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct WindowDisplayMode {
  int width, height, bitsPerPixel, refreshRate;
};

class IPlatformWindow {
 public:
  virtual ~IPlatformWindow() = default;

  virtual void GetClientSize(int* width, int* height) = 0;
  virtual void SetClientSize(int width, int height) = 0;
  // The position of the client area's top-left corner on the desktop.
  virtual void GetPosition(int* x, int* y) = 0;
  virtual void SetPosition(int x, int y) = 0;
  // The widths of the frame a window manager draws around the client area; all 0 without one.
  virtual void GetBordersSize(int* top, int* left, int* bottom, int* right) { *top = *left = *bottom = *right = 0; }
  // The rectangle of the desktop the window belongs on (the display's output at its current
  // mode, in desktop pixels): Show centres a window not placed since its creation on it, and
  // full screen covers it. Until it is given, the first display's.
  virtual void SetDesktopArea(int /*x*/, int /*y*/, int /*width*/, int /*height*/) {}
  virtual void Show() = 0;
  virtual bool SetFullscreen(bool fullscreen) = 0;
  virtual void SetResizable(bool resizable) = 0;
  virtual void SetTitle(const char* title) = 0;

  // OpenGL: makes a core-profile context of at least that version current on this window.
  virtual bool CreateGLContext(int major, int minor) = 0;
  virtual void* GLProcAddress(const char* name) = 0;
  virtual void GLSwapBuffers() = 0;
  virtual void GLSetSwapInterval(int interval) = 0;

  // The window system's own id of the window (the X11 window id); 0 where there is none.
  virtual uint64_t NativeHandle() { return 0; }
};

// The window system the video layer runs on ("x11", "wayland", "offscreen", ...); empty while
// none has started.
std::string Window_SystemName();
// Why the video system could not start (no display reachable, the asked driver failing), for the
// message that stops start-up; empty while it has not failed. Without SDL_VIDEODRIVER only drivers
// that show a window are tried: the headless one is taken only when asked for.
std::string Window_StartError();
// The desktop of the display the window opens on (the X screen DISPLAY names): its current mode
// and the list of modes it offers.
bool Window_GetDesktopMode(WindowDisplayMode* mode);
std::vector<WindowDisplayMode> Window_ListDisplayModes();
// Where the first display lies on the desktop, in desktop pixels.
bool Window_GetDesktopArea(int* x, int* y, int* width, int* height);
bool Window_GetCursorPosition(int* x, int* y);
void Window_SetCursorPosition(int x, int y);
// Pixels per logical inch of the first display; false when the platform cannot tell.
bool Window_GetDisplayDpi(float* horizontal, float* vertical);

// The clipboard's text (UTF-8). Without a video system (headless runs) a clipboard private to
// the process stands in, so the text still round-trips.
bool Window_ClipboardHasText();
std::string Window_ClipboardGetText();  // empty when there is no text
bool Window_ClipboardSetText(const std::string& text);

// Creates the main window (hidden until Show), centred on the desktop by its outer size; null when
// the platform cannot make one.
IPlatformWindow* Window_Create(const char* title, int width, int height);
