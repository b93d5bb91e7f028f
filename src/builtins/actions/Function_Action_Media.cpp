// The sound and CD actions, the message, question and video dialogs, replacing resources from
// files, and the cursor, web page, full-screen and snapshot actions.
#include <cstdio>
#include <string>

#include "audio/Audio_CD.h"
#include "audio/Audio_Main.h"
#include "audio/Sound_Main.h"
#include "core/Memory_Manager.h"
#include "core/text/Text_Helpers.h"
#include "graphics/sprites/Background_Class.h"
#include "graphics/sprites/Background_Main.h"
#include "graphics/sprites/Sprite_Class.h"
#include "graphics/sprites/Sprite_Main.h"
#include "library/File_System.h"
#include "library/LoadSave_Files.h"
#include "builtins/actions/Action_Args.h"
#include "builtins/actions/Action_Routines.h"
#include "shell/Dialog_InputQuery.h"
#include "input/IO_Input.h"
#include "shell/Window_Main.h"
#include "world/gamedata/Game_Options.h"
#include "world/run/Run_Global.h"

namespace {

// Sound types of the audio system.
constexpr int32_t kSoundInMemory = 0, kSoundStreamed = 1;
// The longest %e form of a finite double, such as -1.234567e+308, takes 14 characters and fits
// easily.
constexpr int kRealTextSize = 64;

// Game file names are found in the save area or beside the game, as the file built-ins find them.
bool GameFileExists(const char* name) { return name && (LoadSave_ExistsInSaveArea(name) || LoadSave_ExistsInBundle(name)); }

// The checks every replacing action makes before it loads; false after the report.
bool CanReplace(bool exists, const char* file) {
  // The resource is checked before the file, so when both are wrong only the first is reported.
  // The callers return on false before they look the resource up, which is why they can read its
  // settings without a null test.
  if (!exists) {
    Action_Report("Trying to replace non-existing resource.");
    return false;
  }
  if (!GameFileExists(file)) {
    Action_Report("File does not exist.");
    return false;
  }
  return true;
}

}  // namespace

ACTION_BUILTIN(F_ActionSound) {
  ActionArgs a(argc, args);
  const int32_t sound = a.Int(0);
  const bool loop = a.FlagAtHalf(1);
  // The choice of sound system comes first, because the two keep separate lists of sounds. With
  // the newer one on, a sound that is neither in memory nor streamed does nothing and reports
  // nothing; the older one reports a missing sound.
  if (Audio_IsOn()) {
    const int32_t type = Audio_GetSoundType(sound);
    if (type == kSoundInMemory) Audio_PlaySimpleSound(sound, 1, loop ? 1 : 0);
    else if (type == kSoundStreamed) Audio_PlayMusic(sound, loop ? 1 : 0);
    return;
  }
  CSound* legacy = Sound_Get(sound);
  if (!legacy) {
    Action_Report("Trying to play non-existing sound.");
    return;
  }
  Sound_Play(*legacy, legacy->GetSoundId(), loop);
}

ACTION_BUILTIN(F_ActionEndSound) {
  const int32_t sound = ActionArgs(argc, args).Int(0);
  if (Audio_IsOn()) {
    const int32_t type = Audio_GetSoundType(sound);
    // A sound in memory is stopped by its index. For a streamed one the index only selects this
    // branch, as Audio_StopMusic takes none.
    if (type == kSoundInMemory) Audio_StopSound(sound);
    else if (type == kSoundStreamed) Audio_StopMusic();
    return;
  }
  CSound* legacy = Sound_Get(sound);
  if (!legacy) {
    Action_Report("Trying to stop non-existing sound.");
    return;
  }
  Sound_Stop(*legacy, legacy->GetSoundId());
}

ACTION_BUILTIN(F_ActionIfSound) {
  const int32_t sound = ActionArgs(argc, args).Int(0);
  if (Audio_IsOn()) {
    Action_SetBool(result, Audio_IsPlaying(sound));
    return;
  }
  CSound* legacy = Sound_Get(sound);
  // An unknown sound simply answers 0; unlike playing and stopping, asking is not reported.
  Action_SetBool(result, legacy && Sound_IsPlaying(*legacy, legacy->GetSoundId()));
}

ACTION_BUILTIN(F_ActionMessage) {
  ActionArgs a(argc, args);
  // The answer is set before anything else, so the early return for an empty text gives 1 as well.
  Action_SetReal(result, 1);
  if (a.IsString(0)) {
    const char* text = a.Text(0);
    // With nothing to show, no box opens and the input state is left as it was.
    if (!text || !*text) return;
    Common_ShowMessageBox(String_WithLineBreaks(text).c_str());
  } else {
    char text[kRealTextSize];
    // Numbers appear in scientific form: 1234.5 shows as 1.234500e+03.
    std::snprintf(text, sizeof text, "%e", a.Real(0));
    Common_ShowMessageBox(text);
  }
  // Input is cleared after the box closes, so the key or click that dismissed it does not carry
  // over into the game.
  IO_Clear();
}

// No window is opened here; the input state is cleared just as the other dialog actions do when
// they finish.
ACTION_BUILTIN(F_ActionShowInfo) { IO_Clear(); }

// Videos are not played on this platform: the splash options are kept and the showing succeeds.
ACTION_BUILTIN(F_ActionShowVideo) {
  ActionArgs a(argc, args);
  // The two splash options are set as opposites: an argument of 1 gives full screen 1 and main 0,
  // while 0 gives 0 and 1.
  const bool fullscreen = a.Int(1) > 0;
  Action_CallBuiltin("splash_set_fullscreen", {fullscreen ? 1.0 : 0.0});
  Action_CallBuiltin("splash_set_main", {fullscreen ? 0.0 : 1.0});
  IO_Clear();
}

ACTION_BUILTIN(F_ActionReplaceSprite) {
  ActionArgs a(argc, args);
  const int32_t index = a.Int(0);
  if (!CanReplace(Sprite_IndexValid(index), a.Text(1))) return;
  const CSprite* sprite = Sprite_Lookup(index);
  // Only the picture and the image count come from the arguments. The old sprite's own settings
  // and origin are handed back, so instances using it keep their alignment.
  Sprite_ReplaceFromFile(index, a.Text(1), a.Int(2), sprite->precise, sprite->transparent, sprite->smooth,
                         sprite->preload, sprite->xorigin, sprite->yorigin);
}

// The legacy list is asked whichever sound system is on.
ACTION_BUILTIN(F_ActionReplaceSound) {
  ActionArgs a(argc, args);
  const int32_t index = a.Int(0);
  if (!CanReplace(Sound_Exists(index), a.Text(1))) return;
  const CSound* sound = Sound_Get(index);
  // The kind and preload setting of the old sound are carried over, so only its file changes.
  Sound_Replace(index, a.Text(1), sound->kind, sound->preload);
}

ACTION_BUILTIN(F_ActionReplaceBackground) {
  ActionArgs a(argc, args);
  const int32_t index = a.Int(0);
  if (!CanReplace(Background_IndexValid(index), a.Text(1))) return;
  const CBackgroundImage* background = Background_Lookup(index);
  // As with sprites, the settings of the old background go along with the new file.
  Background_ReplaceFromFile(index, a.Text(1), background->GetTransparent(), background->GetSmooth(),
                             background->GetPreload());
}

ACTION_BUILTIN(F_ActionIfQuestion) {
  const std::string question = String_WithLineBreaks(ActionArgs(argc, args).Text(0));
  // Only a reply of exactly 1 counts as yes; any other reply answers 0. The box has no title, and
  // the input is cleared once it has closed.
  Action_SetBool(result, InputQuery_ShowQuestion("", question.c_str()) == 1);
  IO_Clear();
}

ACTION_BUILTIN(F_ActionCDPlay) {
  ActionArgs a(argc, args);
  CDAudio_Play(a.Int(0), a.Int(1));
}
ACTION_BUILTIN(F_ActionCDStop) { CDAudio_Stop(); }
ACTION_BUILTIN(F_ActionCDPause) { CDAudio_Pause(); }
ACTION_BUILTIN(F_ActionCDResume) { CDAudio_Resume(); }
ACTION_BUILTIN(F_ActionCDPresent) { Action_SetBool(result, CDAudio_Present()); }
ACTION_BUILTIN(F_ActionCDPlaying) { Action_SetBool(result, CDAudio_IsPlaying()); }

ACTION_BUILTIN(F_ActionSetCursor) {
  ActionArgs a(argc, args);
  g_Run.cursorSprite = a.Int(0);
  g_GameOptions.showCursor = a.FlagAtHalf(1);
  // The flag is stored before it is read here, so the window follows the new setting at once: 0
  // when the cursor is shown and -1 when it is hidden. The cursor sprite is set independently of
  // it.
  Window_SetCursor(g_GameOptions.showCursor ? 0 : -1);
}

// Opened with the desktop's opener as one argument; no shell reads the address.
ACTION_BUILTIN(F_ActionWebpage) {
  // The returned directory belongs to this action. It must outlive the call that uses it and is
  // freed before the report, so a failed opening does not leak it.
  char* directory = File_GetCurrentDirectory();
  const bool opened = File_ShellOpen(ActionArgs(argc, args).Text(0), "", directory);
  MemoryManager::Free(directory);
  if (!opened) Action_Report("Failed to open the webpage.");
}

ACTION_BUILTIN(F_ActionFullscreen) {
  const int32_t mode = ActionArgs(argc, args).Int(0);
  // Mode 1 is windowed and 2 is full screen; any other number, 0 included, switches to the
  // opposite of the current state.
  if (mode == 1) Window_SetFullscreen(false);
  else if (mode == 2) Window_SetFullscreen(true);
  else Window_SetFullscreen(!Window_GetFullscreen());
}

ACTION_BUILTIN(F_ActionSnapshot) {
  const char* name = ActionArgs(argc, args).Text(0);
  // A null name is passed on as empty text, so Run_ScreenSave is never handed a null pointer.
  Run_ScreenSave(name ? name : "");
}
