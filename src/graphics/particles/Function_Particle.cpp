/*
 * Bridges script code to the particle engine: each built-in unpacks its script arguments and makes
 * one call into the Particle_ functions, which hold all the state. A call arrives with a result
 * slot, two instances that nothing here uses, and an argument count and array, which an Args
 * wrapper turns into integers, colours, floats or flags. Built-ins that answer something store it
 * through SetResult; the others do not touch the result. No handle or range is checked on this
 * side, so whatever the script passed goes on after conversion. Scripts can reach the routines by
 * name once Particle_RegisterFunctions has run.
 */
#include "graphics/particles/Function_Particle.h"

#include "core/Function_Table.h"
#include "core/values/Number_Convert.h"
#include "core/values/Value_Script.h"
#include "graphics/particles/Particle_Main.h"

namespace {

// Every argument is a real: indices, counts, kinds and colours are rounded (halves to even), flags
// are true from 0.5, everything else goes on in single precision. A missing argument reads as 0.
struct Args {
  // The count and pointer are borrowed from the call, so an Args must not outlive the built-in
  // that made it.
  int argc;
  const ScriptValue* args;
  // The bounds and null tests come before the read, so a short or absent argument list gives 0.0
  // and no access past the end. Every other accessor goes through here and inherits that: a
  // missing index becomes 0, which is an ordinary index and not a "none" marker.
  double Real(int i) const { return i < argc && args ? args[i].real : 0.0; }
  // Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4; a plain cast would give 2 and
  // 3.
  int32_t I(int i) const { return Convert::RoundToInt32(Real(i)); }
  // Goes through the signed conversion first, so a negative colour wraps modulo 2^32: -1 becomes
  // 0xFFFFFFFF. No masking to 24 bits happens here.
  uint32_t C(int i) const { return static_cast<uint32_t>(I(i)); }
  // Narrowing to float keeps whole numbers exact up to 16777216; larger coordinates or depths may
  // shift to a neighbouring value.
  float F(int i) const { return static_cast<float>(Real(i)); }
  // The threshold differs from rounding at exactly one half: 0.5 is true here, while I() turns the
  // same 0.5 into 0. Negative numbers and NaN are false.
  bool B(int i) const { return Real(i) >= 0.5; }
};

// Only the create, exists and count built-ins set a result.
void SetResult(ScriptValue& result, double value) {
  // The old value is freed before it is overwritten, because the assignment would otherwise drop
  // whatever the slot still held. The double parameter lets callers pass an index, a count or a
  // truth value alike; true arrives as 1 and false as 0.
  ScriptValue_Free(&result);
  result = ScriptValue_Real(value);
}

// Takes no arguments, so no Args is built. The script receives the new type's index as a real and
// hands it back as argument 0 of the other part_type_ calls.
void part_type_create(ScriptValue& result, CRunInstance*, CRunInstance*, int, ScriptValue*) {
  SetResult(result, Particle_CreateType());
}
// The index is rounded like any other, so 3.4 destroys type 3. Slots can be taken again by a later
// type, which is why Particle_Effects.cpp compares serials as well as indices.
void part_type_destroy(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_DestroyType(a.I(0));
}
void part_type_exists(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  SetResult(result, Particle_TypeExists(a.I(0)));
}
// Clearing is mapped to a reset of the type's settings, so the index stays in the script's hands;
// part_type_destroy is the call that gives the type up.
void part_type_clear(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_ResetType(a.I(0));
}
// The shape number is passed on unchecked. DrawParticle tests it later against 0 to PT_SHAPE_COUNT
// - 1, and only when the type has no valid sprite.
void part_type_shape(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_SetTypeShape(a.I(0), a.I(1));
}
// Arguments 2 to 4 are flags and follow the 0.5 threshold, unlike the type and sprite indices
// before them, which are rounded.
void part_type_sprite(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_SetTypeSprite(a.I(0), a.I(1), a.B(2), a.B(3), a.B(4));
}
// The four values keep their fractions and their order: two starting sizes, the change per step,
// then the wiggle. Ring in Particle_Effects.cpp uses the same order when it passes 0, 0,
// increment, 0.
void part_type_size(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_SetTypeSize(a.I(0), a.F(1), a.F(2), a.F(3), a.F(4));
}
// The two factors stretch the picture separately in x and y; drawing multiplies each by the
// particle's current size, so size 2 with scales 1 and 0.5 gives factors 2 and 1.
void part_type_scale(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_SetTypeScale(a.I(0), a.F(1), a.F(2));
}
void part_type_life(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_SetTypeLife(a.I(0), a.I(1), a.I(2));
}
// Both values after the type index are integers, so a fractional amount such as 0.4 reaches the
// engine as 0.
void part_type_step(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_SetTypeStep(a.I(0), a.I(1), a.I(2));
}
void part_type_death(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_SetTypeDeath(a.I(0), a.I(1), a.I(2));
}
// Speeds stay fractional because they are distances per step, where values such as 0.5 matter;
// rounding them as the lifetimes are would stop slow particles.
void part_type_speed(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_SetTypeSpeed(a.I(0), a.F(1), a.F(2), a.F(3), a.F(4));
}
// Angles are in degrees, as the 0 to 360 ranges in Particle_Effects.cpp show, and go on without
// being wrapped into one turn.
void part_type_direction(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_SetTypeDirection(a.I(0), a.F(1), a.F(2), a.F(3), a.F(4));
}
// The sixth argument is a flag, so a call that leaves it out gets false. The four before it are
// degrees and keep their fractions.
void part_type_orientation(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_SetTypeOrientation(a.I(0), a.F(1), a.F(2), a.F(3), a.F(4), a.B(5));
}
// The amount comes first and the direction in degrees second; Firework passes 270 there.
void part_type_gravity(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_SetTypeGravity(a.I(0), a.F(1), a.F(2));
}
// Both ends of the mix are packed colours, hence C() and not the signed I() used for the separate
// components of the next two built-ins.
void part_type_color_mix(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_SetTypeColourMix(a.I(0), a.C(1), a.C(2));
}
// The six values are signed integers, one colour component each, and no clamp to 0 to 255 is
// applied before the call.
void part_type_color_rgb(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_SetTypeColourRGB(a.I(0), a.I(1), a.I(2), a.I(3), a.I(4), a.I(5), a.I(6));
}
// Has the same seven-argument layout as part_type_color_rgb; only the engine call differs, so
// swapping the two would compile without complaint.
void part_type_color_hsv(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_SetTypeColourHSV(a.I(0), a.I(1), a.I(2), a.I(3), a.I(4), a.I(5), a.I(6));
}
void part_type_color1(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_SetTypeColour1(a.I(0), a.C(1));
}
void part_type_color2(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_SetTypeColour2(a.I(0), a.C(1), a.C(2));
}
// The three colours are passed in script order, and any that the script leaves out read as 0,
// which is black.
void part_type_color3(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_SetTypeColour3(a.I(0), a.C(1), a.C(2), a.C(3));
}
// Makes the same engine call as part_type_color3, under a second script name. A change to the
// arguments of one has to be made in the other too.
void part_type_color(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_SetTypeColour3(a.I(0), a.C(1), a.C(2), a.C(3));
}
// Alpha runs from 0 to 1 and is not clamped here; AlphaByte limits it when a shape is drawn.
void part_type_alpha1(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_SetTypeAlpha1(a.I(0), a.F(1));
}
void part_type_alpha2(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_SetTypeAlpha2(a.I(0), a.F(1), a.F(2));
}
void part_type_alpha3(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_SetTypeAlpha3(a.I(0), a.F(1), a.F(2), a.F(3));
}
// A second name for part_type_alpha3 with an identical call, in the same way as part_type_color
// and part_type_color3.
void part_type_alpha(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_SetTypeAlpha3(a.I(0), a.F(1), a.F(2), a.F(3));
}
// A flag, not a blend mode number: any value from 0.5 up asks for additive drawing, and anything
// lower for normal blending.
void part_type_blend(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_SetTypeBlend(a.I(0), a.B(1));
}
// The index returned here is argument 0 for the part_system_, part_particles_ and element
// built-ins alike.
void part_system_create(ScriptValue& result, CRunInstance*, CRunInstance*, int, ScriptValue*) {
  SetResult(result, Particle_CreateSystem());
}
void part_system_destroy(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_DestroySystem(a.I(0));
}
void part_system_exists(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  SetResult(result, Particle_SystemExists(a.I(0)));
}
void part_system_clear(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_ClearSystem(a.I(0));
}
// The flag picks the direction in which DrawRange walks the particle array, which decides which
// particles end up on top.
void part_system_draw_order(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_SetSystemDrawOrder(a.I(0), a.B(1));
}
// Depth is narrowed to float, which is why Particle_DrawSystemsAtDepth matches depths with a
// tolerance and not by equality.
void part_system_depth(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_SetSystemDepth(a.I(0), a.F(1));
}
// The position is an offset added to each particle when it is drawn, so moving a system moves the
// particles it already holds.
void part_system_position(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_SetSystemPosition(a.I(0), a.F(1), a.F(2));
}
void part_system_automatic_update(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_SetSystemAutoUpdate(a.I(0), a.B(1));
}
// With the flag off, Particle_DrawSystemsAtDepth passes the system over, and it appears only when
// something draws it explicitly, as part_system_drawit does.
void part_system_automatic_draw(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_SetSystemAutoDraw(a.I(0), a.B(1));
}
void part_system_update(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_UpdateSystem(a.I(0));
}
// Draws at once and ignores the automatic draw flag, so calling this for a system that still has
// the flag on draws it a second time during room drawing.
void part_system_drawit(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_DrawSystem(a.I(0));
}
// The order is system, x, y, type, number. Only the position keeps its fraction; the type and the
// number are rounded.
void part_particles_create(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_CreateParticles(a.I(0), a.F(1), a.F(2), a.I(3), a.I(4));
}
// The colour sits between type and number, so the number moves from argument 3 + 1 to argument 5.
// Passing the arguments of part_particles_create here would use the number as a colour and create
// 0 particles' worth of number.
void part_particles_create_color(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_CreateParticlesColour(a.I(0), a.F(1), a.F(2), a.I(3), a.C(4), a.I(5));
}
// Removes the particles only; part_system_clear maps to a different engine call and acts on the
// system itself.
void part_particles_clear(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_ClearParticles(a.I(0));
}
void part_particles_count(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  SetResult(result, Particle_CountParticles(a.I(0)));
}
// Elements belong to a system, so creation needs the system index and returns the element's own
// index. Later calls must give both, system first; the attractor, destroyer, deflector and changer
// built-ins follow the same pattern.
void part_emitter_create(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  SetResult(result, Particle_CreateEmitter(a.I(0)));
}
void part_emitter_destroy(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_DestroyEmitter(a.I(0), a.I(1));
}
// Takes only the system index, since it covers each emitter the system has; indices the script
// saved for them should not be used afterwards.
void part_emitter_destroy_all(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_DestroyAllEmitters(a.I(0));
}
void part_emitter_exists(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  SetResult(result, Particle_EmitterExists(a.I(0), a.I(1)));
}
void part_emitter_clear(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_ClearEmitter(a.I(0), a.I(1));
}
// Four float bounds are followed by two integer codes, making this the longest argument list of
// the group. The order must match Particle_SetEmitterRegion exactly, because the neighbouring
// floats could be swapped without a type error.
void part_emitter_region(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_SetEmitterRegion(a.I(0), a.I(1), a.F(2), a.F(3), a.F(4), a.F(5), a.I(6), a.I(7));
}
// Shares its argument layout with part_emitter_stream. This one acts once per call, while the
// stream call stores a setting on the emitter.
void part_emitter_burst(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_EmitterBurst(a.I(0), a.I(1), a.I(2), a.I(3));
}
void part_emitter_stream(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_SetEmitterStream(a.I(0), a.I(1), a.I(2), a.I(3));
}
void part_attractor_create(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  SetResult(result, Particle_CreateAttractor(a.I(0)));
}
void part_attractor_destroy(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_DestroyAttractor(a.I(0), a.I(1));
}
void part_attractor_destroy_all(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_DestroyAllAttractors(a.I(0));
}
void part_attractor_exists(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  SetResult(result, Particle_AttractorExists(a.I(0), a.I(1)));
}
void part_attractor_clear(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_ClearAttractor(a.I(0), a.I(1));
}
void part_attractor_position(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_SetAttractorPosition(a.I(0), a.I(1), a.F(2), a.F(3));
}
// Mixes three conversions after the two indices: force and distance as floats, argument 4 as a
// rounded code and argument 5 as a flag.
void part_attractor_force(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_SetAttractorForce(a.I(0), a.I(1), a.F(2), a.F(3), a.I(4), a.B(5));
}
void part_destroyer_create(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  SetResult(result, Particle_CreateDestroyer(a.I(0)));
}
void part_destroyer_destroy(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_DestroyDestroyer(a.I(0), a.I(1));
}
void part_destroyer_destroy_all(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_DestroyAllDestroyers(a.I(0));
}
void part_destroyer_exists(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  SetResult(result, Particle_DestroyerExists(a.I(0), a.I(1)));
}
void part_destroyer_clear(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_ClearDestroyer(a.I(0), a.I(1));
}
// One integer code follows the bounds, where part_emitter_region has two; the changer region has
// the same shape as this one.
void part_destroyer_region(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_SetDestroyerRegion(a.I(0), a.I(1), a.F(2), a.F(3), a.F(4), a.F(5), a.I(6));
}
void part_deflector_create(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  SetResult(result, Particle_CreateDeflector(a.I(0)));
}
void part_deflector_destroy(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_DestroyDeflector(a.I(0), a.I(1));
}
void part_deflector_destroy_all(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_DestroyAllDeflectors(a.I(0));
}
void part_deflector_exists(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  SetResult(result, Particle_DeflectorExists(a.I(0), a.I(1)));
}
void part_deflector_clear(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_ClearDeflector(a.I(0), a.I(1));
}
// Ends after the four bounds: unlike the emitter, destroyer and changer regions it takes no shape
// code.
void part_deflector_region(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_SetDeflectorRegion(a.I(0), a.I(1), a.F(2), a.F(3), a.F(4), a.F(5));
}
// The kind is a rounded code passed on as it is, with no check that it names a known kind.
void part_deflector_kind(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_SetDeflectorKind(a.I(0), a.I(1), a.I(2));
}
// Friction keeps its fraction, in contrast to the integer kind set just above.
void part_deflector_friction(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_SetDeflectorFriction(a.I(0), a.I(1), a.F(2));
}
void part_changer_create(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  SetResult(result, Particle_CreateChanger(a.I(0)));
}
void part_changer_destroy(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_DestroyChanger(a.I(0), a.I(1));
}
void part_changer_destroy_all(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_DestroyAllChangers(a.I(0));
}
void part_changer_exists(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  SetResult(result, Particle_ChangerExists(a.I(0), a.I(1)));
}
void part_changer_clear(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_ClearChanger(a.I(0), a.I(1));
}
void part_changer_region(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_SetChangerRegion(a.I(0), a.I(1), a.F(2), a.F(3), a.F(4), a.F(5), a.I(6));
}
void part_changer_kind(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_SetChangerKind(a.I(0), a.I(1), a.I(2));
}
// Arguments 2 and 3 are both particle type indices. Leaving one out does not mean "no type": it
// reads as type 0.
void part_changer_types(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_SetChangerTypes(a.I(0), a.I(1), a.I(2), a.I(3));
}
// The below and above versions differ only in the literal first argument, which picks the shared
// system that receives the particles. The script order is kind, x, y, size, colour; an omitted
// size reads as 0, the small one.
void effect_create_below(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_CreateEffect(true, a.I(0), a.F(1), a.F(2), a.I(3), a.C(4));
}
void effect_create_above(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const Args a{argc, args};
  Particle_CreateEffect(false, a.I(0), a.F(1), a.F(2), a.I(3), a.C(4));
}
// Reads no arguments and empties both effect systems, so effects made below and above disappear
// together.
void effect_clear(ScriptValue&, CRunInstance*, CRunInstance*, int, ScriptValue*) { Particle_ClearEffects(); }

}  // namespace

// Must run before any script that uses these names is resolved. Adding a built-in takes both a
// wrapper above and a row here.
void Particle_RegisterFunctions() {
  struct Entry {
    const char* name;
    BuiltinRoutine routine;
    int argc;
  };
  // Each argc is one more than the highest index its wrapper reads, for example 8 for
  // part_emitter_region, whose last read is I(7). Keep the two in step: a lower count would leave
  // the last argument reading as 0.
  static const Entry kEntries[] = {
      {"part_type_create", part_type_create, 0},
      {"part_type_destroy", part_type_destroy, 1},
      {"part_type_exists", part_type_exists, 1},
      {"part_type_clear", part_type_clear, 1},
      {"part_type_shape", part_type_shape, 2},
      {"part_type_sprite", part_type_sprite, 5},
      {"part_type_size", part_type_size, 5},
      {"part_type_scale", part_type_scale, 3},
      {"part_type_life", part_type_life, 3},
      {"part_type_step", part_type_step, 3},
      {"part_type_death", part_type_death, 3},
      {"part_type_speed", part_type_speed, 5},
      {"part_type_direction", part_type_direction, 5},
      {"part_type_orientation", part_type_orientation, 6},
      {"part_type_gravity", part_type_gravity, 3},
      {"part_type_color_mix", part_type_color_mix, 3},
      {"part_type_color_rgb", part_type_color_rgb, 7},
      {"part_type_color_hsv", part_type_color_hsv, 7},
      {"part_type_color1", part_type_color1, 2},
      {"part_type_color2", part_type_color2, 3},
      {"part_type_color3", part_type_color3, 4},
      {"part_type_color", part_type_color, 4},
      {"part_type_alpha1", part_type_alpha1, 2},
      {"part_type_alpha2", part_type_alpha2, 3},
      {"part_type_alpha3", part_type_alpha3, 4},
      {"part_type_alpha", part_type_alpha, 4},
      {"part_type_blend", part_type_blend, 2},
      {"part_system_create", part_system_create, 0},
      {"part_system_destroy", part_system_destroy, 1},
      {"part_system_exists", part_system_exists, 1},
      {"part_system_clear", part_system_clear, 1},
      {"part_system_draw_order", part_system_draw_order, 2},
      {"part_system_depth", part_system_depth, 2},
      {"part_system_position", part_system_position, 3},
      {"part_system_automatic_update", part_system_automatic_update, 2},
      {"part_system_automatic_draw", part_system_automatic_draw, 2},
      {"part_system_update", part_system_update, 1},
      {"part_system_drawit", part_system_drawit, 1},
      {"part_particles_create", part_particles_create, 5},
      {"part_particles_create_color", part_particles_create_color, 6},
      {"part_particles_clear", part_particles_clear, 1},
      {"part_particles_count", part_particles_count, 1},
      {"part_emitter_create", part_emitter_create, 1},
      {"part_emitter_destroy", part_emitter_destroy, 2},
      {"part_emitter_destroy_all", part_emitter_destroy_all, 1},
      {"part_emitter_exists", part_emitter_exists, 2},
      {"part_emitter_clear", part_emitter_clear, 2},
      {"part_emitter_region", part_emitter_region, 8},
      {"part_emitter_burst", part_emitter_burst, 4},
      {"part_emitter_stream", part_emitter_stream, 4},
      {"part_attractor_create", part_attractor_create, 1},
      {"part_attractor_destroy", part_attractor_destroy, 2},
      {"part_attractor_destroy_all", part_attractor_destroy_all, 1},
      {"part_attractor_exists", part_attractor_exists, 2},
      {"part_attractor_clear", part_attractor_clear, 2},
      {"part_attractor_position", part_attractor_position, 4},
      {"part_attractor_force", part_attractor_force, 6},
      {"part_destroyer_create", part_destroyer_create, 1},
      {"part_destroyer_destroy", part_destroyer_destroy, 2},
      {"part_destroyer_destroy_all", part_destroyer_destroy_all, 1},
      {"part_destroyer_exists", part_destroyer_exists, 2},
      {"part_destroyer_clear", part_destroyer_clear, 2},
      {"part_destroyer_region", part_destroyer_region, 7},
      {"part_deflector_create", part_deflector_create, 1},
      {"part_deflector_destroy", part_deflector_destroy, 2},
      {"part_deflector_destroy_all", part_deflector_destroy_all, 1},
      {"part_deflector_exists", part_deflector_exists, 2},
      {"part_deflector_clear", part_deflector_clear, 2},
      {"part_deflector_region", part_deflector_region, 6},
      {"part_deflector_kind", part_deflector_kind, 3},
      {"part_deflector_friction", part_deflector_friction, 3},
      {"part_changer_create", part_changer_create, 1},
      {"part_changer_destroy", part_changer_destroy, 2},
      {"part_changer_destroy_all", part_changer_destroy_all, 1},
      {"part_changer_exists", part_changer_exists, 2},
      {"part_changer_clear", part_changer_clear, 2},
      {"part_changer_region", part_changer_region, 7},
      {"part_changer_kind", part_changer_kind, 3},
      {"part_changer_types", part_changer_types, 4},
      {"effect_create_below", effect_create_below, 5},
      {"effect_create_above", effect_create_above, 5},
      {"effect_clear", effect_clear, 0},
  };
  // Registration follows the table from top to bottom, so the order of the rows is the order of
  // registration; add or move rows with that in mind.
  for (const Entry& e : kEntries) Code_Function_Register(e.name, e.routine, e.argc);
}
