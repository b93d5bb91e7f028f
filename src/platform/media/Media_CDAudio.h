// The "cdaudio" device of the media-command layer, over the CD drive of src/platform/cd.
//
// Commands (after the device name; a trailing "wait" or "notify" is accepted and ignored):
//   open | close
//   status media present          "true" or "false"
//   status number of tracks       a decimal number
//   status mode                   "playing", "paused", "stopped", "not ready" (no disc), "open" (tray)
//   status position               in the time format
//   status length [track N]       the disc's or track N's length, in the time format
//   set time format tmsf | msf | ms | milliseconds
//   set door open | closed
//   play [from P] [to P]          from the current place to the end of the last range, or the disc
//   seek to P | stop | pause
// Positions are written in the time format: tmsf "tt:mm:ss:ff" (track, then the place in it;
// shorter forms "t", "t:m", "t:m:s" are read), msf "mm:ss:ff" and ms a number of milliseconds,
// both counted from the start of the first track. Lengths in tmsf and msf read "mm:ss:ff".
#pragma once
#include <string>
#include <vector>

namespace Media {

// `words`: the command in lower-case words, the device name second. Returns a result code of
// Media_Player.h.
int CDAudioCommand(const std::vector<std::string>& words, std::string& answer);
// Closes the device (its time format goes back to msf at the next open).
void CDAudioClose();

}  // namespace Media
