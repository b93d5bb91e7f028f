// How the sprite and background modules plug into the rest of the engine: the chunk readers and
// resets of the loader, resource names for the constant resolver, and the mask tests that the
// instances' collision checks call.
#include <cmath>

#include "core/compiler/Code_Constant.h"
#include "core/values/Number_Convert.h"
#include "graphics/sprites/Background_Class.h"
#include "graphics/sprites/Background_Main.h"
#include "graphics/sprites/Sprite_Class.h"
#include "graphics/sprites/Sprite_Main.h"
#include "world/gamedata/Chunk_Readers.h"
#include "world/instances/Instance_Hooks.h"

namespace {

// All the mask tests turn the fractional frame position into an index through this one function,
// so they agree on the frame being shown.
int FrameOf(const SpriteMaskPlace& place) { return Convert::FloorToInt32(place.frame); }

// The box comes from the caller's placement and is not the sprite's own bbox, which LookupMask
// reports separately.
SpriteRect BoxOf(const SpriteMaskPlace& place) { return SpriteRect{place.left, place.top, place.right, place.bottom}; }

SpritePlacement PlacementOf(const SpriteMaskPlace& place) {
  return SpritePlacement{place.x, place.y, place.xscale, place.yscale, place.angle};
}

// Copies the values out, so the caller holds no pointer into the sprite table. A null `out` turns
// the call into a plain test for existence.
bool LookupMask(int32_t sprite, SpriteMaskInfo* out) {
  const CSprite* s = Sprite_Lookup(sprite);
  if (!s) return false;
  if (out) {
    out->frames = s->frameCount;
    out->left = s->bbox.left;
    out->top = s->bbox.top;
    out->right = s->bbox.right;
    out->bottom = s->bbox.bottom;
    out->xorigin = s->xorigin;
    out->yorigin = s->yorigin;
    out->precise = s->precise;
  }
  return true;
}

// The lookup runs on every call because a sprite may be removed between tests; an empty slot
// counts as no hit. Unlike the other shapes, a point is tested without passing the instance's box.
bool HitsPoint(int32_t sprite, const SpriteMaskPlace& place, int32_t px, int32_t py) {
  const CSprite* s = Sprite_Lookup(sprite);
  return s && s->MaskHitsPoint(FrameOf(place), PlacementOf(place), px, py);
}

bool HitsRectangle(int32_t sprite, const SpriteMaskPlace& place, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const CSprite* s = Sprite_Lookup(sprite);
  return s && s->MaskHitsRectangle(FrameOf(place), BoxOf(place), PlacementOf(place), x1, y1, x2, y2);
}

bool HitsEllipse(int32_t sprite, const SpriteMaskPlace& place, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const CSprite* s = Sprite_Lookup(sprite);
  return s && s->MaskHitsEllipse(FrameOf(place), BoxOf(place), PlacementOf(place), x1, y1, x2, y2);
}

bool HitsLine(int32_t sprite, const SpriteMaskPlace& place, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const CSprite* s = Sprite_Lookup(sprite);
  return s && s->MaskHitsLine(FrameOf(place), BoxOf(place), PlacementOf(place), x1, y1, x2, y2);
}

// Both sprites must exist. Each side brings its own frame, box and placement, so two instances of
// the same sprite can be compared at different frames.
bool OverlapsSprite(int32_t sprite, const SpriteMaskPlace& place, int32_t otherSprite,
                    const SpriteMaskPlace& otherPlace) {
  const CSprite* s = Sprite_Lookup(sprite);
  const CSprite* o = Sprite_Lookup(otherSprite);
  return s && o &&
         s->MaskOverlapsSprite(FrameOf(place), BoxOf(place), PlacementOf(place), *o, FrameOf(otherPlace),
                               BoxOf(otherPlace), PlacementOf(otherPlace));
}

// Either size pointer may be null when the caller wants just one value or only wants to know that
// the background exists.
bool BackgroundSize(int32_t background, int32_t* width, int32_t* height) {
  const CBackgroundImage* b = Background_Lookup(background);
  if (!b) return false;
  if (width) *width = b->GetWidth();
  if (height) *height = b->GetHeight();
  return true;
}

}  // namespace

// Only registers function pointers and loads nothing itself. The readers must be in place before
// the loader reaches the SPRT and BGND chunks, and the name finders before names are resolved.
void Sprite_InstallModule() {
  Chunk_SetReader("SPRT", Sprite_LoadChunk);
  Chunk_SetReader("BGND", Background_LoadChunk);
  Chunk_SetModuleReset(ModuleReset::Sprites, Sprite_ResetTable);
  Chunk_SetModuleReset(ModuleReset::Backgrounds, Background_ResetTable);
  Code_Constant_SetResourceFinder(ConstantResource::Sprite, Sprite_FindByName);
  Code_Constant_SetResourceFinder(ConstantResource::Background, Background_FindByName);
  // Starts from the current hooks and replaces seven of them, so that any other field keeps its
  // value when the set is written back.
  InstanceSpriteHooks hooks = Instance_SpriteHooks();
  hooks.lookup = LookupMask;
  hooks.hitsPoint = HitsPoint;
  hooks.hitsRectangle = HitsRectangle;
  hooks.hitsEllipse = HitsEllipse;
  hooks.hitsLine = HitsLine;
  hooks.overlapsSprite = OverlapsSprite;
  hooks.backgroundSize = BackgroundSize;
  Instance_SetSpriteHooks(hooks);
}
