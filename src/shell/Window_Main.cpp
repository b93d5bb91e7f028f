#include "shell/Window_Main.h"

#include <cmath>
#include <string>

#include "core/Console_Log.h"
#include "core/code/Error_Report.h"
#include "core/Message_Box.h"
#include "core/values/Number_Convert.h"
#include "graphics/device/Graphics_Display.h"
#include "platform/window/Window_Platform.h"
#include "shell/IO_Input.h"
#include "shell/Shell_CommandLine.h"
#include "world/gamedata/Game_Options.h"
#include "world/run/Run_Global.h"

WindowState g_Window;

namespace {

constexpr uint32_t kInfoBorderless = 0x0001;
constexpr uint32_t kInfoShowCursor = 0x0020;
constexpr uint32_t kInfoResizable = 0x0040;
constexpr int kKeyAlt = 18, kKeyControl = 17, kKeyShift = 16;
constexpr float kStraightAngle = 0.01f;

std::string g_caption = "Quarvel:Atelor";
WindowHooks g_hooks;
ViewMapping g_mappings[kViewMappingCount];
int g_mappingCount = 0;
float g_portScaleX = 1, g_portScaleY = 1;

const char* CaptionSource() { return g_caption.c_str(); }

void Letterbox(int* ox, int* oy) {
  *ox = *oy = 0;
  if (g_hooks.letterboxOffset) g_hooks.letterboxOffset(ox, oy);
}

// Alt, Control and Shift report their generic key and then the left- or right-hand one.
void ReportKey(const WindowEvent& e, bool down) {
  auto report = [&](int vk) {
    if (down) IO_WindowKeyDown(vk, 0, e.repeat ? 1 : 0);
    else IO_WindowKeyUp(vk, 0);
  };
  report(e.vk);
  if (e.vk == kKeyAlt) report(e.extended ? 165 : 164);
  else if (e.vk == kKeyControl) report(e.extended ? 163 : 162);
  else if (e.vk == kKeyShift) {
    if (down) g_Window.rightShiftDown = e.extended;
    report((down ? e.extended : g_Window.rightShiftDown) ? 161 : 160);
  }
}

void PumpSink(const WindowEvent& event, void*) {
  if (g_hooks.debugFormPreTranslate) g_hooks.debugFormPreTranslate(event);
  Window_HandleEvent(event);
}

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

int RoundInt(double v) { return Convert::RoundToInt32(v); }

bool ConvertThrough(const ViewMapping& m, int x, int y, int ox, int oy, int* roomX, int* roomY) {
  if (!m.active || m.portWidth == 0 || m.portHeight == 0) return false;
  // A minimised window has no client area to convert from.
  if (g_WindowSettings.clientWidth - 2 * ox <= 0 || g_WindowSettings.clientHeight - 2 * oy <= 0) return false;
  double sx = static_cast<double>(g_WindowSettings.surfaceWidth) / (g_WindowSettings.clientWidth - 2 * ox);
  double sy = static_cast<double>(g_WindowSettings.surfaceHeight) / (g_WindowSettings.clientHeight - 2 * oy);
  int px = Convert::TruncToInt32(sx / g_portScaleX * x) - Convert::TruncToInt32(m.portX);
  int py = Convert::TruncToInt32(sy / g_portScaleY * y) - Convert::TruncToInt32(m.portY);
  double vx = static_cast<double>(px) * m.viewWidth / m.portWidth;
  double vy = static_cast<double>(py) * m.viewHeight / m.portHeight;
  if (std::fabs(m.angle) < kStraightAngle) {
    *roomX = RoundInt(m.viewX + vx);
    *roomY = RoundInt(m.viewY + vy);
    return true;
  }
  double a = -m.angle * M_PI / 180.0;
  double cx = vx - m.viewWidth / 2.0, cy = vy - m.viewHeight / 2.0;
  *roomX = RoundInt(m.viewX + m.viewWidth / 2.0 + std::cos(a) * cx + std::sin(a) * cy);
  *roomY = RoundInt(m.viewY + m.viewHeight / 2.0 - std::sin(a) * cx + std::cos(a) * cy);
  return true;
}

}  // namespace

void Window_SetHooks(const WindowHooks& hooks) { g_hooks = hooks; }

bool Window_Create(int width, int height, uint32_t infoFlags) {
  WindowDisplayMode desktop{width, height, 32, 60};
  Window_GetDesktopMode(&desktop);
  g_WindowSettings.clientWidth = std::min(width, desktop.width);
  g_WindowSettings.clientHeight = std::min(height, desktop.height);
  g_WindowSettings.surfaceWidth = width;
  g_WindowSettings.surfaceHeight = height;
  g_pConsoleOutput->Log("AdjustWindowRectEx\n");
  g_pConsoleOutput->Log("RegisterClassEx\n");
  g_pConsoleOutput->Log("CreateWindowEx\n");
  g_Window.window = ::Window_Create("", g_WindowSettings.clientWidth, g_WindowSettings.clientHeight);
  if (!g_Window.window) return false;
  g_Window.window->SetResizable((infoFlags & kInfoBorderless) == 0 && (infoFlags & kInfoResizable) != 0);
  Window_SetCaption(g_caption.c_str(), true);
  MessageBox_SetCaptionSource(CaptionSource);
  Window_SetCursor((infoFlags & kInfoShowCursor) ? 0 : -1);
  return true;
}

void Window_Destroy() {
  delete g_Window.window;
  g_Window.window = nullptr;
}

void Window_HandleEvent(const WindowEvent& e) {
  switch (e.kind) {
    case WindowEvent::Close:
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
      // Alt+Enter switches full screen when the game allows it.
      if (e.vk == 13 && !e.repeat && IO_KeyDown(kKeyAlt) && g_GameOptions.altEnterSwitches) {
        Window_SetFullscreen(!g_WindowSettings.fullscreen);
      }
      ReportKey(e, true);
      break;
    case WindowEvent::KeyUp:
      ReportKey(e, false);
      break;
    case WindowEvent::Char:
      IO_WindowChar(e.character);
      break;
    case WindowEvent::MouseMove:
      IO_WindowMouseMove(e.x & 0xFFFF, e.y & 0xFFFF);
      break;
    case WindowEvent::MouseDown:
      IO_WindowMouseButtonDown(e.button);
      break;
    case WindowEvent::MouseUp:
      IO_WindowMouseButtonUp(e.button);
      break;
    case WindowEvent::Wheel:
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
  g_caption = text ? text : "";
  if (g_Window.window) g_Window.window->SetTitle(g_caption.c_str());
}
const char* Window_GetCaption() { return g_caption.c_str(); }

void Window_SetFullscreen(bool fullscreen) {
  g_WindowSettings.fullscreen = fullscreen;
  g_Run.deviceResetRequested = true;
}
bool Window_GetFullscreen() { return g_WindowSettings.fullscreen; }

void Window_SetPosition(int x, int y) {
  if (g_Window.window) g_Window.window->SetPosition(x, y);
}

int Window_GetX() {
  int x = 0, y = 0;
  if (g_Window.window) g_Window.window->GetPosition(&x, &y);
  return x;
}
int Window_GetY() {
  int x = 0, y = 0;
  if (g_Window.window) g_Window.window->GetPosition(&x, &y);
  return y;
}
int Window_GetWidth() {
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

void Window_Center() {
  WindowDisplayMode desktop{0, 0, 0, 0};
  if (!Window_GetDesktopMode(&desktop)) return;
  Window_SetPosition((desktop.width - Window_GetWidth()) / 2, (desktop.height - Window_GetHeight()) / 2);
}

void Window_SetSize(int width, int height) {
  if (Window_GetWidth() == width && Window_GetHeight() == height) return;
  g_WindowSettings.requestedWidth = width;
  g_WindowSettings.requestedHeight = height;
  g_Run.deviceResetRequested = true;
  g_WindowSettings.keepWindowPosition = true;
}

void Window_SetRectangle(int x, int y, int width, int height) {
  Window_SetPosition(x, y);
  Window_SetSize(width, height);
  g_WindowSettings.keepWindowPosition = true;
}

void Window_SetColour(uint32_t colour) { g_WindowSettings.windowColour = colour | 0xFF000000u; }
uint32_t Window_GetColour() { return g_WindowSettings.windowColour & 0xFFFFFFu; }

void Window_SetCursor(int constant) {
  g_Window.cursorConstant = constant;
  bool known = false;
  SystemCursor cursor = CursorFor(constant, &known);
  if (known) Window_SetSystemCursor(cursor);
}
int Window_GetCursor() { return g_Window.cursorConstant; }

int Window_GetMouseX() { return IO_GetMouseX(0); }
int Window_GetMouseY() { return IO_GetMouseY(0); }

void Window_SetMousePosition(int x, int y) {
  if (!g_Window.active) return;
  Window_SetCursorPosition(Window_GetX() + x, Window_GetY() + y);
}

void Window_SetViewMapping(int n, float portX, float portY, float portWidth, float portHeight, float viewX,
                           float viewY, float viewWidth, float viewHeight, float angle, int32_t unused) {
  if (n < 0 || n >= kViewMappingCount) return;
  ViewMapping& m = g_mappings[n];
  if (!m.active) ++g_mappingCount;
  m = ViewMapping{1, viewX, viewY, viewWidth, viewHeight, portX, portY, portWidth, portHeight, angle, unused};
}

void Window_ClearViewMapping(int n) {
  if (n < 0 || n >= kViewMappingCount) return;
  if (g_mappings[n].active) --g_mappingCount;
  g_mappings[n].active = 0;
}

void Window_ClearViewMappings() {
  for (ViewMapping& m : g_mappings) m.active = 0;
  g_mappingCount = 0;
}
void Window_InitViewMappings() { Window_ClearViewMappings(); }
int Window_ViewMappingCount() { return g_mappingCount; }

void Window_SetPortScale(float scaleX, float scaleY) {
  g_portScaleX = scaleX;
  g_portScaleY = scaleY;
}

bool Window_WindowToRoom(int n, int x, int y, int* roomX, int* roomY) {
  if (n < 0 || n >= kViewMappingCount) return false;
  int ox, oy;
  Letterbox(&ox, &oy);
  return ConvertThrough(g_mappings[n], x, y, ox, oy, roomX, roomY);
}

void Window_RoomToWindow(int n, int roomX, int roomY, int* x, int* y) {
  *x = roomX;
  *y = roomY;
  if (n < 0 || n >= kViewMappingCount) return;
  const ViewMapping& m = g_mappings[n];
  if (!m.active || m.viewWidth == 0 || m.viewHeight == 0) return;
  double ox = (roomX - m.viewX) * m.portWidth / m.viewWidth;
  double oy = (roomY - m.viewY) * m.portHeight / m.viewHeight;
  if (std::fabs(m.angle) < kStraightAngle) {
    *x = RoundInt(m.portX + ox);
    *y = RoundInt(m.portY + oy);
    return;
  }
  double a = m.angle * M_PI / 180.0;
  double cx = ox - m.portWidth / 2.0, cy = oy - m.portHeight / 2.0;
  *x = RoundInt(m.portX + m.portWidth / 2.0 + std::cos(a) * cx + std::sin(a) * cy);
  *y = RoundInt(m.portY + m.portHeight / 2.0 - std::sin(a) * cx + std::cos(a) * cy);
}

void Window_MouseToRoom(int x, int y, int* roomX, int* roomY) {
  int ox, oy;
  Letterbox(&ox, &oy);
  if (g_mappingCount == 0) {
    int innerWidth = g_WindowSettings.clientWidth - 2 * ox, innerHeight = g_WindowSettings.clientHeight - 2 * oy;
    *roomX = innerWidth > 0 ? Convert::TruncToInt32(static_cast<double>(x - ox) * g_WindowSettings.surfaceWidth / innerWidth) : 0;
    *roomY = innerHeight > 0 ? Convert::TruncToInt32(static_cast<double>(y - oy) * g_WindowSettings.surfaceHeight / innerHeight) : 0;
    return;
  }
  for (int n = kViewMappingCount - 1; n >= 0; --n) {
    const ViewMapping& m = g_mappings[n];
    if (!ConvertThrough(m, x - ox, y - oy, ox, oy, roomX, roomY)) continue;
    if (*roomX >= m.viewX && *roomX < m.viewX + m.viewWidth && *roomY >= m.viewY && *roomY < m.viewY + m.viewHeight) {
      return;
    }
  }
}

int Window_ViewMouseGetX(int n) {
  int rx = 0, ry = 0;
  return Window_WindowToRoom(n, IO_GetMouseX(0), IO_GetMouseY(0), &rx, &ry) ? rx : 0;
}
int Window_ViewMouseGetY(int n) {
  int rx = 0, ry = 0;
  return Window_WindowToRoom(n, IO_GetMouseX(0), IO_GetMouseY(0), &rx, &ry) ? ry : 0;
}

int Window_ViewsMouseGetX(int device) {
  if (device < 0 || device > 4) return 0;
  int rx = 0, ry = 0;
  Window_MouseToRoom(IO_GetMouseX(device), IO_GetMouseY(device), &rx, &ry);
  return rx;
}
int Window_ViewsMouseGetY(int device) {
  if (device < 0 || device > 4) return 0;
  int rx = 0, ry = 0;
  Window_MouseToRoom(IO_GetMouseX(device), IO_GetMouseY(device), &rx, &ry);
  return ry;
}

void Window_ResetOptions() {
  Option_Reset();
  Code_Error_SetDialogOn(!g_CommandLine.errorDialogOff);
}
