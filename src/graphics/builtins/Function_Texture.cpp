// The texture built-ins.
#include "graphics/builtins/Function_Texture.h"

#include "core/code/Error_Report.h"
#include "core/Function_Table.h"
#include "graphics/sprites/Background_Class.h"
#include "graphics/sprites/Background_Main.h"
#include "graphics/text/Font_Class.h"
#include "graphics/text/Font_Main.h"
#include "graphics/builtins/Function_Graphics_Args.h"
#include "graphics/device/Graphics_RenderState.h"
#include "graphics/sprites/Sprite_Class.h"
#include "graphics/sprites/Sprite_Main.h"
#include "world/instances/Instance_Class.h"

namespace {

using A = GraphicsArgs;

// The image a texture query is about: its page entry, where it lies on a page, and the value
// game code gets for it.
struct TextureSource {
  // While this is false, entry holds nothing usable, and users of the struct must test it first.
  // The value can still be good, as for an image that has only a texture slot.
  bool hasEntry = false;
  TexturePageEntry entry{};
  // -1 is the answer for an image with neither a page entry nor a texture.
  int64_t value = -1;
};

// The sprite frame of sprite_get_texture and sprite_get_uvs; false after reporting a missing
// sprite. A negative frame means the calling instance's own image, taken down to a whole number.
bool SpriteSource(const A& a, CRunInstance* self, TextureSource* out) {
  CSprite* sprite = Sprite_Lookup(a.Int(0));
  if (!sprite) {
    Code_Error_Report("Trying to get texture from non-existing sprite.", false);
    return false;
  }
  int frame = a.Int(1);
  // An image_index of 2.9 gives frame 2, and a call without an instance gives frame 0. Only
  // negative frames are replaced; one past the last frame goes to the sprite as it is.
  if (frame < 0) frame = self ? Convert::FloorToInt32(self->image_index) : 0;
  out->hasEntry = sprite->GetFrameEntry(frame, out->entry);
  // A frame made at run time is referred to by its own entry, so that texture coordinates on the
  // reference cover the frame and not the padding of the texture it was put in.
  if (out->hasEntry && sprite->localEntries)
    out->value = TexturePage_LocalReference(out->entry);
  else
    out->value = Texture_ValueOf(sprite->GetFrameEntryOffset(frame), sprite->GetFrameTexture(frame));
  // True says that the sprite exists, not that the frame has an entry. That second question is
  // left to hasEntry.
  return true;
}

bool BackgroundSource(const A& a, TextureSource* out) {
  int32_t index = a.Int(0);
  // The index is tested before the lookup, and the lookup's result is tested too, so an index in
  // range with no background behind it gets the same report.
  CBackgroundImage* background = Background_IndexValid(index) ? Background_Lookup(index) : nullptr;
  if (!background) {
    Code_Error_Report("Trying to get texture from non-existing background.", false);
    return false;
  }
  // The entry serves the texture coordinates and the value serves the texture query. Both are
  // filled in one go, so the two built-ins cannot disagree about which image is meant.
  out->hasEntry = background->GetDrawEntry(out->entry);
  out->value = Texture_ValueOf(background->GetEntryOffset(), background->GetTexture());
  return true;
}

// A font keeps a copy of its entry: the game data's entry equal to it gives the reference.
bool FontSource(const A& a, TextureSource* out) {
  int32_t index = a.Int(0);
  CFontQV* font = Font_IndexValid(index) ? Font_Lookup(index) : nullptr;
  if (!font) {
    Code_Error_Report("trying to get texture from non-existing font", false);
    return false;
  }
  out->hasEntry = font->GetDrawSource(out->entry);
  // Without an entry the offset is given as 0, which makes Texture_ValueOf skip its page search
  // and fall back to the font's own texture slot.
  out->value = out->hasEntry ? Texture_ValueOfEntry(out->entry) : Texture_ValueOf(0, font->GetTexture());
  return true;
}

// Left, top, right and bottom of the image on its page as a new one-row array; 0 when the image
// does not lie on a page that exists.
void SetUVsResult(ScriptValue& result, const TextureSource& source) {
  float uvs[4];
  // Written from the last item so that the row is allocated once.
  if (!source.hasEntry || !TexturePageEntry_GetUVs(&source.entry, uvs)) return;
  // Element 3 goes in first and 0 last. Turning the loop round would give the same values but make
  // the row grow step by step. The return above comes before any write, so result then still holds
  // what the caller put there.
  for (int i = 3; i >= 0; --i) {
    ScriptValue item = ScriptValue_Real(uvs[i]);
    ScriptValue_WriteElement(&result, &item, i);
  }
}

// The calling instance is handed on because a negative frame is resolved from it. The background
// and font versions have no frame and do without it.
void F_SpriteGetUVs(ScriptValue& result, CRunInstance* self, CRunInstance*, int argc, ScriptValue* args) {
  TextureSource source;
  if (SpriteSource(A(argc, args), self, &source)) SetUVsResult(result, source);
}

void F_BackgroundGetUVs(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  TextureSource source;
  if (BackgroundSource(A(argc, args), &source)) SetUVsResult(result, source);
}

void F_FontGetUVs(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  TextureSource source;
  if (FontSource(A(argc, args), &source)) SetUVsResult(result, source);
}

// Script numbers are doubles, so the 64-bit value is converted here and must stay small enough,
// within 2 to the power 53, to come back exactly.
void F_SpriteGetTexture(ScriptValue& result, CRunInstance* self, CRunInstance*, int argc, ScriptValue* args) {
  TextureSource source;
  if (SpriteSource(A(argc, args), self, &source)) Graphics_SetResult(result, static_cast<double>(source.value));
}

void F_BackgroundGetTexture(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  TextureSource source;
  if (BackgroundSource(A(argc, args), &source)) Graphics_SetResult(result, static_cast<double>(source.value));
}

void F_FontGetTexture(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  TextureSource source;
  if (FontSource(A(argc, args), &source)) Graphics_SetResult(result, static_cast<double>(source.value));
}

// Lets the slot queries take either kind of texture value, a plain slot or the page entry
// reference that sprite_get_texture may return.
int64_t SlotArg(const A& a, int i) { return Texture_SlotOfValue(a.Texture(i)); }

// A value that is neither a slot nor a reference passes through SlotArg unchanged, fails the test
// here and gives 0 without a report.
void F_TextureExists(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  Graphics_SetResult(result, Texture_Exists(SlotArg(A(argc, args), 0)) ? 1 : 0);
}

void F_TextureSetInterpolation(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  RenderState_SetInterpolation(A(argc, args).Flag(0));
}

// Argument 0 picks the stage and argument 1 is the switch, whereas the plain form has only the
// switch, in argument 0. The repeat pair below is laid out the same way.
void F_TextureSetInterpolationExt(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  RenderState_SetStageInterpolation(a.Int(0), a.Flag(1));
}

void F_TextureSetBlending(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  RenderState_SetTextureBlending(A(argc, args).Flag(0));
}

void F_TextureSetRepeat(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  RenderState_SetRepeat(A(argc, args).Flag(0));
}

void F_TextureSetRepeatExt(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  RenderState_SetStageRepeat(a.Int(0), a.Flag(1));
}

// For a page entry reference this is the width of the whole page, not of the image on it, because
// SlotArg reduces the reference to its page's slot.
void F_TextureGetWidth(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  Graphics_SetResult(result, Texture_GetWidth(SlotArg(A(argc, args), 0)));
}

void F_TextureGetHeight(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  Graphics_SetResult(result, Texture_GetHeight(SlotArg(A(argc, args), 0)));
}

void F_TexturePreload(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  Texture_Preload(SlotArg(A(argc, args), 0));
}

// Only the texture argument is resolved to a slot; the priority is passed on as a plain integer.
void F_TextureSetPriority(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  Texture_SetPriority(SlotArg(a, 0), a.Int(1));
}

void F_ShaderEnableCornerId(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  // Set before the checks so that each way out returns -1, the successful one included. Scripts
  // cannot tell success from failure by it.
  Graphics_SetResult(result, -1);
  if (argc != 1) {
    Code_Error_Report("draw_enable_corner_id: Illegal argument count", false);
    return;
  }
  if (!a.IsReal(0)) {
    Code_Error_Report("draw_enable_corner_id: Illegal argument type", false);
    return;
  }
  // The shared switch is written only after both checks have passed, so a rejected call leaves the
  // earlier setting in force.
  g_TextureCornerIds = a.FlagAbove(0);
}

}  // namespace

int64_t Texture_ValueOf(uint32_t entryOffset, int32_t ownTexture) {
  // Offset 0 means no stored entry. An offset that matches no entry is not an error either: it
  // falls through to the own texture. With offset 0, an own texture of 5 gives 5, slot 0 gives 0,
  // and any negative number gives -1.
  if (entryOffset != 0) {
    int index = TexturePage_IndexOfOffset(entryOffset);
    if (index >= 0) return TexturePage_Reference(index);
  }
  return ownTexture >= 0 ? ownTexture : -1;
}

// Compares field by field, so padding bytes inside the struct cannot make equal entries differ. A
// field added to TexturePageEntry that affects drawing needs a line here, or entries differing
// only in it will count as the same.
static bool SameEntry(const TexturePageEntry& a, const TexturePageEntry& b) {
  return a.sourceX == b.sourceX && a.sourceY == b.sourceY && a.sourceWidth == b.sourceWidth &&
         a.sourceHeight == b.sourceHeight && a.targetX == b.targetX && a.targetY == b.targetY &&
         a.targetWidth == b.targetWidth && a.targetHeight == b.targetHeight && a.boundingWidth == b.boundingWidth &&
         a.boundingHeight == b.boundingHeight && a.texturePage == b.texturePage;
}

int64_t Texture_ValueOfEntry(const TexturePageEntry& entry) {
  // A linear search over the page entries, run on each call. The first match wins, so among
  // identical entries the lowest index supplies the reference.
  for (int i = 0; i < TexturePage_Count(); ++i) {
    const TexturePageEntry* stored = TexturePage_Get(i);
    if (stored && SameEntry(*stored, entry)) return TexturePage_Reference(i);
  }
  // An entry of its own over a whole slot draws exactly as the slot does.
  const TextureSlot* slot = Texture_GetSlot(entry.texturePage);
  // Only the source rectangle is compared. On a slot of 256 by 256, a source at 0, 0 of that size
  // gives the slot number, while one of 128 by 256 gives -1, since the slot would show more than
  // the image.
  if (slot && entry.sourceX == 0 && entry.sourceY == 0 && entry.sourceWidth == slot->width &&
      entry.sourceHeight == slot->height)
    return entry.texturePage;
  return -1;
}

int64_t Texture_SlotOfValue(int64_t value) {
  // The slot test comes first, so a number that is an existing slot is never read as a reference.
  // Anything unrecognised is returned unchanged, which leaves the caller's own check to turn it
  // down.
  if (Texture_Exists(value)) return value;
  const TexturePageEntry* entry = TexturePage_FromReference(value);
  return entry ? entry->texturePage : value;
}

void Function_Texture_Register() {
  struct Entry {
    const char* name;
    BuiltinRoutine routine;
    int argc;
  };
  // Registered from top to bottom, so a new entry belongs at its place in the family's order and
  // not simply at the end.
  static const Entry kEntries[] = {
      {"sprite_get_uvs", F_SpriteGetUVs, 2},
      {"background_get_uvs", F_BackgroundGetUVs, 2},
      {"font_get_uvs", F_FontGetUVs, 2},
      {"sprite_get_texture", F_SpriteGetTexture, 2},
      {"background_get_texture", F_BackgroundGetTexture, 1},
      {"font_get_texture", F_FontGetTexture, 1},
      {"texture_exists", F_TextureExists, 1},
      {"texture_set_interpolation", F_TextureSetInterpolation, 1},
      {"texture_set_interpolation_ext", F_TextureSetInterpolationExt, 2},
      {"texture_set_blending", F_TextureSetBlending, 1},
      {"texture_set_repeat", F_TextureSetRepeat, 1},
      {"texture_set_repeat_ext", F_TextureSetRepeatExt, 2},
      {"texture_get_width", F_TextureGetWidth, 1},
      {"texture_get_height", F_TextureGetHeight, 1},
      {"texture_preload", F_TexturePreload, 1},
      {"texture_set_priority", F_TextureSetPriority, 2},
  };
  for (const Entry& e : kEntries) Code_Function_Register(e.name, e.routine, e.argc);
}

// Kept apart from the table above so that the caller can register it at a different point in the
// order.
void Function_Texture_RegisterCornerId() { Code_Function_Register("shader_enable_corner_id", F_ShaderEnableCornerId, 1); }
