// The script built-ins that draw a sprite frame or a background image: draw_self, the draw_sprite
// family and the draw_background family.
#pragma once

#include "core/Function_Table.h"

// Registers the twenty built-ins in their order, draw_self to draw_background_tiled_ext.
void Function_Sprite_Register();

// Every routine declared here has the same signature, the one a BuiltinRoutine has, which is what
// lets it be passed to Code_Function_Register with a script name and an argument count. A changed
// parameter therefore has to change in that type and in each routine together. The script's
// arguments are args[0] to args[argc - 1], and result is where a built-in leaves a value for the
// script.
void F_DrawSelf(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_DrawSprite(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_DrawSpriteExt(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
// This form and F_DrawSelf have no background counterpart, which is why there are eleven sprite
// routines but nine background ones.
void F_DrawSpritePos(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_DrawSpritePart(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_DrawSpritePartExt(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_DrawSpriteGeneral(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_DrawSpriteStretched(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc,
                           ScriptValue* args);
void F_DrawSpriteStretchedExt(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc,
                              ScriptValue* args);
void F_DrawSpriteTiled(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_DrawSpriteTiledExt(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
// From here the names follow the sprite family form by form, with Background in place of Sprite.
// When the arguments of one form change, compare it with its twin so that scripts can keep
// treating the two alike.
void F_DrawBackground(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_DrawBackgroundExt(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_DrawBackgroundPart(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_DrawBackgroundPartExt(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc,
                             ScriptValue* args);
void F_DrawBackgroundGeneral(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc,
                             ScriptValue* args);
void F_DrawBackgroundStretched(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc,
                               ScriptValue* args);
void F_DrawBackgroundStretchedExt(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc,
                                  ScriptValue* args);
void F_DrawBackgroundTiled(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_DrawBackgroundTiledExt(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc,
                              ScriptValue* args);
