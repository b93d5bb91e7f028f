// One update of a system: ageing with step and death particles, motion with gravity, attractors
// and wiggles, deflectors, changers, destroyers, looks, and the emitters' streams; with the random
// distributions and colours over life that creation shares.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/values/Number_Convert.h"
#include "core/Random_Generator.h"
#include "graphics/device/Colour_Draw.h"
#include "graphics/particles/Particle_Main.h"
#include "graphics/particles/Particle_Records.h"

namespace {

// Advances particle systems by one step. An update ages the particles, moves them, lets
// deflectors, changers and destroyers act on the new positions, refreshes size, colour and alpha,
// and last lets the emitters stream. Particles that die are only marked; the array is compacted
// after the ageing pass and after the destroyers, so indices hold while a loop runs. Angles are in
// degrees with y growing downward, hence the minus signs before the sines.
constexpr double kRadians = 3.14159265358979323846 / 180.0;

// The triangle wave of the wiggles: -1 .. 1 over m in [0, 4).
double Tri(double m) { return (m > 2 ? 4 - m : m) - 1; }

// One particle with a chance of one in |n| for negative n.
int32_t SecondaryCount(int32_t n) {
  // A count of zero or more is taken as it is. For -4 the draw is scaled to 0..4 and cut to a
  // whole number, which is 0 for a quarter of the range. Taking the absolute value as a double
  // keeps INT32_MIN from overflowing.
  if (n >= 0) return n;
  return Convert::TruncToInt32(Random_Real(1) * std::abs(static_cast<double>(n))) == 0 ? 1 : 0;
}

// Written as a negated test so that a NaN bound also counts as empty. Callers skip empty regions
// before InShape, which divides by the width and height.
bool RegionEmpty(float xmin, float xmax, float ymin, float ymax) { return !(xmin < xmax && ymin < ymax); }

bool InBox(const CParticle& p, float xmin, float xmax, float ymin, float ymax) {
  return p.x >= xmin && p.x <= xmax && p.y >= ymin && p.y <= ymax;
}

// Inside an ellipse or diamond region in normalised coordinates; `rectangle` answers the rest.
bool InShape(const CParticle& p, float xmin, float xmax, float ymin, float ymax, int32_t shape, bool rectangle) {
  // Maps the region to -1..1 on both axes. In a region from 0 to 100, a particle at (85, 85) gets
  // 0.7 and 0.7: the ellipse sum is 0.98, inside, and the diamond sum is 1.4, outside.
  double nx = 2 * (p.x - (xmin + xmax) / 2.0) / (xmax - xmin);
  double ny = 2 * (p.y - (ymin + ymax) / 2.0) / (ymax - ymin);
  if (shape == PS_SHAPE_ELLIPSE) return nx * nx + ny * ny <= 1;
  if (shape == PS_SHAPE_DIAMOND) return std::fabs(nx) + std::fabs(ny) <= 1;
  return rectangle;
}

void Age(CPartSystem& system, int32_t systemIndex) {
  // Step and death particles may grow the array: every access goes through the index. They age
  // in this same pass, so a type that makes itself is held only by the particle limit: once the
  // system is full no particle makes any more, and every one still ages.
  for (int32_t i = 0; i < system.count; ++i) {
    CParticle& p = system.particles[i];
    ++p.age;
    const CPartType& type = Particle_TypeForParticle(p.type);
    // Copied out because creating particles can move the array and leave `p` dangling. The type
    // reference is not affected, as types live outside that array.
    float x = p.x, y = p.y;
    int32_t made;
    if (p.age >= p.lifetime) {
      // The dead particle still takes up its place until the compaction after the loop, so its
      // death particles are added beside it.
      p.alive = 0;
      // Death particles replace the step particles of that update: a dying particle does not go on
      // to the step branch. The count is worked out before the test for a full system, so a
      // negative number uses a random draw either way.
      if ((made = SecondaryCount(type.deathNumber)) > 0 && !system.full)
        Particle_CreateParticles(systemIndex, x, y, type.deathType, made);
    } else if ((made = SecondaryCount(type.stepNumber)) > 0 && !system.full) {
      Particle_CreateParticles(systemIndex, x, y, type.stepType, made);
    }
  }
  Particle_Compact(system);
}

void Move(CPartSystem& system) {
  bool attractors = !system.attractors.empty();
  // Neighbouring particles mostly share a type: its gravity vector is worked out once for them.
  int32_t gravityType = -1;
  double gravityX = 0, gravityY = 0;
  for (int32_t i = 0; i < system.count; ++i) {
    CParticle& p = system.particles[i];
    const CPartType& type = Particle_TypeForParticle(p.type);
    if (p.type != gravityType) {
      gravityType = p.type;
      gravityX = std::cos(type.gravityDirection * kRadians) * type.gravityAmount;
      gravityY = -std::sin(type.gravityDirection * kRadians) * type.gravityAmount;
    }
    // Deflect mirrors the particle about this position, so it must be saved before the move.
    p.xPrevious = p.x;
    p.yPrevious = p.y;
    p.speed += type.speedIncrement;
    if (p.speed < 0) p.speed = 0;
    p.direction += type.directionIncrement;
    p.orientation += type.orientationIncrement;
    double pullX = 0, pullY = 0;
    // Without gravity or attractors the velocity need not be split and rebuilt, and the direction
    // stays as the increments left it.
    if (type.gravityAmount != 0 || attractors) {
      double vx = std::cos(p.direction * kRadians) * p.speed, vy = -std::sin(p.direction * kRadians) * p.speed;
      if (type.gravityAmount != 0) {
        vx += gravityX;
        vy += gravityY;
      }
      for (const CPartAttractor& a : system.attractors) {
        if (!a.exists) continue;
        double dx = a.x - p.x, dy = a.y - p.y, dist = std::sqrt(dx * dx + dy * dy);
        // Skips attractors that cannot act, and with them both divisions by zero below: by `dist`
        // for a particle exactly at the centre, and by `distance`.
        if (dist > a.distance || dist == 0 || a.force == 0 || a.distance == 0) continue;
        // Dividing by the distance makes the pull as long as the force. With an offset of (30, 40)
        // and force 2 the scale is 0.04 and the pull (1.2, 1.6), of length 2. If the reach is 100,
        // linear fall-off halves that and quadratic quarters it.
        double scale = a.force / dist;
        double fall = (a.distance - dist) / a.distance;
        if (a.kind == PS_FORCE_LINEAR) scale *= fall;
        if (a.kind == PS_FORCE_QUADRATIC) scale *= fall * fall;
        // An additive pull joins the velocity and so builds up over updates; the other kind just
        // shifts the position in this update.
        if (a.additive) {
          vx += dx * scale, vy += dy * scale;
        } else {
          pullX += dx * scale, pullY += dy * scale;
        }
      }
      Particle_VectorToMotion(vx, vy, &p.direction, &p.speed);
    }
    // Direction sways over 24 updates and speed over 20. The divisors bring both remainders into
    // 0..4 for Tri: at phase 0 and age 12, 12 / 6 is 2 and the direction wiggle is at its full
    // positive value.
    double wd = Tri(((p.age + 3 * p.phase) % 24) / 6.0), ws = Tri(((p.age + 4 * p.phase) % 20) / 5.0);
    // The wiggles go into local values, so they bend the path without changing the stored
    // direction and speed.
    double a = (p.direction + type.directionWiggle * wd) * kRadians, s = p.speed + type.speedWiggle * ws;
    p.x = static_cast<float>(p.x + std::cos(a) * s + pullX);
    p.y = static_cast<float>(p.y - std::sin(a) * s + pullY);
  }
}

void Deflect(CPartSystem& system) {
  for (const CPartDeflector& d : system.deflectors) {
    if (!d.exists || RegionEmpty(d.xMin, d.xMax, d.yMin, d.yMax)) continue;
    for (int32_t i = 0; i < system.count; ++i) {
      CParticle& p = system.particles[i];
      if (!InBox(p, d.xMin, d.xMax, d.yMin, d.yMax)) continue;
      if (d.kind == PS_DEFLECT_HORIZONTAL) {
        // Mirrors the heading left to right: 30 becomes 150, and 200 becomes -20, then 340.
        p.direction = 180 - p.direction;
        if (p.direction < 0) p.direction += 360;
        // Reflects the step about the old position: a move from 90 to 100 ends at 80. A later
        // deflector in the list tests the reflected position.
        p.x = 2 * p.xPrevious - p.x;
      } else {
        p.direction = 360 - p.direction;
        p.y = 2 * p.yPrevious - p.y;
      }
      p.speed -= d.friction;
      if (p.speed < 0) p.speed = 0;
    }
  }
}

void Change(CPartSystem& system) {
  for (const CPartChanger& c : system.changers) {
    if (!c.exists || RegionEmpty(c.xMin, c.xMax, c.yMin, c.yMax)) continue;
    // A target type that game code never made (or destroyed) changes nothing.
    const CPartType* to = Particle_TypeRecord(c.typeTo);
    // The target is looked up once per changer, before the loop over the particles.
    if (!to) continue;
    for (int32_t i = 0; i < system.count; ++i) {
      CParticle& p = system.particles[i];
      // The box test comes first, and the `true` makes a shape other than ellipse or diamond count
      // as the whole box.
      if (p.type != c.typeFrom || !InBox(p, c.xMin, c.xMax, c.yMin, c.yMax) ||
          !InShape(p, c.xMin, c.xMax, c.yMin, c.yMax, c.shape, true))
        continue;
      // Set up in a separate particle because Particle_InitFromType wipes its target, while two of
      // the three kinds keep part of the old one.
      CParticle fresh;
      Particle_InitFromType(fresh, c.typeTo, *to, p.x, p.y);
      // Later changers in the list see the new type, so A to B followed by B to C can carry a
      // particle through both in one update.
      p.type = c.typeTo;
      if (c.kind == PS_CHANGE_ALL) {
        // Age, lifetime and previous position start over as well; the other kinds leave them as
        // they were.
        p = fresh;
      } else if (c.kind == PS_CHANGE_SHAPE) {
        p.orientation = fresh.orientation, p.colour = fresh.colour, p.alpha = fresh.alpha;
        p.size = fresh.size, p.startFrame = fresh.startFrame;
      } else {
        // Size and colour are not copied here, but UpdateLooks runs afterwards with the new type
        // and takes the alpha from it.
        p.speed = fresh.speed, p.direction = fresh.direction;
      }
    }
  }
}

void Destroy(CPartSystem& system) {
  for (const CPartDestroyer& d : system.destroyers) {
    if (system.count == 0) break;
    if (!d.exists || RegionEmpty(d.xMin, d.xMax, d.yMin, d.yMax)) continue;
    for (int32_t i = 0; i < system.count; ++i) {
      CParticle& p = system.particles[i];
      // Unlike in Change, a shape value that is none of the three known ones destroys nothing.
      if (InBox(p, d.xMin, d.xMax, d.yMin, d.yMax) &&
          InShape(p, d.xMin, d.xMax, d.yMin, d.yMax, d.shape, d.shape == PS_SHAPE_RECTANGLE))
        p.alive = 0;
    }
  }
  Particle_Compact(system);
}

void UpdateLooks(CPartSystem& system) {
  for (int32_t i = 0; i < system.count; ++i) {
    CParticle& p = system.particles[i];
    const CPartType& type = Particle_TypeForParticle(p.type);
    p.size += type.sizeIncrement;
    if (p.size < 0) p.size = 0;
    Particle_UpdateColour(p, type);
    // Runs from 0 to 2 over the life, with the middle alpha at 1. With a lifetime of 40, age 10
    // gives 0.5, halfway from the first alpha to the second, and age 30 gives 1.5, halfway from
    // the second to the third.
    double t = p.lifetime > 0 ? 2.0 * p.age / p.lifetime : 1.0;
    p.alpha = static_cast<float>(t < 1 ? (1 - t) * type.alpha[0] + t * type.alpha[1]
                                       : (2 - t) * type.alpha[1] + (t - 1) * type.alpha[2]);
  }
}

void Stream(CPartSystem& system, int32_t systemIndex) {
  // A burst may not touch the emitter array, but it is indexed all the same.
  for (size_t e = 0; e < system.emitters.size(); ++e) {
    const CPartEmitter& emitter = system.emitters[e];
    // A negative number passes too: the burst reads it as a chance of making one particle.
    // Streaming comes last in the update, so new particles first age and move in the next one.
    if (emitter.exists && emitter.streamNumber != 0)
      Particle_EmitterBurst(systemIndex, static_cast<int32_t>(e), emitter.type, emitter.streamNumber);
  }
}

// A drawn pair in [0, 1] for an emitter: distributed, with the inverse Gaussian spread over one
// axis only, and rejected outside the ellipse or diamond.
void EmitterPoint(const CPartEmitter& e, double* u, double* v) {
  for (;;) {
    *u = Particle_RandomInRange(0, 1, e.distribution);
    *v = Particle_RandomInRange(0, 1, e.distribution);
    // A line is left out because its v is replaced by u below; a uniform redraw of u would lose
    // the distribution.
    if (e.distribution == PS_DISTR_INVGAUSSIAN && e.shape != PS_SHAPE_LINE) {
      if (Random_Real(1) < 0.5)
        *u = Random_Real(1);
      else
        *v = Random_Real(1);
    }
    // The unit square's centre is (0.5, 0.5) and the radius 0.5, whose square is 0.25. A rejected
    // pair is drawn again in full.
    if (e.shape == PS_SHAPE_ELLIPSE && (*u - 0.5) * (*u - 0.5) + (*v - 0.5) * (*v - 0.5) > 0.25) continue;
    if (e.shape == PS_SHAPE_DIAMOND && std::fabs(*u - 0.5) + std::fabs(*v - 0.5) > 0.5) continue;
    // Equal fractions put the point on the diagonal from the min corner to the max corner.
    if (e.shape == PS_SHAPE_LINE) *v = *u;
    return;
  }
}

}  // namespace

double Particle_RandomInRange(float min, float max, int32_t distribution) {
  float d = max - min;
  if (d <= 0) return min;
  double x;
  if (distribution == PS_DISTR_GAUSSIAN || distribution == PS_DISTR_INVGAUSSIAN) {
    double e;
    do {
      // Draws x over -3..3 and accepts it with a chance that follows the bell curve, so values
      // near 0 pass most often.
      x = (Random_Real(1) - 0.5) * 6;
      e = std::exp(-0.5 * x * x);
    } while (!(e > Random_Real(1)));
    if (distribution == PS_DISTR_GAUSSIAN) return min + (x + 3) / 6 * d;
    // Swaps the two halves so that the dense middle lands at both ends. For a range of 10 to 16, x
    // = 1 gives 11 and x = -1 becomes 5 and gives 15.
    if (x < 0) x += 6;
    return min + x / 6 * d;
  }
  return min + Random_Real(1) * d;
}

void Particle_VectorToMotion(double vx, double vy, float* direction, float* speed) {
  *speed = static_cast<float>(std::sqrt(vx * vx + vy * vy));
  double d;
  if (vx == 0) {
    // At rest the particle keeps its heading.
    if (vy == 0) return;
    d = vy > 0 ? 270 : 90;
  } else {
    // atan2 measures with y downward, so the angle is turned round: (1, 1) gives 45 and then 315,
    // and (1, -1) gives -45 and then 45.
    double c = std::atan2(vy, vx) * 180 / 3.14159265358979323846;
    d = c > 0 ? 360 - c : -c;
  }
  d -= 360 * std::floor(d / 360);
  *direction = static_cast<float>(d);
}

void Particle_UpdateColour(CParticle& p, const CPartType& type) {
  const uint32_t* c = type.colour;
  // Past age 0, modes 1 and 2 blend by age, and the other modes keep the colour drawn at the
  // start. At age 0, modes 1 and 2 fall to the default case and take the first colour.
  if (p.age > 0 && p.lifetime > 0) {
    if (type.colourMode == 1) {
      double t = std::min(1.0, static_cast<double>(p.age) / p.lifetime);
      p.colour = Colour_Merge(c[0], c[1], t);
    } else if (type.colourMode == 2) {
      // With a lifetime of 40, age 30 gives 1.5, halfway between the second and third colours.
      double t = std::min(2.0, 2.0 * p.age / p.lifetime);
      p.colour = t >= 1 ? Colour_Merge(c[1], c[2], t - 1) : Colour_Merge(c[0], c[1], t);
    }
    return;
  }
  auto draw = [](uint32_t lo, uint32_t hi) {
    // 64 bits, because the words are unsigned and can exceed the int32 range.
    return Convert::TruncToInt64(
        Particle_RandomInRange(static_cast<float>(lo), static_cast<float>(hi), PS_DISTR_LINEAR));
  };
  switch (type.colourMode) {
    case 3: {
      int64_t r = draw(c[0], c[1]), g = draw(c[2], c[3]), b = draw(c[4], c[5]);
      // Red sits in the low byte: 255, 128, 0 packs to 0x0080FF. The masks keep a channel from
      // spilling into the next.
      p.colour = static_cast<uint32_t>((r & 0xFF) | (g & 0xFF) << 8 | (b & 0xFF) << 16);
      break;
    }
    case 4: {
      // Bounds outside 0..255 are clamped by the conversion itself.
      int64_t h = draw(c[0], c[1]), s = draw(c[2], c[3]), v = draw(c[4], c[5]);
      // Brings the value into int range before the cast, while values outside 0..255 stay outside
      // it.
      auto narrow = [](int64_t x) { return static_cast<int>(std::clamp<int64_t>(x, -1, 4096)); };
      p.colour = Colour_FromHSV(narrow(h), narrow(s), narrow(v));
      break;
    }
    case 5:
      p.colour = Colour_Merge(c[0], c[1], Random_Real(1));
      break;
    default:
      p.colour = c[0];
      break;
  }
}

void Particle_UpdateSystem(int32_t index) {
  CPartSystem* system = Particle_SystemRecord(index);
  if (!system) return;
  Age(*system, index);
  Move(*system);
  if (!system->deflectors.empty()) Deflect(*system);
  if (!system->changers.empty()) Change(*system);
  if (!system->destroyers.empty()) Destroy(*system);
  UpdateLooks(*system);
  Stream(*system, index);
}

void Particle_UpdateAll() {
  for (int32_t i = 0; i < Particle_SystemSlotCount(); ++i) {
    const CPartSystem* system = Particle_SystemRecord(i);
    if (system && system->autoUpdate) Particle_UpdateSystem(i);
  }
}

void Particle_EmitterBurst(int32_t systemIndex, int32_t emitterIndex, int32_t type, int32_t n) {
  CPartSystem* system = Particle_SystemRecord(systemIndex);
  if (!system || emitterIndex < 0 || static_cast<size_t>(emitterIndex) >= system->emitters.size() ||
      !system->emitters[emitterIndex].exists)
    return;
  if (n < 0) {
    // For -5 the burst goes on only if Random_Int(5) gives 0. INT32_MIN has no positive
    // counterpart, so it is replaced before the negation.
    if (Random_Int(n == INT32_MIN ? INT32_MAX : -n) != 0) return;
    n = 1;
  }
  if (n == 0) return;
  // The sum is made in 64 bits, since count plus a large n could overflow 32.
  Particle_Reserve(*system, static_cast<int64_t>(system->count) + n);
  // A copy, so the loop holds no reference into the emitter array while it creates particles.
  const CPartEmitter emitter = system->emitters[emitterIndex];
  for (int32_t i = 0; i < n; ++i) {
    double u, v;
    EmitterPoint(emitter, &u, &v);
    float x = static_cast<float>(emitter.xMin + (emitter.xMax - emitter.xMin) * u);
    float y = static_cast<float>(emitter.yMin + (emitter.yMax - emitter.yMin) * v);
    // Uses the `type` argument rather than the emitter's own type, which Stream passes in for its
    // bursts.
    Particle_CreateParticles(systemIndex, x, y, type, 1);
    if (system->full) return;
  }
}
