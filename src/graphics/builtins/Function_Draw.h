// The display, screen, colour, draw-state and primitive built-ins: thin routines that convert their
// arguments and call the display, colour and drawing operations.
#pragma once

// display_get_width ... draw_enable_drawevent, in their place of the graphics family's order.
void Function_Draw_RegisterDisplay();
// screen_save ... draw_vertex_texture_color, in their place of the graphics family's order.
void Function_Draw_Register();

// Writes the whole drawing surface as a PNG under the save area (the run loop's screen-save
// command; the caller has already refused an empty name).
void Graphics_ScreenSave(const char* fileName);
// The same for a rectangle of the drawing surface, cut to it; nothing when it is empty.
void Graphics_ScreenSavePart(const char* fileName, int x, int y, int w, int h);
