// The system's CD drive through libcdio, playing with the drive's own audio commands. libcdio is
// opened when a game first uses the drive, so games that never do pay nothing at start-up.
// cdio.h first: the other headers use its types.
#include <cdio/cdio.h>

#include <cdio/audio.h>
#include <cdio/logging.h>
#include <cdio/mmc.h>

#include <cstdlib>
#include <string>

#include "core/Console_Log.h"
#include "platform/cd/CD_Drive.h"
#include "platform/library/Library_Dependency.h"

namespace CDDrive {
namespace {

#define CD_CDIO_FUNCTIONS(X)                                                                            \
  X(cdio_log_set_handler) X(cdio_get_default_device) X(cdio_open) X(cdio_destroy) X(cdio_get_media_changed) \
  X(mmc_get_tray_status) X(cdio_get_first_track_num) X(cdio_get_num_tracks) X(cdio_get_track_lsn)       \
  X(cdio_lsn_to_msf) X(cdio_msf_to_lsn) X(cdio_audio_play_msf) X(cdio_audio_pause) X(cdio_audio_resume)  \
  X(cdio_audio_stop) X(cdio_audio_read_subchannel) X(cdio_eject_media) X(cdio_close_tray)

struct CdioFunctions {
  CD_CDIO_FUNCTIONS(PLATFORM_DEPENDENCY_MEMBER)
};

CdioFunctions g_cdio;

// libcdio's own messages (a missing device node, a refused command) would go to standard error;
// what matters is reported by this backend once.
void Quiet(cdio_log_level_t, const char*) {}

bool LoadCdio() {
  static PlatformLibrary::Dependency library("libcdio.so.19");
  static bool ok = [] {
    if (!library.Load() || !PLATFORM_DEPENDENCY_RESOLVE_ALL(library, g_cdio, CD_CDIO_FUNCTIONS)) return false;
    g_cdio.cdio_log_set_handler(Quiet);
    return true;
  }();
  return ok;
}

class CdioDrive final : public Drive {
 public:
  bool Open() override {
    if (m_cdio) return true;
    // Looking for a drive again is left to the next Close, so that a game polling the drive
    // every step does not search the system's devices every step.
    if (m_noDrive || !LoadCdio()) return false;
    if (m_device.empty()) {
      char* device = g_cdio.cdio_get_default_device(nullptr);
      if (!device) {
        m_noDrive = true;
        LogOnce("No CD drive was found: CD audio reads as no disc.");
        return false;
      }
      m_device = device;
      std::free(device);
    }
    m_cdio = g_cdio.cdio_open(m_device.c_str(), DRIVER_DEVICE);
    if (!m_cdio) {
      m_noDrive = true;
      LogOnce("The CD drive " + m_device + " could not be opened: CD audio reads as no disc.");
    }
    m_tocRead = false;
    return m_cdio != nullptr;
  }

  void Close() override {
    if (m_cdio) g_cdio.cdio_destroy(m_cdio);
    m_cdio = nullptr;
    m_noDrive = false;
  }

  Media ReadMedia(Contents& contents) override {
    if (!m_cdio && !Open()) return Media::NoDrive;
    if (g_cdio.mmc_get_tray_status(m_cdio) == 1) return Media::TrayOpen;
    // The handle keeps the table of contents it first read: a changed or newly inserted disc
    // needs a fresh handle.
    if (m_tocRead && (g_cdio.cdio_get_media_changed(m_cdio) == 1 || m_contents.trackStarts.empty())) {
      Close();
      if (!Open()) return Media::NoDrive;
    }
    if (!m_tocRead) ReadContents();
    if (m_contents.trackStarts.empty()) return Media::NoDisc;
    contents = m_contents;
    return Media::Disc;
  }

  bool Play(int32_t from, int32_t to) override {
    if (!m_cdio || m_contents.trackStarts.empty()) return false;
    msf_t start, end;
    g_cdio.cdio_lsn_to_msf(m_firstLsn + from, &start);
    g_cdio.cdio_lsn_to_msf(m_firstLsn + to, &end);
    return g_cdio.cdio_audio_play_msf(m_cdio, &start, &end) == DRIVER_OP_SUCCESS;
  }
  bool Pause() override { return m_cdio && g_cdio.cdio_audio_pause(m_cdio) == DRIVER_OP_SUCCESS; }
  bool Resume() override { return m_cdio && g_cdio.cdio_audio_resume(m_cdio) == DRIVER_OP_SUCCESS; }
  bool Stop() override { return m_cdio && g_cdio.cdio_audio_stop(m_cdio) == DRIVER_OP_SUCCESS; }

  PlaybackStatus Status() override {
    PlaybackStatus status;
    cdio_subchannel_t sub{};
    if (!m_cdio || g_cdio.cdio_audio_read_subchannel(m_cdio, &sub) != DRIVER_OP_SUCCESS) return status;
    switch (sub.audio_status) {
      case CDIO_MMC_READ_SUB_ST_PLAY: status.state = Playback::Playing; break;
      case CDIO_MMC_READ_SUB_ST_PAUSED: status.state = Playback::Paused; break;
      case CDIO_MMC_READ_SUB_ST_COMPLETED: status.state = Playback::Completed; break;
      default: return status;
    }
    status.frame = g_cdio.cdio_msf_to_lsn(&sub.abs_addr) - m_firstLsn;
    return status;
  }

  bool SetTrayOpen(bool open) override {
    if (!m_cdio && !Open()) return false;
    if (open) {
      // Ejecting gives the handle up.
      bool ok = g_cdio.cdio_eject_media(&m_cdio) == DRIVER_OP_SUCCESS;
      if (ok) m_cdio = nullptr;
      return ok;
    }
    Close();
    driver_id_t driver = DRIVER_DEVICE;
    return g_cdio.cdio_close_tray(m_device.c_str(), &driver) == DRIVER_OP_SUCCESS;
  }

 private:
  void ReadContents() {
    m_tocRead = true;
    m_contents = Contents{};
    track_t count = g_cdio.cdio_get_num_tracks(m_cdio);
    track_t first = g_cdio.cdio_get_first_track_num(m_cdio);
    if (count == CDIO_INVALID_TRACK || count == 0 || first == CDIO_INVALID_TRACK) return;
    m_firstLsn = g_cdio.cdio_get_track_lsn(m_cdio, first);
    lsn_t leadOut = g_cdio.cdio_get_track_lsn(m_cdio, CDIO_CDROM_LEADOUT_TRACK);
    if (m_firstLsn == CDIO_INVALID_LSN || leadOut == CDIO_INVALID_LSN || leadOut <= m_firstLsn) return;
    for (track_t i = 0; i < count; ++i) {
      lsn_t start = g_cdio.cdio_get_track_lsn(m_cdio, static_cast<track_t>(first + i));
      if (start == CDIO_INVALID_LSN || start < m_firstLsn || start >= leadOut) {
        m_contents.trackStarts.clear();
        return;
      }
      m_contents.trackStarts.push_back(start - m_firstLsn);
    }
    m_contents.end = leadOut - m_firstLsn;
  }

  void LogOnce(const std::string& message) {
    if (m_logged) return;
    m_logged = true;
    g_pConsoleOutput->Log("%s\n", message.c_str());
  }

  CdIo_t* m_cdio = nullptr;
  std::string m_device;
  Contents m_contents;
  lsn_t m_firstLsn = 0;
  bool m_tocRead = false;
  bool m_noDrive = false;
  bool m_logged = false;
};

}  // namespace

Drive& SystemDrive() {
  static CdioDrive drive;
  return drive;
}

}  // namespace CDDrive
