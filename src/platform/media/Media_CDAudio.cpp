/*
 * Turns the words of a "cdaudio" command into calls on the CD drive, and gives back a result code
 * and an answer text. CDAudioCommand handles open and close itself, refuses other verbs until the
 * device is open, and passes the rest to a handler with the disc's contents where it needs them.
 * Positions are kept as frames of the disc; the time format matters only where text is read or
 * written. The shared state g_cd holds that format, the place of an idle drive and the end of the
 * last range, so the handlers must keep it in step with the drive.
 */
#include "platform/media/Media_CDAudio.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "platform/cd/CD_Drive.h"
#include "platform/media/Media_Player.h"

namespace Media {
namespace {

using CDDrive::Contents;
using CDDrive::kFramesPerSecond;
using CDDrive::Playback;

enum class TimeFormat { Msf, Tmsf, Ms };

struct Device {
  bool open = false;
  TimeFormat format = TimeFormat::Msf;
  int32_t held = 0;  // the place while the drive does not play
  int32_t end = 0;   // where the last range played ends
};

Device g_cd;

CDDrive::Drive& Drive() { return CDDrive::Current(); }

// A number of decimal digits and nothing else.
bool ParseNumber(const std::string& text, int64_t& value) {
  // Nine digits at most keep the value below 1000000000, so the later products with 60 and the
  // frame rate stay well inside 64 bits.
  if (text.empty() || text.size() > 9) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value >= 0;
}

// Up to `most` numbers joined by colons.
bool ParseFields(const std::string& text, size_t most, std::vector<int64_t>& fields) {
  // The last field has no colon after it, and the huge count that npos then gives makes substr
  // take the rest. An empty field, as in "1::2", is refused by ParseNumber, so success means at
  // least one field and callers may read fields[0].
  size_t start = 0;
  while (true) {
    size_t colon = text.find(':', start);
    int64_t value = 0;
    if (!ParseNumber(text.substr(start, colon - start), value)) return false;
    fields.push_back(value);
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return fields.size() <= most;
}

// Fields left out count as 0, and none is held below 60: "2:30" and "0:150" both give 150 seconds'
// worth of frames.
int64_t MsfFrames(const std::vector<int64_t>& fields, size_t first) {
  int64_t minutes = fields.size() > first ? fields[first] : 0;
  int64_t seconds = fields.size() > first + 1 ? fields[first + 1] : 0;
  int64_t frames = fields.size() > first + 2 ? fields[first + 2] : 0;
  return (minutes * 60 + seconds) * kFramesPerSecond + frames;
}

// A position written in the time format, as a frame of the disc; false when it is not one.
bool ParsePosition(const std::string& text, const Contents& disc, int32_t& frame) {
  std::vector<int64_t> fields;
  int64_t value = 0;
  switch (g_cd.format) {
    case TimeFormat::Ms:
      if (!ParseNumber(text, value)) return false;
      // Multiplied before dividing, since dividing first would drop everything below a whole
      // second.
      value = value * kFramesPerSecond / 1000;
      break;
    case TimeFormat::Msf:
      if (!ParseFields(text, 3, fields)) return false;
      value = MsfFrames(fields, 0);
      break;
    case TimeFormat::Tmsf:
      if (!ParseFields(text, 4, fields)) return false;
      // Tracks are numbered from 1 in commands and from 0 in trackStarts. The place after the
      // track number is only added to the track's start, so it may reach into a later track.
      if (fields[0] < 1 || fields[0] > static_cast<int64_t>(disc.trackStarts.size())) return false;
      value = disc.trackStarts[fields[0] - 1] + MsfFrames(fields, 1);
      break;
  }
  // The end of the disc itself is still a valid position, which "to" needs. The test also comes
  // before the narrowing to 32 bits.
  if (value > disc.end) return false;
  frame = static_cast<int32_t>(value);
  return true;
}

// The index of the track holding `frame`.
size_t TrackAt(const Contents& disc, int32_t frame) {
  // Finds the first track that starts after the frame and steps back one. With starts 0, 1000 and
  // 2000, frame 1000 finds the 2000 entry and gives index 1. A frame before the first start counts
  // as the first track.
  auto after = std::upper_bound(disc.trackStarts.begin(), disc.trackStarts.end(), frame);
  return after == disc.trackStarts.begin() ? 0 : static_cast<size_t>(after - disc.trackStarts.begin() - 1);
}

std::string Msf(int32_t frames) {
  char text[32];
  int32_t seconds = frames / kFramesPerSecond;
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 60, seconds % 60, frames % kFramesPerSecond);
  return text;
}

// Widened first, because a long disc's frames times 1000 would overflow 32 bits.
std::string Milliseconds(int32_t frames) { return std::to_string(int64_t{frames} * 1000 / kFramesPerSecond); }

std::string FormatPosition(int32_t frame, const Contents& disc) {
  if (g_cd.format == TimeFormat::Ms) return Milliseconds(frame);
  if (g_cd.format == TimeFormat::Msf) return Msf(frame);
  size_t track = TrackAt(disc, frame);
  char number[16];
  std::snprintf(number, sizeof number, "%02d:", static_cast<int>(track + 1));
  // With track 2 starting at frame 1000, frame 1500 reads "02:" followed by the time of 500
  // frames.
  return number + Msf(frame - disc.trackStarts[track]);
}

std::string FormatLength(int32_t frames) { return g_cd.format == TimeFormat::Ms ? Milliseconds(frames) : Msf(frames); }

// Where the disc is: the drive's place while it plays, is paused or has just finished, else the
// place kept by the last stop, seek or play.
int32_t Place() {
  CDDrive::PlaybackStatus status = Drive().Status();
  // The live frame is copied into held, so the last place seen remains once the drive goes idle.
  if (status.state != Playback::Idle) g_cd.held = status.frame;
  return g_cd.held;
}

const char* Mode(CDDrive::Media media) {
  if (media == CDDrive::Media::TrayOpen) return "open";
  if (media != CDDrive::Media::Disc) return "not ready";
  switch (Drive().Status().state) {
    case Playback::Playing: return "playing";
    case Playback::Paused: return "paused";
    default: return "stopped";
  }
}

int Status(const std::vector<std::string>& a, CDDrive::Media media, const Contents& disc, std::string& answer) {
  // Presence and mode are answered before the disc is asked for, as they must also work with an
  // empty or open drive.
  if (a == std::vector<std::string>{"media", "present"}) {
    answer = media == CDDrive::Media::Disc ? "true" : "false";
    return kOk;
  }
  if (a == std::vector<std::string>{"mode"}) {
    answer = Mode(media);
    return kOk;
  }
  // The words are checked before the disc, so a misspelt request gives kBadParameter whether or
  // not a disc is in.
  bool known = a == std::vector<std::string>{"number", "of", "tracks"} || a == std::vector<std::string>{"position"} ||
               a == std::vector<std::string>{"length"} || (a.size() == 3 && a[0] == "length" && a[1] == "track");
  if (!known) return kBadParameter;
  if (media != CDDrive::Media::Disc) return kNoDisc;
  if (a[0] == "number") {
    answer = std::to_string(disc.trackStarts.size());
  } else if (a[0] == "position") {
    answer = FormatPosition(Place(), disc);
  } else if (a.size() == 1) {
    answer = FormatLength(disc.end);
  } else {
    int64_t track = 0;
    if (!ParseNumber(a[2], track) || track < 1 || track > static_cast<int64_t>(disc.trackStarts.size()))
      return kBadParameter;
    size_t i = static_cast<size_t>(track - 1);
    // A track ends where the next one starts, and the last at the end of the disc. With starts 0
    // and 1000 and an end of 2500, track 2 is 1500 frames long.
    int32_t next = i + 1 < disc.trackStarts.size() ? disc.trackStarts[i + 1] : disc.end;
    answer = FormatLength(next - disc.trackStarts[i]);
  }
  return kOk;
}

int Set(const std::vector<std::string>& a) {
  if (a.size() == 3 && a[0] == "time" && a[1] == "format") {
    if (a[2] == "tmsf") g_cd.format = TimeFormat::Tmsf;
    else if (a[2] == "msf") g_cd.format = TimeFormat::Msf;
    else if (a[2] == "ms" || a[2] == "milliseconds") g_cd.format = TimeFormat::Ms;
    else return kBadParameter;
    return kOk;
  }
  if (a.size() == 2 && a[0] == "door" && (a[1] == "open" || a[1] == "closed"))
    return Drive().SetTrayOpen(a[1] == "open") ? kOk : kDriveRefused;
  return kBadParameter;
}

int Play(const std::vector<std::string>& a, const Contents& disc) {
  bool hasFrom = false, hasTo = false;
  int32_t from = 0, to = 0;
  // The words are read in pairs, "from P" and "to P" in either order. A keyword given twice or
  // without its position is refused.
  for (size_t i = 0; i < a.size(); i += 2) {
    bool isFrom = a[i] == "from";
    if ((!isFrom && a[i] != "to") || i + 1 >= a.size() || (isFrom ? hasFrom : hasTo)) return kBadParameter;
    if (!ParsePosition(a[i + 1], disc, isFrom ? from : to)) return kBadParameter;
    (isFrom ? hasFrom : hasTo) = true;
  }
  // Only a play without positions resumes a paused drive; one with a position starts a new range.
  if (!hasFrom && !hasTo && Drive().Status().state == Playback::Paused) return Drive().Resume() ? kOk : kDriveRefused;
  int32_t start = hasFrom ? from : Place();
  // Without an end, a plain play carries on to the end of the range it interrupted.
  // (A disc changed since may be shorter than that range.)
  int32_t end = hasTo ? to : (!hasFrom && start < g_cd.end ? std::min(g_cd.end, disc.end) : disc.end);
  // Also refuses a plain play when the place is already the end of the disc.
  if (start >= end) return kBadParameter;
  if (!Drive().Play(start, end)) return kDriveRefused;
  // Recorded only after the drive took the range, so a refused play leaves the previous range end
  // in force.
  g_cd.held = start;
  g_cd.end = end;
  return kOk;
}

int Seek(const std::vector<std::string>& a, const Contents& disc) {
  int32_t frame = 0;
  if (a.size() != 2 || a[0] != "to" || !ParsePosition(a[1], disc, frame)) return kBadParameter;
  // The drive is stopped before held is set, since Place() would overwrite held with the drive's
  // own frame while it is not idle.
  Drive().Stop();
  g_cd.held = frame;
  return kOk;
}

}  // namespace

// Needs at least two words, which SendCommand checks before calling.
int CDAudioCommand(const std::vector<std::string>& words, std::string& answer) {
  answer.clear();
  const std::string& verb = words[0];
  std::vector<std::string> a(words.begin() + 2, words.end());
  while (!a.empty() && (a.back() == "wait" || a.back() == "notify")) a.pop_back();
  if (verb == "open") {
    if (!a.empty()) return kBadParameter;
    if (!Drive().Open()) return kNoDevice;
    // Opening a device that is already open keeps its time format and place.
    if (!g_cd.open) g_cd = Device{true};
    return kOk;
  }
  if (verb == "close") {
    if (!a.empty()) return kBadParameter;
    CDAudioClose();
    return kOk;
  }
  if (!g_cd.open) return kUnknownAlias;
  // Handled before the disc is read, so the format and the tray can be set with no disc in.
  if (verb == "set") return Set(a);
  Contents disc;
  CDDrive::Media media = Drive().ReadMedia(disc);
  if (verb == "status") return Status(a, media, disc, answer);
  bool known = verb == "play" || verb == "seek" || verb == "stop" || verb == "pause";
  if (!known) return kUnknownCommand;
  if (media != CDDrive::Media::Disc) return kNoDisc;
  if (verb == "play") return Play(a, disc);
  if (verb == "seek") return Seek(a, disc);
  if (!a.empty()) return kBadParameter;
  if (verb == "stop") {
    // The place is read before the stop, because an idle drive no longer reports it.
    int32_t place = Place();
    if (!Drive().Stop()) return kDriveRefused;
    g_cd.held = place;
    return kOk;
  }
  // Pausing a drive that is not playing succeeds and does nothing.
  if (Drive().Status().state != Playback::Playing) return kOk;
  return Drive().Pause() ? kOk : kDriveRefused;
}

void CDAudioClose() {
  // Also when the last open failed: the next open then looks for a drive again.
  Drive().Close();
  g_cd = Device{};
}

}  // namespace Media
