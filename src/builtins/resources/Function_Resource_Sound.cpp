// The sound block of the resource family: the legacy sound list. With the audio system on, the
// legacy list is not used: only the existence test answers, for the audio system's sounds.
#include "audio/Audio_Main.h"
#include "audio/Sound_Main.h"
#include "builtins/resources/Function_Resource.h"
#include "builtins/resources/Resource_Args.h"

namespace {

RESOURCE_BUILTIN(F_SoundGetName) {
  // Resource_SetText would copy the text; here the fetched buffer itself goes into the result, so
  // the old result is freed by hand first.
  char* name = Sound_GetName(ResourceArgs(argc, args).Int(0));
  ScriptValue_Free(&result);
  result = name ? ScriptValue_StringTake(name) : ScriptValue_String("");
}

RESOURCE_BUILTIN(F_SoundExists) {
  int32_t index = ResourceArgs(argc, args).Int(0);
  Resource_SetReal(result, Audio_IsOn() ? Audio_Exists(index) : Sound_Exists(index));
}

RESOURCE_BUILTIN(F_SoundGetKind) {
  int32_t index = ResourceArgs(argc, args).Int(0);
  // Sound_Get is asked only for an index that Sound_Exists accepts; otherwise the answer is -1.
  const CSound* sound = Sound_Exists(index) ? Sound_Get(index) : nullptr;
  Resource_SetReal(result, sound ? sound->kind : -1);
}

RESOURCE_BUILTIN(F_SoundGetPreload) {
  int32_t index = ResourceArgs(argc, args).Int(0);
  const CSound* sound = Sound_Exists(index) ? Sound_Get(index) : nullptr;
  // Three answers are possible: 1 preloaded, 0 not preloaded, -1 no such sound.
  Resource_SetReal(result, sound ? (sound->preload ? 1 : 0) : -1);
}

RESOURCE_BUILTIN(F_SoundDiscard) {
  // With the audio system on, the result is left exactly as the caller passed it in.
  if (Audio_IsOn()) return;
  // A missing sound is ignored silently here, while replace and delete report it.
  if (CSound* sound = Sound_Get(ResourceArgs(argc, args).Int(0))) sound->Discard();
}

RESOURCE_BUILTIN(F_SoundRestore) {
  if (Audio_IsOn()) return;
  if (CSound* sound = Sound_Get(ResourceArgs(argc, args).Int(0))) sound->Load();
}

RESOURCE_BUILTIN(F_SoundAdd) {
  if (Audio_IsOn()) return;
  ResourceArgs a(argc, args);
  // A third argument of exactly 0.5 counts as true.
  Resource_SetReal(result, Sound_Add(a.Text(0), a.Int(1), a.FlagAtHalf(2)));
}

RESOURCE_BUILTIN(F_SoundReplace) {
  if (Audio_IsOn()) return;
  ResourceArgs a(argc, args);
  // The test comes before the replacement, so a bad index changes nothing and leaves the result
  // untouched.
  if (!Sound_Exists(a.Int(0))) {
    Resource_Report("Trying to replace non-existing sound.");
    return;
  }
  Resource_SetReal(result, Sound_Replace(a.Int(0), a.Text(1), a.Int(2), a.FlagAtHalf(3)));
}

RESOURCE_BUILTIN(F_SoundDelete) {
  if (Audio_IsOn()) return;
  int32_t index = ResourceArgs(argc, args).Int(0);
  if (!Sound_Exists(index)) {
    Resource_Report("Trying to delete non-existing sound.");
    return;
  }
  Resource_SetReal(result, Sound_Delete(index));
}

// Each row holds script name, routine and argument count. Two names may share a routine, as
// sound_name and sound_get_name do.
const ResourceBuiltin kSoundBuiltins[] = {
    {"sound_name", F_SoundGetName, 1},
    {"sound_exists", F_SoundExists, 1},
    {"sound_get_name", F_SoundGetName, 1},
    {"sound_get_kind", F_SoundGetKind, 1},
    {"sound_get_preload", F_SoundGetPreload, 1},
    {"sound_discard", F_SoundDiscard, 1},
    {"sound_restore", F_SoundRestore, 1},
    {"sound_add", F_SoundAdd, 3},
    {"sound_replace", F_SoundReplace, 4},
    {"sound_delete", F_SoundDelete, 1},
};

}  // namespace

// The table's length is deduced from its type, so a new row needs no count updated.
void Function_Resource_RegisterSounds() { Resource_RegisterAll(kSoundBuiltins); }
