// The surface built-ins: creating, targeting, drawing, saving, reading and copying surfaces.
#pragma once

// surface_create ... surface_copy_part, in their place of the graphics family's order.
void Function_Surface_Register();
