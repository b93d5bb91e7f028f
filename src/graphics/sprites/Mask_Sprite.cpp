// Per-pixel collision masks of sprites: building them from frame bitmaps or shapes, and the
// mask-level hit tests that run after the caller's bounding-box test has passed.
#include <algorithm>
#include <cmath>
#include <utility>

#include "core/values/Number_Convert.h"
#include "graphics/images/Bitmap_Working.h"
#include "graphics/sprites/Sprite_Class.h"

namespace {

constexpr float kPi = 3.1415927f;
// Angles smaller than this, in degrees, count as no rotation.
constexpr float kNoAngle = 0.0001f;

// Both ends are inclusive: left equal to right is one column, and only left greater than right is
// empty.
struct Span {
  int32_t left, top, right, bottom;
  bool Empty() const { return left > right || top > bottom; }
};

// The two corners may come in either order, but the box must be ordered. A box spanning 10 to 20
// with x1 = 25 and x2 = 15 gives columns 15 to 20.
Span Intersect(const SpriteRect& box, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  return Span{std::max(box.left, std::min(x1, x2)), std::max(box.top, std::min(y1, y2)),
              std::min(box.right, std::max(x1, x2)), std::min(box.bottom, std::max(y1, y2))};
}

// Room point to the sprite's own pixel space (inverse of a counter-clockwise rotation in a
// y-down frame, then the scale and the origin).
void ToLocal(const SpritePlacement& at, int32_t xorigin, int32_t yorigin, float px, float py, float* lx, float* ly) {
  float dx = px - static_cast<float>(at.x), dy = py - static_cast<float>(at.y);
  // Negated to undo the sprite's rotation. With the sprite at (100, 100), angle 90, scale 1 and
  // origin 0, the room point (100, 90) has dy = -10 and s = -1, so it lands on local (10, 0).
  float r = -at.angle * kPi / 180.0f;
  float c = std::cos(r), s = std::sin(r);
  *lx = (dx * c + dy * s) / at.xscale + static_cast<float>(xorigin);
  *ly = (dy * c - dx * s) / at.yscale + static_cast<float>(yorigin);
}

// When this holds, room to local is a whole-pixel shift, and the loops can skip the trigonometry
// and the rounding.
bool Unscaled(const SpritePlacement& at) { return at.xscale == 1.0f && at.yscale == 1.0f && std::fabs(at.angle) < kNoAngle; }

}  // namespace

// With masksPresent false the hit tests answer true for whatever passed the box test, so this
// turns a sprite back to box collisions.
void CSprite::FreeMasks() {
  masks.clear();
  masksPresent = false;
}

// Masks are made only for precise, transparent sprites with frames of their own; the others end up
// with none, as the old ones are freed first.
void CSprite::BuildPreciseMasks() {
  FreeMasks();
  if (!precise || !transparent || HasGameEntries() || frameCount <= 0) return;
  const size_t pixels = static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0));
  for (const auto& bitmap : frameBitmaps) {
    std::vector<uint8_t> mask(pixels, 0);
    const uint32_t* source = bitmap->GetPixels();
    // A bitmap of another size keeps its all-zero mask, which hits nothing but holds the frame's
    // place in the list. A pixel counts as soon as its top byte is not 0: 0x01000000 is solid,
    // 0x00FFFFFF is not.
    if (source && bitmap->GetWidth() == width && bitmap->GetHeight() == height)
      for (size_t i = 0; i < pixels; ++i) mask[i] = source[i] > 0x00FFFFFFu ? 1 : 0;
    masks.push_back(std::move(mask));
  }
  masksPresent = true;
}

// Fills one mask: kind 0 goes by the bitmap's alpha, 1 fills the box, 2 draws an ellipse in it and
// 3 a diamond; another kind marks nothing. The solid pixels of `previous` are then added, which is
// how the shared mask grows frame by frame.
void CSprite::BuildMaskFrame(const std::vector<uint8_t>* previous, std::vector<uint8_t>& mask,
                             const CBitmap32* bitmap, int w, int h, const SpriteRect& box, int kind,
                             uint32_t tolerance) {
  const size_t pixels = static_cast<size_t>(std::max(w, 0)) * static_cast<size_t>(std::max(h, 0));
  mask.assign(pixels, 0);
  if (kind == 0) {
    const uint32_t* source = bitmap ? bitmap->GetPixels() : nullptr;
    if (source && bitmap->GetWidth() == w && bitmap->GetHeight() == h)
      for (size_t i = 0; i < pixels; ++i) mask[i] = (source[i] & 0xFF000000u) > tolerance ? 1 : 0;
  } else if (kind >= 1 && kind <= 3) {
    int32_t cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
    // The extra half pixel keeps the outermost pixels inside. For a box from 0 to 10, cx is 5 and
    // rx is 5.5, so column 10 on the centre row gives 5 / 5.5 = 0.91, below 1.
    float rx = static_cast<float>(cx - box.left) + 0.5f, ry = static_cast<float>(cy - box.top) + 0.5f;
    // The box may reach past the image; only its part inside is marked.
    int32_t top = std::max(box.top, 0), bottom = std::min(box.bottom, h - 1);
    int32_t left = std::max(box.left, 0), right = std::min(box.right, w - 1);
    for (int32_t y = top; y <= bottom; ++y) {
      for (int32_t x = left; x <= right; ++x) {
        bool solid = true;
        if (kind != 1) {
          if (rx <= 0.0f || ry <= 0.0f) continue;
          float ex = static_cast<float>(x - cx) / rx, ey = static_cast<float>(y - cy) / ry;
          // At 3 pixels from the centre both ways with radii of 5.5, each ratio is 0.545: the
          // squares sum to 0.60, inside the ellipse, while the plain sum of 1.09 is outside the
          // diamond.
          solid = kind == 2 ? ex * ex + ey * ey < 1.0f : std::fabs(ex) + std::fabs(ey) < 1.0f;
        }
        if (solid) mask[static_cast<size_t>(y) * static_cast<size_t>(w) + x] = 1;
      }
    }
  }
  if (previous)
    for (size_t i = 0; i < std::min(pixels, previous->size()); ++i)
      if ((*previous)[i]) mask[i] = 1;
}

void CSprite::BuildCollisionMask(bool separate, int mode, const SpriteRect& rect, int kind, uint32_t tolerance) {
  FreeMasks();
  if (HasGameEntries()) return;
  // The box is settled before the masks because the shape kinds are drawn into it. A mode outside
  // 0 to 2 leaves both the box and bboxMode as they were.
  if (mode == 0 || mode == 1) bbox = {0, 0, width - 1, height - 1};
  else if (mode == 2) bbox = rect;
  if (mode >= 0 && mode <= 2) bboxMode = mode;
  if (frameBitmaps.empty()) return;
  if (separate) {
    for (const auto& bitmap : frameBitmaps) {
      std::vector<uint8_t> mask;
      BuildMaskFrame(nullptr, mask, bitmap.get(), width, height, bbox, kind, tolerance);
      masks.push_back(std::move(mask));
    }
  } else {
    // One shared mask: every frame's shape joined together; frame numbers wrap onto it.
    std::vector<uint8_t> shared;
    for (const auto& bitmap : frameBitmaps) {
      std::vector<uint8_t> mask;
      // `shared` is empty only for the first frame, which has nothing to be joined with.
      BuildMaskFrame(shared.empty() ? nullptr : &shared, mask, bitmap.get(), width, height, bbox, kind, tolerance);
      shared = std::move(mask);
    }
    masks.push_back(std::move(shared));
  }
  masksPresent = true;
}

// Pixels outside the image miss even without masks, while inside it a sprite without masks is
// solid throughout. The frame wraps over the number of masks: with 2 masks, frame 5 uses mask 1.
// The last size test covers a mask whose length does not match the present width and height.
bool CSprite::MaskPixel(int frame, int32_t lx, int32_t ly) const {
  if (lx < 0 || ly < 0 || lx >= width || ly >= height) return false;
  if (!masksPresent) return true;
  if (masks.empty()) return false;
  const std::vector<uint8_t>& mask = masks[static_cast<size_t>(WrapFrame(frame, static_cast<int>(masks.size())))];
  size_t at = static_cast<size_t>(ly) * static_cast<size_t>(width) + static_cast<size_t>(lx);
  return at < mask.size() && mask[at] != 0;
}

// A room pixel against the transformed mask, local coordinates rounded down.
bool CSprite::LocalHit(int frame, const SpritePlacement& at, float px, float py) const {
  float lx, ly;
  ToLocal(at, xorigin, yorigin, px, py, &lx, &ly);
  return MaskPixel(frame, Convert::FloorToInt32(lx), Convert::FloorToInt32(ly));
}

bool CSprite::MaskHitsPoint(int frame, const SpritePlacement& at, int32_t px, int32_t py) const {
  if (!masksPresent) return true;
  if (frameCount <= 0) return false;
  if (std::fabs(at.angle) < kNoAngle) {
    // With at.x = 100, xscale 2 and origin 4, px = 107 gives 7 / 2 + 4 = 7.5, column 7. Rounding
    // down matters left of the image, where -0.5 must become -1 and miss.
    float lx = static_cast<float>(px - at.x) / at.xscale + static_cast<float>(xorigin);
    float ly = static_cast<float>(py - at.y) / at.yscale + static_cast<float>(yorigin);
    return MaskPixel(frame, Convert::FloorToInt32(lx), Convert::FloorToInt32(ly));
  }
  return LocalHit(frame, at, static_cast<float>(px), static_cast<float>(py));
}

bool CSprite::MaskHitsRectangle(int frame, const SpriteRect& box, const SpritePlacement& at, int32_t x1, int32_t y1,
                                int32_t x2, int32_t y2) const {
  if (!masksPresent) return true;
  if (frameCount <= 0) return false;
  // Only pixels shared by the box and the rectangle are tried; if there are none the loops do not
  // run and the answer is false.
  Span span = Intersect(box, x1, y1, x2, y2);
  bool plain = Unscaled(at);
  for (int32_t y = span.top; y <= span.bottom; ++y)
    for (int32_t x = span.left; x <= span.right; ++x) {
      bool hit = plain ? MaskPixel(frame, xorigin + x - at.x, yorigin + y - at.y)
                       : LocalHit(frame, at, static_cast<float>(x), static_cast<float>(y));
      if (hit) return true;
    }
  return false;
}

bool CSprite::MaskHitsEllipse(int frame, const SpriteRect& box, const SpritePlacement& at, int32_t x1, int32_t y1,
                              int32_t x2, int32_t y2) const {
  if (!masksPresent) return true;
  if (frameCount <= 0) return false;
  // The ends are put in order so that the half axes below are not negative.
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  int32_t cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, rx = (x2 - x1) / 2, ry = (y2 - y1) / 2;
  // A flat ellipse has no inside to divide by: its rectangle is tested.
  if (rx == 0 || ry == 0) return MaskHitsRectangle(frame, box, at, x1, y1, x2, y2);
  Span span = Intersect(box, x1, y1, x2, y2);
  bool plain = Unscaled(at);
  for (int32_t y = span.top; y <= span.bottom; ++y)
    for (int32_t x = span.left; x <= span.right; ++x) {
      double ex = static_cast<double>(x - cx) / rx, ey = static_cast<double>(y - cy) / ry;
      // The edge itself counts: for x from 10 to 20, cx is 15 and rx is 5, so x = 20 on the centre
      // row gives exactly 1.0 and is tested.
      if (ex * ex + ey * ey > 1.0) continue;
      bool hit = plain ? MaskPixel(frame, xorigin + x - at.x, yorigin + y - at.y)
                       : LocalHit(frame, at, static_cast<float>(x), static_cast<float>(y));
      if (hit) return true;
    }
  return false;
}

bool CSprite::MaskHitsLine(int frame, const SpriteRect& box, const SpritePlacement& at, int32_t x1, int32_t y1,
                           int32_t x2, int32_t y2) const {
  if (!masksPresent) return true;
  if (frameCount <= 0) return false;
  // Level and upright lines are one-pixel-wide rectangles; sending them away here also keeps the
  // slopes from dividing by zero.
  if (x1 == x2 || y1 == y2) return MaskHitsRectangle(frame, box, at, x1, y1, x2, y2);
  // Both coordinates are swapped so the line stays the same. Afterwards x rises from x1 to x2, as
  // the last loop needs, but y may still fall.
  if (x1 > x2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  const float slopeY = static_cast<float>(y2 - y1) / static_cast<float>(x2 - x1);
  // The longer axis is stepped so that the line has no gaps: from (0, 0) to (2, 10), stepping x
  // would test 3 points, while stepping y tests 11.
  if (std::abs(x2 - x1) < std::abs(y2 - y1)) {
    // Steep: one point per row shared with the box.
    const float slopeX = static_cast<float>(x2 - x1) / static_cast<float>(y2 - y1);
    int32_t from = std::max(std::min(y1, y2), box.top), to = std::min(std::max(y1, y2), box.bottom);
    for (int32_t y = from; y <= to; ++y) {
      float x = static_cast<float>(x1) + static_cast<float>(y - y1) * slopeX;
      if (LocalHit(frame, at, x, static_cast<float>(y))) return true;
    }
    return false;
  }
  // Clipping to the box only skips steps; y is still worked out from the true start x1, so the
  // line does not shift.
  int32_t from = std::max(x1, box.left), to = std::min(x2, box.right);
  for (int32_t x = from; x <= to; ++x) {
    float y = static_cast<float>(y1) + static_cast<float>(x - x1) * slopeY;
    if (LocalHit(frame, at, static_cast<float>(x), y)) return true;
  }
  return false;
}

// There is no early answer for a sprite without masks: MaskPixel treats it as solid over its whole
// image, so a precise sprite can be tested against a box-only one.
bool CSprite::MaskOverlapsSprite(int frame, const SpriteRect& box, const SpritePlacement& at, const CSprite& other,
                                 int otherFrame, const SpriteRect& otherBox, const SpritePlacement& otherAt) const {
  if (frameCount <= 0 || other.frameCount <= 0) return false;
  Span span = Intersect(box, otherBox.left, otherBox.top, otherBox.right, otherBox.bottom);
  if (span.Empty()) return false;
  // The whole-pixel path needs angles of exactly 0, so a tiny angle that Unscaled accepts still
  // goes through the loop below.
  if (Unscaled(at) && Unscaled(otherAt) && at.angle == 0.0f && otherAt.angle == 0.0f) {
    for (int32_t y = span.top; y <= span.bottom; ++y)
      for (int32_t x = span.left; x <= span.right; ++x)
        if (MaskPixel(frame, xorigin + x - at.x, yorigin + y - at.y) &&
            other.MaskPixel(otherFrame, other.xorigin + x - otherAt.x, other.yorigin + y - otherAt.y))
          return true;
    return false;
  }
  // Local coordinates are truncated toward zero here: -0.5 counts as column 0.
  for (int32_t y = span.top; y <= span.bottom; ++y)
    for (int32_t x = span.left; x <= span.right; ++x) {
      float lx, ly, ox, oy;
      ToLocal(at, xorigin, yorigin, static_cast<float>(x), static_cast<float>(y), &lx, &ly);
      // LocalHit cannot stand in here, because it rounds down: -0.5 would become -1 and miss. The
      // other sprite's point is worked out only where this one is solid.
      if (!MaskPixel(frame, Convert::TruncToInt32(lx), Convert::TruncToInt32(ly))) continue;
      ToLocal(otherAt, other.xorigin, other.yorigin, static_cast<float>(x), static_cast<float>(y), &ox, &oy);
      if (other.MaskPixel(otherFrame, Convert::TruncToInt32(ox), Convert::TruncToInt32(oy))) return true;
    }
  return false;
}
