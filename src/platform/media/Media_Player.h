// The media-command layer: the few command strings the music player and the CD routines send,
// addressed to an alias, plus an open call that takes a file path directly (a path is never
// spliced into a command string). The device name "cdaudio" reaches the CD drive
// (Media_CDAudio.h lists its commands).
//
// Commands understood for a file alias (case-insensitive words):
//   set ALIAS time format milliseconds | set ALIAS seek exactly on
//   play ALIAS [repeat] | pause ALIAS | resume ALIAS | stop ALIAS | close ALIAS
//   seek ALIAS to start | status ALIAS mode | status ALIAS volume
//   setaudio ALIAS volume to N (0 to 1000)
#pragma once
#include <cstddef>
#include <string>

namespace Media {

// Result codes; 0 is success.
enum Error : int {
  kOk = 0,
  kUnknownCommand = 1,
  kUnknownAlias = 2,
  kCannotOpen = 3,
  kNotPlayable = 4,
  kNoDevice = 5,
  kNoDisc = 6,
  kBadParameter = 7,
  kTooLarge = 8,
  kAliasInUse = 9,
  kDriveRefused = 10,
};

// Opens an MP3 file as `alias` (decoded whole and held on its own device source).
int OpenFile(const std::string& path, const std::string& alias);
// Sends one command; the answer (empty when the command has none) goes to `answer`.
int SendCommand(const std::string& command, std::string& answer);
// The text of a result code.
const char* ErrorText(int code);
// Closes every alias and frees its source and buffer (before the audio device closes), and the
// "cdaudio" device.
void CloseAll();

}  // namespace Media
