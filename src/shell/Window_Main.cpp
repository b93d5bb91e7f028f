/*
 * Holds the main window and turns platform events into calls on the input module.
 * Win32_ProcessMessages runs the dialog hook and then polls, and a polled event goes through
 * PumpSink to the debug form's hook and on to Window_HandleEvent. Sizes, the full-screen flag and
 * the colour are kept in the shared g_WindowSettings. A change of size or full-screen mode is only
 * recorded there and flagged through g_Run.deviceResetRequested; nothing here resizes the window.
 */
#include "shell/Window_Main.h"

#include <cmath>
#include <string>

#include "core/Console_Log.h"
#include "core/Message_Box.h"
#include "core/values/Number_Convert.h"
#include "graphics/device/Graphics_Display.h"
#include "platform/window/Window_Platform.h"
#include "input/IO_Input.h"
#include "settings/Settings_CommandLine.h"
#include "world/gamedata/Game_Options.h"
#include "world/run/Run_Global.h"

WindowState g_Window;

namespace {

constexpr uint32_t kInfoBorderless = 0x0001;
constexpr uint32_t kInfoShowCursor = 0x0020;
constexpr uint32_t kInfoResizable = 0x0040;
constexpr int kKeyAlt = 18, kKeyControl = 17, kKeyShift = 16;

std::string g_caption = "Quarvel:Atelor";
WindowHooks g_hooks;

// The pointer goes stale when Window_SetCaption changes the string. Message boxes are therefore
// given this function to ask, not the text itself.
const char* CaptionSource() { return g_caption.c_str(); }

struct WindowFrame {
  int top = 0, left = 0, bottom = 0, right = 0;
};
// Without a window the frame is all zeros, so the position arithmetic needs no case of its own.
WindowFrame Frame() {
  WindowFrame f;
  if (g_Window.window) g_Window.window->GetBordersSize(&f.top, &f.left, &f.bottom, &f.right);
  return f;
}

// Alt, Control and Shift report their generic key and then the left- or right-hand one. Each
// event names its own hand, up as well as down: with both keys of a pair held, either may come up
// first.
void ReportKey(const WindowEvent& e, bool down) {
  auto report = [&](int vk) {
    if (down) IO_WindowKeyDown(vk, 0, e.repeat ? 1 : 0);
    else IO_WindowKeyUp(vk, 0);
  };
  report(e.vk);
  // The right Control key, vk 17 with extended set, reports 17 and then 163; the left one reports
  // 17 and then 162.
  if (e.vk == kKeyAlt) report(e.extended ? 165 : 164);
  else if (e.vk == kKeyControl) report(e.extended ? 163 : 162);
  else if (e.vk == kKeyShift) report(e.extended ? 161 : 160);
}

// The debug form's hook sees the event first but cannot swallow it: the window handles it in
// either case.
void PumpSink(const WindowEvent& event, void*) {
  if (g_hooks.debugFormPreTranslate) g_hooks.debugFormPreTranslate(event);
  Window_HandleEvent(event);
}

// Clears known for a constant outside the table, such as 5, so that the caller can leave the
// present cursor alone.
SystemCursor CursorFor(int constant, bool* known) {
  *known = true;
  switch (constant) {
    case 0: case -2: return SystemCursor::Arrow;
    case -1: case -5: return SystemCursor::None;
    case -3: return SystemCursor::Cross;
    case -4: return SystemCursor::IBeam;
    case -6: return SystemCursor::SizeNESW;
    case -7: return SystemCursor::SizeNS;
    case -8: return SystemCursor::SizeNWSE;
    case -9: return SystemCursor::SizeWE;
    case -10: return SystemCursor::UpArrow;
    case -11: return SystemCursor::Wait;
    case -12: case -21: return SystemCursor::Hand;
    case -19: return SystemCursor::AppStarting;
    case -20: return SystemCursor::Help;
    case -22: return SystemCursor::SizeAll;
    default:
      if (constant <= -13 && constant >= -18) return SystemCursor::No;
      *known = false;
      return SystemCursor::Arrow;
  }
}

}  // namespace

void Window_SetHooks(const WindowHooks& hooks) {
  // The whole set is replaced, so a caller that wants to change one hook has to start from what
  // Window_Hooks returns.
  g_hooks = hooks;
  Window_SetLetterboxHook(hooks.letterboxOffset);
}
const WindowHooks& Window_Hooks() { return g_hooks; }

bool Window_Create(int width, int height, uint32_t infoFlags) {
  // Only the client area is held to the screen. A 2560x1440 request on a 1920x1080 screen gives a
  // 1920x1080 client and a surface that stays 2560x1440.
  g_WindowSettings.clientWidth = std::min(width, Display_ScreenWidth());
  g_WindowSettings.clientHeight = std::min(height, Display_ScreenHeight());
  g_WindowSettings.surfaceWidth = width;
  g_WindowSettings.surfaceHeight = height;
  g_pConsoleOutput->Log("AdjustWindowRectEx\n");
  g_pConsoleOutput->Log("RegisterClassEx\n");
  g_pConsoleOutput->Log("CreateWindowEx\n");
  // The parameter list picks the platform's overload here, not this function again.
  g_Window.window = ::Window_Create("", g_WindowSettings.clientWidth, g_WindowSettings.clientHeight);
  if (!g_Window.window) return false;
  // Borderless wins over resizable: flags 0x0040 give a resizable window, 0x0041 do not.
  g_Window.window->SetResizable((infoFlags & kInfoBorderless) == 0 && (infoFlags & kInfoResizable) != 0);
  // The window was made with an empty title, so a caption set before it existed is applied now.
  Window_SetCaption(g_caption.c_str(), true);
  MessageBox_SetCaptionSource(CaptionSource);
  Window_SetCursor((infoFlags & kInfoShowCursor) ? 0 : -1);
  return true;
}

void Window_Destroy() {
  delete g_Window.window;
  // With the pointer cleared, later calls take their no-window paths and a second destroy deletes
  // null, which does nothing.
  g_Window.window = nullptr;
}

void Window_HandleEvent(const WindowEvent& e) {
  switch (e.kind) {
    case WindowEvent::Close:
      // Closing only clears the running flag; the window itself stays until Window_Destroy.
      g_Running = 0;
      break;
    case WindowEvent::AppDeactivated:
      if (g_hooks.pauseEvent) g_hooks.pauseEvent();
      break;
    case WindowEvent::FocusGained:
      g_Window.active = true;
      break;
    case WindowEvent::FocusLost:
      g_Window.active = false;
      break;
    case WindowEvent::KeyDown:
      // Alt+Enter switches full screen when the game allows it. Alt as the event has it: pressed
      // as one quick chord, its own key-down has not reached a step yet.
      if (e.vk == 13 && !e.repeat && e.alt && g_GameOptions.altEnterSwitches) {
        // Repeats are excluded above, or holding the chord would switch back and forth.
        Window_SetFullscreen(!g_WindowSettings.fullscreen);
      }
      // The Enter that has just switched full screen is still reported to input.
      ReportKey(e, true);
      break;
    case WindowEvent::KeyUp:
      ReportKey(e, false);
      break;
    case WindowEvent::Char:
      IO_WindowChar(e.character);
      break;
    case WindowEvent::MouseMove:
      // Only the low 16 bits are passed on, so a coordinate of -1 reaches input as 65535.
      IO_WindowMouseMove(e.x & 0xFFFF, e.y & 0xFFFF);
      break;
    case WindowEvent::MouseDown:
      IO_WindowMouseButtonDown(e.button);
      break;
    case WindowEvent::MouseUp:
      IO_WindowMouseButtonUp(e.button);
      break;
    case WindowEvent::Wheel:
      // One event is one wheel step whatever the size of its delta, and a delta of zero is none.
      if (e.delta > 0) IO_WindowWheelUp();
      else if (e.delta < 0) IO_WindowWheelDown();
      break;
  }
}

void Win32_ProcessMessages() {
  if (g_hooks.dialogPump) g_hooks.dialogPump();
  Window_PollEvents(PumpSink, nullptr);
}

void Window_WaitMessages(int64_t microseconds) { Window_WaitEvent(microseconds); }

void Window_SetCaption(const char* text, bool) {
  // Null clears the caption. Window_Create passes this string's own buffer, which assignment to a
  // std::string allows. The second parameter has no effect.
  g_caption = text ? text : "";
  if (g_Window.window) g_Window.window->SetTitle(g_caption.c_str());
}
const char* Window_GetCaption() { return g_caption.c_str(); }

void Window_SetFullscreen(bool fullscreen) {
  // Window_GetFullscreen reports the new value at once, before the reset has been carried out.
  g_WindowSettings.fullscreen = fullscreen;
  g_Run.deviceResetRequested = true;
}
bool Window_GetFullscreen() { return g_WindowSettings.fullscreen; }

// The window's position is that of its outer top-left corner, which a window manager's frame
// puts above and left of the client area that the platform places.
void Window_SetPosition(int x, int y) {
  if (!g_Window.window) return;
  WindowFrame frame = Frame();
  // With a left border of 8, x = 100 puts the client area at 108, and Window_GetX takes the 8 off
  // again. The 64-bit sum is saturated, so extreme positions cannot overflow.
  g_Window.window->SetPosition(Convert::SaturateToInt32(int64_t{x} + frame.left),
                               Convert::SaturateToInt32(int64_t{y} + frame.top));
}

int Window_GetX() {
  int x = 0, y = 0;
  if (g_Window.window) g_Window.window->GetPosition(&x, &y);
  return Convert::SaturateToInt32(int64_t{x} - Frame().left);
}
int Window_GetY() {
  int x = 0, y = 0;
  if (g_Window.window) g_Window.window->GetPosition(&x, &y);
  return Convert::SaturateToInt32(int64_t{y} - Frame().top);
}
int Window_GetWidth() {
  // Without a window the recorded client size is the answer.
  int w = g_WindowSettings.clientWidth, h = g_WindowSettings.clientHeight;
  if (g_Window.window) g_Window.window->GetClientSize(&w, &h);
  return w;
}
int Window_GetHeight() {
  int w = g_WindowSettings.clientWidth, h = g_WindowSettings.clientHeight;
  if (g_Window.window) g_Window.window->GetClientSize(&w, &h);
  return h;
}
int Window_GetScreenWidth() { return g_WindowSettings.surfaceWidth; }
int Window_GetScreenHeight() { return g_WindowSettings.surfaceHeight; }

// On the display's output as it is now: a change of mode or an output beside it moves the centre.
void Window_Center() {
  int x = 0, y = 0, width = 0, height = 0;
  Display_ScreenArea(&x, &y, &width, &height);
  WindowFrame frame = Frame();
  // The borders count, so the outer window is centred: an 800-pixel client with borders of 8 on a
  // 1920-pixel output at 0 goes to (1920 - 816) / 2 = 552.
  Window_SetPosition(x + (width - (frame.left + Window_GetWidth() + frame.right)) / 2,
                     y + (height - (frame.top + Window_GetHeight() + frame.bottom)) / 2);
}

void Window_SetSize(int width, int height) {
  // An unchanged size returns early and so causes no device reset.
  if (Window_GetWidth() == width && Window_GetHeight() == height) return;
  g_WindowSettings.requestedWidth = width;
  g_WindowSettings.requestedHeight = height;
  g_Run.deviceResetRequested = true;
  g_WindowSettings.keepWindowPosition = true;
}

void Window_SetRectangle(int x, int y, int width, int height) {
  Window_SetPosition(x, y);
  Window_SetSize(width, height);
  // Window_SetSize skips this flag when the size is unchanged, so it is set here too.
  g_WindowSettings.keepWindowPosition = true;
}

// The stored colour is always opaque: 0x112233 is kept as 0xFF112233, and the getter drops the top
// byte again.
void Window_SetColour(uint32_t colour) { g_WindowSettings.windowColour = colour | 0xFF000000u; }
uint32_t Window_GetColour() { return g_WindowSettings.windowColour & 0xFFFFFFu; }

void Window_SetCursor(int constant) {
  // Stored even when unknown, so Window_GetCursor returns what was set although the cursor on
  // screen stays as it was.
  g_Window.cursorConstant = constant;
  bool known = false;
  SystemCursor cursor = CursorFor(constant, &known);
  if (known) Window_SetSystemCursor(cursor);
}
int Window_GetCursor() { return g_Window.cursorConstant; }

int Window_GetMouseX() { return IO_GetWindowMouseX(); }
int Window_GetMouseY() { return IO_GetWindowMouseY(); }

void Window_SetMousePosition(int x, int y) {
  // An inactive window must not pull the pointer away from another program.
  if (!g_Window.active) return;
  int clientX = 0, clientY = 0;
  if (g_Window.window) g_Window.window->GetPosition(&clientX, &clientY);
  Window_SetCursorPosition(Convert::SaturateToInt32(int64_t{clientX} + x), Convert::SaturateToInt32(int64_t{clientY} + y));
}
