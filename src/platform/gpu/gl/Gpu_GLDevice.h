// The device over OpenGL 3.3 core, drawing through the window's GL context.
#pragma once
#include "platform/gpu/Gpu_Device.h"

class IPlatformWindow;

// Null when the window cannot give a usable context. The window must outlive the device.
IGpuDevice* Gpu_CreateGLDevice(IPlatformWindow* window, int backBufferWidth, int backBufferHeight, bool vsync);
