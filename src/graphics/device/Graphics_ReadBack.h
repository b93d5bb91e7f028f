// Reading pixels back from the screen texture and from device textures, copying between device
// textures, and swapping red and blue for file output.
#pragma once
#include <cstdint>

struct DeviceTexture;

// A new memory-manager block of w x h pixels, bytes B, G, R, A, top row first; null on failure.
uint8_t* Graphics_ReadScreenRect(int screenWidth, int screenHeight, int x, int y, int w, int h);
// A new zero-filled block of w x h pixels with the part inside the texture read into it; null when
// w x h is no size an image may have (Image_Limits.h).
uint8_t* Graphics_ReadTextureRect(DeviceTexture* texture, int x, int y, int w, int h);
void Graphics_CopyTextureRect(DeviceTexture* dest, int dx, int dy, DeviceTexture* source, int sx, int sy, int w,
                              int h);
void Pixels_SwapRedBlue(uint8_t* pixels, int perRow, int rows);
// Writes R, G, B, A pixels as a PNG under the game's save area (the name is sandboxed).
bool write_png_file(const char* name, const uint8_t* pixels, int width, int height);

class TBitmap;
// A new 32-bit bitmap of a screen rectangle (cut to the current port), or null when empty.
TBitmap* Graphics_ScreenToBitmap(int x, int y, int w, int h);
// The same for a surface; pixels outside it are zero.
TBitmap* Surface_GetBitmap(int64_t id, int x, int y, int w, int h);
