// The Steam client library as the engine uses it: the entry points bound by name, the interfaces
// and the methods called on them, the callback structures with the fields that are read, and the
// callback base that handler objects derive from. Only what the engine calls is here.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

using SteamAPICall_t = uint64_t;
using SteamLeaderboard_t = uint64_t;
using SteamLeaderboardEntries_t = uint64_t;
using UGCHandle_t = uint64_t;
constexpr SteamAPICall_t k_uAPICallInvalid = 0;

// A handler object: the three operations in this slot order, then the flags and the callback id.
// There is deliberately no virtual destructor, which would take a slot; handlers are deleted
// through their own class.
class CCallbackBase {
 public:
  // A call result acts only when the call is its own.
  virtual void Run(void* data, bool ioFailure, SteamAPICall_t call) = 0;
  virtual void Run(void* data) = 0;
  virtual int GetCallbackSizeBytes() = 0;

  uint8_t m_nCallbackFlags = 0;
  int m_iCallback = 0;

 protected:
  ~CCallbackBase() = default;
};

// Callback structures, each with its id.
struct GameOverlayActivated_t {
  static constexpr int k_iCallback = 331;
  uint8_t m_bActive;
};
struct ScreenshotRequested_t {
  static constexpr int k_iCallback = 2302;
};
struct RemoteStorageFileShareResult_t {
  static constexpr int k_iCallback = 1307;
  int32_t m_eResult;
  UGCHandle_t m_hFile;
};
struct RemoteStoragePublishFileResult_t {
  static constexpr int k_iCallback = 1309;
  int32_t m_eResult;
  uint64_t m_nPublishedFileId;
};
struct UserStatsReceived_t {
  static constexpr int k_iCallback = 1101;
  uint64_t m_nGameID;
  int32_t m_eResult;
};
struct UserStatsStored_t {
  static constexpr int k_iCallback = 1102;
  uint64_t m_nGameID;
  int32_t m_eResult;
};
struct UserAchievementStored_t {
  static constexpr int k_iCallback = 1103;
  uint64_t m_nGameID;
};
struct LeaderboardFindResult_t {
  static constexpr int k_iCallback = 1104;
  SteamLeaderboard_t m_hSteamLeaderboard;
  uint8_t m_bLeaderboardFound;
};
struct LeaderboardScoresDownloaded_t {
  static constexpr int k_iCallback = 1105;
  SteamLeaderboard_t m_hSteamLeaderboard;
  SteamLeaderboardEntries_t m_hSteamLeaderboardEntries;
  int32_t m_cEntryCount;
};
struct LeaderboardScoreUploaded_t {
  static constexpr int k_iCallback = 1106;
  uint8_t m_bSuccess;
  SteamLeaderboard_t m_hSteamLeaderboard;
  int32_t m_nScore;
};

struct LeaderboardEntry_t {
  uint64_t m_steamIDUser;
  int32_t m_nGlobalRank;
  int32_t m_nScore;
  int32_t m_cDetails;
  UGCHandle_t m_hUGC;
};

constexpr int32_t k_EResultOK = 1;
constexpr int32_t k_EResultInvalidParam = 8;
constexpr int32_t k_ERemoteStoragePlatformAll = -1;
constexpr int32_t k_ELeaderboardUploadScoreMethodKeepBest = 1;

class ISteamClient {
 public:
  using WarningHook = void (*)(int severity, const char* text);
  virtual void SetWarningMessageHook(WarningHook hook) = 0;

 protected:
  ~ISteamClient() = default;
};

class ISteamFriends {
 public:
  virtual const char* GetPersonaName() = 0;
  virtual const char* GetFriendPersonaName(uint64_t steamId) = 0;
  virtual void ActivateGameOverlay(const char* dialog) = 0;

 protected:
  ~ISteamFriends() = default;
};

class ISteamUtils {
 public:
  virtual bool IsOverlayEnabled() = 0;
  virtual uint32_t GetAppID() = 0;

 protected:
  ~ISteamUtils() = default;
};

class ISteamUser {
 public:
  virtual bool BLoggedOn() = 0;
  virtual uint64_t GetSteamID() = 0;

 protected:
  ~ISteamUser() = default;
};

class ISteamScreenshots {
 public:
  virtual void HookScreenshots(bool hook) = 0;
  // The screenshot's handle.
  virtual uint32_t AddScreenshotToLibrary(const char* path, const char* thumbnail, int width, int height) = 0;

 protected:
  ~ISteamScreenshots() = default;
};

class ISteamRemoteStorage {
 public:
  virtual bool FileWrite(const char* name, const void* data, int32_t size) = 0;
  virtual int32_t FileRead(const char* name, void* data, int32_t size) = 0;
  virtual bool FileForget(const char* name) = 0;
  virtual bool FileDelete(const char* name) = 0;
  virtual SteamAPICall_t FileShare(const char* name) = 0;
  virtual bool SetSyncPlatforms(const char* name, int32_t platforms) = 0;
  virtual bool FileExists(const char* name) = 0;
  virtual bool FilePersisted(const char* name) = 0;
  virtual int32_t GetFileSize(const char* name) = 0;
  virtual bool GetQuota(uint64_t* total, uint64_t* available) = 0;
  virtual bool IsCloudEnabledForAccount() = 0;
  virtual bool IsCloudEnabledForApp() = 0;
  virtual SteamAPICall_t PublishWorkshopFile(const char* file, const char* preview, uint32_t appId, const char* title,
                                             const char* description, int32_t visibility, const char* const* tags,
                                             int32_t tagCount, int32_t fileType) = 0;

 protected:
  ~ISteamRemoteStorage() = default;
};

class ISteamUserStats {
 public:
  virtual bool RequestCurrentStats() = 0;
  virtual bool GetStat(const char* name, int32_t* value) = 0;
  virtual bool GetStat(const char* name, float* value) = 0;
  virtual bool SetStat(const char* name, int32_t value) = 0;
  virtual bool SetStat(const char* name, float value) = 0;
  virtual bool UpdateAvgRateStat(const char* name, float countThisSession, double sessionLength) = 0;
  virtual bool GetAchievement(const char* name, bool* achieved) = 0;
  virtual bool SetAchievement(const char* name) = 0;
  virtual bool ClearAchievement(const char* name) = 0;
  virtual bool StoreStats() = 0;
  virtual bool ResetAllStats(bool achievementsToo) = 0;
  virtual SteamAPICall_t FindOrCreateLeaderboard(const char* name, int32_t sortMethod, int32_t displayType) = 0;
  virtual SteamAPICall_t FindLeaderboard(const char* name) = 0;
  virtual const char* GetLeaderboardName(SteamLeaderboard_t board) = 0;
  virtual SteamAPICall_t DownloadLeaderboardEntries(SteamLeaderboard_t board, int32_t requestType, int32_t start,
                                                    int32_t end) = 0;
  virtual bool GetDownloadedLeaderboardEntry(SteamLeaderboardEntries_t entries, int32_t index, LeaderboardEntry_t* entry,
                                             int32_t* details, int32_t detailsMax) = 0;
  virtual SteamAPICall_t UploadLeaderboardScore(SteamLeaderboard_t board, int32_t method, int32_t score,
                                                const int32_t* details, int32_t detailsCount) = 0;

 protected:
  ~ISteamUserStats() = default;
};

// The library and its entry points. An interface accessor gives null when the library offers no
// such interface.
class SteamBackend {
 public:
  virtual ~SteamBackend() = default;

  // Loads the library from exactly that folder; false with the system's error code.
  virtual bool LoadApi(const std::string& folder, int* error) = 0;
  struct MissingEntry {
    std::string name;
    int error = 0;
  };
  // Binds every entry point; false, with each missing one, when any is missing.
  virtual bool BindApi(std::vector<MissingEntry>* missing) = 0;
  virtual void FreeApi() = 0;

  virtual bool SteamAPI_Init() = 0;
  virtual void SteamAPI_RunCallbacks() = 0;
  virtual void SteamAPI_Shutdown() = 0;
  virtual ISteamClient* SteamClient() = 0;
  virtual ISteamFriends* SteamFriends() = 0;
  virtual ISteamRemoteStorage* SteamRemoteStorage() = 0;
  virtual ISteamScreenshots* SteamScreenshots() = 0;
  virtual ISteamUser* SteamUser() = 0;
  virtual ISteamUserStats* SteamUserStats() = 0;
  virtual ISteamUtils* SteamUtils() = 0;
  virtual void SteamAPI_RegisterCallback(CCallbackBase* callback, int id) = 0;
  virtual void SteamAPI_UnregisterCallback(CCallbackBase* callback) = 0;
  virtual void SteamAPI_RegisterCallResult(CCallbackBase* callback, SteamAPICall_t call) = 0;
  virtual void SteamAPI_UnregisterCallResult(CCallbackBase* callback, SteamAPICall_t call) = 0;
};

// The library backend of the platform: "libsteam_api.so" from the program's folder only.
SteamBackend* Steam_CreatePlatformBackend();
