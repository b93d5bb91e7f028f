// The tile built-ins over the current room's tiles, one tile by id or a whole layer by depth.
#pragma once

// Registers the 33 tile built-ins in their place of the graphics family's order.
void Function_Tile_Register();
