// The sprite draw routines: a frame's page entry handed to the textured-quad routines, after the
// view culling that some of them apply.
#include <cmath>
#include <limits>

#include "core/Console_Log.h"
#include "graphics/device/Colour_Draw.h"
#include "graphics/device/Matrix_Transform.h"
#include "graphics/sprites/Sprite_Class.h"
#include "graphics/device/Surface_Manager.h"

namespace {

// Callers give angles in degrees, while the device routines are handed radians; 90 degrees becomes
// about 1.5708.
constexpr float kDegreesToRadians = 3.1415927f / 180.0f;

struct DrawArea {
  float left, top, right, bottom;
};
constexpr float kFar = std::numeric_limits<float>::max();
// Shared by every sprite and kept until the next set or reset. With limits this far out, none of
// the four differences in OutsideArea comes out above a radius of ordinary size, so nothing is
// culled.
DrawArea g_area{-kFar, -kFar, kFar, kFar};

// True when a sprite drawn at (x, y) cannot reach the draw area.
bool OutsideArea(float x, float y, float rx, float ry) {
  // Treats the sprite as a box reaching rx and ry either side of (x, y). The comparisons are
  // strict, so a box that just touches the edge is still drawn: with left = 100 and rx = 20, x =
  // 80 gives 20 and stays, x = 79 gives 21 and is culled.
  return g_area.top - y > ry || y - g_area.bottom > ry || g_area.left - x > rx || x - g_area.right > rx;
}

bool CullingSuspended() { return g_SurfaceCullingSuspended || !g_SpriteViewCulling; }

// draw_sprite and draw_sprite_general cull while no surface is the target, whatever the 3D mode.
bool PlainCulls() { return Surface_TargetOf(0) < 0 && !CullingSuspended(); }

float Radians(float degrees) { return degrees * kDegreesToRadians; }

}  // namespace

void Sprite_SetDrawArea(float left, float top, float right, float bottom) { g_area = {left, top, right, bottom}; }

void Sprite_ResetDrawArea() { g_area = {-kFar, -kFar, kFar, kFar}; }

// The name may be null, and passing null to %s is undefined, so an empty string takes its place.
void CSprite::DrawFailed() const {
  g_pConsoleOutput->Log("Error attempting to draw sprite %s\n", name ? name : "");
}

// (x, y) is where the origin lands, so the image's top left corner goes at (x - xorigin, y -
// yorigin): origin (16, 16) drawn at (100, 50) starts at (84, 34).
void CSprite::DrawPlain(int frame, float x, float y) {
  if (frameCount <= 0) return;
  if (PlainCulls() && OutsideArea(x, y, static_cast<float>(radius), static_cast<float>(radius))) return;
  // EntryOf expects a frame already reduced into range, so wrapping comes first.
  int f = WrapFrame(frame, frameCount);
  TexturePageEntry entry;
  // The entry is filled in only when EntryOf succeeds; otherwise the frame's own texture is drawn
  // with the same arguments.
  bool drawn = EntryOf(f, entry) ? TexturePageEntry_Draw(&entry, x - xorigin, y - yorigin)
                                 : Texture_Draw(GetFrameTexture(f), x - xorigin, y - yorigin);
  if (!drawn) DrawFailed();
}

void CSprite::DrawTransformed(int frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                              double alpha) {
  if (frameCount <= 0) return;
  // Unlike PlainCulls, this test depends on the 3D mode being off and does not ask whether a
  // surface is the target.
  if (!g_Graphics3DMode && !CullingSuspended()) {
    // Rotation can swing the longer side onto either axis, so the larger scale serves for both.
    // The absolute values keep a mirrored sprite's radius positive: radius 20 with scales -3 and 1
    // gives 60.
    float r = static_cast<float>(radius) * std::max(std::fabs(xscale), std::fabs(yscale));
    if (OutsideArea(x, y, r, r)) return;
  }
  int f = WrapFrame(frame, frameCount);
  TexturePageEntry entry;
  float ox = static_cast<float>(xorigin), oy = static_cast<float>(yorigin), a = Radians(angle);
  bool drawn = EntryOf(f, entry)
                   ? TexturePageEntry_DrawExt(&entry, ox, oy, x, y, xscale, yscale, a, colour, alpha)
                   : Texture_DrawExt(GetFrameTexture(f), ox, oy, x, y, xscale, yscale, a, colour, alpha);
  if (!drawn) DrawFailed();
}

// The sprite's origin is not passed on, so it does not shift the part that is drawn.
void CSprite::DrawGeneral(int frame, float left, float top, float w, float h, float x, float y, float xscale,
                          float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                          double alpha) {
  if (frameCount <= 0) return;
  if (PlainCulls() && OutsideArea(x, y, static_cast<float>(radius) * std::fabs(xscale),
                                  static_cast<float>(radius) * std::fabs(yscale)))
    return;
  int f = WrapFrame(frame, frameCount);
  TexturePageEntry entry;
  float a = Radians(angle);
  bool drawn =
      EntryOf(f, entry)
          ? TexturePageEntry_DrawGeneral(&entry, left, top, w, h, x, y, xscale, yscale, a, c1, c2, c3, c4, alpha)
          : Texture_DrawGeneral(GetFrameTexture(f), left, top, w, h, x, y, xscale, yscale, a, c1, c2, c3, c4, alpha);
  if (!drawn) DrawFailed();
}

// No view culling here, and the angle is fixed at 0.
void CSprite::DrawPart(int frame, float left, float top, float w, float h, float x, float y, float xscale,
                       float yscale, uint32_t colour, double alpha) {
  if (frameCount <= 0) return;
  int f = WrapFrame(frame, frameCount);
  TexturePageEntry entry;
  bool drawn = EntryOf(f, entry)
                   ? TexturePageEntry_DrawPart(&entry, left, top, w, h, x, y, xscale, yscale, 0.0f, colour, alpha)
                   : Texture_DrawPart(GetFrameTexture(f), left, top, w, h, x, y, xscale, yscale, 0.0f, colour, alpha);
  if (!drawn) DrawFailed();
}

void CSprite::DrawStretched(int frame, float x, float y, float w, float h, uint32_t colour, double alpha) {
  // The sprite's size is a divisor below, so zero must be stopped here. An empty target size draws
  // nothing and logs nothing.
  if (frameCount <= 0 || w <= 0.0f || h <= 0.0f || width <= 0 || height <= 0) return;
  int f = WrapFrame(frame, frameCount);
  // A 32 pixel wide sprite stretched to w = 96 gets xscale 3. The origin is passed as 0, so (x, y)
  // is the top left corner whatever the sprite's own origin.
  float xscale = w / static_cast<float>(width), yscale = h / static_cast<float>(height);
  TexturePageEntry entry;
  bool drawn = EntryOf(f, entry)
                   ? TexturePageEntry_DrawExt(&entry, 0.0f, 0.0f, x, y, xscale, yscale, 0.0f, colour, alpha)
                   : Texture_DrawExt(GetFrameTexture(f), 0.0f, 0.0f, x, y, xscale, yscale, 0.0f, colour, alpha);
  if (!drawn) DrawFailed();
}

void CSprite::DrawTiled(int frame, float x, float y, float xscale, float yscale, bool htiled, bool vtiled, float left,
                        float top, float w, float h, uint32_t colour, double alpha) {
  if (frameCount <= 0) return;
  int f = WrapFrame(frame, frameCount);
  float ox = static_cast<float>(xorigin), oy = static_cast<float>(yorigin);
  TexturePageEntry entry;
  bool drawn = EntryOf(f, entry) ? TexturePageEntry_DrawTiled(&entry, ox, oy, x, y, xscale, yscale, htiled, vtiled,
                                                              left, top, w, h, colour, alpha)
                                 : Texture_DrawTiled(GetFrameTexture(f), ox, oy, x, y, xscale, yscale, htiled, vtiled,
                                                     left, top, w, h, colour, alpha);
  if (!drawn) DrawFailed();
}

// The four corners place the image directly, so origin, scale and culling play no part. A frame
// without an entry ends quietly, with no fallback to its texture; only a refused quad is logged.
void CSprite::DrawPos(int frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                      uint32_t colour, double alpha) {
  if (frameCount <= 0) return;
  TexturePageEntry entry;
  // Only frames with a page entry have the quad this needs.
  if (!EntryOf(WrapFrame(frame, frameCount), entry)) return;
  if (!TexturePageEntry_DrawPos(&entry, x1, y1, x2, y2, x3, y3, x4, y4, colour, alpha)) DrawFailed();
}
