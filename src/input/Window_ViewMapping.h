// The view mappings between window and room coordinates: the room's drawing sets them, and the
// mouse position reaches the room through them.
#pragma once
#include <cstdint>

struct ViewMapping {
  uint8_t active = 0;
  float viewX = 0, viewY = 0, viewWidth = 0, viewHeight = 0;
  float portX = 0, portY = 0, portWidth = 0, portHeight = 0;
  float angle = 0;
  int32_t unused = 0;
};
constexpr int kViewMappingCount = 32;

// The game image's offset inside the window (letterboxing), which the display knows; none when unset.
void Window_SetLetterboxHook(void (*letterboxOffset)(int* ox, int* oy));

void Window_SetViewMapping(int n, float portX, float portY, float portWidth, float portHeight, float viewX,
                           float viewY, float viewWidth, float viewHeight, float angle, int32_t unused);
void Window_ClearViewMapping(int n);
void Window_ClearViewMappings();
void Window_InitViewMappings();
int Window_ViewMappingCount();
void Window_SetPortScale(float scaleX, float scaleY);
bool Window_WindowToRoom(int n, int x, int y, int* roomX, int* roomY);
// A room position, unrounded, through mapping n; rounded once, at the end.
void Window_RoomToWindow(int n, double roomX, double roomY, int* x, int* y);
void Window_MouseToRoom(int x, int y, int* roomX, int* roomY);
int Window_ViewMouseGetX(int n);
int Window_ViewMouseGetY(int n);
int Window_ViewsMouseGetX(int device);
int Window_ViewsMouseGetY(int device);
