// Particle types and particle systems, handed to game code by index, with the emitters,
// attractors, destroyers, deflectors and changers of each system; updating, drawing, drawing by
// depth, the ready-made effects and the module's start-up and shutdown.
//
// Every operation checks its indices: an index that names no type, system or element in use makes
// setters do nothing, creators of elements give -1, exists gives false and counts give 0.
#pragma once
#include <cstdint>

// Shapes of particle types (shape n is drawn with shape texture n).
enum ParticleShape : int32_t {
  PT_SHAPE_PIXEL = 0,
  PT_SHAPE_DISK,
  PT_SHAPE_SQUARE,
  PT_SHAPE_LINE,
  PT_SHAPE_STAR,
  PT_SHAPE_CIRCLE,
  PT_SHAPE_RING,
  PT_SHAPE_SPHERE,
  PT_SHAPE_FLARE,
  PT_SHAPE_SPARK,
  PT_SHAPE_EXPLOSION,
  PT_SHAPE_CLOUD,
  PT_SHAPE_SMOKE,
  PT_SHAPE_SNOW,
  PT_SHAPE_COUNT
};
// Distributions, region shapes, forces, deflections and changes of system elements.
enum : int32_t { PS_DISTR_LINEAR = 0, PS_DISTR_GAUSSIAN = 1, PS_DISTR_INVGAUSSIAN = 2 };
enum : int32_t { PS_SHAPE_RECTANGLE = 0, PS_SHAPE_ELLIPSE = 1, PS_SHAPE_DIAMOND = 2, PS_SHAPE_LINE = 3 };
enum : int32_t { PS_FORCE_CONSTANT = 0, PS_FORCE_LINEAR = 1, PS_FORCE_QUADRATIC = 2 };
enum : int32_t { PS_DEFLECT_VERTICAL = 0, PS_DEFLECT_HORIZONTAL = 1 };
enum : int32_t { PS_CHANGE_ALL = 0, PS_CHANGE_SHAPE = 1, PS_CHANGE_MOTION = 2 };

// Module.
void Particle_Init();
void Particle_Shutdown();
// The shape textures; made once a device exists, freed before the device goes.
void Particle_CreateTextures();
void Particle_FreeTextures();
// Connects the run loop's particle stage, room drawing by depth and the clearing of effects on a
// room change to this module.
void Particle_InstallModule();

// Types.
int32_t Particle_CreateType();
void Particle_DestroyType(int32_t type);
bool Particle_TypeExists(int32_t type);
void Particle_ResetType(int32_t type);
void Particle_SetTypeShape(int32_t type, int32_t shape);
void Particle_SetTypeSprite(int32_t type, int32_t sprite, bool animate, bool stretch, bool random);
void Particle_SetTypeSize(int32_t type, float min, float max, float increment, float wiggle);
void Particle_SetTypeScale(int32_t type, float x, float y);
void Particle_SetTypeLife(int32_t type, int32_t min, int32_t max);
void Particle_SetTypeStep(int32_t type, int32_t number, int32_t stepType);
void Particle_SetTypeDeath(int32_t type, int32_t number, int32_t deathType);
void Particle_SetTypeSpeed(int32_t type, float min, float max, float increment, float wiggle);
void Particle_SetTypeDirection(int32_t type, float min, float max, float increment, float wiggle);
void Particle_SetTypeOrientation(int32_t type, float min, float max, float increment, float wiggle, bool relative);
void Particle_SetTypeGravity(int32_t type, float amount, float direction);
void Particle_SetTypeColour1(int32_t type, uint32_t c1);
void Particle_SetTypeColour2(int32_t type, uint32_t c1, uint32_t c2);
void Particle_SetTypeColour3(int32_t type, uint32_t c1, uint32_t c2, uint32_t c3);
void Particle_SetTypeColourMix(int32_t type, uint32_t c1, uint32_t c2);
void Particle_SetTypeColourRGB(int32_t type, int32_t rmin, int32_t rmax, int32_t gmin, int32_t gmax, int32_t bmin,
                               int32_t bmax);
void Particle_SetTypeColourHSV(int32_t type, int32_t hmin, int32_t hmax, int32_t smin, int32_t smax, int32_t vmin,
                               int32_t vmax);
void Particle_SetTypeAlpha1(int32_t type, float a);
void Particle_SetTypeAlpha2(int32_t type, float a1, float a2);
void Particle_SetTypeAlpha3(int32_t type, float a1, float a2, float a3);
void Particle_SetTypeBlend(int32_t type, bool additive);
void Particle_FreeAllTypes();

// Systems.
int32_t Particle_CreateSystem();
void Particle_DestroySystem(int32_t system);
bool Particle_SystemExists(int32_t system);
void Particle_ClearSystem(int32_t system);
void Particle_SetSystemDrawOrder(int32_t system, bool oldToNew);
void Particle_SetSystemDepth(int32_t system, float depth);
void Particle_SetSystemPosition(int32_t system, float x, float y);
void Particle_SetSystemAutoUpdate(int32_t system, bool on);
void Particle_SetSystemAutoDraw(int32_t system, bool on);
void Particle_DestroyAllSystems();

// Particles. A system holds at most kParticleSystemLimit of them, far more than a game draws, so
// that a type that makes itself (as its step or death particles) cannot take all the memory:
// creation past it stops, with one error line while the system stays at or near the limit.
constexpr int32_t kParticleSystemLimit = 1000000;
void Particle_CreateParticles(int32_t system, float x, float y, int32_t type, int32_t number);
void Particle_CreateParticlesColour(int32_t system, float x, float y, int32_t type, uint32_t colour, int32_t number);
void Particle_ClearParticles(int32_t system);
int32_t Particle_CountParticles(int32_t system);

// Emitters.
int32_t Particle_CreateEmitter(int32_t system);
void Particle_DestroyEmitter(int32_t system, int32_t emitter);
void Particle_DestroyAllEmitters(int32_t system);
bool Particle_EmitterExists(int32_t system, int32_t emitter);
void Particle_ClearEmitter(int32_t system, int32_t emitter);
void Particle_SetEmitterRegion(int32_t system, int32_t emitter, float xmin, float xmax, float ymin, float ymax,
                               int32_t shape, int32_t distribution);
void Particle_SetEmitterStream(int32_t system, int32_t emitter, int32_t type, int32_t number);
// Emits number particles of the type at once (negative: one, with a chance of one in |number|).
void Particle_EmitterBurst(int32_t system, int32_t emitter, int32_t type, int32_t number);

// Attractors.
int32_t Particle_CreateAttractor(int32_t system);
void Particle_DestroyAttractor(int32_t system, int32_t attractor);
void Particle_DestroyAllAttractors(int32_t system);
bool Particle_AttractorExists(int32_t system, int32_t attractor);
void Particle_ClearAttractor(int32_t system, int32_t attractor);
void Particle_SetAttractorPosition(int32_t system, int32_t attractor, float x, float y);
void Particle_SetAttractorForce(int32_t system, int32_t attractor, float force, float distance, int32_t kind,
                                bool additive);

// Destroyers.
int32_t Particle_CreateDestroyer(int32_t system);
void Particle_DestroyDestroyer(int32_t system, int32_t destroyer);
void Particle_DestroyAllDestroyers(int32_t system);
bool Particle_DestroyerExists(int32_t system, int32_t destroyer);
void Particle_ClearDestroyer(int32_t system, int32_t destroyer);
void Particle_SetDestroyerRegion(int32_t system, int32_t destroyer, float xmin, float xmax, float ymin, float ymax,
                                 int32_t shape);

// Deflectors.
int32_t Particle_CreateDeflector(int32_t system);
void Particle_DestroyDeflector(int32_t system, int32_t deflector);
void Particle_DestroyAllDeflectors(int32_t system);
bool Particle_DeflectorExists(int32_t system, int32_t deflector);
void Particle_ClearDeflector(int32_t system, int32_t deflector);
void Particle_SetDeflectorRegion(int32_t system, int32_t deflector, float xmin, float xmax, float ymin, float ymax);
void Particle_SetDeflectorKind(int32_t system, int32_t deflector, int32_t kind);
void Particle_SetDeflectorFriction(int32_t system, int32_t deflector, float friction);

// Changers.
int32_t Particle_CreateChanger(int32_t system);
void Particle_DestroyChanger(int32_t system, int32_t changer);
void Particle_DestroyAllChangers(int32_t system);
bool Particle_ChangerExists(int32_t system, int32_t changer);
void Particle_ClearChanger(int32_t system, int32_t changer);
void Particle_SetChangerRegion(int32_t system, int32_t changer, float xmin, float xmax, float ymin, float ymax,
                               int32_t shape);
void Particle_SetChangerTypes(int32_t system, int32_t changer, int32_t typeFrom, int32_t typeTo);
void Particle_SetChangerKind(int32_t system, int32_t changer, int32_t kind);

// Updating: every system with automatic update on (the step's particle stage), or one system.
void Particle_UpdateAll();
void Particle_UpdateSystem(int32_t system);

// Drawing: one system now, or the systems with automatic draw on by depth (room drawing). No
// depth is below kParticleNoDepth.
constexpr double kParticleNoDepth = -1000000000.0;
void Particle_DrawSystem(int32_t system);
double Particle_GetTopSystemDepth();
double Particle_GetNextSystemDepth(double depth);
void Particle_DrawSystemsAtDepth(double depth);

// Effects.
enum ParticleEffect : int32_t {
  EF_EXPLOSION = 0,
  EF_RING,
  EF_ELLIPSE,
  EF_FIREWORK,
  EF_SMOKE,
  EF_SMOKEUP,
  EF_STAR,
  EF_SPARK,
  EF_FLARE,
  EF_CLOUD,
  EF_RAIN,
  EF_SNOW
};
// Size 0 small, 2 large, anything else medium. Below: behind the instances, else in front.
void Particle_CreateEffect(bool below, int32_t kind, float x, float y, int32_t size, uint32_t colour);
// Removes every particle of both effect systems (effect_clear and every room change).
void Particle_ClearEffects();
