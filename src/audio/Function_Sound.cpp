// The sound, audio and CD built-ins.
#include "audio/Function_Sound.h"

#include <iterator>

#include "audio/Audio_CD.h"
#include "audio/Audio_Emitter.h"
#include "audio/Audio_Main.h"
#include "audio/Sound_Hardware.h"
#include "audio/Sound_Main.h"
#include "core/code/Error_Report.h"
#include "core/Function_Table.h"
#include "core/values/Number_Convert.h"
#include "platform/media/Media_Player.h"
#include "settings/Settings_CommandLine.h"

namespace {

// One signature for all the routines, so that they fit BuiltinRoutine. The two instances and the
// argument count are unnamed, so a body cannot consult them: the argument count a routine relies
// on is the one given in its kEntries row.
#define BUILTIN(name)                                                                                \
  void name([[maybe_unused]] ScriptValue& result, CRunInstance*, CRunInstance*, int,                 \
            [[maybe_unused]] ScriptValue* args)

// Numbers are taken straight from the real field and rounded; MCI_command, which wants text,
// checks the kind of its argument itself.
int32_t Int(const ScriptValue* args, int i) { return Convert::RoundToInt32(args[i].real); }
float Real(const ScriptValue* args, int i) { return Convert::ToFloat(args[i].real); }
// Kind and value are set together. A routine that returns without coming here leaves the result as
// its caller passed it in, as the sound_* routines do when the legacy system is not serving.
void SetReal(ScriptValue& result, double value) {
  result.kind = VALUE_REAL;
  result.real = value;
}
// Scripts receive truth values as the numbers 1 and 0.
void SetBool(ScriptValue& result, bool value) { SetReal(result, value ? 1.0 : 0.0); }

// The legacy system serves the sound_* built-ins only while the audio system is off and sound
// was not switched off on the command line.
bool LegacyOn() { return !Audio_IsOn() && !g_CommandLine.noAudio; }

// The sound an index names; an unknown index is reported (not fatal).
CSound* LegacySound(const ScriptValue* args) {
  // Callers must test for null: the report does not stop the routine from going on.
  CSound* sound = Sound_Get(Int(args, 0));
  if (!sound) Code_Error_Report("Sound does not exist.", false);
  return sound;
}

// Loads the sound's slot, with no further effect.
void LoadSlotOnly(const ScriptValue* args) {
  // The switches are tested before the lookup, so a bad index goes unreported while the legacy
  // system is not serving. GetSoundId is called for its loading alone and its answer is dropped.
  if (!LegacyOn()) return;
  if (CSound* sound = LegacySound(args)) sound->GetSoundId();
}

void PlayLegacy(const ScriptValue* args, bool loop) {
  if (!LegacyOn()) return;
  CSound* sound = LegacySound(args);
  if (!sound) return;
  // The slot is fetched once and serves both calls below.
  int32_t slot = sound->GetSoundId();
  Sound_Play(*sound, slot, loop);
  // The volume stored in the sound is sent after the play starts. sound_volume writes that field
  // and sound_fade does not, so a sound that was faded to 0.2 and is played again is sent its
  // stored volume, not 0.2.
  Sound_SetVolume(slot, sound->volume, 1);
}

BUILTIN(sound_play) { PlayLegacy(args, false); }
BUILTIN(sound_loop) { PlayLegacy(args, true); }
BUILTIN(sound_stop) {
  if (!LegacyOn()) return;
  if (CSound* sound = LegacySound(args)) Sound_Stop(*sound, sound->GetSoundId());
}
BUILTIN(sound_stop_all) {
  if (LegacyOn()) Sound_StopAll();
}
BUILTIN(sound_isplaying) {
  if (!LegacyOn()) return;
  // Looks the sound up directly instead of through LegacySound, so an unknown index answers 0
  // without an error report.
  CSound* sound = Sound_Get(Int(args, 0));
  SetBool(result, sound && Sound_IsPlaying(*sound, sound->GetSoundId()));
}
BUILTIN(sound_volume) {
  if (!LegacyOn()) return;
  CSound* sound = LegacySound(args);
  if (!sound) return;
  // Kept in the sound as well as sent to the slot, because PlayLegacy sends the stored value again
  // at each play.
  sound->volume = args[1].real;
  Sound_SetVolume(sound->GetSoundId(), args[1].real, 1);
}
BUILTIN(sound_fade) {
  if (!LegacyOn()) return;
  // The third argument takes the place of the fixed 1 that sound_volume passes. The sound's stored
  // volume is left alone.
  if (CSound* sound = LegacySound(args)) Sound_SetVolume(sound->GetSoundId(), args[1].real, Int(args, 2));
}
// The second argument, though registered, is not read.
BUILTIN(sound_pan) { LoadSlotOnly(args); }
// Registered so that scripts naming it still find a routine; its argument is ignored and no result
// is set.
BUILTIN(sound_background_tempo) {}
BUILTIN(sound_global_volume) {
  if (!LegacyOn()) return;
  // SetMasterVolume changes a stored factor, so sounds already playing keep their gain until their
  // next fade step or play.
  if (SoundHardware* hardware = Sound_Hardware()) hardware->SetMasterVolume(Real(args, 0));
}
BUILTIN(sound_set_search_directory) {}
// Nine rows of kEntries share this routine, with 2 to 8 arguments; args[0], the sound index, is
// the one that gets read.
BUILTIN(sound_effect_set) { LoadSlotOnly(args); }
// Whatever the switches: the slot is loaded and an unknown index reported.
BUILTIN(sound_3d_any) {
  // Has no LegacyOn test, unlike LoadSlotOnly, which is why the velocity, distance and cone rows
  // use this routine while the position row uses sound_effect_set.
  if (CSound* sound = LegacySound(args)) sound->GetSoundId();
}

// The CD routines ask neither LegacyOn nor Audio_IsOn: they call the CD layer whichever sound
// system is in use, and hand its counts and positions back as reals.
BUILTIN(cd_init) { CDAudio_Init(); }
BUILTIN(cd_present) { SetBool(result, CDAudio_Present()); }
BUILTIN(cd_number) { SetReal(result, CDAudio_TrackCount()); }
BUILTIN(cd_playing) { SetBool(result, CDAudio_IsPlaying()); }
BUILTIN(cd_paused) { SetBool(result, CDAudio_IsPaused()); }
BUILTIN(cd_track) { SetReal(result, CDAudio_CurrentTrack()); }
BUILTIN(cd_length) { SetReal(result, CDAudio_Length()); }
BUILTIN(cd_track_length) { SetReal(result, CDAudio_TrackLength(Int(args, 0))); }
BUILTIN(cd_position) { SetReal(result, CDAudio_Position()); }
BUILTIN(cd_track_position) { SetReal(result, CDAudio_TrackPosition()); }
BUILTIN(cd_play) { CDAudio_Play(Int(args, 0), Int(args, 1)); }
BUILTIN(cd_stop) { CDAudio_Stop(); }
BUILTIN(cd_pause) { CDAudio_Pause(); }
BUILTIN(cd_resume) { CDAudio_Resume(); }
BUILTIN(cd_set_position) { CDAudio_SetPosition(Int(args, 0)); }
BUILTIN(cd_set_track_position) { CDAudio_SetTrackPosition(Int(args, 0)); }
BUILTIN(cd_open_door) { CDAudio_OpenDoor(); }
BUILTIN(cd_close_door) { CDAudio_CloseDoor(); }
// The command goes to the media-command layer; its answer (empty on failure), in the 255
// characters the answer space holds.
BUILTIN(MCI_command) {
  std::string answer;
  // The order matters: kind and pointer are tested before the text is used, and the command is
  // sent only if both pass. Clearing on failure drops whatever the command layer may have put in
  // the answer.
  if (!args[0].IsString() || !args[0].text || Media::SendCommand(args[0].text, answer) != Media::kOk) answer.clear();
  // An answer of 300 characters keeps its first 255; a shorter one is untouched.
  if (answer.size() > 255) answer.resize(255);
  result = ScriptValue_String(answer.c_str());
}

// From here on the routines convert their arguments and hand them to the audio system without
// testing Audio_IsOn first, unlike the sound_* routines with their LegacyOn test.
BUILTIN(audio_listener_position) { Audio_SetListenerPosition(Real(args, 0), Real(args, 1), Real(args, 2)); }
BUILTIN(audio_listener_velocity) { Audio_SetListenerVelocity(Real(args, 0), Real(args, 1), Real(args, 2)); }
BUILTIN(audio_listener_orientation) {
  Audio_SetListenerOrientation(Real(args, 0), Real(args, 1), Real(args, 2), Real(args, 3), Real(args, 4),
                               Real(args, 5));
}
BUILTIN(audio_emitter_position) {
  Audio_SetEmitterPosition(Int(args, 0), Real(args, 1), Real(args, 2), Real(args, 3));
}
BUILTIN(audio_emitter_velocity) {
  Audio_SetEmitterVelocity(Int(args, 0), Real(args, 1), Real(args, 2), Real(args, 3));
}
// This is the switch that LegacyOn negates: when it answers 1, the sound_* routines guarded by
// LegacyOn do nothing.
BUILTIN(audio_system) { SetBool(result, Audio_IsOn()); }
// The emitter's number goes out as a real; the other emitter routines turn it back into an integer
// with Int.
BUILTIN(audio_emitter_create) { SetReal(result, Audio_CreateEmitter()); }
BUILTIN(audio_emitter_free) { Audio_FreeEmitter(Int(args, 0)); }
BUILTIN(audio_play_sound) { SetReal(result, Audio_PlaySimpleSound(Int(args, 0), Real(args, 1), Int(args, 2))); }
// The whole numbers and reals are placed differently from audio_play_sound: here the first three
// arguments are rounded and the fourth is real, there only the middle one is real.
BUILTIN(audio_play_sound_on) {
  SetReal(result, Audio_PlaySound(Int(args, 0), Int(args, 1), Int(args, 2), Real(args, 3)));
}
// Of the nine arguments, 0 and 7 are rounded to integers and the other seven are passed as floats.
BUILTIN(audio_play_sound_at) {
  SetReal(result, Audio_PlaySoundAt(Int(args, 0), Real(args, 1), Real(args, 2), Real(args, 3), Real(args, 4),
                                    Real(args, 5), Real(args, 6), Int(args, 7), Real(args, 8)));
}
// The number is passed on as it is, with no range test here.
BUILTIN(audio_falloff_set_model) { Audio_SetFalloffModel(Int(args, 0)); }
BUILTIN(audio_stop_sound) { Audio_StopSound(Int(args, 0)); }
BUILTIN(audio_pause_sound) { Audio_PauseSound(Int(args, 0)); }
BUILTIN(audio_resume_sound) { Audio_ResumeSound(Int(args, 0)); }
BUILTIN(audio_pause_all) { Audio_PauseAll(); }
BUILTIN(audio_resume_all) { Audio_ResumeAll(); }
BUILTIN(audio_is_playing) { SetBool(result, Audio_IsPlaying(Int(args, 0))); }
BUILTIN(audio_exists) { SetBool(result, Audio_Exists(Int(args, 0))); }
BUILTIN(audio_master_gain) { Audio_SetMasterGain(Real(args, 0)); }
BUILTIN(audio_emitter_exists) { SetBool(result, Audio_EmitterExists(Int(args, 0))); }
BUILTIN(audio_get_type) { SetReal(result, Audio_GetSoundType(Int(args, 0))); }
BUILTIN(audio_emitter_gain) { Audio_SetEmitterGain(Int(args, 0), Real(args, 1)); }
BUILTIN(audio_emitter_pitch) { Audio_SetEmitterPitch(Int(args, 0), Real(args, 1)); }
BUILTIN(audio_emitter_falloff) {
  Audio_SetEmitterFalloff(Int(args, 0), Real(args, 1), Real(args, 2), Real(args, 3));
}
BUILTIN(audio_channel_num) { Audio_SetChannelCount(Int(args, 0)); }
BUILTIN(audio_play_music) { Audio_PlayMusic(Int(args, 0), Int(args, 1)); }
BUILTIN(audio_stop_music) { Audio_StopMusic(); }
BUILTIN(audio_pause_music) { Audio_PauseMusic(); }
BUILTIN(audio_resume_music) { Audio_ResumeMusic(); }
BUILTIN(audio_music_is_playing) { SetBool(result, Audio_IsMusicPlaying()); }
// The second argument is rounded to a whole number, as is the third of audio_sound_gain.
BUILTIN(audio_music_gain) { Audio_SetMusicGain(Real(args, 0), Int(args, 1)); }
BUILTIN(audio_sound_gain) { Audio_SetGain(Int(args, 0), Real(args, 1), Int(args, 2)); }
BUILTIN(audio_sound_pitch) { Audio_SetPitch(Int(args, 0), Real(args, 1)); }
BUILTIN(audio_stop_all) { Audio_StopAll(); }
BUILTIN(audio_sound_length) { SetReal(result, Audio_GetLength(Int(args, 0))); }

#undef BUILTIN

// One row ties the name a script uses to its routine. Names are distinct, but several rows may
// point at one routine.
struct Entry {
  const char* name;
  BuiltinRoutine routine;
  // Must exceed the highest args index the routine reads: audio_play_sound_at reads up to args[8],
  // so its row says 9.
  int argc;
};

// A routine without a row here is not registered, since Function_Sound_Init walks only this table.
constexpr Entry kEntries[] = {
    {"sound_play", sound_play, 1},
    {"sound_loop", sound_loop, 1},
    {"sound_stop", sound_stop, 1},
    {"sound_stop_all", sound_stop_all, 0},
    {"sound_isplaying", sound_isplaying, 1},
    {"sound_volume", sound_volume, 2},
    {"sound_fade", sound_fade, 3},
    {"sound_pan", sound_pan, 2},
    {"sound_background_tempo", sound_background_tempo, 1},
    {"sound_global_volume", sound_global_volume, 1},
    {"sound_set_search_directory", sound_set_search_directory, 1},
    {"sound_effect_set", sound_effect_set, 2},
    {"sound_effect_chorus", sound_effect_set, 8},
    {"sound_effect_compressor", sound_effect_set, 7},
    {"sound_effect_echo", sound_effect_set, 6},
    {"sound_effect_flanger", sound_effect_set, 8},
    {"sound_effect_gargle", sound_effect_set, 3},
    {"sound_effect_equalizer", sound_effect_set, 4},
    {"sound_effect_reverb", sound_effect_set, 5},
    {"sound_3d_set_sound_position", sound_effect_set, 4},
    {"sound_3d_set_sound_velocity", sound_3d_any, 4},
    {"sound_3d_set_sound_distance", sound_3d_any, 3},
    {"sound_3d_set_sound_cone", sound_3d_any, 7},
    {"cd_init", cd_init, 0},
    {"cd_present", cd_present, 0},
    {"cd_number", cd_number, 0},
    {"cd_playing", cd_playing, 0},
    {"cd_paused", cd_paused, 0},
    {"cd_track", cd_track, 0},
    {"cd_length", cd_length, 0},
    {"cd_track_length", cd_track_length, 1},
    {"cd_position", cd_position, 0},
    {"cd_track_position", cd_track_position, 0},
    {"cd_play", cd_play, 2},
    {"cd_stop", cd_stop, 0},
    {"cd_pause", cd_pause, 0},
    {"cd_resume", cd_resume, 0},
    {"cd_set_position", cd_set_position, 1},
    {"cd_set_track_position", cd_set_track_position, 1},
    {"cd_open_door", cd_open_door, 0},
    {"cd_close_door", cd_close_door, 0},
    {"MCI_command", MCI_command, 1},
    {"audio_listener_position", audio_listener_position, 3},
    {"audio_listener_velocity", audio_listener_velocity, 3},
    {"audio_listener_orientation", audio_listener_orientation, 6},
    {"audio_emitter_position", audio_emitter_position, 4},
    {"audio_emitter_velocity", audio_emitter_velocity, 4},
    {"audio_system", audio_system, 0},
    {"audio_emitter_create", audio_emitter_create, 0},
    {"audio_emitter_free", audio_emitter_free, 1},
    {"audio_play_sound", audio_play_sound, 3},
    {"audio_play_sound_on", audio_play_sound_on, 4},
    {"audio_play_sound_at", audio_play_sound_at, 9},
    {"audio_falloff_set_model", audio_falloff_set_model, 1},
    {"audio_stop_sound", audio_stop_sound, 1},
    {"audio_pause_sound", audio_pause_sound, 1},
    {"audio_resume_sound", audio_resume_sound, 1},
    {"audio_pause_all", audio_pause_all, 0},
    {"audio_resume_all", audio_resume_all, 0},
    {"audio_is_playing", audio_is_playing, 1},
    {"audio_exists", audio_exists, 1},
    {"audio_master_gain", audio_master_gain, 1},
    {"audio_emitter_exists", audio_emitter_exists, 1},
    {"audio_get_type", audio_get_type, 1},
    {"audio_emitter_gain", audio_emitter_gain, 2},
    {"audio_emitter_pitch", audio_emitter_pitch, 2},
    {"audio_emitter_falloff", audio_emitter_falloff, 4},
    {"audio_channel_num", audio_channel_num, 1},
    {"audio_play_music", audio_play_music, 2},
    {"audio_stop_music", audio_stop_music, 0},
    {"audio_pause_music", audio_pause_music, 0},
    {"audio_resume_music", audio_resume_music, 0},
    {"audio_music_is_playing", audio_music_is_playing, 0},
    {"audio_music_gain", audio_music_gain, 2},
    {"audio_sound_gain", audio_sound_gain, 3},
    {"audio_sound_pitch", audio_sound_pitch, 2},
    {"audio_stop_all", audio_stop_all, 0},
    {"audio_sound_length", audio_sound_length, 1},
};
// Stops the build when a row is added or lost by accident; change the number together with the
// table.
static_assert(std::size(kEntries) == 78);

}  // namespace

// The names are string literals, so their pointers stay valid for the whole run, even if the
// function table keeps them.
void Function_Sound_Init() {
  for (const Entry& entry : kEntries) Code_Function_Register(entry.name, entry.routine, entry.argc);
}
