// The texture built-ins: texture values of sprite frames, backgrounds and fonts with their
// texture coordinates, texture slot queries, sampling settings, and the shader corner-id switch.
#pragma once
#include <cstdint>

#include "graphics/device/Texture_Slots.h"

// sprite_get_uvs ... texture_set_priority, in their place of the graphics family's order.
void Function_Texture_Register();
// shader_enable_corner_id, in its place of the graphics family's order.
void Function_Texture_RegisterCornerId();

// The texture value handed to game code for a page entry stored at a file offset of the game
// data, else for an own texture slot; -1 when there is neither.
int64_t Texture_ValueOf(uint32_t entryOffset, int32_t ownTexture);
// The same for a copy of a page entry: the reference of the game data's entry that equals it,
// else the entry's page slot when it covers the whole of a slot of its own, else -1.
int64_t Texture_ValueOfEntry(const TexturePageEntry& entry);
// A texture value as a slot: a slot as it is, an entry reference as its page's slot.
int64_t Texture_SlotOfValue(int64_t value);
