// The module's start-up and shutdown, and its place in the run loop and room drawing.
#include "graphics/particles/Particle_Main.h"
#include "graphics/particles/Particle_Records.h"
#include "world/rooms/Room_Draw.h"
#include "world/run/Run_Hooks.h"

// Also used as a full reset; the effects' remembered indices must go with the tables, or they
// could name a later system or type.
void Particle_Init() {
  Particle_FreeAllTypes();
  Particle_DestroyAllSystems();
  Particle_ForgetEffects();
}

void Particle_Shutdown() {
  Particle_Init();
  Particle_FreeTextures();
}

// Each hook table is read, changed in its particle fields and set back whole, so the other entries
// keep their values.
void Particle_InstallModule() {
  Particle_Init();
  RunHooks run = Run_Hooks();
  run.updateParticles = Particle_UpdateAll;
  run.clearEffectParticles = Particle_ClearEffects;
  Run_SetHooks(run);
  RoomDrawHooks draw = Room_DrawHooks();
  draw.particleTopDepth = Particle_GetTopSystemDepth;
  draw.particleNextDepth = Particle_GetNextSystemDepth;
  draw.particleDrawAtDepth = Particle_DrawSystemsAtDepth;
  Room_SetDrawHooks(draw);
}
