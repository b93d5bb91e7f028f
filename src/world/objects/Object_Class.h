// Object definitions and their events: what instances are made from, and the code each event runs.
#pragma once
#include <cstdint>
#include <vector>

#include "world/instances/Instance_Hash.h"

class CCode;
class ChunkBlock;
class CRunInstance;

// Event types; an object keeps one event list per type.
enum EventType : int32_t {
  ev_create = 0,
  ev_destroy = 1,
  ev_alarm = 2,
  ev_step = 3,
  ev_collision = 4,
  ev_keyboard = 5,
  ev_mouse = 6,
  ev_other = 7,
  ev_draw = 8,
  ev_keypress = 9,
  ev_keyrelease = 10,
};
constexpr int kEventTypeCount = 12;

// Numbers of the step and other events.
enum : int32_t {
  ev_step_normal = 0,
  ev_step_begin = 1,
  ev_step_end = 2,
  ev_outside = 0,
  ev_boundary = 1,
  ev_game_start = 2,
  ev_game_end = 3,
  ev_room_start = 4,
  ev_room_end = 5,
  ev_no_more_lives = 6,
  ev_animation_end = 7,
  ev_end_of_path = 8,
  ev_no_more_health = 9,
  ev_user0 = 10,
  ev_close_button = 30,
  ev_gui = 64,
};

// Object flags.
constexpr uint32_t kObjectSolid = 1, kObjectVisible = 2, kObjectPersistent = 4;

class CEvent {
 public:
  CEvent() = default;
  virtual ~CEvent();
  CEvent(const CEvent&) = delete;
  CEvent& operator=(const CEvent&) = delete;

  // From an event record: u32 event number, then the offset list of its actions, of which only
  // the first is read. False when the record is damaged.
  bool Load(const ChunkBlock& block, uint32_t record);
  // Compiles code given as text (code from the game data needs nothing); false after reporting a
  // fatal compile error.
  bool Compile();
  // Runs the code for (self, other) with the relative flag cleared; the result is dropped.
  void Execute(CRunInstance* self, CRunInstance* other);

  CCode* m_code = nullptr;      // owned
  const char* m_text = nullptr; // the code text, or "" (borrowed)
};

struct ObjectPoint {
  float x;
  float y;
};

struct ObjectPhysics {
  uint8_t usesPhysics = 0;
  uint8_t isSensor = 0;
  uint32_t shapeKind = 0;  // 0 circle, 1 box, 2 polygon
  int32_t collisionGroup = 0;
  float density = 0, restitution = 0, linearDamping = 0, angularDamping = 0, friction = 0;
  uint8_t awake = 0;
  uint8_t kinematic = 0;
  std::vector<ObjectPoint> points;
};

class CObjectDef {
 public:
  explicit CObjectDef(int32_t index);
  ~CObjectDef();
  CObjectDef(const CObjectDef&) = delete;
  CObjectDef& operator=(const CObjectDef&) = delete;

  // Reads an OBJT record; false when it does not fit in the block.
  bool Load(const ChunkBlock& block, uint32_t record, int headerVersion);
  void Reset();
  void SetName(const char* text);
  const char* GetName() const { return m_name; }

  bool CompileEvents();
  // The event when the list holds one at that number, else null.
  CEvent* GetEvent(int32_t type, int32_t number) const;
  CEvent* FindEventInherited(int32_t type, int32_t number) const;
  bool HasEvent(int32_t type, int32_t number) const { return FindEventInherited(type, number) != nullptr; }
  // True when the index is this object's parent or a further ancestor (not the object itself).
  bool HasAncestor(int32_t index) const;

  void AddInstance(CRunInstance* instance);
  void RemoveInstance(CRunInstance* instance);

  // Sets (growing the list when needed) the event at (type, number); the object takes it.
  void SetEvent(int32_t type, int32_t number, CEvent* event);

  bool IsSolid() const { return m_flags & kObjectSolid; }
  bool IsVisible() const { return m_flags & kObjectVisible; }
  bool IsPersistent() const { return m_flags & kObjectPersistent; }

  uint32_t m_flags = kObjectVisible;
  int32_t m_spriteIndex = -1;
  int32_t m_depth = 0;
  int32_t m_parentIndex = -1;
  int32_t m_maskIndex = -1;
  char* m_name = nullptr;  // owned
  int32_t m_index;
  ObjectPhysics m_physics;
  CObjectDef* m_parent = nullptr;
  std::vector<CEvent*> m_events[kEventTypeCount];  // owned, indexed by event number
  SLinkedList<CRunInstance> m_instances;            // own instances
  SLinkedList<CRunInstance> m_familyInstances;      // own and descendants'

 private:
  void FreeEvents();
};

// The event being performed (also set while code compiles, for error reports).
void Object_SetCurrentEvent(int32_t type, int32_t number);
void Object_SetCurrentObject(int32_t index);

// The short event names (the shell's) that name event code compiled from text.
void Object_SetEventNameHook(const char* (*shortName)(int32_t type, int32_t number));

// The relative flag of the running action; event code always runs with it cleared.
extern bool g_ArgumentRelative;

// Bits 28-30 of a loaded sprite-index word that carried bit 31 (the debug overlay shows it).
extern uint32_t g_ObjectSpriteMarker;
