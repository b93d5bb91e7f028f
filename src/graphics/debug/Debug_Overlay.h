// The debug overlay drawn over the finished frame: the timed sections as coloured bars, the
// frame-rate counter, and a small version panel opened by a click gesture; its built-in bitmap
// font, which the default text font shares.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "graphics/text/Font_Class.h"

struct DeviceTexture;

constexpr int kDebugFontWidth = 256, kDebugFontHeight = 128;
constexpr int kBuiltinGlyphFirst = 32, kBuiltinGlyphLast = 136;
constexpr int kBuiltinGlyphCount = kBuiltinGlyphLast - kBuiltinGlyphFirst + 1;

// The glyph cells of codes 32..136 in the font image.
const BuiltinGlyphCell* DebugFont_Glyphs();
// The 5 x 8 pattern of a code (32..127; others give the box of 127): 8 rows, top first, bit 4 the
// leftmost column. The game's own font is drawn from the same patterns.
const uint8_t* DebugFont_PatternRows(int code);
// The font image as 0xAARRGGBB pixels, row by row: white, the glyphs opaque.
std::vector<uint32_t> DebugFont_MakePixels();

// Bit 0 panel open; bit 1 frame-rate text and timing bars shown; bit 3 FPS button shown.
enum : uint32_t { kOverlayPanel = 1, kOverlayFrameRate = 2, kOverlayFpsButton = 8 };
extern uint32_t DebugOverlay_Flags;

struct FrameRateStats {
  float last = 0.0f;
  int frames = 0;
  int minimum = 2147483647, maximum = -2147483647 - 1, average = 30;
};
extern FrameRateStats g_FrameRate;

// What the overlay reads of the window, the room and the game; tests replace it.
struct DebugOverlayInput {
  bool (*leftReleased)() = nullptr;
  void (*mouse)(int* x, int* y) = nullptr;
  // The size the mouse position is scaled to: view 0's port or the room; false without a room.
  bool (*roomSize)(int* width, int* height) = nullptr;
  bool (*paused)() = nullptr;
};
void DebugOverlay_SetInput(const DebugOverlayInput& input);

void DebugOverlay_Init();
// Makes the font texture for the device just created; each device gets its own.
void DebugOverlay_MakeFontTexture();
DeviceTexture* DebugOverlay_FontTexture();
// Grows each time a new font texture is made (the default font re-wraps it).
uint32_t DebugOverlay_FontGeneration();

void DebugOverlay_EndFrame();
void DebugOverlay_HandleClicks();
void DebugOverlay_DrawPanel();
void DebugOverlay_DrawTimingBars();

void Graphics_BeginScreenOverlay();
void Graphics_EndScreenOverlay();

// Colours are 0xAABBGGRR. Draws at most n characters.
void DebugText_Draw(float x, float y, float xscale, float yscale, uint32_t colour, const char* text, int n);
// Sum of the characters' advances at scale 1.
int DebugText_Width(const char* text);
void DebugText_Printf(float x, float y, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void DebugText_PrintfOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
void DebugText_PrintfCentred(float y, int width, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
