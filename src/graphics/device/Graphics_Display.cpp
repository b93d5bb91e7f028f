/*
 * Runs the display: it creates the GPU device, resets it for new sizes or full-screen changes, and
 * brackets each frame. Display_BeginScene redirects drawing into an off-screen screen texture, and
 * Display_EndScene restores the back buffer and puts that texture on it, scaled and optionally
 * letterboxed. Display_Present then shows the result. Size, vsync and antialias wishes are only
 * stored in g_WindowSettings and g_Display, and take effect at the next Graphics::Reset. The scene
 * nesting count tells a reset whether a frame is open and must go on in the new texture.
 */
#include "graphics/device/Graphics_Display.h"

#include <cmath>
#include <cstdlib>

#include "core/Console_Log.h"
#include "core/Memory_Manager.h"
#include "graphics/device/Batch_Vertex.h"
#include "graphics/device/Graphics_Device.h"
#include "graphics/device/Graphics_DeviceCache.h"
#include "graphics/device/Graphics_Frame.h"
#include "graphics/device/Graphics_RenderState.h"
#include "graphics/device/Matrix_Transform.h"
#include "graphics/device/Surface_Manager.h"
#include "graphics/device/Texture_Device.h"
#include "graphics/shaders/Shader_Program.h"
#include "platform/display/Display_Settings.h"
#include "platform/gpu/gl/Gpu_GLDevice.h"
#include "platform/system/System_Platform.h"
#include "platform/window/Window_Platform.h"

IGpuDevice* g_pGpuDevice = nullptr;
DisplayWindowSettings g_WindowSettings;
DisplayState g_Display;

// The hooks stay null until installed, and each call site tests its pointer, so the display works
// without an overlay or vertex-buffer module.
static void (*s_overlayBegin)() = nullptr;
static void (*s_releaseVertexBuffers)() = nullptr;
static void (*s_vertexBuffersEndFrame)() = nullptr;

static void (*s_overlayEndFrame)() = nullptr;

// Called from Display_EndScene after the batch is flushed but while the screen texture is still
// the target, so what it draws becomes part of the game picture.
void Display_SetOverlayEndFrameHook(void (*endFrame)()) { s_overlayEndFrame = endFrame; }

// The first hook runs in Graphics::ResetDevice before the device is reset, the second once per
// frame just before the device's EndScene.
void Display_SetVertexBufferHooks(void (*releaseBeforeReset)(), void (*endFrame)()) {
  s_releaseVertexBuffers = releaseBeforeReset;
  s_vertexBuffersEndFrame = endFrame;
}
static void (*s_overlayEnd)() = nullptr;

void Display_SetScreenOverlayHooks(void (*begin)(), void (*end)()) {
  s_overlayBegin = begin;
  s_overlayEnd = end;
}

int Display_ScreenWidth() {
  DisplaySettings::Mode mode;
  // 640 by 480 stands in when the current mode cannot be read.
  return DisplaySettings::Current(&mode) ? mode.width : 640;
}

int Display_ScreenHeight() {
  DisplaySettings::Mode mode;
  return DisplaySettings::Current(&mode) ? mode.height : 480;
}

void Display_ScreenArea(int* x, int* y, int* width, int* height) {
  DisplaySettings::Area area;
  // An empty area counts as unknown; the origin then falls back to 0,0 and the size to that of the
  // current mode.
  if (DisplaySettings::CurrentArea(&area) && area.width > 0 && area.height > 0) {
    *x = area.x, *y = area.y, *width = area.width, *height = area.height;
    return;
  }
  *x = *y = 0;
  *width = Display_ScreenWidth();
  *height = Display_ScreenHeight();
}

// Full screen covers the display's output as it is now.
static void CoverScreenArea(IPlatformWindow* window, int* width, int* height) {
  // The area is set before full screen is switched on, and the caller's width and height are
  // overwritten with the display's size.
  int x = 0, y = 0;
  Display_ScreenArea(&x, &y, width, height);
  window->SetDesktopArea(x, y, *width, *height);
  window->SetFullscreen(true);
}

int Display_ColourDepth() {
  DisplaySettings::Mode mode;
  // -1 tells the caller that the mode could not be read.
  return DisplaySettings::Current(&mode) ? mode.bitsPerPixel : -1;
}

int Display_RefreshRate() {
  DisplaySettings::Mode mode;
  return DisplaySettings::Current(&mode) ? mode.refreshRate : -1;
}

bool Display_TestMode(int width, int height, int frequency, int bits) {
  return DisplaySettings::Test(width, height, frequency, bits);
}
bool Display_ChangeMode(int width, int height, int frequency, int bits) {
  return DisplaySettings::Change(width, height, frequency, bits);
}
// Each of these three passes 0 for the properties it does not concern.
bool Display_ChangeSize(int width, int height) { return Display_ChangeMode(width, height, 0, 0); }
bool Display_ChangeFrequency(int frequency) { return Display_ChangeMode(0, 0, frequency, 0); }
bool Display_ChangeColourDepth(int bits) { return Display_ChangeMode(0, 0, 0, bits); }
void Display_RestoreMode() { DisplaySettings::Restore(); }

int Display_CursorX() {
  int x = 0, y = 0;
  Window_GetCursorPosition(&x, &y);
  return x;
}

int Display_CursorY() {
  int x = 0, y = 0;
  Window_GetCursorPosition(&x, &y);
  return y;
}

void Display_SetCursor(int x, int y) { Window_SetCursorPosition(x, y); }
int Display_GetOrientation() { return 0; }

bool Display_ShadersSupported() {
  if (!g_pGpuDevice) return false;
  const GpuCaps& caps = g_pGpuDevice->Caps();
  // The version number sits in the low 16 bits, so a value such as 0xFFFE0300 is compared as
  // 0x300. Both shader stages must reach 0x200.
  return (caps.vertexShaderVersion & 0xFFFF) >= 0x200 && (caps.pixelShaderVersion & 0xFFFF) >= 0x200;
}

// Only records the wish. Graphics::Reset checks it against the device's sample mask and clears
// both fields if the level is not supported.
void Display_SetAntialias(int level) {
  g_Display.wantedMultisample = level;
  g_Display.wantedSwapDiscard = level != 0;
}

void Display_SetVsync(bool flag) { g_Display.vsync = flag; }

// Picks in two passes. The first considers only modes at least as large as the request and takes
// the least surplus height, then the least surplus width: for 1000x700, 1280x720 (20 rows over)
// beats 1024x768 (68 rows over). The result points into the caller's vector, so it is valid only
// while that vector is unchanged, and it is null only for an empty list.
const DisplayModeEntry* Display_SelectMode(const std::vector<DisplayModeEntry>& modes, int width, int height) {
  const DisplayModeEntry* best = nullptr;
  int bestH = 0, bestW = 0;
  for (const DisplayModeEntry& mode : modes) {
    if (mode.height < height || mode.width < width) continue;
    int dh = mode.height - height, dw = mode.width - width;
    if (!best || dh < bestH || (dh == bestH && dw < bestW)) {
      best = &mode;
      bestH = dh;
      bestW = dw;
    }
  }
  if (best) return best;
  // No mode is large enough, so the closest pixel count wins. For 1920x1080, 1600x900 is off by
  // about 0.31 and 1280x720 by about 0.56, so 1600x900 is taken. A zero request makes every
  // difference 0 instead of dividing by zero.
  double wanted = static_cast<double>(width) * height;
  double bestValue = 0.0;
  for (const DisplayModeEntry& mode : modes) {
    double value = wanted > 0.0 ? std::fabs(1.0 - static_cast<double>(mode.width) * mode.height / wanted) : 0.0;
    if (!best || value < bestValue) {
      best = &mode;
      bestValue = value;
    } else if (value == bestValue && mode.bitsPerPixel == 32 &&
               (best->bitsPerPixel != 32 || std::abs(60 - mode.refreshRate) < std::abs(60 - best->refreshRate))) {
      // Equal pixel counts are settled in favour of 32-bit modes, and between those by the refresh
      // rate nearest 60.
      best = &mode;
    }
  }
  return best;
}

// The old texture is released before the new one is made, so a failure leaves screenTexture null,
// not pointing at the old one.
static bool CreateScreenTexture(int width, int height) {
  DeviceTexture_Free(g_Display.screenTexture);
  g_Display.screenTexture = DeviceTexture_Create(width, height, 1, DeviceTextureFlags::RenderTarget, 6);
  return g_Display.screenTexture != nullptr;
}

// The screen texture made again after a reset, and drawn into at once when a frame is open.
static void RemakeScreenTexture(int width, int height) {
  // Graphics::Reset passes -1 by -1 when there was no screen texture to remember, and then nothing
  // is made.
  if (width <= 0 || height <= 0) return;
  CreateScreenTexture(width, height);
  // The reset emptied the target stack, so an open frame needs its base entry again: the push
  // saves the back buffer for Display_EndScene to pop, and only then is the new texture set.
  if (g_Display.sceneNesting != 0 && g_Display.screenTexture) {
    Graphics_PushRenderTarget();
    Graphics_SetRenderTarget(0, g_Display.screenTexture);
  }
}

// Flag bits used here are 1 for full screen, 2 for vsync, 8 for interpolation and 16 for keeping
// the aspect ratio. The whole word is kept in headerFlags because Graphics::Reset later reads 0x40
// from it for a resizable window. g_WindowSettings must already hold the surface size, which
// becomes the size of the screen texture.
bool Display_AttachDevice(IGpuDevice* device, IPlatformWindow* window, int width, int height, uint32_t flags) {
  g_Display.window = window;
  g_Display.vsync = (flags & 2) != 0;
  g_Display.startupInterpolation = (flags & 8) ? 1 : 0;
  for (uint8_t& stage : g_RenderSettings.interpolation) stage = g_Display.startupInterpolation;
  g_Display.keepAspect = (flags & 16) != 0;
  g_Display.headerFlags = flags;
  g_WindowSettings.fullscreen = (flags & 1) != 0;
  g_Display.wantedMultisample = 0;
  g_Display.wantedSwapDiscard = false;
  g_pGpuDevice = device;
  g_Display.ownsDevice = true;
  g_pConsoleOutput->Log("Creating screen render target\n");
  g_Display.portWidth = g_WindowSettings.surfaceWidth;
  g_Display.portHeight = g_WindowSettings.surfaceHeight;
  g_Display.outputWidth = width;
  g_Display.outputHeight = height;
  // A provisional value while the screen texture is made; the device's own limit, held between 1
  // and 4, replaces it below.
  g_Display.simultaneousTargets = 1;
  if (!CreateScreenTexture(g_WindowSettings.surfaceWidth, g_WindowSettings.surfaceHeight)) {
    char message[1024];
    std::snprintf(message, sizeof(message),
                  "Unable to create a screen that is %d x %d - please ensure settings are correct",
                  g_Display.outputWidth, g_Display.outputHeight);
    Display_MessageBox(message);
    std::exit(-1);
  }
  g_pConsoleOutput->Log("Get Device Caps\n");
  const GpuCaps& caps = device->Caps();
  // Keeps the bits worth 2, 4, 8 and 16. A wanted level is itself tested as a bit in this mask, so
  // level 4 is accepted when bit 4 is set.
  g_Display.multisampleMask = caps.multisampleMask & 0x1E;
  g_Display.simultaneousTargets = caps.simultaneousRenderTargets > 4 ? 4 : caps.simultaneousRenderTargets;
  if (g_Display.simultaneousTargets < 1) g_Display.simultaneousTargets = 1;
  // -1 means that no new size is waiting for the next reset.
  g_WindowSettings.requestedWidth = g_WindowSettings.requestedHeight = -1;
  g_pConsoleOutput->Log("Graphics initialisation end...\n");
  return true;
}

bool Display_CreateDevice(IPlatformWindow* window, int width, int height, uint32_t flags) {
  if (!window) return false;
  // In full screen the size passed in is replaced by the display's, so the device is made at that
  // size, while the screen texture still follows the surface size.
  if (flags & 1) CoverScreenArea(window, &width, &height);
  g_pConsoleOutput->Log("Selected Resolution: %dx%d\n", width, height);
  g_pConsoleOutput->Log("Prepare to create device\n");
  g_pConsoleOutput->Log("Creating D3D device - ARGB=32bit, D24S8, SwapEffect=Copy, %s\n",
                        (flags & 4) ? "Software vertex processing" : "Hardware vertex processing");
  // The rasteriser's large blocks come and go with every shader it compiles and every frame it
  // bins; kept in the heap, the freed ones would stay resident between live ones.
  PlatformSystem::ReturnLargeBlocksWhenFreed();
  IGpuDevice* device = Gpu_CreateGLDevice(window, width, height, (flags & 2) != 0);
  if (!device) {
    Display_MessageBox(
        "Failed to create Direct3D Screen requirements and that your drivers are up-to-date. If your graphics card "
        "has little memory, try switching your computer to a lower resolution.");
    std::exit(-1);
  }
  if (!Display_AttachDevice(device, window, width, height, flags)) return false;
  // Full screen takes the display when the device is made: the window is shown now, so that the
  // game's first events read the window a window manager has made full screen.
  if (flags & 1) Display_ShowWindowIfPending();
  return true;
}

// Applies the stored window settings to the device. The screen texture is freed, the back buffer
// size chosen, the device reset, and then texture, window and render states are rebuilt. It
// returns false without a device or when both reset attempts fail; in the latter case the old
// screen texture size is restored.
bool Graphics::Reset() {
  g_pConsoleOutput->Log("--Reset Begin\n");
  g_pConsoleOutput->Log("Restore Target\n");
  Graphics_PopAllRenderTargets();
  if (!g_pGpuDevice) return false;
  g_pConsoleOutput->Log("Check Display Mode\n");
  // The level doubles as a mask bit, so 0 also lands here, which merely stores 0 again and clears
  // the swap wish.
  if ((g_Display.multisampleMask & static_cast<uint32_t>(g_Display.wantedMultisample)) == 0) {
    // A sample count the device cannot do is dropped silently.
    g_Display.wantedMultisample = 0;
    g_Display.wantedSwapDiscard = false;
  }
  g_pConsoleOutput->Log("Free Screen Texture\n");
  // The size has to be read before the texture is freed, since it is the size to go back to when
  // none was requested or when the reset fails.
  int rememberedWidth = -1, rememberedHeight = -1;
  if (g_Display.screenTexture) {
    rememberedWidth = g_Display.screenTexture->Width();
    rememberedHeight = g_Display.screenTexture->Height();
  }
  DeviceTexture_Free(g_Display.screenTexture);
  g_Display.screenTexture = nullptr;

  g_pConsoleOutput->Log("Toggle Fullscreen/windowed mode settings\n");
  DisplayWindowSettings& w = g_WindowSettings;
  bool requested = w.requestedWidth > 0 && w.requestedHeight > 0;
  int backWidth = requested ? w.requestedWidth : rememberedWidth;
  int backHeight = requested ? w.requestedHeight : rememberedHeight;
  if (w.fullscreen) {
    if (g_Display.window) {
      // Full screen overrides the back buffer size with the display's; the requested size still
      // decides the screen texture further down.
      CoverScreenArea(g_Display.window, &backWidth, &backHeight);
    } else {
      int x = 0, y = 0;
      Display_ScreenArea(&x, &y, &backWidth, &backHeight);
    }
  } else if (g_Display.window) {
    g_Display.window->SetFullscreen(false);
    g_Display.window->SetResizable((g_Display.headerFlags & 0x40) != 0);
  }
  // With neither a requested nor a remembered size, the last output size is used.
  if (backWidth < 1 || backHeight < 1) {
    backWidth = g_Display.outputWidth;
    backHeight = g_Display.outputHeight;
  }
  // The screen is made at the size asked for, in full screen too, where the back buffer is the
  // display's: a size no screen can have fails the reset as the device's refusal does.
  const int largest = g_pGpuDevice->Caps().maxTextureSize;
  // Only a requested size is checked against the texture limit, because the screen texture will be
  // made at that size even if the back buffer is not. When it does not fit, both attempts are
  // skipped without touching the device.
  const bool screenFits = !requested || (w.requestedWidth <= largest && w.requestedHeight <= largest);
  g_pConsoleOutput->Log("Execute Reset()\n");
  if (!screenFits || !g_pGpuDevice->Reset(backWidth, backHeight, g_Display.vsync)) {
    g_pConsoleOutput->Log("Reset() Failed: %X\n", 0x88760868u);
    g_Display.wantedSwapDiscard = true;
    g_Display.wantedMultisample = 0;
    g_pConsoleOutput->Log("Change SWAP+Multisample type effect, try Reset() again\n");
    if (!screenFits || !g_pGpuDevice->Reset(backWidth, backHeight, g_Display.vsync)) {
      // The device refused the size and stays as it was: so does the screen, and the game goes
      // on drawing into it (the size asked for stays set for the next reset).
      RemakeScreenTexture(rememberedWidth, rememberedHeight);
      return false;
    }
  }
  g_Display.outputWidth = backWidth;
  g_Display.outputHeight = backHeight;
  // The texture keeps its previous size unless a new one was requested, so a plain full-screen
  // toggle does not alter the game's resolution.
  int textureWidth = rememberedWidth, textureHeight = rememberedHeight;
  if (requested) {
    g_Display.portWidth = w.requestedWidth;
    g_Display.portHeight = w.requestedHeight;
    // The surface first: the screen size is limited by it.
    w.surfaceWidth = w.requestedWidth;
    w.surfaceHeight = w.requestedHeight;
    Graphics_SetScreenSize(w.requestedWidth, w.requestedHeight);
    textureWidth = w.requestedWidth;
    textureHeight = w.requestedHeight;
  }
  if (!w.fullscreen) {
    g_pConsoleOutput->Log("WindowedMode: Setup window prefs\n");
    // In a window the output is exactly the surface, so client size, output size and surface size
    // are made equal.
    w.clientWidth = g_Display.outputWidth = w.surfaceWidth;
    w.clientHeight = g_Display.outputHeight = w.surfaceHeight;
    if (g_Display.window) {
      int x = 0, y = 0;
      // Applies to one reset only, as the setting is cleared at the end of this branch.
      if (w.keepWindowPosition) {
        g_Display.window->GetPosition(&x, &y);
      } else {
        // The client rectangle centred on the display gives the place of the window's outer
        // corner; the client area lies inside the manager's frame.
        int areaWidth = 0, areaHeight = 0, top = 0, left = 0, bottom = 0, right = 0;
        Display_ScreenArea(&x, &y, &areaWidth, &areaHeight);
        g_Display.window->GetBordersSize(&top, &left, &bottom, &right);
        // For a 1920x1080 area at 0,0, a 640x480 surface and borders of 4 left and 30 top, x is
        // 640 + 4 = 644 and y is 300 + 30 = 330.
        x += (areaWidth - w.surfaceWidth) / 2 + left;
        y += (areaHeight - w.surfaceHeight) / 2 + top;
      }
      g_Display.window->SetClientSize(w.surfaceWidth, w.surfaceHeight);
      g_Display.window->SetPosition(x, y);
    }
    w.keepWindowPosition = false;
  }
  if (textureWidth > 0 && textureHeight > 0) {
    g_pConsoleOutput->Log("Recreate screen texture\n");
    RemakeScreenTexture(textureWidth, textureHeight);
  }
  Graphics::Clear(0, 1.0f, 0, 7);
  // The request is used up only on success; a failed reset returns earlier and leaves it in place.
  w.requestedWidth = w.requestedHeight = -1;
  g_pConsoleOutput->Log("--Reset End\n");
  RenderState_ApplyAll();
  return true;
}

// Surfaces and vertex buffers are released before the reset, so they are gone even if it then
// fails and false is returned.
bool Graphics::ResetDevice() {
  g_pConsoleOutput->Log("Free all surfaces\n");
  Surface_FreeAll();
  if (s_releaseVertexBuffers) s_releaseVertexBuffers();
  g_pConsoleOutput->Log("Graphics::Reset()\n");
  if (!Graphics::Reset()) return false;
  g_pConsoleOutput->Log("Graphics::Clear()\n");
  Graphics::Clear(0, 1.0f, 0, 7);
  g_pConsoleOutput->Log("D3D Settings Init\n");
  RenderState_ApplyAll();
  return true;
}

void Display_BeginScene() {
  // Calls within an open frame do nothing, so the count never goes above 1 here.
  if (!g_pGpuDevice || g_Display.sceneNesting != 0) return;
  // A lost device is reset before the scene opens. The count is still 0 at this point, so the
  // reset remakes the screen texture without setting it as a target; that happens below.
  if (g_pGpuDevice->IsLost()) Graphics::ResetDevice();
  g_pGpuDevice->BeginScene();
  g_Batch.drawCalls = 0;
  g_TextureChangeCount = 0;
  // Leftover targets are removed first, so the push saves the back buffer as the bottom entry.
  // Display_EndScene relies on that entry to get back to it.
  Graphics_PopAllRenderTargets();
  Graphics_PushRenderTarget();
  if (g_Display.screenTexture) Graphics_SetRenderTarget(0, g_Display.screenTexture);
  // Refreshed every frame, so a window resized by the user is noticed without an event.
  if (g_Display.window) g_Display.window->GetClientSize(&g_WindowSettings.clientWidth, &g_WindowSettings.clientHeight);
  ++g_Display.sceneNesting;
}

void Display_EndScene() {
  if (!g_pGpuDevice || g_Display.sceneNesting != 1) return;
  // Queued drawing has to go out while the screen texture is still the target; flushed later, it
  // would land on the back buffer.
  Graphics_FlushBatch();
  if (s_overlayEndFrame) s_overlayEndFrame();
  Graphics_UpdateFrameTime();
  --g_Display.sceneNesting;
  Graphics_FlushBatch();
  // A surface target left set by the game: forget the extra entries without restoring them.
  if (Graphics_RenderTargetDepth() != 1) Graphics_DropRenderTargets(Graphics_RenderTargetDepth() > 0 ? 1 : 0);
  // Puts back the target saved at the start of the frame, so that the screen texture can be drawn
  // and is no longer drawn into.
  Graphics_PopRenderTarget();
  Display_DrawScreenTexture();
  Graphics_FlushBatch();
  Graphics_EndFrameBuffers();
  if (s_vertexBuffersEndFrame) s_vertexBuffersEndFrame();
  g_pGpuDevice->EndScene();
  Graphics_PopAllRenderTargets();
}

namespace {

// True when drawing the screen texture over the rectangle would only copy its pixels: it fills
// the target pixel for pixel, and nothing that could change a pixel is on (blending is off for
// this draw; the vertex colour is white).
bool ScreenDrawIsACopy(const DeviceTexture* texture, float left, float top, float right, float bottom) {
  int width = texture->Width(), height = texture->Height();
  const RenderSettings& r = g_RenderSettings;
  // The size must match twice, against the drawn rectangle and against the surface. A 640x480
  // texture on a 1280x720 output fails at once, as right is 1280 or, with letterboxing, left is
  // 160.
  return left == 0.0f && top == 0.0f && right == static_cast<float>(width) &&
         bottom == static_cast<float>(height) && g_WindowSettings.surfaceWidth == width &&
         g_WindowSettings.surfaceHeight == height && !Shader_GetCurrent() && !r.alphaTest &&
         !r.fogEnabled && !r.lighting && !r.culling && r.colourWriteMask == 15;
}

}  // namespace

// Shows the screen texture on the current target. It replaces viewport, transforms, blending and
// stage 0 interpolation for this one draw, and puts the engine's own matrices and interpolation
// back afterwards.
void Display_DrawScreenTexture() {
  if (!g_pGpuDevice || !g_Display.screenTexture) return;
  // Pending vertices must be drawn with the old states and matrices before these are replaced.
  Graphics_FlushBatch();
  bool interpolation = g_RenderSettings.interpolation[0] != 0;
  DisplayWindowSettings& w = g_WindowSettings;
  int gw = w.surfaceWidth, gh = w.surfaceHeight;
  int outW = g_Display.outputWidth, outH = g_Display.outputHeight;
  if (s_overlayBegin) s_overlayBegin();
  // Engine state 12 is alpha blending. With it off, the alpha the game left in the screen texture
  // cannot let the clear colour show through.
  RenderState_ApplyEngineState(12, 0);
  RenderState_SetStageInterpolation(0, g_Display.startupInterpolation != 0);
  RenderState_Flush();
  g_pGpuDevice->SetViewport(0, 0, outW, outH, 0.0f, 1.0f);
  Matrix4 view = Matrix4::Identity();
  // The exact centre: a whole-pixel half of an odd size would put the quad half a pixel off.
  view.m[3][0] = -0.5f * static_cast<float>(outW);
  view.m[3][1] = -0.5f * static_cast<float>(outH);
  view.m[3][2] = 16000.0f;
  g_pGpuDevice->SetTransform(GpuTransform::View, &view.m[0][0]);
  Matrix4 world = Matrix4::Identity();
  g_pGpuDevice->SetTransform(GpuTransform::World, &world.m[0][0]);
  Matrix4 projection;
  // The negative height turns the y axis over, so that 0 is the top of the output.
  Graphics_MatrixOrtho(&projection, static_cast<float>(outW), static_cast<float>(-outH), 1.0f, 32000.0f);
  // Half a pixel of the back buffer, which the device's pixel centres take back: the quad then
  // covers the back buffer exactly at every scale of the screen onto it.
  projection.m[3][0] -= 1.0f / static_cast<float>(outW);
  projection.m[3][1] += 1.0f / static_cast<float>(outH);
  g_pGpuDevice->SetTransform(GpuTransform::Projection, &projection.m[0][0]);
  // The colour remains visible in the bars beside or above a letterboxed picture.
  Graphics::Clear(w.windowColour, 1.0f, 0, 7);

  float left = 0, top = 0, right = static_cast<float>(outW), bottom = static_cast<float>(outH);
  // Fits the surface into the output without distortion. A 640x480 surface on 1280x720 would need
  // 960 rows at full width, so the height limits it: the width is 960, left 160 and right 1120. On
  // 800x800 the width limits it: the height is 600, top 100 and bottom 700.
  if (g_Display.keepAspect && gw > 0 && gh > 0) {
    float a = static_cast<float>(gw) / static_cast<float>(gh);
    float fw = static_cast<float>(outW), fh = static_cast<float>(outH);
    if (fh > fw / a) {
      float h = (static_cast<float>(gh) / static_cast<float>(gw)) * fw;
      top = (fh - h) * 0.5f;
      bottom = top + h;
    } else if (fw / a > fh) {
      float wdt = fh * a;
      left = (fw - wdt) * 0.5f;
      right = left + wdt;
    }
  }
  // Copied where the draw would give the same picture: software drivers would otherwise compile
  // a shader variant for this draw alone on the first frame.
  DeviceTexture* screen = g_Display.screenTexture;
  bool copied = false;
  if (ScreenDrawIsACopy(screen, left, top, right, bottom)) {
    DeviceTexture_Bind(0, screen);  // bound and resolved as the draw leaves it
    g_pGpuDevice->SetFVF(GpuFVF::PosColourTex);
    GpuSurfaceId level0 = g_pGpuDevice->GetTextureSurface(screen->texture, 0);
    GpuRect whole{0, 0, screen->Width(), screen->Height()};
    // If there is no level surface or the device refuses the copy, copied stays false and the quad
    // is drawn instead.
    copied = level0 && g_pGpuDevice->StretchRect(level0, &whole, g_pGpuDevice->GetRenderTarget(0), &whole, false);
  }
  if (!copied)
    Graphics_DrawScreenQuad(screen, left, top, right, bottom, 0.0f, 0.0f, 1.0f, 1.0f, 0xFFFFFFFFu);
  // The quad has to leave the batch before interpolation, blending and matrices are restored.
  Graphics_FlushBatch();
  RenderState_SetStageInterpolation(0, interpolation);
  if (s_overlayEnd) s_overlayEnd();
  RenderState_ApplyEngineState(12, 1);
  // The device transforms were set around the block: put the engine's matrices back.
  g_pGpuDevice->SetTransform(GpuTransform::View, &g_Matrices[MATRIX_VIEW].m[0][0]);
  g_pGpuDevice->SetTransform(GpuTransform::Projection, &g_Matrices[MATRIX_PROJECTION].m[0][0]);
  g_pGpuDevice->SetTransform(GpuTransform::World, &g_Matrices[MATRIX_WORLD].m[0][0]);
}

// Gives the left and top bar sizes with the same arithmetic as Display_DrawScreenTexture, so the
// two must be changed together. At most one is non-zero: 640x480 on 1280x720 gives x 160 and y 0.
// Fractions are cut off, so on 853x480 the bar of 106.5 becomes 106.
void Display_LetterboxOffset(int* x, int* y) {
  *x = *y = 0;
  if (!g_Display.keepAspect) return;
  int gw = g_WindowSettings.surfaceWidth, gh = g_WindowSettings.surfaceHeight;
  if (gw <= 0 || gh <= 0) return;
  float a = static_cast<float>(gw) / static_cast<float>(gh);
  float fw = static_cast<float>(g_Display.outputWidth), fh = static_cast<float>(g_Display.outputHeight);
  if (fh > fw / a)
    *y = static_cast<int>((fh - (static_cast<float>(gh) / static_cast<float>(gw)) * fw) * 0.5f);
  else
    *x = static_cast<int>((fw - fh * a) * 0.5f);
}

bool Display_Present() {
  Display_ShowWindowIfPending();
  return g_pGpuDevice && g_pGpuDevice->Present();
}

// Acts once: the flag is cleared before the window is shown, and later calls return false. True
// means that showing was pending, even if there is no window.
bool Display_ShowWindowIfPending() {
  if (!g_Display.showWindowPending) return false;
  g_Display.showWindowPending = false;
  if (g_Display.window) {
    int x = 0, y = 0, width = 0, height = 0;
    Display_ScreenArea(&x, &y, &width, &height);
    g_Display.window->SetDesktopArea(x, y, width, height);
    g_Display.window->Show();
  }
  return true;
}

void Display_LeaveFullscreenForDialog() {
  Display_ShowWindowIfPending();
  if (!g_WindowSettings.fullscreen) return;
  g_WindowSettings.fullscreen = false;
  // A reset empties the target stack and frees the texture being drawn into, so an open frame is
  // ended first and a new one begun afterwards.
  if (g_Display.sceneNesting != 0) {
    Graphics_EndFrame(false);
    Graphics::Reset();
    Graphics_BeginFrame();
  } else {
    Graphics::Reset();
  }
}

void Display_MessageBox(const char* text) { Common_ShowMessageBox(text); }

void Display_Shutdown() {
  DeviceTexture_Free(g_Display.screenTexture);
  // Clearing the pointer makes a later Display_DrawScreenTexture return early instead of using the
  // freed texture.
  g_Display.screenTexture = nullptr;
  const char* dashes = "---------------------------------------------------------------";
  g_pConsoleOutput->Log("%s\n", dashes);
  g_pConsoleOutput->Log("minFPS, maxFPS, avgFPS\n");
  g_pConsoleOutput->Log("%d, %d, %d\n", g_Display.minFps, g_Display.maxFps, g_Display.avgFps);
  g_pConsoleOutput->Log("%s\n", dashes);
}

void Display_PostInitHook() {}
