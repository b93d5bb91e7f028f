// The resource built-in family: game code's access to sprites, backgrounds, sounds, fonts,
// scripts, paths, timelines, object definitions and rooms, and the look-up of any of them by name.
#pragma once
#include "core/Function_Table.h"

// Registers the family in its fixed order: sprites, backgrounds, sounds, fonts, scripts, paths,
// timelines, objects, rooms, assets.
void Function_Resource_Init();

// Each block registers its built-ins in its own order.
void Function_Resource_RegisterSprites();
void Function_Resource_RegisterBackgrounds();
void Function_Resource_RegisterSounds();
void Function_Resource_RegisterFonts();
void Function_Resource_RegisterScripts();
void Function_Resource_RegisterPaths();
void Function_Resource_RegisterTimelines();
void Function_Resource_RegisterObjects();
void Function_Resource_RegisterRooms();
void Function_Resource_RegisterAssets();

// The routines other families call directly.
void F_ScriptExecute(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_ObjectSetParent(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_SpriteSave(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_SpriteSaveStrip(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_BackgroundSave(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
