/*
 * Drives the music by text commands to the media layer, each one addressed to the alias that
 * Alias() builds from the shared counter. Opening raises the counter, so later commands reach the
 * newest file, and a completed stop sets it back to 0. Whether music is playing is not stored here
 * but asked of the layer each time. A failed command is logged and the sequence goes on.
 */
#include "audio/Sound_MCI.h"

#include <strings.h>

#include <cstdio>

#include "audio/Sound_Hardware.h"
#include "core/Console_Log.h"
#include "core/values/Number_Convert.h"
#include "library/LoadSave_Paths.h"
#include "platform/media/Media_Player.h"

namespace {

// Raised before the open is tried, so a nonzero value means an open was attempted, not that it
// succeeded.
int g_aliasCounter = 0;

std::string Alias() { return "MediaFile" + std::to_string(g_aliasCounter); }

// Sends "<verb> MediaFile<n><rest>"; logs `errorFormat` with the layer's text on failure.
bool Send(const std::string& command, std::string& answer, const char* errorFormat) {
  int error = Media::SendCommand(command, answer);
  if (error != Media::kOk) {
    g_pConsoleOutput->Log(errorFormat, Media::ErrorText(error));
    return false;
  }
  return true;
}

// The format needs two %s, the file and then the layer's text, where Send's needs one. The answer
// is dropped.
bool SendFor(const std::string& command, const char* file, const char* errorFormat) {
  std::string answer;
  int error = Media::SendCommand(command, answer);
  if (error != Media::kOk) g_pConsoleOutput->Log(errorFormat, file, Media::ErrorText(error));
  return error == Media::kOk;
}

// A failed query gives an empty text, which matches no mode name, so the callers read it as
// neither playing nor paused.
std::string Mode() {
  std::string answer;
  if (!Send("status " + Alias() + " mode", answer, "error getting mp3 status - %s\n")) return "";
  return answer;
}

}  // namespace

void MCI_PlayMusic(const char* file, bool loop) {
  std::string name = file ? file : "";
  // The name is mapped into the game's folder; the player is given the path itself, never a
  // command string built from it.
  std::string path = LoadSave_ReadPath(name.c_str());
  // The lines name the file the game asked for where it was looked for: a name that leaves the
  // game's folder maps to nothing, and is shown as asked.
  bool absolute = !name.empty() && (name[0] == '/' || name[0] == '\\');
  std::string shown = !path.empty() ? path : absolute ? name : LoadSave_GetGameDirectory() + name;
  // Must come before the open, because Alias() reads the counter: the first open after a completed
  // stop uses MediaFile1, the next MediaFile2.
  ++g_aliasCounter;
  int error = path.empty() ? Media::kCannotOpen : Media::OpenFile(path, Alias());
  if (error != Media::kOk) {
    g_pConsoleOutput->Log("error opening mp3 file %s - %s\n", shown.c_str(), Media::ErrorText(error));
  }
  const char* at = shown.c_str();
  SendFor("set " + Alias() + " time format milliseconds", at, "error opening set file time format for %s - %s\n");
  SendFor("set " + Alias() + " seek exactly on", at, "error opening set file seek exactly for %s - %s\n");
  SendFor(loop ? "play " + Alias() + " repeat" : "play " + Alias(), at, "error playing file for %s - %s\n");
  MCI_SetMusicVolume(SoundHardware_MusicVolume());
}

// The counter is tested first so that no status command goes out for MediaFile0. Close is sent
// even when seek or stop fails, and the counter is cleared last because each command needs it for
// the alias.
void MCI_StopMusic() {
  if (g_aliasCounter == 0 || !MCI_IsMusicActive()) return;
  std::string answer;
  Send("seek " + Alias() + " to start", answer, "error stopping mp3 file seeking - %s\n");
  Send("stop " + Alias(), answer, "error stopping mp3 - %s\n");
  Send("close " + Alias(), answer, "error closing mp3 - %s\n");
  g_aliasCounter = 0;
}

void MCI_PauseMusic() {
  std::string answer;
  Send("pause " + Alias(), answer, "error pausing mp3 file - %s\n");
}

void MCI_ResumeMusic() {
  std::string answer;
  Send("resume " + Alias(), answer, "error resuming mp3 file - %s\n");
}

bool MCI_IsMusicActive() {
  std::string mode = Mode();
  return strcasecmp(mode.c_str(), "playing") == 0 || strcasecmp(mode.c_str(), "paused") == 0;
}

bool MCI_IsMusicPlaying() { return strcasecmp(Mode().c_str(), "playing") == 0; }

void MCI_SetMusicVolume(float volume) {
  if (g_aliasCounter == 0) return;
  // The command takes whole thousandths: a volume of 0.25 is sent as 250.
  int32_t level = Convert::TruncToInt32(static_cast<double>(volume) * 1000.0);
  std::string answer;
  int error = Media::SendCommand("setaudio " + Alias() + " volume to " + std::to_string(level), answer);
  if (error != Media::kOk)
    g_pConsoleOutput->Log("error setting mp3 volume to %g(%d) - %s\n", static_cast<double>(volume), level,
                          Media::ErrorText(error));
}

void MCI_Quit() {
  // This returns early when the music is neither playing nor paused, so the two lines below still
  // close the players and clear the counter.
  MCI_StopMusic();
  Media::CloseAll();
  g_aliasCounter = 0;
}

int MCI_AliasCounter() { return g_aliasCounter; }
