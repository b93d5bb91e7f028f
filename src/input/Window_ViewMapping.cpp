/*
 * Converts positions between the window and the room through up to 32 mappings, each tying a port
 * rectangle to a view rectangle with an optional rotation. A window position is scaled from the
 * client area to the surface, divided by the port scale, made relative to the port and then
 * stretched and turned into the view. The mouse getters feed latched positions through one given
 * mapping, or through the highest-numbered one whose view contains the result. With no active
 * mapping, the mouse is scaled straight to the surface.
 */
#include "input/Window_ViewMapping.h"

#include <cmath>

#include "core/values/Number_Convert.h"
#include "graphics/device/Graphics_Display.h"
#include "input/IO_Input.h"

namespace {

// In degrees; a smaller angle in either direction takes the path without sine and cosine.
constexpr float kStraightAngle = 0.01f;

ViewMapping g_mappings[kViewMappingCount];
// Must equal the number of active entries, since zero switches Window_MouseToRoom to plain
// scaling.
int g_mappingCount = 0;
// Window conversions divide by these, so neither may be zero.
float g_portScaleX = 1, g_portScaleY = 1;
void (*g_letterboxOffset)(int* ox, int* oy) = nullptr;

void Letterbox(int* ox, int* oy) {
  *ox = *oy = 0;
  if (g_letterboxOffset) g_letterboxOffset(ox, oy);
}

int RoundInt(double v) { return Convert::RoundToInt32(v); }

// With a client 1280 wide, a surface of 640, a port of 640 at 0 and a view of 320 at 100, x 400
// becomes 200 on the surface, 100 in the view and 200 in the room. On false the outputs are not
// written.
bool ConvertThrough(const ViewMapping& m, int x, int y, int ox, int oy, int* roomX, int* roomY) {
  if (!m.active || m.portWidth == 0 || m.portHeight == 0) return false;
  // A minimised window has no client area to convert from.
  if (g_WindowSettings.clientWidth - 2 * ox <= 0 || g_WindowSettings.clientHeight - 2 * oy <= 0) return false;
  // The offset is taken off twice because the bars lie on both sides of the image.
  double sx = static_cast<double>(g_WindowSettings.surfaceWidth) / (g_WindowSettings.clientWidth - 2 * ox);
  double sy = static_cast<double>(g_WindowSettings.surfaceHeight) / (g_WindowSettings.clientHeight - 2 * oy);
  // Each term fits 32 bits, their difference only 64 (ports and port scales may lie far outside).
  int64_t px = int64_t{Convert::TruncToInt32(sx / g_portScaleX * x)} - Convert::TruncToInt32(m.portX);
  int64_t py = int64_t{Convert::TruncToInt32(sy / g_portScaleY * y)} - Convert::TruncToInt32(m.portY);
  double vx = static_cast<double>(px) * m.viewWidth / m.portWidth;
  double vy = static_cast<double>(py) * m.viewHeight / m.portHeight;
  if (std::fabs(m.angle) < kStraightAngle) {
    *roomX = RoundInt(m.viewX + vx);
    *roomY = RoundInt(m.viewY + vy);
    return true;
  }
  // The negated angle undoes the turn made in Window_RoomToWindow. The turn is about the view's
  // centre, so the position is first made relative to it.
  double a = -m.angle * M_PI / 180.0;
  double cx = vx - m.viewWidth / 2.0, cy = vy - m.viewHeight / 2.0;
  *roomX = RoundInt(m.viewX + m.viewWidth / 2.0 + std::cos(a) * cx + std::sin(a) * cy);
  *roomY = RoundInt(m.viewY + m.viewHeight / 2.0 - std::sin(a) * cx + std::cos(a) * cy);
  return true;
}

}  // namespace

void Window_SetLetterboxHook(void (*letterboxOffset)(int* ox, int* oy)) { g_letterboxOffset = letterboxOffset; }

void Window_SetViewMapping(int n, float portX, float portY, float portWidth, float portHeight, float viewX,
                           float viewY, float viewWidth, float viewHeight, float angle, int32_t unused) {
  if (n < 0 || n >= kViewMappingCount) return;
  ViewMapping& m = g_mappings[n];
  // Replacing an active mapping must not count it twice.
  if (!m.active) ++g_mappingCount;
  // The initialiser follows the struct's order, view before port, while the parameters come port
  // first.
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

// The rounded room position is stored first and remains the answer when the mapping is out of
// range, inactive or has an empty view. The letterbox and the port scale are not applied here.
void Window_RoomToWindow(int n, double roomX, double roomY, int* x, int* y) {
  *x = RoundInt(roomX);
  *y = RoundInt(roomY);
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
  // At 90 degrees, a point 10 right of the port's centre ends up 10 above it, as y grows
  // downwards.
  double a = m.angle * M_PI / 180.0;
  double cx = ox - m.portWidth / 2.0, cy = oy - m.portHeight / 2.0;
  *x = RoundInt(m.portX + m.portWidth / 2.0 + std::cos(a) * cx + std::sin(a) * cy);
  *y = RoundInt(m.portY + m.portHeight / 2.0 - std::sin(a) * cx + std::cos(a) * cy);
}

void Window_MouseToRoom(int x, int y, int* roomX, int* roomY) {
  int ox, oy;
  Letterbox(&ox, &oy);
  // With a client of 1000, an offset of 100 and a surface of 400, x 500 gives (500 - 100) * 400 /
  // 800 = 200. A window without inner area gives 0.
  if (g_mappingCount == 0) {
    int innerWidth = g_WindowSettings.clientWidth - 2 * ox, innerHeight = g_WindowSettings.clientHeight - 2 * oy;
    *roomX = innerWidth > 0 ? Convert::TruncToInt32(static_cast<double>(x - ox) * g_WindowSettings.surfaceWidth / innerWidth) : 0;
    *roomY = innerHeight > 0 ? Convert::TruncToInt32(static_cast<double>(y - oy) * g_WindowSettings.surfaceHeight / innerHeight) : 0;
    return;
  }
  // Going down from the top index lets the higher mapping win where views overlap. If no view
  // contains the point, the outputs keep the last successful conversion, or stay unwritten if
  // there was none, which is why callers start them at 0.
  for (int n = kViewMappingCount - 1; n >= 0; --n) {
    const ViewMapping& m = g_mappings[n];
    if (!ConvertThrough(m, x - ox, y - oy, ox, oy, roomX, roomY)) continue;
    // The test uses the unrotated view rectangle, even for a turned view.
    if (*roomX >= m.viewX && *roomX < m.viewX + m.viewWidth && *roomY >= m.viewY && *roomY < m.viewY + m.viewHeight) {
      return;
    }
  }
}

// Both coordinates are converted for either getter because a rotation mixes them. An unusable
// mapping gives 0.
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
