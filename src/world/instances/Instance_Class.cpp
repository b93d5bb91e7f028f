/*
 * Implements a live instance: its object membership, motion, physics body and bounding box. Motion
 * is stored twice, as speed with direction and as hspeed with vspeed, and the motion setters
 * recompute the other pair after a change. Changes to the sprite, mask, scale, angle or motion set
 * bbox_dirty, which ComputeBoundingBox clears. SetObject moves the instance between object lists
 * at once, while ChangeObject only queues the move and remembers the old object. Sprite data and
 * physics come through installed hooks, and without them the instance has no frames and gets no
 * fixture.
 */
#include "world/instances/Instance_Class.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/code/Code_Compiled.h"
#include "core/code/Error_Report.h"
#include "core/Memory_Manager.h"
#include "core/values/Number_Convert.h"
#include "core/variables/Variable_List.h"
#include "world/instances/Instance_Hooks.h"
#include "world/objects/Object_Class.h"
#include "world/objects/Object_Main.h"
#include "world/rooms/Room_Class.h"

uint64_t g_EventPassCounter = 0;

namespace {

InstanceSpriteHooks g_spriteHooks;
WorldPhysicsHooks g_physicsHooks;

// Clears the rounding noise of sine and cosine: at 90 degrees the cosine comes out near
// -0.00000004 and is turned into 0, while 0.5 stays as it is.
constexpr double kSnap = 0.0001;
constexpr float kPi = 3.1415927f;

// A value within 0.0001 of an integer becomes that integer.
double Snap(double value) {
  double nearest = std::nearbyint(value);
  return std::fabs(value - nearest) < kSnap ? nearest : value;
}

float Radians(float degrees) { return degrees * kPi / 180.0f; }

}  // namespace

void Instance_SetSpriteHooks(const InstanceSpriteHooks& hooks) { g_spriteHooks = hooks; }
const InstanceSpriteHooks& Instance_SpriteHooks() { return g_spriteHooks; }
void World_SetPhysicsHooks(const WorldPhysicsHooks& hooks) { g_physicsHooks = hooks; }
const WorldPhysicsHooks& World_PhysicsHooks() { return g_physicsHooks; }

// When this returns false for a negative index or a missing hook, out has not been written, so
// callers must test the result before using it.
bool Sprite_Lookup(int32_t sprite, SpriteMaskInfo* out) {
  if (sprite < 0 || !g_spriteHooks.lookup) return false;
  return g_spriteHooks.lookup(sprite, out);
}

CRunInstance::CRunInstance(float px, float py, int32_t instanceId, int32_t objectIndex, bool join)
    : x(px), y(py), id(instanceId), xstart(px), ystart(py), xprevious(px), yprevious(py) {
  creation_stamp = g_EventPassCounter;
  // -1 is also what GetAlarm answers for an index out of range.
  std::fill(std::begin(alarm), std::end(alarm), -1);
  int32_t slots = Code_Compiled_InstanceSlotCount();
  // An instance has either the slot array or a variable list, not both. The count is stored
  // because Destroy has to free each slot's value.
  if (slots > 0) {
    m_slotCount = slots;
    m_slots = static_cast<ScriptValue*>(MEM_ALLOC(sizeof(ScriptValue) * static_cast<size_t>(slots), true));
  } else {
    m_variables = new CVariableList();
  }
  SetObject(objectIndex, join);
}

CRunInstance::~CRunInstance() { Destroy(); }

// Pointers are cleared as they are released, because the destructor runs this again after an
// explicit call.
void CRunInstance::Destroy() {
  LeaveObjectLists();
  if (physics_body && g_physicsHooks.destroyBody) g_physicsHooks.destroyBody(this);
  physics_body = nullptr;
  delete m_variables;
  m_variables = nullptr;
  if (m_slots) {
    // The values are freed one by one before the array, since freeing the array alone would not
    // release what they hold.
    for (int32_t i = 0; i < m_slotCount; ++i) ScriptValue_Free(&m_slots[i]);
    MemoryManager::Free(m_slots);
    m_slots = nullptr;
  }
  m_slotCount = 0;
  // A queued change must not reach an instance that no longer exists.
  Instance_ForgetPending(this);
}

void CRunInstance::LeaveObjectLists() {
  if (object) object->RemoveInstance(this);
  // A queued object change still holds the lists of the object it came from.
  if (previous_object && previous_object != object) previous_object->RemoveInstance(this);
}

void CRunInstance::TakeObjectProperties(CObjectDef* def) {
  mask_index = def->m_maskIndex;
  depth = static_cast<float>(def->m_depth);
  solid = def->IsSolid();
  visible = def->IsVisible();
  persistent = def->IsPersistent();
  sprite_index = def->m_spriteIndex;
  // sprite_index has to be set before this, because GetImageNumber reads it. With 4 frames,
  // image_index 3.9 is kept and 4.2 goes back to 0; without a sprite the frame count is 0, so any
  // index from 0 up is reset.
  if (Convert::TruncToInt32(image_index) >= GetImageNumber()) image_index = 0;
  bbox_dirty = 1;
}

// With join false the instance still takes the object's properties but is not entered in its
// lists. Index -1 stands for object 0.
void CRunInstance::SetObject(int32_t objectIndex, bool join) {
  object_index = objectIndex == -1 ? 0 : objectIndex;
  if (object) object->RemoveInstance(this);
  object = Object_Get(object_index);
  if (object) {
    if (join) object->AddInstance(this);
    TakeObjectProperties(object);
  }
  bbox_dirty = 1;
}

void CRunInstance::ChangeObject(int32_t objectIndex) {
  Instance_QueuePending(PendingList::ObjectChange, this);
  // Only the first change is remembered: going from A to B to C before the queue is handled keeps
  // A, whose lists still hold the instance.
  if (!previous_object) previous_object = object;
  object_index = objectIndex;
  object = Object_Get(objectIndex);
  // With an unknown index the object is null and the earlier properties stay.
  if (!object) return;
  TakeObjectProperties(object);
  Instance_QueuePending(PendingList::DepthChange, this);
}

void CRunInstance::MoveToRoom(CRunRoom* room) {
  // The body goes before a new one is made for the target room; an instance whose object does not
  // use physics is left without one.
  if (physics_body && g_physicsHooks.destroyBody) g_physicsHooks.destroyBody(this);
  physics_body = nullptr;
  if (object && object->m_physics.usesPhysics) CreatePhysicsFixture(room);
}

// Returns without a report when the room has no physics scene, the object does not use physics, no
// scale hook is installed or the instance has no valid sprite.
void CRunInstance::CreatePhysicsFixture(CRunRoom* room) {
  // The room's world may come from its record or from the game's code.
  if (!room || !room->m_physicsScene || !object || !object->m_physics.usesPhysics || !g_physicsHooks.sceneScale)
    return;
  SpriteMaskInfo info;
  if (!Sprite_Lookup(sprite_index, &info)) return;
  const ObjectPhysics& physics = object->m_physics;
  float k = g_physicsHooks.sceneScale(room->m_physicsScene);
  PhysicsFixtureDesc fixture;
  char message[512];
  if (physics.shapeKind == 0) {
    fixture.circle = true;
    // A circle stores its radius in the x of its second point. With 16 there, a scene scale of 0.1
    // and both image scales 2, the radius is 3.2. Unequal image scales are reported and the radius
    // stays without image scaling; the fixture is still bound after either report.
    if (physics.points.size() < 2) {
      std::snprintf(message, sizeof message, "Corrupt shape data for %s\n", Object_GetName(object_index));
      Code_Error_Report(message, false);
    } else {
      fixture.radius = physics.points[1].x * k;
      if (std::fabs(image_xscale - image_yscale) < 0.0001f) {
        fixture.radius *= std::fabs(image_xscale);
      } else {
        std::snprintf(message, sizeof message,
                      "Image scale for physics object using circle collision should not vary across axes: %s\n",
                      Object_GetName(object_index));
        Code_Error_Report(message, false);
      }
    }
  } else {
    // Two negative scales amount to a half turn and keep the winding, so only a single negative
    // one reverses the order below.
    for (const ObjectPoint& p : physics.points) fixture.points.emplace_back(p.x * k * image_xscale, p.y * k * image_yscale);
    // A mirrored instance would turn the polygon's winding around.
    if (image_xscale * image_yscale < 0) std::reverse(fixture.points.begin(), fixture.points.end());
  }
  fixture.linearDamping = physics.linearDamping;
  fixture.angularDamping = physics.angularDamping;
  fixture.sensor = physics.isSensor;
  fixture.collisionGroup = physics.collisionGroup;
  fixture.density = physics.density;
  fixture.restitution = physics.restitution;
  fixture.friction = physics.friction;
  fixture.awake = physics.awake;
  fixture.kinematic = physics.kinematic;
  if (g_physicsHooks.bindFixture) g_physicsHooks.bindFixture(this, room, fixture);
}

void CRunInstance::SetSprite(int32_t index) {
  sprite_index = index;
  // Runs after the new index is stored, so the frame is checked against the new sprite.
  if (Convert::TruncToInt32(image_index) >= GetImageNumber()) image_index = 0;
  bbox_dirty = 1;
}

void CRunInstance::SetMaskIndex(int32_t index) {
  if (mask_index == index) return;
  mask_index = index;
  bbox_dirty = 1;
}

void CRunInstance::SetImageXScale(float scale) {
  // Leaving early on an equal value avoids recomputing a box that is still right.
  if (image_xscale == scale) return;
  image_xscale = scale;
  bbox_dirty = 1;
}

void CRunInstance::SetImageYScale(float scale) {
  if (image_yscale == scale) return;
  image_yscale = scale;
  bbox_dirty = 1;
}

void CRunInstance::SetImageAngle(float angle) {
  if (image_angle == angle) return;
  image_angle = angle;
  bbox_dirty = 1;
}

void CRunInstance::SetDirection(float d) {
  // One remainder instead of repeated steps of 360, so huge values end at once.
  double r = std::fmod(static_cast<double>(d), 360.0);
  // fmod keeps the sign, so -90 becomes 270. A tiny negative remainder can round to exactly 360
  // when 360 is added, which the next line brings back to 0.
  if (r < 0) r += 360.0;
  if (r >= 360.0) r -= 360.0;
  direction = static_cast<float>(r);
  // Narrowing to float can round a value just under 360 up to 360, so the range is checked again.
  if (direction >= 360.0f) direction = 0;
  RecomputeHVFromMotion();
}

// The direction is kept, even at speed 0, and a negative speed is stored as given.
void CRunInstance::SetSpeed(float s) {
  if (speed == s) return;
  speed = s;
  RecomputeHVFromMotion();
}

void CRunInstance::SetHSpeed(float h) {
  if (hspeed == h) return;
  hspeed = h;
  RecomputeMotionFromHV();
}

void CRunInstance::SetVSpeed(float v) {
  if (vspeed == v) return;
  vspeed = v;
  RecomputeMotionFromHV();
}

void CRunInstance::AddMotion(float dir, float s) {
  float a = Radians(dir);
  hspeed = static_cast<float>(hspeed + s * std::cos(static_cast<double>(a)));
  // The y axis points down, so upward motion is negative: adding 2 at 90 degrees lowers vspeed by
  // 2.
  vspeed = static_cast<float>(vspeed - s * std::sin(static_cast<double>(a)));
  RecomputeMotionFromHV();
}

void CRunInstance::SetAlarm(int32_t index, int32_t value) {
  if (index >= 0 && index < kAlarmCount) alarm[index] = value;
}

int32_t CRunInstance::GetAlarm(int32_t index) const {
  return (index >= 0 && index < kAlarmCount) ? alarm[index] : -1;
}

int32_t CRunInstance::GetImageNumber() const {
  SpriteMaskInfo info;
  return Sprite_Lookup(sprite_index, &info) ? info.frames : 0;
}

bool CRunInstance::HasSpriteOrMask() const {
  SpriteMaskInfo info;
  return Sprite_Lookup(sprite_index, &info) || Sprite_Lookup(mask_index, &info);
}

void CRunInstance::SetPathPosition(float value) { path_position = std::clamp(value, 0.0f, 1.0f); }

void CRunInstance::SetPathPositionPrevious(float value) { path_positionprevious = std::clamp(value, 0.0f, 1.0f); }

void CRunInstance::RecomputeMotionFromHV() {
  double d;
  if (hspeed == 0) {
    // atan2 is not needed for vertical motion. With both parts 0 the direction becomes 0, so
    // stopping through hspeed and vspeed loses the old one.
    d = vspeed > 0 ? 270 : (vspeed < 0 ? 90 : 0);
  } else {
    double a = std::atan2(static_cast<double>(vspeed), static_cast<double>(hspeed)) * 180.0 / M_PI;
    // Turns the angle measured with y down into a direction from 0 to 360: hspeed 1 with vspeed -1
    // gives -45 and so 45, while vspeed 1 gives 315.
    d = a <= 0 ? -a : 360.0 - a;
  }
  // Snapping can turn 359.99995 into 360, which the remainder then makes 0.
  d = std::fmod(Snap(d), 360.0);
  direction = static_cast<float>(d);
  double h = hspeed, v = vspeed;
  // The speed is a length here, so a negative speed does not survive a change of hspeed or vspeed.
  speed = static_cast<float>(Snap(std::sqrt(h * h + v * v)));
  bbox_dirty = 1;
}

// Speed 4 at direction 90 gives hspeed 0 and vspeed -4. Direction and speed themselves are left
// alone, which keeps the heading of a stopped instance.
void CRunInstance::RecomputeHVFromMotion() {
  double a = Radians(direction);
  hspeed = static_cast<float>(Snap(speed * std::cos(a)));
  vspeed = static_cast<float>(Snap(-speed * std::sin(a)));
  bbox_dirty = 1;
}

void CRunInstance::ApplyFrictionGravity() {
  if (friction != 0) {
    float next = speed > 0 ? speed - friction : speed + friction;
    // Friction pulls towards zero from either side and must not reverse the motion: speed 1 with
    // friction 3 would give -2, so it stops at 0.
    if ((speed > 0 && next < 0) || (speed < 0 && next > 0)) {
      speed = 0;
      RecomputeHVFromMotion();
    } else if (speed != 0 && next != speed) {
      speed = next;
      RecomputeHVFromMotion();
    }
  }
  // Gravity comes after friction, so the speed it adds in this call is not slowed until the next.
  if (gravity != 0) AddMotion(gravity_direction, gravity);
}

void CRunInstance::ComputeBoundingBox() {
  SpriteMaskInfo s;
  // Without a mask sprite the box shrinks to the single truncated point of the position.
  if (!Sprite_Lookup(MaskSprite(), &s)) {
    bbox_left = bbox_right = Convert::TruncToInt32(x);
    bbox_top = bbox_bottom = Convert::TruncToInt32(y);
    precise = 0;
    bbox_dirty = 0;
    return;
  }
  auto nearest = [](float v) { return Convert::RoundToInt32(v); };
  if (image_angle == 0) {
    bbox_left = nearest(static_cast<float>(s.left - s.xorigin) * image_xscale + x);
    // The right edge is measured from the rounded left edge and is inclusive. For a mask from 0 to
    // 15 with origin 0, scale 2 and x 100, left is 100 and right is 32 + 100 - 1 = 131.
    bbox_right = nearest(static_cast<float>(s.right - s.left + 1) * image_xscale + static_cast<float>(bbox_left) - 1);
    bbox_top = nearest(static_cast<float>(s.top - s.yorigin) * image_yscale + y);
    bbox_bottom = nearest(static_cast<float>(s.bottom - s.top + 1) * image_yscale + static_cast<float>(bbox_top) - 1);
    // A negative scale puts the edges in reverse: scale -1 in the same case gives 100 and 83,
    // which are swapped.
    if (bbox_right < bbox_left) std::swap(bbox_left, bbox_right);
    if (bbox_bottom < bbox_top) std::swap(bbox_top, bbox_bottom);
  } else {
    // The edges are taken relative to the origin, the point about which the mask turns. A negative
    // scale can leave lx0 above lx1, which the min and max below allow for.
    float lx0 = static_cast<float>(std::min(s.left, s.right) - s.xorigin) * image_xscale;
    float lx1 = static_cast<float>(std::max(s.left, s.right) - s.xorigin + 1) * image_xscale - 1;
    float ly0 = static_cast<float>(std::min(s.top, s.bottom) - s.yorigin) * image_yscale;
    float ly1 = static_cast<float>(std::max(s.top, s.bottom) - s.yorigin + 1) * image_yscale - 1;
    float theta = Radians(image_angle);
    float c = std::cos(theta), sn = std::sin(theta);
    // A corner turns to x = c * lx + sn * ly and y = c * ly - sn * lx, so the extremes of each
    // term can be found separately and added. At 90 degrees, with lx from 0 to 31, ly from 0 to 15
    // and position (100, 100), the box is 100 to 115 across and 69 to 100 down.
    bbox_left = nearest(std::min(c * lx0, c * lx1) + x + std::min(sn * ly0, sn * ly1));
    bbox_right = nearest(std::max(c * lx0, c * lx1) + x + std::max(sn * ly0, sn * ly1));
    bbox_top = nearest(y + std::min(c * ly0, c * ly1) - std::max(sn * lx0, sn * lx1));
    bbox_bottom = nearest(y + std::max(c * ly0, c * ly1) - std::min(sn * lx0, sn * lx1));
  }
  precise = s.precise;
  bbox_dirty = 0;
}
