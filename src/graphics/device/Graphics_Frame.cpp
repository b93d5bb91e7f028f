/*
 * Brings graphics up and down, brackets a frame and maps a view rectangle to the screen. Both
 * start-up functions store the screen size, let the display layer create or adopt the device, and
 * end in FinishInit, which applies the stored render settings to it. The viewport and view
 * functions also record their values in g_RenderSettings, where the fog and read-back code look
 * them up. Shutdown releases what was made on the device before the device itself.
 */
#include "graphics/device/Graphics_Frame.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/Console_Log.h"
#include "core/Memory_Manager.h"
#include "graphics/device/Batch_Vertex.h"
#include "graphics/device/Graphics_Device.h"
#include "graphics/device/Graphics_DeviceCache.h"
#include "graphics/device/Graphics_Display.h"
#include "graphics/device/Graphics_ReadBack.h"
#include "graphics/device/Graphics_RenderState.h"
#include "graphics/device/Matrix_Transform.h"
#include "graphics/device/Surface_Manager.h"
#include "graphics/device/Texture_Device.h"
#include "graphics/device/Texture_Slots.h"

static std::chrono::steady_clock::time_point s_lastFrame;
static int64_t s_lastFrameMicros = 0;

// Starts the frame clock, so that the first Graphics_UpdateFrameTime measures from here and not
// from the clock's epoch.
void Graphics_PostDeviceInit() {
  s_lastFrame = std::chrono::steady_clock::now();
  g_Batch.drawCalls = 0;
  g_TextureChangeCount = 0;
}

void Graphics_UpdateFrameTime() {
  auto now = std::chrono::steady_clock::now();
  s_lastFrameMicros = std::chrono::duration_cast<std::chrono::microseconds>(now - s_lastFrame).count();
  s_lastFrame = now;
}

int64_t Graphics_LastFrameMicros() { return s_lastFrameMicros; }

// Runs whether or not the device was created and passes that result through. Without a device the
// view step is skipped.
static bool FinishInit(bool created) {
  Graphics_SetMatrix(MATRIX_WORLD, Matrix4::Identity());
  Texture_ResetTable();
  Graphics_InitCaches();
  RenderState_ApplyAll();
  Graphics::Clear(0, 1.0f, 0, 7);
  if (g_pGpuDevice) {
    Graphics_SetViewport(0, 0, g_Display.portWidth, g_Display.portHeight);
    Graphics_SetViewTransform(0.0f, 0.0f, static_cast<float>(g_Display.portWidth),
                              static_cast<float>(g_Display.portHeight), 0.0f);
  }
  Graphics_PostDeviceInit();
  Display_PostInitHook();
  return created;
}

// The screen size is the part of the screen texture that rooms, views and the GUI draw into. The
// display limits it, but never below the drawing surface: on a display smaller than the game the
// window is clamped while the texture keeps the game's size, and a screen size clamped with the
// window would draw the room shrunk into a corner of the texture and shrink it a second time on
// its way to the window.
static void LimitScreenSize(int* width, int* height) {
  // With a 1280 x 720 display and a 1920 x 1080 drawing surface the limit is 1920 x 1080, so a
  // 1920 x 1080 request keeps its size and a 2560-wide one is cut to 1920.
  int limitWidth = std::max(Display_ScreenWidth(), g_WindowSettings.surfaceWidth);
  int limitHeight = std::max(Display_ScreenHeight(), g_WindowSettings.surfaceHeight);
  *width = std::min(*width, limitWidth);
  *height = std::min(*height, limitHeight);
}

bool GR_D3D_Init(IPlatformWindow* window, int width, int height, uint32_t flags) {
  int screenWidth = width, screenHeight = height;
  LimitScreenSize(&screenWidth, &screenHeight);
  g_RenderSettings.screenWidth = screenWidth;
  g_RenderSettings.screenHeight = screenHeight;
  // The back buffer is the window's client area, which the display does clamp.
  int backWidth = std::min(width, Display_ScreenWidth()), backHeight = std::min(height, Display_ScreenHeight());
  int depth = Display_ColourDepth();
  if (depth != 16 && depth != 32) {
    Common_ShowMessageBox(
        "This program requires 16-bit (High Color) or 32-bit (Full Color) mode. Please change this in your display "
        "properties and run again.");
    return false;
  }
  bool created = Display_CreateDevice(window, backWidth, backHeight, flags);
  return FinishInit(created);
}

bool GR_D3D_InitWithDevice(IGpuDevice* device, int width, int height, uint32_t flags) {
  g_RenderSettings.screenWidth = width;
  g_RenderSettings.screenHeight = height;
  bool created = Display_AttachDevice(device, nullptr, width, height, flags);
  return FinishInit(created);
}

void Graphics_ShutdownDevice() {
  Surface_FreeAll();
  Graphics_PopAllRenderTargets();
  Texture_FreeAll();
  Display_Shutdown();
  Display_RestoreMode();
  // Asks for the first entry again after each free, because a freed texture cannot lead to the
  // next one.
  for (DeviceTexture* texture = DeviceTexture_First(); texture; texture = DeviceTexture_First())
    DeviceTexture_Free(texture);
  Graphics_FreeBatchBuffers();
  // A device that is not owned stays alive; only the pointer to it is dropped.
  if (g_Display.ownsDevice) delete g_pGpuDevice;
  g_pGpuDevice = nullptr;
  g_Display.ownsDevice = false;
  g_Display.sceneNesting = 0;
}

bool Graphics_BeginFrame() {
  if (!g_pGpuDevice) return false;
  Display_BeginScene();
  return true;
}

// With present false the scene is closed but not shown, and lastPresentMicros keeps its earlier
// value. True means that a device exists, not that the present succeeded.
bool Graphics_EndFrame(bool present) {
  if (!g_pGpuDevice) return false;
  Display_EndScene();
  if (present) {
    auto start = std::chrono::steady_clock::now();
    Display_Present();
    g_RenderSettings.lastPresentMicros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
  }
  return true;
}

void Graphics_SetScreenSize(int width, int height) {
  LimitScreenSize(&width, &height);
  // Compared after the limit, so a request cut back to the present size leaves the current view
  // and viewport alone.
  if (width == g_RenderSettings.screenWidth && height == g_RenderSettings.screenHeight) return;
  g_RenderSettings.screenWidth = width;
  g_RenderSettings.screenHeight = height;
  if (!g_pGpuDevice) return;
  Graphics_SetViewport(0, 0, width, height);
  Graphics_SetViewTransform(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f);
}

void Graphics_GetScreenSize(int* width, int* height) {
  *width = g_RenderSettings.screenWidth;
  *height = g_RenderSettings.screenHeight;
}

void Graphics_SetViewport(int x, int y, int width, int height) {
  if (!g_pGpuDevice) return;
  // Queued vertices belong to the old viewport, so they are drawn before it changes.
  Graphics_FlushBatch();
  int* v = g_RenderSettings.viewport;
  v[0] = x, v[1] = y, v[2] = width, v[3] = height;
  g_pGpuDevice->SetViewport(x, y, width, height, 0.0f, 1.0f);
}

void Graphics_SetViewTransform(float x, float y, float w, float h, float angle) {
  float* r = g_RenderSettings.view;
  r[0] = x, r[1] = y, r[2] = w, r[3] = h, r[4] = angle;
  // The angle is in degrees (0.017453292 is pi / 180). It turns the up vector about the
  // rectangle's centre: 0 gives (0, 1, 0) and 90 gives (-1, 0, 0).
  float a = -angle * 0.017453292f;
  float cx = x + w * 0.5f, cy = y + h * 0.5f;
  Vec3 up{std::sin(a), std::cos(a), 0.0f};
  Matrix4 view, projection;
  g_RenderSettings.nearPlane = 1.0f;
  g_RenderSettings.farPlane = 32000.0f;
  if (g_Graphics3DMode && g_RenderSettings.perspective) {
    // The eye stands w units in front of the z = 0 plane: a 640 x 480 view is seen from z = -640
    // with a height ratio of 0.75. The ratio divides by w, so w must not be 0.
    Matrix_LookAt(&view, Vec3{cx, cy, -w}, Vec3{cx, cy, 0.0f}, up);
    Graphics_SetMatrix(MATRIX_VIEW, view);
    g_RenderSettings.orthographic = false;
    Matrix_Perspective(&projection, 1.0f, h / w, 1.0f, 32000.0f);
  } else {
    // Seen from z = -16000, planes at 1 and 32000 take in z from -15999 to 16000. The negated
    // height makes y grow downwards.
    Matrix_LookAt(&view, Vec3{cx, cy, -16000.0f}, Vec3{cx, cy, 0.0f}, up);
    Graphics_SetMatrix(MATRIX_VIEW, view);
    g_RenderSettings.orthographic = true;
    Graphics_MatrixOrtho(&projection, w, -h, 1.0f, 32000.0f);
  }
  Graphics_SetMatrix(MATRIX_PROJECTION, projection);
}

uint32_t Graphics_GetPixel(int x, int y) {
  uint8_t* pixel = Graphics_ReadScreenRect(g_RenderSettings.screenWidth, g_RenderSettings.screenHeight, x, y, 1, 1);
  if (!pixel) return 0;
  // The bytes arrive as B, G, R, A, so hex 10 20 30 FF becomes 0x102030; alpha is dropped.
  uint32_t colour = static_cast<uint32_t>(pixel[2]) | (static_cast<uint32_t>(pixel[1]) << 8) |
                    (static_cast<uint32_t>(pixel[0]) << 16);
  MemoryManager::Free(pixel);
  return colour;
}
