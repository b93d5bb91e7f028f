#include "audio/Audio_CD.h"

#include <charconv>
#include <cstdio>

#include "platform/media/Media_Player.h"

namespace {

CDAudioSender g_sender = nullptr;

// The answer space the commands share: longer answers are cut to fit it.
constexpr size_t kAnswerBytes = 20;

// Sends one command; its answer, or nothing when the command failed (failures are not reported).
std::string Send(const std::string& command) {
  std::string answer;
  int error = g_sender ? g_sender(command, answer) : Media::SendCommand(command, answer);
  if (error != Media::kOk) return "";
  if (answer.size() >= kAnswerBytes) answer.resize(kAnswerBytes - 1);
  return answer;
}

// The decimal number at the start of `text`; 0 when there is none.
int32_t Number(const std::string& text) {
  size_t i = text.find_first_not_of(" \t");
  if (i == std::string::npos) return 0;
  if (text[i] == '+') ++i;
  int32_t value = 0;
  std::from_chars(text.data() + i, text.data() + text.size(), value);
  return value;
}

std::string Format(const char* format, int32_t value) {
  char command[256];
  std::snprintf(command, sizeof command, format, value);
  return command;
}

void Open() { Send("open cdaudio"); }

std::string Mode() {
  Open();
  return CDAudio_Present() ? Send("status cdaudio mode") : "";
}

// The position text in the track format ("tt:mm:ss:ff"), empty without a disc.
std::string TrackPositionText() {
  Open();
  Send("set cdaudio time format tmsf wait");
  return CDAudio_Present() ? Send("status cdaudio position") : "";
}

// Sets a millisecond time format, asks `query` when there is a disc, and goes back to tmsf.
int32_t QueryInMilliseconds(const char* setFormat, const std::string& query) {
  Send(setFormat);
  int32_t value = CDAudio_Present() ? Number(Send(query)) : 0;
  Send("set cdaudio time format tmsf wait");
  return value;
}

// Moves to `position` (written in the time format in force): playing on when the disc plays.
void MoveTo(const std::string& position) {
  Send(CDAudio_IsPlaying() ? "play cdaudio from " + position : "seek cdaudio to " + position);
  Send("set cdaudio time format tmsf");
}

}  // namespace

void CDAudio_SetSender(CDAudioSender sender) { g_sender = sender; }

void CDAudio_Init() {
  Send("close cdaudio");
  Open();
}

bool CDAudio_Present() {
  Open();
  return Send("status cdaudio media present") == "true";
}

int32_t CDAudio_TrackCount() {
  Open();
  return CDAudio_Present() ? Number(Send("status cdaudio number of tracks")) : 0;
}

bool CDAudio_IsPlaying() { return Mode() == "playing"; }

bool CDAudio_IsPaused() {
  std::string mode = Mode();
  return mode == "paused" || mode == "stopped";
}

int32_t CDAudio_CurrentTrack() { return Number(TrackPositionText().substr(0, 2)); }

int32_t CDAudio_Length() {
  Open();
  return QueryInMilliseconds("set cdaudio time format ms wait", "status cdaudio length wait");
}

int32_t CDAudio_TrackLength(int32_t track) {
  Open();
  // The disc is asked for its track count whatever the track, before the range is checked.
  int32_t count = CDAudio_TrackCount();
  if (track < 1 || track > count) return 0;
  return QueryInMilliseconds("set cdaudio time format milliseconds wait",
                             Format("status cdaudio length track %d", track));
}

int32_t CDAudio_Position() {
  Open();
  return QueryInMilliseconds("set cdaudio time format milliseconds wait", "status cdaudio position");
}

int32_t CDAudio_TrackPosition() {
  // tt:mm:ss:ff: the minutes and seconds inside the track.
  std::string text = TrackPositionText();
  int32_t minutes = text.size() >= 5 ? Number(text.substr(3, 2)) : 0;
  int32_t seconds = text.size() >= 8 ? Number(text.substr(6, 2)) : 0;
  return minutes * 60000 + seconds * 1000;
}

void CDAudio_Play(int32_t first, int32_t last) {
  if (!CDAudio_Present()) return;
  Send("set cdaudio time format tmsf wait");
  if (last < first) return;
  if (first <= 0) first = 1;
  // The end of a range is the start of the track after it; the last track plays to the disc's end.
  if (last < CDAudio_TrackCount()) {
    char command[256];
    std::snprintf(command, sizeof command, "play cdaudio from %d to %d", first, last + 1);
    Send(command);
  } else {
    Send(Format("play cdaudio from %d", first));
  }
}

void CDAudio_Stop() {
  if (CDAudio_Present()) Send("stop cdaudio");
}

void CDAudio_Pause() {
  if (CDAudio_Present()) Send("pause cdaudio");
}

void CDAudio_Resume() {
  if (CDAudio_Present()) Send("play cdaudio");
}

void CDAudio_SetPosition(int32_t ms) {
  if (!CDAudio_Present()) return;
  Send("set cdaudio time format milliseconds wait");
  MoveTo(std::to_string(ms));
}

void CDAudio_SetTrackPosition(int32_t ms) {
  if (!CDAudio_Present()) return;
  int32_t track = CDAudio_CurrentTrack();
  if (track < 1) return;
  char position[64];
  std::snprintf(position, sizeof position, "%d:%d:%d", track, ms / 60000, ms % 60000 / 1000);
  Send("set cdaudio time format tmsf wait");
  MoveTo(position);
}

void CDAudio_OpenDoor() {
  Open();
  Send("set cdaudio door open");
}

void CDAudio_CloseDoor() {
  Open();
  Send("set cdaudio door closed");
}
