// The font table: fonts by index with their names, loaded from the FONT chunk or made at run time
// from system faces and sprites; the code-page table that ends the chunk; the built-in default
// font used when no valid font is set.
#pragma once
#include <cstdint>

class ChunkBlock;
struct ChunkPayload;
class CFontQV;

bool Font_LoadChunk(ChunkBlock& block, const ChunkPayload& chunk);
void Font_ResetTable();
void Font_InitTextures();
bool Font_IndexValid(int32_t index);
CFontQV* Font_Lookup(int32_t index);
int32_t Font_Count();
// The name, or "<undefined>".
const char* Font_GetName(int32_t index);
int32_t Font_FindByName(const char* name);

int32_t Font_Add(const char* faceName, int size, bool bold, bool italic, int first, int last);
int32_t Font_AddSprite(int32_t sprite, int first, bool proportional, int separation);
int32_t Font_AddSpriteExt(int32_t sprite, const char* map, bool proportional, int separation);
bool Font_Replace(int32_t index, const char* faceName, int size, bool bold, bool italic, int first, int last);
bool Font_ReplaceSprite(int32_t index, int32_t sprite, int first, bool proportional, int separation);
bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* map, bool proportional, int separation);
bool Font_Remove(int32_t index);
void Font_FreeTextures();
void Font_FreeAll();

// The Unicode code point of an 8-bit character: the game data's table once a FONT chunk carried
// one, else the standard one. Codes outside 0..255 have no entry and give themselves.
uint32_t Font_CodePageLookup(int code);

// The default font is made on first use; it draws from the debug overlay's font image.
void Font_CreateDefault();
CFontQV* Font_Default();
void Font_FreeDefault();

// Plugs the font module into the loader (FONT reader and reset) and the constant resolver.
// The game's start-up also needs Font_InitTextures as its font-texture display step.
void Font_InstallModule();
