// Graphics start-up and shutdown, the frame calls of the run loop, the view and viewport for a
// view rectangle, the game screen size, and reading the screen back.
#pragma once
#include <cstdint>

class IPlatformWindow;
class IGpuDevice;
class TBitmap;

bool GR_D3D_Init(IPlatformWindow* window, int width, int height, uint32_t flags);
// Start-up on a device made elsewhere (tests use the null device).
bool GR_D3D_InitWithDevice(IGpuDevice* device, int width, int height, uint32_t flags);
void Graphics_ShutdownDevice();
bool Graphics_BeginFrame();
bool Graphics_EndFrame(bool present);
void Graphics_SetScreenSize(int width, int height);
void Graphics_GetScreenSize(int* width, int* height);
void Graphics_SetViewport(int x, int y, int width, int height);
void Graphics_SetViewTransform(float x, float y, float w, float h, float angle);
// Engine colour (0xBBGGRR) of a pixel of the screen texture; 0 when it cannot be read.
uint32_t Graphics_GetPixel(int x, int y);
// Called once after the device exists (frame timer, device-level caches); the overlay adds to it.
void Graphics_PostDeviceInit();
void Graphics_UpdateFrameTime();
// Microseconds between the last two frame ends.
int64_t Graphics_LastFrameMicros();
