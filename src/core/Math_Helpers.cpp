/*
 * Does scalar arithmetic and converts between x/y offsets and a length with a direction.
 * Directions are degrees counter-clockwise from the right while y grows downwards, hence the
 * negated sine. The direction functions narrow to float before computing.
 */
#include <cmath>

#include "core/Function_Math.h"

double g_MathEpsilon = 0.00001;

namespace {
constexpr float kSnapThreshold = 0.00001f;
constexpr float kPiF = 3.1415927f;

// Results whose fractional part is below this are whole numbers with float noise.
double SnapToWhole(float r) {
  // Truncation goes toward zero, so 5.00004 becomes 5 but 4.99996 stays unchanged.
  float whole = std::trunc(r);
  return std::fabs(r - whole) < 0.0001f ? whole : r;
}
}  // namespace

double Math_FAbs(double x) { return std::fabs(x); }
double Math_Abs(double x) { return x < 0 ? -x : x; }
double Math_Sign(double x) { return x > 0 ? 1.0 : (x < 0 ? -1.0 : 0.0); }

double Math_CosSnap(double x) {
  double r = std::cos(x);
  return std::fabs(r) < kSnapThreshold ? 0.0 : r;
}

double Math_Mod(double a, double b) { return std::fmod(a, b); }

double Math_LengthDirX(double length, double direction) {
  float angle = static_cast<float>(direction) * kPiF / 180.0f;
  return SnapToWhole(static_cast<float>(length) * std::cos(angle));
}

double Math_LengthDirY(double length, double direction) {
  float angle = static_cast<float>(direction) * kPiF / 180.0f;
  return SnapToWhole(-(static_cast<float>(length) * std::sin(angle)));
}

double Math_PointDirection(double x1, double y1, double x2, double y2) {
  float dx = static_cast<float>(x2) - static_cast<float>(x1);
  float dy = static_cast<float>(y2) - static_cast<float>(y1);
  if (dx == 0.0f) {
    if (dy > 0.0f) return 270.0;
    if (dy < 0.0f) return 90.0;
    return 0.0;
  }
  // atan2 turns clockwise on screen here, so the sign is flipped: offset (1, 1) gives 45 and
  // returns 315, (1, -1) gives -45 and returns 45.
  float a = std::atan2(dy, dx) * 180.0f / kPiF;
  return a <= 0.0f ? -a : 360.0f - a;
}
