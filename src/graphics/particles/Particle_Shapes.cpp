/*
 * Draws each particle shape from a formula instead of loading an image. For every pixel, the
 * public function passes the offset from the image centre to a per-shape alpha function, which
 * builds its answer from distances, soft edges and noise, and packs the result over white. Nothing
 * is stored between calls and the noise depends only on position and seed, so a shape comes out
 * the same each time.
 */
#include "graphics/particles/Particle_Shapes.h"

#include <algorithm>
#include <cmath>

#include "graphics/particles/Particle_Main.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kCentre = kParticleShapeSize / 2.0;

double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
// Full inside `edge`, fading to nothing over one pixel outside it (a soft, anti-aliased edge).
double Inside(double distanceOutside) { return Clamp01(0.5 - distanceOutside); }

// A smooth, repeatable noise in [0, 1] for the cloudy shapes.
double Hash(int x, int y, int seed) {
  // The sum is unsigned so that overflow wraps and negative coordinates convert predictably;
  // signed arithmetic would be undefined on overflow.
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
               static_cast<uint32_t>(seed) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
}
double ValueNoise(double x, double y, int seed) {
  // Floor, not truncation, keeps the fraction in 0 to 1 left of the centre: x = -0.25 gives cell
  // -1 and fraction 0.75.
  int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
  double fx = x - ix, fy = y - iy;
  // Eases the fraction so the slope is zero at cell borders, which hides the grid: 0.25 becomes
  // 0.15625.
  fx = fx * fx * (3 - 2 * fx);
  fy = fy * fy * (3 - 2 * fy);
  double a = Hash(ix, iy, seed), b = Hash(ix + 1, iy, seed), c = Hash(ix, iy + 1, seed), d = Hash(ix + 1, iy + 1, seed);
  return (a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy;
}
double Cloudy(double x, double y, int seed) {
  double sum = 0, scale = 1, weight = 0.5;
  for (int octave = 0; octave < 3; ++octave, scale *= 2, weight *= 0.5)
    sum += weight * ValueNoise(x * scale / 12, y * scale / 12, seed + octave);
  // The weights 0.5, 0.25 and 0.125 add up to 0.875, so this brings the sum back to 0 to 1.
  return sum / 0.875;
}

// The distance from a point to a segment from the origin to (ex, ey).
double SegmentDistance(double px, double py, double ex, double ey) {
  // Clamping the projection makes points beyond an end measure to that end. The segment must not
  // have zero length, since its squared length is the divisor.
  double t = Clamp01((px * ex + py * ey) / (ex * ex + ey * ey));
  return std::hypot(px - t * ex, py - t * ey);
}

// Inside a five-pointed star of outer radius R: a point is inside when it lies within the
// pentagram's triangles, tested through the star's polar edge.
double Star(double x, double y) {
  const double outer = 30, inner = 12;
  // Rows grow downwards, so y is negated; the quarter turn puts a tip at the top.
  double r = std::hypot(x, y), theta = std::atan2(-y, x) - kPi / 2;
  double sector = 2 * kPi / 5;
  // fmod keeps the sign of its input, so the second pass moves negative angles into 0 to 72
  // degrees.
  double a = std::fmod(std::fmod(theta, sector) + sector, sector);
  // Each sector mirrors about its middle, so one edge serves all ten: 50 degrees folds to 22.
  if (a > sector / 2) a = sector - a;
  // The edge from the tip (outer, angle 0) to the notch (inner, angle sector / 2).
  double tx = outer, ty = 0, nx = inner * std::cos(sector / 2), ny = inner * std::sin(sector / 2);
  double px = r * std::cos(a), py = r * std::sin(a);
  double cross = (nx - tx) * (py - ty) - (ny - ty) * (px - tx);
  double length = std::hypot(nx - tx, ny - ty);
  // The cross product is positive on the centre's side; divided by the edge length it is a
  // distance, negated because Inside expects positive values outside.
  return Inside(-cross / length);
}

double Snowflake(double x, double y) {
  double best = 1e9;
  for (int arm = 0; arm < 6; ++arm) {
    double angle = arm * kPi / 3, ex = std::cos(angle) * 28, ey = std::sin(angle) * 28;
    best = std::min(best, SegmentDistance(x, y, ex, ey));
    // Two small branches on each arm.
    double bx = std::cos(angle) * 16, by = std::sin(angle) * 16;
    // Branches start 16 along the 28-long arm, 45 degrees to either side; subtracting that point
    // makes it the segment's origin.
    for (int side = -1; side <= 1; side += 2) {
      double branch = angle + side * kPi / 4;
      best = std::min(best, SegmentDistance(x - bx, y - by, std::cos(branch) * 8, std::sin(branch) * 8));
    }
  }
  return Inside(best - 1.0);
}

double Alpha(int shape, double x, double y) {
  double r = std::hypot(x, y);
  switch (shape) {
    case PT_SHAPE_PIXEL:
      return Inside(r - 2.5);
    case PT_SHAPE_DISK:
      return Inside(r - 30);
    case PT_SHAPE_SQUARE:
      return Inside(std::max(std::fabs(x), std::fabs(y)) - 28);
    case PT_SHAPE_LINE:
      return Inside(std::fabs(y) - 5) * Inside(std::fabs(x) - 31);
    case PT_SHAPE_STAR:
      return Star(x, y);
    case PT_SHAPE_CIRCLE:
      return Inside(std::fabs(r - 28) - 1);
    case PT_SHAPE_RING:
      // The cube keeps the middle faint: halfway out, at r = 15, alpha is 0.125.
      return Inside(r - 30) * std::pow(Clamp01(r / 30), 3);
    case PT_SHAPE_SPHERE:
      return Clamp01(1 - r / 30);
    case PT_SHAPE_FLARE:
      return Clamp01(std::max(Inside(r - 3), std::exp(-r / 7)) * Inside(r - 31));
    case PT_SHAPE_SPARK: {
      // The cosine peaks every 45 degrees, giving eight rays, and the high power makes them
      // narrow.
      double rays = std::pow(std::fabs(std::cos(4 * std::atan2(y, x))), 40);
      return Clamp01(std::max(rays, Inside(r - 2)) * (1 - r / 31));
    }
    case PT_SHAPE_EXPLOSION:
      return Clamp01((Cloudy(x, y, 11) * 1.6 - 0.2) * (1 - r / 30) * 1.8);
    case PT_SHAPE_CLOUD:
      return Clamp01((Cloudy(x, y, 23) * 1.4 - 0.2) * (1 - r / 30) * 0.6);
    case PT_SHAPE_SMOKE:
      return Clamp01(Cloudy(x / 2, y / 2, 37) * (1 - r / 30) * 1.2);
    case PT_SHAPE_SNOW:
      return Snowflake(x, y);
    default:
      return 0;
  }
}

}  // namespace

std::vector<uint32_t> ParticleShape_MakePixels(int shape) {
  if (shape < 0 || shape >= PT_SHAPE_COUNT) return {};
  std::vector<uint32_t> pixels(kParticleShapeSize * kParticleShapeSize);
  for (int row = 0; row < kParticleShapeSize; ++row) {
    for (int column = 0; column < kParticleShapeSize; ++column) {
      // Sampling at pixel centres gives offsets from -31.5 to 31.5, so the image is symmetric
      // about its centre.
      double a = Alpha(shape, column + 0.5 - kCentre, row + 0.5 - kCentre);
      uint32_t alpha = static_cast<uint32_t>(std::lround(Clamp01(a) * 255));
      // Colour stays white even where alpha is 0, so filtering between neighbours changes only
      // alpha. An alpha of 0.5 rounds to 128.
      pixels[row * kParticleShapeSize + column] = alpha << 24 | 0xFFFFFFu;
    }
  }
  return pixels;
}
