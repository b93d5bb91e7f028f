// Fixtures: the graphics subsystem started on the recording device, or on the OpenGL device in an
// offscreen window.
#pragma once
#include <gtest/gtest.h>

#include <cstring>

#include "graphics/device/Batch_Vertex.h"
#include "graphics/device/Colour_Draw.h"
#include "graphics/device/Graphics_Device.h"
#include "graphics/device/Graphics_Display.h"
#include "graphics/device/Graphics_Frame.h"
#include "graphics/device/Graphics_RenderState.h"
#include "graphics/device/Matrix_Transform.h"
#include "graphics/device/Surface_Manager.h"
#include "graphics/device/Texture_Device.h"
#include "graphics/device/Texture_Slots.h"
#include "platform/gpu/null/Gpu_NullDevice.h"
#include "platform/window/Window_Platform.h"

inline void ResetGraphicsSettings() {
  g_RenderStateBlock = RenderStateBlock();
  g_RenderSettings = RenderSettings();
  g_WindowSettings = DisplayWindowSettings();
  g_DrawState = DrawState();
  g_Graphics3DMode = false;
  g_GraphicsDepth = 0.0f;
  g_TextureCornerIds = false;
  Graphics_SetProjectionReferenceSource(nullptr);
  Graphics_TransformStackClear();
  TexturePage_Clear();
  Draw_Init();
}

class NullDeviceTest : public ::testing::Test {
 protected:
  CGpuNullDevice* device = nullptr;

  void SetUp() override {
    ResetGraphicsSettings();
    device = new CGpuNullDevice(640, 480);
    ASSERT_TRUE(GR_D3D_InitWithDevice(device, 640, 480, 0));
    ASSERT_TRUE(Graphics_BeginFrame());
    device->ClearLog();
  }

  void TearDown() override { Graphics_ShutdownDevice(); }

  std::vector<const GpuNullCall*> Draws() const { return device->Of(GpuNullCall::Draw); }
};

// Opens a hidden window of the offscreen driver with the OpenGL device on it, for a room of the
// screen's size without views (the projection gets the full half pixel). Answers why it could not,
// or null when the device is ready.
template <int kWidth, int kHeight>
const char* OpenGLDeviceWindow(IPlatformWindow** window) {
  ResetGraphicsSettings();
  Graphics_SetProjectionReferenceSource([] {
    ProjectionReference reference;
    reference.hasRoom = true;
    reference.roomWidth = kWidth;
    reference.roomHeight = kHeight;
    return reference;
  });
  g_WindowSettings.surfaceWidth = kWidth;
  g_WindowSettings.surfaceHeight = kHeight;
  *window = Window_Create("test", kWidth, kHeight);
  if (!*window) return "no window available";
  if (!GR_D3D_Init(*window, kWidth, kHeight, 0)) return "no OpenGL device";
  Graphics_SetScreenSize(kWidth, kHeight);
  return nullptr;
}

// Draws through the OpenGL device in a hidden window of the offscreen driver.
class GLDeviceTest : public ::testing::Test {
 protected:
  IPlatformWindow* window = nullptr;
  static constexpr int kWidth = 64, kHeight = 48;

  void SetUp() override {
    if (const char* why = OpenGLDeviceWindow<kWidth, kHeight>(&window)) GTEST_SKIP() << why;
    ASSERT_TRUE(Graphics_BeginFrame());
    Draw_Clear(0xFF000000u);
  }

  void TearDown() override {
    if (g_pGpuDevice) Graphics_ShutdownDevice();
    delete window;
  }

  // The screen as engine colours, row by row.
  std::vector<uint32_t> Screen() {
    std::vector<uint32_t> out(kWidth * kHeight);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) out[y * kWidth + x] = Graphics_GetPixel(x, y);
    return out;
  }
};
