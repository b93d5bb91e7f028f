// The type table: creation, destruction, the setters behind part_type_*, and the set-up of a new
// particle from its type.
#include <memory>
#include <vector>

#include "core/values/Number_Convert.h"
#include "core/Random_Generator.h"
#include "graphics/particles/Particle_Main.h"
#include "graphics/particles/Particle_Records.h"

namespace {

// Keeps the table of particle types and turns a type's ranges into the starting values of a new
// particle. Creation hands out a slot index, the setters look that index up through one shared
// helper and write into its record, and the particle set-up draws from the fields they left. A
// destroyed type keeps its slot, marked as not existing, until creation takes it again. Records
// are held by pointer, so a record stays at its address while the table grows.
std::vector<std::unique_ptr<CPartType>> g_types;
// Raised before each use, so the first type gets 1 and a serial of 0 can stand for "no such type".
// Freeing the table leaves the counter running, so a reused slot gets a new serial.
uint32_t g_typeSerial = 0;

// Runs a setter on a type in use; nothing for any other index.
template <typename Setter>
void WithType(int32_t index, Setter&& set) {
  // The lookup gives null for a negative, too large or destroyed index, and the setter is then
  // skipped without a report.
  if (CPartType* type = Particle_TypeRecord(index)) set(*type);
}

void ResetRecord(CPartType& type) {
  // The assignment below overwrites the whole record, so the serial is carried across it: a reset
  // type still counts as the same type.
  uint32_t serial = type.serial;
  type = CPartType{};
  type.exists = 1;
  type.serial = serial;
}

}  // namespace

CPartType* Particle_TypeRecord(int32_t type) {
  // The sign is tested before the cast, since a negative index would turn into a huge size_t. A
  // slot that was destroyed also gives null.
  if (type < 0 || static_cast<size_t>(type) >= g_types.size() || !g_types[type]->exists) return nullptr;
  return g_types[type].get();
}

uint32_t Particle_TypeSerial(int32_t type) {
  const CPartType* record = Particle_TypeRecord(type);
  return record ? record->serial : 0;
}

const CPartType& Particle_TypeForParticle(int32_t type) {
  static const CPartType kDefaults;
  // Unlike Particle_TypeRecord this does not test `exists`: particles may outlive their type, and
  // a destroyed slot holds a record reset to defaults. An index outside the table gets the shared
  // default record, so callers need no null test.
  if (type < 0 || static_cast<size_t>(type) >= g_types.size()) return kDefaults;
  return *g_types[type];
}

int32_t Particle_CreateType() {
  // Takes the lowest free slot: with types 0, 1 and 2 in use and 1 destroyed, the next creation
  // returns 1, and the one after it returns 3.
  size_t slot = 0;
  while (slot < g_types.size() && g_types[slot]->exists) ++slot;
  if (slot == g_types.size()) g_types.push_back(std::make_unique<CPartType>());
  CPartType& type = *g_types[slot];
  // Must come before ResetRecord, which keeps whatever serial it finds in the record.
  type.serial = ++g_typeSerial;
  ResetRecord(type);
  return static_cast<int32_t>(slot);
}

void Particle_DestroyType(int32_t index) {
  WithType(index, [](CPartType& t) {
    ResetRecord(t);
    // Has to follow the reset, which marks the record as existing.
    t.exists = 0;
  });
}

bool Particle_TypeExists(int32_t type) { return Particle_TypeRecord(type) != nullptr; }
void Particle_ResetType(int32_t index) { WithType(index, ResetRecord); }

void Particle_SetTypeShape(int32_t index, int32_t shape) {
  WithType(index, [&](CPartType& t) {
    t.shape = shape;
    // Choosing a shape drops a sprite set earlier. Particle_SetTypeSprite leaves the shape alone,
    // so of the two calls the later one decides whether a sprite is set.
    t.sprite = -1;
  });
}

void Particle_SetTypeSprite(int32_t index, int32_t sprite, bool animate, bool stretch, bool random) {
  WithType(index, [&](CPartType& t) {
    t.sprite = sprite;
    t.animate = animate;
    t.stretch = stretch;
    t.randomStart = random;
  });
}

void Particle_SetTypeSize(int32_t index, float min, float max, float increment, float wiggle) {
  WithType(index,
           [&](CPartType& t) { t.sizeMin = min, t.sizeMax = max, t.sizeIncrement = increment, t.sizeWiggle = wiggle; });
}

void Particle_SetTypeScale(int32_t index, float x, float y) {
  WithType(index, [&](CPartType& t) { t.xScale = x, t.yScale = y; });
}

void Particle_SetTypeLife(int32_t index, int32_t min, int32_t max) {
  WithType(index, [&](CPartType& t) { t.lifeMin = min, t.lifeMax = max; });
}

void Particle_SetTypeStep(int32_t index, int32_t number, int32_t stepType) {
  WithType(index, [&](CPartType& t) { t.stepNumber = number, t.stepType = stepType; });
}

void Particle_SetTypeDeath(int32_t index, int32_t number, int32_t deathType) {
  WithType(index, [&](CPartType& t) { t.deathNumber = number, t.deathType = deathType; });
}

void Particle_SetTypeSpeed(int32_t index, float min, float max, float increment, float wiggle) {
  WithType(index, [&](CPartType& t) {
    t.speedMin = min, t.speedMax = max, t.speedIncrement = increment, t.speedWiggle = wiggle;
  });
}

void Particle_SetTypeDirection(int32_t index, float min, float max, float increment, float wiggle) {
  WithType(index, [&](CPartType& t) {
    t.directionMin = min, t.directionMax = max, t.directionIncrement = increment, t.directionWiggle = wiggle;
  });
}

void Particle_SetTypeOrientation(int32_t index, float min, float max, float increment, float wiggle, bool relative) {
  WithType(index, [&](CPartType& t) {
    t.orientationMin = min, t.orientationMax = max, t.orientationIncrement = increment;
    t.orientationWiggle = wiggle, t.orientationRelative = relative;
  });
}

void Particle_SetTypeGravity(int32_t index, float amount, float direction) {
  WithType(index, [&](CPartType& t) { t.gravityAmount = amount, t.gravityDirection = direction; });
}

namespace {
void SetColours(int32_t index, int32_t mode, std::initializer_list<uint32_t> words) {
  WithType(index, [&](CPartType& t) {
    // The mode decides how Particle_UpdateColour reads the words: as colours for 0, 1, 2 and 5, as
    // min and max pairs for 3 and 4. Words past the end of the list keep their old values, which
    // the new mode does not read.
    t.colourMode = mode;
    int i = 0;
    for (uint32_t word : words) t.colour[i++] = word;
  });
}
}  // namespace

void Particle_SetTypeColour1(int32_t index, uint32_t c1) { SetColours(index, 0, {c1}); }
void Particle_SetTypeColour2(int32_t index, uint32_t c1, uint32_t c2) { SetColours(index, 1, {c1, c2}); }
void Particle_SetTypeColour3(int32_t index, uint32_t c1, uint32_t c2, uint32_t c3) {
  SetColours(index, 2, {c1, c2, c3});
}
void Particle_SetTypeColourMix(int32_t index, uint32_t c1, uint32_t c2) { SetColours(index, 5, {c1, c2}); }

void Particle_SetTypeColourRGB(int32_t index, int32_t rmin, int32_t rmax, int32_t gmin, int32_t gmax, int32_t bmin,
                               int32_t bmax) {
  SetColours(index, 3,
             {static_cast<uint32_t>(rmin), static_cast<uint32_t>(rmax), static_cast<uint32_t>(gmin),
              static_cast<uint32_t>(gmax), static_cast<uint32_t>(bmin), static_cast<uint32_t>(bmax)});
}

void Particle_SetTypeColourHSV(int32_t index, int32_t hmin, int32_t hmax, int32_t smin, int32_t smax, int32_t vmin,
                               int32_t vmax) {
  SetColours(index, 4,
             {static_cast<uint32_t>(hmin), static_cast<uint32_t>(hmax), static_cast<uint32_t>(smin),
              static_cast<uint32_t>(smax), static_cast<uint32_t>(vmin), static_cast<uint32_t>(vmax)});
}

void Particle_SetTypeAlpha1(int32_t index, float a) { Particle_SetTypeAlpha3(index, a, a, a); }
// The middle value is the average, so the two halves of life form one straight fade: 1 and 0 give
// 1, 0.5, 0.
void Particle_SetTypeAlpha2(int32_t index, float a1, float a2) { Particle_SetTypeAlpha3(index, a1, (a1 + a2) / 2, a2); }
void Particle_SetTypeAlpha3(int32_t index, float a1, float a2, float a3) {
  WithType(index, [&](CPartType& t) { t.alpha[0] = a1, t.alpha[1] = a2, t.alpha[2] = a3; });
}

void Particle_SetTypeBlend(int32_t index, bool additive) {
  WithType(index, [&](CPartType& t) { t.additive = additive; });
}

// Pointers from Particle_TypeRecord dangle after this. Particles still alive fall back to the
// default record.
void Particle_FreeAllTypes() { g_types.clear(); }

void Particle_InitFromType(CParticle& p, int32_t typeIndex, const CPartType& type, float x, float y) {
  p = CParticle{};
  p.alive = 1;
  p.type = typeIndex;
  p.x = p.xPrevious = x;
  p.y = p.yPrevious = y;
  // A range whose max is not above its min yields min without using a random number. The order of
  // these draws fixes what a given random sequence produces.
  p.speed = static_cast<float>(Particle_RandomInRange(type.speedMin, type.speedMax, PS_DISTR_LINEAR));
  p.direction = static_cast<float>(Particle_RandomInRange(type.directionMin, type.directionMax, PS_DISTR_LINEAR));
  p.orientation = static_cast<float>(Particle_RandomInRange(type.orientationMin, type.orientationMax, PS_DISTR_LINEAR));
  // The fraction is cut off, so a draw of 29.7 gives a lifetime of 29.
  p.lifetime = Convert::TruncToInt32(
      Particle_RandomInRange(static_cast<float>(type.lifeMin), static_cast<float>(type.lifeMax), PS_DISTR_LINEAR));
  p.age = 0;
  // Needs the age at 0 and the type set up as above: at age 0 the colour is drawn afresh, while
  // later calls keep it or blend it by age.
  Particle_UpdateColour(p, type);
  p.alpha = type.alpha[0];
  p.size = static_cast<float>(Particle_RandomInRange(type.sizeMin, type.sizeMax, PS_DISTR_LINEAR));
  p.startFrame = type.randomStart ? Random_Int(10000) : 0;
  // Shifts this particle's place in the wiggle cycles, so that particles born together do not sway
  // in step.
  p.phase = Random_Int(100000);
}
