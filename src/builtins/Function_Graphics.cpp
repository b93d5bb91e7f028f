/*
 * Registers the graphics built-ins group by group, then gives the run loop and the path code the
 * drawing functions they call through hooks.
 */
#include "builtins/Function_Graphics.h"

#include "graphics/device/Colour_Draw.h"
#include "graphics/builtins/Function_Draw.h"
#include "graphics/builtins/Function_Sprite.h"
#include "graphics/builtins/Function_Surface.h"
#include "graphics/builtins/Function_Text.h"
#include "graphics/builtins/Function_Texture.h"
#include "shell/Function_Window.h"
#include "world/builtins/Function_Tile.h"
#include "world/motion/Path_Class.h"
#include "world/run/Run_Hooks.h"

void Graphics_InstallDrawHooks() {
  // Starts from the hooks already set, so only `screenSave` changes and the others survive.
  RunHooks run = Run_Hooks();
  run.screenSave = Graphics_ScreenSave;
  Run_SetHooks(run);

  PathDrawHooks path;
  path.begin = [](int kind) { Draw_PrimitiveBegin(kind, -1); };
  path.vertex = Draw_Vertex;
  path.end = Draw_PrimitiveEnd;
  Path_SetDrawHooks(path);
}

void Graphics_RegisterFunctions() {
  // The number beside each call is its group's count; together they make the family's 240. Keep
  // the calls in this order, which is fixed.
  Function_Draw_RegisterDisplay();     // 15
  Function_Window_Register();          // 38
  Function_Draw_Register();            // 75
  Function_Texture_Register();         // 16
  Function_Text_Register();            // 19
  Function_Sprite_Register();          // 20
  Function_Texture_RegisterCornerId();  // 1
  Function_Tile_Register();            // 33
  Function_Surface_Register();         // 23
  Graphics_InstallDrawHooks();
}
