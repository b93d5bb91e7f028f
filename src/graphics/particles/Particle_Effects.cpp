// The twelve ready-made effects: ordinary types and two ordinary systems (below at depth 100000,
// above at depth -100000), made on first use and remade when game code destroyed them.
#include "core/values/Number_Convert.h"
#include "core/Random_Generator.h"
#include "graphics/particles/Particle_Main.h"
#include "graphics/particles/Particle_Records.h"
#include "world/rooms/Room_Class.h"
#include "world/rooms/Room_Main.h"
#include "world/run/Run_Global.h"

namespace {

// A type or system handle with the serial of the record it was made as, so a slot that game code
// destroyed (and perhaps reused for a type of its own) is recognised and made anew.
struct Handle {
  // -1 means never made, and is tested before the serial is looked up.
  int32_t index = -1;
  uint32_t serial = 0;
};

// Each value is the first slot of its effect in EffectState::types, and SizedType adds 0, 1 or 2
// for the size: a large star uses slot 21 + 2 = 23. Rain and snow have one slot each.
enum EffectType {
  kExplosionFirst = 0,   // 3 sizes
  kExplosionSecond = 3,  // 3 sizes
  kRing = 6,
  kEllipse = 9,
  kFirework = 12,
  kSmoke = 15,
  kSmokeUp = 18,
  kStar = 21,
  kSpark = 24,
  kFlare = 27,
  kCloud = 30,
  kRain = 33,
  kSnow = 34,
  kEffectTypeCount = 35
};

struct EffectState {
  Handle below, above;
  Handle types[kEffectTypeCount];
};
EffectState g_effects;

constexpr float kBelowDepth = 100000, kAboveDepth = -100000;

// Leaves a system alone while its serial still matches, so a depth that game code gave it
// survives. The depth is set only when the system is made.
void EnsureSystem(Handle& handle, float depth) {
  if (handle.index >= 0 && Particle_SystemSerial(handle.index) == handle.serial) return;
  handle.index = Particle_CreateSystem();
  handle.serial = Particle_SystemSerial(handle.index);
  Particle_SetSystemDepth(handle.index, depth);
}

// Makes bare types without any look; each effect function sets the properties of its own type on
// every call.
void EnsureTypes() {
  for (Handle& type : g_effects.types) {
    if (type.index >= 0 && Particle_TypeSerial(type.index) == type.serial) continue;
    type.index = Particle_CreateType();
    type.serial = Particle_TypeSerial(type.index);
  }
}

// The step-rate factor: effects keep their look in time when the room runs faster than 30 steps a
// second.
double TimeScale() {
  const CRunRoom* room = Room_Current();
  double speed = room ? room->m_speed : 0, fps = g_Run.fps;
  // At room speed 60 and 60 fps the ratio is 1, so the factor is 30 / 60 = 0.5. At speed 60 but
  // only 40 fps the ratio is 1.5, and the factor follows the real rate: 30 / 40 = 0.75.
  if (speed > 30 && fps > 30) return speed / fps < 1.2 ? 30 / speed : 30 / fps;
  return 1;
}

// Carries one effect request to the function that builds it. The size must already be 0, 1 or 2,
// which Particle_CreateEffect sees to.
struct Recipe {
  int32_t system;
  float x, y;
  int32_t size;  // 0 small, 1 medium, 2 large
  uint32_t colour;
  double f;

  // A value per size.
  template <typename T>
  T Pick(T small, T medium, T large) const {
    return size == 0 ? small : size == 2 ? large : medium;
  }
  // Rates per step are multiplied by f and lifetimes divided by it, so the distance covered stays
  // the same: with f = 0.5, speed 4 for 12 steps becomes speed 2 for 24 steps, 48 units either
  // way.
  float Scaled(double v) const { return static_cast<float>(v * f); }
  int32_t Life(double steps) const { return Convert::RoundToInt32(steps / f); }
  int32_t Type(int base) const { return g_effects.types[base].index; }
  int32_t SizedType(int base) const { return g_effects.types[base + Pick(0, 1, 2)].index; }
  void Emit(int32_t type, float px, float py, int32_t number, uint32_t c) const {
    Particle_CreateParticlesColour(system, px, py, type, c, number);
  }
};

// Built from two types: 20 coloured puffs that fly outward and slow down, then one growing black
// puff (colour 0) that stays at the centre.
void Explosion(const Recipe& r) {
  int32_t t = r.SizedType(kExplosionFirst);
  float size = r.Pick(0.1f, 0.3f, 0.4f);
  Particle_SetTypeShape(t, PT_SHAPE_EXPLOSION);
  Particle_SetTypeSize(t, size, size, r.Scaled(r.Pick(0.05, 0.1, 0.2)), 0);
  Particle_SetTypeOrientation(t, 0, 360, 0, 0, false);
  Particle_SetTypeDirection(t, 0, 360, 0, 0);
  float speed = r.Scaled(r.Pick(2, 4, 7));
  Particle_SetTypeSpeed(t, speed, speed, r.Scaled(r.Pick(-0.1, -0.18, -0.2)), 0);
  Particle_SetTypeAlpha2(t, 0.6f, 0);
  Particle_SetTypeLife(t, r.Life(r.Pick(10, 12, 15)), r.Life(r.Pick(15, 17, 20)));
  r.Emit(t, r.x, r.y, 20, r.colour);

  int32_t second = r.SizedType(kExplosionSecond);
  Particle_SetTypeShape(second, PT_SHAPE_EXPLOSION);
  Particle_SetTypeSize(second, size, size, r.Scaled(r.Pick(0.1, 0.2, 0.4)), 0);
  Particle_SetTypeOrientation(second, 0, 360, 0, 0, false);
  Particle_SetTypeAlpha2(second, 0.8f, 0);
  int32_t life = r.Life(r.Pick(15, 17, 20));
  Particle_SetTypeLife(second, life, life);
  r.Emit(second, r.x, r.y, 1, 0);
}

void Ring(const Recipe& r, bool ellipse) {
  int32_t t = r.SizedType(ellipse ? kEllipse : kRing);
  Particle_SetTypeShape(t, PT_SHAPE_RING);
  Particle_SetTypeAlpha2(t, 1, 0);
  // The ring starts at size 0 and only grows: a large one gains 0.4 a step and reaches 8 after 20
  // steps.
  double increment = ellipse ? r.Pick(0.2, 0.35, 0.6) : r.Pick(0.15, 0.25, 0.4);
  Particle_SetTypeSize(t, 0, 0, r.Scaled(increment), 0);
  if (ellipse) Particle_SetTypeScale(t, 1, 0.5f);
  Particle_SetTypeLife(t, r.Life(r.Pick(10, 13, 18)), r.Life(r.Pick(12, 15, 20)));
  r.Emit(t, r.x, r.y, 1, r.colour);
}

// One type serves the three sizes, and its settings are rewritten for the size of the latest call.
void Firework(const Recipe& r) {
  int32_t t = r.Type(kFirework);
  Particle_SetTypeShape(t, PT_SHAPE_FLARE);
  Particle_SetTypeSize(t, 0.1f, 0.2f, 0, 0);
  Particle_SetTypeSpeed(t, r.Scaled(0.5), r.Scaled(r.Pick(3, 6, 8)), 0, 0);
  Particle_SetTypeDirection(t, 0, 360, 0, 0);
  Particle_SetTypeAlpha2(t, 1, 0.4f);
  Particle_SetTypeLife(t, r.Life(r.Pick(15, 20, 30)), r.Life(r.Pick(25, 30, 40)));
  // 270 is opposite to the 90 that rising smoke uses, so the sparks fall back down.
  Particle_SetTypeGravity(t, r.Scaled(r.Pick(0.1, 0.15, 0.17)), 270);
  r.Emit(t, r.x, r.y, r.Pick(75, 150, 250), r.colour);
}

void Smoke(const Recipe& r, bool up) {
  int32_t t = r.SizedType(up ? kSmokeUp : kSmoke);
  Particle_SetTypeShape(t, PT_SHAPE_EXPLOSION);
  Particle_SetTypeSize(t, r.Pick(0.2f, 0.4f, 0.4f), r.Pick(0.4f, 0.7f, 1.0f), r.Scaled(-0.01), 0);
  Particle_SetTypeAlpha2(t, 0.4f, 0);
  int32_t life = r.Life(r.Pick(25, 30, 50));
  Particle_SetTypeLife(t, life, life);
  if (up) {
    Particle_SetTypeSpeed(t, r.Scaled(r.Pick(3, 5, 6)), r.Scaled(r.Pick(4, 6, 7)), 0, 0);
    Particle_SetTypeDirection(t, 90, 90, 0, 0);
  }
  // Puffs are scattered around the point by up to about h either way. The vertical offset is drawn
  // before the horizontal one; swapping the two calls would change the pattern a given random
  // sequence produces.
  int32_t h = r.Pick(5, 15, 30);
  for (int32_t i = r.Pick(6, 11, 16); i > 0; --i) {
    int32_t dy = Random_Int(2 * h);
    int32_t dx = Random_Int(2 * h);
    r.Emit(t, r.x - h + dx, r.y - h + dy, 1, r.colour);
  }
}

// Star, spark and flare: one shrinking, turned particle of a shape.
void Single(const Recipe& r, int base, int32_t shape) {
  int32_t t = r.SizedType(base);
  Particle_SetTypeShape(t, shape);
  // The small size is set as 0.4 ... 0.3, which gives 0.4.
  Particle_SetTypeSize(t, r.Pick(0.4f, 0.75f, 1.2f), r.Pick(0.3f, 0.75f, 1.2f), r.Scaled(r.Pick(-0.02, -0.03, -0.04)),
                       0);
  Particle_SetTypeOrientation(t, 0, 360, 0, 0, false);
  int32_t life = r.Life(r.Pick(20, 25, 30));
  Particle_SetTypeLife(t, life, life);
  r.Emit(t, r.x, r.y, 1, r.colour);
}

void Cloud(const Recipe& r) {
  int32_t t = r.SizedType(kCloud);
  Particle_SetTypeShape(t, PT_SHAPE_EXPLOSION);
  float size = r.Pick(2.0f, 4.0f, 8.0f);
  Particle_SetTypeSize(t, size, size, 0, 0);
  Particle_SetTypeScale(t, 1, 0.5f);
  // Fades in from 0 to 0.3 and out again over the life, which is 100 steps at f = 1 and 200 at f =
  // 0.5.
  Particle_SetTypeAlpha3(t, 0, 0.3f, 0);
  int32_t life = r.Life(100);
  Particle_SetTypeLife(t, life, life);
  r.Emit(t, r.x, r.y, 1, r.colour);
}

void Weather(const Recipe& r, bool snow) {
  const CRunRoom* room = Room_Current();
  double width = room ? room->m_width : 0, height = room ? room->m_height : 0;
  int32_t t = r.Type(snow ? kSnow : kRain);
  // The life is tied to the room height so that drops get past the bottom: in a room 480 high,
  // rain lives 96 steps at speed 7 and covers 672 units. Without a room the height, and so the
  // life, is 0.
  int32_t life = r.Life(height * (snow ? 0.5 : 0.2));
  if (snow) {
    Particle_SetTypeShape(t, PT_SHAPE_SNOW);
    Particle_SetTypeSize(t, 0.1f, 0.25f, 0, 0);
    Particle_SetTypeAlpha1(t, 0.6f);
    Particle_SetTypeOrientation(t, 0, 360, 0, 0, false);
    Particle_SetTypeSpeed(t, r.Scaled(2.5), r.Scaled(3), 0, 0);
    Particle_SetTypeDirection(t, 240, 300, 0, 20);
  } else {
    Particle_SetTypeShape(t, PT_SHAPE_LINE);
    Particle_SetTypeSize(t, 0.2f, 0.3f, 0, 0);
    Particle_SetTypeOrientation(t, 0, 0, 0, 0, true);
    float speed = r.Scaled(7);
    Particle_SetTypeSpeed(t, speed, speed, 0, 0);
    Particle_SetTypeDirection(t, 260, 260, 0, 0);
    Particle_SetTypeAlpha1(t, 0.4f);
  }
  Particle_SetTypeLife(t, life, life);
  for (int32_t i = snow ? r.Pick(1, 3, 7) : r.Pick(2, 5, 9); i > 0; --i) {
    // Particles start above the room: a draw of 0 gives y = -30 and one near 20 gives about -10.
    // The x range is 1.2 room widths, moved 60 to the left for snow.
    double y = Random_Real(20) - 30;
    double x = Random_Real(1) * 1.2 * width - (snow ? 60 : 0);
    r.Emit(t, static_cast<float>(x), static_cast<float>(y), 1, r.colour);
  }
}

}  // namespace

// Both systems and all types are checked on every call, even for an unknown kind, which then emits
// nothing. Any size other than 0 or 2 counts as medium.
void Particle_CreateEffect(bool below, int32_t kind, float x, float y, int32_t size, uint32_t colour) {
  EnsureSystem(g_effects.below, kBelowDepth);
  EnsureSystem(g_effects.above, kAboveDepth);
  EnsureTypes();
  Recipe r{below ? g_effects.below.index : g_effects.above.index,
           x,
           y,
           size == 0 ? 0 : size == 2 ? 2 : 1,
           colour,
           TimeScale()};
  switch (kind) {
    case EF_EXPLOSION:
      Explosion(r);
      break;
    case EF_RING:
      Ring(r, false);
      break;
    case EF_ELLIPSE:
      Ring(r, true);
      break;
    case EF_FIREWORK:
      Firework(r);
      break;
    case EF_SMOKE:
      Smoke(r, false);
      break;
    case EF_SMOKEUP:
      Smoke(r, true);
      break;
    case EF_STAR:
      Single(r, kStar, PT_SHAPE_STAR);
      break;
    case EF_SPARK:
      Single(r, kSpark, PT_SHAPE_SPARK);
      break;
    case EF_FLARE:
      Single(r, kFlare, PT_SHAPE_FLARE);
      break;
    case EF_CLOUD:
      Cloud(r);
      break;
    case EF_RAIN:
      Weather(r, false);
      break;
    case EF_SNOW:
      Weather(r, true);
      break;
    default:
      break;
  }
}

void Particle_ClearEffects() {
  // The serial must match before clearing, so a slot that game code has since reused for its own
  // system keeps its particles. The systems themselves stay for the next effect.
  for (Handle* system : {&g_effects.below, &g_effects.above})
    if (system->index >= 0 && Particle_SystemSerial(system->index) == system->serial)
      Particle_ClearParticles(system->index);
}

// Particle_Init forgets the effects' handles along with every type and system.
void Particle_ForgetEffects() { g_effects = EffectState{}; }
