// The texture slot table that hands textures to game code by index, the texture pages of the
// game data (TXTR) with their entries (TPAG), and the textured quads drawn from a slot or from
// a page entry.
#pragma once
#include <cstddef>
#include <cstdint>

#include "graphics/device/Texture_Device.h"

struct TextureSlot {
  DeviceTexture* texture = nullptr;
  int16_t width = 0, height = 0;
  float inverseWidth = 0.0f, inverseHeight = 0.0f;
  bool inUse = false;
};

// Where an image lies on a texture page; texturePage holds the page's slot index once loaded.
struct TexturePageEntry {
  int16_t sourceX, sourceY, sourceWidth, sourceHeight;
  int16_t targetX, targetY, targetWidth, targetHeight;
  int16_t boundingWidth, boundingHeight;
  int16_t texturePage;
};

// Sets the lowest red and blue bits of each quad corner to its corner number (shaders read it).
extern bool g_TextureCornerIds;

int Texture_AllocSlot();
int Texture_CreateBlank(int width, int height, bool exact);
int Texture_AddDeviceTexture(DeviceTexture* texture, int width, int height);
int Texture_CreateFromImage(int width, int height, void* data, size_t length);
class TBitmap;
// A 32-bit bitmap's pixels as a texture; -1 without a bitmap or pixels.
int Texture_CreateFromBitmap(const TBitmap* bitmap);
int Texture_CreateForFont(int width, int height, const uint8_t* alphas);
int Texture_LoadPage(void* data, size_t length, uint32_t flags);
bool Texture_Exists(int64_t index);
DeviceTexture* Texture_GetDeviceTexture(int64_t index);
TextureSlot* Texture_GetSlot(int64_t index);
double Texture_GetWidth(int64_t index);
double Texture_GetHeight(int64_t index);
void Texture_Free(int64_t index);
void Texture_Preload(int64_t index);
void Texture_SetPriority(int64_t index, int priority);
void Texture_FlushAll();
void Texture_ResetTable();
void Texture_FreeAll();
void Texture_Shutdown();
int Texture_SlotCount();

// TPAG: the entries, copied out of the file once the loader has made their page numbers slot
// indices (after the pages are loaded).
bool TexturePage_LoadEntries(const uint8_t* file, size_t fileSize, size_t chunkOffset, size_t chunkLength);
int TexturePage_Count();
TexturePageEntry* TexturePage_Get(int index);
// The index of the entry stored at a file offset inside the TPAG chunk, -1 when there is none.
int TexturePage_IndexOfOffset(uint32_t fileOffset);
void TexturePage_Clear();
// Entry references handed to game code: 32-bit values never below 2048 nor equal to a slot
// index. Anything that is not one gives null.
int64_t TexturePage_Reference(int index);
// The reference of an entry that an image made at run time keeps over its own slot (the entry's
// page); it stays valid until that slot is freed. -1 when the slot is not in use.
int64_t TexturePage_LocalReference(const TexturePageEntry& entry);
TexturePageEntry* TexturePage_FromReference(int64_t reference);

// Left, top, right, bottom of an entry's image on its page (page size = its allocated size).
bool TexturePageEntry_GetUVs(const TexturePageEntry* entry, float out[4]);

bool Texture_Draw(int slot, float x, float y);
bool Texture_DrawExt(int slot, float xorig, float yorig, float x, float y, float xscale, float yscale, float angle,
                     uint32_t colour, double alpha);
bool Texture_DrawPart(int slot, float left, float top, float w, float h, float x, float y, float xscale, float yscale,
                      float angle, uint32_t colour, double alpha);
bool Texture_DrawGeneral(int slot, float left, float top, float w, float h, float x, float y, float xscale,
                         float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, double alpha);
bool Texture_DrawTiled(int slot, float xorig, float yorig, float x, float y, float xscale, float yscale, bool htiled,
                       bool vtiled, float left, float top, float w, float h, uint32_t colour, double alpha);
bool TexturePageEntry_Draw(TexturePageEntry* entry, float x, float y);
bool TexturePageEntry_DrawExt(TexturePageEntry* entry, float xorig, float yorig, float x, float y, float xscale,
                              float yscale, float angle, uint32_t colour, double alpha);
bool TexturePageEntry_DrawPart(TexturePageEntry* entry, float left, float top, float w, float h, float x, float y,
                               float xscale, float yscale, float angle, uint32_t colour, double alpha);
bool TexturePageEntry_DrawGeneral(TexturePageEntry* entry, float left, float top, float w, float h, float x, float y,
                                  float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                                  uint32_t c4, double alpha);
bool TexturePageEntry_DrawPos(TexturePageEntry* entry, float x1, float y1, float x2, float y2, float x3, float y3,
                              float x4, float y4, uint32_t colour, double alpha);
bool TexturePageEntry_DrawTiled(TexturePageEntry* entry, float xorig, float yorig, float x, float y, float xscale,
                                float yscale, bool htiled, bool vtiled, float left, float top, float w, float h,
                                uint32_t colour, double alpha);
