// The texture built-ins: texture values of sprite frames, backgrounds and fonts with their
// texture coordinates, texture slot queries, sampling settings, and the shader corner-id switch.
#pragma once
#include <cstdint>

#include "graphics/Texture_Slots.h"

// sprite_get_uvs ... texture_set_priority, in their place of the graphics family's order.
void Function_Texture_Register();
// shader_enable_corner_id, in its place of the graphics family's order.
void Function_Texture_RegisterCornerId();

// What the texture built-ins need to know of a font's image.
struct FontTextureSource {
  bool hasEntry = false;
  TexturePageEntry entry{};   // the font image's page entry, when it has one
  uint32_t entryOffset = 0;   // the entry's file offset in the game data; 0 for an entry of its own
  int32_t texture = -1;       // the font's own texture slot, -1 when none
};
// The font module answers for a font index: false when there is no such font.
using FontTextureLookup = bool (*)(int32_t font, FontTextureSource* out);
void Function_Texture_SetFontLookup(FontTextureLookup lookup);

// The texture value handed to game code for a page entry stored at a file offset of the game
// data, else for an own texture slot; -1 when there is neither.
int64_t Texture_ValueOf(uint32_t entryOffset, int32_t ownTexture);
// A texture value as a slot: a slot as it is, an entry reference as its page's slot.
int64_t Texture_SlotOfValue(int64_t value);
