// The graphics family of built-ins: display, drawing, colours, window, text, sprites and
// backgrounds, textures, tiles and surfaces, registered in the family's fixed order.
#pragma once

// Registers the family's 240 built-ins and installs what the run loop and paths draw with.
void Graphics_RegisterFunctions();
// The screen-save command of the run loop and the line strips of path drawing (part of the above;
// callable alone where only the hooks are wanted).
void Graphics_InstallDrawHooks();
