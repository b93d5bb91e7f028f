// The sprite block of the resource family: queries, geometry, masks, loads, captures, copies and
// PNG saves of sprites.
#include <memory>

#include "core/Console_Log.h"
#include "graphics/images/Bitmap_DIB.h"
#include "graphics/images/Bitmap_Working.h"
#include "graphics/device/Graphics_ReadBack.h"
#include "graphics/sprites/Sprite_Class.h"
#include "graphics/sprites/Sprite_Main.h"
#include "builtins/resources/Function_Resource.h"
#include "builtins/resources/Resource_Args.h"
#include "builtins/resources/Resource_Images.h"
#include "world/instances/Instance_Class.h"
#include "world/rooms/Room_Class.h"
#include "world/rooms/Room_Main.h"

namespace {

// Null when no sprite has that index, so callers must test it. A missing or non-real argument
// reads as 0 and therefore looks up sprite 0.
CSprite* SpriteArg(int argc, const ScriptValue* args, int i = 0) {
  return Sprite_Lookup(ResourceArgs(argc, args).Int(i));
}

// Instances of the current room drawn with the sprite recompute their box before their next
// collision test; those that only use it as their mask are left alone.
void MarkInstancesOf(int32_t sprite) {
  // There may be no current room, and then nothing needs marking. Deactivated instances are walked
  // too, so that they don't come back with a box computed from the sprite's old shape.
  CRunRoom* room = Room_Current();
  if (!room) return;
  for (InstanceList* list : {&room->m_active, &room->m_deactivated})
    for (CRunInstance* i = list->first; i; i = i->next)
      if (i->sprite_index == sprite) i->bbox_dirty = 1;
}

// A getter's answer: -1 for a missing sprite.
template <class Field>
void Get(ScriptValue& result, int argc, const ScriptValue* args, Field field) {
  // The field reader runs only when the sprite was found, so the lambdas passed in may use their
  // reference without a test.
  const CSprite* sprite = SpriteArg(argc, args);
  Resource_SetReal(result, sprite ? static_cast<double>(field(*sprite)) : -1.0);
}

// The expression must call the sprite s, the lambda's parameter. The lambda captures nothing, so
// the expression can't use the built-in's own arguments. A comma outside parentheses would split
// it into extra macro arguments.
#define SPRITE_GETTER(fn, expr) \
  RESOURCE_BUILTIN(fn) { Get(result, argc, args, [](const CSprite& s) { return expr; }); }

// A null name becomes "", so a script always receives a string.
RESOURCE_BUILTIN(F_SpriteGetName) { Resource_SetText(result, Sprite_GetName(ResourceArgs(argc, args).Int(0))); }
RESOURCE_BUILTIN(F_SpriteExists) { Resource_SetReal(result, Sprite_IndexValid(ResourceArgs(argc, args).Int(0))); }
// Origins and box edges can themselves be -1, which looks the same as the answer for a missing
// sprite. With an xorigin of -1, sprite_get_xoffset answers -1 although the sprite exists;
// sprite_exists tells the two apart.
SPRITE_GETTER(F_SpriteGetNumber, s.frameCount)
SPRITE_GETTER(F_SpriteGetWidth, s.width)
SPRITE_GETTER(F_SpriteGetHeight, s.height)
SPRITE_GETTER(F_SpriteGetTransparent, s.transparent ? 1 : 0)
SPRITE_GETTER(F_SpriteGetSmooth, s.smooth ? 1 : 0)
SPRITE_GETTER(F_SpriteGetPreload, s.preload ? 1 : 0)
SPRITE_GETTER(F_SpriteGetXOffset, s.xorigin)
SPRITE_GETTER(F_SpriteGetYOffset, s.yorigin)
SPRITE_GETTER(F_SpriteGetBBoxMode, s.bboxMode)
SPRITE_GETTER(F_SpriteGetBBoxLeft, s.bbox.left)
SPRITE_GETTER(F_SpriteGetBBoxRight, s.bbox.right)
SPRITE_GETTER(F_SpriteGetBBoxTop, s.bbox.top)
SPRITE_GETTER(F_SpriteGetBBoxBottom, s.bbox.bottom)
SPRITE_GETTER(F_SpriteGetPrecise, s.precise ? 1 : 0)

RESOURCE_BUILTIN(F_SpriteCollisionMask) {
  ResourceArgs a(argc, args);
  CSprite* sprite = Sprite_Lookup(a.Int(0));
  if (!sprite) {
    Resource_Report("Trying to set the collision mask of non-existing sprite.");
    return;
  }
  sprite->precise = true;
  // Arguments 3 to 6 fill the rectangle in the order given. The last argument is made unsigned, so
  // a script's -1 arrives as 4294967295.
  sprite->BuildCollisionMask(a.Flag(1), a.Int(2), SpriteRect{a.Int(3), a.Int(4), a.Int(5), a.Int(6)}, a.Int(7),
                             static_cast<uint32_t>(a.Int(8)));
}

RESOURCE_BUILTIN(F_SpriteSetOffset) {
  ResourceArgs a(argc, args);
  CSprite* sprite = Sprite_Lookup(a.Int(0));
  // Setters ignore a missing sprite without a report, unlike the collision mask call above.
  if (!sprite) return;
  sprite->xorigin = a.Int(1);
  sprite->yorigin = a.Int(2);
  // The origin fields are written directly, so nothing else here tells the instances. Without the
  // mark they would keep a box worked out from the old origin until something else made it dirty.
  MarkInstancesOf(a.Int(0));
}

RESOURCE_BUILTIN(F_SpriteSetBBoxMode) {
  ResourceArgs a(argc, args);
  CSprite* sprite = Sprite_Lookup(a.Int(0));
  if (!sprite) return;
  sprite->SetBBoxMode(a.Int(1));
  // Marked after the change, and with the index rather than the pointer, because instances refer
  // to their sprite by index.
  MarkInstancesOf(a.Int(0));
}

RESOURCE_BUILTIN(F_SpriteSetBBox) {
  ResourceArgs a(argc, args);
  CSprite* sprite = Sprite_Lookup(a.Int(0));
  if (!sprite) return;
  sprite->SetBBoxRect(SpriteRect{a.Int(1), a.Int(2), a.Int(3), a.Int(4)});
  MarkInstancesOf(a.Int(0));
}

RESOURCE_BUILTIN(F_SpriteSetPrecise) {
  ResourceArgs a(argc, args);
  CSprite* sprite = Sprite_Lookup(a.Int(0));
  if (!sprite) return;
  // Exactly 0.5 turns precise on here, while the flags read with Flag need more than 0.5.
  sprite->SetPrecise(a.FlagAtHalf(1));
  MarkInstancesOf(a.Int(0));
}

RESOURCE_BUILTIN(F_SpriteSetAlphaFromSprite) {
  CSprite* sprite = SpriteArg(argc, args, 0);
  CSprite* source = SpriteArg(argc, args, 1);
  // Both lookups must succeed; if either sprite is missing, the call does nothing and reports
  // nothing.
  if (sprite && source) sprite->SetAlphaFromSprite(*source);
}

RESOURCE_BUILTIN(F_SpriteAdd) {
  ResourceArgs a(argc, args);
  // The two script flags have different thresholds: a value of 0.5 is true for argument 2 but
  // false for argument 3. The literal false values are settings a script can't choose through this
  // call.
  Resource_SetReal(result, Sprite_AddFromFile(a.Text(0), a.Int(1), false, a.FlagAtHalf(2), a.Flag(3), false,
                                              a.Int(4), a.Int(5)));
}

// A new sprite whose one frame is the captured bitmap (none when the capture is empty).
void CreateFromCapture(ScriptValue& result, TBitmap* capture, bool removeBackground, bool smooth, bool preload,
                       int xorigin, int yorigin) {
  // Takes ownership of the capture at once, so it is deleted on each way out, including when no
  // sprite is found.
  std::unique_ptr<TBitmap> bitmap(capture);
  // The sprite is appended before the capture is tested. A failed capture therefore still gives
  // the script a valid index, to a sprite without frames.
  int32_t index = Sprite_AppendEmpty();
  Resource_SetReal(result, index);
  CSprite* sprite = Sprite_Lookup(index);
  // The last argument is the opposite of removeBackground, so exactly one of the two is on for a
  // given capture.
  if (bitmap && sprite)
    sprite->CreateFromBitmap(bitmap.get(), true, removeBackground, smooth, preload, xorigin, yorigin,
                             !removeBackground);
}

// The caller must have checked sprite, which is used without a test. The capture may be null, and
// then no frame is added; otherwise it is owned and deleted here.
void AddFrameFromCapture(CSprite* sprite, TBitmap* capture, bool removeBackground, bool smooth) {
  std::unique_ptr<TBitmap> bitmap(capture);
  if (bitmap) sprite->AddFrameFromBitmap(bitmap.get(), removeBackground, smooth, !removeBackground);
}

RESOURCE_BUILTIN(F_SpriteCreateFromScreen) {
  ResourceArgs a(argc, args);
  // Arguments 0 to 3 choose the captured area, 4 and 5 are flags, and 6 and 7 are the origin.
  // Preload is fixed to true here and to false for captures from a surface.
  CreateFromCapture(result, Graphics_ScreenToBitmap(a.Int(0), a.Int(1), a.Int(2), a.Int(3)), a.Flag(4), a.Flag(5),
                    true, a.Int(6), a.Int(7));
}

RESOURCE_BUILTIN(F_SpriteAddFromScreen) {
  ResourceArgs a(argc, args);
  CSprite* sprite = Sprite_Lookup(a.Int(0));
  // Tested before the screen is read, so a bad index costs no capture and leaves no bitmap to
  // free.
  if (!sprite) {
    Resource_Report("Trying to add to non-existing sprite.");
    return;
  }
  AddFrameFromCapture(sprite, Graphics_ScreenToBitmap(a.Int(1), a.Int(2), a.Int(3), a.Int(4)), a.Flag(5),
                      a.Flag(6));
}

RESOURCE_BUILTIN(F_SpriteCreateFromSurface) {
  ResourceArgs a(argc, args);
  // The surface number takes the 64-bit conversion instead of Int, so a value such as 3000000000,
  // beyond the 32-bit signed range, is still passed on whole.
  TBitmap* capture = Surface_GetBitmap(Convert::RoundToInt64(a.Real(0)), a.Int(1), a.Int(2), a.Int(3), a.Int(4));
  CreateFromCapture(result, capture, a.Flag(5), a.Flag(6), false, a.Int(7), a.Int(8));
}

RESOURCE_BUILTIN(F_SpriteAddFromSurface) {
  ResourceArgs a(argc, args);
  CSprite* sprite = Sprite_Lookup(a.Int(0));
  // As with the screen version, the sprite is tested before the surface is read. The surface
  // number is then argument 1, because argument 0 is the sprite.
  if (!sprite) {
    Resource_Report("Trying to add to non-existing sprite.");
    return;
  }
  TBitmap* capture = Surface_GetBitmap(Convert::RoundToInt64(a.Real(1)), a.Int(2), a.Int(3), a.Int(4), a.Int(5));
  AddFrameFromCapture(sprite, capture, a.Flag(6), a.Flag(7));
}

RESOURCE_BUILTIN(F_SpriteReplace) {
  ResourceArgs a(argc, args);
  if (!Sprite_IndexValid(a.Int(0))) {
    Resource_Report("Trying to replace non-existing sprite.");
    return;
  }
  // Checked up front because the readers below don't complain: a string given for a number would
  // read as 0, and a number given for the file name as null. A missing argument fails as well,
  // since IsReal and IsString are false past the end.
  bool kinds = a.IsString(1);
  for (int i : {0, 2, 3, 4, 5, 6}) kinds = kinds && a.IsReal(i);
  if (!kinds) {
    Resource_Report("sprite_replace: illegal argument type");
    return;
  }
  // The two literal true values are fixed by this call; the script supplies the others.
  Resource_SetReal(result, Sprite_ReplaceFromFile(a.Int(0), a.Text(1), a.Int(2), true, a.Flag(3), a.Flag(4), true,
                                                  a.Int(5), a.Int(6)));
}

RESOURCE_BUILTIN(F_SpriteDelete) {
  int32_t index = ResourceArgs(argc, args).Int(0);
  // A bad index is reported and the result left as it was, so the script gets no answer from
  // Sprite_Remove.
  if (!Sprite_IndexValid(index)) {
    Resource_Report("Trying to delete non-existing sprite.");
    return;
  }
  Resource_SetReal(result, Sprite_Remove(index));
}

RESOURCE_BUILTIN(F_SpriteDuplicate) {
  int32_t index = ResourceArgs(argc, args).Int(0);
  if (!Sprite_IndexValid(index)) {
    Resource_Report("Trying to duplicate non-existing sprite.");
    return;
  }
  Resource_SetReal(result, Sprite_Clone(index));
}

RESOURCE_BUILTIN(F_SpriteAssign) {
  ResourceArgs a(argc, args);
  // Success leaves the result untouched; failure is known from the report alone.
  if (!Sprite_CopyOnto(a.Int(0), a.Int(1))) Resource_Report("Error assigning a sprite.");
}

RESOURCE_BUILTIN(F_SpriteMerge) {
  ResourceArgs a(argc, args);
  CSprite* destination = Sprite_Lookup(a.Int(0));
  // The destination is tested first, so when both sprites are missing the one report names the
  // destination.
  if (!destination) {
    Resource_Report("Trying to merge to non-existing sprite.");
    return;
  }
  CSprite* source = Sprite_Lookup(a.Int(1));
  if (!source) {
    Resource_Report("Trying to merge from non-existing sprite.");
    return;
  }
  destination->MergeFrames(*source);
}

// Rows with F_ResourceNothing keep calls to those names harmless instead of unknown, and
// F_ResourceUnsupported answers -1 with a log line. F_SpriteSave and F_SpriteSaveStrip are defined
// below the unnamed namespace, so they rely on an earlier declaration to be named here.
const ResourceBuiltin kSpriteBuiltins[] = {
    {"sprite_name", F_SpriteGetName, 1},
    {"sprite_exists", F_SpriteExists, 1},
    {"sprite_get_name", F_SpriteGetName, 1},
    {"sprite_get_number", F_SpriteGetNumber, 1},
    {"sprite_get_width", F_SpriteGetWidth, 1},
    {"sprite_get_height", F_SpriteGetHeight, 1},
    {"sprite_get_transparent", F_SpriteGetTransparent, 1},
    {"sprite_get_smooth", F_SpriteGetSmooth, 1},
    {"sprite_get_preload", F_SpriteGetPreload, 1},
    {"sprite_get_xoffset", F_SpriteGetXOffset, 1},
    {"sprite_get_yoffset", F_SpriteGetYOffset, 1},
    {"sprite_get_bbox_mode", F_SpriteGetBBoxMode, 1},
    {"sprite_get_bbox_left", F_SpriteGetBBoxLeft, 1},
    {"sprite_get_bbox_right", F_SpriteGetBBoxRight, 1},
    {"sprite_get_bbox_top", F_SpriteGetBBoxTop, 1},
    {"sprite_get_bbox_bottom", F_SpriteGetBBoxBottom, 1},
    {"sprite_get_precise", F_SpriteGetPrecise, 1},
    {"sprite_collision_mask", F_SpriteCollisionMask, 9},
    {"sprite_set_cache_size", F_ResourceNothing, 2},
    {"sprite_set_cache_size_ext", F_ResourceNothing, 3},
    {"font_set_cache_size", F_ResourceNothing, 2},
    {"sprite_get_tpe", F_ResourceNothing, 2},
    {"sprite_set_offset", F_SpriteSetOffset, 3},
    {"sprite_set_bbox_mode", F_SpriteSetBBoxMode, 2},
    {"sprite_set_bbox", F_SpriteSetBBox, 5},
    {"sprite_set_precise", F_SpriteSetPrecise, 2},
    {"sprite_set_alpha_from_sprite", F_SpriteSetAlphaFromSprite, 2},
    {"sprite_add", F_SpriteAdd, 6},
    {"sprite_create_from_screen", F_SpriteCreateFromScreen, 8},
    {"sprite_add_from_screen", F_SpriteAddFromScreen, 7},
    {"sprite_create_from_surface", F_SpriteCreateFromSurface, 9},
    {"sprite_add_from_surface", F_SpriteAddFromSurface, 8},
    {"sprite_replace", F_SpriteReplace, 7},
    {"sprite_add_sprite", F_ResourceUnsupported, 1},
    {"sprite_replace_sprite", F_ResourceUnsupported, 2},
    {"sprite_save_strip", F_SpriteSaveStrip, 2},
    {"sprite_delete", F_SpriteDelete, 1},
    {"sprite_duplicate", F_SpriteDuplicate, 1},
    {"sprite_assign", F_SpriteAssign, 2},
    {"sprite_merge", F_SpriteMerge, 2},
    {"sprite_save", F_SpriteSave, 3},
};

}  // namespace

RESOURCE_BUILTIN(F_SpriteSave) {
  ResourceArgs a(argc, args);
  const CSprite* sprite = Sprite_Lookup(a.Int(0));
  if (!sprite) {
    Resource_Report("Trying to save non-existing sprite bitmap.");
    return;
  }
  const char* name = a.Text(2);
  // Text gives null for a missing or non-string argument, so this one test covers those cases as
  // well as an empty name. It comes before the bitmap is built, which saves that work.
  if (!name || !*name) {
    Resource_Report("Trying to save sprite bitmap to empty image file name.");
    return;
  }
  // The frame bitmap belongs to this call and is deleted when it returns.
  std::unique_ptr<TBitmap> bitmap(sprite->GetFrameBitmap(a.Int(1)));
  if (!bitmap) {
    g_pConsoleOutput->Log("sprite_save() failed - no bitmap data available\n");
    return;
  }
  Resource_WriteBitmap(name, *bitmap);
}

RESOURCE_BUILTIN(F_SpriteSaveStrip) {
  ResourceArgs a(argc, args);
  const CSprite* sprite = Sprite_Lookup(a.Int(0));
  if (!sprite) {
    Resource_Report("Trying to save non-existing sprite bitmap.");
    return;
  }
  const char* name = a.Text(1);
  if (!name || !*name) {
    Resource_Report("Trying to save sprite bitmap to empty image file name.");
    return;
  }
  // A sprite without frames writes no file and says nothing.
  if (sprite->frameCount <= 0) return;
  std::vector<const CBitmap32*> frames;
  for (int f = 0; f < sprite->frameCount; ++f) {
    const size_t at = static_cast<size_t>(f);
    // frameCount and the vector are checked separately, because the count alone doesn't prove that
    // the pixels are there. With a frameCount of 3 and two bitmaps, frame 2 fails and no strip is
    // written, rather than one with a gap.
    if (at >= sprite->frameBitmaps.size() || !sprite->frameBitmaps[at]) {
      g_pConsoleOutput->Log("sprite_save_strip() failed - Missing bitmap data\n");
      return;
    }
    // These pointers are borrowed: the sprite still owns the frames, and the list must not outlive
    // this call.
    frames.push_back(sprite->frameBitmaps[at].get());
  }
  // Four frames of 32 by 32 give a strip 128 wide and 32 high. Null means it could not be made,
  // and the call ends without a file.
  std::unique_ptr<CBitmap32> strip(Resource_JoinFrames(frames, sprite->width, sprite->height));
  if (!strip) return;
  // Resource_WriteBitmap takes a TBitmap, so the strip is converted first; both objects are freed
  // on return.
  std::unique_ptr<TBitmap> bitmap(strip->CreateTBitmap());
  if (bitmap) Resource_WriteBitmap(name, *bitmap);
}

void Function_Resource_RegisterSprites() { Resource_RegisterAll(kSpriteBuiltins); }
