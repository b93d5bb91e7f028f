// The records behind the particle indices, shared by the module's own sources (and its tests):
// types, live particles, systems and their elements, and the lookups that check an index first.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

struct CPartType {
  uint8_t exists = 0;
  // Changes at every creation, so a holder can tell its type from a later one in the same slot.
  uint32_t serial = 0;
  int32_t sprite = -1;
  uint8_t animate = 1, stretch = 0, randomStart = 0;
  int32_t shape = 0;
  float sizeMin = 1, sizeMax = 1, sizeIncrement = 0, sizeWiggle = 0;
  float xScale = 1, yScale = 1;
  int32_t lifeMin = 100, lifeMax = 100;
  int32_t deathType = 0, deathNumber = 0;
  int32_t stepType = 0, stepNumber = 0;
  float speedMin = 0, speedMax = 0, speedIncrement = 0, speedWiggle = 0;
  float directionMin = 0, directionMax = 0, directionIncrement = 0, directionWiggle = 0;
  float gravityAmount = 0, gravityDirection = 270;
  float orientationMin = 0, orientationMax = 0, orientationIncrement = 0, orientationWiggle = 0;
  uint8_t orientationRelative = 0;
  int32_t colourMode = 0;
  uint32_t colour[6] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0, 0, 0};
  float alpha[3] = {1, 1, 1};
  uint8_t additive = 0;
};

struct CParticle {
  uint8_t alive = 0;
  int32_t type = 0;
  int32_t age = 0, lifetime = 0;
  float x = 0, y = 0, xPrevious = 0, yPrevious = 0;
  float speed = 0, direction = 0, orientation = 0;
  uint32_t colour = 0;
  float alpha = 0, size = 0;
  int32_t startFrame = 0, phase = 0;
};

struct CPartEmitter {
  uint8_t exists = 0;
  int32_t streamNumber = 0;
  float xMin = 0, xMax = 0, yMin = 0, yMax = 0;
  int32_t distribution = 0, shape = 0, type = 0;
};
struct CPartAttractor {
  uint8_t exists = 0;
  float x = 0, y = 0, force = 0, distance = 0;
  int32_t kind = 0;
  uint8_t additive = 1;
};
struct CPartDestroyer {
  uint8_t exists = 0;
  float xMin = 0, xMax = 0, yMin = 0, yMax = 0;
  int32_t shape = 0;
};
struct CPartDeflector {
  uint8_t exists = 0;
  float xMin = 0, xMax = 0, yMin = 0, yMax = 0;
  int32_t kind = 0;
  float friction = 0;
};
struct CPartChanger {
  uint8_t exists = 0;
  float xMin = 0, xMax = 0, yMin = 0, yMax = 0;
  int32_t shape = 0;
  int32_t typeFrom = -1, typeTo = -1;
  int32_t kind = 0;
};

struct CPartSystem {
  uint8_t exists = 0;
  uint32_t serial = 0;
  // The array's size is the capacity; the first `count` records are the live particles.
  std::vector<CParticle> particles;
  int32_t count = 0;
  std::vector<CPartEmitter> emitters;
  std::vector<CPartAttractor> attractors;
  std::vector<CPartDestroyer> destroyers;
  std::vector<CPartDeflector> deflectors;
  std::vector<CPartChanger> changers;
  uint8_t drawOldToNew = 1;
  float depth = 0;
  float x = 0, y = 0;
  uint8_t autoUpdate = 1, autoDraw = 1;
  // Set when the particle limit stopped a creation; cleared once the live count falls below the
  // limit again.
  bool full = false;
  // Set when the limit was reported; cleared only when the system is cleared or its live count
  // falls below half the limit, so that a system hovering at its limit says so once.
  bool fullReported = false;
};

// The type or system an index names while in use, else null.
CPartType* Particle_TypeRecord(int32_t type);
CPartSystem* Particle_SystemRecord(int32_t system);
// The serial of the type or system in use at an index, 0 when none.
uint32_t Particle_TypeSerial(int32_t type);
uint32_t Particle_SystemSerial(int32_t system);
// The record a particle's type index reads: the slot's record even when the type was destroyed
// meanwhile (it then holds the defaults), or the defaults for an index beyond the table.
const CPartType& Particle_TypeForParticle(int32_t type);
int32_t Particle_SystemSlotCount();

// Sets a particle up from a type at a position, drawing its random values.
void Particle_InitFromType(CParticle& particle, int32_t typeIndex, const CPartType& type, float x, float y);
// Appends number particles of a valid type to a valid system, growing the array by 100 when full;
// stops at the particle limit, saying so once while the system stays at or near it.
void Particle_Append(int32_t systemIndex, int32_t typeIndex, float x, float y, int32_t number);
// Ensures room for `needed` particles in all (never more than the limit).
void Particle_Reserve(CPartSystem& system, int64_t needed);
// Moves the live particles down over the dead ones, keeping their order.
void Particle_Compact(CPartSystem& system);

// Random values and colours shared by creation and updating.
double Particle_RandomInRange(float min, float max, int32_t distribution);
void Particle_VectorToMotion(double vx, double vy, float* direction, float* speed);
void Particle_UpdateColour(CParticle& particle, const CPartType& type);

// Forgets the effects' systems and types (their records go with the tables).
void Particle_ForgetEffects();
