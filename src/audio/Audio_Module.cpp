/*
 * Registers chunk readers, a reset and a preparation step with the loader; that step starts the
 * hardware first and returns false, skipping Audio_Prepare, when Sound_Prepare fails.
 */
#include "audio/Audio_Module.h"

#include "audio/Audio_Sound.h"
#include "audio/Sound_Main.h"
#include "world/gamedata/Chunk_Readers.h"
#include "world/gamedata/Game_Load.h"

void Audio_InstallLoaderHooks() {
  Chunk_SetAudioReaders("SOND", Audio_Load, Sound_Init);
  Chunk_SetAudioReaders("AUDO", Audio_WAVs, Wave_Init);
  Chunk_SetModuleReset(ModuleReset::Sounds, Sound_Clear);
  Game_SetPrepareStep(PrepareStep::Sounds, Audio_PrepareGameSounds);
}

bool Audio_PrepareGameSounds() {
  Sound_InitHardware();
  if (!Sound_Prepare()) return false;
  Audio_Prepare();
  return true;
}
