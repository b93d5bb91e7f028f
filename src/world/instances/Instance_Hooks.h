// What instances need of the sprite, background and physics modules. Each owner installs its
// entries when it initialises; without them an instance has no mask sprite (a missing look-up
// finds nothing), precise tests keep the bounding-box answer, and no physics body is made.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

class CRunInstance;
class CRunRoom;
class CPhysicsScene;

// The collision-relevant facts of a sprite.
struct SpriteMaskInfo {
  int32_t frames = 0;
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // the sprite's bounding box
  int32_t xorigin = 0, yorigin = 0;
  bool precise = false;  // the sprite has per-pixel masks
};

// Where an instance's mask lies for a precise test.
struct SpriteMaskPlace {
  float frame;  // image_index
  int32_t left, top, right, bottom;
  int32_t x, y;  // position taken to the nearest integer
  float xscale, yscale, angle;
};

struct InstanceSpriteHooks {
  bool (*lookup)(int32_t sprite, SpriteMaskInfo* out) = nullptr;
  bool (*hitsPoint)(int32_t sprite, const SpriteMaskPlace& place, int32_t px, int32_t py) = nullptr;
  bool (*hitsRectangle)(int32_t sprite, const SpriteMaskPlace& place, int32_t x1, int32_t y1, int32_t x2,
                        int32_t y2) = nullptr;
  bool (*hitsEllipse)(int32_t sprite, const SpriteMaskPlace& place, int32_t x1, int32_t y1, int32_t x2,
                      int32_t y2) = nullptr;
  bool (*hitsLine)(int32_t sprite, const SpriteMaskPlace& place, int32_t x1, int32_t y1, int32_t x2,
                   int32_t y2) = nullptr;
  bool (*overlapsSprite)(int32_t sprite, const SpriteMaskPlace& place, int32_t otherSprite,
                         const SpriteMaskPlace& otherPlace) = nullptr;
  // Background size for a room's stretched background slots; false when it does not exist.
  bool (*backgroundSize)(int32_t background, int32_t* width, int32_t* height) = nullptr;
};
void Instance_SetSpriteHooks(const InstanceSpriteHooks& hooks);
const InstanceSpriteHooks& Instance_SpriteHooks();
// The sprite's facts, or false when it does not exist.
bool Sprite_Lookup(int32_t sprite, SpriteMaskInfo* out);

// The fixture an instance's body is made with, from its object's physics settings.
struct PhysicsFixtureDesc {
  bool circle = false;
  float radius = 0;                          // circle
  std::vector<std::pair<float, float>> points;  // polygon, in metres, in the order to add them
  float linearDamping = 0, angularDamping = 0;
  bool sensor = false;
  int32_t collisionGroup = 0;
  float density = 0, restitution = 0, friction = 0;
  bool awake = false;
  bool kinematic = false;  // applied only when set
};

struct WorldPhysicsHooks {
  // Makes the fixture and binds it to the instance in the room's physics scene (creating the
  // instance's body on its first fixture).
  void (*bindFixture)(CRunInstance* instance, CRunRoom* room, const PhysicsFixtureDesc& fixture) = nullptr;
  void (*destroyBody)(CRunInstance* instance) = nullptr;
  // Takes the instance's body out of the simulation while it is deactivated, and back.
  void (*setBodyActive)(CRunInstance* instance, bool active) = nullptr;
  // The room's world, or null (reported) when its pixels-to-metres value cannot make one.
  CPhysicsScene* (*createScene)(const char* roomName, float pixelsToMetres, int32_t roomSpeed, int32_t gravityX,
                                int32_t gravityY) = nullptr;
  // The world's metres per pixel.
  float (*sceneScale)(const CPhysicsScene* scene) = nullptr;
  CPhysicsScene* (*copyScene)(const CPhysicsScene* source) = nullptr;
  void (*freeScene)(CPhysicsScene* scene) = nullptr;
};
void World_SetPhysicsHooks(const WorldPhysicsHooks& hooks);
const WorldPhysicsHooks& World_PhysicsHooks();
