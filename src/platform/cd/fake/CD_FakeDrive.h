// A CD drive for tests: a disc of tracks of given lengths, a tray, and a clock the test advances
// that moves the playing position.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/cd/CD_Drive.h"

class FakeCDDrive final : public CDDrive::Drive {
 public:
  bool hasDrive = true;
  bool trayOpen = false;
  // Track lengths in milliseconds; empty: no disc.
  std::vector<int32_t> trackMs;

  // Moves the clock on; a playing disc advances and stops at the end of what it was asked to play.
  void Advance(int32_t ms);

  bool Open() override { return hasDrive; }
  void Close() override {}
  CDDrive::Media ReadMedia(CDDrive::Contents& contents) override;
  bool Play(int32_t from, int32_t to) override;
  bool Pause() override;
  bool Resume() override;
  bool Stop() override;
  CDDrive::PlaybackStatus Status() override;
  bool SetTrayOpen(bool open) override;

 private:
  bool HasDisc() const { return hasDrive && !trayOpen && !trackMs.empty(); }
  int32_t Frame() const;

  CDDrive::Playback m_state = CDDrive::Playback::Idle;
  int32_t m_from = 0, m_to = 0;
  int64_t m_elapsedMs = 0;
};
