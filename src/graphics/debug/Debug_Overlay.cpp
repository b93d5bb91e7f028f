/*
 * Measures each finished frame and draws debugging aids over it. DebugOverlay_EndFrame drives the
 * work: it closes the timing, updates the frame-rate figures, handles clicks, then draws the
 * enabled parts between Graphics_BeginScreenOverlay and Graphics_EndScreenOverlay, which swap in
 * screen-space matrices and put the old view and projection back. DebugOverlay_Flags decides what
 * is shown, and the click handler changes it. All text goes through DebugText_Draw, which turns
 * characters into textured quads, so DebugOverlay_Init or DebugOverlay_MakeFontTexture must first
 * have made the font texture for the current device.
 */
#include "graphics/debug/Debug_Overlay.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "core/values/Number_Convert.h"
#include "graphics/device/Batch_Vertex.h"
#include "graphics/device/Graphics_Display.h"
#include "graphics/device/Graphics_RenderState.h"
#include "graphics/device/Matrix_Transform.h"
#include "graphics/device/Texture_Device.h"
#include "graphics/debug/Timing_Sections.h"
#include "input/IO_Input.h"
#include "world/gamedata/Game_Header.h"
#include "world/gamedata/Game_Options.h"
#include "world/objects/Object_Class.h"
#include "world/rooms/Room_Class.h"
#include "world/rooms/Room_Main.h"
#include "world/run/Run_Global.h"

// At start the frame-rate text and timing bars are on, while the panel and its FPS button are off.
uint32_t DebugOverlay_Flags = kOverlayFrameRate;
FrameRateStats g_FrameRate;

namespace {

struct GestureStep {
  uint8_t column, row, tolerance, unused;
};

// Each step names a cell of a 10 by 10 grid over the screen and how many cells off a click may be:
// {3, 7, 1, 0} takes columns 2 to 4 and rows 6 to 8.
constexpr GestureStep kOpenGesture[] = {{3, 7, 1, 0}, {6, 2, 2, 0}, {1, 4, 1, 0}, {8, 6, 2, 0},
                                        {2, 8, 1, 0}, {7, 3, 2, 0}, {4, 1, 1, 0}};
constexpr GestureStep kFpsGesture[] = {{4, 6, 1, 0}, {4, 6, 1, 0}, {2, 3, 1, 0}, {2, 3, 1, 0},
                                       {7, 1, 1, 0}, {7, 1, 1, 0}, {6, 8, 1, 0}, {6, 8, 1, 0}};

struct OverlayState {
  DeviceTexture* fontTexture = nullptr;
  uint32_t generation = 0;
  int gestureProgress = 0;
  // Saved by the screen overlay set-up.
  uint32_t savedStates[4] = {};
  Matrix4 savedView{}, savedProjection{};
};

OverlayState& State() {
  static OverlayState state;
  return state;
}

// The render states the overlay forces to 0. savedStates has one entry per number here, in the
// same order, so the array sizes and the loops of 4 must match.
constexpr int kSavedStates[4] = {8, 1, 21, 13};

bool DefaultLeftReleased() { return IO_MouseButtonReleased(1, 0) != 0; }

void DefaultMouse(int* x, int* y) {
  *x = IO_GetMouseX(0);
  *y = IO_GetMouseY(0);
}

bool DefaultRoomSize(int* width, int* height) {
  const CRunRoom* room = Room_Current();
  if (!room) return false;
  *width = room->m_width;
  *height = room->m_height;
  // With views on and view 0 visible, its port size replaces the room size.
  if (room->m_viewsEnabled && room->m_views[0].visible) {
    *width = room->m_views[0].portWidth;
    *height = room->m_views[0].portHeight;
  }
  return true;
}

bool DefaultPaused() { return g_Run.paused != 0; }

DebugOverlayInput s_input{DefaultLeftReleased, DefaultMouse, DefaultRoomSize, DefaultPaused};

int ScreenWidth() { return g_Display.outputWidth; }
int ScreenHeight() { return g_Display.outputHeight; }

// 0xAABBGGRR to the device's 0xAARRGGBB.
uint32_t SwapRedBlue(uint32_t c) { return (c & 0xFF00FF00u) | (c & 0xFFu) << 16 | (c >> 16 & 0xFFu); }

// One click of a gesture; true when it completes the gesture.
template <size_t N>
bool GestureClick(const GestureStep (&steps)[N], int mx, int my) {
  int w = ScreenWidth(), h = ScreenHeight();
  if (w <= 0 || h <= 0) return false;
  // Turns a position into a grid cell: 200 on a 640 wide screen gives 3.125, so column 3. A click
  // outside the grid is ignored and keeps the progress made so far.
  int column = Convert::TruncToInt32(static_cast<double>(mx) / w * 10.0);
  int row = Convert::TruncToInt32(static_cast<double>(my) / h * 10.0);
  if (column < 0 || column > 9 || row < 0 || row > 9) return false;
  int& progress = State().gestureProgress;
  // Both gestures share this counter but differ in length, seven steps and eight. A count of 7 is
  // valid for the longer one only, so it restarts the shorter one instead of reading past its
  // table.
  if (progress < 0 || static_cast<size_t>(progress) >= N) progress = 0;
  const GestureStep& step = steps[progress];
  if (std::abs(column - step.column) <= step.tolerance && std::abs(row - step.row) <= step.tolerance) {
    if (static_cast<size_t>(++progress) == N) {
      progress = 0;
      return true;
    }
    return false;
  }
  // A wrong click drops all progress and is not itself tried as a first step.
  progress = 0;
  return false;
}

void FormatAndDraw(float x, float y, uint32_t colour, const char* format, va_list args) {
  char buffer[2048];
  std::vsnprintf(buffer, sizeof buffer, format, args);
  DebugText_Draw(x, y, 1.0f, 1.0f, colour, buffer, static_cast<int>(sizeof buffer));
}

}  // namespace

void DebugOverlay_SetInput(const DebugOverlayInput& input) {
  s_input = input;
  // Empty members fall back to the defaults, so the overlay can call all four pointers without
  // testing them.
  if (!s_input.leftReleased) s_input.leftReleased = DefaultLeftReleased;
  if (!s_input.mouse) s_input.mouse = DefaultMouse;
  if (!s_input.roomSize) s_input.roomSize = DefaultRoomSize;
  if (!s_input.paused) s_input.paused = DefaultPaused;
}

void DebugOverlay_Init() {
  Timing_Init();
  DebugOverlay_MakeFontTexture();
}

void DebugOverlay_MakeFontTexture() {
  // Called once per device: the textures of an earlier device went with it.
  std::vector<uint32_t> pixels = DebugFont_MakePixels();
  DeviceTextureInfo info;
  OverlayState& s = State();
  s.fontTexture = DeviceTexture_CreateFromPixels(pixels.data(), kDebugFontWidth, kDebugFontHeight, &info);
  // Raised on each call, so a holder of the old pointer can notice the change by comparing
  // numbers.
  ++s.generation;
}

DeviceTexture* DebugOverlay_FontTexture() { return State().fontTexture; }
uint32_t DebugOverlay_FontGeneration() { return State().generation; }

void DebugOverlay_EndFrame() {
  FrameTiming& t = g_FrameTiming;
  if (!t.started) Timing_BeginFrame();
  Timing_EndSection();
  const TimingSection& total = t.sections[0];
  // Section 0's span plus the last present time makes the frame time in microseconds: 12500 gives
  // 80 frames a second, and 16667 gives 59 once truncated. A time of zero or less gives 0 instead
  // of a division by zero.
  int64_t micros = static_cast<int64_t>(total.end - total.start) + g_RenderSettings.lastPresentMicros;
  float rate = micros > 0 ? 1000000.0f / static_cast<float>(micros) : 0.0f;
  int whole = Convert::TruncToInt32(rate);
  FrameRateStats& f = g_FrameRate;
  // frames is raised after this test, so the first 101 calls do not count towards the figures. The
  // average gives the newest frame half the weight: from 30, two frames at 60 give 45 and then 52.
  if (f.frames > 100) {
    if (whole < f.minimum) f.minimum = whole;
    if (whole > f.maximum) f.maximum = whole;
    f.average = static_cast<int>((static_cast<int64_t>(f.average) + whole) / 2);
  }
  ++f.frames;
  g_Display.minFps = f.minimum;
  g_Display.maxFps = f.maximum;
  g_Display.avgFps = f.average;
  // Clicks are handled before drawing, so a toggled part appears or vanishes in this same frame.
  DebugOverlay_HandleClicks();
  Graphics_BeginScreenOverlay();
  f.last = rate;
  if (DebugOverlay_Flags & kOverlayFrameRate) {
    DebugOverlay_DrawTimingBars();
    DebugText_PrintfOutlined(0, 0, 0xFF000000u, 0xFFFFFFFFu, "%dfps\t\t(%d)(%d)", whole, g_TextureChangeCount,
                             g_Batch.drawCalls);
  }
  if (DebugOverlay_Flags & kOverlayPanel) DebugOverlay_DrawPanel();
  Graphics_EndScreenOverlay();
  t.started = false;
}

void DebugOverlay_HandleClicks() {
  int bw = g_Display.outputWidth, bh = g_Display.outputHeight;
  int mouseX = 0, mouseY = 0;
  s_input.mouse(&mouseX, &mouseY);
  // Starting from the window size makes the scaling below neutral when roomSize returns false and
  // leaves them alone.
  int rw = bw, rh = bh;
  s_input.roomSize(&rw, &rh);
  int mx = bw > 0 ? static_cast<int>(static_cast<int64_t>(rw) * mouseX / bw) : 0;
  int my = bh > 0 ? static_cast<int>(static_cast<int64_t>(rh) * mouseY / bh) : 0;
  if (!s_input.leftReleased()) return;
  int w = ScreenWidth();
  if (DebugOverlay_Flags & kOverlayPanel) {
    // This box and the one for the FPS button follow the text positions in DebugOverlay_DrawPanel,
    // CLOSE at (w - 80, 80) and FPS at (10, 10); move them together.
    if (mx > w - 80 && mx < w - 16 && my >= 81 && my <= 95) DebugOverlay_Flags &= ~(kOverlayPanel | kOverlayFpsButton);
    if (DebugOverlay_Flags & kOverlayFpsButton) {
      if (mx >= 11 && mx <= 73 && my >= 11 && my <= 25) DebugOverlay_Flags ^= kOverlayFrameRate;
      return;
    }
    if (GestureClick(kFpsGesture, mx, my)) DebugOverlay_Flags |= kOverlayFpsButton;
    return;
  }
  if (GestureClick(kOpenGesture, mx, my)) DebugOverlay_Flags |= kOverlayPanel;
}

void DebugOverlay_DrawTimingBars() {
  if (s_input.paused()) return;
  const FrameTiming& t = g_FrameTiming;
  if (t.count <= 0) return;
  Vertex16* v = static_cast<Vertex16*>(Graphics_AllocVerts(GpuPrim::TriangleList, nullptr, 16, 6 * t.count));
  if (!v) return;
  float w = static_cast<float>(ScreenWidth());
  for (int i = 0; i < t.count; ++i) {
    const TimingSection& s = t.sections[i];
    // Time maps linearly to screen width: with a scale of 20000 on a 640 wide screen, a section
    // starting 5000 into the frame begins at x 160.
    float left = static_cast<float>(static_cast<double>(s.start - t.frameStart) / t.scale * w);
    float right = static_cast<float>(static_cast<double>(s.end - t.frameStart) / t.scale * w);
    uint32_t c = SwapRedBlue(s.colour);
    const float xs[4] = {left, right, right, left}, ys[4] = {10, 10, 20, 20};
    static const int kOrder[6] = {0, 1, 2, 2, 3, 0};
    for (int k = 0; k < 6; ++k) *v++ = Vertex16{xs[kOrder[k]], ys[kOrder[k]], 0.5f, c};
  }
}

void DebugOverlay_DrawPanel() {
  float w = static_cast<float>(ScreenWidth());
  Vertex16* v = static_cast<Vertex16*>(Graphics_AllocVerts(GpuPrim::TriangleStrip, nullptr, 16, 4));
  // Only the dark background depends on this allocation; the text below is still attempted without
  // it.
  if (v) {
    v[0] = Vertex16{0, 100, 0, 0xC0000000u};
    v[1] = Vertex16{0, 0, 0, 0xC0000000u};
    v[2] = Vertex16{w, 100, 0, 0xC0000000u};
    v[3] = Vertex16{w, 0, 0, 0xC0000000u};
  }
  int width = ScreenWidth();
  DebugText_PrintfCentred(40, width, 0xFFFFFFFFu, "Nimbo Games Runner v%d.%d(%d)[%s]%c", 1, 2, 0, "r0",
                          g_ObjectSpriteMarker ? '*' : ' ');
  if (g_GameHeader.present)
    DebugText_PrintfCentred(54, width, 0xFFFFFFFFu, "Game : %s v%d.%d", g_GameHeader.fileName.c_str(),
                            g_GameOptions.versionMajor, g_GameOptions.versionMinor);
  DebugText_Printf(w - 80, 80, 0xFFFFFFFFu, "CLOSE");
  if (DebugOverlay_Flags & kOverlayFpsButton)
    DebugText_Printf(10, 10, 0xFFFFFFFFu, (DebugOverlay_Flags & kOverlayFrameRate) ? "FPS : ON" : "FPS : OFF");
}

void Graphics_BeginScreenOverlay() {
  OverlayState& s = State();
  for (int i = 0; i < 4; ++i) s.savedStates[i] = g_RenderStateBlock.current[kSavedStates[i]];
  Graphics_GetMatrix(MATRIX_VIEW, &s.savedView);
  Graphics_GetMatrix(MATRIX_PROJECTION, &s.savedProjection);
  int bw = g_Display.outputWidth, bh = g_Display.outputHeight;
  float fw = static_cast<float>(bw), fh = static_cast<float>(bh);
  Matrix4 view = Matrix4::Identity();
  // Puts the origin in the top left corner: at 640 by 480 the shift is -320 and -240, adjusted by
  // 1/640 and 1/480. The negated height in the projection makes y grow downwards, and the z shift
  // of 16000 keeps the overlay between the planes at 1 and 32000.
  view.m[3][0] = static_cast<float>(bw / -2) - (bw != 0 ? 1.0f / fw : 0.0f);
  view.m[3][1] = (bh != 0 ? 1.0f / fh : 0.0f) + static_cast<float>(bh / -2);
  view.m[3][2] = 16000.0f;
  Graphics_SetMatrix(MATRIX_VIEW, view);
  Matrix4 projection;
  Graphics_MatrixOrtho(&projection, fw, -fh, 1.0f, 32000.0f);
  Graphics_SetMatrix(MATRIX_PROJECTION, projection);
  g_RenderSettings.orthographic = true;
  g_RenderSettings.nearPlane = 1.0f;
  g_RenderSettings.farPlane = 32000.0f;
  for (int state : kSavedStates) g_RenderStateBlock.SetState(state, 0);
  Graphics_SetMatrix(MATRIX_WORLD, Matrix4::Identity());
  g_RenderStateBlock.SetState(12, 1);
  DeviceTexture_Bind(0, s.fontTexture);
}

void Graphics_EndScreenOverlay() {
  OverlayState& s = State();
  // The overlay's vertices must go out while its matrices, states and font texture are still set,
  // so the flush comes before anything is restored.
  Graphics_FlushBatch();
  DeviceTexture_Bind(0, nullptr);
  g_RenderStateBlock.SetState(12, 1);
  for (int i = 0; i < 4; ++i) g_RenderStateBlock.SetState(kSavedStates[i], s.savedStates[i]);
  Graphics_SetMatrix(MATRIX_VIEW, s.savedView);
  Graphics_SetMatrix(MATRIX_PROJECTION, s.savedProjection);
  g_RenderStateBlock.MarkAllDirty();
}

int DebugText_Width(const char* text) {
  const BuiltinGlyphCell* cells = DebugFont_Glyphs();
  int width = 0;
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); c && *c; ++c)
    if (*c >= kBuiltinGlyphFirst && *c <= kBuiltinGlyphLast) width += cells[*c - kBuiltinGlyphFirst].width;
  return width;
}

void DebugText_Draw(float x, float y, float xscale, float yscale, uint32_t colour, const char* text, int n) {
  if (!text || n <= 0) return;
  int length = 0;
  while (length < n && text[length]) ++length;
  if (length == 0) return;
  // Takes six vertices per character up front and gives back the share of those that draw nothing
  // at the end: "A B" takes 18, writes 12 and returns 6. Written vertices stay contiguous, so the
  // spare ones are last.
  Vertex24* v = static_cast<Vertex24*>(
      Graphics_AllocVerts(GpuPrim::TriangleList, State().fontTexture, 24, 6 * length));
  if (!v) return;
  const BuiltinGlyphCell* cells = DebugFont_Glyphs();
  uint32_t c = SwapRedBlue(colour);
  float px = static_cast<float>(Convert::TruncToInt32(x)), py = static_cast<float>(Convert::TruncToInt32(y));
  int unused = 0;
  for (int i = 0; i < length; ++i) {
    unsigned char ch = static_cast<unsigned char>(text[i]);
    if (ch == '\t') {
      // Moves the pen up to a multiple of 64: 1 goes to 64 and 65 to 128, while a pen already on a
      // multiple stays.
      px = static_cast<float>(Convert::TruncToInt32((px + 63.0f) / 64.0f) * 64);
      ++unused;
      continue;
    }
    if (ch < 32 || ch > kBuiltinGlyphLast) {
      ++unused;
      continue;
    }
    const BuiltinGlyphCell& g = cells[ch - kBuiltinGlyphFirst];
    if (ch == 32) {
      px += g.width * xscale;
      ++unused;
      continue;
    }
    float right = px + g.width * xscale, bottom = py + g.height * yscale;
    // The divisors are the font image's size, 256 by 128, and must follow kDebugFontWidth and
    // kDebugFontHeight.
    float u0 = g.x / 256.0f, u1 = (g.x + g.width) / 256.0f, v0 = g.y / 128.0f, v1 = (g.y + g.height) / 128.0f;
    *v++ = Vertex24{px, py, 0.7f, c, u0, v0};
    *v++ = Vertex24{right, py, 0.7f, c, u1, v0};
    *v++ = Vertex24{right, bottom, 0.7f, c, u1, v1};
    *v++ = Vertex24{right, bottom, 0.7f, c, u1, v1};
    *v++ = Vertex24{px, bottom, 0.7f, c, u0, v1};
    *v++ = Vertex24{px, py, 0.7f, c, u0, v0};
    px = right;
  }
  if (unused > 0) Graphics_ReturnVerts(6 * unused);
}

void DebugText_Printf(float x, float y, uint32_t colour, const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatAndDraw(x, y, colour, format, args);
  va_end(args);
}

void DebugText_PrintfOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...) {
  char buffer[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  const int n = static_cast<int>(sizeof buffer);
  // Four shifted copies form the outline; the text itself is drawn last so that it lies on top.
  DebugText_Draw(x - 1, y, 1, 1, outline, buffer, n);
  DebugText_Draw(x + 1, y, 1, 1, outline, buffer, n);
  DebugText_Draw(x, y - 1, 1, 1, outline, buffer, n);
  DebugText_Draw(x, y + 2, 1, 1, outline, buffer, n);
  DebugText_Draw(x, y, 1, 1, colour, buffer, n);
}

void DebugText_PrintfCentred(float y, int width, uint32_t colour, const char* format, ...) {
  char buffer[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // Halves the space left over: a 101 wide text in 640 starts at 270. Text wider than the screen
  // gets a negative x and runs off both sides.
  float x = static_cast<float>((width + 1 - DebugText_Width(buffer)) / 2);
  DebugText_Draw(x, y, 1, 1, colour, buffer, static_cast<int>(sizeof buffer));
}
