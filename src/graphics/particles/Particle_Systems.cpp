// The system table, the particles of a system and its five kinds of elements.
#include <algorithm>
#include <memory>
#include <vector>

#include "core/Console_Log.h"
#include "graphics/particles/Particle_Main.h"
#include "graphics/particles/Particle_Records.h"

namespace {

// A system's index is its slot here. Records are held by pointer so that their addresses survive
// growth of the table, and slots are reused rather than removed, so other indices do not shift. No
// entry is null; a free slot is a record with exists at 0.
std::vector<std::unique_ptr<CPartSystem>> g_systems;
// Raised before use, so the first serial is 1 and 0 can mean no system. Emptying the table does
// not reset it, which keeps a new system in slot 0 distinct from an earlier one there.
uint32_t g_systemSerial = 0;

// Records added each time a system's particle array runs out of room.
constexpr int32_t kParticleGrowth = 100;

// Gives the setters their common index check: the action runs only on a system in use, and
// otherwise nothing happens.
template <typename Action>
void WithSystem(int32_t index, Action&& act) {
  if (CPartSystem* system = Particle_SystemRecord(index)) act(*system);
}

// Empties a system and gives it its creation settings; its slot and serial stay.
void ClearRecord(CPartSystem& s) {
  // The assignment below resets every field, including these two, so they are saved first. It also
  // drops all particles and elements.
  uint8_t exists = s.exists;
  uint32_t serial = s.serial;
  s = CPartSystem{};
  s.exists = exists;
  s.serial = serial;
}

// The element of one kind at an index of a system in use, else null.
template <typename Element>
Element* ElementAt(int32_t system, std::vector<Element> CPartSystem::*kind, int32_t index) {
  // The member pointer picks which of the five element vectors to search, so one lookup serves all
  // kinds. A destroyed element gives null although its index is still in range. The result points
  // into the vector, so it must not be kept across a creation that may grow it.
  CPartSystem* s = Particle_SystemRecord(system);
  if (!s || index < 0 || static_cast<size_t>(index) >= (s->*kind).size()) return nullptr;
  Element& element = (s->*kind)[index];
  return element.exists ? &element : nullptr;
}

// Takes the lowest free slot before growing the vector: with elements 0, 1 and 2, destroying 1
// makes the next creation return 1 again. Elements carry no serial, so an old index then names the
// new element.
template <typename Element>
int32_t CreateElement(int32_t system, std::vector<Element> CPartSystem::*kind) {
  CPartSystem* s = Particle_SystemRecord(system);
  if (!s) return -1;
  std::vector<Element>& elements = s->*kind;
  size_t slot = 0;
  while (slot < elements.size() && elements[slot].exists) ++slot;
  if (slot == elements.size()) elements.emplace_back();
  // A reused slot still holds the destroyed element's settings, so it goes back to the defaults
  // before it is marked in use.
  elements[slot] = Element{};
  elements[slot].exists = 1;
  return static_cast<int32_t>(slot);
}

// Only the flag is cleared. Erasing the entry would shift the later elements and change the
// indices that game code holds.
template <typename Element>
void DestroyElement(int32_t system, std::vector<Element> CPartSystem::*kind, int32_t index) {
  if (Element* element = ElementAt(system, kind, index)) element->exists = 0;
}

// Unlike destroying elements one by one, this drops the slots as well, so the next element created
// gets index 0.
template <typename Element>
void DestroyAllElements(int32_t system, std::vector<Element> CPartSystem::*kind) {
  WithSystem(system, [&](CPartSystem& s) { (s.*kind).clear(); });
}

// Restores the defaults while keeping the index valid; the flag is set again because the defaults
// have it at 0.
template <typename Element>
void ClearElement(int32_t system, std::vector<Element> CPartSystem::*kind, int32_t index) {
  if (Element* element = ElementAt(system, kind, index)) {
    *element = Element{};
    element->exists = 1;
  }
}

// Runs the setter only on an element in use, so the public setters below need no checks of their
// own.
template <typename Element, typename Setter>
void SetElement(int32_t system, std::vector<Element> CPartSystem::*kind, int32_t index, Setter&& set) {
  if (Element* element = ElementAt(system, kind, index)) set(*element);
}

// Both creators' checks and messages; the type when the particles can be made.
const CPartType* CheckCreate(int32_t system, int32_t type) {
  // The system is tested first, so when both indices are bad only the system's message is logged.
  if (!Particle_SystemRecord(system)) {
    g_pConsoleOutput->Log("part_particles_create :: particle system does not exist!");
    return nullptr;
  }
  const CPartType* record = Particle_TypeRecord(type);
  if (!record) g_pConsoleOutput->Log("part_particles_create :: particle type does not exist!");
  return record;
}

}  // namespace

// The pointer stays good while other systems are created, since growing the table moves only the
// pointers to the records. Destroying all systems ends its life.
CPartSystem* Particle_SystemRecord(int32_t system) {
  if (system < 0 || static_cast<size_t>(system) >= g_systems.size() || !g_systems[system]->exists) return nullptr;
  return g_systems[system].get();
}

uint32_t Particle_SystemSerial(int32_t system) {
  const CPartSystem* record = Particle_SystemRecord(system);
  return record ? record->serial : 0;
}

// Counts slots, free ones included, so a loop up to this number must still look up each index
// before using it.
int32_t Particle_SystemSlotCount() { return static_cast<int32_t>(g_systems.size()); }

// The lowest free slot is reused, so an index alone does not identify a system over time; the
// serial does.
int32_t Particle_CreateSystem() {
  size_t slot = 0;
  while (slot < g_systems.size() && g_systems[slot]->exists) ++slot;
  if (slot == g_systems.size()) g_systems.push_back(std::make_unique<CPartSystem>());
  CPartSystem& system = *g_systems[slot];
  // Both fields are set before the reset because ClearRecord carries them over and returns
  // everything else to its defaults.
  system.exists = 1;
  system.serial = ++g_systemSerial;
  ClearRecord(system);
  return static_cast<int32_t>(slot);
}

// The flag must be cleared after ClearRecord, which puts back the value it found. Clearing the
// record at once frees the particles and elements instead of holding them until the slot is
// reused.
void Particle_DestroySystem(int32_t index) {
  WithSystem(index, [](CPartSystem& s) {
    ClearRecord(s);
    s.exists = 0;
  });
}

bool Particle_SystemExists(int32_t system) { return Particle_SystemRecord(system) != nullptr; }
// Goes further than Particle_ClearParticles: the elements, depth, position, draw order and
// automatic flags are reset too, while the index stays valid.
void Particle_ClearSystem(int32_t index) { WithSystem(index, ClearRecord); }

void Particle_SetSystemDrawOrder(int32_t index, bool oldToNew) {
  WithSystem(index, [&](CPartSystem& s) { s.drawOldToNew = oldToNew; });
}
void Particle_SetSystemDepth(int32_t index, float depth) {
  WithSystem(index, [&](CPartSystem& s) { s.depth = depth; });
}
void Particle_SetSystemPosition(int32_t index, float x, float y) {
  WithSystem(index, [&](CPartSystem& s) { s.x = x, s.y = y; });
}
void Particle_SetSystemAutoUpdate(int32_t index, bool on) {
  WithSystem(index, [&](CPartSystem& s) { s.autoUpdate = on; });
}
void Particle_SetSystemAutoDraw(int32_t index, bool on) {
  WithSystem(index, [&](CPartSystem& s) { s.autoDraw = on; });
}

// Frees the records themselves, so every pointer from Particle_SystemRecord becomes invalid and
// new systems are numbered from 0 again.
void Particle_DestroyAllSystems() { g_systems.clear(); }

// Particles.

void Particle_Reserve(CPartSystem& system, int64_t needed) {
  // The 64-bit count lets callers add to a particle count without overflow before it is capped
  // here.
  needed = std::min<int64_t>(needed, kParticleSystemLimit);
  // The array only grows here. Resizing can move the records, so references to particles must not
  // be held across this call.
  if (needed > static_cast<int64_t>(system.particles.size())) system.particles.resize(static_cast<size_t>(needed));
}

void Particle_Append(int32_t systemIndex, int32_t typeIndex, float x, float y, int32_t number) {
  // There is no null check: callers must have verified the system, as CheckCreate does for the two
  // public creators. The reference stays valid through the loop because only the particle array
  // inside the record is resized.
  CPartSystem& system = *Particle_SystemRecord(systemIndex);
  const CPartType& type = Particle_TypeForParticle(typeIndex);
  for (int32_t i = 0; i < number; ++i) {
    // Tested for each particle, so a large request fills the system up to the limit and drops the
    // rest. A zero or negative number never enters the loop.
    if (system.count >= kParticleSystemLimit) {
      if (!system.fullReported)
        g_pConsoleError->Log("Particle system %d is full at %d particles: particles of type %d are not made\n",
                             systemIndex, kParticleSystemLimit, typeIndex);
      // Both flags are set, but only fullReported silences the message; it outlasts full, which
      // clears as soon as the count drops below the limit.
      system.full = system.fullReported = true;
      return;
    }
    // With 100 records all in use the array grows to 200. At a count of 999950 the request for
    // 1000050 is capped at 1000000, which still leaves room, because the limit was checked above.
    if (system.count >= static_cast<int32_t>(system.particles.size()))
      Particle_Reserve(system, static_cast<int64_t>(system.count) + kParticleGrowth);
    Particle_InitFromType(system.particles[system.count++], typeIndex, type, x, y);
  }
}

void Particle_Compact(CPartSystem& system) {
  int32_t alive = 0;
  for (int32_t i = 0; i < system.count; ++i) {
    if (!system.particles[i].alive) continue;
    // Nothing is copied until the first gap. With records 0, 2 and 3 alive out of four, 2 moves to
    // 1, 3 moves to 2 and the count becomes 3.
    if (alive != i) system.particles[alive] = system.particles[i];
    ++alive;
  }
  // Records past the new count keep their old contents and the array keeps its size, so later
  // particles reuse the space.
  system.count = alive;
  if (alive < kParticleSystemLimit) system.full = false;
  // The lower threshold, 500000, stops a system that dips just under the limit and refills from
  // logging the error again and again.
  if (alive < kParticleSystemLimit / 2) system.fullReported = false;
}

void Particle_CreateParticles(int32_t system, float x, float y, int32_t type, int32_t number) {
  if (CheckCreate(system, type)) Particle_Append(system, type, x, y, number);
}

void Particle_CreateParticlesColour(int32_t system, float x, float y, int32_t type, uint32_t colour, int32_t number) {
  if (!CheckCreate(system, type)) return;
  CPartSystem& s = *Particle_SystemRecord(system);
  // New particles are appended at the end, so those from this index on are the ones just made. The
  // loop runs to the actual count, not first + number, because the limit may have stopped creation
  // early.
  int32_t first = s.count;
  Particle_Append(system, type, x, y, number);
  for (int32_t i = first; i < s.count; ++i) s.particles[i].colour = colour;
}

// Swapping with an empty vector releases the memory, which clear() would keep. The elements and
// settings of the system stay, and the limit flags are reset here because no compaction runs.
void Particle_ClearParticles(int32_t index) {
  WithSystem(index, [](CPartSystem& s) {
    std::vector<CParticle>().swap(s.particles);
    s.count = 0;
    s.full = s.fullReported = false;
  });
}

int32_t Particle_CountParticles(int32_t index) {
  const CPartSystem* s = Particle_SystemRecord(index);
  return s ? s->count : 0;
}

// Emitters.

int32_t Particle_CreateEmitter(int32_t system) { return CreateElement(system, &CPartSystem::emitters); }
void Particle_DestroyEmitter(int32_t system, int32_t e) { DestroyElement(system, &CPartSystem::emitters, e); }
void Particle_DestroyAllEmitters(int32_t system) { DestroyAllElements(system, &CPartSystem::emitters); }
// The pointer converts to bool, so a bad system, a bad index and a destroyed emitter all give
// false.
bool Particle_EmitterExists(int32_t system, int32_t e) { return ElementAt(system, &CPartSystem::emitters, e); }
void Particle_ClearEmitter(int32_t system, int32_t e) { ClearElement(system, &CPartSystem::emitters, e); }

void Particle_SetEmitterRegion(int32_t system, int32_t e, float xmin, float xmax, float ymin, float ymax, int32_t shape,
                               int32_t distribution) {
  SetElement(system, &CPartSystem::emitters, e, [&](CPartEmitter& m) {
    m.xMin = xmin, m.xMax = xmax, m.yMin = ymin, m.yMax = ymax, m.shape = shape, m.distribution = distribution;
  });
}

// The type is stored as a plain index and is not checked here.
void Particle_SetEmitterStream(int32_t system, int32_t e, int32_t type, int32_t number) {
  SetElement(system, &CPartSystem::emitters, e, [&](CPartEmitter& m) { m.type = type, m.streamNumber = number; });
}

// Attractors.

int32_t Particle_CreateAttractor(int32_t system) { return CreateElement(system, &CPartSystem::attractors); }
void Particle_DestroyAttractor(int32_t system, int32_t a) { DestroyElement(system, &CPartSystem::attractors, a); }
void Particle_DestroyAllAttractors(int32_t system) { DestroyAllElements(system, &CPartSystem::attractors); }
bool Particle_AttractorExists(int32_t system, int32_t a) { return ElementAt(system, &CPartSystem::attractors, a); }
// The defaults are not all zero: a cleared attractor is additive again, with no force and no
// distance.
void Particle_ClearAttractor(int32_t system, int32_t a) { ClearElement(system, &CPartSystem::attractors, a); }

// Position and force are set separately; until Particle_SetAttractorForce is called, a new
// attractor has a force of 0.
void Particle_SetAttractorPosition(int32_t system, int32_t a, float x, float y) {
  SetElement(system, &CPartSystem::attractors, a, [&](CPartAttractor& m) { m.x = x, m.y = y; });
}

void Particle_SetAttractorForce(int32_t system, int32_t a, float force, float distance, int32_t kind, bool additive) {
  SetElement(system, &CPartSystem::attractors, a,
             [&](CPartAttractor& m) { m.force = force, m.distance = distance, m.kind = kind, m.additive = additive; });
}

// Destroyers.

int32_t Particle_CreateDestroyer(int32_t system) { return CreateElement(system, &CPartSystem::destroyers); }
void Particle_DestroyDestroyer(int32_t system, int32_t d) { DestroyElement(system, &CPartSystem::destroyers, d); }
void Particle_DestroyAllDestroyers(int32_t system) { DestroyAllElements(system, &CPartSystem::destroyers); }
bool Particle_DestroyerExists(int32_t system, int32_t d) { return ElementAt(system, &CPartSystem::destroyers, d); }
void Particle_ClearDestroyer(int32_t system, int32_t d) { ClearElement(system, &CPartSystem::destroyers, d); }

// The bounds are stored as given, neither sorted nor checked. Until this is called the region is
// the single point 0, 0 with the rectangle shape.
void Particle_SetDestroyerRegion(int32_t system, int32_t d, float xmin, float xmax, float ymin, float ymax,
                                 int32_t shape) {
  SetElement(system, &CPartSystem::destroyers, d,
             [&](CPartDestroyer& m) { m.xMin = xmin, m.xMax = xmax, m.yMin = ymin, m.yMax = ymax, m.shape = shape; });
}

// Deflectors.

int32_t Particle_CreateDeflector(int32_t system) { return CreateElement(system, &CPartSystem::deflectors); }
void Particle_DestroyDeflector(int32_t system, int32_t d) { DestroyElement(system, &CPartSystem::deflectors, d); }
void Particle_DestroyAllDeflectors(int32_t system) { DestroyAllElements(system, &CPartSystem::deflectors); }
bool Particle_DeflectorExists(int32_t system, int32_t d) { return ElementAt(system, &CPartSystem::deflectors, d); }
void Particle_ClearDeflector(int32_t system, int32_t d) { ClearElement(system, &CPartSystem::deflectors, d); }

// Takes no shape, unlike the other regions, because a deflector's record has only bounds.
void Particle_SetDeflectorRegion(int32_t system, int32_t d, float xmin, float xmax, float ymin, float ymax) {
  SetElement(system, &CPartSystem::deflectors, d,
             [&](CPartDeflector& m) { m.xMin = xmin, m.xMax = xmax, m.yMin = ymin, m.yMax = ymax; });
}
// A new or cleared deflector has kind 0, PS_DEFLECT_VERTICAL, and a friction of 0.
void Particle_SetDeflectorKind(int32_t system, int32_t d, int32_t kind) {
  SetElement(system, &CPartSystem::deflectors, d, [&](CPartDeflector& m) { m.kind = kind; });
}
void Particle_SetDeflectorFriction(int32_t system, int32_t d, float friction) {
  SetElement(system, &CPartSystem::deflectors, d, [&](CPartDeflector& m) { m.friction = friction; });
}

// Changers.

int32_t Particle_CreateChanger(int32_t system) { return CreateElement(system, &CPartSystem::changers); }
void Particle_DestroyChanger(int32_t system, int32_t c) { DestroyElement(system, &CPartSystem::changers, c); }
void Particle_DestroyAllChangers(int32_t system) { DestroyAllElements(system, &CPartSystem::changers); }
bool Particle_ChangerExists(int32_t system, int32_t c) { return ElementAt(system, &CPartSystem::changers, c); }
// Both type indices return to -1, which names no type, so the changer needs
// Particle_SetChangerTypes again.
void Particle_ClearChanger(int32_t system, int32_t c) { ClearElement(system, &CPartSystem::changers, c); }

void Particle_SetChangerRegion(int32_t system, int32_t c, float xmin, float xmax, float ymin, float ymax,
                               int32_t shape) {
  SetElement(system, &CPartSystem::changers, c,
             [&](CPartChanger& m) { m.xMin = xmin, m.xMax = xmax, m.yMin = ymin, m.yMax = ymax, m.shape = shape; });
}
void Particle_SetChangerTypes(int32_t system, int32_t c, int32_t typeFrom, int32_t typeTo) {
  SetElement(system, &CPartSystem::changers, c, [&](CPartChanger& m) { m.typeFrom = typeFrom, m.typeTo = typeTo; });
}
// Without this call the kind is 0, PS_CHANGE_ALL.
void Particle_SetChangerKind(int32_t system, int32_t c, int32_t kind) {
  SetElement(system, &CPartSystem::changers, c, [&](CPartChanger& m) { m.kind = kind; });
}
