// The one graphics device of the process (null before creation and after shutdown).
#pragma once
#include "platform/gpu/Gpu_Device.h"

extern IGpuDevice* g_pGpuDevice;
