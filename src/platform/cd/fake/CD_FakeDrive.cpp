/*
 * Simulates disc playback from track lengths and a clock moved by hand. Play stores a frame range
 * and resets the elapsed time, Advance adds to it, and Status works out the position from both.
 * Pausing leaves the elapsed time alone, so Resume carries on from the same frame.
 */
#include "platform/cd/fake/CD_FakeDrive.h"

#include <algorithm>

using CDDrive::kFramesPerSecond;
using CDDrive::Playback;

CDDrive::Media FakeCDDrive::ReadMedia(CDDrive::Contents& contents) {
  if (!hasDrive) return CDDrive::Media::NoDrive;
  if (trayOpen) return CDDrive::Media::TrayOpen;
  if (trackMs.empty()) return CDDrive::Media::NoDisc;
  contents = CDDrive::Contents{};
  int32_t frame = 0;
  for (int32_t ms : trackMs) {
    contents.trackStarts.push_back(frame);
    // Widened to 64 bits before multiplying; each track rounds down, so 1010 ms gives 75 frames.
    frame += static_cast<int32_t>(int64_t{ms} * kFramesPerSecond / 1000);
  }
  contents.end = frame;
  return CDDrive::Media::Disc;
}

int32_t FakeCDDrive::Frame() const {
  int64_t frame = m_from + m_elapsedMs * kFramesPerSecond / 1000;
  // Capped at the end of the range: playing 0 to 150, 3000 ms works out as 225 and reads as 150.
  return static_cast<int32_t>(std::min<int64_t>(frame, m_to));
}

void FakeCDDrive::Advance(int32_t ms) {
  if (m_state != Playback::Playing) return;
  m_elapsedMs += ms;
  if (Frame() >= m_to) m_state = Playback::Completed;
}

bool FakeCDDrive::Play(int32_t from, int32_t to) {
  CDDrive::Contents contents;
  // ReadMedia runs first because it fills the end that the range is tested against.
  if (ReadMedia(contents) != CDDrive::Media::Disc || from < 0 || from >= to || to > contents.end) return false;
  m_from = from;
  m_to = to;
  m_elapsedMs = 0;
  m_state = Playback::Playing;
  return true;
}

bool FakeCDDrive::Pause() {
  if (m_state != Playback::Playing) return false;
  m_state = Playback::Paused;
  return true;
}

bool FakeCDDrive::Resume() {
  if (m_state != Playback::Paused) return false;
  m_state = Playback::Playing;
  return true;
}

bool FakeCDDrive::Stop() {
  if (!HasDisc()) return false;
  m_state = Playback::Idle;
  return true;
}

CDDrive::PlaybackStatus FakeCDDrive::Status() {
  if (!HasDisc() || m_state == Playback::Idle) return {};
  return {m_state, Frame()};
}

bool FakeCDDrive::SetTrayOpen(bool open) {
  if (!hasDrive) return false;
  if (open) m_state = Playback::Idle;
  trayOpen = open;
  return true;
}
