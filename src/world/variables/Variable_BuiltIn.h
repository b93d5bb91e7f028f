// The built-in variables of instances and of the game as a whole: getter and setter pairs in the
// built-in variable table, registered once at start-up in a fixed order that fixes their ids.
#pragma once
#include <cstdint>

class CRunInstance;
class CPhysicsScene;

// Fills the built-in variable table: the instance variables, then the global ones. The table is
// never cleared, so a second call leaves it as it is.
void Variable_BuiltIn_Init();

// What a physics variable reads of an instance's body.
struct PhysicsBodyState {
  int32_t type = 0;  // 0 static, 1 kinematic, 2 dynamic
  bool awake = false, bullet = false, fixedRotation = false, active = false;
  float x = 0, y = 0;                             // metres
  float angle = 0;                                // radians
  float linearX = 0, linearY = 0;                 // metres per second
  float angular = 0;                              // radians per second
  float localCentreX = 0, localCentreY = 0;       // centre of mass in the body
  float worldCentreX = 0, worldCentreY = 0;       // centre of mass in the world, metres
  float mass = 0;
  float inertia = 0;  // about the centre of mass
};

// What the phy_* variables need of the physics layer; installed by it. Without an entry the
// variable fails like one on an instance without a body.
struct PhysicsVariableHooks {
  bool (*readBody)(CRunInstance* instance, PhysicsBodyState* out) = nullptr;
  float (*worldScale)(CPhysicsScene* scene) = nullptr;  // pixels to metres
  void (*setPosition)(CRunInstance* instance, float x, float y) = nullptr;  // metres
  void (*setRotation)(CRunInstance* instance, float degrees) = nullptr;
  void (*setLinearVelocity)(CRunInstance* instance, float x, float y) = nullptr;  // metres per second
  void (*setAngularVelocity)(CRunInstance* instance, float degreesPerSecond) = nullptr;
  void (*setBullet)(CRunInstance* instance, bool on) = nullptr;
  // Also recomputes the body's mass data.
  void (*setFixedRotation)(CRunInstance* instance, bool on) = nullptr;
  void (*setActive)(CRunInstance* instance, bool on) = nullptr;
  int32_t (*collisionPointCount)(CPhysicsScene* scene, CRunInstance* instance) = nullptr;
  bool (*collisionPoint)(CPhysicsScene* scene, CRunInstance* instance, int32_t index, float* x, float* y) = nullptr;
  bool (*collisionNormal)(CPhysicsScene* scene, CRunInstance* instance, int32_t index, float* x, float* y) = nullptr;
};
void Variable_SetPhysicsHooks(const PhysicsVariableHooks& hooks);
// An instance's body as the debugger's instance dump shows it, in the phy_* variables' units;
// false without a body.
struct VMPhysicsState;
bool Variable_PhysicsDebugState(CRunInstance* instance, VMPhysicsState* out);
const PhysicsVariableHooks& Variable_PhysicsHooks();

// What the other variables need of modules that install them at start-up. A missing entry reads
// the neutral value given here.
struct BuiltinVariableHooks {
  // The debug overlay's last measured frame rate (fps_real; 0 without it).
  float (*frameRate)() = nullptr;
  // The platform's version number (os_version; -1 without it).
  int32_t (*osVersion)() = nullptr;
};
void Variable_SetBuiltInHooks(const BuiltinVariableHooks& hooks);
const BuiltinVariableHooks& Variable_BuiltInHooks();

// async_load: the map the asynchronous event being performed delivers, -1 outside one. The
// asynchronous stage sets it around each event.
void Variable_SetAsyncLoad(int32_t mapIndex);
int32_t Variable_AsyncLoad();

// Takes working_directory from the game data's path once it is found, and logs it.
void Variable_TakeWorkingDirectory(const char* gameDataPath);
const char* Variable_WorkingDirectory();

// The registration steps of Variable_BuiltIn_Init: the instance variables (which register the
// physics ones in their place), then the global ones.
void Variable_RegisterInstanceBuiltIns();
void Variable_RegisterPhysicsBuiltIns();
void Variable_RegisterGlobalBuiltIns();
