// The collision tests of an instance against a point, a rectangle, an ellipse, a line and another
// instance: the bounding box decides first, then the sprite's mask when precision is asked for.
#include <algorithm>
#include <cmath>

#include "core/values/Number_Convert.h"
#include "world/instances/Instance_Class.h"
#include "world/instances/Instance_Hooks.h"

namespace {

int32_t Nearest(float value) { return Convert::RoundToInt32(value); }

// Reads the stored box as it stands, so the caller must have run UpdateBoundingBox first, as the
// collision methods here do.
SpriteMaskPlace PlaceOf(const CRunInstance& i) {
  return SpriteMaskPlace{i.image_index,    i.bbox_left,    i.bbox_top,     i.bbox_right,  i.bbox_bottom,
                         Nearest(i.x),     Nearest(i.y),   i.image_xscale, i.image_yscale, i.image_angle};
}

// The mask sprite with at least one frame, or false.
bool MaskWithFrames(const CRunInstance& i, SpriteMaskInfo* info) {
  return Sprite_Lookup(i.MaskSprite(), info) && info->frames > 0;
}

// True when the box misses the normalised rectangle.
bool RejectByRectangle(const CRunInstance& i, float minX, float minY, float maxX, float maxY) {
  // The box's right and bottom are inclusive pixels, so its far edge lies one further. A box with
  // left 10 and right 19 is missed by a rectangle starting at x = 20 but hit by one starting at
  // 19.5; one ending exactly at 10 still hits.
  return static_cast<float>(i.bbox_right + 1) <= minX || static_cast<float>(i.bbox_left) > maxX ||
         static_cast<float>(i.bbox_bottom + 1) <= minY || static_cast<float>(i.bbox_top) > maxY;
}

using MaskTest = bool (*)(int32_t, const SpriteMaskPlace&, int32_t, int32_t, int32_t, int32_t);

// The precise step shared by the rectangle, ellipse and line tests. Without the sprite module's
// mask test the box answer stands.
bool PreciseStep(CRunInstance& i, bool precise, MaskTest test, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  // Decided before the mask look-up, so a query that isn't precise hits on the box alone even when
  // the instance has no sprite frames.
  if (!precise || !i.precise) return true;
  SpriteMaskInfo info;
  if (!MaskWithFrames(i, &info)) return false;
  if (!test) return true;
  return test(i.MaskSprite(), PlaceOf(i), x1, y1, x2, y2);
}

}  // namespace

bool CRunInstance::CollisionPoint(float px, float py, bool askPrecise) {
  if (marked) return false;
  UpdateBoundingBox();
  // Half-open like the rectangle test's far edge; written as a negated "inside", so a NaN
  // coordinate counts as a miss.
  if (!(static_cast<float>(bbox_left) <= px && px < static_cast<float>(bbox_right + 1) &&
        static_cast<float>(bbox_top) <= py && py < static_cast<float>(bbox_bottom + 1)))
    return false;
  SpriteMaskInfo info;
  // Unlike in PreciseStep, frames are required even for a plain box answer.
  if (!MaskWithFrames(*this, &info)) return false;
  if (!askPrecise || !info.precise) return true;
  auto test = Instance_SpriteHooks().hitsPoint;
  if (!test) return true;
  return test(MaskSprite(), PlaceOf(*this), Nearest(px), Nearest(py));
}

bool CRunInstance::CollisionRectangle(float x1, float y1, float x2, float y2, bool askPrecise) {
  if (marked) return false;
  UpdateBoundingBox();
  if (RejectByRectangle(*this, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)))
    return false;
  return PreciseStep(*this, askPrecise, Instance_SpriteHooks().hitsRectangle, Nearest(x1), Nearest(y1), Nearest(x2),
                     Nearest(y2));
}

bool CRunInstance::CollisionEllipse(float x1, float y1, float x2, float y2, bool askPrecise) {
  if (marked) return false;
  UpdateBoundingBox();
  if (RejectByRectangle(*this, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)))
    return false;
  // Sorted after rounding, so the half-axes below cannot be negative.
  int32_t ix1 = Nearest(x1), iy1 = Nearest(y1), ix2 = Nearest(x2), iy2 = Nearest(y2);
  if (ix1 > ix2) std::swap(ix1, ix2);
  if (iy1 > iy2) std::swap(iy1, iy2);
  int32_t hw = (ix2 - ix1) / 2, hh = (iy2 - iy1) / 2;
  // A half-axis of 0 (equal or neighbouring ends) leaves no ellipse to divide by: the rectangle
  // decides.
  if (hw == 0 || hh == 0)
    return CollisionRectangle(x1, y1, x2, y2, askPrecise);
  int32_t cx = (ix1 + ix2) / 2, cy = (iy1 + iy2) / 2;
  auto inside = [&](int32_t a, int32_t b) {
    double dx = static_cast<double>(a - cx) / hw, dy = static_cast<double>(b - cy) / hh;
    return dx * dx + dy * dy <= 1.0;
  };
  // The rectangles already overlap, so a box spanning the centre's column or row meets the
  // ellipse. Otherwise the box lies in one quadrant and a corner decides: with centre 10 and
  // half-axes 10, a nearest corner at (16, 16) gives 0.72 and touches, while (18, 18) gives 1.28
  // and misses.
  bool touching = (cx >= bbox_left && cx <= bbox_right) || (cy >= bbox_top && cy <= bbox_bottom) ||
                  inside(bbox_left, bbox_top) || inside(bbox_left, bbox_bottom) || inside(bbox_right, bbox_top) ||
                  inside(bbox_right, bbox_bottom);
  if (!touching) return false;
  return PreciseStep(*this, askPrecise, Instance_SpriteHooks().hitsEllipse, ix1, iy1, ix2, iy2);
}

bool CRunInstance::CollisionLine(float x1, float y1, float x2, float y2, bool askPrecise) {
  if (marked) return false;
  UpdateBoundingBox();
  if (RejectByRectangle(*this, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)))
    return false;
  // Whole ends are swapped, keeping the slope; both clips below need x1 <= x2.
  if (x1 > x2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  float left = static_cast<float>(bbox_left), right1 = static_cast<float>(bbox_right + 1);
  // The rejection above ensures x2 >= left, so x2 - x1 is positive here. A line from (0, 0) to
  // (100, 50) against left 20 now starts at (20, 10).
  if (left > x1) {
    y1 = y1 + (y2 - y1) * (left - x1) / (x2 - x1);
    x1 = left;
  }
  if (right1 < x2) {
    // Works from the already clipped start: with right1 = 60, y2 = 10 + 40 * 40 / 80 = 30.
    y2 = y1 + (y2 - y1) * (right1 - x1) / (x2 - x1);
    x2 = right1;
  }
  float top = static_cast<float>(bbox_top), bottom1 = static_cast<float>(bbox_bottom + 1);
  // Only the part within the box's columns counts now: with top 40, the clipped ends 10 and 30
  // both lie above, so the line misses although its bounding rectangle overlapped.
  if ((y1 < top && y2 < top) || (y1 >= bottom1 && y2 >= bottom1)) return false;
  return PreciseStep(*this, askPrecise, Instance_SpriteHooks().hitsLine, Nearest(x1), Nearest(y1), Nearest(x2),
                     Nearest(y2));
}

bool CRunInstance::CollisionInstance(CRunInstance* other, bool askPrecise) {
  if (!other || other == this || marked || other->marked) return false;
  UpdateBoundingBox();
  other->UpdateBoundingBox();
  // Adjacent boxes don't collide: 0 to 9 against 10 to 19 fails because 10 < 10 is false.
  if (!(bbox_left < other->bbox_right + 1 && other->bbox_left < bbox_right + 1 && bbox_top < other->bbox_bottom + 1 &&
        other->bbox_top < bbox_bottom + 1))
    return false;
  SpriteMaskInfo mine, theirs;
  if (!MaskWithFrames(*this, &mine) || !MaskWithFrames(*other, &theirs)) return false;
  // One sprite with per-pixel masks is enough to need the mask test.
  if (!askPrecise || (!mine.precise && !theirs.precise)) return true;
  auto test = Instance_SpriteHooks().overlapsSprite;
  if (!test) return true;
  return test(MaskSprite(), PlaceOf(*this), other->MaskSprite(), PlaceOf(*other));
}
