// The font block of the resource family: queries, and fonts made from system faces and sprites.
#include "graphics/text/Font_Class.h"
#include "graphics/text/Font_Main.h"
#include "graphics/sprites/Sprite_Main.h"
#include "builtins/resources/Function_Resource.h"
#include "builtins/resources/Resource_Args.h"

namespace {

// Shared body of the numeric getters: it finds the font named by argument 0 and turns field's
// value into a double. A missing font gives -1 without field being called.
template <class Field>
void Get(ScriptValue& result, int argc, const ScriptValue* args, Field field) {
  const CFontQV* font = Font_Lookup(ResourceArgs(argc, args).Int(0));
  Resource_SetReal(result, font ? static_cast<double>(field(*font)) : -1.0);
}

// Here expr must refer to the font as f, which is const, so a getter made this way cannot change
// the font.
#define FONT_GETTER(fn, expr) \
  RESOURCE_BUILTIN(fn) { Get(result, argc, args, [](const CFontQV& f) { return expr; }); }

RESOURCE_BUILTIN(F_FontGetName) { Resource_SetText(result, Font_GetName(ResourceArgs(argc, args).Int(0))); }
RESOURCE_BUILTIN(F_FontExists) { Resource_SetReal(result, Font_IndexValid(ResourceArgs(argc, args).Int(0))); }
RESOURCE_BUILTIN(F_FontGetFontName) {
  const CFontQV* font = Font_Lookup(ResourceArgs(argc, args).Int(0));
  // A missing font gives an empty text, since a text getter has no -1 to return.
  Resource_SetText(result, font ? font->GetFontName() : "");
}
// Bold and italic are turned into 1 or 0, which leaves -1 to mean a missing font only.
FONT_GETTER(F_FontGetSize, f.GetSize())
FONT_GETTER(F_FontGetBold, f.GetBold() ? 1 : 0)
FONT_GETTER(F_FontGetItalic, f.GetItalic() ? 1 : 0)
FONT_GETTER(F_FontGetFirst, f.GetFirst())
FONT_GETTER(F_FontGetLast, f.GetLast())

RESOURCE_BUILTIN(F_FontAdd) {
  ResourceArgs a(argc, args);
  // Arguments are passed on in the order of the script call, without checks on the face name or on
  // the range in 4 and 5.
  Resource_SetReal(result, Font_Add(a.Text(0), a.Int(1), a.FlagAtHalf(2), a.FlagAtHalf(3), a.Int(4), a.Int(5)));
}

// Takes the arguments of font_add moved up by one, because argument 0 is the font to replace: the
// size is argument 1 there and 2 here. Keep the two in step when either changes.
RESOURCE_BUILTIN(F_FontReplace) {
  ResourceArgs a(argc, args);
  if (!Font_IndexValid(a.Int(0))) {
    Resource_Report("Trying to replace non-existing font.");
    return;
  }
  Resource_SetReal(result,
                   Font_Replace(a.Int(0), a.Text(1), a.Int(2), a.FlagAtHalf(3), a.FlagAtHalf(4), a.Int(5), a.Int(6)));
}

RESOURCE_BUILTIN(F_FontAddSprite) {
  ResourceArgs a(argc, args);
  // Only the sprite is checked, since no font exists yet. On a missing sprite the result is left
  // unset.
  if (!Sprite_IndexValid(a.Int(0))) {
    Resource_Report("Trying to create font from non-existing sprite.");
    return;
  }
  Resource_SetReal(result, Font_AddSprite(a.Int(0), a.Int(1), a.FlagAtHalf(2), a.Int(3)));
}

// Differs from font_add_sprite in argument 1, which is a text here and an integer there; the
// remaining arguments keep their places.
RESOURCE_BUILTIN(F_FontAddSpriteExt) {
  ResourceArgs a(argc, args);
  if (!Sprite_IndexValid(a.Int(0))) {
    Resource_Report("Trying to create font from non-existing sprite.");
    return;
  }
  Resource_SetReal(result, Font_AddSpriteExt(a.Int(0), a.Text(1), a.FlagAtHalf(2), a.Int(3)));
}

// The checks both sprite replacements share; false after a report.
bool CanReplaceFromSprite(const ResourceArgs& a) {
  // The font is tested first, so a call with both indices wrong reports only the font. Argument 0
  // is the font and 1 the sprite, while the add functions have the sprite at 0.
  if (!Font_IndexValid(a.Int(0))) {
    Resource_Report("Trying to replace non-existing font.");
    return false;
  }
  if (!Sprite_IndexValid(a.Int(1))) {
    Resource_Report("Trying to replace font from non-existing sprite.");
    return false;
  }
  return true;
}

// When the shared check fails it has already reported, so nothing more is said here and the result
// stays as it was.
RESOURCE_BUILTIN(F_FontReplaceSprite) {
  ResourceArgs a(argc, args);
  if (CanReplaceFromSprite(a))
    Resource_SetReal(result, Font_ReplaceSprite(a.Int(0), a.Int(1), a.Int(2), a.FlagAtHalf(3), a.Int(4)));
}

// The text sits at argument 2, after the font and the sprite, where font_replace_sprite has an
// integer.
RESOURCE_BUILTIN(F_FontReplaceSpriteExt) {
  ResourceArgs a(argc, args);
  if (CanReplaceFromSprite(a))
    Resource_SetReal(result, Font_ReplaceSpriteExt(a.Int(0), a.Int(1), a.Text(2), a.FlagAtHalf(3), a.Int(4)));
}

RESOURCE_BUILTIN(F_FontDelete) {
  int32_t index = ResourceArgs(argc, args).Int(0);
  if (!Font_IndexValid(index)) {
    Resource_Report("Trying to delete non-existing font.");
    return;
  }
  // Reached only for an index that passed Font_IndexValid; the result is Font_Remove's own answer.
  Resource_SetReal(result, Font_Remove(index));
}

// The replace rows ask for one argument more than the matching add rows, for the font index in
// front: font_add has 6 and font_replace 7. Two names share F_FontGetName.
const ResourceBuiltin kFontBuiltins[] = {
    {"font_name", F_FontGetName, 1},
    {"font_exists", F_FontExists, 1},
    {"font_get_name", F_FontGetName, 1},
    {"font_get_fontname", F_FontGetFontName, 1},
    {"font_get_size", F_FontGetSize, 1},
    {"font_get_bold", F_FontGetBold, 1},
    {"font_get_italic", F_FontGetItalic, 1},
    {"font_get_first", F_FontGetFirst, 1},
    {"font_get_last", F_FontGetLast, 1},
    {"font_add", F_FontAdd, 6},
    {"font_replace", F_FontReplace, 7},
    {"font_add_sprite", F_FontAddSprite, 4},
    {"font_add_sprite_ext", F_FontAddSpriteExt, 4},
    {"font_replace_sprite", F_FontReplaceSprite, 5},
    {"font_replace_sprite_ext", F_FontReplaceSpriteExt, 5},
    {"font_delete", F_FontDelete, 1},
};

}  // namespace

// A function above can be called by its script name only if it has a row in the table passed here.
void Function_Resource_RegisterFonts() { Resource_RegisterAll(kFontBuiltins); }
