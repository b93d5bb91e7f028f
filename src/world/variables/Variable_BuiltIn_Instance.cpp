// The built-in variables of an instance: fields of the instance record, read directly and written
// through the setters that keep coupled fields (motion, bounding box, depth order) current.
#include "core/variables/Variable_Access.h"
#include "graphics/device/Graphics_Display.h"
#include "world/instances/Instance_Class.h"
#include "world/instances/Instance_Hooks.h"
#include "world/run/Run_Global.h"
#include "world/run/Run_Hooks.h"
#include "world/variables/Variable_BuiltIn.h"
#include "world/variables/Variable_BuiltIn_Values.h"

using namespace builtin_value;

namespace {

// Instance variables need an instance: the executors may ask without one, and that fails.
// Plain fields, read as they are and written as 32-bit floats.
template <float CRunInstance::*Field>
bool GetFloat(CRunInstance* self, int, ScriptValue* out) {
  // A null self fails before the out value is touched, so a caller can use the result only when
  // true comes back.
  if (!self) return false;
  return Real(out, self->*Field);
}
// Nothing beyond the one field changes here, so this fits fields such as friction or xprevious. A
// field with coupled state, such as hspeed or image_angle, is bound to SetThrough in the table
// instead.
template <float CRunInstance::*Field>
bool SetFloat(CRunInstance* self, int, const ScriptValue* value) {
  if (!self) return false;
  self->*Field = Float(value);
  return true;
}

// The pointer to member is a template argument, so each field gets its own plain function that can
// sit in the table with no extra data.
template <int32_t CRunInstance::*Field>
bool GetInt(CRunInstance* self, int, ScriptValue* out) {
  if (!self) return false;
  return Real(out, self->*Field);
}
// The conversion goes through RoundedField, as for alarms and sprites, so that integer writes
// treat fractions the same way.
template <int32_t CRunInstance::*Field>
bool SetRoundedInt(CRunInstance* self, int, const ScriptValue* value) {
  if (!self) return false;
  self->*Field = RoundedField(value);
  return true;
}

// Whatever non-zero byte the field holds, the script reads exactly 1.
template <uint8_t CRunInstance::*Field>
bool GetFlag(CRunInstance* self, int, ScriptValue* out) {
  if (!self) return false;
  return Real(out, self->*Field ? 1 : 0);
}
// Differs from SetAtLeastOneFlag only in the test that turns the number into a flag. The table
// uses this one for solid, visible and persistent, and the other for timeline_running and
// timeline_loop; swapping them changes which values count as true.
template <uint8_t CRunInstance::*Field>
bool SetNonZeroFlag(CRunInstance* self, int, const ScriptValue* value) {
  if (!self) return false;
  self->*Field = NonZeroFlag(value) ? 1 : 0;
  return true;
}
template <uint8_t CRunInstance::*Field>
bool SetAtLeastOneFlag(CRunInstance* self, int, const ScriptValue* value) {
  if (!self) return false;
  self->*Field = AtLeastOneFlag(value) ? 1 : 0;
  return true;
}

// Fields written through one of the instance's float setters.
template <void (CRunInstance::*Setter)(float)>
bool SetThrough(CRunInstance* self, int, const ScriptValue* value) {
  if (!self) return false;
  (self->*Setter)(Float(value));
  return true;
}

// SetPosition takes both coordinates, so the current y is passed back unchanged. Assigning x
// directly would bypass the setter that keeps the coupled fields current.
bool SetX(CRunInstance* self, int, const ScriptValue* value) {
  if (!self) return false;
  self->SetPosition(Float(value), self->y);
  return true;
}
bool SetY(CRunInstance* self, int, const ScriptValue* value) {
  if (!self) return false;
  self->SetPosition(self->x, Float(value));
  return true;
}

bool GetObjectIndex(CRunInstance* self, int, ScriptValue* out) {
  if (!self) return false;
  return Real(out, self->object_index);
}
bool GetId(CRunInstance* self, int, ScriptValue* out) {
  if (!self) return false;
  return Real(out, self->id);
}

// Indices outside the alarms address alarm 0.
int AlarmIndex(int index) { return index >= 0 && index < kAlarmCount ? index : 0; }
// An index of -1 or of kAlarmCount reads alarm 0 and does not fail.
bool GetAlarm(CRunInstance* self, int index, ScriptValue* out) {
  if (!self) return false;
  return Real(out, self->GetAlarm(AlarmIndex(index)));
}
// Uses the same index mapping as the getter, so a write with an index out of range overwrites
// alarm 0.
bool SetAlarm(CRunInstance* self, int index, const ScriptValue* value) {
  if (!self) return false;
  self->SetAlarm(AlarmIndex(index), RoundedField(value));
  return true;
}

// A new depth re-sorts the instance after the stage; the same depth changes nothing.
bool SetDepth(CRunInstance* self, int, const ScriptValue* value) {
  if (!self) return false;
  float depth = Float(value);
  // The comparison is exact: any difference the float can hold queues the instance again, while an
  // equal value still counts as a successful write.
  if (depth == self->depth) return true;
  // The field changes at once, so a script reads the new depth straight away even though the
  // re-sort is still pending.
  self->depth = depth;
  Instance_QueuePending(PendingList::DepthChange, self);
  return true;
}

// The edges are derived from other fields, so they are brought up to date before the read;
// otherwise a script could see a box from before its last change. The table gives them no setter.
template <int32_t CRunInstance::*Edge>
bool GetBoundingEdge(CRunInstance* self, int, ScriptValue* out) {
  if (!self) return false;
  self->UpdateBoundingBox();
  return Real(out, self->*Edge);
}

// The sprite is changed through SetSprite, although the getter reads the field directly.
bool SetSpriteIndex(CRunInstance* self, int, const ScriptValue* value) {
  if (!self) return false;
  self->SetSprite(RoundedField(value));
  return true;
}

// Combines two fields in one number: -1 while image_speed is anything but 0, otherwise the current
// frame. With image_speed 0.5 it reads -1; with image_speed 0 and image_index 3 it reads 3.
bool GetImageSingle(CRunInstance* self, int, ScriptValue* out) {
  if (!self) return false;
  return Real(out, self->image_speed != 0 ? -1.0 : static_cast<double>(self->image_index));
}
bool SetImageSingle(CRunInstance* self, int, const ScriptValue* value) {
  if (!self) return false;
  // A negative value starts the animation at speed 1 from the current frame; the speed held before
  // is not restored. Writing 2 sets image_index to 2 and image_speed to 0, so the getter then
  // returns 2.
  if (value->real < 0) {
    self->image_speed = 1;
  } else {
    self->image_index = Float(value);
    self->image_speed = 0;
  }
  return true;
}

bool GetImageNumber(CRunInstance* self, int, ScriptValue* out) {
  if (!self) return false;
  return Real(out, self->GetImageNumber());
}

// The sprite's size and origin in the instance's current scale; 0 when the sprite is gone.
bool SpriteSize(int32_t sprite, int32_t* width, int32_t* height) {
  // The record is fetched only to learn whether the sprite exists. On failure width and height are
  // left as the caller set them.
  SpriteMaskInfo info;
  if (!Sprite_Lookup(sprite, &info) || !Run_Hooks().spriteSize) return false;
  Run_Hooks().spriteSize(sprite, width, height);
  return true;
}
bool GetSpriteWidth(CRunInstance* self, int, ScriptValue* out) {
  if (!self) return false;
  int32_t width = 0, height = 0;
  // A missing sprite, or no size hook, is a successful read of 0, not a failed access.
  if (!SpriteSize(self->sprite_index, &width, &height)) return Real(out, 0);
  // The sign of the scale is kept: a width of 32 at image_xscale -2 reads -64. image_angle plays
  // no part.
  return Real(out, static_cast<float>(width) * self->image_xscale);
}
bool GetSpriteHeight(CRunInstance* self, int, ScriptValue* out) {
  if (!self) return false;
  int32_t width = 0, height = 0;
  if (!SpriteSize(self->sprite_index, &width, &height)) return Real(out, 0);
  return Real(out, static_cast<float>(height) * self->image_yscale);
}
// The origin comes from the lookup record itself, so unlike the size it needs no hook. An origin
// of 16 at scale 0.5 reads 8.
bool GetSpriteXOffset(CRunInstance* self, int, ScriptValue* out) {
  if (!self) return false;
  SpriteMaskInfo info;
  if (!Sprite_Lookup(self->sprite_index, &info)) return Real(out, 0);
  return Real(out, static_cast<float>(info.xorigin) * self->image_xscale);
}
bool GetSpriteYOffset(CRunInstance* self, int, ScriptValue* out) {
  if (!self) return false;
  SpriteMaskInfo info;
  if (!Sprite_Lookup(self->sprite_index, &info)) return Real(out, 0);
  return Real(out, static_cast<float>(info.yorigin) * self->image_yscale);
}

bool GetImageBlend(CRunInstance* self, int, ScriptValue* out) {
  if (!self) return false;
  return Real(out, self->image_blend);
}
// The cast wraps a negative number modulo 2^32, so -1 becomes 4294967295.
bool SetImageBlend(CRunInstance* self, int, const ScriptValue* value) {
  if (!self) return false;
  self->image_blend = static_cast<uint32_t>(RoundedField(value));
  return true;
}

bool SetMaskIndex(CRunInstance* self, int, const ScriptValue* value) {
  if (!self) return false;
  self->SetMaskIndex(RoundedField(value));
  return true;
}

// The value does not come from the instance, but a null self still fails like every other getter
// here.
bool GetAsyncLoad(CRunInstance* self, int, ScriptValue* out) {
  if (!self) return false;
  return Real(out, Variable_AsyncLoad());
}

bool GetDisplayAA(CRunInstance* self, int, ScriptValue* out) {
  if (!self) return false;
  return Real(out, g_Display.multisampleMask);
}
// Taken from the run's shared state, so every instance reads the same number until that state
// changes.
bool GetDeltaTime(CRunInstance* self, int, ScriptValue* out) {
  if (!self) return false;
  return Real(out, static_cast<double>(g_Run.deltaTime));
}
// A constant 1 for any instance, with no state behind it.
bool GetWebGLEnabled(CRunInstance* self, int, ScriptValue* out) {
  if (!self) return false;
  return Real(out, 1);
}

// One variable as it is handed to Variable_RegisterBuiltIn. A null setter means that no write
// function exists for it, as with id or the bounding edges.
struct Entry {
  const char* name;
  BuiltinVariableGet getter;
  BuiltinVariableSet setter;
};

using I = CRunInstance;

// In registration order up to the physics variables.
const Entry kBeforePhysics[] = {
    {"x", GetFloat<&I::x>, SetX},
    {"y", GetFloat<&I::y>, SetY},
    {"xprevious", GetFloat<&I::xprevious>, SetFloat<&I::xprevious>},
    {"yprevious", GetFloat<&I::yprevious>, SetFloat<&I::yprevious>},
    {"xstart", GetFloat<&I::xstart>, SetFloat<&I::xstart>},
    {"ystart", GetFloat<&I::ystart>, SetFloat<&I::ystart>},
    {"hspeed", GetFloat<&I::hspeed>, SetThrough<&I::SetHSpeed>},
    {"vspeed", GetFloat<&I::vspeed>, SetThrough<&I::SetVSpeed>},
    {"direction", GetFloat<&I::direction>, SetThrough<&I::SetDirection>},
    {"speed", GetFloat<&I::speed>, SetThrough<&I::SetSpeed>},
    {"friction", GetFloat<&I::friction>, SetFloat<&I::friction>},
    {"gravity", GetFloat<&I::gravity>, SetFloat<&I::gravity>},
    {"gravity_direction", GetFloat<&I::gravity_direction>, SetFloat<&I::gravity_direction>},
    {"object_index", GetObjectIndex, nullptr},
    {"id", GetId, nullptr},
    {"alarm", GetAlarm, SetAlarm},
    {"solid", GetFlag<&I::solid>, SetNonZeroFlag<&I::solid>},
    {"visible", GetFlag<&I::visible>, SetNonZeroFlag<&I::visible>},
    {"persistent", GetFlag<&I::persistent>, SetNonZeroFlag<&I::persistent>},
    {"depth", GetFloat<&I::depth>, SetDepth},
    {"bbox_left", GetBoundingEdge<&I::bbox_left>, nullptr},
    {"bbox_right", GetBoundingEdge<&I::bbox_right>, nullptr},
    {"bbox_top", GetBoundingEdge<&I::bbox_top>, nullptr},
    {"bbox_bottom", GetBoundingEdge<&I::bbox_bottom>, nullptr},
    {"sprite_index", GetInt<&I::sprite_index>, SetSpriteIndex},
    {"image_index", GetFloat<&I::image_index>, SetFloat<&I::image_index>},
    {"image_single", GetImageSingle, SetImageSingle},
    {"image_number", GetImageNumber, nullptr},
    {"sprite_width", GetSpriteWidth, nullptr},
    {"sprite_height", GetSpriteHeight, nullptr},
    {"sprite_xoffset", GetSpriteXOffset, nullptr},
    {"sprite_yoffset", GetSpriteYOffset, nullptr},
    {"image_xscale", GetFloat<&I::image_xscale>, SetThrough<&I::SetImageXScale>},
    {"image_yscale", GetFloat<&I::image_yscale>, SetThrough<&I::SetImageYScale>},
    {"image_angle", GetFloat<&I::image_angle>, SetThrough<&I::SetImageAngle>},
    {"image_alpha", GetFloat<&I::image_alpha>, SetFloat<&I::image_alpha>},
    {"image_speed", GetFloat<&I::image_speed>, SetFloat<&I::image_speed>},
    {"image_blend", GetImageBlend, SetImageBlend},
    {"mask_index", GetInt<&I::mask_index>, SetMaskIndex},
    {"path_index", GetInt<&I::path_index>, nullptr},
    {"path_position", GetFloat<&I::path_position>, SetThrough<&I::SetPathPosition>},
    {"path_positionprevious", GetFloat<&I::path_positionprevious>, SetThrough<&I::SetPathPositionPrevious>},
    {"path_speed", GetFloat<&I::path_speed>, SetThrough<&I::SetPathSpeed>},
    {"path_scale", GetFloat<&I::path_scale>, SetFloat<&I::path_scale>},
    {"path_orientation", GetFloat<&I::path_orientation>, SetFloat<&I::path_orientation>},
    {"path_endaction", GetInt<&I::path_endaction>, SetRoundedInt<&I::path_endaction>},
    {"timeline_index", GetInt<&I::timeline_index>, SetRoundedInt<&I::timeline_index>},
    {"timeline_position", GetFloat<&I::timeline_position>, SetFloat<&I::timeline_position>},
    {"timeline_speed", GetFloat<&I::timeline_speed>, SetFloat<&I::timeline_speed>},
    {"timeline_running", GetFlag<&I::timeline_running>, SetAtLeastOneFlag<&I::timeline_running>},
    {"timeline_loop", GetFlag<&I::timeline_loop>, SetAtLeastOneFlag<&I::timeline_loop>},
    {"async_load", GetAsyncLoad, nullptr},
};

// Kept apart from the first table only so that the physics variables can be registered in between.
const Entry kAfterPhysics[] = {
    {"display_aa", GetDisplayAA, nullptr},
    {"delta_time", GetDeltaTime, nullptr},
    {"webgl_enabled", GetWebGLEnabled, nullptr},
};

}  // namespace

// The three steps fix the registration order: first table, physics variables, second table. Moving
// an entry within a table or between tables changes its place in that order.
void Variable_RegisterInstanceBuiltIns() {
  for (const Entry& e : kBeforePhysics) Variable_RegisterBuiltIn(e.name, e.getter, e.setter);
  Variable_RegisterPhysicsBuiltIns();
  for (const Entry& e : kAfterPhysics) Variable_RegisterBuiltIn(e.name, e.getter, e.setter);
}
