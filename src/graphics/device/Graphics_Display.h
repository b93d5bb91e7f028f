// The display device: the device and its window, the screen texture every frame is drawn into,
// device reset, scene begin and end, the copy of the screen texture to the back buffer
// (letterboxed with keep-aspect) and present, and the desktop display queries.
#pragma once
#include <cstdint>
#include <vector>

class IGpuDevice;
class IPlatformWindow;
struct DeviceTexture;

// The main window's settings that the display reads and writes directly (shared with the
// window layer, not copied).
struct DisplayWindowSettings {
  bool fullscreen = false;
  bool keepWindowPosition = false;
  int requestedWidth = -1, requestedHeight = -1;
  int surfaceWidth = 640, surfaceHeight = 480;  // the drawing surface (the screen texture's size)
  int clientWidth = 640, clientHeight = 480;
  uint32_t windowColour = 0;  // engine colour around a letterboxed image
};
extern DisplayWindowSettings g_WindowSettings;

struct DisplayState {
  IPlatformWindow* window = nullptr;
  bool ownsDevice = false;
  bool vsync = false;
  int wantedMultisample = 0;
  bool wantedSwapDiscard = false;
  uint8_t startupInterpolation = 0;
  bool keepAspect = false;
  uint32_t headerFlags = 0;  // bit 6: the window may be resized
  int outputWidth = 640, outputHeight = 480;
  int portWidth = 640, portHeight = 480;
  DeviceTexture* screenTexture = nullptr;
  int sceneNesting = 0;
  uint32_t multisampleMask = 0;
  int simultaneousTargets = 1;
  bool showWindowPending = true;
  // The frame-rate summary; a run that ends before its first frame logs the start values.
  int minFps = 2147483647, maxFps = -2147483647 - 1, avgFps = 30;
};
extern DisplayState g_Display;

struct DisplayModeEntry {
  uint16_t width, height;
  uint8_t bitsPerPixel, refreshRate;
  uint16_t modeNumber;
  int32_t adapter;
};

int Display_ScreenWidth();
int Display_ScreenHeight();
// The display's rectangle on the desktop (the output whose mode the display functions read and
// change) at its current mode: what the window is centred on and what full screen covers.
void Display_ScreenArea(int* x, int* y, int* width, int* height);
int Display_ColourDepth();
int Display_RefreshRate();
bool Display_ChangeMode(int width, int height, int frequency, int bits);
bool Display_TestMode(int width, int height, int frequency, int bits);
bool Display_ChangeSize(int width, int height);
bool Display_ChangeFrequency(int frequency);
bool Display_ChangeColourDepth(int bits);
// Puts back the desktop's mode from before the first change of the run (called when the game
// ends; a fatal exit puts it back too).
void Display_RestoreMode();
int Display_CursorX();
int Display_CursorY();
void Display_SetCursor(int x, int y);
int Display_GetOrientation();
bool Display_ShadersSupported();
void Display_SetAntialias(int level);
void Display_SetVsync(bool flag);

// Mode choice over a list: the smallest mode that fits, else the closest area.
const DisplayModeEntry* Display_SelectMode(const std::vector<DisplayModeEntry>& modes, int width, int height);

// Creates the GL device on the window. Flags: bit 0 full screen, 1 vertical sync, 3 texture
// interpolation, 4 keep aspect ratio.
bool Display_CreateDevice(IPlatformWindow* window, int width, int height, uint32_t flags);
// The same on a device made elsewhere (the null device in tests). Takes ownership.
bool Display_AttachDevice(IGpuDevice* device, IPlatformWindow* window, int width, int height, uint32_t flags);

void Display_BeginScene();
void Display_EndScene();
bool Display_Present();
void Display_DrawScreenTexture();
void Display_LetterboxOffset(int* x, int* y);
void Display_LeaveFullscreenForDialog();
bool Display_ShowWindowIfPending();
void Display_MessageBox(const char* text);
void Display_Shutdown();
void Display_PostInitHook();

// The vertex-buffer module's device-held buffers: released before every device reset, and its
// end-of-frame step after the batch's.
void Display_SetVertexBufferHooks(void (*releaseBeforeReset)(), void (*endFrame)());

// The debug overlay's parts of the frame: screen-space drawing around the screen copy, and its
// end-of-frame step (drawn into the screen texture before it is copied).
void Display_SetScreenOverlayHooks(void (*begin)(), void (*end)());
void Display_SetOverlayEndFrameHook(void (*endFrame)());

namespace Graphics {
bool Reset();
bool ResetDevice();
}  // namespace Graphics
