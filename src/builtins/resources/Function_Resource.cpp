/*
 * Runs the ten registration blocks of the resource built-ins one after another, so that a single
 * call adds the whole family.
 */
#include "builtins/resources/Function_Resource.h"

void Function_Resource_Init() {
  Function_Resource_RegisterSprites();
  Function_Resource_RegisterBackgrounds();
  Function_Resource_RegisterSounds();
  Function_Resource_RegisterFonts();
  Function_Resource_RegisterScripts();
  Function_Resource_RegisterPaths();
  Function_Resource_RegisterTimelines();
  Function_Resource_RegisterObjects();
  Function_Resource_RegisterRooms();
  Function_Resource_RegisterAssets();
}
