// One instance of an object in the running world: identity, position and motion, sprite and
// animation, bounding box, alarms, path and timeline state, depth and variables.
#pragma once
#include <cstdint>
#include <vector>

#include "core/values/Value_Script.h"

class CCode;
class CObjectDef;
class CRunRoom;
class CVariableList;
class IBuffer;
class CPhysicsBodyRef;

constexpr int kAlarmCount = 12;

// Path end actions.
enum PathEndAction : int32_t { kPathStop = 0, kPathRestart = 1, kPathContinue = 2, kPathReverse = 3 };

// The event-pass counter of the step stages; each instance keeps its value at creation so a
// stage can pass over instances made during it.
extern uint64_t g_EventPassCounter;

// The fields a step of game code touches on every instance (the liveness flags, position and
// speed) sit together near the start, so that moving many instances reads few cache lines.
class CRunInstance {
 public:
  // join: join the object's instance lists.
  CRunInstance(float x, float y, int32_t id, int32_t objectIndex, bool join);
  ~CRunInstance();
  CRunInstance(const CRunInstance&) = delete;
  CRunInstance& operator=(const CRunInstance&) = delete;

  // Releases what the instance owns (object lists, physics body, variables); safe to repeat.
  void Destroy();
  void CopyFrom(const CRunInstance& other, bool join);
  void SetObject(int32_t objectIndex, bool join);
  void ChangeObject(int32_t objectIndex);
  void MoveToRoom(CRunRoom* room);
  void CreatePhysicsFixture(CRunRoom* room);

  // Setters that keep the coupled fields current.
  void SetSprite(int32_t index);
  void SetMaskIndex(int32_t index);
  void SetImageXScale(float scale);
  void SetImageYScale(float scale);
  void SetImageAngle(float angle);
  // Inline: game code moves instances on every step. The bounding box follows when next asked.
  void SetPosition(float newX, float newY) {
    if (x == newX && y == newY) return;
    x = newX;
    y = newY;
    bbox_dirty = 1;
  }
  void SetDirection(float d);
  void SetSpeed(float s);
  void SetHSpeed(float h);
  void SetVSpeed(float v);
  void AddMotion(float dir, float s);
  void SetAlarm(int32_t index, int32_t value);
  int32_t GetAlarm(int32_t index) const;
  int32_t GetImageNumber() const;
  void SetPathPosition(float value);
  void SetPathPositionPrevious(float value);
  void SetPathSpeed(float value) { path_speed = value; }

  void RecomputeMotionFromHV();
  void RecomputeHVFromMotion();
  void ComputeBoundingBox();
  // Every reader of the box goes through this: the stored box is stale while it is dirty.
  void UpdateBoundingBox() {
    if (bbox_dirty) ComputeBoundingBox();
  }
  // Whether the sprite or the mask index names an existing sprite.
  bool HasSpriteOrMask() const;
  void ApplyFrictionGravity();
  void StartPath(int32_t path, float pathSpeed, float scale, float orientation, bool relative, int32_t endAction);
  // True when an end of the path was passed.
  bool StepPath();

  bool CollisionPoint(float px, float py, bool precise);
  bool CollisionRectangle(float x1, float y1, float x2, float y2, bool precise);
  bool CollisionEllipse(float x1, float y1, float x2, float y2, bool precise);
  bool CollisionLine(float x1, float y1, float x2, float y2, bool precise);
  bool CollisionInstance(CRunInstance* other, bool precise);

  // False when a variable's value cannot be saved (ScriptValue_SaveToBuffer).
  bool Serialise(IBuffer* buffer);
  // False when the buffer ends early or is malformed.
  bool Deserialise(IBuffer* buffer);

  // The mask sprite (mask_index, else sprite_index); -1 when neither is set.
  int32_t MaskSprite() const { return mask_index >= 0 ? mask_index : sprite_index; }

  ScriptValue* m_slots = nullptr;  // owned; the compiled game's instance slots
  int32_t m_slotCount = 0;
  uint8_t bbox_dirty = 1;
  uint8_t visible = 1;
  uint8_t solid = 0;
  uint8_t persistent = 0;
  uint8_t marked = 0;
  uint8_t deactivated = 0;
  uint8_t destroying = 0;
  uint8_t carried = 0;
  uint8_t created = 0;
  float x, y;
  float hspeed = 0;
  float vspeed = 0;
  uint64_t creation_stamp = 0;
  int32_t id;
  int32_t object_index = 0;
  CObjectDef* object = nullptr;
  CPhysicsBodyRef* physics_body = nullptr;  // owned by the physics layer
  int32_t sprite_index = -1;
  float image_index = 0;
  float image_speed = 1;
  float image_xscale = 1;
  float image_yscale = 1;
  float image_angle = 0;
  float image_alpha = 1;
  uint32_t image_blend = 0xFFFFFF;
  int32_t mask_index = -1;
  uint8_t precise = 0;
  float xstart, ystart;
  float xprevious, yprevious;
  float direction = 0;
  float speed = 0;
  float friction = 0;
  float gravity_direction = 270;
  float gravity = 0;
  int32_t bbox_left = 0, bbox_top = 0, bbox_right = 0, bbox_bottom = 0;
  int32_t alarm[kAlarmCount];
  CVariableList* m_variables = nullptr;  // owned; null when the instance has slots
  int32_t path_index = -1;
  float path_position = 0;
  float path_positionprevious = 0;
  float path_speed = 0;
  float path_scale = 1;
  float path_orientation = 0;
  int32_t path_endaction = kPathStop;
  float path_xstart = 0, path_ystart = 0;
  int32_t timeline_index = -1;
  float timeline_position = 0;
  float timeline_speed = 1;
  uint8_t timeline_running = 0;
  uint8_t timeline_loop = 0;
  CCode* creation_code = nullptr;  // the room definition's
  CObjectDef* previous_object = nullptr;
  CRunInstance* next = nullptr;
  CRunInstance* previous = nullptr;
  // Which of its room's lists the links belong to, so that a stray unlink cannot break a list.
  enum class Linked : uint8_t { None, Active, Deactivated } linked = Linked::None;
  float depth = 0;
  float list_depth = 0;

 private:
  void LeaveObjectLists();
  void TakeObjectProperties(CObjectDef* def);
};

// Lists of changes queued during a step stage and applied after it; an instance stands in each
// list at most once.
enum class PendingList { ObjectChange, DepthChange, Activation };
// Adds the instance unless it is there; returns its place in the list.
int32_t Instance_QueuePending(PendingList list, CRunInstance* instance);
const std::vector<CRunInstance*>& Instance_Pending(PendingList list);
void Instance_ClearPending(PendingList list);
// Forgets a freed instance in every pending list.
void Instance_ForgetPending(CRunInstance* instance);
// One queued object change: the previous object's lists are left, the current one's joined, and
// an active instance is put back into the room's list by its depth.
void Run_ApplyObjectChange(CRunInstance* instance, CRunRoom* room);
// Every queued object change, then every queued depth change, on the room; both lists end empty.
void Run_ApplyObjectChanges(CRunRoom* room);
void Run_ApplyDepthChanges(CRunRoom* room);
