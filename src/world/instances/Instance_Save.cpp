// Copying an instance's state, and the instance's part of a saved game.
#include <algorithm>

#include "core/Console_Log.h"
#include "core/values/Number_Convert.h"
#include "core/variables/Variable_List.h"
#include "core/variables/Variable_List_Buffer.h"
#include "library/Buffer_Interface.h"
#include "world/instances/Instance_Class.h"
#include "world/objects/Object_Class.h"
#include "world/objects/Object_Main.h"
#include "world/saves/Save_Buffer.h"

// Takes over the state of another instance, id included, and leaves its own object's list for the
// other's. With join false it points to the object but stays off that object's list.
void CRunInstance::CopyFrom(const CRunInstance& other, bool join) {
  // Has to come first: object is overwritten below, and the old list would then keep an entry that
  // nothing here could remove.
  if (object) object->RemoveInstance(this);
  carried = 0;
  id = other.id;
  sprite_index = other.sprite_index;
  image_index = other.image_index;
  image_speed = other.image_speed;
  image_xscale = other.image_xscale;
  image_yscale = other.image_yscale;
  image_angle = other.image_angle;
  image_alpha = other.image_alpha;
  image_blend = other.image_blend;
  mask_index = other.mask_index;
  depth = other.depth;
  precise = other.precise;
  x = other.x;
  y = other.y;
  xstart = other.xstart;
  ystart = other.ystart;
  xprevious = other.xprevious;
  yprevious = other.yprevious;
  direction = other.direction;
  speed = other.speed;
  friction = other.friction;
  gravity_direction = other.gravity_direction;
  gravity = other.gravity;
  hspeed = other.hspeed;
  vspeed = other.vspeed;
  bbox_left = other.bbox_left;
  bbox_top = other.bbox_top;
  bbox_right = other.bbox_right;
  bbox_bottom = other.bbox_bottom;
  // Copied along with the box, so a stale box is not taken for a current one.
  bbox_dirty = other.bbox_dirty;
  visible = other.visible;
  solid = other.solid;
  persistent = other.persistent;
  object_index = other.object_index;
  object = other.object;
  if (join && object) object->AddInstance(this);
  std::copy(std::begin(other.alarm), std::end(other.alarm), std::begin(alarm));
  if (m_variables && other.m_variables) {
    m_variables->CopyFrom(*other.m_variables);
  } else if (m_slots && other.m_slots) {
    // Only slots that both have are copied. With 5 slots here and 3 there, slots 0 to 2 are copied
    // while 3 and 4 keep their values.
    int32_t count = std::min(m_slotCount, other.m_slotCount);
    for (int32_t i = 0; i < count; ++i) ScriptValue_Copy(&m_slots[i], &other.m_slots[i]);
  }
  marked = other.marked;
  deactivated = other.deactivated;
  path_index = other.path_index;
  path_position = other.path_position;
  path_positionprevious = other.path_positionprevious;
  path_speed = other.path_speed;
  path_scale = other.path_scale;
  path_orientation = other.path_orientation;
  path_endaction = other.path_endaction;
  path_xstart = other.path_xstart;
  path_ystart = other.path_ystart;
  timeline_index = other.timeline_index;
  timeline_position = other.timeline_position;
  timeline_speed = other.timeline_speed;
  timeline_running = other.timeline_running;
  timeline_loop = other.timeline_loop;
  creation_code = other.creation_code;
}

// Fields are matched by order alone, so Deserialise must read the same types in the same order. A
// field added here has to be added there at the same place.
bool CRunInstance::Serialise(IBuffer* buffer) {
  // The box is saved as plain numbers and treated as up to date after loading, so it must be
  // brought up to date first.
  UpdateBoundingBox();
  SaveWriter w(buffer);
  w.S32(id);
  w.S32(deactivated);
  w.S32(object_index);
  w.S32(sprite_index);
  for (float f : {image_index, image_speed, image_xscale, image_yscale, image_angle, image_alpha}) w.F32(f);
  w.U32(image_blend);
  w.S32(mask_index);
  w.F32(depth);
  w.S32(precise);
  for (float f : {x, y, xstart, ystart, xprevious, yprevious, direction, speed, friction, gravity_direction, gravity,
                  hspeed, vspeed})
    w.F32(f);
  for (int32_t v : {bbox_left, bbox_right, bbox_top, bbox_bottom}) w.S32(v);
  w.S32(visible);
  w.S32(solid);
  w.S32(persistent);
  for (int32_t a : alarm) w.S32(a);
  w.S32(marked);
  w.S32(path_index);
  for (float f : {path_position, path_positionprevious, path_speed, path_scale, path_orientation}) w.F32(f);
  w.S32(path_endaction);
  w.F32(path_xstart);
  w.F32(path_ystart);
  w.S32(timeline_index);
  w.F32(timeline_position);
  w.F32(timeline_speed);
  w.S32(timeline_running);
  w.S32(timeline_loop);
  // A variable list writes itself and ends the record. Otherwise the slot count goes first, so the
  // loader knows how many values follow.
  if (m_variables) return m_variables->SaveToBuffer(buffer);
  w.S32(m_slotCount);
  for (int32_t i = 0; i < m_slotCount; ++i)
    if (!ScriptValue_SaveToBuffer(&m_slots[i], buffer)) return false;
  return true;
}

// Fields are stored as they are read and nothing is rolled back, so false can leave the instance
// partly loaded.
bool CRunInstance::Deserialise(IBuffer* buffer) {
  SaveReader r(buffer);
  id = r.S32();
  deactivated = r.Flag();
  int32_t objectIndex = r.S32();
  // Checked before SetObject, so an object index from a failed read is not used.
  if (!r.Ok()) return false;
  // Comes before the remaining fields, so the saved values replace whatever this call sets in
  // them.
  SetObject(objectIndex, !deactivated);
  sprite_index = r.S32();
  image_index = r.F32();
  image_speed = r.F32();
  image_xscale = r.F32();
  image_yscale = r.F32();
  image_angle = r.F32();
  image_alpha = r.F32();
  image_blend = r.U32();
  mask_index = r.S32();
  depth = r.F32();
  precise = r.Flag();
  for (float* f : {&x, &y, &xstart, &ystart, &xprevious, &yprevious, &direction, &speed, &friction,
                   &gravity_direction, &gravity, &hspeed, &vspeed})
    *f = r.F32();
  for (int32_t* v : {&bbox_left, &bbox_right, &bbox_top, &bbox_bottom}) *v = r.S32();
  // Serialise refreshed the box before writing it, so it needs no recomputing.
  bbox_dirty = 0;
  visible = r.Flag();
  solid = r.Flag();
  persistent = r.Flag();
  for (int32_t& a : alarm) a = r.S32();
  marked = r.Flag();
  path_index = r.S32();
  for (float* f : {&path_position, &path_positionprevious, &path_speed, &path_scale, &path_orientation}) *f = r.F32();
  path_endaction = r.S32();
  path_xstart = r.F32();
  path_ystart = r.F32();
  timeline_index = r.S32();
  timeline_position = r.F32();
  timeline_speed = r.F32();
  timeline_running = r.Flag();
  timeline_loop = r.Flag();
  if (!r.Ok()) return false;
  if (m_variables) return m_variables->LoadFromBuffer(buffer);

  int32_t saved = r.S32();
  // The count comes from the save and drives the loop, so a failed read or a negative value ends
  // the load.
  if (!r.Ok() || saved < 0) return false;
  // A different count is only logged. With 2 saved and 3 slots, slot 2 keeps its present value;
  // with 5 saved, values 3 and 4 are read and thrown away.
  if (saved != m_slotCount) g_pConsoleOutput->Log("WARNING! game_load variable mismatch - unpredictable results!\n");
  for (int32_t i = 0; i < saved; ++i) {
    if (i < m_slotCount) {
      // The old value is released first, because loading fills the slot anew.
      ScriptValue_Free(&m_slots[i]);
      if (!ScriptValue_LoadFromBuffer(&m_slots[i], buffer)) return false;
      continue;
    }
    // Values beyond this instance's slots are read so the rest of the save stays in step.
    ScriptValue extra{};
    bool ok = ScriptValue_LoadFromBuffer(&extra, buffer);
    // Released before the result is tested, so the failing return does not skip it.
    ScriptValue_Free(&extra);
    if (!ok) return false;
  }
  return true;
}
