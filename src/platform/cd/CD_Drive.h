// The computer's CD drive as the "cdaudio" media device uses it: the tray, the disc's table of
// contents and the drive's own audio playback. Positions are frames (sectors, 75 a second)
// counted from the start of the disc's first track.
#pragma once
#include <cstdint>
#include <vector>

namespace CDDrive {

constexpr int32_t kFramesPerSecond = 75;

enum class Media { NoDrive, TrayOpen, NoDisc, Disc };

// What is on the disc: where each track starts (track 1 first) and where the last one ends.
struct Contents {
  std::vector<int32_t> trackStarts;
  int32_t end = 0;
};

enum class Playback { Idle, Playing, Paused, Completed };

struct PlaybackStatus {
  Playback state = Playback::Idle;
  int32_t frame = 0;  // meaningful while playing, paused or completed
};

class Drive {
 public:
  virtual ~Drive() = default;
  // Takes the drive for use; false when there is none that can be opened (said once in the log).
  virtual bool Open() = 0;
  // Lets the drive go; playback the drive runs on its own goes on.
  virtual void Close() = 0;
  // Looks at the tray and the disc again; `contents` is filled when there is a disc.
  virtual Media ReadMedia(Contents& contents) = 0;
  // Plays frames [from, to). False when the drive refuses.
  virtual bool Play(int32_t from, int32_t to) = 0;
  virtual bool Pause() = 0;
  virtual bool Resume() = 0;
  virtual bool Stop() = 0;
  virtual PlaybackStatus Status() = 0;
  virtual bool SetTrayOpen(bool open) = 0;
};

// The system's first CD drive, through the platform's backend.
Drive& SystemDrive();
// The drive in use: the one installed, else the system's first CD drive.
Drive& Current();
// Installs a drive (null: back to the system's drive). The caller keeps ownership.
void Install(Drive* drive);

}  // namespace CDDrive
